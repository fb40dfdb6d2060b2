#include "foundation/files/scramble.h"

#include <cstdlib>
#include <ctime>
#include <mutex>

#include "foundation/containers/buffer.h"
#include "foundation/text/hex_dump.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vunicode_string.h"

namespace {

const char kHexDigits[] = "0123456789abcdef";

void SeedOnce()
{
    static std::once_flag seeded;
    std::call_once(seeded, [] { srandom((unsigned)time(nullptr)); });
}

void AppendHex(VString& out, uint8_t b)
{
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 15];
}

}  // namespace

VString ScrambleToHexString(const IBuffer& data)
{
    uint32_t length = data.GetDataLength();
    if (length == 0)
        return VString();
    SeedOnce();
    uint8_t key[4];
    for (uint8_t& k : key)
        k = (uint8_t)(random() & 0xFF);
    VString out;
    out.Reserve((int)(8 + 2 * length));
    for (uint8_t k : key)
        AppendHex(out, k);
    const uint8_t* bytes = data.GetData();
    for (uint32_t i = 0; i < length; ++i)
        AppendHex(out, bytes[i] ^ key[i % 4]);
    return out;
}

void UnscrambleToBuffer(const char* text, unsigned length, IBuffer& out)
{
    out.SetDataLength(0);
    if (length == 0)
        return;
    const uint8_t nul = 0;
    if (length < 8) {
        out.Append(&nul, 1, 0);
        return;
    }
    uint8_t key[4];
    if (HexDecode(text, 8, key, 4, kHexDecodeStrict) != 4) {
        out.Append(&nul, 1, 0);
        return;
    }
    unsigned size = HexDecode(text + 8, length - 8, nullptr, 0, kHexDecodeStrict);
    uint8_t* bytes = out.Append(nullptr, size + 1, 0);
    if (size && HexDecode(text + 8, length - 8, bytes, size, kHexDecodeStrict) != size)
        size = 0;
    bytes[size] = 0;
    out.SetDataLength(size + 1);
    for (unsigned i = 0; i < size; ++i)
        bytes[i] ^= key[i % 4];
}

VString UnscrambleHexString(const VString& text)
{
    if (text.IsEmpty())
        return text;
    VBasicBuffer buffer(0u);
    UnscrambleToBuffer(text.GetString(), (unsigned)text.GetLength(), buffer);
    if (buffer.GetDataLength() == 0)
        return VString();
    return VString(reinterpret_cast<const char*>(buffer.GetData()));
}

void UnscrambleStringPairs(const VString& text, uint8_t& flags, VStringArray& first, VStringArray& second)
{
    first.RemoveAll();
    second.RemoveAll();
    flags = 0;
    int kind = 0;
    unsigned length = (unsigned)text.GetLength();
    if (length) {
        char last = text.GetString()[length - 1];
        kind = last == 'u' ? 1 : last == 'm' ? 2 : last == 'l' ? 3 : 0;
        if (kind)
            --length;
    }
    VBasicBuffer buffer(0u);
    UnscrambleToBuffer(text.GetString(), length, buffer);
    uint32_t size = buffer.GetDataLength();
    if (size <= 1)
        return;
    --size;   // the appended NUL
    const uint8_t* data = buffer.GetData();
    flags = data[0];
    if (kind > 1)
        return;
    uint32_t at = 1;
    bool toFirst = true;
    while (at < size) {
        VString item;
        if (kind == 0) {
            uint32_t end = at;
            while (end < size && data[end])
                ++end;
            item = VString(reinterpret_cast<const char*>(data + at), (int)(end - at), kStringNormal);
            at = end + 1;
        } else {
            VUnicodeString wide;
            while (at + 1 < size) {
                wchar_t unit = (wchar_t)(data[at] | data[at + 1] << 8);
                at += 2;
                if (!unit)
                    break;
                wide += unit;
            }
            if (at + 1 >= size && at < size)
                at = size;   // a lone last byte ends the data
            item = VString(wide);
        }
        (toFirst ? first : second).Add(item);
        toFirst = !toFirst;
    }
}
