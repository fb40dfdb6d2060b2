#include "protocols/ftp/ftp_config.h"

#include <strings.h>

#include <cstring>

#include "config/model/config_passphrase.h"
#include "config/model/session_config.h"
#include "foundation/files/scramble.h"
#include "protocols/modules/config_members.h"
#include "protocols/modules/ssh_library_setup.h"
#include "ssh/settings/ssh2_common_session_config.h"

namespace {

const wchar_t kProductNameWide[] = L"Portage";
const int kMemberCount = 14;

const char kAccountLegacy[] = "Account";
const char kDefaultPortSetting[] = "Default Port";

}  // namespace

bool IsAnonymousUserName(const char* user)
{
    return user && (strcmp(user, "anonymous") == 0 || strcmp(user, "ftp") == 0);
}

FTPConfig::FTPConfig(VProfileKey* key, ConnectConfigOwner* owner, uint16_t defaultPort)
    : RemoteConnectConfig(owner), m_defaultPort(defaultPort)
{
    m_account.SetName("Account V2");
    m_useDataConnectionType.SetName("Use Data Connection Type");
    m_dataConnectionType.SetName("Data Connection Type");
    m_listOptions.SetName("LIST Options");
    m_port.SetName("Transfer Port");
    m_initialDirectory.SetName("Initial Directory");
    m_anonymous.SetName("Is Anonymous Login");
    m_disableCertificateVerification.SetName("FTP Disable SSL Certificate Verification");
    m_useGlobalCertificate.SetName("FTP Use Global Certificate");
    m_useCccAfterAuthentication.SetName("Use CCC After Authentication");
    m_useUnencryptedDataChannel.SetName("Use Unencrypted Data Channel");
    m_certificatePath.SetName("FTP Certificate Path");
    m_transientPassword.MakeSecure();
    ReadKeys(key);
}

FTPConfig::FTPConfig(const FTPConfig& other)
    : RemoteConnectConfig(other),
      IConnectCredentials(),
      ISessionDatabaseLookup(),
      m_disableCertificateVerification(other.m_disableCertificateVerification),
      m_useGlobalCertificate(other.m_useGlobalCertificate),
      m_useCccAfterAuthentication(other.m_useCccAfterAuthentication),
      m_useUnencryptedDataChannel(other.m_useUnencryptedDataChannel),
      m_certificatePath(other.m_certificatePath),
      m_account(other.m_account),
      m_useDataConnectionType(other.m_useDataConnectionType),
      m_dataConnectionType(other.m_dataConnectionType),
      m_listOptions(other.m_listOptions),
      m_port(other.m_port),
      m_initialDirectory(other.m_initialDirectory),
      m_anonymous(other.m_anonymous),
      m_defaultPort(other.m_defaultPort)
{
    m_transientPassword.MakeSecure();
    m_transientPassword = other.m_transientPassword;
    SetOwner(other.GetOwner());
}

FTPConfig::~FTPConfig() = default;

const IID IID_FTPConfig = {0x6b10dd15, 0x387d, 0x4213, {0x9c, 0xa6, 0x27, 0x89, 0x32, 0xd6, 0xee, 0x86}};

uint32_t FTPConfig::QueryInterface(const IID& iid, void** out)
{
    void* found = nullptr;
    if (iid == IID_FTPConfig)
        found = this;
    else if (iid == IID_IConnectCredentials)
        found = static_cast<IConnectCredentials*>(this);
    else if (iid == IID_ISessionDatabaseLookup)
        found = static_cast<ISessionDatabaseLookup*>(this);
    return AnswerQueryInterface(static_cast<ConnectConfig*>(this), found, out);
}

void FTPConfig::SetCommonConfig(ISSH2CommonSessionConfig* common) { m_common.Hold(common); }

ISSH2CommonSessionConfig* FTPConfig::CommonFromOwner(VProfileKey* key) { return SSH2CommonPartOf(GetOwner(), key); }

VString FTPConfig::MigrateLegacyAccount(VProfileKey* key)
{
    VString migrated;
    migrated.MakeSecure();
    VString legacy;
    legacy.MakeSecure();
    if (!key || !key->QueryString(kAccountLegacy, legacy) || legacy.IsEmpty())
        return migrated;
    VString plain = UnscrambleHexString(legacy);
    plain.MakeSecure();
    if (IsConfigPassphraseUnavailable())
        return migrated;   // kept as stored until a passphrase can take it
    VEncryptedString encrypted;
    if (!EncryptWithConfigPassphrase(encrypted, plain.GetString()))
        return migrated;
    migrated = static_cast<const VString&>(encrypted);
    VString existing;
    if (!key->QueryString(m_account.GetName().GetString(), existing) &&
        !key->SetString(m_account.GetName().GetString(), migrated))
        return VString();   // not written: the legacy value stays
    key->SetString(kAccountLegacy, VString(""));
    return migrated;
}

