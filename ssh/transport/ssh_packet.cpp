#include "ssh/transport/ssh_packet.h"

#include <crypto++/integer.h>

#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/base/small_utils.h"
#include "foundation/base/wipe.h"
#include "foundation/text/utf8_strings.h"
#include "foundation/runtime/debug_output.h"
#include "foundation/text/hex_dump.h"
#include "config/crypto/random_source.h"
#include "ssh/transport/remote_capabilities.h"

namespace SSH2 {

namespace {

const int32_t kDefaultSlack = 1024;
const char kMask[] = "XXXXXXXX";

}  // namespace

// ---- SSHBuffer

SSHBuffer::SSHBuffer()
    : m_data(nullptr), m_readPosition(0), m_length(0), m_capacity(0), m_ownsMemory(false)
{
}

SSHBuffer::~SSHBuffer()
{
    Free();
}

void SSHBuffer::Attach(void* memory, int32_t length)
{
    Free();
    m_data = static_cast<unsigned char*>(memory);
    m_length = m_capacity = length;
    m_readPosition = 0;
    m_ownsMemory = false;
}

bool SSHBuffer::Allocate(int32_t capacity)
{
    Free();
    if (capacity > 0) {
        m_data = static_cast<unsigned char*>(malloc(capacity));
        if (!m_data)
            return false;
    }
    m_capacity = capacity > 0 ? capacity : 0;
    m_ownsMemory = true;
    m_length = m_readPosition = 0;
    return true;
}

void SSHBuffer::Free()
{
    if (m_ownsMemory)
        free(m_data);
    m_data = nullptr;
    m_capacity = m_length = m_readPosition = 0;
    m_ownsMemory = false;
}

void SSHBuffer::Discard(int32_t n)
{
    if (n < 0)
        n = m_readPosition;
    if (n > m_length)
        n = m_length;
    if (n <= 0)
        return;
    memmove(m_data, m_data + n, m_length - n);
    m_length -= n;
    m_readPosition = m_readPosition > n ? m_readPosition - n : 0;
}

void SSHBuffer::Reset(void* memory, int32_t size)
{
    Free();
    if (memory)
        Attach(memory, size), m_length = 0;
    else
        Allocate(size);
}

// ---- SSHPacket: construction

SSHPacket::SSHPacket()
    : m_packetLength(-1), m_paddingLength(0), m_type(0), m_typeKnown(false), m_slack(kDefaultSlack),
      m_noThrowDepth(0), m_bigEndian(true), m_secure(false), m_cookie(0)
{
}

SSHPacket::SSHPacket(const void* data, int32_t length) : SSHPacket()
{
    Attach(const_cast<void*>(data), length);
}

SSHPacket::SSHPacket(int32_t capacity, bool secure) : SSHPacket()
{
    m_secure = secure;
    Allocate(capacity);
}

SSHPacket::SSHPacket(const SSHPacket& other) : SSHPacket()
{
    Assign(other);
}

SSHPacket::~SSHPacket()
{
    WipeAndFree();
    m_sink.Reset();
    m_attached.Reset();
}

void SSHPacket::WipeAndFree()
{
    // Bytes in memory the packet does not own belong to someone else.
    if (m_secure && m_ownsMemory && m_data)
        WipeBytes(m_data, m_capacity);
    Free();
}

void SSHPacket::Assign(const SSHPacket& other)
{
    if (this == &other)
        return;
    WipeAndFree();
    m_secure = other.m_secure;
    Allocate(other.m_capacity);
    if (other.m_length > 0)
        memcpy(m_data, other.m_data, other.m_length);
    m_length = other.m_length;
    m_readPosition = other.m_readPosition;
    m_packetLength = other.m_packetLength;
    m_paddingLength = other.m_paddingLength;
    m_type = other.m_type;
    m_typeKnown = other.m_typeKnown;
    m_slack = other.m_slack;
    m_noThrowDepth = 0;
    m_bigEndian = true;
    m_sink.Reset();
    m_attached.Reset();
}

bool SSHPacket::AttachBuffer(IBuffer* buffer)
{
    if (!buffer || (m_data && m_ownsMemory))
        return false;
    m_attached = AddRefPointer(buffer);
    m_data = buffer->GetData();
    m_length = (int32_t)buffer->GetDataLength();
    m_capacity = (int32_t)buffer->GetCapacity();
    m_readPosition = 0;
    m_ownsMemory = false;
    return true;
}

void SSHPacket::SetCompletionSink(IPacketSentSink* sink, uint32_t cookie)
{
    VUnknownPointer<IPacketSentSink> held = AddRefPointer(sink);
    std::swap(m_sink, held);
    m_cookie = cookie;
}

void SSHPacket::NotifySent()
{
    if (m_sink)
        m_sink->OnPacketSent(this, m_cookie);
}

// ---- Failures and growth

bool SSHPacket::Fail()
{
    if (m_noThrowDepth > 0)
        return false;
    throw SSHPacketError();
}

bool SSHPacket::Grow(int32_t n, bool exact)
{
    if (n < 0)
        return Fail();
    if (m_capacity - m_length >= n)
        return true;
    if (!IsGrowable())
        return Fail();
    int64_t size = (int64_t)m_length + n + (exact ? 0 : m_slack);
    if (size > INT32_MAX)
        return Fail();
    unsigned char* block = static_cast<unsigned char*>(malloc((size_t)size));
    if (!block)
        throw std::bad_alloc();
    if (m_length > 0)
        memcpy(block, m_data, m_length);
    if (m_data) {
        if (m_secure)
            WipeBytes(m_data, m_capacity);
        free(m_data);
    }
    m_data = block;
    m_capacity = (int32_t)size;
    m_ownsMemory = true;
    return true;
}

bool SSHPacket::Reserve(int32_t n)
{
    return Grow(n, false);
}

bool SSHPacket::ReserveExact(int32_t n)
{
    return Grow(n, true);
}

bool SSHPacket::NeedBytes(int64_t n)
{
    if (n < 0 || n > (int64_t)(m_length - m_readPosition))
        return Fail();
    return true;
}

// ---- Position

bool SSHPacket::SetLength(int32_t n)
{
    if (n < 0 || n > m_capacity)
        return Fail();
    m_length = n;
    if (m_readPosition > n)
        m_readPosition = n;
    return true;
}

bool SSHPacket::SetReadPosition(int32_t n)
{
    if (n < 0 || n > m_length)
        return Fail();
    m_readPosition = n;
    return true;
}

bool SSHPacket::Unget(int32_t n)
{
    if (n == -1) {
        m_readPosition = 0;
        return true;
    }
    if (n < 0 || n > m_readPosition)
        return Fail();
    m_readPosition -= n;
    return true;
}

void SSHPacket::Reset()
{
    m_length = 0;
    m_readPosition = 0;
    m_packetLength = -1;
    m_paddingLength = 0;
    m_type = 0;
    m_typeKnown = false;
}

bool SSHPacket::Recycle(int32_t maxCapacity)
{
    if (!m_ownsMemory || m_capacity > maxCapacity || m_secure || m_sink || m_attached || m_noThrowDepth)
        return false;
    if (!HoldsOnlyReference(this))
        return false;
    Reset();
    m_slack = kDefaultSlack;
    m_bigEndian = true;
    m_cookie = 0;
    return true;
}

// ---- Readers

bool SSHPacket::GetByte(unsigned char& value)
{
    if (!NeedBytes(1))
        return false;
    value = m_data[m_readPosition++];
    return true;
}

bool SSHPacket::GetBoolean(bool& value)
{
    unsigned char b;
    if (!GetByte(b))
        return false;
    value = b != 0;
    return true;
}

bool SSHPacket::GetUInt16(uint16_t& value)
{
    if (!NeedBytes(2))
        return false;
    const unsigned char* p = m_data + m_readPosition;
    value = m_bigEndian ? (uint16_t)((p[0] << 8) | p[1]) : (uint16_t)((p[1] << 8) | p[0]);
    m_readPosition += 2;
    return true;
}

bool SSHPacket::GetUInt32(uint32_t& value)
{
    if (!NeedBytes(4))
        return false;
    const unsigned char* p = m_data + m_readPosition;
    value = ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
    m_readPosition += 4;
    return true;
}

bool SSHPacket::GetUInt64(uint64_t& value)
{
    if (!NeedBytes(8))
        return false;
    uint64_t v = 0;
    for (int i = 0; i < 8; i++)
        v = (v << 8) | m_data[m_readPosition + i];
    value = v;
    m_readPosition += 8;
    return true;
}

bool SSHPacket::GetRawBytes(void* out, int32_t n)
{
    if (!NeedBytes(n))
        return false;
    if (n > 0)
        memcpy(out, m_data + m_readPosition, n);
    m_readPosition += n;
    return true;
}

bool SSHPacket::GetBytesPointer(const char*& pointer, int32_t n)
{
    if (!NeedBytes(n))
        return false;
    pointer = reinterpret_cast<const char*>(m_data + m_readPosition);
    m_readPosition += n;
    return true;
}

// The uint32 length of a string, checked against what remains.
bool SSHPacket::ReadLength(uint32_t& n)
{
    if (!GetUInt32(n))
        return false;
    return NeedBytes(n);
}

bool SSHPacket::GetString(VString& value)
{
    uint32_t n;
    if (!ReadLength(n))
        return false;
    value = VString(reinterpret_cast<const char*>(m_data + m_readPosition), (int)n,
                    m_secure ? kStringSecure : kStringNormal);
    m_readPosition += n;
    return true;
}

bool SSHPacket::GetStringToBuffer(IBuffer* buffer)
{
    uint32_t n;
    if (!ReadLength(n))
        return false;
    buffer->SetDataLength(0);
    buffer->Append(m_data + m_readPosition, n, 0);
    m_readPosition += n;
    return true;
}

bool SSHPacket::GetShortString(VString& value)
{
    uint16_t n;
    if (!GetUInt16(n) || !NeedBytes(n))
        return false;
    value = VString(reinterpret_cast<const char*>(m_data + m_readPosition), (int)n,
                    m_secure ? kStringSecure : kStringNormal);
    m_readPosition += n;
    return true;
}

bool SSHPacket::GetStringInto(void* out, uint32_t& n, uint32_t max)
{
    if (!ReadLength(n))
        return false;
    if (n > 0 && m_data[m_readPosition] == 0) {
        m_readPosition++;
        n--;
    }
    if (n > max)
        return Fail();
    memcpy(out, m_data + m_readPosition, n);
    m_readPosition += n;
    return true;
}

bool SSHPacket::GetStringBounded(void* out, uint32_t& n, uint32_t max)
{
    const int32_t start = m_readPosition;
    if (!ReadLength(n))
        return false;
    if (n > max) {
        m_readPosition = start;
        return Fail();
    }
    memcpy(out, m_data + m_readPosition, n);
    m_readPosition += n;
    return true;
}

bool SSHPacket::GetMpint(CryptoPP::Integer& value)
{
    uint32_t n;
    if (!ReadLength(n))
        return false;
    try {
        value.Decode(m_data + m_readPosition, n, CryptoPP::Integer::UNSIGNED);
    } catch (const CryptoPP::Exception&) {
        return false;
    }
    m_readPosition += n;
    return true;
}

bool SSHPacket::GetMpintToBuffer(IBuffer* buffer)
{
    uint32_t n;
    if (!ReadLength(n))
        return false;
    const unsigned char* p = m_data + m_readPosition;
    m_readPosition += n;
    if (n > 0 && p[0] == 0) {
        p++;
        n--;
    }
    buffer->SetDataLength(0);
    buffer->Append(p, n, 0);
    return true;
}

bool SSHPacket::GetStringAsPacket(SSHPacket& other)
{
    uint32_t n;
    if (!ReadLength(n))
        return false;
    other.WipeAndFree();
    other.Attach(m_data + m_readPosition, (int32_t)n);
    other.m_secure = m_secure;
    other.m_packetLength = -1;
    other.m_type = 0;
    other.m_typeKnown = false;
    other.m_paddingLength = 0;
    m_readPosition += n;
    return true;
}

bool SSHPacket::GetUtf8String(VUnicodeString& value, bool sanitize)
{
    uint32_t n;
    if (!ReadLength(n))
        return false;
    const char* p = reinterpret_cast<const char*>(m_data + m_readPosition);
    m_readPosition += n;
    size_t consumed = 0;
    VUnicodeString text = Utf8ToUnicode(p, n, &consumed);
    if (consumed != n) {
        value = VUnicodeString();
        return false;
    }
    if (sanitize) {
        for (int i = 0; i < text.GetLength(); i++) {
            wchar_t c = text[i];
            if (c != L'\r' && c != L'\n' && c != L'\t' && !iswprint((wint_t)c))
                text.SetAt(i, L' ');
        }
    }
    value = text;
    return true;
}

bool SSHPacket::GetMessageType(unsigned char& type)
{
    if (!m_typeKnown && !GetByte(m_type))
        return false;
    m_typeKnown = true;
    type = m_type;
    return true;
}

bool SSHPacket::GetPacketLength(uint32_t& length)
{
    if (m_packetLength == -1) {
        uint32_t n;
        if (!GetUInt32(n))
            return false;
        m_packetLength = (int32_t)n;
    }
    length = (uint32_t)m_packetLength;
    return true;
}

bool SSHPacket::GetPacketHeader(uint32_t& length, unsigned char& padding)
{
    if (m_packetLength == -1) {
        if (!NeedBytes(5))
            return false;
        uint32_t n;
        GetUInt32(n);
        GetByte(m_paddingLength);
        m_packetLength = (int32_t)n;
    }
    length = (uint32_t)m_packetLength;
    padding = m_paddingLength;
    return true;
}

int32_t SSHPacket::GetPayloadLength() const
{
    if (m_packetLength != -1)
        return m_packetLength - m_paddingLength - 1;
    return m_length - 5;
}

int32_t SSHPacket::GetMissingBytes() const
{
    int64_t missing = (int64_t)m_packetLength + 4 - m_length;
    return missing > 0 ? (int32_t)missing : 0;
}

// ---- Writers

bool SSHPacket::PutByte(unsigned char value)
{
    if (!Reserve(1))
        return false;
    m_data[m_length++] = value;
    return true;
}

bool SSHPacket::PutBoolean(bool value)
{
    return PutByte(value ? 1 : 0);
}

bool SSHPacket::PutUInt16(uint16_t value)
{
    unsigned char b[2];
    if (m_bigEndian) {
        b[0] = (unsigned char)(value >> 8);
        b[1] = (unsigned char)value;
    } else {
        b[0] = (unsigned char)value;
        b[1] = (unsigned char)(value >> 8);
    }
    return PutRawBytes(b, 2);
}

bool SSHPacket::PutUInt32(uint32_t value)
{
    const unsigned char b[4] = {(unsigned char)(value >> 24), (unsigned char)(value >> 16),
                                (unsigned char)(value >> 8), (unsigned char)value};
    return PutRawBytes(b, 4);
}

bool SSHPacket::PutUInt64(uint64_t value)
{
    return PutUInt32((uint32_t)(value >> 32)) && PutUInt32((uint32_t)value);
}

bool SSHPacket::PutRawBytes(const void* data, int32_t n)
{
    if (!Reserve(n))
        return false;
    if (n > 0)
        memcpy(m_data + m_length, data, n);
    m_length += n;
    return true;
}

bool SSHPacket::PutZeroBytes(int32_t n)
{
    if (!Reserve(n))
        return false;
    if (n > 0)
        memset(m_data + m_length, 0, n);
    m_length += n;
    return true;
}

bool SSHPacket::PutRandomBytes(int32_t n)
{
    if (n == -1)
        n = m_capacity - m_length;
    else if (!Reserve(n))
        return false;
    if (n < 0)
        return Fail();
    VUnknownPointer<IRandomSource> source(GetSharedRandomSource());
    if (!source)
        return Fail();
    bool ok = source->GetBytes(m_data + m_length, (unsigned)n);
    source.Reset();
    if (!ok)
        return Fail();
    m_length += n;
    return true;
}

bool SSHPacket::PutStringBytes(const void* data, int32_t n)
{
    if (n < 0 || n > INT32_MAX - 4)
        return Fail();
    if (!Reserve(n + 4))
        return false;
    PutUInt32((uint32_t)n);
    return PutRawBytes(data, n);
}

bool SSHPacket::PutString(const VString& value)
{
    return PutStringBytes(value.GetString(), value.GetLength());
}

bool SSHPacket::PutCString(const char* text)
{
    return PutStringBytes(text ? text : "", text ? (int32_t)strlen(text) : 0);
}

bool SSHPacket::PutPacketAsString(const SSHPacket& other)
{
    return PutStringBytes(other.m_data, other.m_length);
}

bool SSHPacket::PutUtf8String(const wchar_t* text, IRemoteCapabilities* caps)
{
    if (!text)
        text = L"";
    if (caps && !caps->SendsValidUtf8())
        return PutString(VString(text, m_secure ? kStringSecure : kStringNormal));
    VString utf8 = UnicodeToUtf8(text, wcslen(text));
    if (m_secure)
        utf8.MakeSecure();
    return PutString(utf8);
}

bool SSHPacket::PutMpintBytes(const void* magnitude, int32_t n)
{
    const unsigned char* p = static_cast<const unsigned char*>(magnitude);
    while (n > 0 && *p == 0) {
        p++;
        n--;
    }
    if (n <= 0)
        return PutUInt32(0);
    if (p[0] & 0x80) {
        if (!Reserve(n + 5))
            return false;
        PutUInt32((uint32_t)n + 1);
        PutByte(0);
        return PutRawBytes(p, n);
    }
    return PutStringBytes(p, n);
}

bool SSHPacket::PutMpint(const CryptoPP::Integer& value)
{
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(value.MinEncodedSize(CryptoPP::Integer::UNSIGNED));
        value.Encode(bytes.data(), bytes.size(), CryptoPP::Integer::UNSIGNED);
    } catch (const CryptoPP::Exception&) {
        return false;
    }
    bool ok = PutMpintBytes(bytes.data(), (int32_t)bytes.size());
    if (m_secure)
        WipeBytes(bytes.data(), bytes.size());
    return ok;
}

