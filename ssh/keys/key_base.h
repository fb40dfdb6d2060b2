// What every key object and key store carries: an ordered set of text
// attributes ("Comment", "Subject", header tags of a key file...), an
// options word holding the peer's capability mask, and the fingerprint of
// a public-key blob.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"

class IString;
class VReportMessageParams;

namespace CryptoPP {
class PK_MessageAccumulator;
class PK_Verifier;
}

namespace SSH2 {

class PublicKey;
class SSHPacket;

// Attributes in insertion order. Set matches names exactly, get ignores
// letter case.
class AttributeMap {
public:
    struct Attribute {
        VString name;
        VString value;
    };

    AttributeMap();

    // A null value removes the attribute.
    void Set(const char* name, const char* value);
    bool Get(const char* name, IString* value) const;
    bool GetAt(unsigned index, IString* name, IString* value) const;
    unsigned GetCount() const { return m_items.GetCount(); }

private:
    VArray<Attribute> m_items;
};

// Fingerprint kinds.
enum FingerprintKind {
    kFingerprintDefault = 0,  // MD5
    kFingerprintMd5 = 1,
    kFingerprintSha1 = 2,
    kFingerprintSha256 = 3,
    // The SHA-256 digest as OpenSSH shows it: "SHA256:" and unpadded base-64.
    kFingerprintSha256Base64 = 4,
};

class KeyBase {
public:
    KeyBase();
    virtual ~KeyBase();
    KeyBase(const KeyBase&) = delete;
    KeyBase& operator=(const KeyBase&) = delete;

    virtual void SetOptions(uint32_t options) { m_options = options; }
    virtual uint32_t GetOptions() { return m_options; }
    virtual VReportMessageParams* GetLastError() = 0;
    virtual bool IsWeakKey() { return false; }
    // The digest of the whole blob as lower-case hex bytes joined by ":"
    // (kFingerprintSha256Base64: OpenSSH's form); an unknown kind leaves the
    // text empty.
    virtual void GetFingerprint(IString* text, SSHPacket* blob, int kind);

    void SetAttribute(const char* name, const char* value) { m_attributes.Set(name, value); }
    bool GetAttribute(const char* name, IString* value) const { return m_attributes.Get(name, value); }
    bool GetAttributeAt(unsigned index, IString* name, IString* value) const
    {
        return m_attributes.GetAt(index, name, value);
    }
    const AttributeMap& GetAttributes() const { return m_attributes; }

private:
    uint32_t m_options;
    AttributeMap m_attributes;
};

// Loader steps the key types share.

// The public half of a key stored in the system's own private-key format:
// the blob names its type (defaultType when it can't be read) and is
// loaded with the default options. Null with `error` set on failure; the
// blob's read position is left at its start either way.
PublicKey* LoadOwnFormatPublicKey(SSHPacket& publicBlob, const char* defaultType, VReportMessageParams& error);

// The public half at the start of an OpenSSH private blob, read into a
// fresh key with the default options. On success the read position returns
// to where it was, for the private half to be read from the start again.
bool LoadPublicHalfOfPrivateBlob(PublicKey& key, SSHPacket& packet, VReportMessageParams& error);

// The length and the two check words in front of an openssh-key-v1 private
// section; false when they can't be read or the check words differ.
bool ReadOpenSSHv1CheckWords(SSHPacket& section);

// The comment string that ends an openssh-key-v1 private section, stored
// as the key's "Comment"; false with the key-corrupt code when it is missing.
bool ReadOpenSSHv1Comment(SSHPacket& section, KeyBase& key, VReportMessageParams& error);

// Feeds signed or verified data to an accumulator; a Crypto++ failure
// becomes the crypto error in `error`.
bool UpdateAccumulator(CryptoPP::PK_MessageAccumulator* accumulator, const void* data, uint32_t length,
                       VReportMessageParams& error);

// Checks a raw signature against what the accumulator collected and gives
// the accumulator a fresh one for the next message; false with the
// invalid-signature or the verification-exception error.
bool VerifyAccumulated(CryptoPP::PK_Verifier& verifier, std::unique_ptr<CryptoPP::PK_MessageAccumulator>& accumulator,
                       const unsigned char* signature, size_t length, VReportMessageParams& error);

}  // namespace SSH2
