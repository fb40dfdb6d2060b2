#include "halyard/streams/line_editor.h"

namespace Halyard {

LineEditor::Result LineEditor::ProcessInput(const char* data, int length)
{
    Result result;
    for (int i = 0; i < length; ++i) {
        unsigned char b = static_cast<unsigned char>(data[i]);
        if (b == '\r' || b == '\n') {
            // CR LF typed together is one Enter.
            if (b == '\n' && i > 0 && data[i - 1] == '\r')
                continue;
            m_completed += m_line + "\r\n";
            m_line.clear();
            result.echo += "\r\n";
            result.lineDone = true;
        } else if (b == 0x08 || b == 0x7F) {
            if (m_line.empty()) {
                result.echo += '\a';
                continue;
            }
            // Drop continuation bytes, then the lead byte.
            while (!m_line.empty() && (static_cast<unsigned char>(m_line.back()) & 0xC0) == 0x80)
                m_line.pop_back();
            bool control = !m_line.empty() && static_cast<unsigned char>(m_line.back()) < 0x20;
            if (!m_line.empty())
                m_line.pop_back();
            result.echo += control ? "\b\b  \b\b" : "\b \b";
        } else if (b < 0x20) {
            m_line += char(b);
            result.echo += '^';
            result.echo += char(b + '@');
        } else {
            m_line += char(b);
            result.echo += char(b);
        }
    }
    return result;
}

void LineEditor::Reset()
{
    m_completed.clear();
    m_line.clear();
}

}  // namespace Halyard
