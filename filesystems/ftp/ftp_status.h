// The statuses the FTP engine reports.
#pragma once

#include <cstdint>

const uint32_t kFtpPending = 11;
const uint32_t kFtpNeverConnected = 107;
const uint32_t kFtpFailure = 0xE0000001;          // no host, bad reply, path too long, bad argument
const uint32_t kFtpNoSocket = 0xE0000002;
const uint32_t kFtpNotIdle = 0xE0000005;
const uint32_t kFtpBusy = 0xE0000006;
const uint32_t kFtpNoDataConnection = 0xE0000007;
const uint32_t kFtpUserRefused = 0xE0000008;
const uint32_t kFtpAccountRefused = 0xE000000B;
const uint32_t kFtpNoMoreLines = 0xE0000012;
const uint32_t kFtpPasswordRefused = 0xE0000018;
const uint32_t kFtpEndOfData = 0xE0000019;
const uint32_t kFtpOtpFailed = 0xE000001B;
const uint32_t kFtpDataConnectionFailed = 0xE0000020;
const uint32_t kFtpTlsFailed = 0xE0000021;
const uint32_t kFtpCertificateRejected = 0xE0000022;
const uint32_t kFtpBadSize = 0xE13D0059;
const uint32_t kFtpTimedOut = 0xE13D004B;

// Log messages of the engine.
const uint32_t kFtpRetryPasv = 0x613D0064;  // "Retrying the data connection using the PASV command."
const uint32_t kFtpRetryPort = 0x613D0065;  // "Retrying the data connection using the PORT command."

// Reply xyz as 0xE0000xyz.
inline uint32_t FtpReplyCode(int reply)
{
    return 0xE0000000u | uint32_t(reply / 100) << 8 | uint32_t(reply / 10 % 10) << 4 | uint32_t(reply % 10);
}
