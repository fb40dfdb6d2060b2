// AES-128 encryption (FIPS 197), written out so that UMAC needs no
// cryptographic library. Encryption only: UMAC never decrypts.
#pragma once

#include <cstdint>

struct Aes128Key {
    uint8_t roundKeys[11][16];
};

void Aes128SetKey(Aes128Key* schedule, const uint8_t key[16]);
void Aes128Encrypt(const Aes128Key* schedule, const uint8_t in[16], uint8_t out[16]);
