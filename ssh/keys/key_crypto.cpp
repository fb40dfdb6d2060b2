/*
 * Gives Crypto++ calls the shared random source and turns big integers into unsigned big-endian
 * bytes.
 */
#include "ssh/keys/key_crypto.h"

#include <crypto++/cryptlib.h>

#include "config/crypto/random_source.h"

namespace SSH2 {

ScopedRandom::ScopedRandom() : m_source(GetSharedRandomSource()) {}

ScopedRandom::~ScopedRandom() {}

CryptoPP::RandomNumberGenerator& ScopedRandom::Generator()
{
    CryptoPP::RandomNumberGenerator* generator = m_source ? GetCryptoRandomGenerator(m_source) : nullptr;
    // A missing source shows up here, at first use, and not in the constructor.
    if (!generator)
        throw CryptoPP::Exception(CryptoPP::Exception::OTHER_ERROR, "the random source failed to initialize");
    return *generator;
}

std::vector<unsigned char> IntegerBytes(const CryptoPP::Integer& value)
{
    std::vector<unsigned char> bytes(value.MinEncodedSize(CryptoPP::Integer::UNSIGNED));
    value.Encode(bytes.data(), bytes.size(), CryptoPP::Integer::UNSIGNED);
    return bytes;
}

// The width must be at least the value's minimal length, as Encode keeps only the low bytes. 5
// with width 4 gives 00 00 00 05.
std::vector<unsigned char> IntegerBytes(const CryptoPP::Integer& value, size_t width)
{
    std::vector<unsigned char> bytes(width);
    value.Encode(bytes.data(), bytes.size(), CryptoPP::Integer::UNSIGNED);
    return bytes;
}

}  // namespace SSH2
