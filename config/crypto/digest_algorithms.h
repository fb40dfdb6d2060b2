// MD4 (RFC 1320), MD5 (RFC 1321) and SHA-1 (RFC 3174) written out in full,
// so that the one-time-password code and the digest contexts need no
// cryptographic library.
#pragma once

#include <cstddef>
#include <cstdint>

// The state shared by MD4 and MD5: chaining words, the message length in
// bits as two words (low first) and the partial input block.
struct MdState {
    uint32_t state[4];
    uint32_t count[2];
    uint8_t buffer[64];
};

void Md4Init(MdState* s);
void Md4Update(MdState* s, const void* data, size_t length);
void Md4Final(MdState* s, uint8_t digest[16]);

void Md5Init(MdState* s);
void Md5Update(MdState* s, const void* data, size_t length);
void Md5Final(MdState* s, uint8_t digest[16]);

// The context of RFC 3174.
enum Sha1Status { kSha1Success = 0, kSha1Null = 1, kSha1InputTooLong = 2, kSha1StateError = 3 };

struct Sha1State {
    uint32_t intermediateHash[5];
    uint32_t lengthLow;     // message length in bits
    uint32_t lengthHigh;
    int16_t blockIndex;
    uint8_t block[64];
    int computed;           // the digest has been produced
    int corrupted;          // a Sha1Status other than success
};

int Sha1Reset(Sha1State* s);
int Sha1Input(Sha1State* s, const void* data, size_t length);
int Sha1Result(Sha1State* s, uint8_t digest[20]);
