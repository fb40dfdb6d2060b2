// The byte serialiser of the transfer restart record and the records nested
// in it, with its text form "x" + two upper-case hex digits per byte.
//
// Integers are little-endian (a 64-bit value: low half, then high half);
// a string is its length N, the UTF-8 marker EF BB BF and N - 3 bytes of
// text; a nested buffer is its length and its bytes. Every read checks what
// remains and fails with 0xE10C0005 without moving past the end.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"

class SerialBuffer {
public:
    SerialBuffer();
    SerialBuffer(const SerialBuffer& other);
    SerialBuffer& operator=(const SerialBuffer& other);
    ~SerialBuffer();

    void Clear();
    bool IsEmpty() const { return m_length == 0; }
    void GetData(const uint8_t** bytes, int32_t* length) const;
    int32_t GetLength() const { return m_length; }
    void Assign(const uint8_t* bytes, int32_t n);
    // Room for n more bytes.
    void Reserve(int32_t n);

    void PushInt32(uint32_t value);
    void PushInt64(uint64_t value);
    void PushBytes(const uint8_t* bytes, int32_t n);
    void PushBuffer(const SerialBuffer& other);
    // isUtf8 false: the text is in the locale's encoding and converted.
    void PushString(const char* text, bool isUtf8);
    void PushString(const wchar_t* text);
    void PushString(const VString& localText);

    // 0, or 0xE10C0005 when too few bytes remain.
    uint32_t ReadInt32(uint32_t* value);
    uint32_t ReadInt32(int32_t* value);
    uint32_t ReadInt64(uint64_t* value);
    // The text's bytes as stored; isUtf8 tells whether it carried the
    // marker. A stored length of 0 leaves the text as it was.
    uint32_t ReadString(VString* text, bool* isUtf8);
    uint32_t ReadBuffer(SerialBuffer* out);

    void ToHexText(VString* out) const;
    // False for a text without the leading "x", of even length, or with a
    // pair that is not two hex digits (the bytes before it are kept).
    bool FromHexText(const char* text);

private:
    uint32_t Remaining() const { return uint32_t(m_length) - m_readPosition; }
    void Append(const uint8_t* bytes, int32_t n);

    uint8_t* m_data;
    int32_t m_length;
    int32_t m_capacity;
    uint32_t m_readPosition;
};
