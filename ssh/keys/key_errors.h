// Message codes of the key classes, key files and the host-key database
// (facility 0x110; texts in foundation/messages/ssh_keys.msg).
#pragma once

#include <cstdint>

namespace SSH2 {

enum : uint32_t {
    kWarnExponentThree = 0xA1100012,
    kWarnJoinTexts = 0xA1100014,
    kErrKeyCorrupt = 0xE1100019,
    kErrUnknownFileFormat = 0xE1100061,
    kErrFileFormatIncorrect = 0xE1100062,
    kErrCannotLoadPublicKeyFile = 0xE1100067,
    kErrCannotSavePublicKeyFile = 0xE110006A,
    kErrSignatureMalformed = 0xE110006D,
    kErrSignatureInvalid = 0xE110006F,
    kErrHostKeyDbOpen = 0xE1100085,
    kErrHostKeyDbWrite = 0xE1100086,
    kErrHostKeyDbDelete = 0xE1100087,
    kErrCryptoVerifyException = 0xE1100091,
    kErrInternalCheck = 0xE1100094,
    kErrUnsupportedKeyType = 0xE11000BB,
    kErrCannotDeletePublicKeys = 0xE11000C5,
    kErrHostKeyTypeInvalid = 0xE11000F3,
    kErrCannotCreateKeyStore = 0xE11000FD,
    kErrCannotCreatePublicKey = 0xE11000FE,
    kErrPuttyKeyCorrupt = 0xE1100106,
    // The operating system's "operation not supported".
    kErrOperationNotSupported = 95,
    // "Cannot find object or property."
    kErrNotFound = 0xE10C0001,
};

// The options word a key starts with: the default remote capabilities.
const uint32_t kDefaultKeyOptions = 0x0097FBFF;
// Options bit: signatures carry the algorithm name.
const uint32_t kOptionNamedSignatures = 0x8;

}  // namespace SSH2
