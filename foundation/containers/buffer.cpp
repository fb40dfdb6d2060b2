/*
 * Stores growing byte data in a heap block or in a std::vector. Both Append versions let
 * NeedsNewBlock decide whether to move and GrownSize how far, then write at the old end of the
 * data. A move invalidates pointers obtained earlier from GetData or Append.
 */
#include "foundation/containers/buffer.h"

#include <cstring>
#include <stdexcept>

#include "foundation/base/wipe.h"

VWipedBytes::~VWipedBytes()
{
    WipeBytes(m_bytes.data(), m_bytes.size());
}

namespace {

// The exact size Append needs when the block is replaced.
uint32_t GrownSize(uint32_t dataLength, uint32_t length, uint32_t extra)
{
    // Added in 64 bits, since 0xFFFFFFFF + 1 would wrap to 0 in 32 bits and pass the check.
    uint64_t total = uint64_t(dataLength) + length + extra;
    if (total > UINT32_MAX)
        throw std::overflow_error("Append");
    return uint32_t(total);
}

bool NeedsNewBlock(uint32_t room, uint32_t length, uint32_t extra)
{
    // With 10 bytes of room, length 8 and extra 100 keep the block; length 0 and extra 100 replace
    // it, as a pure reservation.
    return room < length || (length == 0 && room < extra);
}

}  // namespace

VBasicBuffer::VBasicBuffer(uint32_t capacity, bool secure)
    : m_data(capacity ? new uint8_t[capacity] : nullptr), m_capacity(capacity), m_dataLength(0), m_secure(secure)
{
}

VBasicBuffer::VBasicBuffer(const void* data, uint32_t size, bool secure)
    : m_data(size ? new uint8_t[size] : nullptr), m_capacity(size), m_dataLength(size), m_secure(secure)
{
    if (size) {
        if (data)
            memcpy(m_data, data, size);
        else
            memset(m_data, 0, size);
    }
}

VBasicBuffer::~VBasicBuffer()
{
    // The whole capacity is wiped, because SetDataLength may have shortened the data and left old
    // bytes behind it.
    if (m_secure)
        WipeBytes(m_data, m_capacity);
    delete[] m_data;
}

void VBasicBuffer::SetDataLength(uint32_t n)
{
    if (n > m_capacity)
        throw std::overflow_error("SetDataLength");
    m_dataLength = n;
}

uint8_t* VBasicBuffer::Append(const void* data, uint32_t length, uint32_t extra)
{
    if (NeedsNewBlock(m_capacity - m_dataLength, length, extra)) {
        uint32_t size = GrownSize(m_dataLength, length, extra);
        uint8_t* block = new uint8_t[size];    // throws before anything changes
        if (m_dataLength)
            memcpy(block, m_data, m_dataLength);
        if (m_secure)
            WipeBytes(m_data, m_capacity);
        delete[] m_data;
        m_data = block;
        m_capacity = size;
    }
    uint8_t* at = m_data + m_dataLength;
    // The old block may be gone by now, so data must not point into this buffer.
    if (data && length)
        memcpy(at, data, length);
    m_dataLength += length;
    return at;
}

uint8_t* VBasicBuffer::AppendString(const char* text)
{
    // The terminator is not stored: "abc" adds 3 bytes.
    return Append(text, uint32_t(strlen(text)), 0);
}

uint8_t* VBasicBuffer::AppendData(const void* data, uint32_t length, uint32_t extra)
{
    return Append(data, length, extra);
}

uint8_t* VBasicBuffer::AppendWide(const wchar_t* text, uint32_t count, uint32_t extra)
{
    // With 4-byte characters, 0x40000000 of them is the first count refused.
    if (uint64_t(count) * sizeof(wchar_t) > UINT32_MAX)
        throw std::overflow_error("Append");
    return Append(text, uint32_t(count * sizeof(wchar_t)), extra);
}

VStdVectorBuffer::VStdVectorBuffer(uint32_t size)
{
    // Only reserves; the data length stays 0.
    reserve(size);
}

void VStdVectorBuffer::SetDataLength(uint32_t n)
{
    resize(n);
}

uint8_t* VStdVectorBuffer::Append(const void* data, uint32_t length, uint32_t extra)
{
    uint32_t dataLength = uint32_t(size());
    // Reserving first avoids the growth by a factor that resize alone may choose.
    if (NeedsNewBlock(uint32_t(capacity()) - dataLength, length, extra))
        reserve(GrownSize(dataLength, length, extra));
    resize(size_t(dataLength) + length);
    uint8_t* at = GetData() + dataLength;
    if (data && length)
        memcpy(at, data, length);
    return at;
}
