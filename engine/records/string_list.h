// A list of non-empty strings in one block, each followed by a NUL and the
// whole ended by one more NUL: how dropped paths travel as a single block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class StringZZ {
public:
    StringZZ();
    // A block made in this process, read up to its empty string.
    explicit StringZZ(const char* block);
    StringZZ(const StringZZ&) = delete;
    StringZZ& operator=(const StringZZ&) = delete;
    StringZZ& operator=(const char* block);
    virtual ~StringZZ();

    // A block from outside, read within its size: false, leaving the list
    // empty, when its closing empty string is not inside those bytes.
    bool Assign(const char* block, size_t size);

    uint32_t GetCount() const { return m_count; }
    uint32_t GetLength() const { return m_length; }
    bool IsEmpty() const { return m_length == 0; }
    const char* GetBuffer() const { return m_buffer; }
    // Null and 0 for an index not below the count.
    const char* GetString(uint32_t index) const;
    uint32_t GetStringLength(uint32_t index) const;

    // Adds the first n bytes as the last string (a NUL among them ends it);
    // false when that leaves nothing.
    bool Append(const char* text, uint32_t n, uint32_t* index);
    bool Append(const char* text);
    void RemoveAt(uint32_t index);
    void Clear();

private:
    void Reserve(uint32_t n);
    void RebuildIndex();
    void CopyIn(const char* block, uint32_t count, uint32_t length);

    char* m_buffer;
    uint32_t m_length;     // position of the NUL after the last string
    uint32_t m_count;
    uint32_t m_capacity;
    std::vector<const char*> m_index;
};
