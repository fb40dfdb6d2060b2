// Message codes of the SSH1 client (texts in foundation/messages/ssh1.msg).
#pragma once

#include <cstdint>

namespace SSH1 {

// Gives the SSH1 client its message codes as fixed 32-bit values. The prefix of a name matches the
// top byte of its value: kErr codes begin with 0xE1, and kWarn codes, which concern host keys,
// with 0xA1.
enum : uint32_t {
    kErrProtocolError = 0xE1100029,
    kErrNoConfiguredCipher = 0xE11000AA,
    kErrServerKeyTooSmall = 0xE11000AB,
    kErrHostKeyTooSmall = 0xE11000AC,
    kErrGeneralFailure = 0xE11000AD,
    kErrServerDisconnect = 0xE11000AE,
    kErrCrcNotVerified = 0xE11000AF,
    kErrNoCompression = 0xE11000B8,
    kErrKeyTypeUnusable = 0xE11000E9,
    kErrKeyFileInternal = 0xE1100018,
    kWarnSsh1HostKeyNew = 0xA1100007,
    kWarnSsh1HostKeyNewNoAddress = 0xA1100008,
    kWarnSsh1HostKeyChanged = 0xA1100009,
    kWarnSsh1HostKeyChangedNoAddress = 0xA110000A,
    kWarnSsh1HostKeySeveral = 0xA110000B,
    kWarnSsh1HostKeyCommonDatabase = 0xA110000C,
};

}  // namespace SSH1
