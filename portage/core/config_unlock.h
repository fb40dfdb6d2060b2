// The configuration passphrase step of start-up: before encrypted settings
// are read, the passphrase that opens them must be known. Without a stored
// check value, or with one that opens with the empty passphrase, there is
// nothing to ask.
#pragma once

#include <cstdint>

#include "foundation/reports/report_message.h"

const uint32_t kUnlockConsole = 0x1;
const uint32_t kUnlockNoPrompt = 0x2;
const uint32_t kUnlockNoConfigPassphrase = 0x4;

const uint32_t kPassphraseBusy = 0xE138004F;
const uint32_t kPassphraseNeedsPrompt = 0xE138003E;
const uint32_t kPassphraseWrong = 0xE1380039;
const uint32_t kPassphraseEmpty = 0xE138003D;

// The stored check value is the global "Config Passphrase". With
// kUnlockNoConfigPassphrase the encrypted values stay closed (neither read
// nor written) and start-up goes on. In the console tool the passphrase is
// asked on the terminal; a program with windows asks through its dialog,
// and until it has one the encrypted values stay closed. False with the
// reason in `message`.
bool AcquireConfigPassphrase(uint32_t flags, const char* checkValue, IReportMessageParams& message);
