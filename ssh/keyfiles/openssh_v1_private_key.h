// "openssh-key-v1" private keys: an SSH-wire structure armoured as
// "OPENSSH PRIVATE KEY", with the public key in clear and the private
// section encrypted under a key and IV from bcrypt_pbkdf. A ".pub"
// companion adds its comment when it holds the file's own public key.
#pragma once

#include <memory>

#include "ssh/keyfiles/rfc4716_file.h"

namespace SSH2 {

class PublicKey;
class SSHPacket;

class OpenSSHPrivateKeyFileV1 : public StandardPrivateKeyFile {
public:
    OpenSSHPrivateKeyFileV1();
    ~OpenSSHPrivateKeyFileV1() override;

    bool PublicKeyNeedsPassphrase() override { return false; }
    bool CheckPassphrase(const wchar_t* passphrase) override;
    bool IsEncrypted() override { return !m_section; }
    PublicKey* GetPublicKey() override;
    PrivateKey* GetPrivateKey(const wchar_t* passphrase) override;
    bool CanChangePassphrase() override { return true; }
    bool SavePrivateKey(PrivateKey* key, const wchar_t* passphrase, const char* cipher) override;
    bool SavePublicKey(PublicKey*) override { return false; }
    bool DeleteKey() override { return false; }
    bool WritesAttributes() override { return false; }

    const char* GetBeginLine() override { return "-----BEGIN OPENSSH PRIVATE KEY-----"; }
    const char* GetEndLine() override { return "-----END OPENSSH PRIVATE KEY-----"; }

    // Everything after a recognised begin line.
    void Open(const char* path, const unsigned char* data, uint32_t length);

    const VString& GetCipherName() const { return m_cipherName; }
    const VString& GetKdfName() const { return m_kdfName; }
    uint32_t GetKdfRounds() const { return m_kdfRounds; }

private:
    bool ParseBody();
    bool DecryptSection(const wchar_t* passphrase);
    // The public half inside the private section is the file's public key.
    bool SectionHoldsPublicKey();

    VString m_cipherName;
    VString m_kdfName;
    VString m_kdfSalt;
    uint32_t m_kdfRounds;
    std::unique_ptr<SSHPacket> m_body;
    // The plain private section behind its 32-bit length.
    std::unique_ptr<SSHPacket> m_section;
    std::unique_ptr<PublicKey> m_publicKey;
    VString m_keyType;
};

// Reader 6 and the store made for writing.
KeyStore* ReadOpenSSHPrivateKeyFileV1(const char* path, const unsigned char* data, uint32_t length, bool flag,
                                      VReportMessageParams& error);
KeyStore* NewOpenSSHPrivateKeyFileV1(const char* path);

}  // namespace SSH2
