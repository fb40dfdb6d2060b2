#include "config/crypto/digest_algorithms.h"
#include "foundation/base/wipe.h"

#include <cstring>

namespace {

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void StoreLe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// --- MD4 -------------------------------------------------------------------

void Md4Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLe32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    auto f = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
    auto g = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); };
    auto h = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };

    static const int r1[4] = {3, 7, 11, 19};
    for (int i = 0; i < 16; ++i) {
        uint32_t t = Rotl(a + f(b, c, d) + x[i], r1[i % 4]);
        a = d; d = c; c = b; b = t;
    }
    static const int r2[4] = {3, 5, 9, 13};
    for (int i = 0; i < 16; ++i) {
        int k = (i % 4) * 4 + i / 4;
        uint32_t t = Rotl(a + g(b, c, d) + x[k] + 0x5A827999u, r2[i % 4]);
        a = d; d = c; c = b; b = t;
    }
    static const int r3[4] = {3, 9, 11, 15};
    static const int order3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; ++i) {
        uint32_t t = Rotl(a + h(b, c, d) + x[order3[i]] + 0x6ED9EBA1u, r3[i % 4]);
        a = d; d = c; c = b; b = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    WipeBytes(x, sizeof x);
}

// --- MD5 -------------------------------------------------------------------

const uint32_t kMd5T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

const int kMd5Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void Md5Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLe32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t fn;
        int k;
        switch (i / 16) {
        case 0: fn = (b & c) | (~b & d); k = i; break;
        case 1: fn = (b & d) | (c & ~d); k = (5 * i + 1) % 16; break;
        case 2: fn = b ^ c ^ d; k = (3 * i + 5) % 16; break;
        default: fn = c ^ (b | ~d); k = (7 * i) % 16; break;
        }
        uint32_t t = b + Rotl(a + fn + x[k] + kMd5T[i], kMd5Shift[i / 16][i % 4]);
        a = d; d = c; c = b; b = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    WipeBytes(x, sizeof x);
}

// MD4 and MD5 buffer and pad their input the same way.
typedef void (*MdTransform)(uint32_t state[4], const uint8_t block[64]);

void MdInit(MdState* s)
{
    s->state[0] = 0x67452301u;
    s->state[1] = 0xefcdab89u;
    s->state[2] = 0x98badcfeu;
    s->state[3] = 0x10325476u;
    s->count[0] = s->count[1] = 0;
    memset(s->buffer, 0, sizeof s->buffer);
}

void MdUpdate(MdState* s, const void* data, size_t length, MdTransform transform)
{
    const uint8_t* in = static_cast<const uint8_t*>(data);
    size_t index = (s->count[0] >> 3) & 0x3F;
    uint64_t bits = (uint64_t(s->count[1]) << 32 | s->count[0]) + (uint64_t(length) << 3);
    s->count[0] = uint32_t(bits);
    s->count[1] = uint32_t(bits >> 32);

    size_t room = 64 - index;
    size_t i = 0;
    if (length >= room) {
        memcpy(s->buffer + index, in, room);
        transform(s->state, s->buffer);
        for (i = room; i + 63 < length; i += 64)
            transform(s->state, in + i);
        index = 0;
    }
    memcpy(s->buffer + index, in + i, length - i);
}

void MdFinal(MdState* s, uint8_t digest[16], MdTransform transform)
{
    uint8_t bits[8];
    StoreLe32(bits, s->count[0]);
    StoreLe32(bits + 4, s->count[1]);
    static const uint8_t padding[64] = {0x80};
    size_t index = (s->count[0] >> 3) & 0x3F;
    size_t padLen = index < 56 ? 56 - index : 120 - index;
    MdUpdate(s, padding, padLen, transform);
    MdUpdate(s, bits, 8, transform);
    for (int i = 0; i < 4; ++i)
        StoreLe32(digest + 4 * i, s->state[i]);
    WipeBytes(s, sizeof *s);
}

// --- SHA-1 -----------------------------------------------------------------

