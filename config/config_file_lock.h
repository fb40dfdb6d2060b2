// The lock every program takes on a configuration file: a record lock on its
// bytes 0 to 3, shared while the file is read and exclusive while it is
// replaced. Files are replaced by renaming a new file over them, so a lock
// taken on a file that was renamed away meanwhile is taken again on the file
// the path names now.
#pragma once

#include "foundation/files/vfile.h"
#include "foundation/text/vstring.h"

// No whole-file flock: the record lock is the protocol.
const unsigned kConfigFileShareAll = 7;

// Opens `path` (a writer creates it) and locks it. A reader for which the
// lock cannot be taken gets the file unlocked (`locked` false); a writer
// gets false, with `*lockFailed` set. False with errno when the file cannot
// be opened.
bool OpenConfigFileLocked(VFile& file, const VString& path, bool exclusive, bool& locked,
                          bool* lockFailed = nullptr);

// Releases the lock (when `locked`) and closes the file.
void UnlockConfigFile(VFile& file, bool locked);
