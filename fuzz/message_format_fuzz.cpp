// Format strings of the message formatter: message tables are files, and
// translated tables come from outside.
#include <string>

#include "foundation/text/message_format.h"
#include "fuzz_support.h"

namespace {

// Every insert reads a valid string whatever its type: the text is padded
// with NULs wide enough to end a wide string too.
const wchar_t kInsertText[] = L"text\0\0\0\0";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string format = fuzz::Text(data, size);
    const uintptr_t text = (uintptr_t)kInsertText;
    const uintptr_t arguments[] = {text, text, text, text};
    for (unsigned int flags : {0u, 80u}) {
        try {
            char* out = nullptr;
            if (FormatMessageFromStringArgs(flags, format.c_str(), &out, arguments, 4))
                delete[] out;
        } catch (const InvalidParameter&) {
        }
        try {
            std::wstring wide(format.begin(), format.end());
            wchar_t* out = nullptr;
            if (FormatMessageFromStringArgsW(flags, wide.c_str(), &out, arguments, 4))
                delete[] out;
        } catch (const InvalidParameter&) {
        }
    }
    return 0;
}