bool SSHPacket::PutMessageType(unsigned char type)
{
    if (!PutByte(type))
        return false;
    m_type = type;
    m_typeKnown = true;
    m_packetLength = -1;
    m_paddingLength = 0;
    return true;
}

bool SSHPacket::BeginMessage(unsigned char type)
{
    if (!Reserve(6))
        return false;
    memset(m_data + m_length, 0, 5);
    m_length += 5;
    m_data[m_length++] = type;
    m_type = type;
    m_typeKnown = true;
    m_packetLength = -1;
    m_paddingLength = 0;
    return true;
}

void SSHPacket::SetHeader(uint32_t packetLength, unsigned char paddingLength)
{
    if (m_capacity < 5 && !ReserveExact(5 - m_length))
        return;
    m_data[0] = (unsigned char)(packetLength >> 24);
    m_data[1] = (unsigned char)(packetLength >> 16);
    m_data[2] = (unsigned char)(packetLength >> 8);
    m_data[3] = (unsigned char)packetLength;
    m_data[4] = paddingLength;
    if (m_length < 5)
        m_length = 5;
    m_packetLength = (int32_t)packetLength;
    m_paddingLength = paddingLength;
}

// ---- Feeding

int32_t SSHPacket::Feed(const void* data, int32_t n)
{
    SSHPacketNoThrowGuard guard(*this);
    const unsigned char* p = static_cast<const unsigned char*>(data);
    int32_t consumed = 0;
    if (m_capacity < 4 && !ReserveExact(4 - m_length))
        return 0;
    while (consumed < n) {
        if (m_packetLength == -1 && m_length == 0) {
            // Lengths stay below 16 MiB, so a message starts with 0x00.
            while (consumed < n && p[consumed] != 0)
                consumed++;
            if (consumed == n)
                break;
        }
        int64_t need = m_packetLength == -1 ? 4 - m_length : (int64_t)m_packetLength + 4 - m_length;
        if (need <= 0)
            break;
        int32_t take = (int32_t)(need < n - consumed ? need : n - consumed);
        memcpy(m_data + m_length, p + consumed, take);
        m_length += take;
        consumed += take;
        if (m_packetLength == -1 && m_length == 4) {
            m_packetLength = (int32_t)(((uint32_t)m_data[0] << 24) | ((uint32_t)m_data[1] << 16) |
                                       ((uint32_t)m_data[2] << 8) | m_data[3]);
            m_readPosition = 0;
            const int32_t size = m_packetLength + 4;
            if (m_capacity < size) {
                unsigned char* block = static_cast<unsigned char*>(malloc(size));
                if (!block)
                    throw std::bad_alloc();
                memcpy(block, m_data, 4);
                if (m_secure)
                    WipeBytes(m_data, m_capacity);
                if (m_ownsMemory)
                    free(m_data);
                m_data = block;
                m_capacity = size;
                m_ownsMemory = true;
            }
        }
    }
    return consumed;
}

