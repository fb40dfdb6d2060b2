// Secrets and scrambled texts as configuration values.
//
// An encrypted member holds the stored "02:" text (encrypted_string.h); it
// never encrypts or decrypts by itself: callers do that with the
// configuration passphrase. Members bind to the name with " V2" appended
// ("Password V2"); MigrateLegacySecret moves a value still kept in the older
// form under the bare name.
#pragma once

#include "config/crypto/encrypted_string.h"
#include "config/profile_values.h"

class IRandomSource;

template <>
class VProfile2<VEncryptedString, VProfileSz> : public VProfileSz, public VEncryptedString {
public:
    VProfile2() {}
    VProfile2(const VProfile2& other);
    VProfile2& operator=(const VProfile2& other);

    const VEncryptedString& GetValue() const { return *this; }
    const VEncryptedString& GetSaved() const { return m_saved; }
    // The stored text of the current value.
    const VString& GetStoredText() const { return *this; }

    bool LoadFromText(const VString& text, IProfileTextParser* parser,
                      VReportMessageParams& errors) override;
    void Save(VProfileKey* key, bool force) override;
    bool IsChanged() override;
    void Commit() override;
    void Revert() override;
    void CopyFrom(const VProfileData& other) override;
    VProfileData* GetMember(int) override { return this; }
    // Scripts see and set the "02:" form.
    bool ToVariant(IProfileVariant* variant, VReportMessageParams& errors) override;
    bool FromVariant(IProfileVariant* variant, VReportMessageParams& errors) override;
    virtual bool Read(VProfileKey* key);

protected:
    VEncryptedString m_saved;
};

class VProfileEncryptedString : public VProfile2<VEncryptedString, VProfileSz> {
public:
    // The source pads the current value's encryptions (null: the default).
    explicit VProfileEncryptedString(IRandomSource* random = nullptr);

    virtual void SetEncryptedText(const char* text);
    // The stored text under the name, made secure; false and the value as
    // it was when there is none.
    virtual bool Load(VProfileKey* key);
    // Load, else the default stored text, marked modified. Answers Load's.
    virtual bool LoadOrDefault(VProfileKey* key, const char* defaultText);
    virtual bool LoadNamed(VProfileKey* key, const char* name, const char* defaultText);
    // On the current and the saved value.
    virtual void SetRandomSource(IRandomSource* random);
};

// Moves a secret kept in the older form under `name` to the member, bound
// to name + " V2", in this order: read the old value; with a passphrase,
// decode it, encrypt it and write it under the " V2" name unless a value of
// that name exists; only then write an empty string over the old value.
// Without a passphrase, or when the old value cannot be decoded or
// encrypted, nothing changes. True when the old value was cleared.
bool MigrateLegacySecret(VProfileKey* key, const char* name, const wchar_t* passphrase,
                         VProfileEncryptedString& member, int legacyVariant = 0);

// A string stored scrambled (scramble.h): obfuscation without a secret.
class VProfileEncodedString : public VProfile2<VString, VProfileSz> {
public:
    // Always true: the stored text unscrambled, else the default (modified).
    bool LoadNamed(VProfileKey* key, const char* name, const char* defaultText);
    // Each write scrambles with a fresh key, so the stored text changes.
    void Save(VProfileKey* key, bool force) override;
};
