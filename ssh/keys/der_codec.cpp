/*
 * Reads and writes DER elements on a buffer that several streams can share. Each stream is a
 * window with a start, a position and an end. ReadElement moves the position past one element and
 * hands out a second window on its content, so nested structures are walked without copying; the
 * typed readers build on it, mostly through ReadExpected. Writers append tag, length and content
 * to the end of the buffer. As the length stands before the content, a nested structure is first
 * built in a stream of its own and then added with WriteElement.
 */
#include "ssh/keys/der_codec.h"

#include <crypto++/integer.h>

#include <cstdarg>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/text/oid_text.h"
#include "foundation/text/tokenize.h"
#include "foundation/containers/varray.h"
#include "foundation/base/wipe.h"

namespace SSH2 {

namespace {

const uint32_t kHeaderStep = 512;

// Fixed-width decimal fields of a time text; other format characters must
// appear literally.
bool ParseTimeText(const char* format, const VString& text, time_t& value)
{
    struct tm parts;
    memset(&parts, 0, sizeof parts);
    const char* p = text.GetString();
    const char* end = p + text.GetLength();
    for (const char* f = format; *f; f++) {
        if (*f != '%') {
            if (p >= end || *p != *f)
                return false;
            p++;
            continue;
        }
        char field = *++f;
        int width = field == 'Y' ? 4 : 2;
        int number = 0;
        for (int i = 0; i < width; i++, p++) {
            if (p >= end || *p < '0' || *p > '9')
                return false;
            number = number * 10 + (*p - '0');
        }
        switch (field) {
        // tm_year counts from 1900, so 50 to 99 mean 1950 to 1999 and 00 to 49 mean 2000 to 2049:
        // "49" becomes 149.
        case 'y': parts.tm_year = number >= 50 ? number : number + 100; break;
        case 'Y': parts.tm_year = number - 1900; break;
        case 'm': parts.tm_mon = number - 1; break;
        case 'd': parts.tm_mday = number; break;
        case 'H': parts.tm_hour = number; break;
        case 'M': parts.tm_min = number; break;
        case 'S': parts.tm_sec = number; break;
        default: return false;
        }
    }
    if (p != end)
        return false;
    // Reads the fields as UTC, which is what the final Z of the time formats stands for, whatever
    // the local time zone.
    value = timegm(&parts);
    return true;
}

std::vector<unsigned char> MinimalUnsigned(const CryptoPP::Integer& value)
{
    std::vector<unsigned char> bytes(value.MinEncodedSize(CryptoPP::Integer::UNSIGNED));
    value.Encode(bytes.data(), bytes.size(), CryptoPP::Integer::UNSIGNED);
    return bytes;
}

}  // namespace

// ---- Construction

DerStream::DerStream(uint32_t size, bool secure)
    : m_buffer(new VBasicBuffer(size, secure)), m_start(0), m_position(0), m_end(0)
{
}

DerStream::DerStream(const void* data, uint32_t length, bool secure)
    : m_buffer(new VBasicBuffer(data, length, secure)), m_start(0), m_position(0), m_end(length)
{
}

DerStream::DerStream() : m_buffer(new VBasicBuffer(0u, false)), m_start(0), m_position(0), m_end(0) {}

// A copy shares the buffer but reads from the window's start, not from where the original stands.
// Reading one does not move the other.
DerStream::DerStream(const DerStream& other)
    : m_buffer(other.m_buffer), m_start(other.m_start), m_position(other.m_start), m_end(other.m_end)
{
}

DerStream& DerStream::operator=(const DerStream& other)
{
    if (this == &other)
        return *this;
    m_buffer = other.m_buffer;
    m_start = other.m_start;
    m_position = other.m_start;
    m_end = other.m_end;
    return *this;
}

DerStream::~DerStream() {}

const unsigned char* DerStream::GetData() const
{
    return m_buffer->GetData();
}

uint32_t DerStream::GetDataLength() const
{
    return m_buffer->GetDataLength();
}

// Moves the end of the buffer's data along with the window's end. An end past the capacity is
// ignored, and the caller gets no sign of it.
void DerStream::SetEnd(uint32_t end)
{
    if (end > m_buffer->GetCapacity())
        return;
    m_buffer->SetDataLength(end);
    m_end = end;
}

const unsigned char* DerStream::GetPointer() const
{
    return m_buffer->GetData() + m_position;
}

// Makes room for n more bytes and puts the old data length back afterwards, so that the space
// gained does not count as data. Exceptions from the buffer turn into false.
bool DerStream::Reserve(uint32_t n, uint32_t step)
{
    try {
        uint32_t length = m_buffer->GetDataLength();
        if (m_buffer->GetCapacity() - length < n && !m_buffer->Append(nullptr, n, step))
            return false;
        m_buffer->SetDataLength(length);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Data goes to the end of the buffer, not of this window, and m_end then follows. A window on the
// middle of a shared buffer would suddenly reach to the buffer's end, so content windows are for
// reading.
bool DerStream::AppendRaw(const void* data, uint32_t length)
{
    if (length == 0)
        return true;
    if (!Reserve(length, kHeaderStep))
        return false;
    try {
        m_buffer->Append(data, length, 0);
    } catch (const std::exception&) {
        return false;
    }
    m_end = m_buffer->GetDataLength();
    return true;
}

bool DerStream::AppendStream(const DerStream& other)
{
    // Counts from the other stream's position, so what has already been read from it is left out.
    uint32_t n = other.GetRemaining();
    if (n == 0)
        return true;
    // The other stream may share this buffer, which can move as it grows.
    std::vector<unsigned char> copy(other.GetPointer(), other.GetPointer() + n);
    return AppendRaw(copy.data(), n);
}

// ---- Reading

bool DerStream::ReadElement(DerStream& content, int& tag, bool& constructed, unsigned char& tagClass)
{
    if (GetRemaining() < 2)
        return false;
    const unsigned char* p = GetPointer();
    unsigned char first = p[0];
    // Tag numbers from 31 up take further bytes and are not read here, though WriteTag can write
    // them.
    if ((first & 0x1F) == 0x1F)
        return false;
    uint32_t length = p[1];
    uint32_t header = 2;
    // In the long form the low seven bits count the length bytes. With 82 01 2C the count is 2,
    // the length 300 and the header 4 bytes including the tag. More than four would not fit the
    // 32-bit length.
    if (length & 0x80) {
        uint32_t count = length & 0x7F;
        if (count > 4 || GetRemaining() - 2 < count)
            return false;
        length = 0;
        for (uint32_t i = 0; i < count; i++)
            length = (length << 8) | p[2 + i];
        header += count;
    }
    // The header is known to fit at this point, so the subtraction cannot wrap, while adding a
    // length near the 32-bit limit to the header could.
    if (length > GetRemaining() - header)
        return false;
    tagClass = first & 0xC0;
    constructed = (first & 0x20) != 0;
    tag = first & 0x1F;
    uint32_t begin = m_position + header;
    if (content.m_buffer.Get() != m_buffer.Get())
        content.m_buffer = m_buffer;
    content.m_start = content.m_position = begin;
    content.m_end = begin + length;
    m_position = begin + length;
    return true;
}

// The element is consumed even when its tag is not the expected one, so a false result cannot be
// followed by a try for another type at the same place.
bool DerStream::ReadExpected(int tag, bool constructed, DerStream& content)
{
    int found;
    bool isConstructed;
    unsigned char tagClass;
    if (!ReadElement(content, found, isConstructed, tagClass))
        return false;
    return found == tag && isConstructed == constructed && tagClass == kClassUniversal;
}

// The content is taken as unsigned and big-endian: 01 00 01 gives 65537. `value` changes only on
// success.
bool DerStream::ReadSmallInteger(uint32_t& value)
{
    DerStream content;
    if (!ReadExpected(kTagInteger, false, content))
        return false;
    uint32_t n = content.GetRemaining();
    if (n == 0 || n > 4)
        return false;
    uint32_t result = 0;
    for (uint32_t i = 0; i < n; i++)
        result = (result << 8) | content.GetPointer()[i];
    value = result;
    return true;
}

// The pointer refers into the stream's buffer and holds until that buffer moves or goes away. The
// bytes are the raw content, including a 00 sign byte.
bool DerStream::ReadInteger(const unsigned char*& bytes, uint32_t& length)
{
    DerStream content;
    if (!ReadExpected(kTagInteger, false, content))
        return false;
    bytes = content.GetPointer();
    length = content.GetRemaining();
    return true;
}

bool DerStream::ReadUnsignedInteger(const unsigned char*& bytes, uint32_t& length)
{
    if (!ReadInteger(bytes, length))
        return false;
    // The content 00 80 gives the single byte 80; the number zero ends up with length 0.
    while (length > 0 && *bytes == 0) {
        bytes++;
        length--;
    }
    return true;
}

bool DerStream::ReadInteger(CryptoPP::Integer& value)
{
    const unsigned char* bytes;
    uint32_t length;
    if (!ReadInteger(bytes, length))
        return false;
    try {
        value.Decode(bytes, length, CryptoPP::Integer::UNSIGNED);
    } catch (const CryptoPP::Exception&) {
        return false;
    }
    return true;
}

bool DerStream::ReadObjectId(const unsigned char*& bytes, uint32_t& length)
{
    DerStream content;
    if (!ReadExpected(kTagObjectId, false, content))
        return false;
    bytes = content.GetPointer();
    length = content.GetRemaining();
    // Each part of an identifier ends in a byte whose top bit is clear, so a set bit in the last
    // byte means the identifier is cut short: 2A 86 48 passes, 2A 86 does not.
    return length > 0 && (bytes[length - 1] & 0x80) == 0;
}

bool DerStream::ReadObjectIdText(VString& text)
{
    const unsigned char* bytes;
    uint32_t length;
    if (!ReadObjectId(bytes, length))
        return false;
    VString result = OidToText(bytes, length, false);
    if (result.IsEmpty())
        return false;
    text = result;
    return true;
}

// The content still begins with the byte that counts the unused bits, so callers have to step over
// it.
bool DerStream::ReadBitString(DerStream& content)
{
    return ReadExpected(kTagBitString, false, content);
}

bool DerStream::ReadBitString(void* buffer, uint32_t capacity, uint32_t& length)
{
    DerStream content;
    if (!ReadBitString(content))
        return false;
    // Set before the capacity test, so on a buffer that is too small the caller still learns the
    // size. The element is consumed all the same.
    length = content.GetRemaining();
    if (length > capacity)
        return false;
    memcpy(buffer, content.GetPointer(), length);
    return true;
}

bool DerStream::ReadOctetString(DerStream& content)
{
    return ReadExpected(kTagOctetString, false, content);
}

bool DerStream::ReadOctetString(void* buffer, uint32_t capacity, uint32_t& length)
{
    DerStream content;
    if (!ReadOctetString(content))
        return false;
    length = content.GetRemaining();
    if (length > capacity)
        return false;
    memcpy(buffer, content.GetPointer(), length);
    return true;
}

bool DerStream::ReadOctetString(VString& value)
{
    DerStream content;
    if (!ReadOctetString(content))
        return false;
    value = VString(reinterpret_cast<const char*>(content.GetPointer()), (int)content.GetRemaining(),
                    kStringNormal);
    return true;
}

bool DerStream::ReadNull()
{
    DerStream content;
    return ReadExpected(kTagNull, false, content) && content.GetRemaining() == 0;
}

bool DerStream::ReadTime(time_t& value)
{
    DerStream content;
    int tag;
    bool constructed;
    unsigned char tagClass;
    if (!ReadElement(content, tag, constructed, tagClass) || constructed || tagClass != kClassUniversal)
        return false;
    VString text(reinterpret_cast<const char*>(content.GetPointer()), (int)content.GetRemaining(),
                 kStringNormal);
    if (tag == kTagUtcTime)
        return ParseTimeText("%y%m%d%H%M%SZ", text, value);
    if (tag == kTagGeneralizedTime)
        return ParseTimeText("%Y%m%d%H%M%SZ", text, value);
    return false;
}

// ---- Writing

uint32_t DerStream::HeaderSize(uint32_t length)
{
    if (length <= 126)
        return 1;
    uint32_t bytes = 0;
    for (uint32_t n = length; n; n >>= 8)
        bytes++;
    // Counts the length field without the tag and must agree with WriteLength: 300 needs two bytes
    // after the lead byte, so 3 in total.
    return 2 + (bytes - 1);
}

bool DerStream::WriteTag(int number, bool constructed, unsigned char tagClass)
{
    unsigned char first = (unsigned char)(tagClass | (constructed ? 0x20 : 0));
    if (number >= 0 && number <= 30) {
        first |= (unsigned char)number;
        return AppendRaw(&first, 1);
    }
    // From 31 up the number follows in groups of seven bits, highest first, with the top bit set
    // on all but the last: 201 gives 81 49. Five groups cover 32 bits, so eight bytes are enough.
    unsigned char bytes[8];
    int n = 0;
    unsigned char groups[5];
    uint32_t value = (uint32_t)number;
    int count = 0;
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value);
    bytes[n++] = first | 0x1F;
    for (int i = count - 1; i >= 0; i--)
        bytes[n++] = groups[i] | (i ? 0x80 : 0);
    return AppendRaw(bytes, (uint32_t)n);
}

bool DerStream::WriteLength(uint32_t length)
{
    unsigned char bytes[5];
    if (length <= 126) {
        bytes[0] = (unsigned char)length;
        return AppendRaw(bytes, 1);
    }
    int count = 0;
    for (uint32_t n = length; n; n >>= 8)
        count++;
    bytes[0] = (unsigned char)(0x80 | count);
    for (int i = 0; i < count; i++)
        bytes[1 + i] = (unsigned char)(length >> (8 * (count - 1 - i)));
    return AppendRaw(bytes, (uint32_t)count + 1);
}

// The content goes out unchanged, so the caller must supply the shortest two's complement form.
bool DerStream::WriteIntegerRaw(const void* content, uint32_t length)
{
    return WriteTag(kTagInteger, false, kClassUniversal) && WriteLength(length) &&
           AppendRaw(content, length);
}

bool DerStream::WriteInteger(int32_t value)
{
    unsigned char bytes[5];
    uint32_t v = (uint32_t)value;
    int count = 4;
    // Drop leading bytes that only repeat the sign.
    while (count > 1) {
        // A leading 00 or FF can go when the next byte carries the same sign bit: 127 becomes 7F,
        // 128 keeps 00 80 and -1 shrinks to FF. One byte stays in any case, so zero is 00.
        unsigned char top = (unsigned char)(v >> (8 * (count - 1)));
        unsigned char next = (unsigned char)(v >> (8 * (count - 2)));
        if ((top == 0 && !(next & 0x80)) || (top == 0xFF && (next & 0x80)))
            count--;
        else
            break;
    }
    for (int i = 0; i < count; i++)
        bytes[i] = (unsigned char)(v >> (8 * (count - 1 - i)));
    return WriteIntegerRaw(bytes, (uint32_t)count);
}

bool DerStream::WriteUnsignedInteger(const void* magnitude, uint32_t length)
{
    // DER wants the shortest form: a fixed-width magnitude (a DSA r or s of
    // 20 bytes) may start with zero bytes, which strict readers refuse.
    const unsigned char* p = static_cast<const unsigned char*>(magnitude);
    while (length > 0 && p[0] == 0) {
        ++p;
        --length;
    }
    unsigned char zero = 0;
    // INTEGER is signed, so a magnitude with its first bit set needs a 00 in front: 80 goes out as
    // 02 02 00 80. Zero has no bytes left after the loop, and the same pad makes it 02 01 00.
    bool pad = length == 0 || (p[0] & 0x80);
    if (!WriteTag(kTagInteger, false, kClassUniversal) || !WriteLength(length + (pad ? 1 : 0)))
        return false;
    if (pad && !AppendRaw(&zero, 1))
        return false;
    return length == 0 || AppendRaw(p, length);
}

bool DerStream::WriteInteger(const CryptoPP::Integer& value)
{
    std::vector<unsigned char> bytes;
    try {
        bytes = MinimalUnsigned(value);
    } catch (const CryptoPP::Exception&) {
        return false;
    }
    bool ok = WriteUnsignedInteger(bytes.data(), (uint32_t)bytes.size());
    // The number may belong to a private key, so its temporary copy is not left behind in freed
    // memory.
    WipeBytes(bytes.data(), bytes.size());
    return ok;
}

bool DerStream::WriteObjectIdRaw(const void* content, uint32_t length)
{
    return WriteTag(kTagObjectId, false, kClassUniversal) && WriteLength(length) &&
           AppendRaw(content, length);
}

bool DerStream::WriteObjectIdText(const char* text)
{
    VString content = TextToOid(text, false);
    return !content.IsEmpty() && WriteObjectIdRaw(content.GetString(), uint32_t(content.GetLength()));
}

bool DerStream::WriteAlgorithmIdentifier(const char* oid)
{
    DerStream inner(64, false);
    if (!inner.WriteObjectIdText(oid) || !inner.WriteNull())
        return false;
    return WriteElement(kTagSequence, true, kClassUniversal, inner);
}

bool DerStream::WriteOctetString(const void* data, uint32_t length)
{
    return WriteTag(kTagOctetString, false, kClassUniversal) && WriteLength(length) &&
           AppendRaw(data, length);
}

// The data must already begin with the byte that counts the unused bits, 00 for whole bytes; none
// is added here.
bool DerStream::WriteBitString(const void* data, uint32_t length)
{
    return WriteTag(kTagBitString, false, kClassUniversal) && WriteLength(length) &&
           AppendRaw(data, length);
}

bool DerStream::WriteNull()
{
    return WriteTag(kTagNull, false, kClassUniversal) && WriteLength(0);
}

// Length and data both cover the unread part of `content`, so the two agree. A failure halfway can
// leave the tag or length in the buffer.
bool DerStream::WriteElement(int number, bool constructed, unsigned char tagClass, const DerStream& content)
{
    return WriteTag(number, constructed, tagClass) && WriteLength(content.GetRemaining()) &&
           AppendStream(content);
}

bool DerStream::WriteSequence(const char* types, ...)
{
    VArray<VString> words;
    SplitString(types ? types : "", words, ',');
    // All words are checked before an argument is taken, since the word tells the type of its
    // argument, and after an unknown one the rest could not be found.
    for (const VString& word : words) {
        if (word != "uint" && word != "int" && word != "oid" && word != "sz:oid" &&
            word != "cryptopp:uint")
            return false;
    }
    // Holds the same numbers for a while, so it takes over the secure setting of this stream's
    // buffer.
    DerStream items(256, m_buffer && static_cast<VBasicBuffer*>(m_buffer.Get())->IsSecure());
    va_list args;
    va_start(args, types);
    for (const VString& word : words) {
        // These three words take two arguments each, a pointer and a uint32_t length, so
        // "uint,uint" needs four. The other two take one pointer. The compiler does not check
        // this, so callers must match words and arguments exactly.
        if (word == "uint" || word == "int" || word == "oid") {
            const void* bytes = va_arg(args, const void*);
            uint32_t length = va_arg(args, uint32_t);
            if (word == "uint")
                items.WriteUnsignedInteger(bytes, length);
            else if (word == "int")
                items.WriteIntegerRaw(bytes, length);
            else
                items.WriteObjectIdRaw(bytes, length);
        } else if (word == "sz:oid") {
            items.WriteObjectIdText(va_arg(args, const char*));
        } else {
            const CryptoPP::Integer* value = va_arg(args, const CryptoPP::Integer*);
            if (value)
                items.WriteInteger(*value);
        }
    }
    va_end(args);
    return WriteElement(kTagSequence, true, kClassUniversal, items);
}

}  // namespace SSH2