// ---- Dumps

void SSHPacket::Dump(VString& text)
{
    text = FormatHexDump(m_data, (unsigned)m_length, true);
}

void SSHPacket::LogText(IDebugOutput* output)
{
    LogDump(1, "%1", output);
}

void SSHPacket::LogDump(int level, const char* format, IDebugOutput* output)
{
    if (!output)
        return;
    IDebugControl* control = QueryHeldInterface<IDebugControl>(output, IID_IDebugControl);
    if (control && control->GetDebugLevel() < level)
        return;
    VString text;
    Dump(text);
    if (control && control->GetDebugLevel() > 15)
        TraceOutput(format, text.GetString());
    output->Print(level, format, text.GetString());
}

namespace {

// A 128-byte packet that starts with the original's 5 header bytes.
void StartMaskedCopy(SSHPacket& copy, const unsigned char* header, int32_t length, bool ssh2,
                     unsigned char type)
{
    if (ssh2)
        copy.BeginMessage(type);
    else
        copy.PutMessageType(type);
    if (ssh2)
        memcpy(copy.GetPointerAt(0), header, length < 5 ? length : 5);
}

}  // namespace

void SSHPasswordPacket::Dump(VString& text)
{
    SSHPacketNoThrowGuard guard(*this);
    SSHPacket copy(128, false);
    const int32_t saved = m_readPosition;
    if (m_length >= 6) {
        StartMaskedCopy(copy, m_data, m_length, true, m_data[5]);
        m_readPosition = 6;
        VString user, service, method;
        bool change = false;
        if (GetString(user) && GetString(service) && GetString(method) && GetBoolean(change)) {
            copy.PutString(user);
            copy.PutString(service);
            copy.PutString(method);
            copy.PutBoolean(change);
            copy.PutCString(kMask);
            if (change)
                copy.PutCString(kMask);
        }
    }
    m_readPosition = saved;
    copy.SSHPacket::Dump(text);
}

void SSH1PasswordPacket::Dump(VString& text)
{
    SSHPacketNoThrowGuard guard(*this);
    SSHPacket copy(128, false);
    if (m_length >= 1) {
        copy.PutMessageType(m_data[0]);
        copy.PutCString(kMask);
    }
    copy.SSHPacket::Dump(text);
}

void SSHKeyboardInteractivePacket::Dump(VString& text)
{
    SSHPacketNoThrowGuard guard(*this);
    SSHPacket copy(128, false);
    const int32_t saved = m_readPosition;
    if (m_length >= 6) {
        StartMaskedCopy(copy, m_data, m_length, true, m_data[5]);
        m_readPosition = 6;
        uint32_t count = 0;
        if (GetUInt32(count)) {
            copy.PutUInt32(count);
            VString response;
            for (uint32_t i = 0; i < count && GetString(response); i++)
                copy.PutCString(kMask);
            response.Empty();
        }
    }
    m_readPosition = saved;
    copy.SSHPacket::Dump(text);
}

}  // namespace SSH2
