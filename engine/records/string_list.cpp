/*
 * Stores the strings back to back in one allocation and keeps a vector of pointers to their
 * starts. A block coming in is first measured, then copied whole; single strings are added at the
 * end or cut out of the middle. The pointers aim into the allocation, so whatever moves it or
 * shifts its bytes has to rebuild them. m_length leaves out the last string's NUL and the closing
 * one, so the buffer needs m_length + 2 bytes.
 */
#include "engine/records/string_list.h"

#include <cstring>

namespace {

// Count and length of a double-NUL block read within `size` bytes (SIZE_MAX:
// up to its end); false when the closing empty string is not inside.
bool Measure(const char* block, size_t size, uint32_t* count, uint32_t* length)
{
    *count = 0;
    *length = 0;
    // Null passes as an empty list only in the unbounded form; a bounded block of no bytes fails.
    if (block == nullptr || size == 0)
        return size == SIZE_MAX;
    if (block[0] == '\0')
        return true;
    // For "a", NUL, "bc", NUL, NUL in 6 bytes, the position goes 0, 2, 5; the NUL at 5 ends the
    // block with count 2 and length 4.
    size_t at = 0;
    uint32_t n = 0;
    for (;;) {
        size_t rest = size - at;
        size_t len = size == SIZE_MAX ? strlen(block + at) : strnlen(block + at, rest);
        if (len == rest)
            return false;   // the string runs to the end of the bytes
        at += len + 1;      // past its NUL
        n++;
        if (at >= size)
            return false;   // no room for the closing empty string
        if (block[at] == '\0') {
            *count = n;
            *length = uint32_t(at - 1);
            return true;
        }
    }
}

}  // namespace

StringZZ::StringZZ() : m_buffer(new char[2]), m_length(0), m_count(0), m_capacity(2)
{
    m_buffer[0] = m_buffer[1] = '\0';
}

StringZZ::StringZZ(const char* block) : StringZZ()
{
    *this = block;
}

StringZZ& StringZZ::operator=(const char* block)
{
    uint32_t count = 0, length = 0;
    Measure(block, SIZE_MAX, &count, &length);
    CopyIn(block, count, length);
    return *this;
}

StringZZ::~StringZZ()
{
    delete[] m_buffer;
}

bool StringZZ::Assign(const char* block, size_t size)
{
    uint32_t count = 0, length = 0;
    if (!Measure(block, size, &count, &length)) {
        Clear();
        return false;
    }
    CopyIn(block, count, length);
    return true;
}

void StringZZ::CopyIn(const char* block, uint32_t count, uint32_t length)
{
    if (count == 0) {
        Clear();
        return;
    }
    // Emptied before Reserve, so that it carries none of the old strings into a new allocation.
    m_length = 0;
    m_count = 0;
    Reserve(length);
    memcpy(m_buffer, block, length);
    m_buffer[length] = '\0';
    m_buffer[length + 1] = '\0';
    m_length = length;
    m_count = count;
    RebuildIndex();
}

const char* StringZZ::GetString(uint32_t index) const
{
    return index < m_count ? m_index[index] : nullptr;
}

uint32_t StringZZ::GetStringLength(uint32_t index) const
{
    return index < m_count ? uint32_t(strlen(m_index[index])) : 0;
}

void StringZZ::Reserve(uint32_t n)
{
    if (m_capacity >= n + 2)
        return;
    // Doubling keeps repeated appends cheap: a needed length of 10 allocates 22 bytes.
    uint32_t capacity = m_buffer == nullptr ? n + 2 : 2 * n + 2;
    char* buffer = new char[capacity];
    uint32_t used = m_count ? m_length : 0;
    if (used)
        memcpy(buffer, m_buffer, used);
    buffer[used] = '\0';
    buffer[used + 1] = '\0';
    delete[] m_buffer;
    m_buffer = buffer;
    m_capacity = capacity;
    // The old pointers aimed into the block just deleted.
    RebuildIndex();
}

void StringZZ::RebuildIndex()
{
    m_index.clear();
    const char* p = m_buffer;
    for (uint32_t i = 0; i < m_count; i++) {
        m_index.push_back(p);
        p += strlen(p) + 1;
    }
}

bool StringZZ::Append(const char* text, uint32_t n, uint32_t* index)
{
    // A NUL inside the text ends the string there: the list holds no empty
    // strings and no NULs inside one.
    n = text == nullptr ? 0 : uint32_t(strnlen(text, n));
    if (n == 0)
        return false;
    // A later string starts after the previous one's NUL: with "ab" held (length 2), "c" goes to 3
    // and the length becomes 4.
    uint32_t start = m_count == 0 ? 0 : m_length + 1;
    uint32_t length = start + n;
    Reserve(length);
    memcpy(m_buffer + start, text, n);
    if (index)
        *index = m_count;
    m_count++;
    m_length = length;
    m_buffer[length] = '\0';
    m_buffer[length + 1] = '\0';
    // Reserve, if it rebuilt the index, did so with the old count, so just the new string is
    // missing from it.
    m_index.push_back(m_buffer + start);
    return true;
}

bool StringZZ::Append(const char* text)
{
    if (text == nullptr)
        return false;
    return Append(text, uint32_t(strlen(text)), nullptr);
}

void StringZZ::RemoveAt(uint32_t index)
{
    if (index >= m_count)
        return;
    if (m_count == 1) {
        Clear();
        return;
    }
    uint32_t start = uint32_t(m_index[index] - m_buffer);
    uint32_t length = uint32_t(strlen(m_index[index]));
    uint32_t newLength = m_length - (length + 1);
    // Moves the strings behind the removed one, with their NULs; for the last string this is 0
    // bytes. Taking "bc" out of "a", "bc", "d" moves 2 bytes from 5 to 2, and the length falls
    // from 6 to 3.
    memmove(m_buffer + start, m_buffer + start + length + 1, newLength + 1 - start);
    m_count--;
    m_length = newLength;
    m_buffer[newLength] = '\0';
    m_buffer[newLength + 1] = '\0';
    RebuildIndex();
}

void StringZZ::Clear()
{
    m_count = 0;
    m_length = 0;
    if (m_buffer == nullptr) {
        m_buffer = new char[2];
        m_capacity = 2;
    }
    m_buffer[0] = m_buffer[1] = '\0';
    m_index.clear();
}
