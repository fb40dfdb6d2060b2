#include "foundation/text/control_text.h"

#include <string>

void AppendEscapedControlText(std::string& out, const char* text, bool keepLineBreaks)
{
    static const char kHex[] = "0123456789abcdef";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*p) {
        // Plain text is copied a run at a time.
        const unsigned char* run = p;
        while (*p >= 0x20 && *p != 0x7f && *p != 0xc2)
            ++p;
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
    std::string shown;
    AppendEscapedControlText(shown, text, keepLineBreaks);
    return VString(shown.c_str());
}
