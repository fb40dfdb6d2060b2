// RFC 4716 public-key files ("---- BEGIN SSH2 PUBLIC KEY ----", header
// lines, base-64 body, end line; CR LF line ends), and the armour that the
// private-key formats build on: the header and body reader, the CR LF text
// writer and the PEM-style writer with LF line ends and "\" continuations.
#pragma once

#include <memory>

#include "ssh/keyfiles/key_file.h"

namespace SSH2 {

class SSHPacket;

class StandardKeyFile : public VUnknown<KeyStore> {
public:
    StandardKeyFile();
    ~StandardKeyFile() override;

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

    virtual const char* GetBeginLine() { return "---- BEGIN SSH2 PUBLIC KEY ----"; }
    virtual const char* GetEndLine() { return "---- END SSH2 PUBLIC KEY ----"; }
    virtual bool IsEndLine(const VString& line) { return line == GetEndLine(); }
    // Mode of the files this store creates.
    virtual int GetFileCreateAttributes() { return 0644; }
    // Format-specific header lines of the PEM-style writer.
    virtual bool WriteHeaderLines(VFile&) { return true; }

    // Header lines into the store's attributes, the base-64 body into a new
    // packet (caller owns it); null with 0xE1100062 when no end line follows.
    SSHPacket* ReadArmoredBody(const unsigned char*& cursor, uint32_t& remaining);
    bool FormatText(const unsigned char* blob, int32_t length, VString& text);
    bool SaveText(const char* path, const unsigned char* blob, int32_t length);
    bool WritePemStyleFile(const char* path, const unsigned char* body, uint32_t length);
    bool WriteWrappedLine(VFile& file, const VString& text);

    // Takes the blob over; the type name is read from it.
    void SetBlob(SSHPacket* blob);
    SSHPacket* GetBlob() { return m_blob.get(); }
    const VString& GetTypeName() const { return m_typeName; }

protected:
    VReportMessageParams m_error;
    VString m_typeName;
    std::unique_ptr<SSHPacket> m_blob;
};

class StandardPrivateKeyFile : public StandardKeyFile {
public:
    int GetFileCreateAttributes() override { return 0600; }
};

// A begin or end line with its dash runs and the spaces next to them
// normalised, for comparison with the canonical line.
VString NormalizeArmourBoundary(const VString& line);

KeyStore* ReadStandardKeyFile(const char* path, const unsigned char* data, uint32_t length, bool flag,
                              VReportMessageParams& error);
KeyStore* NewStandardKeyFile(const char* path);

}  // namespace SSH2