void Sha1ProcessBlock(Sha1State* s)
{
    static const uint32_t k[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};
    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = uint32_t(s->block[4 * t]) << 24 | uint32_t(s->block[4 * t + 1]) << 16
             | uint32_t(s->block[4 * t + 2]) << 8 | s->block[4 * t + 3];
    for (int t = 16; t < 80; ++t)
        w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = s->intermediateHash[0], b = s->intermediateHash[1], c = s->intermediateHash[2],
             d = s->intermediateHash[3], e = s->intermediateHash[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        if (t < 20) f = (b & c) | (~b & d);
        else if (t < 40) f = b ^ c ^ d;
        else if (t < 60) f = (b & c) | (b & d) | (c & d);
        else f = b ^ c ^ d;
        uint32_t temp = Rotl(a, 5) + f + e + w[t] + k[t / 20];
        e = d; d = c; c = Rotl(b, 30); b = a; a = temp;
    }
    s->intermediateHash[0] += a;
    s->intermediateHash[1] += b;
    s->intermediateHash[2] += c;
    s->intermediateHash[3] += d;
    s->intermediateHash[4] += e;
    s->blockIndex = 0;
    WipeBytes(w, sizeof w);
}

void Sha1PadMessage(Sha1State* s)
{
    if (s->blockIndex > 55) {
        s->block[s->blockIndex++] = 0x80;
        while (s->blockIndex < 64)
            s->block[s->blockIndex++] = 0;
        Sha1ProcessBlock(s);
        while (s->blockIndex < 56)
            s->block[s->blockIndex++] = 0;
    } else {
        s->block[s->blockIndex++] = 0x80;
        while (s->blockIndex < 56)
            s->block[s->blockIndex++] = 0;
    }
    for (int i = 0; i < 4; ++i) {
        s->block[56 + i] = uint8_t(s->lengthHigh >> (24 - 8 * i));
        s->block[60 + i] = uint8_t(s->lengthLow >> (24 - 8 * i));
    }
    Sha1ProcessBlock(s);
}

}  // namespace

void Md4Init(MdState* s) { MdInit(s); }
void Md4Update(MdState* s, const void* data, size_t length) { MdUpdate(s, data, length, Md4Transform); }
void Md4Final(MdState* s, uint8_t digest[16]) { MdFinal(s, digest, Md4Transform); }

void Md5Init(MdState* s) { MdInit(s); }
void Md5Update(MdState* s, const void* data, size_t length) { MdUpdate(s, data, length, Md5Transform); }
void Md5Final(MdState* s, uint8_t digest[16]) { MdFinal(s, digest, Md5Transform); }

int Sha1Reset(Sha1State* s)
{
    if (!s)
        return kSha1Null;
    s->lengthLow = s->lengthHigh = 0;
    s->blockIndex = 0;
    s->intermediateHash[0] = 0x67452301u;
    s->intermediateHash[1] = 0xEFCDAB89u;
    s->intermediateHash[2] = 0x98BADCFEu;
    s->intermediateHash[3] = 0x10325476u;
    s->intermediateHash[4] = 0xC3D2E1F0u;
    memset(s->block, 0, sizeof s->block);
    s->computed = 0;
    s->corrupted = kSha1Success;
    return kSha1Success;
}

int Sha1Input(Sha1State* s, const void* data, size_t length)
{
    if (!length)
        return kSha1Success;
    if (!s || !data)
        return kSha1Null;
    if (s->computed) {
        s->corrupted = kSha1StateError;
        return kSha1StateError;
    }
    if (s->corrupted)
        return s->corrupted;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    while (length-- && !s->corrupted) {
        s->block[s->blockIndex++] = *in++;
        s->lengthLow += 8;
        if (s->lengthLow == 0) {
            if (++s->lengthHigh == 0)
                s->corrupted = kSha1InputTooLong;
        }
        if (s->blockIndex == 64)
            Sha1ProcessBlock(s);
    }
    return s->corrupted;
}

int Sha1Result(Sha1State* s, uint8_t digest[20])
{
    if (!s || !digest)
        return kSha1Null;
    if (s->corrupted)
        return s->corrupted;
    if (!s->computed) {
        Sha1PadMessage(s);
        memset(s->block, 0, sizeof s->block);
        s->lengthLow = s->lengthHigh = 0;
        s->computed = 1;
    }
    for (int i = 0; i < 20; ++i)
        digest[i] = uint8_t(s->intermediateHash[i >> 2] >> (8 * (3 - (i & 3))));
    return kSha1Success;
}