void FTPConfig::ReadKeys(VProfileKey* key)
{
    RemoteConnectConfig::ReadKeys(key);
    if (m_common.Get())
        m_common.Get()->Load(key);
    else
        SetCommonConfig(CommonFromOwner(key));   // a new part reads the key as it is made

    VString migrated = MigrateLegacyAccount(key);
    m_account.LoadOrDefault(key, migrated.GetString());
    m_useDataConnectionType.Load(key, false);
    m_dataConnectionType.Load(key, 2);
    m_listOptions.Load(key, 0);
    m_port.Load(key, m_defaultPort);

    if (!CanSavePassword()) {
        SetPassword("");
        SetSavePassword(false);
        m_account.SetEncryptedText("");
    }
    VString user = GetHostPart() ? GetHostPart()->GetUserName() : VString();
    m_anonymous.Load(key, IsAnonymousUserName(user.GetString()));
    SetTargetMissing(GetHostName().IsEmpty());

    m_initialDirectory.Load(key, "");
    m_disableCertificateVerification.Load(key, false);
    m_useGlobalCertificate.Load(key, true);
    m_useCccAfterAuthentication.Load(key, false);
    m_useUnencryptedDataChannel.Load(key, false);
    m_certificatePath.Load(key, "");
}

VProfileData* FTPConfig::GetMember(int index)
{
    switch (index) {
    case 0:
        return &m_account;
    case 1:
        return &m_useDataConnectionType;
    case 2:
        return &m_dataConnectionType;
    case 3:
        return &m_listOptions;
    case 4:
        return &m_port;
    case 5:
        return &m_initialDirectory;
    case 6:
        return &m_anonymous;
    case 7:
        return GetHostPart() ? GetHostPart()->GetProfileData() : nullptr;
    case 8:
        return &m_common;
    case 9:
        return &m_disableCertificateVerification;
    case 10:
        return &m_useGlobalCertificate;
    case 11:
        return &m_useCccAfterAuthentication;
    case 12:
        return &m_useUnencryptedDataChannel;
    case 13:
        return &m_certificatePath;
    default:
        return nullptr;
    }
}

template <class F>
void FTPConfig::ForEachMember(F f)
{
    for (int i = 0; i < kMemberCount; i++)
        if (VProfileData* member = GetMember(i))
            f(i, member);
}

void FTPConfig::Save(VProfileKey* key, bool force)
{
    BeginSave(key, force);
    ForEachMember([&](int index, VProfileData* member) {
        if (index == 7)
            RemoteConnectConfig::Save(key, force);
        else
            member->Save(key, force);
    });
    EndSave(key, force);
}

bool FTPConfig::IsChanged()
{
    bool changed = false;
    ForEachMember([&](int index, VProfileData* member) {
        changed = changed || (index == 7 ? RemoteConnectConfig::IsChanged() : member->IsChanged());
    });
    return changed;
}

bool FTPConfig::IsModified()
{
    bool modified = false;
    ForEachMember([&](int, VProfileData* member) { modified = modified || member->IsModified(); });
    return modified;
}

void FTPConfig::Commit()
{
    ForEachMember([&](int index, VProfileData* member) {
        if (index == 7)
            RemoteConnectConfig::Commit();
        else
            member->Commit();
    });
}

void FTPConfig::Revert()
{
    ForEachMember([&](int index, VProfileData* member) {
        if (index == 7)
            RemoteConnectConfig::Revert();
        else
            member->Revert();
    });
}

void FTPConfig::CopyFrom(const VProfileData& other)
{
    CopyModifiedMembers(*this, const_cast<FTPConfig&>(static_cast<const FTPConfig&>(other)), kMemberCount);
}

VProfileData* FTPConfig::FindMember(const char* name)
{
    if (!name)
        return nullptr;
    for (int i = 0; i < kMemberCount; i++) {
        if (i == 7 || i == 8)
            continue;   // the shared parts answer in FindMemberDeep
        VProfileData* member = GetMember(i);
        if (strcasecmp(member->GetName().GetString(), name) == 0)
            return member;
    }
    return nullptr;
}

VProfileData* FTPConfig::FindMemberDeep(const char* name)
{
    if (VProfileData* member = FindMember(name))
        return member;
    if (VProfileData* value = RemoteConnectConfig::FindMemberDeep(name))
        return value;
    return m_common.Get() ? m_common.Get()->FindValue(name) : nullptr;
}

IConnectConfig* FTPConfig::Clone(ConnectConfigOwner* owner)
{
    FTPConfig* copy = NewCopy();
    GiveHostPartTo(*copy, owner);
    if (owner)
        copy->SetCommonConfig(copy->CommonFromOwner(nullptr));
    else if (m_common.Get())
        copy->SetCommonConfig(QueryHeldInterface<ISSH2CommonSessionConfig>(m_common.Get()->Clone(),
                                                                          IID_ISSH2CommonSessionConfig));
    return static_cast<ConnectConfig*>(copy);
}

