/*
 * Answers a one-time password challenge found in a server's reply. FindChallenge must succeed
 * first, because it stores the algorithm, sequence and seed that Compute uses. Compute passes them
 * with the password to Fold, which hashes repeatedly through HashFold, and Hex turns the resulting
 * 64 bits into the response text.
 */
#include "filesystems/ftp/one_time_password.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstring>

#include "foundation/base/wipe.h"

namespace {

// The RFC's sequence numbers stay far below this; a larger one is a
// hostile server making the client hash for ever.
const unsigned kMaxSequence = 100000;

// The digest of `data`, folded to 64 bits as RFC 2289's reference code
// does: MD5 halves XORed; SHA-1 words XORed and each word's bytes laid
// down in little-endian order.
bool HashFold(OneTimePassword::Algorithm algorithm, const uint8_t* data, size_t length, uint8_t out[8])
{
    // The digest goes to its own buffer and is complete before out is written, so data and out may
    // be the same memory, as they are in Fold's loop.
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    const EVP_MD* md = algorithm == OneTimePassword::kMd5 ? EVP_md5() : EVP_sha1();
    if (md == nullptr || EVP_Digest(data, length, digest, &size, md, nullptr) != 1)
        return false;
    if (algorithm == OneTimePassword::kMd5) {
        for (int i = 0; i < 8; ++i)
            out[i] = digest[i] ^ digest[i + 8];
    } else {
        uint32_t w[5];
        for (int i = 0; i < 5; ++i)
            w[i] = uint32_t(digest[4 * i]) << 24 | uint32_t(digest[4 * i + 1]) << 16 |
                   uint32_t(digest[4 * i + 2]) << 8 | digest[4 * i + 3];
        // The 20 bytes of SHA-1 make five words: words 0, 2 and 4 go into the first half, words 1
        // and 3 into the second.
        uint32_t folded[2] = {w[0] ^ w[2] ^ w[4], w[1] ^ w[3]};
        // The low byte goes first: 0x01234567 is stored as 67 45 23 01.
        for (int i = 0; i < 2; ++i)
            for (int b = 0; b < 4; ++b)
                out[4 * i + b] = uint8_t(folded[i] >> (8 * b));
    }
    WipeBytes(digest, sizeof digest);
    return true;
}

}  // namespace

bool OneTimePassword::FindChallenge(const std::string& reply)
{
    // A failed search clears only this flag; algorithm, sequence and seed keep their earlier
    // values, so they count only while found() is true.
    m_found = false;
    std::string lower;
    for (char c : reply)
        lower += char(tolower(static_cast<unsigned char>(c)));
    // A malformed candidate does not end the search; a valid challenge later in the text is still
    // found.
    for (size_t at = lower.find("otp-"); at != std::string::npos; at = lower.find("otp-", at + 1)) {
        size_t p = at + 4;
        Algorithm algorithm;
        if (lower.compare(p, 4, "md5 ") == 0) {
            algorithm = kMd5;
            p += 4;
        } else if (lower.compare(p, 5, "sha1 ") == 0) {
            algorithm = kSha1;
            p += 5;
        } else {
            continue;
        }
        unsigned long sequence = 0;
        size_t digits = p;
        // Stopping once the limit is passed keeps the number small: it can reach 1000009 at most,
        // so it cannot overflow however many digits follow.
        while (p < lower.size() && isdigit(static_cast<unsigned char>(lower[p])) && sequence <= kMaxSequence)
            sequence = sequence * 10 + unsigned(lower[p++] - '0');
        if (p == digits || sequence > kMaxSequence || p >= lower.size() || lower[p] != ' ')
            continue;
        ++p;
        size_t seedAt = p;
        while (p < lower.size() && isalnum(static_cast<unsigned char>(lower[p])))
            ++p;
        // RFC 2289: one to sixteen characters, compared without case.
        if (p == seedAt || p - seedAt > 16 || (p < lower.size() && lower[p] != ' '))
            continue;
        // Members are set only after the whole challenge has passed: "331 otp-md5 487 dog2 ext"
        // gives MD5, 487 and "dog2".
        m_algorithm = algorithm;
        m_sequence = unsigned(sequence);
        m_seed = lower.substr(seedAt, p - seedAt);
        m_found = true;
        return true;
    }
    return false;
}

bool OneTimePassword::Fold(Algorithm algorithm, const std::string& seed, const std::string& password, unsigned count,
                           uint64_t* value)
{
    std::string lowerSeed;
    for (char c : seed)
        lowerSeed += char(tolower(static_cast<unsigned char>(c)));
    // The seed comes before the password and in lower case, so the case in which a server sends it
    // does not change the result.
    std::string input = lowerSeed + password;
    uint8_t folded[8];
    bool ok = HashFold(algorithm, reinterpret_cast<const uint8_t*>(input.data()), input.size(), folded);
    WipeBytes(&input[0], input.size());
    // The hash above is not counted: count 0 returns it as it is, and count 2 means three hashes
    // in all. Each step hashes the previous eight bytes.
    for (unsigned i = 0; ok && i < count; ++i)
        ok = HashFold(algorithm, folded, sizeof folded, folded);
    if (!ok)
        return false;
    uint64_t v = 0;
    // The first byte becomes the most significant, so Hex prints the bytes in their order.
    for (uint8_t b : folded)
        v = v << 8 | b;
    WipeBytes(folded, sizeof folded);
    *value = v;
    return true;
}

std::string OneTimePassword::Hex(uint64_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text(16, '0');
    // Filled from the right, with leading zeros kept: 0x1A gives "000000000000001A".
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[size_t(i)] = digits[value & 0xF];
    return text;
}

bool OneTimePassword::Compute(const std::string& password, std::string& response, std::string& error) const
{
    if (!m_found) {
        error = "The server's reply holds no one-time password challenge.";
        return false;
    }
    uint64_t value = 0;
    // The server's sequence number is the count of further steps. On failure response is left
    // alone and only error is set.
    if (!Fold(m_algorithm, m_seed, password, m_sequence, &value)) {
        error = std::string("The ") + (m_algorithm == kMd5 ? "MD5" : "SHA-1") +
                " digest for the one-time password is not available.";
        return false;
    }
    response = Hex(value);
    return true;
}
