// The two graphical clients are installed side by side; each looks for the
// other beside its own executable once at start-up. The console tool
// carries the file client's name and looks the same way.
#pragma once

#include "foundation/text/vstring.h"

// Fills the flags and paths below from the application name and the
// program's own path (read through the reader below). Once per start.
void DetectSiblingPrograms(const char* applicationName);

// False, with the path emptied, when /proc/self/exe cannot be read.
bool GetOwnExecutablePath(VString& path);
// Replaces the reader of the own path (null: /proc/self/exe); the old one.
using OwnPathReader = bool (*)(VString& path);
OwnPathReader SetOwnPathReader(OwnPathReader reader);

// `path` := the own path with the application name in its file name
// replaced by the partner's (exactly, else in lower case, as installed);
// kept even when nothing is there. True only when it names another
// executable: a regular file this user may run that is not `ownPath`
// itself, compared by device and inode so that a link to it is no partner.
bool FindSiblingExecutable(const char* ownPath, const char* partner, VString& path);
// Only the part after the last "/" is changed; every occurrence there,
// case-sensitive.
void ReplaceApplicationNameInFileName(VString& path, const char* applicationName, const char* newName);

bool IsTerminalClientInstalled();
bool IsFileClientInstalled();
// The running program is one of the two clients and both were found.
bool AreBothClientsInstalled();
// Which clients' pages and protocols to offer: the terminal flag; the file
// flag or BLRD; both.
bool IsTerminalClientAvailable();
bool IsFileClientAvailable();
bool AreBothClientsAvailable();
bool IsBlrdPresent();
// When both are installed: "Halyard" in the file client, else "Portage";
// false with the name untouched otherwise.
bool GetPartnerProductName(VString& name);
// The product whose transfer protocols the session pages list: 9 for
// BLRD, else 6.
int GetTransferProductId();
void SetTerminalClientInstalled(bool installed);
void SetFileClientInstalled(bool installed);
// Empty unless that client is installed.
VString GetTerminalClientPath();
VString GetFileClientPath();
VString GetBlrdPath();
