// Message codes of the SSH library's texts (facility 0x110) and the records
// that carry them.
#pragma once

#include <cstdint>

#include "foundation/reports/report_message.h"

namespace SSH2 {

enum : uint32_t {
    kErrProtocolVersionMismatch = 0xE110001E,
    kErrOldFSecureServer = 0xE110001F,
    kErrKeyExchangeFailed = 0xE1100040,
    kErrBadIdentification = 0xE1100058,
    kErrCryptoException = 0xE1100090,
    kErrNoCompatibleKex = 0xE11000BD,
    kErrNoCompatibleHostKey = 0xE11000BE,
    kErrServerHasNoHostKey = 0xE11000BF,
    kErrNoCompatibleCipher = 0xE11000C0,
    kErrNoCompatibleMac = 0xE11000C1,
    kErrNoCompatibleCompression = 0xE11000C2,
    kErrAlgorithmNotSupported = 0xE11000E3,
    kErrNotFipsAlgorithm = 0xE11000F0,
    kErrNoCompatibleKexLogjam = 0xE1100107,
    kErrRandomSourceFailed = 0xE1100066,
};

// Status codes of the shared operating-system texts.
enum : uint32_t {
    kErrDataAreaTooSmall = 0xE10C0007,
};

// A record of an SSH library code.
VReportMessageParams MakeSshError(uint32_t code);
// Sets `record` to the crypto-library failure with the exception's text.
void SetCryptoError(VReportMessageParams& record, const char* what);

}  // namespace SSH2
