// "ecdsa-sha2-nistp256", "-nistp384" and "-nistp521" keys (RFC 5656): ECDSA
// over the NIST prime curves with SHA-256, SHA-384 or SHA-512. The curve is
// fixed when the object is made.
#pragma once

#include <crypto++/integer.h>

#include <memory>

#include "foundation/text/vstring.h"
#include "ssh/keys/key_model.h"

namespace SSH2 {

// One row of the curve table.
struct EcdsaCurve {
    int size;                 // 256, 384 or 521
    const char* name;         // algorithm name
    const char* identifier;   // curve identifier in blobs
    const char* oid;          // dotted curve OID
    int fieldBytes;
};

// Null for a size outside the table.
const EcdsaCurve* FindEcdsaCurve(int size);

class ECDSAPublicKey : public PublicKey {
public:
    explicit ECDSAPublicKey(int size);
    ~ECDSAPublicKey() override;

    VReportMessageParams* GetLastError() override { return &m_error; }
    const char* GetTypeName() override { return m_name.GetString(); }
    ECDSAPublicKey* AsECDSA() override { return this; }
    bool Equals(PublicKey* other) override;
    bool LoadFromDer(DerStream& der) override;
    bool LoadPublicPartOfPrivateBlob(SSHPacket& packet) override { return LoadBlob(packet); }
    bool LoadBlob(SSHPacket& packet) override;
    SSHPacket* GetBlob() override { return m_error.GetCode() ? nullptr : m_blob.get(); }
    int GetBlobSizeHint() override;
    bool BeginVerify() override;
    bool Update(const void* data, uint32_t length) override;
    bool IsValid() override { return m_error.GetCode() == 0; }
    bool Verify(SSHPacket& signature) override;

    int GetSize() const { return m_size; }
    // Decodes an encoded point of the key's curve and builds the key.
    bool SetPoint(const unsigned char* point, uint32_t length);
    // The uncompressed point (empty before a key is set).
    const VString& GetEncodedPoint() const { return m_point; }

private:
    struct Crypto;
    bool Build();

    VString m_name;
    VString m_identifier;
    int m_size;
    std::unique_ptr<Crypto> m_crypto;
    VString m_point;
    std::unique_ptr<SSHPacket> m_blob;
    VReportMessageParams m_error;
};

class ECDSAPrivateKey : public PrivateKey {
public:
    explicit ECDSAPrivateKey(int size);
    ~ECDSAPrivateKey() override;

    VReportMessageParams* GetLastError() override { return &m_error; }
    PublicKey* Generate(int bits, GenerationProgressSink* progress) override;
    const char* GetTypeName() override { return m_name.GetString(); }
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
    bool ReadNames(SSHPacket& packet);
    bool SetPrivateNumber(const unsigned char* bytes, uint32_t length);
    ECDSAPublicKey* OwnPublic();

    VString m_name;
    VString m_identifier;
    int m_size;
    std::unique_ptr<Crypto> m_crypto;
    CryptoPP::Integer m_d;
    std::unique_ptr<PublicKey> m_public;
    std::unique_ptr<SSHPacket> m_ownFormat;
    std::unique_ptr<DerStream> m_der;
    std::unique_ptr<SSHPacket> m_privateBlob;
    VReportMessageParams m_error;
};

}  // namespace SSH2
