// The key-file framework: a key store holds the keys of one file and
// answers a fixed set of questions about them; readers, one per format and
// tried in registration order, recognise a file's data; 16-byte format
// identifiers name the format of a store made for writing.
#pragma once

#include <cstdint>

#include "foundation/base/platform_types.h"
#include "foundation/reports/report_message.h"
#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "ssh/keys/key_base.h"

class IBuffer;
class IString;
class VFile;

namespace SSH2 {

class KeyBase;
class PrivateKey;
class PublicKey;

class KeyStore : public IUnknown {
public:
    KeyStore();
    ~KeyStore() override;

    virtual bool PublicKeyNeedsPassphrase() { return false; }
    virtual bool CheckPassphrase(const wchar_t* passphrase);
    virtual bool ReservedQuery() { return false; }
    virtual bool MoveNext();
    // New objects owned by the caller, or null with the error set.
    virtual PublicKey* GetPublicKey() = 0;
    virtual bool IsEncrypted() = 0;
    virtual PrivateKey* GetPrivateKey(const wchar_t* passphrase) = 0;
    virtual bool CanChangePassphrase() = 0;
    virtual bool SavePrivateKey(PrivateKey* key, const wchar_t* passphrase, const char* cipher) = 0;
    virtual bool SavePublicKey(PublicKey* key) = 0;
    virtual bool FormatPublicKey(PublicKey* key, VString& text) = 0;
    virtual bool DeleteKey() = 0;
    virtual VReportMessageParams* GetError() = 0;
    virtual bool WritesAttributes() { return true; }
    virtual void SetError(const VReportMessageParams& record) = 0;
    virtual bool HasCurrentKey() { return !m_beforeFirst; }

    const VString& GetPath() const { return m_path; }
    void SetPath(const char* path) { m_path = path ? path : ""; }
    void SetAttribute(const char* name, const char* value) { m_attributes.Set(name, value); }
    bool GetAttribute(const char* name, IString* value) const { return m_attributes.Get(name, value); }
    bool GetAttributeAt(unsigned index, IString* name, IString* value) const
    {
        return m_attributes.GetAt(index, name, value);
    }
    // Sets every attribute of the file, in order, on the key.
    void CopyAttributesTo(KeyBase* key) const;

private:
    VString m_path;
    AttributeMap m_attributes;
    bool m_beforeFirst;
};

// A new store, or null when the data is not of the reader's format.
typedef KeyStore* (*KeyFileReader)(const char* path, const unsigned char* data, uint32_t length, bool flag,
                                   VReportMessageParams& error);
// An empty store of one format, bound to a path.
typedef KeyStore* (*KeyFileFactory)(const char* path);

void RegisterKeyFileReader(KeyFileReader reader);
void ClearKeyFileReaders();
// Binds a format identifier to the factory of its store.
void RegisterKeyFileFormat(const GUID& format, KeyFileFactory factory);

// A store with one reference for the caller, or null with `error` set.
KeyStore* OpenKeyFile(const char* path, VReportMessageParams& error, bool flag);
KeyStore* OpenKeyData(IBuffer* data, VReportMessageParams& error, bool flag);
// Null for an identifier without a format.
KeyStore* CreateKeyFileForFormat(const GUID& format, const char* path);

// The format identifiers.
extern const GUID kFormatRfc4716PublicKey;
extern const GUID kFormatOpenSSHv1PrivateKey;
extern const GUID kFormatOpenSSHPemPrivateKey;
extern const GUID kFormatOpenSSHPublicKey;
extern const GUID kFormatOwnPrivateKey;
extern const GUID kFormatSSH1PrivateKey;
extern const GUID kFormatSSH1PublicKey;

// One line of a text file: the bytes up to CR or LF (or the end); the
// cursor moves past one line end (CR LF counts as one). False when nothing
// remains.
bool ReadKeyFileLine(const unsigned char*& cursor, uint32_t& remaining, VString& line);
// Steps over a UTF-8 byte-order mark.
void SkipUtf8Mark(const unsigned char*& cursor, uint32_t& remaining);

// Creates or truncates a key file for writing with `mode`, also when the
// file existed with other permissions. False with errno set.
bool CreateKeyFile(VFile& file, const char* path, int mode);

// A key file written as a new file beside its target and renamed over it
// by Commit, so a failed write (full disk, a folder that takes no new file)
// leaves the previous file whole. An uncommitted file is removed.
class ReplacingKeyFile {
public:
    ReplacingKeyFile() = default;
    ~ReplacingKeyFile();
    ReplacingKeyFile(const ReplacingKeyFile&) = delete;
    ReplacingKeyFile& operator=(const ReplacingKeyFile&) = delete;

    // False with errno set.
    bool Open(const char* path, int mode);
    VFile& File() { return *m_file; }
    bool Commit();

private:
    VFile* m_file = nullptr;
    VString m_target;
    VString m_temporary;
};

// Local-encoding text of UTF-8 bytes, and back.
VString Utf8ToLocal(const char* text, int length);
VString LocalToUtf8(const VString& text);

}  // namespace SSH2
