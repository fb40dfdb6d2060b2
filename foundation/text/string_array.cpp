/*
 * Keeps a list of strings with copying, comparison, linear search and a binary form. Serialize
 * appends one block to a buffer: a big-endian 32-bit total, then each string as a 32-bit length
 * and its bytes. Deserialize replaces the array's contents from a block at the start of the
 * buffer's data, and leaves the array empty when it fails.
 */
#include "foundation/text/string_array.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "foundation/containers/buffer.h"

namespace {

uint32_t LoadBe32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void StoreBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

}  // namespace

VStringArray::VStringArray() : VArray<VString>(3, 2, 0) {}

VStringArray::VStringArray(const VStringArray& other) : VArray<VString>(3, 2, 0)
{
    for (const VString& s : other)
        Add(s);
}

VStringArray::VStringArray(const char* const* strings, unsigned int count) : VArray<VString>(3, 2, 0)
{
    for (unsigned int i = 0; i < count; ++i)
        Add(VString(strings[i]));
}

VStringArray& VStringArray::operator=(const VStringArray& other)
{
    // Without this test RemoveAll would empty the source before it is copied.
    if (this == &other)
        return *this;
    RemoveAll();
    for (const VString& s : other)
        Add(s);
    return *this;
}

bool VStringArray::operator!=(const VStringArray& other) const
{
    if (this == &other)
        return false;
    if (GetCount() != other.GetCount())
        return true;
    for (unsigned int i = 0; i < GetCount(); ++i) {
        const VString& a = GetAt(i);
        const VString& b = other.GetAt(i);
        // Lengths are compared first, so memcmp reads no further than both strings reach and bytes
        // after an embedded NUL count too.
        if (a.GetLength() != b.GetLength() || memcmp(a.GetString(), b.GetString(), size_t(a.GetLength())) != 0)
            return true;
    }
    return false;
}

int VStringArray::Find(const char* text) const
{
    for (unsigned int i = 0; i < GetCount(); ++i)
        if (GetAt(i).Compare(text) == 0)
            return int(i);
    return -1;
}

int VStringArray::FindNoCase(const char* text) const
{
    for (unsigned int i = 0; i < GetCount(); ++i)
        if (GetAt(i).CompareNoCase(text) == 0)
            return int(i);
    return -1;
}

bool VStringArray::Serialize(IBuffer* buffer) const
{
    if (!buffer)
        return false;
    // The total leaves out its own four bytes: "ab" and "" give 6 + 4 = 10, and 14 bytes are
    // appended. Summing in 64 bits keeps the limit test from wrapping.
    uint64_t total = 0;
    for (const VString& s : *this)
        total += 4 + uint64_t(s.GetLength());
    if (total + 4 > UINT32_MAX)
        return false;
    uint8_t* out;
    try {
        out = buffer->Append(nullptr, uint32_t(total + 4), 0);
    } catch (const std::overflow_error&) {
        return false;  // the buffer's data would pass 4 GiB
    }
    if (!out)
        return false;
    StoreBe32(out, uint32_t(total));
    out += 4;
    for (const VString& s : *this) {
        StoreBe32(out, uint32_t(s.GetLength()));
        memcpy(out + 4, s.GetString(), size_t(s.GetLength()));
        out += 4 + s.GetLength();
    }
    return true;
}

bool VStringArray::Deserialize(const IBuffer* buffer)
{
    RemoveAll();
    if (!buffer)
        return false;
    uint32_t length = buffer->GetDataLength();
    if (length <= 3)
        return false;
    const uint8_t* data = buffer->GetData();
    uint32_t total = LoadBe32(data);
    // Bytes after the block are ignored. The sum is 64-bit because a total near UINT32_MAX would
    // wrap.
    if (uint64_t(length) < uint64_t(total) + 4)
        return false;
    if (total == 0)
        return true;
    if (total < 4)
        return false;
    const uint8_t* p = data + 4;
    uint32_t used = 0;
    while (used < total) {
        if (total - used < 4)
            break;
        uint32_t n = LoadBe32(p + used);
        // The test above ensures at least 4 bytes remain, so this subtraction cannot wrap. The
        // second limit is there because the length is passed as int.
        if (n > total - used - 4 || n > uint32_t(INT32_MAX))
            break;
        used += 4;
        Add(VString(reinterpret_cast<const char*>(p + used), int(n), kStringNormal));
        used += n;
    }
    if (used == total)
        return true;
    // A break left used short of total; strings already added are dropped.
    RemoveAll();
    return false;
}
