// PuTTY private keys, version 2 of the format (read only): header lines,
// a base-64 public block and private block of stated line counts, and the
// "Private-MAC" line, an HMAC-SHA-1 over names, comment and both blocks
// that tells a wrong passphrase from a key.
#pragma once

#include <memory>

#include "ssh/keyfiles/rfc4716_file.h"

namespace SSH2 {

class SSHPacket;

class PuttyPrivateKeyFile : public StandardPrivateKeyFile {
public:
    PuttyPrivateKeyFile();
    ~PuttyPrivateKeyFile() override;

    bool IsEncrypted() override { return !m_loadPacket; }
    bool CheckPassphrase(const wchar_t* passphrase) override;
    PublicKey* GetPublicKey() override;
    PrivateKey* GetPrivateKey(const wchar_t* passphrase) override;
    bool CanChangePassphrase() override { return false; }
    bool SavePrivateKey(PrivateKey*, const wchar_t*, const char*) override { return false; }
    bool SavePublicKey(PublicKey*) override { return false; }
    bool DeleteKey() override { return false; }

    const char* GetBeginLine() override { return ""; }
    const char* GetEndLine() override { return ""; }
    bool IsEndLine(const VString&) override { return false; }
    bool WriteHeaderLines(VFile&) override { return false; }

    // The lines after the first; false with 0xE1100106 in the store.
    bool Read(const VString& firstLine, const unsigned char* data, uint32_t length);

    // K = SHA-1(00 00 00 00 passphrase) SHA-1(00 00 00 01 passphrase), cut
    // to `length` (at most 40) bytes; the IV is zero.
    static bool DeriveKey(const wchar_t* passphrase, unsigned char* key, unsigned length);

private:
    bool MacMatches(const wchar_t* passphrase, const unsigned char* plain, int32_t length);
    void BuildLoadPacket(const unsigned char* plain, int32_t length);

    VString m_encryption;
    VString m_comment;
    VString m_mac;  // hexadecimal, as in the file
    std::unique_ptr<SSHPacket> m_publicBlob;
    std::unique_ptr<SSHPacket> m_privateBlock;
    std::unique_ptr<SSHPacket> m_loadPacket;
    std::unique_ptr<PublicKey> m_publicKey;
};

// Reader 7.
KeyStore* ReadPuttyPrivateKeyFile(const char* path, const unsigned char* data, uint32_t length, bool flag,
                                  VReportMessageParams& error);

}  // namespace SSH2
