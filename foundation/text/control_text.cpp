#include "foundation/text/control_text.h"

#include <string>

VString EscapeControlText(const char* text, bool keepLineBreaks)
{
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
        unsigned code = *p;
        bool control = code < 0x20 || code == 0x7f;
        if (code == 0xc2 && p[1] >= 0x80 && p[1] <= 0x9f) {
            code = *++p;
            control = true;
        }
        if (control && keepLineBreaks && (code == '\n' || (code == '\r' && p[1] == '\n')))
            control = false;
        if (!control) {
            shown += char(code);
            continue;
        }
        shown += "\\x";
        shown += kHex[code >> 4];
        shown += kHex[code & 0xf];
    }
    return VString(shown.c_str());
}
