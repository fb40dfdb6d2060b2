// The key interface of the SSH library: public and private keys of every
// algorithm behind one class tree, the factories that make them by
// algorithm name, and the private-key type registry.
//
// Keys are plain heap objects owned by whoever made them. They report
// failures in their own error record (GetLastError) and never throw.
//
// Signing: BeginSignature, any number of Update calls, Sign. Verifying:
// BeginVerify, Update calls, Verify with the received signature blob.
#pragma once

#include <cstdint>

#include "foundation/reports/report_message.h"
#include "ssh/keys/key_base.h"

class IString;

namespace SSH2 {

class DerStream;
class DSAPublicKey;
class ECDSAPublicKey;
class EdDSAPublicKey;
class RSAPublicKey;
class SSHPacket;

class PublicKey : public KeyBase {
public:
    using KeyBase::GetFingerprint;

    // The key as its algorithm's class; null when it is another one.
    virtual RSAPublicKey* AsRSA() { return nullptr; }
    virtual DSAPublicKey* AsDSA() { return nullptr; }
    virtual ECDSAPublicKey* AsECDSA() { return nullptr; }
    virtual EdDSAPublicKey* AsEdDSA() { return nullptr; }

    virtual const char* GetTypeName() = 0;
    // Same class and same public numbers; false for null.
    virtual bool Equals(PublicKey* other) = 0;
    // The public numbers of a DER private key.
    virtual bool LoadFromDer(DerStream& der);
    // The public numbers at the start of an OpenSSH private blob.
    virtual bool LoadPublicPartOfPrivateBlob(SSHPacket& packet) { return LoadBlob(packet); }
    virtual bool LoadBlob(SSHPacket& packet) = 0;
    // Owned by the key.
    virtual SSHPacket* GetBlob() = 0;
    virtual void GetFingerprint(IString* text, int kind) { KeyBase::GetFingerprint(text, GetBlob(), kind); }
    virtual int GetBlobSizeHint() = 0;
    virtual bool BeginVerify() = 0;
    virtual bool UpdateUInt32(uint32_t value);
    virtual bool Update(const void* data, uint32_t length) = 0;
    virtual bool IsValid() { return true; }
    virtual bool Verify(SSHPacket& signature) = 0;
    // The signature algorithm verified, before BeginVerify: only RSA keys
    // have more than one (RFC 8332). False for a name the key cannot use.
    virtual bool SetSignatureAlgorithm(const char* name);
    virtual const char* GetSignatureAlgorithm() { return GetTypeName(); }
    // Adds the exponent-three warning when the key is weak.
    virtual void AppendWeakKeyWarning(VString& text);
};

class PrivateKey : public KeyBase {
public:
    class GenerationProgressSink {
    public:
        virtual ~GenerationProgressSink() {}
        // Percent done; false asks to stop.
        virtual bool OnProgress(int percent) = 0;
    };

    // The new public key (owned by the private key), or null.
    virtual PublicKey* Generate(int bits, GenerationProgressSink* progress) = 0;
    virtual const char* GetTypeName() = 0;
    // Owned by the private key; null before it is loaded.
    virtual PublicKey* GetPublicKey() = 0;
    virtual PublicKey* GetPublicKeyPart() { return GetPublicKey(); }
    virtual bool LoadFromDer(DerStream& der);
    virtual bool LoadFromDerData(DerStream& der, PublicKey* publicKey);
    virtual bool LoadOpenSSHv1(SSHPacket& section, PublicKey* publicKey);
    virtual bool LoadPutty(SSHPacket& privatePart, PublicKey* publicKey);
    virtual bool LoadPrivateBlob(SSHPacket& packet);
    virtual bool LoadOwnFormat(SSHPacket& privatePart, SSHPacket& publicBlob) = 0;
    // Cached items, owned by the key.
    virtual SSHPacket* GetOwnFormatBlob() = 0;
    virtual DerStream* GetDer() { return nullptr; }
    virtual SSHPacket* GetPrivateBlob() { return nullptr; }
    virtual int GetBlobSizeHint() = 0;
    virtual bool BeginSignature() = 0;
    virtual bool UpdateUInt32(uint32_t value);
    virtual bool Update(const void* data, uint32_t length) = 0;
    virtual bool Sign(SSHPacket& out) = 0;
    // As the public key's, before BeginSignature.
    virtual bool SetSignatureAlgorithm(const char* name);
    virtual const char* GetSignatureAlgorithm() { return GetTypeName(); }
    virtual bool RawDecrypt(unsigned char* out, const unsigned char* in) { (void)out, (void)in; return false; }
    // A new packet owned by the caller (the agent's add-identity body).
    virtual SSHPacket* NewPrivateBlob();
    virtual void SetLastError(const VReportMessageParams& record) { *GetLastError() = record; }
};

typedef PrivateKey* (*PrivateKeyFactory)();

// Exact names: "ssh-dss", "ssh-rsa", "ecdsa-sha2-nistp256/384/521",
// "ssh-ed25519"; null for any other. A signature algorithm name
// ("rsa-sha2-512") gives its key type set to that algorithm.
PublicKey* CreatePublicKey(const char* name);

// "rsa-sha2-256" and "rsa-sha2-512" (RFC 8332), signatures of "ssh-rsa" keys.
bool IsRsaSha2Algorithm(const char* name);
// The key type a host-key or signature algorithm name uses.
const char* KeyTypeOfAlgorithm(const char* name);
// A copy made from the source's blob, with its attributes.
PublicKey* DuplicatePublicKey(PublicKey* key);

void RegisterPrivateKeyType(const char* name, PrivateKeyFactory factory);
// The six built-in types in their registration order.
void RegisterBuiltinPrivateKeyTypes();
PrivateKey* CreatePrivateKey(const char* name);
void ClearPrivateKeyTypes();
PrivateKey* ClonePrivateKey(PrivateKey* key);

// Copies every attribute of `from`, in order, onto `to`.
void CopyKeyAttributes(const KeyBase& from, KeyBase& to);

// The internal-check failure with its source name and line.
VReportMessageParams MakeInternalError(const char* source, int line);

// The raw signature of a named ([name][signature]) or unnamed signature
// blob; the name may also be the key's X.509 variant. False (with the
// record set to 0xE110006D) when no signature string can be read.
bool ParseSignatureBlob(SSHPacket& packet, const char* name, const char* x509Name,
                        const unsigned char*& signature, uint32_t& length,
                        VReportMessageParams& error);
// Appends a signature in the encoding the options word selects.
bool AppendSignature(SSHPacket& out, uint32_t options, const char* name,
                     const unsigned char* signature, uint32_t length);

}  // namespace SSH2
