// OpenSSH one-line public keys ("ssh-rsa AAAA... comment") and
// authorized_keys lines with an options field in front.
#pragma once

#include <memory>
#include <vector>

#include "ssh/keyfiles/key_file.h"

namespace SSH2 {

class OpenSSHPublicKeyFile : public VUnknown<KeyStore> {
public:
    OpenSSHPublicKeyFile();
    ~OpenSSHPublicKeyFile() override;

    bool MoveNext() override;
    PublicKey* GetPublicKey() override;
    bool IsEncrypted() override { return false; }
    PrivateKey* GetPrivateKey(const wchar_t* passphrase) override;
    bool CanChangePassphrase() override { return false; }
    bool SavePrivateKey(PrivateKey*, const wchar_t*, const char*) override { return false; }
    bool SavePublicKey(PublicKey* key) override;
    bool FormatPublicKey(PublicKey* key, VString& text) override;
    bool DeleteKey() override;
    VReportMessageParams* GetError() override { return &m_error; }
    void SetError(const VReportMessageParams& record) override { m_error = record; }

    // Takes the key over.
    void AddKey(PublicKey* key);
    unsigned GetKeyCount() const { return (unsigned)m_keys.size(); }

private:
    std::vector<std::unique_ptr<PublicKey>> m_keys;
    int m_index;
    VReportMessageParams m_error;
};

// The reader (null when no line holds a key) and the factory of the format.
KeyStore* ReadOpenSSHPublicKeyFile(const char* path, const unsigned char* data, uint32_t length, bool flag,
                                   VReportMessageParams& error);
KeyStore* NewOpenSSHPublicKeyFile(const char* path);

// Index of the first space at or after `start` that is outside double
// quotes (a backslash before a quote escapes it), or -1.
int FindUnquotedSpace(const VString& text, int start);

// One line parsed into a key, or null when the line holds none.
PublicKey* ParseOpenSSHPublicKeyLine(const VString& line);

}  // namespace SSH2
