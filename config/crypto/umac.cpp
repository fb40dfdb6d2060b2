/*
 * Computes a 64-bit tag from two independent 32-bit streams, each passing through three hash
 * layers. Update feeds 32-byte groups to HashNh, which compresses each 1024-byte chunk to one
 * 64-bit value per stream. For messages longer than one chunk those values go through PolyFeed,
 * and Final reduces the result with InnerProduct and XORs it with an AES pad chosen by the nonce.
 * Create derives all keys once; Final resets the message state, so one context serves many
 * messages in turn but only one at a time.
 */
#include "config/crypto/umac.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/base/wipe.h"

namespace {

typedef unsigned __int128 u128;

const uint64_t kP64 = 0xFFFFFFFFFFFFFFC5ull;                 // 2^64 - 59
const uint64_t kMaxWord64 = 0xFFFFFFFF00000000ull;           // 2^64 - 2^32
const u128 kP128 = ~u128(0) - 158;                           // 2^128 - 159
const u128 kMaxWord128 = ~u128(0) << 96;                     // 2^128 - 2^96
const uint64_t kP36 = 0x0000000FFFFFFFFBull;                 // 2^36 - 5
// After this many 8-byte L1 outputs (2^17 bytes) the 128-bit polynomial takes over.
const uint64_t kPoly64Words = (1u << 17) / 8;

inline uint64_t LoadBe64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | p[i];
    return v;
}

inline uint32_t LoadBe32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline uint32_t LoadLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The key-derivation function of RFC 4418: AES blocks of (index, counter).
void Kdf(const Aes128Key* key, uint64_t index, uint8_t* out, size_t length)
{
    uint8_t in[16], block[16];
    // The counter starts at 1 and both numbers are stored big-endian. A length that is no multiple
    // of 16 takes just the front of the last block.
    for (uint64_t counter = 1; length; ++counter) {
        for (int i = 0; i < 8; ++i) {
            in[i] = uint8_t(index >> (56 - 8 * i));
            in[8 + i] = uint8_t(counter >> (56 - 8 * i));
        }
        Aes128Encrypt(key, in, block);
        size_t n = length < 16 ? length : 16;
        memcpy(out, block, n);
        out += n;
        length -= n;
    }
    WipeBytes(block, sizeof block);
}

uint64_t ModP64(u128 x)
{
    // Since 2^64 is 59 mod p64, the high half can be folded in as 59 times its value: 2^64 + 5
    // becomes 59 + 5 = 64. The loop repeats while a fold still carries past 64 bits.
    while (x >> 64)
        x = (x >> 64) * 59 + uint64_t(x);
    uint64_t r = uint64_t(x);
    return r >= kP64 ? r - kP64 : r;
}

uint64_t Poly64Step(uint64_t key, uint64_t y, uint64_t m)
{
    // Words from 2^64 - 2^32 up could collide with smaller ones mod p64. They are sent as two
    // steps, first the marker p64 - 1 and then m - 59, which is below p64 again.
    if (m >= kMaxWord64) {
        y = ModP64(u128(key) * y + (kP64 - 1));
        m -= 59;
    }
    return ModP64(u128(key) * y + m);
}

// (high * 2^128 + low) mod p128, folding with 2^128 = 159.
u128 ModP128(u128 high, u128 low)
{
    while (high) {
        u128 a = u128(uint64_t(high)) * 159;
        u128 b = u128(uint64_t(high >> 64)) * 159;
        u128 sum = low + a;
        // An unsigned sum smaller than one of its operands has wrapped, which is how the lost
        // 2^128 is noticed. The first fold leaves `high` at 160 or less, so the loop ends within
        // three passes.
        u128 carry = sum < low;
        u128 sum2 = sum + (b << 64);
        carry += sum2 < sum;
        high = (b >> 64) + carry;
        low = sum2;
    }
    return low >= kP128 ? low - kP128 : low;
}

