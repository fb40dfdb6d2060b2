// Byte strings written as hex, for tests that check bytes on the wire
// exactly: "fffb01", or "ff fb 01" with a separator.
#pragma once

#include <string>

namespace twtest {

inline std::string Hex(const std::string& bytes, const char* separator = "")
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        if (!text.empty())
            text += separator;
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}

// Spaces between the bytes are skipped.
inline std::string Unhex(const std::string& text)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes += char(std::stoi(text.substr(i, 2), nullptr, 16));
        i += 2;
    }
    return bytes;
}

}  // namespace twtest
