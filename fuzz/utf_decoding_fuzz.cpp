// UTF-8 from servers and files, and UTF-16 units (as wide characters) back;
// the same bytes as host text in the IBM PC character set (code page 437),
// and the units back into it.
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "foundation/text/charset_conversion.h"
#include "foundation/text/text_codec.h"
#include "foundation/text/utf8_strings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    size_t consumed = 0;
    VUnicodeString text = Utf8ToUnicode(bytes, size, &consumed);
    VUnicodeString checked;
    Utf8ToUnicode(bytes, size, checked);
    try {
        std::vector<wchar_t> out(size + 1);
        size_t produced = 0;
        VDecodeUTF8(out.data(), out.size(), &produced, bytes, size, &consumed);
        // Too little room must stop, never write past the end.
        VDecodeUTF8(out.data(), size / 2, &produced, bytes, size, &consumed);
    } catch (const IllegalSequence&) {
    } catch (const std::overflow_error&) {
    }
    // The same bytes as 16-bit units.
    std::vector<wchar_t> units;
    for (size_t i = 0; i + 1 < size; i += 2)
        units.push_back(wchar_t(data[i] | data[i + 1] << 8));
    try {
        size_t used = 0;
        size_t needed = VEncodeUTF8(nullptr, 0, units.data(), units.size(), &used);
        std::vector<char> out(needed + 1);
        VEncodeUTF8(out.data(), out.size(), units.data(), units.size(), &used);
        VEncodeUTF8(out.data(), out.size() / 2, units.data(), units.size(), &used);
    } catch (const IllegalSequence&) {
    } catch (const std::overflow_error&) {
    }
    UnicodeToUtf8(units.data(), units.size());

    static CommonUI::VTextCodec* cp437 = [] {
        fuzz::KeptForProcess kept;
        return CreateTextCodec("CP437");
    }();
    if (!cp437)
        abort();
    VUnicodeString host;
    cp437->ToUnicode(host, bytes, int(size));
    std::vector<wchar_t> buffer(size / 2 + 1);
    int room = int(buffer.size());
    cp437->ToUnicodeBuffer(buffer.data(), &room, bytes, int(size));
    VString back;
    cp437->FromUnicode(back, host.GetString(), host.GetLength());
    cp437->FromUnicode(back, units.data(), int(units.size()));
    return 0;
}
