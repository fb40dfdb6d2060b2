#include "foundation/containers/packet.h"

#include <cstring>
#include <exception>
#include <vector>

#include "foundation/text/charset_conversion.h"
#include "foundation/text/utf8_strings.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

namespace {

const uint32_t kNoLimit = 0xFFFFFFFFu;
const uint32_t kSegmentSize = 1024;

// Raised inside the packet when a byte is read that is not there; every
// read operation catches it.
class DataUnderrun {
};

uint32_t SizedFor(uint32_t remaining)
{
    return remaining > UINT32_MAX - kSegmentSize ? UINT32_MAX : remaining + kSegmentSize;
}


}  // namespace

VPacket::VPacket(uint32_t initialSize, bool secure)
    : m_segments(0), m_bigEndian(true), m_secure(secure), m_readIndex(0), m_readOffset(0),
      m_readLimit(kNoLimit), m_writeIndex(0), m_writeOffset(0)
{
    if (initialSize)
        m_segments.Add(VUnknownPointer<IBuffer>(new VBasicBuffer(initialSize, secure)));
}

VPacket::VPacket(const VByteRange& data, bool secure)
    : m_segments(0), m_bigEndian(true), m_secure(secure), m_readIndex(0), m_readOffset(0),
      m_readLimit(kNoLimit), m_writeIndex(0), m_writeOffset(0)
{
    if (data.length) {
        m_segments.Add(VUnknownPointer<IBuffer>(new VBasicBuffer(data.data, data.length, secure)));
        m_writeIndex = 1;
    }
}

VPacket::~VPacket() {}

// --- cursors ---------------------------------------------------------------

VPacket::Cursors VPacket::SaveCursors() const
{
    return Cursors{m_readIndex, m_readOffset, m_readLimit, m_writeIndex, m_writeOffset};
}

void VPacket::RestoreCursors(const Cursors& c)
{
    m_readIndex = c.readIndex;
    m_readOffset = c.readOffset;
    m_readLimit = c.readLimit;
    m_writeIndex = c.writeIndex;
    m_writeOffset = c.writeOffset;
}

IPacketState* VPacket::SaveState()
{
    return new VPacketState(m_readIndex, m_readOffset, m_readLimit, m_writeIndex, m_writeOffset);
}

void VPacket::RestoreState(IPacketState* state)
{
    if (!state)
        return;
    const VPacketState* s = static_cast<const VPacketState*>(state);
    RestoreCursors(Cursors{s->readIndex, s->readOffset, s->readLimit, s->writeIndex, s->writeOffset});
}

uint32_t VPacket::SegmentLength(uint32_t index) const
{
    return index < m_segments.GetCount() ? m_segments[index]->GetDataLength() : 0;
}

uint32_t VPacket::GetTotalLength()
{
    uint32_t total = 0;
    for (IBuffer* b : m_segments)
        total += b->GetDataLength();
    return total;
}

uint32_t VPacket::GetReadableLength()
{
    uint32_t count = m_segments.GetCount();
    if (m_readIndex >= count)
        return 0;
    uint64_t total = 0;
    uint32_t first = SegmentLength(m_readIndex);
    if (first > m_readOffset)
        total = first - m_readOffset;
    for (uint32_t i = m_readIndex + 1; i < count; ++i)
        total += SegmentLength(i);
    if (m_readLimit != kNoLimit && total > m_readLimit)
        total = m_readLimit;
    return total > UINT32_MAX ? UINT32_MAX : uint32_t(total);
}

uint32_t VPacket::GetWrittenLength()
{
    uint32_t total = 0;
    for (uint32_t i = 0; i < m_writeIndex && i < m_segments.GetCount(); ++i)
        total += SegmentLength(i);
    if (m_writeIndex < m_segments.GetCount())
        total += m_writeOffset;
    return total;
}

// Moves the read cursor over the end of a segment's data (and over empty
// segments) when a later segment follows. The cursor stays at the end of
// the last segment so that bytes written there later are still read.
bool VPacket::SkipToReadable()
{
    uint32_t count = m_segments.GetCount();
    while (m_readIndex + 1 < count && m_readOffset >= SegmentLength(m_readIndex)) {
        ++m_readIndex;
        m_readOffset = 0;
    }
    return m_readIndex < count && m_readOffset < SegmentLength(m_readIndex);
}

