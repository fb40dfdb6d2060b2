// SSH wire data (RFC 4251 section 5, RFC 4253 section 6): a growable byte
// buffer with a read position, the SSH data types, the binary-packet
// header, a feeder for length-prefixed messages and a debug dump that never
// shows secrets.
//
// Malformed input raises SSHPacketError, or gives false while the caller
// holds an SSHPacketNoThrowGuard. Handlers of received messages let the
// exception reach the transport, which treats it as a protocol error.
#pragma once

#include <cstdint>

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

class IBuffer;

namespace CryptoPP {
class Integer;
}

namespace SSH2 {

class IDebugOutput;
class IRemoteCapabilities;
class ISSHPacket;

class SSHPacketError {};

// Told when the transport has written a packet.
class IPacketSentSink : public IUnknown {
public:
    virtual void OnPacketSent(ISSHPacket* packet, uint32_t cookie) = 0;
};

// The byte store: data, read position, length (also the write position),
// capacity, and whether the block belongs to the buffer (only then can it
// grow, and only then is it freed).
class SSHBuffer {
public:
    SSHBuffer();
    ~SSHBuffer();
    SSHBuffer(const SSHBuffer&) = delete;
    SSHBuffer& operator=(const SSHBuffer&) = delete;

    // Reads `length` bytes in place; never grows, never frees them.
    void Attach(void* memory, int32_t length);
    // An owned block of `capacity` bytes, length 0.
    bool Allocate(int32_t capacity);
    void Free();
    // Drops n bytes from the front (-1: all read bytes).
    void Discard(int32_t n);
    unsigned char* ReadPointer() { return m_data + m_readPosition; }
    int32_t Remaining() const { return m_length - m_readPosition; }
    unsigned char* WritePointer() { return m_data + m_length; }
    int32_t FreeSpace() const { return m_capacity - m_length; }
    // Frees an owned block, then points at `memory` (not owned) or, when it
    // is null, at a new owned block of `size` bytes.
    void Reset(void* memory, int32_t size);

protected:
    unsigned char* m_data;
    int32_t m_readPosition;
    int32_t m_length;
    int32_t m_capacity;
    bool m_ownsMemory;
};

class ISSHPacket : public IUnknown {
public:
    virtual int32_t GetDataLength() = 0;
    virtual int32_t GetRemaining() = 0;
    virtual int32_t GetLengthFrom(int32_t offset) = 0;
    virtual const unsigned char* GetReadPointer() = 0;
    virtual unsigned char* GetPointerAt(int32_t offset) = 0;
    virtual void Advance(int32_t n) = 0;
    virtual bool GetMessageType(unsigned char& type) = 0;
    virtual unsigned char GetPaddingLength() = 0;
    virtual void SetHeader(uint32_t packetLength, unsigned char paddingLength) = 0;
    // The transport calls this just before it seals the packet.
    virtual void PrepareForSend() = 0;
    virtual void NotifySent() = 0;
    virtual void LogText(IDebugOutput* output) = 0;
    virtual void LogDump(int level, const char* format, IDebugOutput* output) = 0;
};

class SSHPacket : public VUnknown<ISSHPacket>, public SSHBuffer {
public:
    SSHPacket();
    // Reads caller-owned bytes in place.
    SSHPacket(const void* data, int32_t length);
    // An owned block (none for 0); secure packets are wiped when freed.
    SSHPacket(int32_t capacity, bool secure);
    SSHPacket(const SSHPacket& other);
    ~SSHPacket() override;

    SSHPacket& operator=(const SSHPacket&) = delete;
    void Assign(const SSHPacket& other);
    // Reads the buffer's bytes in place (reference held); only on a packet
    // without a block of its own.
    bool AttachBuffer(IBuffer* buffer);

