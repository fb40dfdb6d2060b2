// FTP servers' replies to PASV and EPSV.
#include "foundation/addresses/passive_reply.h"
#include "foundation/text/utf8_strings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes = fuzz::Text(data, size);
    VUnicodeString text = Utf8ToUnicode(bytes.data(), bytes.size());
    for (bool extended : {false, true}) {
        VUnicodeString address;
        uint16_t port = 0;
        ParsePassiveReply(text.GetString(), extended, address, port);
        IInternetAddress* made = CreatePassiveAddress(text.GetString(), extended);
        if (made)
            made->Release();
    }
    return 0;
}
