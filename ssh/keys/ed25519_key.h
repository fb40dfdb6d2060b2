// "ssh-ed25519" keys (RFC 8709) and the Ed25519 routines of RFC 8032 (pure
// Ed25519: no context, no pre-hashing) that they call.
//
// The 64-byte secret key is the 32-byte seed followed by the 32-byte public
// key; signing takes the public key from that second half.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ssh/keys/key_model.h"

namespace CryptoPP {
class SHA512;
}

namespace SSH2 {

// 0, or 1 when 32 bytes cannot be read from the seed device.
int Ed25519CreateSeed(unsigned char seed[32]);
void Ed25519CreateKeyPair(unsigned char publicKey[32], unsigned char secretKey[64], const unsigned char seed[32]);
void Ed25519Sign(unsigned char signature[64], const unsigned char* message, size_t length,
                 const unsigned char secretKey[64]);
// 1 when the signature is valid, else 0.
int Ed25519Verify(const unsigned char signature[64], const unsigned char* message, size_t length,
                  const unsigned char publicKey[32]);

// The seed device ("/dev/urandom"); tests point it elsewhere. Returns the
// previous path.
const char* SetEd25519SeedDevice(const char* path);

// SHA-512 (FIPS 180-4) as an incremental context.
struct Sha512Context {
    Sha512Context();
    ~Sha512Context();
    std::unique_ptr<CryptoPP::SHA512> hash;
};
void Sha512Init(Sha512Context& context);
void Sha512Update(Sha512Context& context, const void* data, size_t length);
void Sha512Final(Sha512Context& context, unsigned char digest[64]);

class EdDSAPublicKey : public PublicKey {
public:
    EdDSAPublicKey();
    ~EdDSAPublicKey() override;

    VReportMessageParams* GetLastError() override { return &m_error; }
    const char* GetTypeName() override { return "ssh-ed25519"; }
    EdDSAPublicKey* AsEdDSA() override { return this; }
    bool Equals(PublicKey* other) override;
    bool LoadBlob(SSHPacket& packet) override;
    SSHPacket* GetBlob() override { return m_error.GetCode() ? nullptr : m_blob.get(); }
    int GetBlobSizeHint() override { return 51; }
    bool BeginVerify() override { return true; }
    bool Update(const void* data, uint32_t length) override;
    bool IsValid() override { return false; }
    bool Verify(SSHPacket& signature) override;

    // Sets the 32-byte key once and builds the blob.
    bool SetKey(const unsigned char* key, uint32_t length);
    const std::vector<unsigned char>& GetKey() const { return m_key; }

private:
    std::unique_ptr<SSHPacket> m_blob;
    std::vector<unsigned char> m_key;
    std::vector<unsigned char> m_data;
    VReportMessageParams m_error;
};

class EdDSAPrivateKey : public PrivateKey {
public:
    EdDSAPrivateKey();
    ~EdDSAPrivateKey() override;

    VReportMessageParams* GetLastError() override { return &m_error; }
    PublicKey* Generate(int bits, GenerationProgressSink* progress) override;
    const char* GetTypeName() override { return "ssh-ed25519"; }
    PublicKey* GetPublicKey() override { return m_public.get(); }
    bool LoadOpenSSHv1(SSHPacket& section, PublicKey* publicKey) override;
    bool LoadPutty(SSHPacket& privatePart, PublicKey* publicKey) override;
    bool LoadPrivateBlob(SSHPacket& packet) override;
    bool LoadOwnFormat(SSHPacket& privatePart, SSHPacket& publicBlob) override;
    SSHPacket* GetOwnFormatBlob() override { return m_ownFormat.get(); }
    SSHPacket* GetPrivateBlob() override;
    int GetBlobSizeHint() override { return 83; }
    bool BeginSignature() override { return true; }
    bool Update(const void* data, uint32_t length) override;
    bool Sign(SSHPacket& out) override;
    SSHPacket* NewPrivateBlob() override;

private:
    bool BuildOwnFormat();
    void SetSecret(const unsigned char* bytes);

    std::unique_ptr<PublicKey> m_public;
    std::unique_ptr<SSHPacket> m_ownFormat;
    std::unique_ptr<SSHPacket> m_privateBlob;
    std::vector<unsigned char> m_secret;
    std::vector<unsigned char> m_data;
    VReportMessageParams m_error;
};

}  // namespace SSH2