    // ISSHPacket
    int32_t GetDataLength() override { return m_length; }
    int32_t GetRemaining() override { return m_length - m_readPosition; }
    int32_t GetLengthFrom(int32_t offset) override { return m_length - offset; }
    const unsigned char* GetReadPointer() override { return m_data + m_readPosition; }
    unsigned char* GetPointerAt(int32_t offset) override { return m_data + offset; }
    void Advance(int32_t n) override { m_readPosition += n; }
    bool GetMessageType(unsigned char& type) override;
    unsigned char GetPaddingLength() override { return m_paddingLength; }
    void SetHeader(uint32_t packetLength, unsigned char paddingLength) override;
    void PrepareForSend() override {}
    void NotifySent() override;
    void LogText(IDebugOutput* output) override;
    void LogDump(int level, const char* format, IDebugOutput* output) override;

    // The hex dump of every held byte.
    virtual void Dump(VString& text);

    // Position and size.
    int32_t GetLength() const { return m_length; }
    bool SetLength(int32_t n);
    int32_t GetReadPosition() const { return m_readPosition; }
    bool SetReadPosition(int32_t n);
    void SkipToEnd() { m_readPosition = m_length; }
    // n = -1 rewinds to the start.
    bool Unget(int32_t n);
    using SSHBuffer::Reset;
    void Reset();
    // Empties a packet that only the caller holds, keeping its block (of
    // at most `maxCapacity` bytes) for the next one; false when the packet
    // is shared or carries more than bytes (a sink, an attached buffer, a
    // secret), and it is then left as it was.
    bool Recycle(int32_t maxCapacity);
    // Receivers keep a spare block for their next packet up to this size.
    static const int32_t kMaxSpareReceive = 0x48000;
    struct Span {
        const unsigned char* data;
        int32_t length;
    };
    Span GetSpan() const { return Span{m_data, m_length}; }
    bool IsGrowable() const { return m_ownsMemory || !m_data; }
    void SetBigEndian(bool bigEndian) { m_bigEndian = bigEndian; }
    bool IsBigEndian() const { return m_bigEndian; }
    void SetPaddingLength(unsigned char padding) { m_paddingLength = padding; }
    bool Reserve(int32_t n);
    bool ReserveExact(int32_t n);
    void SetGrowthSlack(int32_t slack) { m_slack = slack; }
    bool IsSecure() const { return m_secure; }
    void SetSecure(bool secure) { m_secure = secure; }
    // Holds a reference to the sink.
    void SetCompletionSink(IPacketSentSink* sink, uint32_t cookie);

    // Readers: each reads at the read position and moves past what it read.
    bool GetByte(unsigned char& value);
    bool GetBoolean(bool& value);
    bool GetUInt16(uint16_t& value);
    bool GetUInt32(uint32_t& value);
    bool GetUInt64(uint64_t& value);
    bool GetRawBytes(void* out, int32_t n);
    bool GetBytesPointer(const char*& pointer, int32_t n);
    bool GetString(VString& value);
    bool GetStringToBuffer(IBuffer* buffer);
    bool GetShortString(VString& value);
    // A leading 0x00 is dropped; more than `max` bytes fails.
    bool GetStringInto(void* out, uint32_t& n, uint32_t max);
    // More than `max` bytes fails and puts the read position back.
    bool GetStringBounded(void* out, uint32_t& n, uint32_t max);
    bool GetMpint(CryptoPP::Integer& value);
    bool GetMpintToBuffer(IBuffer* buffer);
    // Points `other` at the string's bytes inside this packet.
    bool GetStringAsPacket(SSHPacket& other);
    // False on invalid UTF-8 (the text is then empty); with `sanitize`,
    // characters that are neither printable nor CR, LF or TAB become blanks.
    bool GetUtf8String(VUnicodeString& value, bool sanitize);
    bool MessageType(unsigned char& type) { return GetMessageType(type); }
    bool GetPacketLength(uint32_t& length);
    bool GetPacketHeader(uint32_t& length, unsigned char& padding);

    // Header queries.
    int32_t GetPayloadLength() const;
    unsigned char* GetPayloadPointer() { return m_data + 5; }
    bool IsComplete() const { return m_length >= m_packetLength + 4; }
    int32_t GetMissingBytes() const;