// (key * y + m) mod p128.
u128 MulAddP128(u128 key, u128 y, u128 m)
{
    uint64_t a0 = uint64_t(key), a1 = uint64_t(key >> 64);
    uint64_t b0 = uint64_t(y), b1 = uint64_t(y >> 64);
    u128 p00 = u128(a0) * b0, p01 = u128(a0) * b1, p10 = u128(a1) * b0, p11 = u128(a1) * b1;
    // Schoolbook product in 64-bit halves. `mid` adds three values below 2^64, so it cannot
    // overflow 128 bits, and its upper half is carried into `high`.
    u128 mid = (p00 >> 64) + uint64_t(p01) + uint64_t(p10);
    u128 low = (mid << 64) | uint64_t(p00);
    u128 high = p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
    low += m;
    high += low < m;
    return ModP128(high, low);
}

u128 Poly128Step(u128 key, u128 y, u128 m)
{
    if (m >= kMaxWord128) {
        y = MulAddP128(key, y, kP128 - 1);
        m -= 159;
    }
    return MulAddP128(key, y, m);
}

}  // namespace

UmacContext* UmacContext::Create(const uint8_t key[kKeyLength])
{
    void* raw = malloc(sizeof(UmacContext) + 16);
    if (!raw)
        return nullptr;
    // Rounds up to the next multiple of 16 strictly above raw, leaving 1 to 16 bytes in front; the
    // last of them records the gap for Destroy. An address ending in 0x8 gives a gap of 8, one
    // ending in 0x0 a gap of 16.
    uint8_t* start = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + 16) & ~uintptr_t(15));
    start[-1] = uint8_t(start - static_cast<uint8_t*>(raw));
    UmacContext* ctx = new (start) UmacContext;

    Aes128Key userKey;
    Aes128SetKey(&userKey, key);

    uint8_t buf[kChunk + 16];
    Kdf(&userKey, 1, buf, sizeof buf);
    for (size_t i = 0; i < sizeof ctx->m_nhKey / 4; ++i)
        ctx->m_nhKey[i] = LoadBe32(buf + 4 * i);

    Kdf(&userKey, 2, buf, kStreams * 24);
    // The mask clears the top 7 bits of each 32-bit key word, which keeps the products in the
    // polynomial steps small enough for their carries to fit.
    const u128 mask128 = (u128(0x01FFFFFF01FFFFFFull) << 64) | 0x01FFFFFF01FFFFFFull;
    for (int s = 0; s < kStreams; ++s) {
        const uint8_t* k = buf + 24 * s;
        ctx->m_polyKey64[s] = LoadBe64(k) & 0x01FFFFFF01FFFFFFull;
        ctx->m_polyKey128[s] = ((u128(LoadBe64(k + 8)) << 64) | LoadBe64(k + 16)) & mask128;
    }

    Kdf(&userKey, 3, buf, kStreams * 64);
    for (int s = 0; s < kStreams; ++s)
        for (int i = 0; i < 8; ++i)
            ctx->m_ipKey[s][i] = LoadBe64(buf + 64 * s + 8 * i) % kP36;

    Kdf(&userKey, 4, buf, kStreams * 4);
    for (int s = 0; s < kStreams; ++s)
        ctx->m_ipTrans[s] = LoadBe32(buf + 4 * s);

    Kdf(&userKey, 0, buf, 16);
    Aes128SetKey(&ctx->m_prfKey, buf);
    // The cached nonce and the cached pad must always match, so the pad for the zero nonce is
    // computed here; Final then needs no separate "cache empty" flag.
    memset(ctx->m_prfNonce, 0, sizeof ctx->m_prfNonce);
    uint8_t zero[16] = {0};
    Aes128Encrypt(&ctx->m_prfKey, zero, ctx->m_prfOutput);

    WipeBytes(buf, sizeof buf);
    WipeBytes(&userKey, sizeof userKey);
    ctx->Reset();
    return ctx;
}

void UmacContext::Destroy()
{
    uint8_t* start = reinterpret_cast<uint8_t*>(this);
    // The gap byte lies just before the object, and is needed to get back to the address malloc
    // returned.
    uint8_t gap = start[-1];
    WipeBytes(this, sizeof *this);
    free(start - gap);
}

