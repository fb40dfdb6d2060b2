// The fixed codes of the 3270 data stream: EBCDIC translation, buffer
// addresses, colours, AIDs, and the key functions of the key map.
#pragma once

#include <cstdint>
#include <string>

namespace Halyard {
namespace Tn3270 {

// The session's character (0-255) as EBCDIC, and back.
uint8_t ToEbcdic(uint8_t character);
uint8_t FromEbcdic(uint8_t ebcdic);

// A two-byte buffer address: false for a first byte of 0x80-0xBF.
bool DecodeAddress(uint8_t b1, uint8_t b2, uint32_t* address);
// The 12-bit encoded form of an outbound address.
std::string EncodeAddress(uint32_t address);

// The palette index of a 3270 colour; -2 when the value is ignored.
const int kIgnoredColor = -2;
int ColorIndex(uint8_t value);

const uint8_t kAidNone = 0x60;
const uint8_t kAidEnter = 0x7D;
const uint8_t kAidClear = 0x6D;
const uint8_t kAidPa1 = 0x6C;
const uint8_t kAidPa2 = 0x6E;
const uint8_t kAidPa3 = 0x6B;
const uint8_t kAidStructuredField = 0x88;
const uint8_t kAidReadPartition = 0x61;

// Key-map function codes.
enum Function {
    kPf1 = 165,   // to kPf24 = 188
    kPa1 = 189,
    kPa2,
    kPa3,
    kReset,
    kClear,
    kEraseEof,
    kEraseInput,
    kCursorUp,
    kCursorDown,
    kCursorLeft,
    kCursorRight,
    kInsert,
    kTab,
    kTabBack,
    kReturn,
    kEnter,
    kDelete,
    kBackspace,
    kAttn,
};
const int kSessionBreak = 155;   // "TN_BREAK"

// The AID of PF1-PF24; 0 for another function.
uint8_t PfAid(int function);

}  // namespace Tn3270
}  // namespace Halyard
