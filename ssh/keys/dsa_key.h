// "ssh-dss" keys: DSA over SHA-1 with 20-byte r and s (RFC 4253 section 6.6).
#pragma once

#include <crypto++/integer.h>

#include <memory>

#include "ssh/keys/key_model.h"

namespace SSH2 {

// A key can verify once SetNumbers, LoadBlob or LoadFromDer has succeeded. The order is then
// BeginVerify, Update for each piece of data, and Verify.
class DSAPublicKey : public PublicKey {
public:
    DSAPublicKey();
    ~DSAPublicKey() override;

    VReportMessageParams* GetLastError() override { return &m_error; }
    const char* GetTypeName() override { return "ssh-dss"; }
    DSAPublicKey* AsDSA() override { return this; }
    bool Equals(PublicKey* other) override;
    bool LoadFromDer(DerStream& der) override;
    // A private blob opens with the same fields as a public one, so the same reader serves and x
    // stays unread.
    bool LoadPublicPartOfPrivateBlob(SSHPacket& packet) override { return LoadBlob(packet); }
    bool LoadBlob(SSHPacket& packet) override;
    // Owned by the key, and null until a load has succeeded.
    SSHPacket* GetBlob() override { return m_blob.get(); }
    int GetBlobSizeHint() override;
    bool BeginVerify() override;
    bool Update(const void* data, uint32_t length) override;
    bool IsValid() override { return m_error.GetCode() == 0; }
    bool Verify(SSHPacket& signature) override;

    bool SetNumbers(const CryptoPP::Integer& p, const CryptoPP::Integer& q, const CryptoPP::Integer& g,
                    const CryptoPP::Integer& y);
    const CryptoPP::Integer& GetY() const { return m_y; }
    bool HasNumbers(const CryptoPP::Integer& p, const CryptoPP::Integer& q, const CryptoPP::Integer& g,
                    const CryptoPP::Integer& y) const;

private:
    struct Crypto;
    bool Build();

    CryptoPP::Integer m_p, m_q, m_g, m_y;
    // Null until Build has accepted the numbers; Update and Verify test it.
    std::unique_ptr<Crypto> m_crypto;
    std::unique_ptr<SSHPacket> m_blob;
    VReportMessageParams m_error;
};

// Signs in the order BeginSignature, Update, Sign, after a load or Generate has succeeded.
class DSAPrivateKey : public PrivateKey {
public:
    DSAPrivateKey();
    ~DSAPrivateKey() override;

    VReportMessageParams* GetLastError() override { return &m_error; }
    PublicKey* Generate(int bits, GenerationProgressSink* progress) override;
    const char* GetTypeName() override { return "ssh-dss"; }
    // Still owned by this key.
    PublicKey* GetPublicKey() override { return m_public.get(); }
    bool LoadFromDer(DerStream& der) override;
    bool LoadOpenSSHv1(SSHPacket& section, PublicKey* publicKey) override;
    bool LoadPutty(SSHPacket& privatePart, PublicKey* publicKey) override;
    bool LoadPrivateBlob(SSHPacket& packet) override;
    bool LoadOwnFormat(SSHPacket& privatePart, SSHPacket& publicBlob) override;
    SSHPacket* GetOwnFormatBlob() override { return m_ownFormat.get(); }
    DerStream* GetDer() override;
    SSHPacket* GetPrivateBlob() override;
    int GetBlobSizeHint() override;
    bool BeginSignature() override;
    bool Update(const void* data, uint32_t length) override;
    bool Sign(SSHPacket& out) override;
    SSHPacket* NewPrivateBlob() override;

private:
    struct Crypto;
    bool ReadPrivateBlob(SSHPacket& packet);
    bool Build();
    // y as the public key's blob holds it.
    bool ReadPublicY(CryptoPP::Integer& y);

    // The group is held here as well as in m_public, and Build makes sure that the copies agree.
    CryptoPP::Integer m_p, m_q, m_g, m_x;
    std::unique_ptr<Crypto> m_crypto;
    std::unique_ptr<PublicKey> m_public;
    // Written anew by each successful Build.
    std::unique_ptr<SSHPacket> m_ownFormat;
    // Made on the first GetDer and dropped by Generate.
    std::unique_ptr<DerStream> m_der;
    // Cached in the same way by GetPrivateBlob.
    std::unique_ptr<SSHPacket> m_privateBlob;
    VReportMessageParams m_error;
};

}  // namespace SSH2
