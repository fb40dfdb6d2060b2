// Forwarding address filters as stored in session files.
#include "config/model/addr_filter.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = fuzz::Text(data, size);
    ProfileAddrFilter filter;
    filter.SetFilterText(text.c_str());
    filter.IsAllowed("127.0.0.1", 22);
    filter.IsAllowed("::1", 0);
    filter.AllowsOnlyLoopback();
    // What the filter writes reads back to the same text.
    VString written = filter.FormatText();
    ProfileAddrFilter again;
    again.SetFilterText(written.GetString());
    if (again.FormatText() != written)
        __builtin_trap();
    return 0;
}
