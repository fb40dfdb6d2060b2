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
    kWarnWeakAlgorithm = 0xA110010C,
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
    kWarnWeakRsaExponent = 0xA1100013,
};

// User authentication (texts in foundation/messages/ssh_userauth.msg).
enum : uint32_t {
    kErrPasswordFailed = 0xE1100020,
    kErrPasswordChangeRefused = 0xE1100021,
    kErrNewPasswordNotAccepted = 0xE1100022,
    kErrIllegalServerAuthRequest = 0xE1100038,
    kErrNoAuthMethodLeft = 0xE1100039,
    kErrUnknownAuthMethod = 0xE1100047,
    kErrPasswordNotSupported = 0xE1100048,
    kErrKeyboardInteractiveFailed = 0xE110007F,
};

// Channels (texts in foundation/messages/ssh_channels.msg).
enum : uint32_t {
    kErrInvalidChannel = 0xE110003B,
    kErrOpenProhibited = 0xE110004B,
    kErrOpenConnectFailed = 0xE110004C,
    kErrOpenUnknownType = 0xE110004D,
    kErrOpenResourceShortage = 0xE110004E,
    kErrChannelsOpenAtCleanClose = 0xE110004F,
    kErrTransportDownChannelsClosing = 0xE1100050,
    kErrRejectedChannelType = 0xE1100057,
    kErrConnectionClosing = 0xE110008E,
    kErrSessionOpenFailed = 0xE11000B0,
    kErrShellRefused = 0xE11000B1,
    kErrCommandRefused = 0xE11000B2,
    kErrSubsystemRefused = 0xE11000B3,
    kErrEndedBySignal = 0xE11000B9,
    kWarnDataDropped = 0xA1100017,
};

// Statuses of the public-key subsystem (texts in foundation/messages/ssh_publickey_subsystem.msg).
enum : uint32_t {
    kErrPublicKeyStorageExceeded = 0xE11000D3,
    kErrPublicKeyAccessDenied = 0xE11000D4,
    kErrPublicKeyFeatureUnsupported = 0xE11000D5,
    kErrPublicKeyNotFound = 0xE11000D6,
    kErrPublicKeyTypeUnsupported = 0xE11000D7,
    kErrPublicKeyRequestFailed = 0xE11000D8,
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
