// Names and command lines a transfer builds from what others give it: a
// server's entry name made into one local path component, and the PGP
// command template with its two paths inserted.
#pragma once

#include "foundation/text/vstring.h"

// The one local component a name from a server becomes: "/" turns into
// "_"; false for "", "." and "..", which name no file of their own.
bool MakeLocalComponent(const char* serverName, VString& out);

// The PGP command with every "%INPUT_PATH" and "%OUTPUT_PATH" replaced in
// one pass, each path quoted for the shell context the placeholder stands
// in (bare, inside '...' or inside "..."), so that a path is always taken
// literally as part of one argument. False for a template that gives an
// empty command (an empty shell command succeeds and would pass for a
// finished encryption).
bool BuildPgpCommandLine(const char* commandTemplate, const char* inputPath, const char* outputPath, VString& out);
