// Helpers the key classes share for Crypto++ numbers and the library's
// random source.
#pragma once

#include <crypto++/integer.h>

#include <cstdint>
#include <vector>

#include "foundation/reports/report_message.h"
#include "foundation/base/unknown.h"
#include "foundation/base/wipe.h"

class IRandomSource;

namespace CryptoPP {
class RandomNumberGenerator;
}

namespace SSH2 {

class SSHPacket;

// The library random source held for one operation.
class ScopedRandom {
public:
    ScopedRandom();
    ~ScopedRandom();
    ScopedRandom(const ScopedRandom&) = delete;
    ScopedRandom& operator=(const ScopedRandom&) = delete;
    // Throws CryptoPP::Exception when there is no random source.
    CryptoPP::RandomNumberGenerator& Generator();

private:
    VUnknownPointer<IRandomSource> m_source;
};

// Minimal unsigned big-endian bytes (1 byte for 0).
std::vector<unsigned char> IntegerBytes(const CryptoPP::Integer& value);
// Exactly `width` bytes, zero-padded on the left.
std::vector<unsigned char> IntegerBytes(const CryptoPP::Integer& value, size_t width);
inline int IntegerLength(const CryptoPP::Integer& value) { return (int)value.ByteCount(); }

}  // namespace SSH2
