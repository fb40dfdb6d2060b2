// The built-in key map of every emulation, each built on a smaller one
// (VT100 under VT220 under Xterm) and most with the default map as fallback.
#pragma once

#include <memory>

#include "config/keys/keymap.h"

// The map of an emulation's key-map name (exact); "Custom" loads the file
// at `path` (the default map when that fails). A loaded file with comments
// makes `out` kWarningKeymapComments.
std::unique_ptr<Keymap> CreateBuiltInKeymap(const char* name, const char* path, VReportMessageParams& out);

// With `installFallback` a builder ends by giving the map a fresh default
// map as its fallback.
void BuildDefaultKeymap(Keymap& map);
void BuildTN3270Keymap(Keymap& map);
void BuildVT100Keymap(Keymap& map, bool installFallback, bool keypadPfKeys);
void BuildVT220Keymap(Keymap& map, bool installFallback);
void BuildVT320Keymap(Keymap& map, bool installFallback);
void BuildXtermKeymap(Keymap& map, bool installFallback);
void BuildLinuxKeymap(Keymap& map, bool installFallback);
void BuildScoAnsiKeymap(Keymap& map, bool installFallback);
void BuildWyse50Keymap(Keymap& map, bool installFallback);
void BuildWyse60Keymap(Keymap& map, bool installFallback);
void BuildKeepstoneKeymap(Keymap& map);