void UmacContext::Reset()
{
    memset(m_nhSum, 0, sizeof m_nhSum);
    m_nhBuffered = 0;
    m_chunkBytes = 0;
    m_messageBytes = 0;
    m_polyCount = 0;
    for (int s = 0; s < kStreams; ++s) {
        // Starting at 1 rather than 0 makes leading zero words count; from 0 they would leave the
        // accumulator unchanged.
        m_polyAccum64[s] = 1;
        m_polyAccum128[s] = 1;
        m_polyHalf[s] = 0;
    }
    m_polyHalfHeld = false;
}

// NH over whole 32-byte groups of the current chunk; message words are
// little-endian, key words big-endian as derived.
void UmacContext::HashNh(const uint8_t* data, size_t length)
{
    // Position of `data` within the chunk, in key words. m_chunkBytes must already include
    // buffered bytes but not yet bytes hashed straight from the input. With 192 bytes taken and 64
    // of them buffered, the block starts at word 32.
    size_t word = (m_chunkBytes - m_nhBuffered) / 4;
    for (size_t off = 0; off < length; off += 32, word += 8) {
        uint32_t m[8];
        for (int j = 0; j < 8; ++j)
            m[j] = LoadLe32(data + off + 4 * j);
        for (int s = 0; s < kStreams; ++s) {
            const uint32_t* k = m_nhKey + word + 4 * s;
            uint64_t sum = m_nhSum[s];
            for (int j = 0; j < 4; ++j)
                sum += uint64_t(uint32_t(m[j] + k[j])) * uint32_t(m[j + 4] + k[j + 4]);
            m_nhSum[s] = sum;
        }
    }
}

bool UmacContext::Update(const void* data, size_t length)
{
    const uint8_t* in = static_cast<const uint8_t*>(data);
    if (length && !in)
        return false;
    m_messageBytes += length;
    while (length) {
        // A full chunk is closed only when more data arrives, so Final always has the last chunk
        // in hand, and a message of exactly 1024 bytes never reaches the polynomial.
        if (m_chunkBytes == kChunk)
            EndChunk();     // more data follows a full chunk
        size_t take = kChunk - m_chunkBytes;
        if (take > length)
            take = length;

        // Input is hashed in place only when nothing is buffered and a whole group is at hand.
        // Update(10) then Update(100) buffers 10, completes the block with 54, hashes 32 directly
        // and buffers the last 14.
        if (m_nhBuffered || take < 32) {
            size_t n = kNhBlock - m_nhBuffered;
            if (n > take)
                n = take;
            memcpy(m_nhBuffer + m_nhBuffered, in, n);
            m_nhBuffered += uint32_t(n);
            m_chunkBytes += uint32_t(n);
            in += n;
            length -= n;
            if (m_nhBuffered == kNhBlock) {
                HashNh(m_nhBuffer, kNhBlock);
                m_nhBuffered = 0;
            }
            continue;
        }
        size_t whole = take & ~size_t(31);
        HashNh(in, whole);
        m_chunkBytes += uint32_t(whole);
        in += whole;
        length -= whole;
    }
    return true;
}

// Closes a full 1024-byte chunk that more data follows.
void UmacContext::EndChunk()
{
    if (m_nhBuffered) {
        HashNh(m_nhBuffer, m_nhBuffered);     // a whole number of groups at a chunk's end
        m_nhBuffered = 0;
    }
    uint64_t l1[kStreams];
    for (int s = 0; s < kStreams; ++s) {
        // The chunk's length in bits, here 8192, is part of its hash; Final adds the real length,
        // so zero padding does not make two lengths look alike.
        l1[s] = m_nhSum[s] + uint64_t(kChunk) * 8;
        m_nhSum[s] = 0;
    }
    PolyFeed(l1);
    m_chunkBytes = 0;
}

