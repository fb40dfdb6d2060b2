// A decrypted logon list or monitor password list: parsed, formatted and
// parsed again to the same pairs.
#include <cstdlib>

#include "config/model/expect_send_list.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VString text(fuzz::Text(data, size).c_str());
    ExpectSendPairs pairs = ParseExpectSendText(text);
    if (ParseExpectSendText(FormatExpectSendText(pairs)) != pairs)
        abort();
    VStringArray items = SplitSecretList(text);
    for (unsigned i = 0; i < items.GetSize(); i++)
        if (items[i].Find('\x1f') >= 0)
            abort();
    return 0;
}
