/*
 * Builds the Zmodem byte streams a sender writes (hex and binary headers, data subpackets, the
 * cancel sequence) and parses headers and subpackets back out of a TermDataBuffer. When writing,
 * bytes go through one escaping rule, and SubpacketWriter carries its CRC and escaped length from
 * one Append to the next until End closes the subpacket and resets both. When reading, ReadHeader
 * and ReadSubpacket draw on Next, which drops flow control, and Decoded, which undoes escapes and
 * spots a cancel. The reader keeps no partly parsed frame: after Incomplete the next call starts
 * parsing afresh from wherever the buffer then stands.
 */
#include "halyard/transfers/zmodem_frame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "halyard/streams/term_data_buffer.h"

namespace Halyard {
namespace Zmodem {

namespace {

// Remainders for each byte value. The CRC-16 is shifted left from the top bit, the CRC-32 right
// from the bottom bit, so their update loops differ too. For example crc16[1] is 0x1021 and
// crc32[128] is 0xEDB88320: seven plain shifts, then one with the polynomial.
struct Tables {
    uint16_t crc16[256];
    uint32_t crc32[256];
    Tables()
    {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i << 8;
            for (int k = 0; k < 8; ++k)
                c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
            // Bits shifted above the sixteenth stay in c during the loop; only bit 15 is ever
            // tested, and the cast cuts them off.
            crc16[i] = static_cast<uint16_t>(c);
            uint32_t d = i;
            for (int k = 0; k < 8; ++k)
                d = (d & 1) ? (d >> 1) ^ 0xEDB88320u : d >> 1;
            crc32[i] = d;
        }
    }
};

const Tables& CrcTables()
{
    // Built on the first call, and initialised once even if several threads arrive together.
    static const Tables tables;
    return tables;
}

const uint8_t CAN = 0x18;

// Takes lower-case digits only. Anything else gives 0x10, one more than a digit can be, which
// ReadHex recognises as bad.
int HexValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0x10;
}

}  // namespace

