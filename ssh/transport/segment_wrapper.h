// A fixed buffer view onto memory owned by another object (part of a
// received packet), so channel data can reach a socket without a copy.
#pragma once

#include "foundation/containers/buffer.h"

class SegmentWrapper : public VUnknown<IBuffer> {
public:
    // Length 0; holds a reference to `owner` (may be null), which keeps the
    // memory alive.
    SegmentWrapper(void* data, uint32_t capacity, IUnknown* owner);
    ~SegmentWrapper() override;
    SegmentWrapper(const SegmentWrapper&) = delete;
    SegmentWrapper& operator=(const SegmentWrapper&) = delete;

    uint8_t* GetData() override { return m_data; }
    const uint8_t* GetData() const override { return m_data; }
    uint32_t GetCapacity() const override { return m_capacity; }
    uint32_t GetDataLength() const override { return m_length; }
    // Beyond the capacity: std::overflow_error("SetDataLength").
    void SetDataLength(uint32_t n) override;
    // Never grows: what does not fit is cut off; `extra` is ignored.
    uint8_t* Append(const void* data, uint32_t length, uint32_t extra) override;

private:
    VUnknownPointer<IUnknown> m_owner;
    uint8_t* m_data;
    uint32_t m_capacity;
    uint32_t m_length;
};
