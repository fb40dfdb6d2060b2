// Base64 text as key files and SSH agents' texts carry it.
#include <vector>

#include "foundation/text/base64.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VString text(fuzz::Text(data, size).c_str());
    std::vector<unsigned char> buffer(size + 4);
    unsigned length = (unsigned)buffer.size();
    if (Base64Decode(buffer.data(), &length, text)) {
        VString again;
        Base64Encode(again, buffer.data(), length);
    }
    // A buffer too small for the text must stop, never overrun.
    unsigned small = (unsigned)(size / 3);
    std::vector<unsigned char> tight(small);
    Base64Decode(tight.data(), &small, text);
    return 0;
}
