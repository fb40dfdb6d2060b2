// Segmented packets: the builder and reader of byte messages that protocol
// code shares.
//
// A packet is a chain of IBuffer segments with a read cursor and a write
// cursor. Received buffers join by reference (AppendSegment), fields are
// handed on as shared segments (ReadPacket, ReadSegment), and a length can
// be written as a placeholder and patched once the message is complete
// (WriteUInt32At). Integers are big-endian unless SetLittleEndian is called.
//
// Every read either succeeds completely or returns false and leaves the
// cursors and the read limit as they were. A declared length larger than
// the data fails before any memory is reserved for it.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/containers/buffer.h"
#include "foundation/base/unknown.h"
#include "foundation/containers/varray.h"

class VString;
class VUnicodeString;
class VPacket;

// How a variable-length field carries its length. Any other value makes a
// read fail and a write add no prefix and no terminator.
enum PacketLengthKind {
    LengthUInt32 = 0,       // 32-bit prefix in the packet's byte order
    LengthUInt16 = 1,       // 16-bit prefix (the length truncated to 16 bits)
    LengthUInt8 = 2,        // 8-bit prefix (truncated to 8 bits)
    NulTerminated = 3,      // the data, then a zero byte
    CrLfTerminated = 4,     // the data, then CR LF
    LengthGiven = 5,        // the data alone; the caller gives the length
};

struct VByteRange {
    uint32_t length;
    const void* data;
};

// An opaque saved cursor.
class IPacketState : public IUnknown {
};

// The five cursor words of a packet.
class VPacketState : public VUnknown<IPacketState> {
public:
    VPacketState(uint32_t readIndex, uint32_t readOffset, uint32_t readLimit, uint32_t writeIndex,
                 uint32_t writeOffset)
        : readIndex(readIndex), readOffset(readOffset), readLimit(readLimit), writeIndex(writeIndex),
          writeOffset(writeOffset)
    {
    }
    uint32_t readIndex;
    uint32_t readOffset;
    uint32_t readLimit;
    uint32_t writeIndex;
    uint32_t writeOffset;
};

class IPacket : public IUnknown {
public:
    virtual void SetLittleEndian() = 0;
    virtual void SetBigEndian() = 0;
    virtual IPacketState* SaveState() = 0;
    virtual void RestoreState(IPacketState* state) = 0;

    virtual uint32_t GetTotalLength() = 0;
    // From the read cursor to the end of the data, at most the read limit.
    virtual uint32_t GetReadableLength() = 0;
    virtual uint32_t GetWrittenLength() = 0;
    // 0xFFFFFFFF removes the limit.
    virtual void SetReadLimit(uint32_t limit) = 0;

    virtual bool ReadInt8(char* value) = 0;
    virtual bool ReadUInt8(unsigned char* value) = 0;
    virtual bool ReadBool(bool* value) = 0;
    virtual bool ReadInt16(int16_t* value) = 0;
    virtual bool ReadUInt16(uint16_t* value) = 0;
    virtual bool ReadInt32(int32_t* value) = 0;
    virtual bool ReadUInt32(uint32_t* value) = 0;
    // 4 bytes at an offset from the start of the data; no cursor moves.
    virtual bool ReadUInt32At(uint32_t* value, uint32_t offset) = 0;
    virtual bool ReadInt64(int64_t* value) = 0;
    virtual bool ReadUInt64(uint64_t* value) = 0;

    // A field into the caller's memory; fails when it is longer than the
    // capacity (with LengthGiven the capacity is the length).
    virtual bool ReadDataInto(void* data, uint32_t capacity, int kind) = 0;
    // Appends a field to the buffer, growing it once.
    virtual bool ReadDataToBuffer(IBuffer* buffer, int kind, uint32_t length = 0) = 0;
    // A field as a new segment of the other packet.
    virtual bool ReadDataToPacket(IPacket* packet, int kind, uint32_t length = 0) = 0;
    virtual bool ReadString(VString& text, int kind, uint32_t length = 0) = 0;
    virtual bool ReadStdString(std::string& text, int kind, uint32_t length = 0) = 0;
    // A UTF-8 field converted to the locale encoding.
    virtual bool ReadUtf8String(VString& text, int kind, uint32_t length = 0) = 0;
    virtual bool ReadUtf8StringWide(VUnicodeString& text, int kind, uint32_t length = 0) = 0;
    // The read cursor's segment (a reference for the caller) and the offset
    // in it; the cursor moves to the next segment. The read limit is
    // neither checked nor changed.
    virtual bool ReadSegment(IBuffer** segment, uint32_t* offset) = 0;
    // The same, bounded by the read limit: the bytes that may be read in the
    // segment, which the cursor moves past.
    virtual bool ReadSegmentPart(IBuffer** segment, uint32_t* offset, uint32_t* length) = 0;
    // A new packet sharing the field's segments, limited to the field.
    virtual bool ReadPacket(VPacket** packet, int kind, uint32_t length = 0) = 0;
    virtual bool Skip(uint32_t n) = 0;
    // Moves past a field and reports its length; a terminator stays unread.
    virtual bool SkipData(uint32_t* length, int kind) = 0;
    virtual void ResetRead() = 0;
    virtual bool Unread(uint32_t n) = 0;
    // Looks ahead of the read cursor for the bytes; position is the offset
    // of the match, matched how many of them were found (fewer than all
    // when the data ends with the start of the sequence). True when any.
    virtual bool FindSequence(const void* sequence, uint32_t length, int* position, int* matched) = 0;

