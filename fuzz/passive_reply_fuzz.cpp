// FTP servers' replies to PASV and EPSV: the address fields alone, and the
// whole reply as the engine cuts them out of it.
#include "engine/replies/server_replies.h"
#include "foundation/addresses/numeric_host_address.h"
#include "foundation/addresses/passive_reply.h"
#include "foundation/text/utf8_strings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes = fuzz::Text(data, size);
    VUnicodeString text = Utf8ToUnicode(bytes.data(), bytes.size());
    static IInternetAddress* peer = CreateAddressFromNumericHostW(L"127.0.0.1", 21);
    for (bool extended : {false, true}) {
        VUnicodeString address;
        uint16_t port = 0;
        ParsePassiveReply(text.GetString(), extended, address, port);
        IInternetAddress* made = CreatePassiveAddress(text.GetString(), extended);
        if (made)
            made->Release();
        for (bool utf8 : {true, false}) {
            IInternetAddress* reply = ParsePassiveReply(bytes.c_str(), bytes.size(), utf8, peer, extended);
            if (reply)
                reply->Release();
        }
    }
    return 0;
}
