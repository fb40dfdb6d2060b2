// The version texts of the usage message and the About box.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"

// Filled by the application; the fields after these are not read here.
struct VVersionInfo {
    uint16_t major;
    uint16_t minor;
    uint32_t revision;
    uint32_t build;
};

// "1.2.3 (build 45)"
VString FormatVersionText(const VVersionInfo& version);
// "Version 1.2.3 (build 45)   -   <release>"
VString FormatVersionLine(const VVersionInfo& version, const char* release);
