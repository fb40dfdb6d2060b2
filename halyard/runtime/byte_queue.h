// A growable byte queue: readers consume by advancing the read position,
// appending moves what is left to the front and doubles the room as needed.
#pragma once

#include <cstdint>
#include <memory>

namespace Halyard {

class ByteQueue {
public:
    void Init(uint32_t capacity);
    void Reset();
    void Append(const uint8_t* bytes, uint32_t count);

    int32_t readPosition = 0;
    int32_t lastIndex = -1;  // index of the last byte held; -1 when empty

    uint32_t GetCapacity() const { return m_capacity; }
    uint8_t* GetData() { return m_data.get(); }
    int32_t GetHeld() const { return lastIndex + 1 - readPosition; }

private:
    uint32_t m_capacity = 0;
    std::unique_ptr<uint8_t[]> m_data;
};

}  // namespace Halyard