uint8_t VPacket::ReadByte()
{
    if (m_readLimit == 0 || !SkipToReadable())
        throw DataUnderrun();
    uint8_t b = m_segments[m_readIndex]->GetData()[m_readOffset++];
    if (m_readLimit != kNoLimit)
        --m_readLimit;
    return b;
}

void VPacket::ReadBytes(uint8_t* out, uint32_t n)
{
    CheckReadable(n);
    MoveField(n, [&](const uint8_t* run, uint32_t len) {
        memcpy(out, run, len);
        out += len;
    });
}

uint64_t VPacket::ReadInteger(int bytes)
{
    uint8_t b[8];
    ReadBytes(b, uint32_t(bytes));
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint64_t(b[i]) << (m_bigEndian ? 8 * (bytes - 1 - i) : 8 * i);
    return v;
}

// Walks only as far as the bytes asked for, so that reading small values
// from a packet of many segments stays cheap.
void VPacket::CheckReadable(uint32_t length)
{
    if (m_readLimit != kNoLimit && m_readLimit < length)
        throw DataUnderrun();
    uint32_t count = m_segments.GetCount();
    uint64_t found = 0;
    for (uint32_t i = m_readIndex; i < count && found < length; ++i) {
        uint32_t len = SegmentLength(i);
        uint32_t start = i == m_readIndex ? m_readOffset : 0;
        if (len > start)
            found += len - start;
    }
    if (found < length)
        throw DataUnderrun();
}

// Hands the next `length` bytes (already known to be readable) to the sink
// in runs, one per segment, and moves the cursor past them.
template <class Sink>
void VPacket::MoveField(uint32_t length, Sink sink)
{
    while (length) {
        if (!SkipToReadable())
            throw DataUnderrun();
        IBuffer* seg = m_segments[m_readIndex];
        uint32_t run = seg->GetDataLength() - m_readOffset;
        if (run > length)
            run = length;
        if (m_readLimit != kNoLimit && run > m_readLimit)
            run = m_readLimit;
        if (run == 0)
            throw DataUnderrun();
        sink(seg->GetData() + m_readOffset, run);
        m_readOffset += run;
        length -= run;
        if (m_readLimit != kNoLimit)
            m_readLimit -= run;
    }
}

// The length before the first terminator, searched from the read cursor
// across segments and regardless of the read limit.
uint32_t VPacket::TerminatedLength(int kind)
{
    uint32_t count = m_segments.GetCount();
    uint32_t length = 0;
    bool afterCr = false;
    for (uint32_t i = m_readIndex; i < count; ++i) {
        const uint8_t* data = m_segments[i]->GetData();
        uint32_t end = SegmentLength(i);
        for (uint32_t off = (i == m_readIndex ? m_readOffset : 0); off < end; ++off) {
            uint8_t b = data[off];
            if (kind == NulTerminated) {
                if (b == 0)
                    return length;
            } else {
                if (afterCr && b == '\n')
                    return length - 1;
                afterCr = b == '\r';
            }
            ++length;
        }
    }
    throw DataUnderrun();
}

uint32_t VPacket::FieldLength(int kind, uint32_t given)
{
    switch (kind) {
    case LengthUInt32: return uint32_t(ReadInteger(4));
    case LengthUInt16: return uint32_t(ReadInteger(2));
    case LengthUInt8: return ReadByte();
    case NulTerminated:
    case CrLfTerminated: return TerminatedLength(kind);
    case LengthGiven: return given;
    default: throw DataUnderrun();
    }
}

void VPacket::ConsumeTerminator(int kind)
{
    if (kind == NulTerminated) {
        ReadByte();
    } else if (kind == CrLfTerminated) {
        ReadByte();
        ReadByte();
    }
}

template <class F>
bool VPacket::Attempt(F body)
{
    Cursors saved = SaveCursors();
    try {
        body();
        return true;
    } catch (const DataUnderrun&) {
        RestoreCursors(saved);
        return false;
    }
}

// --- reads -----------------------------------------------------------------

bool VPacket::ReadInt8(char* value)
{
    return Attempt([&] { *value = char(ReadByte()); });
}

bool VPacket::ReadUInt8(unsigned char* value)
{
    return Attempt([&] { *value = ReadByte(); });
}

