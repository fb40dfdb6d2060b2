#include "foundation/text/control_text.h"

#include <stdint.h>
#include <string.h>

#include <string>

namespace {

// Past the bytes shown as they are, up to the next one that may need
// escaping or `end`. Eight bytes are looked at a time while none of them is
// below 0x20, 0x7f or 0xc2 (the lead byte of a C1 control).
const unsigned char* SkipPlain(const unsigned char* p, const unsigned char* end)
{
    const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    while (end - p >= 8) {
        uint64_t w;
        memcpy(&w, p, sizeof w);
        const uint64_t del = w ^ (ones * 0x7f), c2 = w ^ (ones * 0xc2);
        if (((w - ones * 0x20) & ~w & highs) | ((del - ones) & ~del & highs) | ((c2 - ones) & ~c2 & highs))
            break;
        p += 8;
    }
    while (p < end && *p >= 0x20 && *p != 0x7f && *p != 0xc2)
        ++p;
    return p;
}

const unsigned char* Bytes(const char* text)
{
    return reinterpret_cast<const unsigned char*>(text ? text : "");
}

const unsigned char* End(const unsigned char* text)
{
    return text + strlen(reinterpret_cast<const char*>(text));
}

// True when some byte of `text` may need escaping (a lone 0xc2 counts too).
bool HasControlText(const char* text)
{
    const unsigned char* p = Bytes(text);
    const unsigned char* end = End(p);
    return SkipPlain(p, end) != end;
}

}  // namespace

void AppendEscapedControlText(std::string& out, const char* text, bool keepLineBreaks)
{
    static const char kHex[] = "0123456789abcdef";
    const unsigned char* p = Bytes(text);
    const unsigned char* end = End(p);
    while (p < end) {
        // Plain text is copied a run at a time.
        const unsigned char* run = p;
        p = SkipPlain(p, end);
        out.append(reinterpret_cast<const char*>(run), size_t(p - run));
        if (p == end)
            break;
        unsigned code = *p;
        bool control = code < 0x20 || code == 0x7f;
        if (code == 0xc2 && p[1] >= 0x80 && p[1] <= 0x9f) {
            code = *++p;
            control = true;
        }
        if (control && keepLineBreaks && (code == '\n' || (code == '\r' && p[1] == '\n')))
            control = false;
        ++p;
        if (!control) {
            out += char(code);
            continue;
        }
        out += "\\x";
        out += kHex[code >> 4];
        out += kHex[code & 0xf];
    }
}

VString EscapeControlText(const char* text, bool keepLineBreaks)
{
    // Most text has nothing to escape: it is taken as it is, in one copy.
    return EscapeControlText(VString(text ? text : ""), keepLineBreaks);
}

VString EscapeControlText(const VString& text, bool keepLineBreaks)
{
    // Nothing to escape: the text itself, not a copy.
    if (!HasControlText(text.GetString()))
        return text;
    std::string shown;
    AppendEscapedControlText(shown, text.GetString(), keepLineBreaks);
    return VString(shown.c_str());
}
