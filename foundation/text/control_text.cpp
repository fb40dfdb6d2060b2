#include "foundation/text/control_text.h"

#include <string>

namespace {

// Past the bytes shown as they are, up to the next one that may need escaping.
const unsigned char* SkipPlain(const unsigned char* p)
{
    while (*p >= 0x20 && *p != 0x7f && *p != 0xc2)
        ++p;
    return p;
}

}  // namespace

void AppendEscapedControlText(std::string& out, const char* text, bool keepLineBreaks)
{
    static const char kHex[] = "0123456789abcdef";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*p) {
        // Plain text is copied a run at a time.
        const unsigned char* run = p;
        p = SkipPlain(p);
        out.append(reinterpret_cast<const char*>(run), size_t(p - run));
        if (!*p)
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
    if (!*SkipPlain(reinterpret_cast<const unsigned char*>(text ? text : "")))
        return VString(text ? text : "");
    std::string shown;
    AppendEscapedControlText(shown, text, keepLineBreaks);
    return VString(shown.c_str());
}
