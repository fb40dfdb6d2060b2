#include "halyard/runtime/byte_queue.h"

#include <cstring>

namespace Halyard {

void ByteQueue::Init(uint32_t capacity)
{
    m_capacity = capacity;
    m_data.reset(new uint8_t[capacity ? capacity : 1]);
    Reset();
}

void ByteQueue::Reset()
{
    readPosition = 0;
    lastIndex = -1;
}

void ByteQueue::Append(const uint8_t* bytes, uint32_t count)
{
    if (lastIndex < readPosition) {
        Reset();
    } else if (readPosition > 0) {
        memmove(m_data.get(), m_data.get() + readPosition, size_t(GetHeld()));
        lastIndex -= readPosition;
        readPosition = 0;
    }
    const uint32_t held = uint32_t(lastIndex + 1);
    if (m_capacity < held + count + 1) {
        uint32_t capacity = m_capacity ? m_capacity : 1;
        while (capacity < held + count + 1)
            capacity *= 2;
        std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
        if (held)
            memcpy(grown.get(), m_data.get(), held);
        m_data = std::move(grown);
        m_capacity = capacity;
    }
    if (count)
        memcpy(m_data.get() + held, bytes, count);
    lastIndex += int32_t(count);
}

}  // namespace Halyard
