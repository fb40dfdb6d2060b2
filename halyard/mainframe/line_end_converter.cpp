/*
 * Walks the block once with a small state machine whose state, read position and last byte live in
 * the object, so each Convert needs an Init before it. The byte Convert returns goes into the next
 * Init, which lets a CR at the end of one block meet the LF at the start of the next.
 */
#include "halyard/mainframe/line_end_converter.h"

namespace Halyard {

void LineEndConverter::Init(const uint8_t* block, uint32_t length, uint8_t previousLast)
{
    m_state = kStart;
    m_source = block;
    m_length = length;
    m_position = 0;
    m_last = previousLast;
    // CR LF never grows: one byte of room for a CR held over from the previous block.
    m_output = new VBasicBuffer(length + 1);
}

void LineEndConverter::Append(uint8_t c)
{
    m_output->Append(&c, 1, 0);
}

uint8_t LineEndConverter::Convert()
{
    while (m_position < m_length) {
        uint8_t c = m_source[m_position];
        bool take = true;
        switch (m_state) {
        case kStart:
            m_state = kCopying;
            if (m_last != '\r') {
                // The byte stays unread and comes round again under kCopying.
                take = false;
            } else if (c == '\n') {
                // Previous block "A CR", this block "LF B": the output here is LF, B.
                Append('\n');
            } else {
                Append('\r');
                take = false;
            }
            break;
        case kCopying:
            if (c == '\r')
                m_state = kCrPending;
            else
                Append(c);
            break;
        default:
            if (c == '\n') {
                Append('\n');
            } else {
                Append('\r');
                Append(c);
            }
            m_state = kCopying;
            break;
        }
        if (take) {
            m_last = c;
            ++m_position;
        }
    }
    return m_last;
}

}  // namespace Halyard
