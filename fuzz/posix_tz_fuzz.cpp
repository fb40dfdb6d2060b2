// POSIX TZ rules, from the TZ variable and zone-file footers.
#include <memory>

#include "foundation/time/zone_rules.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = fuzz::Text(data, size);
    std::unique_ptr<ZoneRules> rules(new ZoneRules());
    if (!ParsePosixZoneRule(text.c_str(), rules.get()))
        return 0;
    for (int32_t seconds : {INT32_MIN, -1, 0, 1700000000, INT32_MAX}) {
        VTimeValue t(seconds);
        int bias = 0;
        GetZoneOffset(rules.get(), t, &bias, nullptr);
    }
    return 0;
}
