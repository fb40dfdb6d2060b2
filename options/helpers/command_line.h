// A command line split into its program and its arguments, as the
// open-with choices, the file types and key maps store them.
#pragma once

#include "foundation/text/vstring.h"

// The text is trimmed first; false for an empty one, outputs untouched.
// A leading double quote: the program runs to the next one, the arguments
// follow it (a missing closing quote: true, outputs untouched). Otherwise
// the program ends with ".exe" (any case) where a blank or the end follows
// it, else at the first blank; the arguments keep what follows untrimmed.
bool SplitCommandLine(const VString& commandLine, VString& program, VString& arguments);
// The command line becomes its program part.
bool StripCommandArguments(VString& commandLine);
// Empty when no program was found.
VString GetCommandProgram(const VString& commandLine);
