// The key-generation wizard's logic: the offered key types, the values the
// pages collect and their checks, and the writing of both key files.
#pragma once

#include <vector>

#include "foundation/text/vstring.h"
#include "ssh/keys/key_generation_wizard_sink.h"

class QWidget;

namespace SSH2 {

class PrivateKey;

// Result of a finished wizard run.
const int kKeyGenWizardFinished = 12325;

// Formats of the finish page.
enum KeyFileFormat { kKeyFormatOwn = 0, kKeyFormatOpenSSHNew = 1, kKeyFormatOpenSSHLegacy = 2 };

// "ssh-rsa" -> "RSA" and back; null when the table has no such name.
const char* KeyTypeDisplayName(const char* keyType);
const char* KeyTypeFromDisplayName(const char* displayName);

class KeyGenWizardBase {
public:
    // `keyTypes`: key type names joined by ","; unknown ones are dropped.
    KeyGenWizardBase(IKeyGenerationWizardSink* sink, const char* keyTypes);
    virtual ~KeyGenWizardBase();
    KeyGenWizardBase(const KeyGenWizardBase&) = delete;
    KeyGenWizardBase& operator=(const KeyGenWizardBase&) = delete;

    virtual int DoModal() = 0;
    // Parents the message boxes.
    virtual QWidget* GetWindow() = 0;
    // Ends the run as cancelled.
    virtual void Close() = 0;

    IKeyGenerationWizardSink* GetSink() const { return m_sink; }
    const std::vector<VString>& GetOfferedTypes() const { return m_offered; }
    int GetSelectedType() const { return m_selected; }
    void SetSelectedType(int index) { m_selected = index; }
    // The key type name of the selection; ECDSA follows the key length.
    VString GetKeyType() const;
    bool IsDSA() const;
    bool IsRSA() const;
    bool IsEd25519() const;
    bool IsECDSA() const;
    // 2048, 1024, 256 or 256 for the selected type.
    int DefaultKeyLength() const;

    int GetKeyLength() const { return m_bits; }
    void SetKeyLength(int bits) { m_bits = bits; }
    bool ValidateKeyLength(int bits);
    // Differing texts are refused with a message and both emptied.
    bool CheckPassphrases(VString& passphrase, VString& confirmation);
    static VString MakeDefaultComment();

    void SetPassphrase(const VString& passphrase);
    const VString& GetPassphrase() const { return m_passphrase; }
    void SetComment(const VString& comment) { m_comment = comment; }
    const VString& GetComment() const { return m_comment; }
    void SetPaths(const VString& privatePath, const VString& publicPath);
    const VString& GetPrivatePath() const { return m_privatePath; }
    const VString& GetPublicPath() const { return m_publicPath; }
    void SetKey(PrivateKey* key) { m_key = key; }
    PrivateKey* GetKey() const { return m_key; }

    // Writes the public file, then the private one; false after a message
    // (or a No) with nothing more written.
    bool SaveKeyFiles(int format, bool ssh1);

private:
    VUnknownPointer<IKeyGenerationWizardSink> m_sink;
    int m_selected = 0;
    std::vector<VString> m_offered;
    VString m_privatePath;
    VString m_publicPath;
    VString m_passphrase;
    VString m_comment;
    int m_bits = 2048;
    PrivateKey* m_key = nullptr;
};

// The callbacks used when the caller has none: errors in a box, new keys
// as "identity" in the SSH folder.
class KeyGenWizardSink : public VUnknown<IKeyGenerationWizardSink> {
public:
    void OnKeyGenerated() override {}
    void ShowError(IReportMessageParams* message) override;
    void GetDefaultKeyFilePath(IString* path) override;
    bool IsHostKey() override { return false; }
};

}  // namespace SSH2
