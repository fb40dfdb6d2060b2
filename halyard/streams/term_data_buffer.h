// A stream's receive buffer: host output waiting for the session, read only
// on the user-interface thread. A linear buffer, compacted on append and
// grown by doubling. After more than 4096 bytes have been consumed it asks
// the stream for more (the room notice), which is how the peer is held back.
#pragma once

#include <cstdint>
#include <vector>

namespace Halyard {

class TermStreamBufferSink;

class TermDataBuffer {
public:
    static const int kInitialCapacity = 65536;
    static const int kRoomThreshold = 4096;

    explicit TermDataBuffer(TermStreamBufferSink* sink = nullptr);

    void Append(const void* data, int length);
    // Bytes taken; a null destination skips them.
    int Read(void* destination, int count);
    bool ReadByte(uint8_t* destination);
    void PutBack(uint8_t byte);
    bool PeekAt(int offset, uint8_t* destination) const;
    const uint8_t* Current() const { return m_bytes.data() + m_readPosition; }
    void SetReadPosition(int index);
    void Clear();
    void InsertAtFront(const void* data, int length);
    // Only `count` more bytes are visible until RestoreEnd.
    void LimitEnd(int count);
    void RestoreEnd();
    // Drops every backspace and CAN byte.
    void StripBackspaceCancel();
    void CountAppend();

    int Capacity() const { return m_capacity; }
    int Unread() const { return m_end - m_readPosition + 1; }
    int FreeRoom() const { return m_capacity - Unread(); }
    int ReadPosition() const { return m_readPosition; }
    uint32_t Arrivals() const { return m_arrivals; }

private:
    void Consumed(int count);

    int m_capacity;
    std::vector<uint8_t> m_bytes;
    int m_readPosition;
    int m_end;  // last valid byte, -1 when empty
    int m_savedEnd;
    int m_consumed;
    TermStreamBufferSink* m_sink;
    uint32_t m_arrivals;
};

}  // namespace Halyard
