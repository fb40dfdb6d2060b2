// Connection URLs from command lines, bookmarks and other programs.
#include "foundation/addresses/connection_url.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte is the flags value for both parsers, so only 0 to 255 occur; the text begins
    // at the second byte.
    uint32_t flags = data[0];
    std::string text = fuzz::Text(data + 1, size - 1);
    {
        ConnectionUrl url("guest@example.invalid");
        VReportMessageParams error;
        url.Parse(text.c_str(), flags, error);
    }
    {
        // A fresh object, so nothing Parse stored can reach this call.
        ConnectionUrl url;
        VReportMessageParams error;
        url.ParseSessionUrl(text.c_str(), error, flags);
    }
    return 0;
}
