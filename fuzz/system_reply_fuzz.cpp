// FTP servers' replies to SYST, read within their length as UTF-8 and as
// the local code page.
#include "engine/replies/server_replies.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Not NUL-terminated: the parser must keep to the length it is given.
    const char* text = reinterpret_cast<const char*>(data);
    for (bool utf8 : {true, false}) {
        int type = -1;
        if (ParseSystemReply(text, size, utf8, &type) && (type < 1 || type > 12))
            abort();
    }
    return 0;
}
