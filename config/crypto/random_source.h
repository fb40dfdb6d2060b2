// Random-byte sources: the weak and the system sources for padding and
// salts, and the seeded Crypto++ pool that keys and key exchanges draw on.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/base/unknown.h"
#include "foundation/runtime/critical_section.h"

namespace CryptoPP {
class RandomNumberGenerator;
class RandomPool;
}

class IRandomSource : public IUnknown {
public:
    virtual bool GetBytes(uint8_t* buffer, uint32_t length) = 0;
    // Bytes that are never zero.
    virtual bool GetNonZeroBytes(uint8_t* buffer, uint32_t length) = 0;
    virtual void Seed(uint32_t minimumSeedBytes) = 0;
    virtual void AddEntropy(const void* data, uint32_t length) = 0;
};

// The C library's random(), seeded with the time when constructed (which
// reseeds the generator for the whole process). Not for secrets.
class VWeakRandomSource : public VUnknown<IRandomSource> {
public:
    VWeakRandomSource();
    bool GetBytes(uint8_t* buffer, uint32_t length) override;
    bool GetNonZeroBytes(uint8_t* buffer, uint32_t length) override;   // always false
    void Seed(uint32_t) override {}
    void AddEntropy(const void*, uint32_t) override {}
};

// The operating system's generator: getrandom, then /dev/urandom. Fails
// when neither is available.
class VSystemRandomSource : public VUnknown<IRandomSource> {
public:
    bool GetBytes(uint8_t* buffer, uint32_t length) override;
    bool GetNonZeroBytes(uint8_t* buffer, uint32_t length) override;
    void Seed(uint32_t) override {}
    void AddEntropy(const void*, uint32_t) override {}
};

// The process-wide source of padding bytes for stored secrets when the
// caller gives none; it lives until the program exits. No reference is
// added.
IRandomSource* GetDefaultRandomSource();

// The pool itself, asked of a source.
extern const IID IID_VPoolRandomSource;

// A Crypto++ pool seeded from the operating system.
class VPoolRandomSource : public VUnknown<IRandomSource> {
public:
    VPoolRandomSource();
    ~VPoolRandomSource() override;

    // Answers IID_VPoolRandomSource.
    uint32_t QueryInterface(const IID& iid, void** out) override;

    bool GetBytes(uint8_t* out, uint32_t length) override;
    bool GetNonZeroBytes(uint8_t* out, uint32_t length) override;
    // Mixes at least max(minimumBytes, 20) bytes from the operating system
    // (getrandom, else /dev/urandom) into the pool; when neither can be
    // read the source is marked failed rather than seeded predictably.
    void Seed(uint32_t minimumBytes) override;
    void AddEntropy(const void* data, uint32_t length) override;

    // False while every call has succeeded; a failed source gives no bytes.
    bool HasFailed();
    CryptoPP::RandomNumberGenerator& Generator();

private:
    VCriticalSection m_lock;
    std::unique_ptr<CryptoPP::RandomPool> m_pool;
    bool m_failed;
};

// The process's shared pool with a reference for the caller, created and
// seeded on first use; null while it cannot be seeded (the SSH library
// reports 0xE1100066).
IRandomSource* GetSharedRandomSource();
// Releases the shared pool (shutdown); the next call creates a new one.
void ReleaseSharedRandomSource();
// The Crypto++ generator inside a VPoolRandomSource, for key generation.
CryptoPP::RandomNumberGenerator* GetCryptoRandomGenerator(IRandomSource* source);

// Where the pool's seed comes from; tests replace it to simulate a machine
// without getrandom and /dev/urandom. Returns the number of bytes read, or -1.
typedef long (*RandomSeedReader)(void* out, unsigned length);
RandomSeedReader SetRandomSeedReader(RandomSeedReader reader);
