// Message boxes without a parent window. The widget library installs the
// windowed form at start-up; until then (and in programs without windows)
// the text is reported on topic 100 and the box answers its safe button:
// "no" for the yes/no types, "OK" for the others.
#pragma once

#include <cstdint>

// Types: low four bits the buttons (0 OK, 4 yes/no), 0x30 the warning icon.
const unsigned kMessageBoxOk = 0x0;
const unsigned kMessageBoxYesNo = 0x4;
const unsigned kMessageBoxWarning = 0x30;
// Answers.
const int kMessageBoxAnswerOk = 1;
const int kMessageBoxAnswerYes = 6;
const int kMessageBoxAnswerNo = 7;

typedef int (*MessageBoxHandler)(const char* text, unsigned type, const char* caption);

// The button pressed.
int VMessageBoxNoParent(const char* text, unsigned type, const char* caption);
// The headless form itself, for a handler that finds no window system.
int VMessageBoxHeadless(const char* text, unsigned type, const char* caption);
// Null puts the headless form back; returns the handler it replaces.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
