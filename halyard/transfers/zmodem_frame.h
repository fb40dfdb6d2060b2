// Zmodem on the wire: headers and data subpackets, their escaping and CRCs,
// and the reader that picks them out of the session's receive buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Halyard {

class TermDataBuffer;

namespace Zmodem {

enum FrameType : uint8_t {
    ZRQINIT = 0, ZRINIT = 1, ZSINIT = 2, ZACK = 3, ZFILE = 4, ZSKIP = 5, ZNAK = 6, ZABORT = 7,
    ZFIN = 8, ZRPOS = 9, ZDATA = 10, ZEOF = 11, ZFERR = 12, ZCOMPL = 15, ZCOMMAND = 18,
};

// Frame ends after ZDLE in data subpackets.
enum FrameEnd : uint8_t { ZCRCE = 'h', ZCRCG = 'i', ZCRCQ = 'j', ZCRCW = 'k' };

const uint8_t ZDLE = 0x18;
const uint8_t XON = 0x11;

// ZF0 flags of ZRINIT.
const uint32_t kCanFullDuplex = 0x01000000;
const uint32_t kCanOverlapIo = 0x02000000;
const uint32_t kCanCrc32 = 0x20000000;
const uint32_t kEscapeControl = 0x40000000;

// The largest subpacket the reader takes.
const int kMaxSubpacket = 2304;

uint16_t Crc16(const uint8_t* data, size_t length, uint16_t crc = 0);
// The running (uncomplemented) form: start at 0xFFFFFFFF, complement at the end.
uint32_t Crc32Update(const uint8_t* data, size_t length, uint32_t crc);
uint32_t Crc32(const uint8_t* data, size_t length);

// Eight CAN, ten BS and a NUL.
std::string CancelSequence();

// How the sender escapes: from the session options and the peer's ZRINIT.
struct Escaping {
    bool encodeDel = true;
    bool escapeControl = false;
};

// Appends the escaped form of `byte`.
void Escape(uint8_t byte, const Escaping& escaping, std::string* out);
// Whether `byte` goes out as ZDLE and a second byte: DLE, XON, XOFF and
// their high-bit forms, ZDLE itself, DEL and 0xFF when asked, every
// control character when the receiver asks.
bool NeedsEscape(uint8_t byte, const Escaping& escaping);

// Always 21 bytes: "**", ZDLE, 'B', hex type, four bytes, CRC-16, CR LF XON.
std::string HexHeader(uint8_t type, uint32_t value);
std::string BinaryHeader(uint8_t type, uint32_t value, bool crc32, const Escaping& escaping);
// Escaped data, ZDLE, the frame end, and the escaped CRC of data and end.
std::string DataSubpacket(const uint8_t* data, size_t length, uint8_t end, bool crc32, const Escaping& escaping);

// Writes data subpackets one after another into one string, for one write:
// each byte is looked up, escaped and added to the CRC in a single pass.
class SubpacketWriter {
public:
    SubpacketWriter(bool crc32, const Escaping& escaping);

    // Appends escaped bytes of `data` to the open subpacket while its escaped
    // length is under `limit`; the bytes taken.
    size_t Append(const uint8_t* data, size_t length, size_t limit, std::string* out);
    // ZDLE, the frame end and the escaped CRC; the next Append starts a new subpacket.
    void End(uint8_t end, std::string* out);

private:
    template <bool Crc32>
    char* Escaped(const uint8_t* data, size_t length, char* p, const char* stop, size_t* taken);

    bool m_crc32;
    Escaping m_escaping;
    uint32_t m_crc;
    size_t m_length = 0;  // escaped bytes in the open subpacket
    // 0 for a byte sent as it is, else the byte after ZDLE.
    uint8_t m_form[256];
};

struct Header {
    uint8_t type = 0;
    uint32_t value = 0;  // ZP0 least significant
    bool crc32 = false;  // a 'C' header: its subpackets carry CRC-32
};

enum class ReadResult {
    Complete,     // a header or subpacket was read
    Incomplete,   // the input ran out: rewind and wait
    Cancelled,    // the peer sent its run of CAN
    BadCrc,       // read whole, CRC wrong
    BadEscape,    // an illegal ZDLE pair in a binary header
    TooLong,      // a subpacket over kMaxSubpacket bytes
};

// Reads frames from a receive buffer; it leaves the read position after what
// it took, and the caller rewinds on Incomplete.
class Reader {
public:
    // While set, a 'C' or NAK seen in the header scan means the peer fell
    // back to Xmodem/Ymodem.
    void SetWatchFallback(bool on) { m_watchFallback = on; }
    bool FellBack() const { return m_fellBack; }

    ReadResult ReadHeader(TermDataBuffer& buffer, Header* header);
    // Reads one subpacket with the CRC width of `header`.
    ReadResult ReadSubpacket(TermDataBuffer& buffer, bool crc32, std::string* data, uint8_t* end);

private:
    enum { kNone = -1, kCancel = -2, kIllegal = -3 };
    // A byte with XON/XOFF dropped; -1 when none is left.
    static int Next(TermDataBuffer& buffer);
    // A ZDLE-decoded byte, a frame end as 0x100 | end, or kNone/kCancel/kIllegal.
    int Decoded(TermDataBuffer& buffer, bool frameEnds);
    // `count` decoded bytes, no frame ends.
    ReadResult ReadBytes(TermDataBuffer& buffer, uint8_t* out, int count);
    ReadResult ReadHex(TermDataBuffer& buffer, Header* header);
    ReadResult ReadBinary(TermDataBuffer& buffer, bool crc32, Header* header);

    bool m_watchFallback = false;
    bool m_fellBack = false;
};

}  // namespace Zmodem
}  // namespace Halyard
