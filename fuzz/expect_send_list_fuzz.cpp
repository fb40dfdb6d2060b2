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
    VStringArray lines = SplitSecretLines(text);
    for (unsigned i = 0; i < lines.GetSize(); i++)
        if (lines[i].IsEmpty() || lines[i].Find('\n') >= 0)
            abort();
    VString joined;
    if (!JoinSecretLines(lines, joined) || SplitSecretLines(joined) != lines)
        abort();
    return 0;
}
