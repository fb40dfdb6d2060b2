// Message codes of the SFTP client (texts in foundation/messages/sftp.msg).
#pragma once

#include <cstdint>

namespace SSH2 {

const uint32_t kSftpErrInvalidRequestId = 0xE110008B;
const uint32_t kSftpErrInvalidPacketType = 0xE110008C;
const uint32_t kSftpErrParse = 0xE110008D;
const uint32_t kSftpErrPacketTooLong = 0xE1100132;
const uint32_t kSftpErrSubsystemOpen = 0xE110005A;
const uint32_t kSftpErrChannelOpen = 0xE1100059;
const uint32_t kSftpErrUnexpectedClose = 0xE11000EC;
const uint32_t kSftpErrChannelClosed = 0xE11000CC;
const uint32_t kSftpErrConnectionLost = 0xE11000FA;
const uint32_t kSftpErrVersionTooHigh = 0xE110008A;
const uint32_t kSftpErrNotTranslatable = 0xE111002A;
const uint32_t kSftpErrMalformedIdentifier = 0xE111002B;
const uint32_t kSftpWarnDirectIdEncoding = 0xA111002C;
const uint32_t kSftpErrUserUnknown = 0xE111002D;
const uint32_t kSftpErrGroupUnknown = 0xE111002E;
const uint32_t kSftpErrUnsupported = 0xE111002F;
// What an overwriting rename without posix-rename refuses.
const uint32_t kSftpErrFolderOntoFile = 0xE1110047;
const uint32_t kSftpErrFileOntoFolder = 0xE1110048;

// SFTP status codes (SSH_FX_*) the client produces itself.
enum SftpStatus : uint32_t {
    kSftpOk = 0,
    kSftpEof = 1,
    kSftpNoSuchFile = 2,
    kSftpFailure = 4,
    kSftpBadMessage = 5,
    kSftpConnectionLost = 7,
    kSftpOpUnsupported = 8,
};

}  // namespace SSH2
