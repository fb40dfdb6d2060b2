// Whether a screen's or capture's text shows a shell waiting for a line.
#pragma once

#include <string>

namespace twtest {

// The text ends in a shell's prompt ($ or #).
inline bool AtShellPrompt(const std::string& text)
{
    size_t end = text.find_last_not_of(" \r\n");
    return end != std::string::npos && (text[end] == '$' || text[end] == '#');
}

}  // namespace twtest
