// One-time passwords of RFC 2289 (S/KEY and OTP): the "otp-md5" or
// "otp-sha1" challenge a server puts in its reply to USER, and the response
// to it, the 64-bit folded hash in hexadecimal.
#pragma once

#include <cstdint>
#include <string>

class OneTimePassword {
public:
    enum Algorithm { kMd5, kSha1 };

    // Finds "otp-<algorithm> <sequence> <seed>" in a reply text; false when
    // the text holds no challenge of a known algorithm.
    bool FindChallenge(const std::string& reply);

    // The response for `password` to the challenge found; false with
    // `error` set when there is none or the hash cannot be computed.
    bool Compute(const std::string& password, std::string& response, std::string& error) const;

    // The folded value after `count` further steps, for any seed.
    static bool Fold(Algorithm algorithm, const std::string& seed, const std::string& password,
                     unsigned count, uint64_t* value);
    // 16 upper-case hexadecimal digits.
    static std::string Hex(uint64_t value);

    Algorithm algorithm() const { return m_algorithm; }
    unsigned sequence() const { return m_sequence; }
    const std::string& seed() const { return m_seed; }
    bool found() const { return m_found; }

private:
    Algorithm m_algorithm = kMd5;
    unsigned m_sequence = 0;
    std::string m_seed;
    bool m_found = false;
};
