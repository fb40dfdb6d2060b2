#include "ssh/transport/segment_wrapper.h"

#include <cstring>
#include <stdexcept>

SegmentWrapper::SegmentWrapper(void* data, uint32_t capacity, IUnknown* owner)
    : m_owner(AddRefPointer(owner)), m_data(static_cast<uint8_t*>(data)), m_capacity(capacity), m_length(0)
{
}

SegmentWrapper::~SegmentWrapper() {}

void SegmentWrapper::SetDataLength(uint32_t n)
{
    if (n > m_capacity)
        throw std::overflow_error("SetDataLength");
    m_length = n;
}

uint8_t* SegmentWrapper::Append(const void* data, uint32_t length, uint32_t)
{
    if (length > m_capacity - m_length)
        length = m_capacity - m_length;
    uint8_t* at = m_data + m_length;
    if (data && length)
        memcpy(at, data, length);
    m_length += length;
    return at;
}
