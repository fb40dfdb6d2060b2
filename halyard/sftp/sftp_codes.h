// Message codes of the SFTP tab's local side and transfer operations.
#pragma once

#include <cstdint>

const uint32_t kFsErrNotImplemented = 0xE10C000D;      // "Function call not implemented."
const uint32_t kMsgNativeFileSystem = 0x61110022;      // "Native filesystem"
const uint32_t kErrSourceNotOpened = 0xE1110044;       // "Failed to open source file."
const uint32_t kErrDestinationNotOpened = 0xE111003F;  // "Failed to open destination file."
const uint32_t kWarnSetStatFailed = 0xE11000EF;        // times or permissions not set on the copy
const uint32_t kWarnSkippingDirectory = 0xA1110002;    // "Skipping directory %1"
const uint32_t kWarnSkippingSpecial = 0xA1110003;      // "Skipping special file %1"
const uint32_t kWarnBadEntryName = 0xA1110049;         // a listed name that would leave its folder
const uint32_t kMsgUploading = 0xE1110012;             // "Uploading %3 to %2"
const uint32_t kMsgDownloading = 0xE1110013;           // "Downloading %4 from %1"
const uint32_t kMsgTransferring = 0xE1110014;          // "Transferring %4 from %1"
const uint32_t kErrAlgorithmNotSupported = 0xE11000E3;
const uint32_t kErrReceiptMismatch = 0xE11000E6;
const uint32_t kErrBadPacket = 0xE1100037;
const uint32_t kErrKeyFileNotLoaded = 0xE1100069;
const uint32_t kMsgReceiptText = 0x611000E4;
const uint32_t kMsgSignedReceiptText = 0x611000E5;
