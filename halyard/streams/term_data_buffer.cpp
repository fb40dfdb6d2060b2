#include "halyard/streams/term_data_buffer.h"

#include <algorithm>
#include <cstring>

#include "halyard/streams/term_stream.h"

namespace Halyard {

TermDataBuffer::TermDataBuffer(TermStreamBufferSink* sink)
    : m_capacity(kInitialCapacity),
      m_bytes(kInitialCapacity),
      m_readPosition(0),
      m_end(-1),
      m_savedEnd(-1),
      m_consumed(0),
      m_sink(sink),
      m_arrivals(0)
{
}

void TermDataBuffer::Consumed(int count)
{
    m_consumed += count;
    if (m_consumed > kRoomThreshold) {
        m_consumed = 0;
        if (m_sink)
            m_sink->PostNotification(kNoticeReceiveRoom, 0, 0);
    }
}

void TermDataBuffer::Append(const void* data, int length)
{
    if (length <= 0)
        return;
    int unread = Unread();
    if (unread <= 0) {
        unread = 0;
        m_readPosition = 0;
        m_end = -1;
    } else if (m_readPosition > 0) {
        std::memmove(m_bytes.data(), m_bytes.data() + m_readPosition, unread);
        m_readPosition = 0;
        m_end = unread - 1;
    }
    if (unread + length > m_capacity) {
        while (unread + length > m_capacity)
            m_capacity *= 2;
        m_bytes.resize(m_capacity);
    }
    std::memcpy(m_bytes.data() + unread, data, length);
    m_end = unread + length - 1;
    ++m_arrivals;
    if (m_sink)
        m_sink->OnBufferAppended();
}

int TermDataBuffer::Read(void* destination, int count)
{
    int n = std::max(0, std::min(count, Unread()));
    if (n == 0)
        return 0;
    if (destination)
        std::memcpy(destination, m_bytes.data() + m_readPosition, n);
    m_readPosition += n;
    Consumed(n);
    return n;
}

bool TermDataBuffer::ReadByte(uint8_t* destination)
{
    return Read(destination, 1) == 1;
}

void TermDataBuffer::PutBack(uint8_t byte)
{
    if (m_readPosition > 0) {
        m_bytes[--m_readPosition] = byte;
    } else {
        InsertAtFront(&byte, 1);
    }
    --m_consumed;
}

bool TermDataBuffer::PeekAt(int offset, uint8_t* destination) const
{
    if (offset < 0 || offset >= Unread())
        return false;
    *destination = m_bytes[m_readPosition + offset];
    return true;
}

void TermDataBuffer::SetReadPosition(int index)
{
    int moved = index - m_readPosition;
    m_readPosition = index;
    Consumed(moved);
}

void TermDataBuffer::Clear()
{
    int dropped = std::max(0, Unread());
    m_readPosition = 0;
    m_end = -1;
    m_savedEnd = -1;
    Consumed(dropped);
}

void TermDataBuffer::InsertAtFront(const void* data, int length)
{
    if (length <= 0)
        return;
    int unread = std::max(0, Unread());
    std::vector<uint8_t> joined(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    joined.insert(joined.end(), m_bytes.begin() + m_readPosition, m_bytes.begin() + m_readPosition + unread);
    if (unread + length > m_capacity) {
        m_capacity = 2 * (unread + length);
        m_bytes.assign(m_capacity, 0);
    }
    std::memcpy(m_bytes.data(), joined.data(), joined.size());
    m_readPosition = 0;
    m_end = int(joined.size()) - 1;
}

void TermDataBuffer::LimitEnd(int count)
{
    m_savedEnd = m_end;
    m_end = std::min(m_end, m_readPosition + count - 1);
}

void TermDataBuffer::RestoreEnd()
{
    if (m_savedEnd != -1)
        m_end = m_savedEnd;
    m_savedEnd = -1;
}

void TermDataBuffer::StripBackspaceCancel()
{
    int kept = 0;
    int newRead = -1;
    for (int i = 0; i <= m_end; ++i) {
        uint8_t b = m_bytes[i];
        bool keep = b != 0x08 && b != 0x18;
        if (keep)
            m_bytes[kept++] = b;
        if (i == m_readPosition && newRead < 0)
            newRead = keep ? kept - 1 : kept;
    }
    std::fill(m_bytes.begin() + kept, m_bytes.begin() + m_end + 1, 0);
    if (newRead >= 0)
        m_readPosition = newRead;
    else if (m_readPosition > m_end)
        m_readPosition = kept;
    m_end = kept - 1;
}

void TermDataBuffer::CountAppend()
{
    if (Unread() > 0)
        ++m_arrivals;
}

}  // namespace Halyard
