// The two graphical clients are installed side by side; each looks for the
// other beside its own executable once at start-up. The console tool
// carries the file client's name and looks the same way.
#pragma once

#include "foundation/text/vstring.h"

// From the application name and the program's own path (null: read from
// /proc/self/exe). Fills the flags and paths below once per start.
void DetectSiblingPrograms(const char* applicationName, const char* ownPath = nullptr);

// False, with the path emptied, when /proc/self/exe cannot be read.
bool GetOwnExecutablePath(VString& path);
// `path` with the application name in its file name replaced by the
// partner's; whether something exists there (the path is kept anyway).
bool FindSiblingExecutable(const char* ownPath, const char* partner, VString& path);
// Only the part after the last "/" is changed; every occurrence there.
void ReplaceApplicationNameInFileName(VString& path, const char* applicationName, const char* newName);

bool IsTerminalClientInstalled();
bool IsFileClientInstalled();
// The running program is one of the two clients and both were found.
bool AreBothClientsInstalled();
void SetTerminalClientInstalled(bool installed);
void SetFileClientInstalled(bool installed);
// Empty unless that client is installed.
VString GetTerminalClientPath();
VString GetFileClientPath();