bool VPacket::ReadBool(bool* value)
{
    return Attempt([&] { *value = ReadByte() != 0; });
}

bool VPacket::ReadInt16(int16_t* value)
{
    return Attempt([&] { *value = int16_t(ReadInteger(2)); });
}

bool VPacket::ReadUInt16(uint16_t* value)
{
    return Attempt([&] { *value = uint16_t(ReadInteger(2)); });
}

bool VPacket::ReadInt32(int32_t* value)
{
    return Attempt([&] { *value = int32_t(ReadInteger(4)); });
}

bool VPacket::ReadUInt32(uint32_t* value)
{
    return Attempt([&] { *value = uint32_t(ReadInteger(4)); });
}

bool VPacket::ReadInt64(int64_t* value)
{
    return Attempt([&] { *value = int64_t(ReadInteger(8)); });
}

bool VPacket::ReadUInt64(uint64_t* value)
{
    return Attempt([&] { *value = ReadInteger(8); });
}

bool VPacket::ReadUInt32At(uint32_t* value, uint32_t offset)
{
    Cursors saved = SaveCursors();
    bool ok = Attempt([&] {
        uint32_t i = 0, count = m_segments.GetCount();
        while (i < count && offset >= SegmentLength(i))
            offset -= SegmentLength(i++);
        if (i >= count)
            throw DataUnderrun();
        m_readIndex = i;
        m_readOffset = offset;
        *value = uint32_t(ReadInteger(4));
    });
    RestoreCursors(saved);
    return ok;
}

bool VPacket::ReadDataInto(void* data, uint32_t capacity, int kind)
{
    return Attempt([&] {
        uint32_t length = FieldLength(kind, capacity);
        if (length > capacity)
            throw DataUnderrun();
        ReadBytes(static_cast<uint8_t*>(data), length);
        ConsumeTerminator(kind);
    });
}

bool VPacket::ReadDataToBuffer(IBuffer* buffer, int kind, uint32_t length)
{
    if (!buffer)
        return false;
    // Bytes appended before a failure stay in the caller's buffer.
    return Attempt([&] {
        uint32_t n = FieldLength(kind, length);
        CheckReadable(n);
        uint32_t left = n;
        MoveField(n, [&](const uint8_t* run, uint32_t len) {
            left -= len;
            try {
                buffer->Append(run, len, left);
            } catch (const std::exception&) {
                throw DataUnderrun();
            }
        });
        ConsumeTerminator(kind);
    });
}

bool VPacket::ReadDataToPacket(IPacket* packet, int kind, uint32_t length)
{
    if (!packet)
        return false;
    VUnknownPointer<VBasicBuffer> buffer;
    bool ok = Attempt([&] {
        uint32_t n = FieldLength(kind, length);
        CheckReadable(n);
        buffer = new VBasicBuffer(n, false);
        uint8_t* out = buffer->GetData();
        MoveField(n, [&](const uint8_t* run, uint32_t len) {
            memcpy(out, run, len);
            out += len;
        });
        buffer->SetDataLength(n);
        ConsumeTerminator(kind);
    });
    if (ok)
        packet->AppendSegment(buffer);
    return ok;
}

bool VPacket::ReadString(VString& text, int kind, uint32_t length)
{
    return Attempt([&] {
        uint32_t n = FieldLength(kind, length);
        CheckReadable(n);
        if (n > uint32_t(INT32_MAX) - 1)
            throw DataUnderrun();
        VString result("", text.GetKind());     // a secure target stays secure
        char* p = result.GetBuffer(int(n));
        MoveField(n, [&](const uint8_t* run, uint32_t len) {
            memcpy(p, run, len);
            p += len;
        });
        result.SetLength(int(n));
        ConsumeTerminator(kind);
        text = result;
    });
}

bool VPacket::ReadStdString(std::string& text, int kind, uint32_t length)
{
    return Attempt([&] {
        uint32_t n = FieldLength(kind, length);
        CheckReadable(n);
        std::string result(n, '\0');
        char* p = &result[0];
        MoveField(n, [&](const uint8_t* run, uint32_t len) {
            memcpy(p, run, len);
            p += len;
        });
        ConsumeTerminator(kind);
        text.swap(result);
    });
}