    virtual void WriteInt8(char value) = 0;
    virtual void WriteUInt8(unsigned char value) = 0;
    virtual void WriteBool(bool value) = 0;
    virtual void WriteInt16(int16_t value) = 0;
    virtual void WriteUInt16(uint16_t value) = 0;
    virtual void WriteInt32(int32_t value) = 0;
    virtual void WriteUInt32(uint32_t value) = 0;
    // Overwrites 4 bytes at an offset from the start of the data (adding
    // room past the end when needed); the write cursor does not move.
    virtual void WriteUInt32At(uint32_t value, uint32_t offset) = 0;
    virtual void WriteInt64(int64_t value) = 0;
    virtual void WriteUInt64(uint64_t value) = 0;
    virtual void WriteData(const void* data, uint32_t length, int kind) = 0;
    virtual void WriteDataDesc(const VByteRange& range, int kind) = 0;
    // The other packet's data as one field, copied.
    virtual void WritePacket(IPacket* packet, int kind) = 0;
    virtual void WriteString(const char* text, int kind) = 0;
    virtual void WriteDataForward(const char* data, uint32_t length, int kind) = 0;
    // Text as a UTF-8 field (narrow text is in the locale encoding). Text
    // that cannot be encoded writes nothing at all.
    virtual void WriteUtf8String(const VString& text, int kind) = 0;
    virtual void WriteUtf8String(const char* text, int kind) = 0;
    virtual void WriteUtf8String(const VUnicodeString& text, int kind) = 0;
    virtual void WriteUtf8String(const wchar_t* text, int kind) = 0;
    virtual void WriteUtf8StringN(const wchar_t* text, uint32_t count, int kind) = 0;
    // The buffer as a field, inserted by reference. Later writes go to a
    // new segment, never into the buffer's spare room.
    virtual void WriteBuffer(IBuffer* buffer, int kind) = 0;
    // The other packet's segments as one field, inserted by reference.
    virtual void WriteBufferFrom(IPacket* packet, int kind) = 0;

    // Write cursor to the end of the last segment that holds data.
    virtual void RecomputeWriteCursor() = 0;
    // Forward within the current segment, or back across segments; false
    // when moving back would pass the start.
    virtual bool AdvanceWrite(int n) = 0;
    virtual void SetWriteToRead() = 0;
    // Cuts the data at the write cursor.
    virtual void TruncateAtWrite() = 0;

    // Adds a reference; the cursors do not move.
    virtual void AppendSegment(IBuffer* buffer) = 0;
    // The first segment, once it has been read (the caller takes the
    // packet's reference); null otherwise.
    virtual IBuffer* RemoveFirstSegment() = 0;
    // Same bytes from both read cursors to the end of the data.
    virtual bool EqualsPacket(IPacket* other) = 0;
    // Its bytes are secret: buffers are wiped when freed, and a copy must be too.
    virtual bool IsSecure() const = 0;
};

class VPacket : public VUnknown<IPacket> {
public:
    // With a non-zero size the packet starts with one empty segment of that
    // capacity. Segments the packet makes itself are secure when it is.
    explicit VPacket(uint32_t initialSize = 0, bool secure = false);
    // One segment holding a copy of the bytes; none for an empty range.
    VPacket(const VByteRange& data, bool secure = false);
    ~VPacket() override;
    VPacket(const VPacket&) = delete;
    VPacket& operator=(const VPacket&) = delete;

    void SetLittleEndian() override { m_bigEndian = false; }
    void SetBigEndian() override { m_bigEndian = true; }
    IPacketState* SaveState() override;
    void RestoreState(IPacketState* state) override;

    uint32_t GetTotalLength() override;
    uint32_t GetReadableLength() override;
    uint32_t GetWrittenLength() override;
    void SetReadLimit(uint32_t limit) override { m_readLimit = limit; }

