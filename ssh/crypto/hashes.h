// Hash objects of the SSH library, chosen by name ("md5", "sha1", "sha224",
// "sha256", "sha384", "sha512"; case matters).
#pragma once

#include <memory>

#include "foundation/reports/report_message.h"
#include "foundation/base/unknown.h"

namespace CryptoPP {
class HashTransformation;
}

namespace SSH2 {

class IHasher : public IUnknown {
public:
    virtual unsigned GetDigestSize() = 0;
    // Copies the creation error; true when a hash object exists.
    virtual bool GetError(VReportMessageParams* out) = 0;
    virtual bool Update(const void* data, unsigned length, VReportMessageParams* error) = 0;
    // Writes the digest and starts over; the digest size, or 0 on failure.
    virtual unsigned Final(void* out, unsigned capacity, VReportMessageParams* error) = 0;
};

class Hasher : public VUnknown<IHasher> {
public:
    explicit Hasher(const char* name);
    ~Hasher() override;

    unsigned GetDigestSize() override;
    bool GetError(VReportMessageParams* out) override;
    bool Update(const void* data, unsigned length, VReportMessageParams* error) override;
    unsigned Final(void* out, unsigned capacity, VReportMessageParams* error) override;

private:
    std::unique_ptr<CryptoPP::HashTransformation> m_hash;
    VReportMessageParams m_error;
};

typedef IHasher* (*HasherFactory)(const char* name);

void RegisterHasher(const char* name, HasherFactory factory);
// "sha1", "sha224", "sha256", "sha384", "sha512", "md5" (library start-up).
void RegisterBuiltinHashers();
void ClearHasherRegistry();

// A new hasher with one reference, or null with the reason in `error`.
IHasher* CreateHasher(const char* name, VReportMessageParams* error);
// True when a hasher of that name can be made and reports itself valid.
bool CanCreateHasher(const char* name);

}  // namespace SSH2
