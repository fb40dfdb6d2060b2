// SSH1 RSA private keys: the common "SSH PRIVATE KEY FILE FORMAT 1.1"
// files of other SSH1 implementations, and the system's own 1.0 and 1.1
// variants, which end in a CRC-32 of the whole file. Only the own 1.1
// variant is written; the public key goes to a one-line ".pub" file of
// bits, exponent, modulus (decimal) and comment.
#pragma once

#include <memory>
#include <vector>

#include "ssh/keyfiles/rfc4716_file.h"

namespace SSH2 {

class SSHPacket;

class TarnwickSSH1PrivateKeyFile : public StandardPrivateKeyFile {
public:
    enum Variant { kCommon = 0, kOwn10 = 1, kOwn11 = 2 };

    TarnwickSSH1PrivateKeyFile();
    ~TarnwickSSH1PrivateKeyFile() override;

    bool IsEncrypted() override { return m_encrypted && !m_decrypted; }
    PublicKey* GetPublicKey() override;
    PrivateKey* GetPrivateKey(const wchar_t* passphrase) override;
    bool SavePrivateKey(PrivateKey* key, const wchar_t* passphrase, const char* cipher) override;
    bool SavePublicKey(PublicKey* key) override;
    bool CanChangePassphrase() override { return false; }
    bool CheckPassphrase(const wchar_t*) override { return false; }
    bool DeleteKey() override { return false; }

    // The data after an identification text; false when it does not parse
    // (or, for the own variants, the check sum does not match).
    bool Parse(Variant variant, const unsigned char* data, uint32_t length);

    // MD5(passphrase), then MD5 of all key bytes so far, appended until
    // `length` bytes; bytes 16 to 23 repeat bytes 0 to 7 (K1 K2 K1 for
    // triple DES). The IV is zero.
    static bool DeriveKey(const wchar_t* passphrase, unsigned char* key, unsigned length);

private:
    bool DecryptPrivatePart(const wchar_t* passphrase);

    Variant m_variant;
    bool m_encrypted;
    std::vector<unsigned char> m_modulus;
    std::vector<unsigned char> m_exponent;
    uint16_t m_modulusBits;
    uint16_t m_exponentBits;
    VString m_comment;
    std::unique_ptr<SSHPacket> m_publicPart;  // "ssh-rsa", e, n
    std::unique_ptr<SSHPacket> m_rawPrivate;  // as read, maybe encrypted
    std::unique_ptr<SSHPacket> m_decrypted;   // "ssh-rsa", n, d
};

// Reader 3 and the store made for writing (both SSH1 identifiers).
KeyStore* ReadTarnwickSSH1PrivateKeyFile(const char* path, const unsigned char* data, uint32_t length, bool flag,
                                         VReportMessageParams& error);
KeyStore* NewTarnwickSSH1PrivateKeyFile(const char* path);

}  // namespace SSH2