bool VPacket::ReadUtf8StringWide(VUnicodeString& text, int kind, uint32_t length)
{
    return Attempt([&] {
        uint32_t n = FieldLength(kind, length);
        CheckReadable(n);
        VWipedBytes bytes(n);
        uint8_t* p = bytes.data();
        MoveField(n, [&](const uint8_t* run, uint32_t len) {
            memcpy(p, run, len);
            p += len;
        });
        ConsumeTerminator(kind);
        // Bytes that do not decode add no characters.
        VUnicodeString decoded = Utf8ToUnicode(reinterpret_cast<const char*>(bytes.data()), n);
        text.Empty();
        text += decoded;
    });
}

bool VPacket::ReadUtf8String(VString& text, int kind, uint32_t length)
{
    VUnicodeString wide(L"", text.GetKind());
    if (!ReadUtf8StringWide(wide, kind, length))
        return false;
    VString narrow(wide);
    text.Empty();
    text += narrow;
    return true;
}

bool VPacket::ReadSegment(IBuffer** segment, uint32_t* offset)
{
    if (!segment || !SkipToReadable())
        return false;
    IBuffer* seg = m_segments[m_readIndex];
    seg->AddRef();
    *segment = seg;
    if (offset)
        *offset = m_readOffset;
    ++m_readIndex;
    m_readOffset = 0;
    return true;
}

bool VPacket::ReadSegmentPart(IBuffer** segment, uint32_t* offset, uint32_t* length)
{
    if (!segment || m_readLimit == 0 || !SkipToReadable())
        return false;
    IBuffer* seg = m_segments[m_readIndex];
    uint32_t run = seg->GetDataLength() - m_readOffset;
    if (m_readLimit != kNoLimit && run > m_readLimit)
        run = m_readLimit;
    seg->AddRef();
    *segment = seg;
    if (offset)
        *offset = m_readOffset;
    if (length)
        *length = run;
    m_readOffset += run;
    if (m_readLimit != kNoLimit)
        m_readLimit -= run;
    return true;
}

bool VPacket::ReadPacket(VPacket** packet, int kind, uint32_t length)
{
    if (!packet)
        return false;
    VUnknownPointer<VPacket> result;
    bool ok = Attempt([&] {
        uint32_t n = FieldLength(kind, length);
        CheckReadable(n);
        result = new VPacket(0u, false);
        bool first = true;
        MoveField(n, [&](const uint8_t*, uint32_t) {
            IBuffer* seg = m_segments[m_readIndex];
            if (first)
                result->m_readOffset = m_readOffset;
            first = false;
            result->m_segments.Add(AddRefPointer(seg));
        });
        result->m_readLimit = n;
    });
    if (ok)
        *packet = result.Detach();
    return ok;
}

bool VPacket::Skip(uint32_t n)
{
    return SkipData(&n, LengthGiven);
}

bool VPacket::SkipData(uint32_t* length, int kind)
{
    if (!length)
        return false;
    return Attempt([&] {
        uint32_t n = FieldLength(kind, *length);
        CheckReadable(n);
        MoveField(n, [](const uint8_t*, uint32_t) {});
        *length = n;
    });
}

void VPacket::ResetRead()
{
    m_readIndex = 0;
    m_readOffset = 0;
}

bool VPacket::Unread(uint32_t n)
{
    uint32_t index = m_readIndex, offset = m_readOffset, left = n;
    if (index >= m_segments.GetCount()) {
        if (index == 0)
            return n == 0;
        index = m_segments.GetCount() - 1;
        offset = SegmentLength(index);
    }
    while (left > offset) {
        if (index == 0)
            return false;
        left -= offset;
        offset = SegmentLength(--index);
    }
    m_readIndex = index;
    m_readOffset = offset - left;
    if (m_readLimit != kNoLimit)
        m_readLimit += n;
    return true;
}

bool VPacket::FindSequence(const void* sequence, uint32_t length, int* position, int* matched)
{
    const uint8_t* seq = static_cast<const uint8_t*>(sequence);
    int pos = -1, found = 0, read = 0;
    Cursors saved = SaveCursors();
    if (seq && length) {
        try {
            while (uint32_t(found) < length) {
                uint8_t b = ReadByte();
                ++read;
                if (b == seq[found]) {
                    if (found++ == 0)
                        pos = read - 1;
                } else if (found) {
                    // Restart one byte after the previous first match.
                    Unread(uint32_t(found));
                    read -= found;
                    found = 0;
                    pos = -1;
                }
            }
        } catch (const DataUnderrun&) {
        }
    }
    RestoreCursors(saved);
    if (position)
        *position = pos;
    if (matched)
        *matched = found;
    return found != 0;
}

