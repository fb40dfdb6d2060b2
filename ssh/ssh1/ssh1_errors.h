// Message codes of the SSH1 client (texts in foundation/messages/ssh1.msg).
#pragma once

#include <cstdint>

namespace SSH1 {

enum : uint32_t {
    kErrNoConfiguredCipher = 0xE11000AA,
    kErrServerKeyTooSmall = 0xE11000AB,
    kErrHostKeyTooSmall = 0xE11000AC,
    kErrGeneralFailure = 0xE11000AD,
    kErrServerDisconnect = 0xE11000AE,
    kErrCrcNotVerified = 0xE11000AF,
};

}  // namespace SSH1
