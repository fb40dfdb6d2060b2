// Traditional PEM private keys as OpenSSH and OpenSSL write them: a begin
// line naming the algorithm, "Proc-Type" and "DEK-Info" headers when the
// key is encrypted, and the base-64 of the key's DER. The cipher key comes
// from the passphrase and the first 8 IV bytes by MD5 (OpenSSL's
// EVP_BytesToKey, one iteration). The ".pub" companion gives the public key
// and comment without the passphrase and is written after the first
// successful decryption when missing.
#pragma once

#include <memory>

#include "ssh/keyfiles/rfc4716_file.h"

namespace SSH2 {

class Cipher;
class PublicKey;
class SSHPacket;

class OpenSSHPrivateKeyFile : public StandardPrivateKeyFile {
public:
    OpenSSHPrivateKeyFile();
    ~OpenSSHPrivateKeyFile() override;

    bool PublicKeyNeedsPassphrase() override { return !m_plainDer && !m_publicKey; }
    bool CheckPassphrase(const wchar_t* passphrase) override;
    bool IsEncrypted() override { return !m_plainDer; }
    PublicKey* GetPublicKey() override;
    PrivateKey* GetPrivateKey(const wchar_t* passphrase) override;
    bool CanChangePassphrase() override { return true; }
    bool SavePrivateKey(PrivateKey* key, const wchar_t* passphrase, const char* cipher) override;
    bool SavePublicKey(PublicKey*) override { return false; }
    bool DeleteKey() override { return false; }

    const char* GetBeginLine() override { return m_beginLine.GetString(); }
    const char* GetEndLine() override { return m_endLine.GetString(); }
    // Any of the DSA, RSA and EC end lines.
    bool IsEndLine(const VString& line) override;
    bool WriteHeaderLines(VFile& file) override;

    // Everything after a recognised begin line; the key type the begin line
    // suggests, which the companion file overrides.
    void Open(const char* path, const char* keyType, const unsigned char* data, uint32_t length);

private:
    void SetKeyType(const VString& name);
    // The cipher of the "DEK-Info" attribute keyed from the passphrase.
    Cipher* DeriveCipher(const VString& passphrase, bool encrypt);

    std::unique_ptr<SSHPacket> m_body;
    std::unique_ptr<SSHPacket> m_plainDer;
    std::unique_ptr<PublicKey> m_publicKey;
    VString m_keyType;
    VString m_beginLine;
    VString m_endLine;
};

// The PEM armour label of a key-type name ("RSA PRIVATE KEY"...).
const char* PemLabelForKeyType(const char* keyType);

// Reader 5 and the store made for writing.
KeyStore* ReadOpenSSHPrivateKeyFile(const char* path, const unsigned char* data, uint32_t length, bool flag,
                                    VReportMessageParams& error);
KeyStore* NewOpenSSHPrivateKeyFile(const char* path);

}  // namespace SSH2
