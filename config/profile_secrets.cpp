#include "config/profile_secrets.h"

#include <cstring>

#include "config/crypto/legacy_password.h"
#include "foundation/containers/buffer.h"
#include "foundation/files/scramble.h"

namespace {

bool SameText(const VString& a, const VString& b)
{
    return a.GetLength() == b.GetLength() &&
           memcmp(a.GetString(), b.GetString(), (size_t)a.GetLength()) == 0;
}

}  // namespace

VProfile2<VEncryptedString, VProfileSz>::VProfile2(const VProfile2& other)
    : VProfileSz(other), VEncryptedString(other), m_saved(other.m_saved)
{
}

VProfile2<VEncryptedString, VProfileSz>& VProfile2<VEncryptedString, VProfileSz>::operator=(
    const VProfile2& other)
{
    CopyNameAndFlag(other);
    m_modified = other.m_modified;
    VEncryptedString::operator=(other);
    m_saved = other.m_saved;
    return *this;
}

bool VProfile2<VEncryptedString, VProfileSz>::LoadFromText(const VString& text,
                                                           IProfileTextParser* parser,
                                                           VReportMessageParams& errors)
{
    VString stored;
    if (!ParseProfileString(parser, text, stored, errors))
        return false;
    SetEncryptedText(stored.GetString());
    m_saved = *this;
    m_modified = false;
    return true;
}

void VProfile2<VEncryptedString, VProfileSz>::Save(VProfileKey* key, bool force)
{
    if (force || m_modified || IsChanged())
        WriteString(key, m_name.GetString(), *this);
    m_saved = *this;
}

bool VProfile2<VEncryptedString, VProfileSz>::IsChanged()
{
    return !SameText(*this, m_saved);
}

void VProfile2<VEncryptedString, VProfileSz>::Commit()
{
    if (IsChanged())
        m_modified = true;
    m_saved = *this;
}

void VProfile2<VEncryptedString, VProfileSz>::Revert()
{
    VEncryptedString::operator=(m_saved);
}

void VProfile2<VEncryptedString, VProfileSz>::CopyFrom(const VProfileData& other)
{
    VEncryptedString::operator=(static_cast<const VEncryptedString&>(static_cast<const VProfile2&>(other)));
}

bool VProfile2<VEncryptedString, VProfileSz>::ToVariant(IProfileVariant* variant,
                                                        VReportMessageParams& errors)
{
    return ExportText(variant, static_cast<const VString*>(this), 0, errors);
}

bool VProfile2<VEncryptedString, VProfileSz>::FromVariant(IProfileVariant* variant,
                                                          VReportMessageParams& errors)
{
    VString stored;
    if (!ImportText(variant, &stored, 0, errors))
        return false;
    SetEncryptedText(stored.GetString());
    return true;
}

bool VProfile2<VEncryptedString, VProfileSz>::Read(VProfileKey* key)
{
    VString stored;
    if (!ReadString(key, m_name.GetString(), stored))
        return false;
    SetEncryptedText(stored.GetString());
    return true;
}

VProfileEncryptedString::VProfileEncryptedString(IRandomSource* random)
{
    VEncryptedString::SetRandomSource(random);
}

void VProfileEncryptedString::SetEncryptedText(const char* text)
{
    VEncryptedString::SetEncryptedText(text);
}

bool VProfileEncryptedString::Load(VProfileKey* key)
{
    MakeSecure();
    VString stored;
    stored.MakeSecure();
    if (!key || !ReadString(key, m_name.GetString(), stored))
        return false;
    VEncryptedString::SetEncryptedText(stored.GetString());
    m_saved = *this;
    m_modified = false;
    return true;
}

bool VProfileEncryptedString::LoadOrDefault(VProfileKey* key, const char* defaultText)
{
    bool loaded = Load(key);
    if (!loaded) {
        VEncryptedString::SetEncryptedText(defaultText ? defaultText : "");
        m_modified = true;
    }
    return loaded;
}

bool VProfileEncryptedString::LoadNamed(VProfileKey* key, const char* name, const char* defaultText)
{
    SetName(name);
    return LoadOrDefault(key, defaultText);
}

void VProfileEncryptedString::SetRandomSource(IRandomSource* random)
{
    VEncryptedString::SetRandomSource(random);
    m_saved.SetRandomSource(random);
}

bool MigrateLegacySecret(VProfileKey* key, const char* name, const wchar_t* passphrase,
                         VProfileEncryptedString& member, int legacyVariant)
{
    VString legacy;
    legacy.MakeSecure();
    if (!key || !key->QueryString(name, legacy) || legacy.IsEmpty() || !passphrase)
        return false;
    VString plain = DecryptBlowfishString(legacy.GetString(), legacyVariant);
    if (plain.IsEmpty())
        return false;   // undecodable: keep it for a later try rather than lose it
    VString newName = VString(name) + " V2";
    VString existing;
    if (!key->QueryString(newName.GetString(), existing)) {
        VProfileEncryptedString encrypted;
        encrypted.SetRandomSource(nullptr);
        if (!encrypted.Encrypt(plain.GetString(), passphrase))
            return false;
        if (!key->SetString(newName.GetString(), encrypted.GetStoredText()))
            return false;
        member.SetName(newName.GetString());
        member.SetEncryptedText(encrypted.GetStoredText().GetString());
        member.Commit();
        member.SetModified(false);
    }
    return key->SetString(name, VString(""));
}

bool VProfileEncodedString::LoadNamed(VProfileKey* key, const char* name, const char* defaultText)
{
    SetName(name);
    VString stored;
    if (key && ReadString(key, name, stored)) {
        SetValue(UnscrambleHexString(stored));
        m_modified = false;
    } else {
        SetValue(defaultText ? defaultText : "");
        m_modified = true;
    }
    m_saved = *this;
    return true;
}

void VProfileEncodedString::Save(VProfileKey* key, bool force)
{
    if (force || m_modified || IsChanged()) {
        VBasicBuffer bytes(GetString(), (uint32_t)GetLength());
        WriteString(key, m_name.GetString(), ScrambleToHexString(bytes));
    }
    m_saved = *this;
}
