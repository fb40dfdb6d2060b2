// Kermit packets: the printable-number encoding, the three block checks,
// normal and extended packets, the Send-Init parameters and the data
// encoding with control, eighth-bit and repeat prefixes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Halyard {
namespace Kermit {

const uint8_t MARK = 0x01;
const int kMaxData = 4095;  // the longest data a received packet may hold

inline char tochar(int x) { return static_cast<char>(x + 32); }
inline int unchar(uint8_t c) { return c - 32; }
inline uint8_t ctl(uint8_t c) { return c ^ 0x40; }

uint16_t Crc(const uint8_t* data, size_t length);
// The block check of `type` (1 to 3) over `data`.
std::string BlockCheck(int type, const uint8_t* data, size_t length);

// A whole packet: normal form while it fits `peerMaxl`, extended otherwise.
std::string BuildPacket(char type, int sequence, const std::string& data, int checkType, int peerMaxl);

struct Packet {
    char type = 0;
    int sequence = 0;
    std::string data;
    std::string check;
};

enum class Scan { Incomplete, Bad, Good };
// Looks at `bytes` from an SOH: Incomplete wants more input, Bad is a
// damaged packet (drop the SOH and search on), Good fills `out` and
// `length` (the packet's bytes, not a following end-of-line).
Scan ScanPacket(const uint8_t* bytes, size_t available, int checkType, Packet* out, size_t* length);

// The Send-Init fields.
struct Parameters {
    int maxl = 80;
    int time = 5;
    int npad = 0;
    char padc = 0;
    char eol = 13;
    char qctl = '#';
    char qbin = ' ';  // none
    char chkt = '1';
    char rept = ' ';  // none
    int capas = 0;
    int window = 1;
    int maxlx = 0;  // 0: not given
};
const int kCapLong = 2, kCapWindows = 4, kCapAttributes = 8;

// The local side's fields; `chkt` as offered or echoed.
Parameters LocalParameters(char chkt);
std::string EncodeParameters(const Parameters& p);
// Reads the fields present over the defaults for a peer.
Parameters DecodeParameters(const std::string& data);

struct Prefixes {
    char qctl = '#';
    char qbin = 0;  // 0: not in use
    char rept = 0;
};

// Encodes file bytes while they fit `maxData`; returns how many were taken.
// `text`: LF goes as CR LF.
size_t EncodeData(const uint8_t* bytes, size_t count, const Prefixes& prefixes, bool text, size_t maxData,
                  std::string* out);
// Decodes D, F or E data; false on a prefix without its character.
bool DecodeData(const std::string& data, const Prefixes& prefixes, std::string* out);

}  // namespace Kermit
}  // namespace Halyard
