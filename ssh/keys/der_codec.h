// A small ASN.1 DER reader and writer for the key formats (PKCS#1 RSA, the
// OpenSSL DSA layout, SEC1 EC) and the GSSAPI mechanism OID.
//
// A stream is a window [start, end) over a shared, reference-counted byte
// buffer with a read position. Readers take one element at a time and hand
// back a sub-stream over its content; writers append tag, length and
// content. Only definite lengths and single-byte tags are read. Nothing
// throws: every failure answers false.
#pragma once

#include <cstdint>
#include <ctime>

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"

class IBuffer;

namespace CryptoPP {
class Integer;
}

namespace SSH2 {

class DerStream {
public:
    // Tag numbers and class bits.
    enum : int {
        kTagInteger = 2,
        kTagBitString = 3,
        kTagOctetString = 4,
        kTagNull = 5,
        kTagObjectId = 6,
        kTagUtf8String = 12,
        kTagSequence = 16,
        kTagPrintableString = 19,
        kTagUtcTime = 23,
        kTagGeneralizedTime = 24,
        kTagUniversalString = 28,
    };
    enum : unsigned char {
        kClassUniversal = 0x00,
        kClassApplication = 0x40,
        kClassContext = 0x80,
        kClassPrivate = 0xC0,
    };

    // For writing: an empty buffer of `size` bytes.
    DerStream(uint32_t size, bool secure);
    // For reading a copy of the bytes.
    DerStream(const void* data, uint32_t length, bool secure = false);
    DerStream();
    DerStream(const DerStream& other);
    DerStream& operator=(const DerStream& other);
    ~DerStream();

    // The whole buffer.
    const unsigned char* GetData() const;
    uint32_t GetDataLength() const;
    void SetEnd(uint32_t end);
    const unsigned char* GetPointer() const;
    uint32_t GetRemaining() const { return m_end > m_position ? m_end - m_position : 0; }
    uint32_t GetEnd() const { return m_end; }
    uint32_t GetStart() const { return m_start; }
    uint32_t GetPosition() const { return m_position; }
    void Rewind() { m_position = m_start; }
    void SkipToEnd() { m_position = m_end; }
    bool AppendRaw(const void* data, uint32_t length);
    // The other stream's unread bytes.
    bool AppendStream(const DerStream& other);

    // ---- Reading
    bool ReadElement(DerStream& content, int& tag, bool& constructed, unsigned char& tagClass);
    // Content of 1 to 4 bytes as an unsigned number.
    bool ReadSmallInteger(uint32_t& value);
    bool ReadInteger(const unsigned char*& bytes, uint32_t& length);
    // Leading zero bytes skipped.
    bool ReadUnsignedInteger(const unsigned char*& bytes, uint32_t& length);
    // The content as an unsigned big-endian magnitude.
    bool ReadInteger(CryptoPP::Integer& value);
    bool ReadObjectId(const unsigned char*& bytes, uint32_t& length);
    bool ReadObjectIdText(VString& text);
    // With its leading unused-bits byte.
    bool ReadBitString(DerStream& content);
    bool ReadBitString(void* buffer, uint32_t capacity, uint32_t& length);
    bool ReadOctetString(DerStream& content);
    bool ReadOctetString(void* buffer, uint32_t capacity, uint32_t& length);
    bool ReadOctetString(VString& value);
    bool ReadNull();
    // UTCTime or GeneralizedTime, as UTC.
    bool ReadTime(time_t& value);

    // ---- Writing
    bool WriteTag(int number, bool constructed, unsigned char tagClass);
    bool WriteLength(uint32_t length);
    bool WriteInteger(int32_t value);
    bool WriteIntegerRaw(const void* content, uint32_t length);
    // A 0x00 byte first when the first given byte has bit 7 set.
    bool WriteUnsignedInteger(const void* magnitude, uint32_t length);
    bool WriteInteger(const CryptoPP::Integer& value);
    bool WriteObjectIdRaw(const void* content, uint32_t length);
    bool WriteObjectIdText(const char* text);
    // SEQUENCE { OBJECT IDENTIFIER, NULL }.
    bool WriteAlgorithmIdentifier(const char* oid);
    bool WriteOctetString(const void* data, uint32_t length);
    // The caller includes the unused-bits byte.
    bool WriteBitString(const void* data, uint32_t length);
    bool WriteNull();
    // Tag, length and the unread bytes of `content`.
    bool WriteElement(int number, bool constructed, unsigned char tagClass, const DerStream& content);

    // One SEQUENCE from a comma-separated type list: "uint" and "int" (byte
    // pointer, uint32 length), "oid" (raw content, length), "sz:oid" (dotted
    // text), "cryptopp:uint" (const CryptoPP::Integer*). An unknown word
    // appends nothing and answers false.
    bool WriteSequence(const char* types, ...);

    static uint32_t HeaderSize(uint32_t length);

private:
    bool ReadExpected(int tag, bool constructed, DerStream& content);
    bool Reserve(uint32_t n, uint32_t step);

    VUnknownPointer<IBuffer> m_buffer;
    uint32_t m_start;
    uint32_t m_position;
    uint32_t m_end;
};

}  // namespace SSH2
