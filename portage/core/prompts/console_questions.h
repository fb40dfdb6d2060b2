// The terminal side of the engine's questions, shared by the graphical
// program's routines and the console tool. Each Try... function answers at
// once when prompting is off (/NoPrompt: result 2, nothing written, the
// out values untouched), asks on the terminal in the console tool, and
// otherwise returns false so that the caller shows its form. Names and
// server texts reach the terminal with their control characters escaped;
// the end of the input cancels.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"

// A logon prompt: one line, with echo off when asked; result 1 with the
// answer assigned (a secure answer string stays secure), else 2.
bool TryConsolePrompt(const char* prompt, int* result, VString* answer, bool echoOff, bool allowEmpty);

// "<verb> <path> (<choices>)? " with single-key answers: action 1
// overwrite, 2 skip, 4 resume; `all` for the to-all keys. The choices come
// from `choices` (kOverwriteOffer... bits; Rename is never offered here)
// and `batch`, which adds the to-all keys and Cancel.
bool TryConsoleOverwritePrompt(const char* verb, int* result, int32_t* action, uint32_t choices, bool* all,
                               bool batch, const char* path);

// The keyed transfer-type menu: type 1 ASCII or 2 binary, `all` for the
// rest of the operation.
bool TryConsoleTransferTypePrompt(int* result, int32_t* type, bool* all, const wchar_t* fileName);

// Appends ", " (unless the list is empty) and the option, and the key.
void AppendConsoleChoice(VString& options, VString& keys, const char* option, char key);