uint16_t Crc16(const uint8_t* data, size_t length, uint16_t crc)
{
    const Tables& t = CrcTables();
    for (size_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>(t.crc16[((crc >> 8) ^ data[i]) & 0xFF] ^ (crc << 8));
    return crc;
}

// Works on the raw register, so calls can be chained over pieces of data. The caller starts with
// 0xFFFFFFFF and inverts the final result, as Crc32 does.
uint32_t Crc32Update(const uint8_t* data, size_t length, uint32_t crc)
{
    const Tables& t = CrcTables();
    for (size_t i = 0; i < length; ++i)
        crc = t.crc32[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t Crc32(const uint8_t* data, size_t length) { return ~Crc32Update(data, length, 0xFFFFFFFFu); }

// Eight CANs exceed the run of five that Reader takes as a cancel. The string ends in a NUL that
// is part of it, so it must be sent by its size: 19 bytes.
std::string CancelSequence()
{
    std::string s(8, static_cast<char>(CAN));
    s.append(10, '\b');
    s.push_back('\0');
    return s;
}

// The byte after ZDLE. Every other escaped byte has bit 6 clear: setting it
// is the same as flipping it.
static char EscapedForm(uint8_t byte)
{
    // These two already have bit 6 set, so the general rule would leave them unchanged; they have
    // letters of their own.
    if (byte == 0x7F || byte == 0xFF)
        return byte == 0x7F ? 'l' : 'm';
    return static_cast<char>(byte | 0x40);
}

// The 0x10, 0x11 and 0x13 tests ignore bit 7, so 0x91 is escaped like 0x11, while 0x98 is escaped
// only under escapeControl. XON and XOFF must be escaped because Reader::Next discards them when
// they come raw.
bool NeedsEscape(uint8_t byte, const Escaping& escaping)
{
    uint8_t low = byte & 0x7F;
    if (low >= 0x20)
        return low == 0x7F && escaping.encodeDel;
    return escaping.escapeControl || low == 0x10 || low == 0x11 || low == 0x13 || byte == 0x18;
}

void Escape(uint8_t byte, const Escaping& escaping, std::string* out)
{
    if (!NeedsEscape(byte, escaping)) {
        out->push_back(static_cast<char>(byte));
        return;
    }
    out->push_back(static_cast<char>(ZDLE));
    out->push_back(EscapedForm(byte));
}

// The value goes least significant byte first: 0x01020304 becomes 04 03 02 01. Both header readers
// rely on this order.
static void HeaderBytes(uint8_t type, uint32_t value, uint8_t bytes[5])
{
    bytes[0] = type;
    for (int i = 0; i < 4; ++i)
        bytes[1 + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::string HexHeader(uint8_t type, uint32_t value)
{
    uint8_t b[5];
    HeaderBytes(type, value, b);
    char text[32];
    std::snprintf(text, sizeof text, "**%cB%02x%02x%02x%02x%02x%04x\r\n%c", ZDLE, b[0], b[1], b[2], b[3], b[4],
                  Crc16(b, 5), XON);
    // The length is fixed: 4 bytes of prefix, 14 hex digits, CR, LF and XON. Changing the format
    // means changing this number and the check of the text array's size.
    return std::string(text, 21);
}

// A finished CRC, escaped: CRC-32 least significant byte first, CRC-16 most.
static void AppendCrc(uint32_t crc, bool crc32, const Escaping& escaping, std::string* out)
{
    if (crc32) {
        for (int i = 0; i < 4; ++i)
            Escape(static_cast<uint8_t>(crc >> (8 * i)), escaping, out);
    } else {
        Escape(static_cast<uint8_t>(crc >> 8), escaping, out);
        Escape(static_cast<uint8_t>(crc), escaping, out);
    }
}

std::string BinaryHeader(uint8_t type, uint32_t value, bool crc32, const Escaping& escaping)
{
    uint8_t b[5];
    HeaderBytes(type, value, b);
    std::string out = "*";
    out.push_back(static_cast<char>(ZDLE));
    out.push_back(crc32 ? 'C' : 'A');
    // Only the wire form is escaped; the CRC below is taken over the five plain bytes.
    for (uint8_t byte : b)
        Escape(byte, escaping, &out);
    AppendCrc(crc32 ? Crc32(b, 5) : Crc16(b, 5), crc32, escaping, &out);
    return out;
}

std::string DataSubpacket(const uint8_t* data, size_t length, uint8_t end, bool crc32, const Escaping& escaping)
{
    std::string out;
    SubpacketWriter writer(crc32, escaping);
    // With no limit Append has room for every byte escaped, so it takes all the data and its
    // result can be ignored.
    writer.Append(data, length, SIZE_MAX, &out);
    writer.End(end, &out);
    return out;
}

SubpacketWriter::SubpacketWriter(bool crc32, const Escaping& escaping)
    : m_crc32(crc32), m_escaping(escaping), m_crc(crc32 ? 0xFFFFFFFFu : 0)
{
    for (unsigned byte = 0; byte < 256; ++byte) {
        uint8_t b = static_cast<uint8_t>(byte);
        // Zero can mark "send as it is" because no escaped form is zero: each has bit 6 set.
        m_form[b] = NeedsEscape(b, escaping) ? static_cast<uint8_t>(EscapedForm(b)) : 0;
    }
}

// Encodes until the input ends or p reaches stop, and reports in taken how much input was used.
// Stop is checked only before a byte, so an escape may end one past it. The caller must provide
// two output bytes per input byte.
template <bool Crc32>
char* SubpacketWriter::Escaped(const uint8_t* data, size_t length, char* p, const char* stop, size_t* taken)
{
    const Tables& t = CrcTables();
    uint32_t crc = m_crc;
    size_t i = 0;
    for (; i < length && p < stop; ++i) {
        uint8_t byte = data[i];
        if (Crc32)
            crc = t.crc32[(crc ^ byte) & 0xFF] ^ (crc >> 8);
        else
            crc = (t.crc16[((crc >> 8) ^ byte) & 0xFF] ^ (crc << 8)) & 0xFFFF;
        // Two bytes are always written; the second counts only for an
        // escape. No branch: in random data the escapes come at random.
        uint8_t form = m_form[byte];
        p[0] = static_cast<char>(form ? ZDLE : byte);
        p[1] = static_cast<char>(form);
        // 0x18 writes 18 58 and advances by two; 'A' writes 41 00 and advances by one, so the next
        // byte overwrites the 00, or Append's final resize cuts it off.
        p += 1 + (form != 0);
    }
    m_crc = crc;
    *taken = i;
    return p;
}

// The limit counts escaped bytes over the whole subpacket, not just this call. The result is the
// number of input bytes taken, and the caller has to offer the rest again.
size_t SubpacketWriter::Append(const uint8_t* data, size_t length, size_t limit, std::string* out)
{
    size_t start = out->size();
    // Room for the worst case, every byte escaped, then cut.
    out->resize(start + 2 * length);
    // Taken after the resize, which may move the string's storage.
    char* p = &(*out)[0] + start;
    // An escape can carry m_length one past the limit, for example from 1023 to 1025 with a limit
    // of 1024. The comparison keeps the unsigned subtraction from wrapping then.
    size_t room = limit > m_length ? std::min(limit - m_length, 2 * length) : 0;
    size_t taken = 0;
    char* e = m_crc32 ? Escaped<true>(data, length, p, p + room, &taken)
                      : Escaped<false>(data, length, p, p + room, &taken);
    m_length += static_cast<size_t>(e - p);
    out->resize(start + static_cast<size_t>(e - p));
    return taken;
}

void SubpacketWriter::End(uint8_t end, std::string* out)
{
    out->push_back(static_cast<char>(ZDLE));
    out->push_back(static_cast<char>(end));
    // The end byte is covered by the CRC, the ZDLE before it is not.
    uint32_t crc = m_crc32 ? ~Crc32Update(&end, 1, m_crc) : Crc16(&end, 1, static_cast<uint16_t>(m_crc));
    AppendCrc(crc, m_crc32, m_escaping, out);
    m_crc = m_crc32 ? 0xFFFFFFFFu : 0;
    m_length = 0;
}

// --- reading ---

int Reader::Next(TermDataBuffer& buffer)
{
    uint8_t b;
    while (buffer.ReadByte(&b)) {
        // XON and XOFF, with or without bit 7, can be slipped in by the line anywhere, even
        // between a ZDLE and its partner, so they are dropped before any decoding.
        if (b != 0x11 && b != 0x13 && b != 0x91 && b != 0x93)
            return b;
    }
    return -1;
}

// Returns a plain byte, a subpacket end as 0x100 plus its byte, or one of the special codes. With
// frameEnds false, the end bytes count as illegal escapes.
int Reader::Decoded(TermDataBuffer& buffer, bool frameEnds)
{
    int c = Next(buffer);
    if (c < 0)
        return kNone;
    if (c != ZDLE)
        return c;
    // A run of CAN: five, or exactly four and another byte, is the peer's cancel.
    int run = 1;
    while ((c = Next(buffer)) == CAN) {
        if (++run == 5)
            return kCancel;
    }
    // Four CANs at the end of the input are not decided yet; the byte after them is needed.
    if (c < 0)
        return kNone;
    // A run of two or three counts as a single ZDLE: 18 18 58 decodes to 0x18.
    if (run == 4)
        return kCancel;
    if (frameEnds && c >= ZCRCE && c <= ZCRCW)
        return 0x100 | c;
    if (c == 'l')
        return 0x7F;
    if (c == 'm')
        return 0xFF;
    if (!(c & 0x20))
        return c ^ 0x40;
    return kIllegal;
}

ReadResult Reader::ReadHeader(TermDataBuffer& buffer, Header* header)
{
    for (;;) {
        int c = Next(buffer);
        if (c < 0)
            return ReadResult::Incomplete;
        if (c != ZDLE) {
            // A receiver asking for Xmodem or Ymodem sends 'C' or NAK. m_fellBack tells this apart
            // from a real cancel, since both return Cancelled. A 'C' right after ZDLE never gets
            // here; it announces a CRC-32 header.
            if (m_watchFallback && (c == 'C' || c == 0x15)) {
                m_fellBack = true;
                return ReadResult::Cancelled;
            }
            continue;
        }
        int run = 1;
        while ((c = Next(buffer)) == CAN) {
            if (++run == 5)
                return ReadResult::Cancelled;
        }
        if (c < 0)
            return ReadResult::Incomplete;
        if (run == 4)
            return ReadResult::Cancelled;
        if (c == 'B')
            return ReadHex(buffer, header);
        if (c == 'A' || c == 'C')
            return ReadBinary(buffer, c == 'C', header);
    }
}

ReadResult Reader::ReadHex(TermDataBuffer& buffer, Header* header)
{
    uint8_t b[7];
    bool badDigit = false;
    for (uint8_t& byte : b) {
        int hi = Next(buffer);
        int lo = hi < 0 ? -1 : Next(buffer);
        if (lo < 0)
            return ReadResult::Incomplete;
        byte = static_cast<uint8_t>(HexValue(hi) * 16 + HexValue(lo));
        // Remembered separately because the sum above hides a bad digit: "g5" would come out as
        // 0x05.
        badDigit = badDigit || HexValue(hi) > 15 || HexValue(lo) > 15;
    }
    // CR, LF (lrzsz sets bit 7 of it) and the XON; a shell after the
    // transfer would show what was left of them.
    int c = Next(buffer);
    if (c >= 0 && (c & 0x7F) == '\r')
        c = Next(buffer);
    if (c >= 0 && (c & 0x7F) == '\n')
        c = Next(buffer);
    // Next has already skipped the XON, so this byte belongs to whatever follows the header.
    // Running out of input in this tail does not make the header Incomplete.
    if (c >= 0 && (c & 0x7F) != 0x11)
        buffer.PutBack(static_cast<uint8_t>(c));
    header->type = b[0];
    // The cast keeps a top byte of 0x80 or more from being shifted into the sign of an int.
    header->value = b[1] | b[2] << 8 | b[3] << 16 | static_cast<uint32_t>(b[4]) << 24;
    header->crc32 = false;
    uint16_t sent = static_cast<uint16_t>(b[5] << 8 | b[6]);
    return !badDigit && Crc16(b, 5) == sent ? ReadResult::Complete : ReadResult::BadCrc;
}

ReadResult Reader::ReadBytes(TermDataBuffer& buffer, uint8_t* out, int count)
{
    for (int i = 0; i < count; ++i) {
        int c = Decoded(buffer, false);
        if (c == kNone)
            return ReadResult::Incomplete;
        if (c == kCancel)
            return ReadResult::Cancelled;
        // End of input and cancel are sorted out first; any other negative code is an illegal
        // escape.
        if (c < 0)
            return ReadResult::BadEscape;
        out[i] = static_cast<uint8_t>(c);
    }
    return ReadResult::Complete;
}

ReadResult Reader::ReadBinary(TermDataBuffer& buffer, bool crc32, Header* header)
{
    uint8_t b[9];
    // Five header bytes and a CRC of four or two, counted after decoding.
    ReadResult r = ReadBytes(buffer, b, crc32 ? 9 : 7);
    if (r != ReadResult::Complete)
        return r;
    header->type = b[0];
    header->value = b[1] | b[2] << 8 | b[3] << 16 | static_cast<uint32_t>(b[4]) << 24;
    header->crc32 = crc32;
    bool good;
    if (crc32)
        good = Crc32(b, 5) == (b[5] | b[6] << 8 | b[7] << 16 | static_cast<uint32_t>(b[8]) << 24);
    else
        good = Crc16(b, 5) == (b[5] << 8 | b[6]);
    return good ? ReadResult::Complete : ReadResult::BadCrc;
}

ReadResult Reader::ReadSubpacket(TermDataBuffer& buffer, bool crc32, std::string* data, uint8_t* end)
{
    data->clear();
    for (;;) {
        // Bytes that need no decoding are taken straight from the buffer in
        // one piece; a call per byte made the receiver slower than the line.
        const uint8_t* p = buffer.Current();
        // Capped so that the piece cannot take data beyond kMaxSubpacket; at the maximum it is
        // zero and Decoded reads the next byte.
        int plain = std::min(buffer.Unread(), kMaxSubpacket - static_cast<int>(data->size()));
        int n = 0;
        while (n < plain && p[n] != ZDLE && (p[n] & 0x7F) != 0x11 && (p[n] & 0x7F) != 0x13)
            ++n;
        if (n > 0) {
            data->append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
            buffer.Read(nullptr, n);
        }
        int c = Decoded(buffer, true);
        if (c == kNone)
            return ReadResult::Incomplete;
        if (c == kCancel)
            return ReadResult::Cancelled;
        if (c == kIllegal)
            return ReadResult::BadEscape;
        // Tested after the special codes, since a negative number can have this bit set too.
        if (c & 0x100) {
            *end = static_cast<uint8_t>(c);
            break;
        }
        // A subpacket of exactly kMaxSubpacket bytes is accepted, because its end marker leaves
        // the loop before this check.
        if (static_cast<int>(data->size()) >= kMaxSubpacket)
            return ReadResult::TooLong;
        data->push_back(static_cast<char>(c));
    }
    uint8_t crc[4];
    ReadResult r = ReadBytes(buffer, crc, crc32 ? 4 : 2);
    if (r != ReadResult::Complete)
        return r;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data->data());
    if (crc32) {
        // Chained in the order the writer used: the decoded data, then the end byte. On a mismatch
        // data and end are already filled in, so they count only with Complete.
        uint32_t c = ~Crc32Update(end, 1, Crc32Update(bytes, data->size(), 0xFFFFFFFFu));
        if (c != (crc[0] | crc[1] << 8 | crc[2] << 16 | static_cast<uint32_t>(crc[3]) << 24))
            return ReadResult::BadCrc;
    } else if (Crc16(end, 1, Crc16(bytes, data->size())) != (crc[0] << 8 | crc[1])) {
        return ReadResult::BadCrc;
    }
    return ReadResult::Complete;
}

}  // namespace Zmodem
}  // namespace Halyard
