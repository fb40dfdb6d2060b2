// Random-byte sources for padding and salts.
#pragma once

#include <cstdint>

#include "foundation/base/unknown.h"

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
