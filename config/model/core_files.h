// Core files at start-up, as the "Create Core Files" setting asks. A core
// file holds everything the process had in memory, the passwords and the
// configuration passphrase among it.
#pragma once

#include <cstdint>

class VReportMessageParams;

// Where the core files go when they are asked for.
enum CoreFilePlace {
    kCoresInCrashFolder,     // the crash folder becomes the working folder
    // The working folder stays: a console tool takes its relative paths
    // from it, and the kernel writes the core there.
    kCoresInWorkingFolder,
};

// With `explicitSetting` (the value came from the settings) any value but 0
// and -1 asks for core files, else any value but 0. Asked for: the core-file
// limit is lifted and the process is dumpable; false, with the report set,
// when the crash folder cannot take them. Not asked for: no core file is
// written and the process is not dumpable, whatever the limit it was started
// with (`ulimit -c unlimited`).
bool SetUpCoreFiles(int32_t setting, bool explicitSetting, VReportMessageParams& report,
                    CoreFilePlace place = kCoresInCrashFolder);
