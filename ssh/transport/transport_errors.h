// Message codes of the SSH transport and key exchange (facility 0x110;
// texts in foundation/messages/ssh_transport_states.msg and ssh_kex.msg).
#pragma once

#include <cstdint>

namespace SSH2 {

// Gives numbers to the transport's messages and to the disconnect reasons that go with them. Each
// message code follows the Windows layout: two severity bits, a customer bit, the facility and a
// 16-bit code. In 0xE110003F the top digit E means severity 3 (error) with the customer bit set,
// 0x110 is the facility and 0x3F the code. So the first digit alone tells the kinds apart: E
// error, A warning, 6 informational, 2 success. A call such as DisconnectWith takes one value from
// each enum, the reason first.
enum : uint32_t {
    kErrHostKeyFailedToVerify = 0xE1100001,
    kErrCompression = 0xE1100006,
    kErrUserRejectedHostKey = 0xE110001D,
    kErrDisconnectBase = 0xE1100027,
    kErrInvalidPacketStructure = 0xE1100037,
    kErrUserCanceled = 0xE110003A,
    kErrMacMismatch = 0xE110003C,
    kErrPeerUnimplemented = 0xE110003D,
    kErrServiceAcceptState = 0xE110003E,
    kErrKexFailed = 0xE110003F,
    kErrKexInitState = 0xE1100041,
    kErrNewKeysState = 0xE1100042,
    kErrHostKeyUnusable = 0xE1100043,
    kErrServiceNotAvailable = 0xE1100044,
    kErrUnexpectedMessage = 0xE1100045,
    kErrInvalidPacketHeader = 0xE110004A,
    kErrPacketTooLarge = 0xE1100131,
    kErrMissingInterface = 0xE110005C,
    kErrPrimeTooBig = 0xE110005D,
    kErrCipherUnsupported = 0xE1100064,
    kErrMacUnsupported = 0xE1100065,
    kErrSecondService = 0xE1100088,
    kErrNoPrime = 0xE1100089,
    kErrKexBufferTooSmall = 0xE1100092,
    kErrKeyExchangeUnexpected = 0xE1100093,
    kErrPrimeFileSyntax = 0xE11000DD,
    kErrPrimeFileInvalid = 0xE11000DE,
    kErrGexParameters = 0xE11000E2,
    kErrConnectionClosed = 0xE11000EB,
    kMsgPeerDebug = 0x211000C3,
    kMsgDebugLine = 0x211000C4,
    kMsgGexSha1Filtered = 0x6110005E,
    kMsgKexNotRecognized = 0x6110005F,
    kMsgKexNotSupported = 0x61100060,
    kMsgConnectionStatistics = 0x611000FC,
    kMsgPreConnectCommand = 0x61100104,
    kWarnHostKeyNew = 0xA11000F4,
    kWarnHostKeyNewNoAddress = 0xA11000F5,
    kWarnHostKeyChanged = 0xA11000F6,
    kWarnHostKeyChangedNoAddress = 0xA11000F7,
    kWarnHostKeySeveral = 0xA11000F8,
    kWarnHostKeyCommonDatabase = 0xA11000F9,
};

// Disconnect reasons (RFC 4253 section 11.1).
enum DisconnectReason : uint32_t {
    // These numbers are fixed by the protocol, so they must not be renumbered; the gaps are
    // reasons that are not listed here.
    kDisconnectProtocolError = 2,
    kDisconnectKeyExchangeFailed = 3,
    kDisconnectMacError = 5,
    kDisconnectCompressionError = 6,
    kDisconnectServiceNotAvailable = 7,
    kDisconnectHostKeyNotVerifiable = 9,
    kDisconnectByApplication = 11,
    kDisconnectAuthCancelledByUser = 13,
    kDisconnectNoMoreAuthMethodsAvailable = 14,
};

}  // namespace SSH2