// --- writes ----------------------------------------------------------------

void VPacket::AddSegment(uint32_t capacity)
{
    m_segments.Add(VUnknownPointer<IBuffer>(new VBasicBuffer(capacity, m_secure)));
}

// Fills the room left in each segment before moving on. A segment added
// for the bytes is sized for all that remain (plus 1024), or 1024 for the
// bytes of one value.
void VPacket::WriteBytes(const void* data, uint32_t length, bool sizeForRemaining)
{
    const uint8_t* in = static_cast<const uint8_t*>(data);
    while (length) {
        if (m_writeIndex >= m_segments.GetCount()) {
            m_writeIndex = m_segments.GetCount();
            m_writeOffset = 0;
            AddSegment(sizeForRemaining ? SizedFor(length) : kSegmentSize);
        }
        IBuffer* seg = m_segments[m_writeIndex];
        uint32_t room = m_writeOffset < seg->GetCapacity() ? seg->GetCapacity() - m_writeOffset : 0;
        uint32_t n = room < length ? room : length;
        if (n)
            memcpy(seg->GetData() + m_writeOffset, in, n);
        in += n;
        length -= n;
        m_writeOffset += n;
        if (m_writeOffset >= seg->GetCapacity()) {
            if (seg->GetDataLength() < seg->GetCapacity())
                seg->SetDataLength(seg->GetCapacity());
            ++m_writeIndex;
            m_writeOffset = 0;
        }
    }
    if (m_writeIndex < m_segments.GetCount()) {
        IBuffer* seg = m_segments[m_writeIndex];
        if (seg->GetDataLength() < m_writeOffset)
            seg->SetDataLength(m_writeOffset);
    }
}

void VPacket::WriteInteger(uint64_t value, int bytes)
{
    uint8_t b[8];
    for (int i = 0; i < bytes; ++i)
        b[i] = uint8_t(value >> (m_bigEndian ? 8 * (bytes - 1 - i) : 8 * i));
    WriteBytes(b, uint32_t(bytes), false);
}

void VPacket::WriteUInt8(unsigned char value) { WriteBytes(&value, 1, false); }
void VPacket::WriteUInt16(uint16_t value) { WriteInteger(value, 2); }
void VPacket::WriteUInt32(uint32_t value) { WriteInteger(value, 4); }
void VPacket::WriteUInt64(uint64_t value) { WriteInteger(value, 8); }

void VPacket::WriteUInt32At(uint32_t value, uint32_t offset)
{
    uint32_t savedIndex = m_writeIndex, savedOffset = m_writeOffset;
    uint32_t i = 0, count = m_segments.GetCount();
    while (i < count && offset >= SegmentLength(i))
        offset -= SegmentLength(i++);
    if (i >= count) {
        // Past all data: a new segment holds the value at what is left of
        // the offset; the bytes before it are zero, not heap contents.
        uint32_t size = offset > UINT32_MAX - 4 ? UINT32_MAX : offset + 4;
        if (size < kSegmentSize)
            size = kSegmentSize;
        AddSegment(size);
        IBuffer* seg = m_segments[count];
        memset(seg->GetData(), 0, offset);
        seg->SetDataLength(offset);
        i = count;
    }
    m_writeIndex = i;
    m_writeOffset = offset;
    WriteUInt32(value);
    m_writeIndex = savedIndex;
    m_writeOffset = savedOffset;
}

void VPacket::WritePrefix(int kind, uint32_t length)
{
    switch (kind) {
    case LengthUInt32: WriteUInt32(length); break;
    case LengthUInt16: WriteUInt16(uint16_t(length)); break;
    case LengthUInt8: WriteUInt8(uint8_t(length)); break;
    default: break;
    }
}

void VPacket::WriteTerminator(int kind)
{
    if (kind == NulTerminated)
        WriteBytes("", 1, false);
    else if (kind == CrLfTerminated)
        WriteBytes("\r\n", 2, false);
}

