// Message codes of the private-key file formats (facility 0x110; texts in
// foundation/messages/ssh_private_keys.msg, the cipher and random-source
// texts with the transport's).
#pragma once

#include <cstdint>

namespace SSH2 {

enum : uint32_t {
    kErrKeyFileInternal = 0xE1100018,
    kErrWrongPassphrase = 0xE1100023,
    kErrKeyStoreState = 0xE1100026,
    kErrKeyDataCorrupt = 0xE1100063,
    kErrCipherUnsupported = 0xE1100064,
    kErrKeyTypeUnsupported = 0xE1100084,
    kErrKeyFileVersionUnsupported = 0xE1100108,
    kErrKdfRoundsTooMany = 0xE1100109,
    kWarnCompanionIgnored = 0xA110010A,
};

}  // namespace SSH2
