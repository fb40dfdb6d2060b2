// "ssh-rsa" keys: RSASSA-PKCS1-v1_5 signatures over SHA-1 (RFC 4253
// section 6.6) or, as "rsa-sha2-256" and "rsa-sha2-512", over SHA-2
// (RFC 8332), and the raw private operation of SSH1 RSA authentication.
#pragma once

#include <crypto++/integer.h>

#include <memory>

#include "ssh/keys/key_model.h"

namespace CryptoPP {
// Named only: the full Crypto++ headers are needed just in the source file, where the Crypto
// structs hold these objects.
class RSAFunction;
class InvertibleRSAFunction;
class PK_MessageAccumulator;
}

namespace SSH2 {

// Unusable until SetNumbers, SetFromAdapter or a loader has succeeded: before that m_crypto and
// m_blob are null, and Update and Verify return false.
class RSAPublicKey : public PublicKey {
public:
    // Numbers as unsigned big-endian bytes, for the SSH1 code.
    class IAdapter {
    public:
        virtual ~IAdapter() {}
        // Lengths count bytes in 16 bits, so a number has at most 65535 bytes.
        virtual uint16_t GetExponentLength() = 0;
        virtual const unsigned char* GetExponent() = 0;
        // The bytes are valid during the call only; an implementation has to copy them.
        virtual void SetExponent(const unsigned char* bytes, uint16_t length) = 0;
        virtual uint16_t GetModulusLength() = 0;
        virtual const unsigned char* GetModulus() = 0;
        virtual void SetModulus(const unsigned char* bytes, uint16_t length) = 0;
    };

    RSAPublicKey();
    // Defined in the source file, because unique_ptr cannot delete a Crypto whose definition is
    // not visible.
    ~RSAPublicKey() override;

    VReportMessageParams* GetLastError() override { return &m_error; }
    // Judged by the exponent 3 alone; the size of the modulus plays no part.
    bool IsWeakKey() override { return m_e == CryptoPP::Integer(3); }
    const char* GetTypeName() override { return "ssh-rsa"; }
    RSAPublicKey* AsRSA() override { return this; }
    bool Equals(PublicKey* other) override;
    bool LoadFromDer(DerStream& der) override;
    bool LoadPublicPartOfPrivateBlob(SSHPacket& packet) override;
    bool LoadBlob(SSHPacket& packet) override;
    // Owned by the key. The next successful Build replaces the packet, so the pointer must not be
    // kept across a reload.
    SSHPacket* GetBlob() override { return m_blob.get(); }
    int GetBlobSizeHint() override;
    bool BeginVerify() override;
    bool Update(const void* data, uint32_t length) override;
    bool Verify(SSHPacket& signature) override;
    bool SetSignatureAlgorithm(const char* name) override;
    const char* GetSignatureAlgorithm() override;

    virtual bool SetFromAdapter(IAdapter* adapter);
    virtual bool ExportToAdapter(IAdapter* adapter);

    // Sets n and e and builds the key.
    bool SetNumbers(const CryptoPP::Integer& n, const CryptoPP::Integer& e);
    const CryptoPP::Integer& GetModulus() const { return m_n; }
    const CryptoPP::Integer& GetExponent() const { return m_e; }

private:
    struct Crypto;
    bool Build();

    CryptoPP::Integer m_n;
    CryptoPP::Integer m_e;
    std::unique_ptr<Crypto> m_crypto;
    std::unique_ptr<SSHPacket> m_blob;
    VReportMessageParams m_error;
    // Survives a reload: Build reads it and does not reset it.
    int m_hash = 1;  // SHA-1, 256 or 512
};

// Holds the private numbers, the signer and a matching public key object. It signs with the digest
// in its own m_hash; changing that leaves the digest of m_public as it is.
class RSAPrivateKey : public PrivateKey {
public:
    RSAPrivateKey();
    ~RSAPrivateKey() override;

    VReportMessageParams* GetLastError() override { return &m_error; }
    bool IsWeakKey() override { return m_e == CryptoPP::Integer(3); }
    PublicKey* Generate(int bits, GenerationProgressSink* progress) override;
    const char* GetTypeName() override { return "ssh-rsa"; }
    // Borrowed; null until a load or Generate has set it. Generate returns this same pointer.
    PublicKey* GetPublicKey() override { return m_public.get(); }
    bool LoadFromDer(DerStream& der) override;
    bool LoadOpenSSHv1(SSHPacket& section, PublicKey* publicKey) override;
    bool LoadPutty(SSHPacket& privatePart, PublicKey* publicKey) override;
    bool LoadPrivateBlob(SSHPacket& packet) override;
    bool LoadOwnFormat(SSHPacket& privatePart, SSHPacket& publicBlob) override;
    // The blob for LoadOwnFormat, made by Build and null before it.
    SSHPacket* GetOwnFormatBlob() override { return m_ownFormat.get(); }
    DerStream* GetDer() override;
    SSHPacket* GetPrivateBlob() override;
    int GetBlobSizeHint() override;
    bool BeginSignature() override;
    bool Update(const void* data, uint32_t length) override;
    bool Sign(SSHPacket& out) override;
    bool SetSignatureAlgorithm(const char* name) override;
    const char* GetSignatureAlgorithm() override;
    bool RawDecrypt(unsigned char* out, const unsigned char* in) override;
    SSHPacket* NewPrivateBlob() override;

private:
    struct Crypto;
    bool ReadPrivateBlob(SSHPacket& packet);
    bool Build();
    bool PutPrivateBlob(SSHPacket& packet);

    // In the order of Crypto++'s InvertibleRSAFunction.
    CryptoPP::Integer m_n, m_e, m_d, m_p, m_q, m_dP, m_dQ, m_qInv;
    std::unique_ptr<Crypto> m_crypto;
    std::unique_ptr<RSAPublicKey> m_public;
    std::unique_ptr<SSHPacket> m_ownFormat;
    // Made by the first GetDer call; Generate drops it because the numbers change.
    std::unique_ptr<DerStream> m_der;
    std::unique_ptr<SSHPacket> m_privateBlob;
    VReportMessageParams m_error;
    // Tells which form the own-format blob has: true for all eight numbers, false for n and d.
    // With false, Build derives the primes, dP, dQ and qInv.
    bool m_full;
    int m_hash = 1;
};

// The SSH1 RSA authentication answer: MD5 of the last 32 bytes of the
// decrypted challenge and the 16-byte session id, appended as raw bytes.
bool ComputeSSH1ChallengeResponse(PrivateKey* key, const unsigned char* sessionId,
                                  const unsigned char* challenge, uint32_t challengeLength,
                                  SSHPacket& out);

}  // namespace SSH2