    // Writers: each appends, growing the block first when needed.
    bool PutByte(unsigned char value);
    bool PutBoolean(bool value);
    bool PutUInt16(uint16_t value);
    bool PutUInt32(uint32_t value);
    bool PutUInt64(uint64_t value);
    bool PutRawBytes(const void* data, int32_t n);
    bool PutZeroBytes(int32_t n);
    // From the library's random source; n = -1 fills the free capacity.
    bool PutRandomBytes(int32_t n);
    bool PutStringBytes(const void* data, int32_t n);
    bool PutString(const VString& value);
    bool PutCString(const char* text);
    bool PutPacketAsString(const SSHPacket& other);
    // UTF-8, or the local narrow encoding for a server whose UTF-8
    // capability is off.
    bool PutUtf8String(const wchar_t* text, IRemoteCapabilities* caps);
    bool PutMpintBytes(const void* magnitude, int32_t n);
    bool PutMpint(const CryptoPP::Integer& value);
    bool PutMessageType(unsigned char type);
    // Leaves room for the 5-byte header (see SetHeader), then the type.
    bool BeginMessage(unsigned char type);

    // Adds a length-prefixed message from a byte stream; returns the bytes
    // taken. Lengths are below 16 MiB (a first length byte of 0); the
    // caller bounds how much it hands over and tests IsComplete.
    int32_t Feed(const void* data, int32_t n);

    int32_t GetNoThrowDepth() const { return m_noThrowDepth; }
    void RaiseNoThrow() { m_noThrowDepth++; }
    void LowerNoThrow() { m_noThrowDepth--; }

protected:
    // Raises SSHPacketError, or gives false inside a no-throw guard.
    bool Fail();
    bool Grow(int32_t n, bool exact);
    bool NeedBytes(int64_t n);
    bool ReadLength(uint32_t& n);
    void WipeAndFree();

    int32_t m_packetLength;
    unsigned char m_paddingLength;
    unsigned char m_type;
    bool m_typeKnown;   // read or written: 0 is a type byte like any other
    int32_t m_slack;
    int32_t m_noThrowDepth;
    bool m_bigEndian;
    bool m_secure;
    VUnknownPointer<IPacketSentSink> m_sink;
    uint32_t m_cookie;
    VUnknownPointer<IBuffer> m_attached;
};

// Raises a packet's no-throw depth while it lives.
class SSHPacketNoThrowGuard {
public:
    SSHPacketNoThrowGuard() : m_packet(nullptr) {}
    explicit SSHPacketNoThrowGuard(SSHPacket& packet) : m_packet(nullptr) { Attach(packet); }
    ~SSHPacketNoThrowGuard() { Release(); }
    SSHPacketNoThrowGuard(const SSHPacketNoThrowGuard&) = delete;
    SSHPacketNoThrowGuard& operator=(const SSHPacketNoThrowGuard&) = delete;

    void Attach(SSHPacket& packet)
    {
        Release();
        m_packet = &packet;
        m_packet->RaiseNoThrow();
    }
    void Release()
    {
        if (m_packet)
            m_packet->LowerNoThrow();
        m_packet = nullptr;
    }

private:
    SSHPacket* m_packet;
};

// Packets that carry secrets: secure, and their dumps show "XXXXXXXX" in
// place of every secret.
class SSHPasswordPacket : public SSHPacket {
public:
    explicit SSHPasswordPacket(int32_t capacity) : SSHPacket(capacity, true) {}
    void Dump(VString& text) override;
};

class SSH1PasswordPacket : public SSHPacket {
public:
    explicit SSH1PasswordPacket(int32_t capacity) : SSHPacket(capacity, true) {}
    void Dump(VString& text) override;
};

class SSHKeyboardInteractivePacket : public SSHPacket {
public:
    explicit SSHKeyboardInteractivePacket(int32_t capacity) : SSHPacket(capacity, true) {}
    void Dump(VString& text) override;
};

}  // namespace SSH2
