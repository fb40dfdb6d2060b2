// bcrypt_pbkdf, the passphrase-to-key function of "openssh-key-v1" private
// keys: PBKDF2-like rounds of a bcrypt hash over the Eksblowfish key
// schedule, keyed with SHA-512 digests of the passphrase and of the salt
// with a block counter, output bytes interleaved across blocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace SSH2 {

// Fills out[0 .. outLength) from the passphrase and salt. False when the
// rounds are 0, the passphrase, the salt or the output is empty, or more
// than 1024 output bytes are asked for.
bool BcryptPbkdf(const void* passphrase, size_t passphraseLength,
                 const void* salt, size_t saltLength, unsigned rounds,
                 unsigned char* out, size_t outLength);

// Blowfish's standard initial state: the 18 P-array words followed by the
// four S-boxes of 256 words, the hexadecimal fraction of pi in order.
const uint32_t* BlowfishInitialState();

}  // namespace SSH2
