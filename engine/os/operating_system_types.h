// The remote operating-system types of a site (the session's "Operating
// System" value): their display names, listing parsers and line ends.
#pragma once

enum RemoteOperatingSystemType : int {
    kOsAutomatic = 0,
    kOsUnix = 1,
    kOsVms = 2,
    kOsWindowsNt = 3,
    kOsMsdos = 4,
    kOsMacOs = 5,
    kOsPsos = 6,
    kOsMvs = 7,
    kOsNetWare = 8,
    kOsVos = 9,
    kOsVm = 10,
    kOsOs400 = 11,
    kOsSos = 12,
    kOsCisco = 13,
    kOsNetScreen = 14,
    kOsTypeCount = 15,
};

// The display name; "" for a type outside 0 to 14.
const char* GetOperatingSystemTypeName(int type);
// The line end of the type, or null where the server's own is used.
const char* GetOperatingSystemLineEnd(int type);
