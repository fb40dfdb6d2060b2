#include "ssh/keyfiles/bcrypt_pbkdf.h"

#include <crypto++/integer.h>
#include <crypto++/sha.h>

#include <cstring>
#include <vector>

namespace SSH2 {

namespace {

const unsigned kPWords = 18;
const unsigned kStateWords = kPWords + 4 * 256;

// arctan(1/x) scaled by 2^bits, by its Taylor series.
CryptoPP::Integer ArctanInverse(CryptoPP::word x, size_t bits)
{
    CryptoPP::Integer power = CryptoPP::Integer::Power2(bits) / x;
    CryptoPP::Integer sum = power;
    const CryptoPP::word square = x * x;
    for (CryptoPP::word k = 1; !power.IsZero(); ++k) {
        power /= square;
        CryptoPP::Integer term = power / (2 * k + 1);
        if (k & 1)
            sum -= term;
        else
            sum += term;
    }
    return sum;
}

// The first `count` 32-bit words of the fraction of pi, from Machin's
// formula; 64 guard bits absorb the truncation of every series term.
std::vector<uint32_t> PiFractionWords(unsigned count)
{
    const size_t guard = 64;
    const size_t bits = 32 * size_t(count) + guard;
    CryptoPP::Integer pi = ArctanInverse(5, bits) * 16 - ArctanInverse(239, bits) * 4;
    pi -= CryptoPP::Integer::Power2(bits) * 3;
    pi >>= guard;
    std::vector<uint32_t> words(count);
    for (unsigned i = 0; i < count; ++i)
        words[i] = uint32_t(pi.GetBits(32 * size_t(count - 1 - i), 32));
    return words;
}

// Blowfish with the Eksblowfish key schedule that bcrypt uses.
struct BlowfishState {
    uint32_t p[kPWords];
    uint32_t s[4][256];

    BlowfishState() { memcpy(p, BlowfishInitialState(), sizeof p + sizeof s); }
    ~BlowfishState() { explicit_bzero(this, sizeof *this); }

    uint32_t F(uint32_t x) const
    {
        return ((s[0][x >> 24] + s[1][(x >> 16) & 0xFF]) ^ s[2][(x >> 8) & 0xFF]) + s[3][x & 0xFF];
    }

    void Encipher(uint32_t& left, uint32_t& right) const
    {
        uint32_t l = left ^ p[0];
        uint32_t r = right;
        for (unsigned round = 1; round <= 16; round += 2) {
            r ^= F(l) ^ p[round];
            l ^= F(r) ^ p[round + 1];
        }
        left = r ^ p[17];
        right = l;
    }

    // The key bytes are taken cyclically as big-endian words.
    static uint32_t StreamWord(const uint8_t* data, size_t length, size_t& index)
    {
        uint32_t word = 0;
        for (int i = 0; i < 4; ++i) {
            if (index >= length)
                index = 0;
            word = (word << 8) | data[index++];
        }
        return word;
    }

    // One key expansion; with data (the salt) mixed into every enciphered
    // block when `data` is given.
    void Expand(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t dataLength)
    {
        size_t index = 0;
        for (unsigned i = 0; i < kPWords; ++i)
            p[i] ^= StreamWord(key, keyLength, index);
        index = 0;
        uint32_t left = 0, right = 0;
        auto next = [&](uint32_t* out) {
            if (data) {
                left ^= StreamWord(data, dataLength, index);
                right ^= StreamWord(data, dataLength, index);
            }
            Encipher(left, right);
            out[0] = left;
            out[1] = right;
        };
        for (unsigned i = 0; i < kPWords; i += 2)
            next(&p[i]);
        for (unsigned box = 0; box < 4; ++box)
            for (unsigned i = 0; i < 256; i += 2)
                next(&s[box][i]);
    }
};

const size_t kHashBytes = 32;

// The bcrypt hash of two SHA-512 digests.
void BcryptHash(const uint8_t* passDigest, const uint8_t* saltDigest, uint8_t* out)
{
    const size_t digest = CryptoPP::SHA512::DIGESTSIZE;
    BlowfishState state;
    state.Expand(passDigest, digest, saltDigest, digest);
    for (int i = 0; i < 64; ++i) {
        state.Expand(saltDigest, digest, nullptr, 0);
        state.Expand(passDigest, digest, nullptr, 0);
    }

    static const char kMagic[] = "OxychromaticBlowfishSwatDynamite";
    uint32_t words[kHashBytes / 4];
    size_t index = 0;
    for (auto& word : words)
        word = BlowfishState::StreamWord(reinterpret_cast<const uint8_t*>(kMagic), kHashBytes, index);
    for (int i = 0; i < 64; ++i)
        for (unsigned w = 0; w < kHashBytes / 4; w += 2)
            state.Encipher(words[w], words[w + 1]);

    // The words leave in little-endian order, as the published code has it.
    for (unsigned w = 0; w < kHashBytes / 4; ++w)
        for (unsigned b = 0; b < 4; ++b)
            out[4 * w + b] = uint8_t(words[w] >> (8 * b));
    explicit_bzero(words, sizeof words);
}

}  // namespace

const uint32_t* BlowfishInitialState()
{
    // Computed once instead of carrying the 4 KiB table.
    static const std::vector<uint32_t> state = PiFractionWords(kStateWords);
    return state.data();
}

bool BcryptPbkdf(const void* passphrase, size_t passphraseLength,
                 const void* salt, size_t saltLength, unsigned rounds,
                 unsigned char* out, size_t outLength)
{
    if (rounds == 0 || passphraseLength == 0 || saltLength == 0 || outLength == 0 ||
        outLength > kHashBytes * kHashBytes)
        return false;

    const size_t digest = CryptoPP::SHA512::DIGESTSIZE;
    uint8_t passDigest[digest];
    uint8_t saltDigest[digest];
    uint8_t block[kHashBytes];
    uint8_t roundOut[kHashBytes];

    CryptoPP::SHA512 sha;
    sha.CalculateDigest(passDigest, static_cast<const uint8_t*>(passphrase), passphraseLength);

    const size_t stride = (outLength + kHashBytes - 1) / kHashBytes;
    size_t amount = (outLength + stride - 1) / stride;
    size_t left = outLength;
    for (uint32_t count = 1; left > 0; ++count) {
        const uint8_t counter[4] = {uint8_t(count >> 24), uint8_t(count >> 16), uint8_t(count >> 8),
                                    uint8_t(count)};
        sha.Update(static_cast<const uint8_t*>(salt), saltLength);
        sha.Update(counter, sizeof counter);
        sha.Final(saltDigest);
        BcryptHash(passDigest, saltDigest, roundOut);
        memcpy(block, roundOut, kHashBytes);

        for (unsigned round = 1; round < rounds; ++round) {
            sha.CalculateDigest(saltDigest, roundOut, kHashBytes);
            BcryptHash(passDigest, saltDigest, roundOut);
            for (size_t i = 0; i < kHashBytes; ++i)
                block[i] ^= roundOut[i];
        }

        // Byte i of block `count` goes to position i * stride + count - 1.
        if (amount > left)
            amount = left;
        size_t i = 0;
        for (; i < amount; ++i) {
            size_t at = i * stride + (count - 1);
            if (at >= outLength)
                break;
            out[at] = block[i];
        }
        left -= i;
    }

    explicit_bzero(passDigest, sizeof passDigest);
    explicit_bzero(saltDigest, sizeof saltDigest);
    explicit_bzero(block, sizeof block);
    explicit_bzero(roundOut, sizeof roundOut);
    return true;
}

}  // namespace SSH2
