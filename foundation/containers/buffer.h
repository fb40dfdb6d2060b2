// Reference-counted byte buffers: the unit in which sockets deliver bytes,
// packets chain their segments and digests and binary values are copied.
//
// A buffer has a block of `capacity` bytes of which the first `data
// length` are data. Append grows the block to exactly what is asked (data
// + length + extra), never by a factor: a caller who knows the final size
// passes it as extra and allocates once.
#pragma once

#include <cstdint>
#include <cstddef>
#include <vector>

#include "foundation/base/unknown.h"

class IBuffer : public IUnknown {
public:
    virtual uint8_t* GetData() = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual uint32_t GetCapacity() const = 0;
    virtual uint32_t GetDataLength() const = 0;
    // Declares the first n bytes to be the data.
    virtual void SetDataLength(uint32_t n) = 0;
    // Appends length bytes (reserved, uninitialised, when data is null) and
    // returns a pointer to the first of them. A block that has to be
    // replaced gets room for `extra` more bytes. Throws std::overflow_error
    // when the total does not fit 32 bits.
    virtual uint8_t* Append(const void* data, uint32_t length, uint32_t extra) = 0;
};

// A heap block; in secure mode the whole block is zero-filled before it is
// freed, also when Append replaces it.
// Scratch bytes owned by one scope, zero-filled on every way out: for keys,
// passwords and decrypted text that never leave a function.
class VWipedBytes {
public:
    explicit VWipedBytes(size_t n) : m_bytes(n) {}
    ~VWipedBytes();
    VWipedBytes(const VWipedBytes&) = delete;
    VWipedBytes& operator=(const VWipedBytes&) = delete;
    uint8_t* data() { return m_bytes.data(); }
    size_t size() const { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};

class VBasicBuffer : public VUnknown<IBuffer> {
public:
    // capacity bytes, not initialised; no block for 0.
    explicit VBasicBuffer(uint32_t capacity, bool secure = false);
    // A copy of size bytes; capacity and data length are both size.
    VBasicBuffer(const void* data, uint32_t size, bool secure = false);
    ~VBasicBuffer() override;
    VBasicBuffer(const VBasicBuffer&) = delete;
    VBasicBuffer& operator=(const VBasicBuffer&) = delete;

    uint8_t* GetData() override { return m_data; }
    const uint8_t* GetData() const override { return m_data; }
    uint32_t GetCapacity() const override { return m_capacity; }
    uint32_t GetDataLength() const override { return m_dataLength; }
    // Beyond the capacity: std::overflow_error("SetDataLength"), length unchanged.
    void SetDataLength(uint32_t n) override;
    uint8_t* Append(const void* data, uint32_t length, uint32_t extra) override;

    virtual uint8_t* AppendString(const char* text);
    virtual uint8_t* AppendData(const void* data, uint32_t length, uint32_t extra);
    // Wide characters as 4-byte units in host byte order.
    virtual uint8_t* AppendWide(const wchar_t* text, uint32_t count, uint32_t extra);

    bool IsSecure() const { return m_secure; }

private:
    uint8_t* m_data;
    uint32_t m_capacity;
    uint32_t m_dataLength;
    bool m_secure;
};

// A buffer over a byte vector: size is the data length, reserved size the
// capacity. Routines that fill a vector write into it directly. Not secure.
class VStdVectorBuffer : public VUnknown<IBuffer>, public std::vector<char> {
public:
    explicit VStdVectorBuffer(uint32_t size = 0);

    std::vector<char>& GetVector() { return *this; }

    uint8_t* GetData() override { return reinterpret_cast<uint8_t*>(std::vector<char>::data()); }
    const uint8_t* GetData() const override { return reinterpret_cast<const uint8_t*>(std::vector<char>::data()); }
    uint32_t GetCapacity() const override { return uint32_t(capacity()); }
    uint32_t GetDataLength() const override { return uint32_t(size()); }
    // Resizes; growing adds zero bytes.
    void SetDataLength(uint32_t n) override;
    // The appended bytes are zero-filled before the data is copied over them.
    uint8_t* Append(const void* data, uint32_t length, uint32_t extra) override;
};
