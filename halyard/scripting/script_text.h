// Text between the script engine (UTF-8) and the session (code points).
#pragma once

#include <string>

namespace Halyard {

// Invalid sequences become U+FFFD.
std::u32string Utf8ToU32(const std::string& bytes);
std::string U32ToUtf8(const std::u32string& text);

}  // namespace Halyard
