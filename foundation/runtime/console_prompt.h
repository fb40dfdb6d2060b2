// Prompts on the controlling terminal for programs without windows: a line
// of text (echo off for secrets), one key from a set, or a choice among the
// options marked "[x]" in the prompt.
//
// The terminal is "/dev/tty", opened once on first use; without one (or with
// SetUseStandardStreams(1)) standard input and output are used. Prompts come
// from one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/text/vstring.h"

// Flag of ConsolePromptLine: do not echo the answer (a password).
const uint32_t kPromptNoEcho = 0x1;

int32_t SetUseStandardStreams(int32_t value);
FILE* GetTerminalOutput();
FILE* GetTerminalInput();

// Format with numbered inserts (message_format.h; every argument one
// pointer-sized slot), write and flush. Return the length written.
int ConsolePrintf(const char* format, ...);
int ConsoleErrorPrintf(const char* format, ...);
int TerminalPrintf(const char* format, ...);

// Reads one line of at most 255 bytes (the rest of a longer line is read
// and dropped, so it never becomes the next answer), without its line feed; asks again while the answer is empty
// and empty answers are not allowed. With kPromptNoEcho the answer is a
// secure string and, on a terminal, typed without echo. The mask character
// is accepted and not used. False when the input ended first.
bool ConsolePromptLine(const char* prompt, VString* answer, uint32_t flags, char mask,
                       bool allowEmpty);
// Why the last ConsolePromptLine that answered false got no answer: 0 when
// its input ended, else the system's error number of the read that failed.
int GetConsolePromptReadError();
// The prompts read the controlling terminal, not standard input.
bool ConsolePromptsReadTerminal();
// The key pressed, in the letter case of `validKeys`; 3 for Ctrl-C (read as
// a key, not a signal), 27 for Escape, -1 at the end of input (Ctrl-D on
// a terminal). Other keys are echoed (control keys escaped) and asked again.
int ConsolePromptKey(const char* prompt, const char* validKeys);
// Writes "\n" and the text first.
int ConsolePromptKeyWithText(const char* text, const char* prompt, const char* validKeys);
// "  [Y]es, [N]o? ": the index of the option chosen, or -1 (also when the
// prompt marks no option or the key was Ctrl-C, Escape or the end of input).
int ConsoleChooseOption(const char* prompt);

// The console tool's part when it may not ask (/NoPrompt): what led to the
// question (a failed login, an unknown host key; may be null) and the
// question itself (null for a reason alone), as a warning of the run, so that its output and its log
// file say why a scripted run stopped.
void ReportUnaskedQuestion(const char* reason, const char* question);

