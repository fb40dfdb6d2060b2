// The system's own SSH2 private-key format: RFC 4716 armour with its own
// label, the file attributes as header lines, the public key in clear, the
// private part encrypted under a SHA-1 chain of the passphrase, and a
// signature by the key itself over header, length and plain private part,
// so that a wrong passphrase or a damaged file fails the signature check.
#pragma once

#include <memory>

#include "ssh/keyfiles/rfc4716_file.h"

namespace SSH2 {

class SSHPacket;

class TarnwickPrivateKeyFile : public StandardPrivateKeyFile {
public:
    TarnwickPrivateKeyFile();
    ~TarnwickPrivateKeyFile() override;

    bool IsEncrypted() override;
    PublicKey* GetPublicKey() override;
    PrivateKey* GetPrivateKey(const wchar_t* passphrase) override;
    bool CanChangePassphrase() override { return true; }
    bool SavePrivateKey(PrivateKey* key, const wchar_t* passphrase, const char* cipher) override;
    bool SavePublicKey(PublicKey*) override { return false; }
    bool DeleteKey() override { return false; }
    bool CheckPassphrase(const wchar_t*) override { return false; }
    bool PublicKeyNeedsPassphrase() override { return false; }

    const char* GetBeginLine() override { return "---- BEGIN TARN WICK SSH2 PRIVATE KEY ----"; }
    const char* GetEndLine() override { return "---- END TARN WICK SSH2 PRIVATE KEY ----"; }

    // Everything after a recognised begin line.
    void Open(const unsigned char* data, uint32_t length);

    // SHA-1(passphrase), then SHA-1 of all key bytes so far, appended
    // until `length` bytes; the IV is zero.
    static bool DeriveKey(const wchar_t* passphrase, unsigned char* key, unsigned length);

private:
    bool ParseBody();
    bool Decrypt(const wchar_t* passphrase);

    VString m_cipherName;
    std::unique_ptr<SSHPacket> m_body;
    std::unique_ptr<SSHPacket> m_decrypted;
    int32_t m_blobStart, m_blobLength;
    int32_t m_signedEnd;      // end of the cipher-name string
    int32_t m_partStart, m_partLength;
    int32_t m_signatureStart;
};

// Reader 2 and the store made for writing.
KeyStore* ReadTarnwickPrivateKeyFile(const char* path, const unsigned char* data, uint32_t length, bool flag,
                                     VReportMessageParams& error);
KeyStore* NewTarnwickPrivateKeyFile(const char* path);

}  // namespace SSH2
