// Xmodem and Ymodem blocks: header byte, number, its complement, 128 or
// 1024 data bytes and an 8-bit checksum or a CRC-16 (high byte first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Halyard {
namespace XYModem {

const uint8_t SOH = 0x01;
const uint8_t STX = 0x02;
const uint8_t EOT = 0x04;
const uint8_t ACK = 0x06;
const uint8_t NAK = 0x15;
const uint8_t CAN = 0x18;
const uint8_t CRC_START = 'C';
const uint8_t SUB = 0x1A;

inline size_t DataLength(uint8_t header) { return header == STX ? 1024 : 128; }
// The whole packet's length for its header byte and check mode.
inline size_t PacketLength(uint8_t header, bool crc) { return 3 + DataLength(header) + (crc ? 2 : 1); }

uint8_t Checksum(const uint8_t* data, size_t length);

// A block of `header`'s size: `data` padded with `pad` and its check appended.
std::string BuildBlock(uint8_t header, uint8_t number, const uint8_t* data, size_t length, bool crc,
                       uint8_t pad = SUB);

enum class Verdict { Good, Duplicate, Bad };
// A whole packet as PacketLength gives it; Duplicate is a good block one
// below the expected number (its ACK was lost).
Verdict VerifyBlock(const std::string& packet, uint8_t expected, bool crc);

// Ymodem block 0: name NUL "size mtime mode" NUL, zeros to the block size.
// The name is cut to leave room for the information.
std::string HeaderData(const std::string& name, const std::string& information, size_t blockSize);

struct FileHeader {
    std::string name;  // empty: the end of the batch
    bool sizeKnown = false;
    uint64_t size = 0;
    uint64_t mtime = 0;
    uint32_t mode = 0;  // 0 when not given
};
FileHeader ParseHeader(const uint8_t* data, size_t length);

}  // namespace XYModem
}  // namespace Halyard