void FTPConfig::ExportSharedSettings(SharedSettingsMap& settings)
{
    auto put = [&](const char* name, uint32_t number, bool unsaved) {
        SharedSetting& setting = settings[name];
        setting.number = number;
        setting.unsaved = unsaved;
    };
    SharedSetting& account = settings[m_account.GetName().GetString()];
    account.text.MakeSecure();
    account.text = m_account.GetStoredText();
    account.unsaved = m_account.IsModified();
    put("Use Data Connection Type", m_useDataConnectionType ? 1 : 0, m_useDataConnectionType.IsModified());
    put("Data Connection Type", uint32_t(m_dataConnectionType.GetValue()), m_dataConnectionType.IsModified());
    put("LIST Options", uint32_t(m_listOptions.GetValue()), m_listOptions.IsModified());
    put("Transfer Port", m_port, m_port.IsModified());
    put(kDefaultPortSetting, m_defaultPort, false);
}

void FTPConfig::ImportSharedSettings(const SharedSettingsMap& settings)
{
    auto find = [&](const char* name) -> const SharedSetting* {
        auto it = settings.find(name);
        return it == settings.end() ? nullptr : &it->second;
    };
    // Stored text as it was: both sides encrypt with the same passphrase.
    if (const SharedSetting* account = find(m_account.GetName().GetString())) {
        m_account.SetEncryptedText(account->text.GetString());
        if (account->unsaved)
            m_account.SetModified(true);
    }
    if (const SharedSetting* use = find("Use Data Connection Type")) {
        m_useDataConnectionType = use->number != 0;
        m_useDataConnectionType.SetModified(use->unsaved);
    }
    if (const SharedSetting* type = find("Data Connection Type")) {
        m_dataConnectionType = int(type->number);
        m_dataConnectionType.SetModified(type->unsaved);
    }
    if (const SharedSetting* list = find("LIST Options"))
        m_listOptions = int(list->number);
    if (const SharedSetting* port = find("Transfer Port")) {
        const SharedSetting* defaultPort = find(kDefaultPortSetting);
        if (defaultPort && port->number == defaultPort->number)
            m_port = m_defaultPort;
        else
            m_port = uint16_t(port->number);
    }
}

bool FTPConfig::Validate(int& reason)
{
    reason = GetHostName().IsEmpty() ? kConnectConfigHostMissing : 0;
    return reason == 0;
}

VString FTPConfig::GetUserName() { return GetHostPart() ? GetHostPart()->GetUserName() : VString(); }

void FTPConfig::SetUserName(const char* user)
{
    if (GetHostPart())
        GetHostPart()->SetUserName(user ? user : "");
}

bool FTPConfig::ReencryptSecrets(const wchar_t* oldPassphrase, const wchar_t* newPassphrase)
{
    bool host = GetHostPart() && RemoteConnectConfig::ReencryptSecrets(oldPassphrase, newPassphrase);
    bool common = m_common.Get() && m_common.Get()->ChangeConfigPassphrase(oldPassphrase, newPassphrase);
    bool account = true;
    if (oldPassphrase)
        account = ReencryptSecret(m_account, oldPassphrase, newPassphrase);
    return account && host && common;
}

// Passwords and the account.

VString FTPConfig::GetPassword()
{
    if (!m_transientPassword.IsEmpty())
        return m_transientPassword;
    if (ConnectConfigOwner* owner = GetOwner())
        if (!owner->GetTemporaryPassword().IsEmpty())
            return owner->GetTemporaryPassword();
    return m_common.Get() ? m_common.Get()->GetPassword() : VString();
}

VString FTPConfig::GetStoredPassword() { return m_common.Get() ? m_common.Get()->GetPassword() : VString(); }

void FTPConfig::SetPassword(const char* password)
{
    if (!CanSavePassword())
        return;
    SetSavePassword(password != nullptr);
    if (m_common.Get())
        m_common.Get()->SetPassword(IsPasswordSaved() && password ? password : "");
}

void FTPConfig::SetTransientPassword(const char* password)
{
    m_transientPassword.MakeSecure();
    m_transientPassword = password ? password : "";
}

void FTPConfig::SetStoredPassword(const char* password, bool save)
{
    SetPassword(save ? (password ? password : "") : nullptr);
    SetSavePassword(save);
}

void FTPConfig::SetSavePassword(bool save)
{
    if (m_common.Get())
        m_common.Get()->SetPasswordSaved(save);
}

bool FTPConfig::IsPasswordSaved() { return m_common.Get() && m_common.Get()->IsPasswordSaved(); }

bool FTPConfig::CanSaveUserName() { return GetHostPart() && GetHostPart()->MayKeepUserName(); }

bool FTPConfig::CanSavePassword()
{
    return GetHostPart() && GetHostPart()->IsPasswordSavingAllowed(kProductNameWide, "Global");
}

VString FTPConfig::GetAccount() { return DecryptWithConfigPassphrase(m_account); }

void FTPConfig::SetAccount(const char* account)
{
    if (IsConfigPassphraseUnavailable())
        return;
    if (!account || !*account)
        m_account.SetEncryptedText("");   // no account: nothing to hide
    else
        EncryptWithConfigPassphrase(m_account, account);
}

SessionConfig* FTPConfig::FindSessionConfig(const char* path)
{
    VProfileKey* root = GetApplicationHookTable().configRoot;
    return root ? SessionDatabase(*root).LoadSession(path) : nullptr;
}
