/*
 * Keeps a growing byte array with one read cursor, and turns it into hex text and back. Pushed
 * values all go through Append, which makes room with Reserve, so a record is laid out in the
 * order of its pushes. No type tags are stored, so a reader has to ask for the values in that same
 * order. Pushing leaves the cursor alone; Clear, Assign and FromHexText put it back to 0.
 */
#include "engine/records/serial_buffer.h"

#include <cstring>

#include "engine/base/engine_status.h"
#include "foundation/text/utf8_strings.h"

namespace {
const uint8_t kUtf8Marker[3] = {0xEF, 0xBB, 0xBF};

// Takes both letter cases, although ToHexText writes only capitals; -1 marks a character that is
// no hex digit.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
}  // namespace

SerialBuffer::SerialBuffer() : m_data(nullptr), m_length(0), m_capacity(0), m_readPosition(0) {}

// Delegates first so that the pointer is null when Assign calls Clear, which deletes it. The copy
// reads from its start, whatever the other's cursor was.
SerialBuffer::SerialBuffer(const SerialBuffer& other) : SerialBuffer()
{
    Assign(other.m_data, other.m_length);
}

SerialBuffer& SerialBuffer::operator=(const SerialBuffer& other)
{
    // Assigning to itself would otherwise free the bytes in Clear before they are copied.
    if (this != &other)
        Assign(other.m_data, other.m_length);
    return *this;
}

SerialBuffer::~SerialBuffer()
{
    delete[] m_data;
}

void SerialBuffer::Clear()
{
    delete[] m_data;
    m_data = nullptr;
    m_length = 0;
    m_capacity = 0;
    m_readPosition = 0;
}

void SerialBuffer::GetData(const uint8_t** bytes, int32_t* length) const
{
    *bytes = m_data;
    *length = m_length;
}

void SerialBuffer::Assign(const uint8_t* bytes, int32_t n)
{
    // The old bytes go first, so the source must not point into this buffer.
    Clear();
    if (n > 0)
        Append(bytes, n);
}

void SerialBuffer::Reserve(int32_t n)
{
    // The sum is taken in 64 bits so that it cannot wrap in this comparison.
    if (int64_t(m_capacity) >= int64_t(m_length) + n)
        return;
    // The extra 1024 bytes spare the next small pushes a new allocation: an empty buffer asked for
    // 4 bytes gets 1028.
    int32_t capacity = m_length + n + 1024;
    uint8_t* data = new uint8_t[size_t(capacity)];
    if (m_length > 0)
        memcpy(data, m_data, size_t(m_length));
    delete[] m_data;
    m_data = data;
    m_capacity = capacity;
}

void SerialBuffer::Append(const uint8_t* bytes, int32_t n)
{
    if (n <= 0)
        return;
    Reserve(n);
    memcpy(m_data + m_length, bytes, size_t(n));
    m_length += n;
}

void SerialBuffer::PushInt32(uint32_t value)
{
    // Lowest byte first on every machine: 0x01020304 becomes 04 03 02 01.
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    Append(bytes, 4);
}

void SerialBuffer::PushInt64(uint64_t value)
{
    PushInt32(uint32_t(value));
    PushInt32(uint32_t(value >> 32));
}

void SerialBuffer::PushBytes(const uint8_t* bytes, int32_t n)
{
    PushInt32(uint32_t(n));
    Append(bytes, n);
}

void SerialBuffer::PushBuffer(const SerialBuffer& other)
{
    // Copied first: the other buffer may be this one.
    SerialBuffer copy(other);
    PushBytes(copy.m_data, copy.m_length);
}

void SerialBuffer::PushString(const char* text, bool isUtf8)
{
    VString utf8 = isUtf8 ? VString(text ? text : "") : LocaleToUtf8(text ? text : "", text ? strlen(text) : 0);
    // The stored length counts the marker: "abc" gives 6, then EF BB BF 61 62 63. An empty or null
    // text still gives 3 and the marker.
    PushInt32(uint32_t(utf8.GetLength() + 3));
    Append(kUtf8Marker, 3);
    Append(reinterpret_cast<const uint8_t*>(utf8.GetString()), utf8.GetLength());
}

