// The one random-number source of the SSH library: a Crypto++ pool seeded
// from the operating system.
#pragma once

#include <memory>

#include "config/crypto/random_source.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/reports/report_message.h"


namespace CryptoPP {
class RandomNumberGenerator;
class RandomPool;
}

namespace SSH2 {

class RandomSource : public VUnknown<IRandomSource> {
public:
    RandomSource();
    ~RandomSource() override;

    bool GetBytes(uint8_t* out, uint32_t length) override;
    bool GetNonZeroBytes(uint8_t* out, uint32_t length) override;
    // Mixes at least max(minimumBytes, 20) bytes from the operating system
    // (getrandom, else /dev/urandom) into the pool; when neither can be
    // read the source is marked failed rather than seeded predictably.
    void Seed(uint32_t minimumBytes) override;
    void AddEntropy(const void* data, uint32_t length) override;

    // Empty while every call has succeeded; else the first failure.
    VReportMessageParams GetFailure();
    CryptoPP::RandomNumberGenerator& Generator();

private:
    void MarkFailed(uint32_t code, const char* text);

    VCriticalSection m_lock;
    std::unique_ptr<CryptoPP::RandomPool> m_pool;
    VReportMessageParams m_failure;
};

// The library's source with a reference for the caller, created and seeded
// on first use; null while it cannot be seeded (callers report
// 0xE1100066).
IRandomSource* GetRandomSource();
// Releases the library's source (shutdown); the next call creates a new one.
void ReleaseRandomSource();
// The Crypto++ generator inside an SSH2::RandomSource, for key generation.
CryptoPP::RandomNumberGenerator* GetCryptoRandomGenerator(IRandomSource* source);

// Where the seed comes from; tests replace it to simulate a machine without
// getrandom and /dev/urandom. Returns the number of bytes read, or -1.
typedef long (*SeedReader)(void* out, unsigned length);
SeedReader SetSeedReader(SeedReader reader);

}  // namespace SSH2