void VPacket::WriteData(const void* data, uint32_t length, int kind)
{
    WritePrefix(kind, length);
    if (data)
        WriteBytes(data, length, true);
    WriteTerminator(kind);
}

void VPacket::WriteDataDesc(const VByteRange& range, int kind)
{
    WriteData(range.data, range.length, kind);
}

void VPacket::WriteDataForward(const char* data, uint32_t length, int kind)
{
    WriteData(data, length, kind);
}

void VPacket::WriteString(const char* text, int kind)
{
    WriteDataForward(text, text ? uint32_t(strlen(text)) : 0, kind);
}

void VPacket::WritePacket(IPacket* packet, int kind)
{
    if (!packet || packet == this)
        return;
    VUnknownPointer<IPacketState> state(packet->SaveState());
    packet->ResetRead();
    uint32_t left = packet->GetReadableLength();
    WritePrefix(kind, left);
    VUnknownPointer<IBuffer> seg;
    uint32_t offset = 0;
    while (left && packet->ReadSegment(seg.Receive(), &offset)) {
        uint32_t n = seg->GetDataLength() - offset;
        if (n > left)
            n = left;
        WriteBytes(seg->GetData() + offset, n, true);
        left -= n;
    }
    seg.Reset();
    WriteTerminator(kind);
    packet->RestoreState(state);
}

void VPacket::WriteUtf8String(const VString& text, int kind)
{
    VUnicodeString wide(text);
    WriteUtf8StringN(wide.GetString(), uint32_t(wide.GetLength()), kind);
}

void VPacket::WriteUtf8String(const char* text, int kind)
{
    VUnicodeString wide(text ? text : "", kStringSecure);
    WriteUtf8StringN(wide.GetString(), uint32_t(wide.GetLength()), kind);
}

void VPacket::WriteUtf8String(const VUnicodeString& text, int kind)
{
    WriteUtf8StringN(text.GetString(), uint32_t(text.GetLength()), kind);
}

void VPacket::WriteUtf8String(const wchar_t* text, int kind)
{
    WriteUtf8StringN(text, text ? uint32_t(wcslen(text)) : 0, kind);
}

void VPacket::WriteUtf8StringN(const wchar_t* text, uint32_t count, int kind)
{
    size_t consumed = 0;
    size_t bytes;
    try {
        bytes = count ? VEncodeUTF8(nullptr, 0, text, count, &consumed) : 0;
    } catch (const IllegalSequence&) {
        return;     // nothing at all is written
    }
    if (bytes > UINT32_MAX)
        return;
    VWipedBytes utf8(bytes);
    if (bytes) {
        try {
            VEncodeUTF8(reinterpret_cast<char*>(utf8.data()), bytes, text, count, &consumed);
        } catch (const IllegalSequence&) {
            return;
        }
    }
    WriteData(utf8.data(), uint32_t(bytes), kind);
}

// Ends the current segment so that an inserted buffer follows its data.
void VPacket::CloseSegment()
{
    if (m_writeIndex < m_segments.GetCount() && m_writeOffset != 0) {
        ++m_writeIndex;
        m_writeOffset = 0;
    }
    if (m_writeIndex > m_segments.GetCount())
        m_writeIndex = m_segments.GetCount();
}

void VPacket::InsertSegment(IBuffer* buffer)
{
    uint32_t at = m_writeIndex;
    m_segments.InsertAt(at, AddRefPointer(buffer));
    // A read cursor inside or past the insertion point keeps its bytes.
    if (m_readIndex > at || (m_readIndex == at && m_readOffset > 0))
        ++m_readIndex;
    // The buffer is shared with its owner: later writes go to a segment of
    // the packet's own, never into the buffer's spare room.
    m_writeIndex = at + 1;
    m_writeOffset = 0;
}

void VPacket::WriteBuffer(IBuffer* buffer, int kind)
{
    if (!buffer)
        return;
    WritePrefix(kind, buffer->GetDataLength());
    CloseSegment();
    InsertSegment(buffer);
    WriteTerminator(kind);
}

void VPacket::WriteBufferFrom(IPacket* packet, int kind)
{
    if (!packet || packet == this)
        return;
    WritePrefix(kind, packet->GetTotalLength());
    CloseSegment();
    VUnknownPointer<IPacketState> state(packet->SaveState());
    packet->ResetRead();
    VUnknownPointer<IBuffer> seg;
    uint32_t offset = 0;
    while (packet->ReadSegment(seg.Receive(), &offset))
        WriteBuffer(seg, LengthGiven);
    seg.Reset();
    packet->RestoreState(state);
    WriteTerminator(kind);
}

