// Zone files (TZif, versions 1 to 3) with their POSIX footer, as found in
// the zone folder or named by TZ.
#include "foundation/time/zone_rules.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = fuzz::WriteScratchFile("zone", data, size);
    const ZoneRules* rules = nullptr;
    size_t length = 0;
    char standard[16], daylight[16];
    if (!LoadZoneRules(path.c_str(), &rules, &length, standard, sizeof standard, daylight, sizeof daylight))
        return 0;
    for (int32_t seconds : {INT32_MIN, -1, 0, 1700000000, INT32_MAX}) {
        VTimeValue t(seconds);
        int bias = 0;
        bool isDaylight = false;
        GetZoneOffset(rules, t, &bias, &isDaylight);
    }
    return 0;
}