    bool ReadInt8(char* value) override;
    bool ReadUInt8(unsigned char* value) override;
    bool ReadBool(bool* value) override;
    bool ReadInt16(int16_t* value) override;
    bool ReadUInt16(uint16_t* value) override;
    bool ReadInt32(int32_t* value) override;
    bool ReadUInt32(uint32_t* value) override;
    bool ReadUInt32At(uint32_t* value, uint32_t offset) override;
    bool ReadInt64(int64_t* value) override;
    bool ReadUInt64(uint64_t* value) override;
    bool ReadDataInto(void* data, uint32_t capacity, int kind) override;
    bool ReadDataToBuffer(IBuffer* buffer, int kind, uint32_t length = 0) override;
    bool ReadDataToPacket(IPacket* packet, int kind, uint32_t length = 0) override;
    bool ReadString(VString& text, int kind, uint32_t length = 0) override;
    bool ReadStdString(std::string& text, int kind, uint32_t length = 0) override;
    bool ReadUtf8String(VString& text, int kind, uint32_t length = 0) override;
    bool ReadUtf8StringWide(VUnicodeString& text, int kind, uint32_t length = 0) override;
    bool ReadSegment(IBuffer** segment, uint32_t* offset) override;
    bool ReadSegmentPart(IBuffer** segment, uint32_t* offset, uint32_t* length) override;
    bool ReadPacket(VPacket** packet, int kind, uint32_t length = 0) override;
    bool Skip(uint32_t n) override;
    bool SkipData(uint32_t* length, int kind) override;
    void ResetRead() override;
    bool Unread(uint32_t n) override;
    bool FindSequence(const void* sequence, uint32_t length, int* position, int* matched) override;

    void WriteInt8(char value) override { WriteUInt8(static_cast<unsigned char>(value)); }
    void WriteUInt8(unsigned char value) override;
    void WriteBool(bool value) override { WriteUInt8(value ? 1 : 0); }
    void WriteInt16(int16_t value) override { WriteUInt16(static_cast<uint16_t>(value)); }
    void WriteUInt16(uint16_t value) override;
    void WriteInt32(int32_t value) override { WriteUInt32(static_cast<uint32_t>(value)); }
    void WriteUInt32(uint32_t value) override;
    void WriteUInt32At(uint32_t value, uint32_t offset) override;
    void WriteInt64(int64_t value) override { WriteUInt64(static_cast<uint64_t>(value)); }
    void WriteUInt64(uint64_t value) override;
    void WriteData(const void* data, uint32_t length, int kind) override;
    void WriteDataDesc(const VByteRange& range, int kind) override;
    void WritePacket(IPacket* packet, int kind) override;
    void WriteString(const char* text, int kind) override;
    void WriteDataForward(const char* data, uint32_t length, int kind) override;
    void WriteUtf8String(const VString& text, int kind) override;
    void WriteUtf8String(const char* text, int kind) override;
    void WriteUtf8String(const VUnicodeString& text, int kind) override;
    void WriteUtf8String(const wchar_t* text, int kind) override;
    void WriteUtf8StringN(const wchar_t* text, uint32_t count, int kind) override;
    void WriteBuffer(IBuffer* buffer, int kind) override;
    void WriteBufferFrom(IPacket* packet, int kind) override;

    void RecomputeWriteCursor() override;
    bool AdvanceWrite(int n) override;
    void SetWriteToRead() override;
    void TruncateAtWrite() override;

    void AppendSegment(IBuffer* buffer) override;
    IBuffer* RemoveFirstSegment() override;
    bool EqualsPacket(IPacket* other) override;

    unsigned int GetSegmentCount() const { return m_segments.GetCount(); }
    bool IsSecure() const override { return m_secure; }

private:
    struct Cursors {
        uint32_t readIndex;
        uint32_t readOffset;
        uint32_t readLimit;
        uint32_t writeIndex;
        uint32_t writeOffset;
    };
    Cursors SaveCursors() const;
    void RestoreCursors(const Cursors& c);
    uint32_t SegmentLength(uint32_t index) const;
    bool SkipToReadable();
    uint8_t ReadByte();
    void ReadBytes(uint8_t* out, uint32_t n);
    uint64_t ReadInteger(int bytes);
    uint32_t FieldLength(int kind, uint32_t given);
    uint32_t TerminatedLength(int kind);
    void CheckReadable(uint32_t length);
    template <class Sink> void MoveField(uint32_t length, Sink sink);
    void ConsumeTerminator(int kind);
    template <class F> bool Attempt(F body);

    void AddSegment(uint32_t capacity);
    void WriteBytes(const void* data, uint32_t length, bool sizeForRemaining);
    void WriteInteger(uint64_t value, int bytes);
    void WritePrefix(int kind, uint32_t length);
    void WriteTerminator(int kind);
    void CloseSegment();
    void InsertSegment(IBuffer* buffer);

    VArray<VUnknownPointer<IBuffer>> m_segments;
    bool m_bigEndian;
    bool m_secure;
    uint32_t m_readIndex;
    uint32_t m_readOffset;
    uint32_t m_readLimit;
    uint32_t m_writeIndex;
    uint32_t m_writeOffset;
};