void VPacket::RecomputeWriteCursor()
{
    for (uint32_t i = m_segments.GetCount(); i-- > 0;) {
        IBuffer* seg = m_segments[i];
        if (seg->GetDataLength() == 0)
            continue;
        if (seg->GetDataLength() >= seg->GetCapacity()) {
            m_writeIndex = i + 1;
            m_writeOffset = 0;
        } else {
            m_writeIndex = i;
            m_writeOffset = seg->GetDataLength();
        }
        return;
    }
    m_writeIndex = 0;
    m_writeOffset = 0;
}

bool VPacket::AdvanceWrite(int n)
{
    if (n > 0) {
        if (m_writeIndex >= m_segments.GetCount()) {
            m_writeIndex = m_segments.GetCount();
            m_writeOffset = 0;
            AddSegment(SizedFor(uint32_t(n)));
        }
        IBuffer* seg = m_segments[m_writeIndex];
        uint32_t room = m_writeOffset < seg->GetCapacity() ? seg->GetCapacity() - m_writeOffset : 0;
        m_writeOffset += uint32_t(n) < room ? uint32_t(n) : room;
        if (seg->GetDataLength() < m_writeOffset)
            seg->SetDataLength(m_writeOffset);
        if (m_writeOffset >= seg->GetCapacity()) {
            ++m_writeIndex;
            m_writeOffset = 0;
        }
        return true;
    }
    if (n == 0)
        return true;
    uint64_t left = uint64_t(-int64_t(n));
    uint32_t index = m_writeIndex, offset = m_writeOffset;
    if (index > m_segments.GetCount())
        index = m_segments.GetCount();
    while (left > offset) {
        if (index == 0)
            return false;
        left -= offset;
        offset = SegmentLength(--index);
    }
    m_writeIndex = index;
    m_writeOffset = offset - uint32_t(left);
    return true;
}

void VPacket::SetWriteToRead()
{
    m_writeIndex = m_readIndex;
    m_writeOffset = m_readOffset;
}

void VPacket::TruncateAtWrite()
{
    uint32_t count = m_segments.GetCount();
    if (m_writeIndex < count)
        m_segments[m_writeIndex]->SetDataLength(m_writeOffset);
    for (uint32_t i = m_writeIndex + 1; i < count; ++i)
        m_segments[i]->SetDataLength(0);
}

void VPacket::AppendSegment(IBuffer* buffer)
{
    if (!buffer)
        return;
    m_segments.Add(AddRefPointer(buffer));
}

IBuffer* VPacket::RemoveFirstSegment()
{
    if (m_segments.GetCount() == 0)
        return nullptr;
    if (m_readIndex == 0 && m_readOffset < SegmentLength(0))
        return nullptr;
    IBuffer* first = m_segments[0].Detach();
    m_segments.RemoveAt(0);
    if (m_readIndex)
        --m_readIndex;
    else
        m_readOffset = 0;
    if (m_writeIndex)
        --m_writeIndex;
    else
        m_writeOffset = 0;
    return first;
}

bool VPacket::EqualsPacket(IPacket* other)
{
    if (!other)
        return false;
    if (other == this)
        return true;
    Cursors mine = SaveCursors();
    m_readLimit = kNoLimit;
    VUnknownPointer<IPacketState> state(other->SaveState());
    bool equal = true;
    VUnknownPointer<IBuffer> seg;
    uint32_t offset = 0;
    while (equal && other->ReadSegment(seg.Receive(), &offset)) {
        const uint8_t* theirs = seg->GetData() + offset;
        uint32_t n = seg->GetDataLength() - offset;
        if (n > GetReadableLength()) {
            equal = false;
        } else {
            MoveField(n, [&](const uint8_t* run, uint32_t len) {
                if (memcmp(run, theirs, len) != 0)
                    equal = false;
                theirs += len;
            });
        }
    }
    seg.Reset();
    if (equal && GetReadableLength() != 0)
        equal = false;
    other->RestoreState(state);
    RestoreCursors(mine);
    return equal;
}
