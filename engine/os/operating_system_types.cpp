/*
 * Turns a site's type number into a display name and a line end, both as pointers the caller must
 * not free.
 */
#include "engine/os/operating_system_types.h"

#include "foundation/reports/report_message.h"

namespace {
// Indexed by type number, so the order must follow the enum; slot 0 is null because its name is a
// report text.
const char* const kNames[kOsTypeCount] = {
    nullptr, "UNIX", "VMS", "Windows NT", "MSDOS", "MacOS", "pSOS", "MVS", "NetWare", "VOS", "VM", "OS/400",
    "SOS", "Cisco/Juniper", "NetScreen/Juniper ScreenOS",
};
const uint32_t kAutomaticDetectText = 0x613800F1;
}  // namespace

const char* GetOperatingSystemTypeName(int type)
{
    if (type < 0 || type >= kOsTypeCount)
        return "";
    if (type == kOsAutomatic) {
        // Static, so the returned pointer outlives the call.
        static VString automatic = [] {
            VReportMessageParams text(kAutomaticDetectText);
            return VString(text.GetOneLineTextTrimmed());
        }();
        return automatic.GetString();
    }
    return kNames[type];
}

const char* GetOperatingSystemLineEnd(int type)
{
    switch (type) {
    case kOsUnix: return "\n";
    case kOsWindowsNt: return "\r\n";
    case kOsMacOs: return "\r";
    default: return nullptr;
    }
}