void UmacContext::PolyFeed(const uint64_t l1[kStreams])
{
    for (int s = 0; s < kStreams; ++s) {
        if (m_polyCount < kPoly64Words) {
            m_polyAccum64[s] = Poly64Step(m_polyKey64[s], m_polyAccum64[s], l1[s]);
            continue;
        }
        // The 16385th output starts the 128-bit polynomial, whose first word is the finished
        // 64-bit result. From there on outputs are paired, the earlier one forming the upper half.
        if (m_polyCount == kPoly64Words)
            m_polyAccum128[s] = Poly128Step(m_polyKey128[s], 1, m_polyAccum64[s]);
        if (!m_polyHalfHeld)
            m_polyHalf[s] = l1[s];
        else
            m_polyAccum128[s] = Poly128Step(m_polyKey128[s], m_polyAccum128[s],
                                           (u128(m_polyHalf[s]) << 64) | l1[s]);
    }
    // Both streams share this flag, so it is flipped only after the loop has served them both.
    if (m_polyCount >= kPoly64Words)
        m_polyHalfHeld = !m_polyHalfHeld;
    ++m_polyCount;
}

void UmacContext::PolyFinish(int s, uint64_t* high, uint64_t* low) const
{
    if (m_polyCount <= kPoly64Words) {
        *high = 0;
        *low = m_polyAccum64[s];
        return;
    }
    // The 128-bit part ends with a 0x80 byte and zeros to a whole word.
    u128 last = m_polyHalfHeld ? (u128(m_polyHalf[s]) << 64) | (uint64_t(0x80) << 56) : u128(0x80) << 120;
    u128 y = Poly128Step(m_polyKey128[s], m_polyAccum128[s], last);
    *high = uint64_t(y >> 64);
    *low = uint64_t(y);
}

uint32_t UmacContext::InnerProduct(int s, uint64_t high, uint64_t low) const
{
    // Eight products of a 16-bit piece and a key below 2^36 stay under 2^55, so one reduction at
    // the end is enough.
    uint64_t sum = 0;
    for (int i = 0; i < 4; ++i) {
        sum += ((high >> (48 - 16 * i)) & 0xFFFF) * m_ipKey[s][i];
        sum += ((low >> (48 - 16 * i)) & 0xFFFF) * m_ipKey[s][4 + i];
    }
    return uint32_t(sum % kP36) ^ m_ipTrans[s];
}

bool UmacContext::Final(uint8_t tag[kTagLength], const uint8_t nonce[kNonceLength])
{
    if (!tag || !nonce)
        return false;

    // The last chunk, zero-padded to a positive multiple of 32 bytes.
    size_t padded = m_nhBuffered ? (m_nhBuffered + 31) & ~31u : (m_chunkBytes ? 0 : 32);
    if (padded) {
        memset(m_nhBuffer + m_nhBuffered, 0, padded - m_nhBuffered);
        HashNh(m_nhBuffer, padded);
    }
    uint64_t l1[kStreams];
    for (int s = 0; s < kStreams; ++s)
        l1[s] = m_nhSum[s] + uint64_t(m_chunkBytes) * 8;

    uint8_t hash[kTagLength];
    bool longMessage = m_messageBytes > kChunk;
    if (longMessage)
        PolyFeed(l1);
    for (int s = 0; s < kStreams; ++s) {
        uint64_t high = 0, low = l1[s];
        if (longMessage)
            PolyFinish(s, &high, &low);
        StoreBe32(hash + 4 * s, InnerProduct(s, high, low));
    }

    // The pad: one AES block serves the two nonces that differ in the lowest bit.
    uint8_t even[kNonceLength];
    memcpy(even, nonce, kNonceLength);
    even[kNonceLength - 1] &= 0xFE;
    // Nonces 6 and 7 share one AES block: 6 takes its first 8 bytes, 7 the last 8. A nonce that
    // counts up thus costs one encryption per two messages. The caller must not reuse a nonce
    // under the same key, as the XOR of the two tags would cancel the pad.
    if (memcmp(even, m_prfNonce, kNonceLength) != 0) {
        uint8_t block[16] = {0};
        memcpy(block, even, kNonceLength);
        Aes128Encrypt(&m_prfKey, block, m_prfOutput);
        memcpy(m_prfNonce, even, kNonceLength);
    }
    const uint8_t* pad = m_prfOutput + (nonce[kNonceLength - 1] & 1) * kTagLength;
    for (int i = 0; i < kTagLength; ++i)
        tag[i] = hash[i] ^ pad[i];

    WipeBytes(m_nhBuffer, sizeof m_nhBuffer);
    Reset();
    return true;
}
