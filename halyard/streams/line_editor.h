// Local line editing for streams whose host does not echo: typed bytes are
// kept and echoed until Enter, then the whole line goes out with CR LF.
#pragma once

#include <string>

namespace Halyard {

class LineEditor {
public:
    struct Result {
        std::string echo;
        bool lineDone = false;
    };

    // Backspace and DEL take back one character (a whole UTF-8 sequence);
    // CR or LF ends the line; other control bytes are kept and echoed as ^X.
    Result ProcessInput(const char* data, int length);
    // The finished lines, each ending in CR LF.
    const std::string& GetCompletedText() const { return m_completed; }
    const std::string& GetCurrentLine() const { return m_line; }
    void Reset();

private:
    std::string m_line;
    std::string m_completed;
};

}  // namespace Halyard