void SerialBuffer::PushString(const wchar_t* text)
{
    VString utf8 = UnicodeToUtf8(text ? text : L"", text ? wcslen(text) : 0);
    PushString(utf8.GetString(), true);
}

void SerialBuffer::PushString(const VString& localText)
{
    PushString(localText.GetString(), false);
}

uint32_t SerialBuffer::ReadInt32(uint32_t* value)
{
    if (m_data == nullptr || Remaining() < 4)
        return kEngineBadParameter;
    const uint8_t* p = m_data + m_readPosition;
    *value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    m_readPosition += 4;
    return 0;
}

uint32_t SerialBuffer::ReadInt32(int32_t* value)
{
    uint32_t read = 0;
    uint32_t status = ReadInt32(&read);
    if (status == 0)
        *value = int32_t(read);
    return status;
}

uint32_t SerialBuffer::ReadInt64(uint64_t* value)
{
    // Checking all eight bytes here means neither half can fail below, so a short buffer is never
    // left half read.
    if (m_data == nullptr || Remaining() < 8)
        return kEngineBadParameter;
    uint32_t low = 0, high = 0;
    ReadInt32(&low);
    ReadInt32(&high);
    *value = uint64_t(high) << 32 | low;
    return 0;
}

uint32_t SerialBuffer::ReadString(VString* text, bool* isUtf8)
{
    // Kept so that a bad length also gives back the four bytes of the length itself.
    uint32_t start = m_readPosition;
    uint32_t n = 0;
    uint32_t status = ReadInt32(&n);
    if (status != 0)
        return status;
    *isUtf8 = false;
    if (n == 0)
        return 0;
    // A length beyond the data is a damaged record, not a read past its end.
    if (n > Remaining()) {
        m_readPosition = start;
        return kEngineBadParameter;
    }
    const uint8_t* p = m_data + m_readPosition;
    // With a stored length of 6 and the marker present, the cursor moves 3 here and 3 more below,
    // and the text is the last 3 bytes.
    if (n > 2 && memcmp(p, kUtf8Marker, 3) == 0) {
        *isUtf8 = true;
        p += 3;
        n -= 3;
        m_readPosition += 3;
    }
    *text = VString(reinterpret_cast<const char*>(p), int(n), kStringNormal);
    m_readPosition += n;
    return 0;
}

uint32_t SerialBuffer::ReadBuffer(SerialBuffer* out)
{
    uint32_t start = m_readPosition;
    uint32_t n = 0;
    uint32_t status = ReadInt32(&n);
    if (status != 0)
        return status;
    if (n > Remaining()) {
        m_readPosition = start;
        return kEngineBadParameter;
    }
    out->Assign(m_data + m_readPosition, int32_t(n));
    m_readPosition += n;
    return 0;
}

void SerialBuffer::ToHexText(VString* out) const
{
    out->Empty();
    // An empty buffer becomes an empty text, not a lone "x"; FromHexText accepts both as empty.
    if (m_length == 0)
        return;
    static const char digits[] = "0123456789ABCDEF";
    VString text;
    char* p = text.GetBuffer(m_length * 2 + 1);
    *p++ = 'x';
    for (int32_t i = 0; i < m_length; i++) {
        *p++ = digits[m_data[i] >> 4];
        *p++ = digits[m_data[i] & 0xF];
    }
    text.SetLength(m_length * 2 + 1);
    *out = text;
}

bool SerialBuffer::FromHexText(const char* text)
{
    Clear();
    if (text == nullptr || *text == '\0')
        return true;
    size_t length = strlen(text);
    // The "x" plus whole pairs is always an odd length: "x4F" has 3 characters and yields the byte
    // 0x4F.
    if (text[0] != 'x' || length % 2 == 0)
        return false;
    Reserve(int32_t((length - 1) / 2));
    for (size_t i = 1; i + 1 < length; i += 2) {
        int high = HexDigit(text[i]);
        int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        uint8_t byte = uint8_t(high << 4 | low);
        Append(&byte, 1);
    }
    return true;
}
