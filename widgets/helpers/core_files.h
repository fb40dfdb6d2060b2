// Core files at start-up, as the "Create Core Files" setting asks.
#pragma once

#include <cstdint>

class VReportMessageParams;

// With `explicitSetting` (the value came from the settings) any value but 0
// and -1 asks for core files, else any value but 0. False, with the report
// set, when the crash folder cannot take them.
bool SetUpCoreFiles(int32_t setting, bool explicitSetting, VReportMessageParams& report);
