#include "protocols/sftp/sftp_config.h"

#include <strings.h>

#include <string>
#include <vector>

#include "config/model/anonymous_password.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "engine/base/app_services.h"
#include "foundation/addresses/address_factory.h"
#include "foundation/addresses/connection_url.h"
#include "foundation/text/istring.h"
#include "protocols/modules/config_members.h"
#include "protocols/modules/ssh_library_setup.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/settings/ssh2_common_session_config.h"
#include "ssh/settings/ssh2_global_config.h"

namespace {

const uint32_t kSessionUrlFlags = 0x38000000;
const wchar_t kProductNameWide[] = L"Portage";

ISessionDatabaseLookup* g_lookup = nullptr;

std::vector<std::string> SplitList(const VString& text)
{
    std::vector<std::string> items;
    std::string all = text.GetString() ? text.GetString() : "";
    size_t start = 0;
    while (start <= all.size()) {
        size_t comma = all.find(',', start);
        if (comma == std::string::npos)
            comma = all.size();
        items.push_back(all.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

void Assign(VString* out, const VString& value)
{
    if (out)
        *out = value;
}

IGlobalPublicKeyConfig* GlobalKeys() { return GetSSH2GlobalConfig(); }

}  // namespace

void SetSessionLookupDatabase(ISessionDatabaseLookup* database) { g_lookup = database; }

SFTPConfig::SFTPConfig(VProfileKey* key, ConnectConfigOwner* owner)
    : RemoteConnectConfig(owner), m_sftpOwner(owner), m_userNamePersistent(false)
{
    m_initialDirectory.SetName("Initial Directory");
    m_passwordOverride.MakeSecure();
    m_passphraseOverride.MakeSecure();
    ReadKeys(key);
}

SFTPConfig::SFTPConfig(const SFTPConfig& other)
    : RemoteConnectConfig(other),
      ISSH2ConnectConfig(),
      IAuthenticationConfig(),
      IAuthenticationConfigGssapi(),
      SSH2::ITransportConfig(),
      SSH2::IDiffieHellmanGroupExchange(),
      SSH2::IGssapiControl(),
      ICommonConnectionSink(),
      ISessionDatabaseLookup(),
      ISshKeyOverrides(),
      VParentable(other),
      m_sftpOwner(other.m_sftpOwner),
      m_transientUserName(other.m_transientUserName),
      m_identityOverride(other.m_identityOverride),
      m_passwordOverride(other.m_passwordOverride),
      m_initialDirectory(other.m_initialDirectory),
      // Keeps IsUserNamePersistent in step with the copied user name.
      m_userNamePersistent(other.m_userNamePersistent)
{
    m_passwordOverride.MakeSecure();
    m_passphraseOverride.MakeSecure();
}

SFTPConfig::~SFTPConfig() = default;

const IID IID_SFTPConfig = {0x959680a1, 0xa54b, 0x453f, {0x92, 0x48, 0x09, 0xb3, 0xde, 0x98, 0xa1, 0xc7}};

uint32_t SFTPConfig::QueryInterface(const IID& iid, void** out)
{
    void* found = nullptr;
    if (iid == IID_SFTPConfig)
        found = this;
    else if (iid == SSH2::IID_IDiffieHellmanGroupExchange)
        found = static_cast<SSH2::IDiffieHellmanGroupExchange*>(this);
    else if (iid == SSH2::IID_IGssapiControl)
        found = static_cast<SSH2::IGssapiControl*>(this);
    else if (iid == SSH2::IID_ITransportConfig)
        found = static_cast<SSH2::ITransportConfig*>(this);
    else if (iid == IID_IAuthenticationConfig)
        found = static_cast<IAuthenticationConfig*>(this);
    else if (iid == IID_IAuthenticationConfigGssapi)
        found = static_cast<IAuthenticationConfigGssapi*>(this);
    else if (iid == IID_ISshKeyOverrides)
        found = static_cast<ISshKeyOverrides*>(this);
    else if (iid == IID_IParentable)
        found = static_cast<IParentable*>(static_cast<VParentable*>(this));
    else if (iid == IID_ICommonConnectionSink)
        found = static_cast<ICommonConnectionSink*>(this);
    else if (iid == IID_ISessionDatabaseLookup)
        found = static_cast<ISessionDatabaseLookup*>(this);
    return AnswerQueryInterface(static_cast<ConnectConfig*>(this), found, out);
}

void SFTPConfig::SetCommonConfig(ISSH2CommonSessionConfig* common) { m_common.Hold(common); }

ISSH2CommonSessionConfig* SFTPConfig::CommonFromOwner(VProfileKey* key) { return SSH2CommonPartOf(m_sftpOwner, key); }

void SFTPConfig::ReadKeys(VProfileKey* key)
{
    RemoteConnectConfig::ReadKeys(key);
    if (m_common.Get())
        m_common.Get()->Load(key);
    else
        SetCommonConfig(CommonFromOwner(key));   // a new part reads the key as it is made
    if (!IsPasswordSavingAllowed() && m_common.Get()) {
        m_common.Get()->SetPassword("");
        m_common.Get()->SetPasswordSaved(false);
    }
    SetTargetMissing(GetHostName().IsEmpty());
    m_userNamePersistent = GetHostPart() && !GetHostPart()->GetUserName().IsEmpty();
    m_initialDirectory.Load(key, "");
}

template <class F>
void SFTPConfig::ForEachMember(F f)
{
    for (int i = 0; i < 3; i++)
        if (VProfileData* member = GetMember(i))
            f(member);
}

VProfileData* SFTPConfig::GetMember(int index)
{
    switch (index) {
    case 0:
        return GetHostPart() ? GetHostPart()->GetProfileData() : nullptr;
    case 1:
        return &m_common;
    case 2:
        return &m_initialDirectory;
    default:
        return nullptr;
    }
}

void SFTPConfig::Save(VProfileKey* key, bool force)
{
    RemoteConnectConfig::Save(key, force);
    m_common.Save(key, force);
    m_initialDirectory.Save(key, force);
}

bool SFTPConfig::IsChanged() { return RemoteConnectConfig::IsChanged() || m_common.IsChanged() || m_initialDirectory.IsChanged(); }

bool SFTPConfig::IsModified()
{
    bool modified = false;
    ForEachMember([&](VProfileData* member) { modified = modified || member->IsModified(); });
    return modified;
}

void SFTPConfig::Commit()
{
    RemoteConnectConfig::Commit();
    m_common.Commit();
    m_initialDirectory.Commit();
}

void SFTPConfig::Revert()
{
    RemoteConnectConfig::Revert();
    m_common.Revert();
    m_initialDirectory.Revert();
}

void SFTPConfig::CopyFrom(const VProfileData& other)
{
    CopyModifiedMembers(*this, const_cast<SFTPConfig&>(static_cast<const SFTPConfig&>(other)), 3);
}

VProfileData* SFTPConfig::FindMember(const char* name)
{
    if (name && strcasecmp(m_initialDirectory.GetName().GetString(), name) == 0)
        return &m_initialDirectory;
    return nullptr;
}

VProfileData* SFTPConfig::FindMemberDeep(const char* name)
{
    if (VProfileData* member = FindMember(name))
        return member;
    if (VProfileData* value = RemoteConnectConfig::FindMemberDeep(name))
        return value;
    return m_common.Get() ? m_common.Get()->FindValue(name) : nullptr;
}

IConnectConfig* SFTPConfig::Clone(ConnectConfigOwner* owner)
{
    SFTPConfig* copy = NewCopy();
    if (owner) {
        copy->SetOwner(owner);
        copy->SetHostPart(owner->GetRemoteHostConfig(nullptr));
        copy->m_sftpOwner = owner;
        copy->SetCommonConfig(copy->CommonFromOwner(nullptr));
    }
    return static_cast<ConnectConfig*>(copy);
}

bool SFTPConfig::Validate(int& reason)
{
    reason = GetHostName().IsEmpty() ? kConnectConfigHostMissing : 0;
    return reason == 0;
}

bool SFTPConfig::ReencryptSecrets(const wchar_t* oldPassphrase, const wchar_t* newPassphrase)
{
    bool host = GetHostPart() && RemoteConnectConfig::ReencryptSecrets(oldPassphrase, newPassphrase);
    bool common = m_common.Get() && m_common.Get()->ChangeConfigPassphrase(oldPassphrase, newPassphrase);
    return host && common;
}

void SFTPConfig::ResetPortToDefault()
{
    if (m_common.Get())
        m_common.Get()->SetPort(22);
}

uint16_t SFTPConfig::GetPort() { return m_common.Get() ? m_common.Get()->GetPort() : 22; }

void SFTPConfig::SetPort(uint16_t port)
{
    if (m_common.Get())
        m_common.Get()->SetPort(port);
}

// User names and passwords.

VString SFTPConfig::GetUserName(bool)
{
    if (!m_transientUserName.IsEmpty())
        return m_transientUserName;
    return GetHostPart() ? GetHostPart()->GetUserName() : VString();
}

void SFTPConfig::SetUserName(const char* name, bool persist)
{
    if (persist) {
        if (GetHostPart())
            GetHostPart()->SetUserName(name ? name : "");
    } else {
        m_transientUserName = name ? name : "";
    }
    m_userNamePersistent = persist;
}

void SFTPConfig::ClearUserName()
{
    if (GetHostPart())
        GetHostPart()->SetUserName("");
    m_transientUserName = "";
    m_userNamePersistent = false;
}

bool SFTPConfig::CanChangeUserName() { return GetHostPart() && GetHostPart()->MayKeepUserName(); }

bool SFTPConfig::IsPasswordSavingAllowed()
{
    return GetHostPart() && GetHostPart()->IsPasswordSavingAllowed(kProductNameWide, "Global");
}

VString SFTPConfig::SessionTemporaryPassword()
{
    return m_sftpOwner ? m_sftpOwner->GetTemporaryPassword() : VString();
}

VString SFTPConfig::GetPassword()
{
    if (!m_passwordOverride.IsEmpty())
        return m_passwordOverride;
    // A password given for this run (command line, URL) before the saved one.
    VString temporary = SessionTemporaryPassword();
    if (!temporary.IsEmpty())
        return temporary;
    return m_common.Get() ? m_common.Get()->GetPassword() : VString();
}

void SFTPConfig::SetPassword(const char* password)
{
    if (!IsPasswordSavingAllowed())
        return;
    if (password)
        SetPasswordSaved(true);
    if (m_common.Get())
        m_common.Get()->SetPassword(IsPasswordSaved() && password ? password : "");
}

void SFTPConfig::SetPasswordOverride(const char* password) { m_passwordOverride = password ? password : ""; }

bool SFTPConfig::IsPasswordSaved() { return m_common.Get() && m_common.Get()->IsPasswordSaved(); }

void SFTPConfig::SetPasswordSaved(bool saved)
{
    if (m_common.Get())
        m_common.Get()->SetPasswordSaved(saved);
}

bool SFTPConfig::HasSavedPassword()
{
    if (IsPasswordSavingAllowed() && IsPasswordSaved())
        return true;
    return !m_passwordOverride.IsEmpty() || !SessionTemporaryPassword().IsEmpty();
}

// Methods and keys.

VString SFTPConfig::GetAuthenticationMethods()
{
    VString methods = m_common.Get() ? m_common.Get()->GetAuthenticationList() : VString();
    if (!m_identityOverride.IsEmpty())
        methods = VString("publickey,") + methods;   // a key given for this connection goes first
    return methods;
}

bool SFTPConfig::HasMethodsAfter(const char* method)
{
    std::vector<std::string> methods = SplitList(GetAuthenticationMethods());
    return methods.size() >= 2 && strcasecmp(methods.back().c_str(), method ? method : "") != 0;
}

VString SFTPConfig::GetIdentityFile()
{
    if (!m_identityOverride.IsEmpty())
        return m_identityOverride;
    int type = 0, store = 0;
    VString file, serial, issuer, provider;
    ISSH2CommonSessionConfig* common = m_common.Get();
    if (common && common->IsUseGlobalPublicKey()) {
        SSH2GlobalConfig* global = GetSSH2GlobalConfig();
        type = global->GetPublicKeyType();
        store = global->GetCertificateStore();
        file = global->GetIdentityFilename();
        serial = global->GetCertificateSerialNumber();
        issuer = global->GetCertificateIssuer();
        provider = global->GetPkcs11Provider();
    } else if (common) {
        type = common->GetPublicKeyType();
        store = common->GetCertificateStore();
        file = common->GetIdentityFilename();
        serial = common->GetCertificateSerialNumber();
        issuer = common->GetCertificateIssuer();
        provider = common->GetPkcs11Provider();
    } else {
        return VString();
    }
    if (type != 1)
        return file;
    if (store != 0) {
        VString text = VString("pkcs11::prov=") + provider;
        if (!serial.IsEmpty())
            text += VString("::SN=") + serial;
        return text;
    }
    VString text("capi::");
    if (!serial.IsEmpty() && !issuer.IsEmpty())
        text += VString("SN=") + serial + "::Issuer=" + issuer + "::";
    return text + "my";
}

void SFTPConfig::SetIdentityFile(const char* path)
{
    if (!m_identityOverride.IsEmpty())
        m_identityOverride = path ? path : "";
    else if (m_common.Get() && m_common.Get()->IsUseGlobalPublicKey())
        GetSSH2GlobalConfig()->SetIdentityFilename(path);
    else if (m_common.Get())
        m_common.Get()->SetIdentityFilename(path);
}

// The accessors of the SSH settings: a fallback without them, setters then
// do nothing.
#define COMMON_GET(type, name, getter, fallback) \
    type SFTPConfig::name() { return m_common.Get() ? type(m_common.Get()->getter()) : type(fallback); }
#define COMMON_SET(name, argType, setter)            \
    void SFTPConfig::name(argType value)             \
    {                                                \
        if (m_common.Get())                          \
            m_common.Get()->setter(value);           \
    }

void SFTPConfig::SetAuthenticationMethods(const char* methods)
{
    if (m_common.Get())
        m_common.Get()->SetAuthenticationList(methods);
}
COMMON_GET(VString, GetKeyExchangeAlgorithms, GetKexList, VString())
COMMON_SET(SetKeyExchangeAlgorithms, const char*, SetKexList)
COMMON_GET(uint32_t, GetGexMinimumSize, GetGexMinimumSize, 0)
COMMON_SET(SetGexMinimumSize, uint32_t, SetGexMinimumSize)
COMMON_SET(SetGexPreferredSize, uint32_t, SetGexPreferredSize)
COMMON_GET(bool, UsesGlobalPublicKey, IsUseGlobalPublicKey, false)
COMMON_SET(SetUsesGlobalPublicKey, bool, SetUseGlobalPublicKey)
COMMON_GET(int, GetPublicKeyType, GetPublicKeyType, 0)
COMMON_SET(SetPublicKeyType, int, SetPublicKeyType)
COMMON_GET(int, GetCertificateStore, GetCertificateStore, 0)
COMMON_SET(SetCertificateStore, int, SetCertificateStore)
COMMON_GET(bool, UsesCertificateAsRawKey, IsUseCertificateAsRawKey, false)
COMMON_SET(SetUsesCertificateAsRawKey, bool, SetUseCertificateAsRawKey)
COMMON_GET(VString, GetCertificateSerialNumber, GetCertificateSerialNumber, VString())
COMMON_SET(SetCertificateSerialNumber, const char*, SetCertificateSerialNumber)
COMMON_GET(VString, GetCertificateIssuer, GetCertificateIssuer, VString())
COMMON_SET(SetCertificateIssuer, const char*, SetCertificateIssuer)
COMMON_GET(VString, GetIdentityFilename, GetIdentityFilename, VString())
COMMON_SET(SetIdentityFilename, const char*, SetIdentityFilename)
COMMON_GET(VString, GetPkcs11Provider, GetPkcs11Provider, VString())
COMMON_SET(SetPkcs11Provider, const char*, SetPkcs11Provider)
COMMON_GET(VString, GetCipherList, GetCipherList, VString())
COMMON_SET(SetCipherList, const char*, SetCipherList)
COMMON_GET(VString, GetMacList, GetMacList, VString())
COMMON_SET(SetMacList, const char*, SetMacList)
COMMON_GET(VString, GetCompressionList, GetCompressionList, VString())
COMMON_SET(SetCompressionList, const char*, SetCompressionList)
COMMON_GET(int, GetCompressionLevel, GetCompressionLevel, 5)
COMMON_SET(SetCompressionLevel, int, SetCompressionLevel)
COMMON_GET(int, GetAgentForwarding, GetAgentForwardingMode, 2)
COMMON_SET(SetAgentForwarding, int, SetAgentForwardingMode)
COMMON_GET(VString, GetGssapiMethod, GetGssapiMethod, VString())
COMMON_SET(SetGssapiMethod, const char*, SetGssapiMethod)
COMMON_GET(VString, GetGssapiDelegation, GetGssapiDelegation, VString())
COMMON_SET(SetGssapiDelegation, const char*, SetGssapiDelegation)
COMMON_SET(SetGssapiSpn, const char*, SetGssapiSpn)

#undef COMMON_GET
#undef COMMON_SET

int SFTPConfig::GetGlobalPublicKeyType() { return GlobalKeys()->GetPublicKeyType(); }
void SFTPConfig::SetGlobalPublicKeyType(int type) { GlobalKeys()->SetPublicKeyType(type); }
int SFTPConfig::GetGlobalCertificateStore() { return GlobalKeys()->GetCertificateStore(); }
void SFTPConfig::SetGlobalCertificateStore(int store) { GlobalKeys()->SetCertificateStore(store); }
bool SFTPConfig::UsesGlobalCertificateAsRawKey() { return GlobalKeys()->IsUseCertificateAsRawKey(); }
void SFTPConfig::SetGlobalUsesCertificateAsRawKey(bool raw) { GlobalKeys()->SetUseCertificateAsRawKey(raw); }
VString SFTPConfig::GetGlobalCertificateSerialNumber() { return GlobalKeys()->GetCertificateSerialNumber(); }
void SFTPConfig::SetGlobalCertificateSerialNumber(const char* text) { GlobalKeys()->SetCertificateSerialNumber(text); }
VString SFTPConfig::GetGlobalCertificateIssuer() { return GlobalKeys()->GetCertificateIssuer(); }
void SFTPConfig::SetGlobalCertificateIssuer(const char* text) { GlobalKeys()->SetCertificateIssuer(text); }
VString SFTPConfig::GetGlobalIdentityFilename() { return GlobalKeys()->GetIdentityFilename(); }
void SFTPConfig::SetGlobalIdentityFilename(const char* path) { GlobalKeys()->SetIdentityFilename(path); }
VString SFTPConfig::GetGlobalPkcs11Provider() { return GlobalKeys()->GetPkcs11Provider(); }
void SFTPConfig::SetGlobalPkcs11Provider(const char* path) { GlobalKeys()->SetPkcs11Provider(path); }

SSH::IAlgorithmSupport* SFTPConfig::CreateAlgorithmSupport(SSH::IAlgorithmSupport** out)
{
    SSH::IAlgorithmSupport* support = SSH::CreateAlgorithmSupport(2);
    if (out)
        *out = support;
    return support;
}
bool SFTPConfig::GetTryAllAgentKeys() { return GlobalKeys()->IsTryAllAgentKeys(); }
bool SFTPConfig::GetAddKeysToAgent() { return GlobalKeys()->IsAddPrivateKeysToAgent(); }
bool SFTPConfig::GetCacheSessionPassword() { return GlobalKeys()->IsCacheSessionPassword(); }
bool SFTPConfig::IsDeprecatedGssapiEnabled() { return GlobalKeys()->IsDeprecatedGssapiEnabled(); }
bool SFTPConfig::IsConsole() { return GetApp() && GetApp()->IsConsole(); }

// The console tool's /NoPrompt, /Q and /AcceptHostKeys.
bool SFTPConfig::CanPrompt() { return !GetApp() || GetApp()->CanPrompt(); }

bool SFTPConfig::IsQuiet() { return GetApp() && GetApp()->IsQuiet(); }

bool SFTPConfig::GetAcceptHostKeys() { return GetApp() && GetApp()->AcceptHostKeys(); }

bool SFTPConfig::GetServicePrincipalName(VString* spn)
{
    if (!m_common.Get())
        return false;
    Assign(spn, m_common.Get()->GetGssapiSpn());
    return true;
}

void SFTPConfig::ParseUrl(const char* text)
{
    if (!text || IsNumericAddress(text))
        return;
    ConnectionUrl url(GetAnonymousPassword().GetString());
    VReportMessageParams error;
    if (!url.ParseSessionUrl(text, error, kSessionUrlFlags))
        return;
    if (GetHostPart())
        GetHostPart()->SetHostName(url.GetHost().GetString());
    bool defaultPort = true;
    uint16_t port = url.GetPort(&defaultPort);
    if (!defaultPort)
        SetPort(port);
    if (!url.GetUser().IsEmpty())
        SetUserName(url.GetUser().GetString(), true);
    // A password in a URL is for this connection only.
    if (url.HasPassword() && !url.GetPassword().IsEmpty())
        SetPasswordOverride(url.GetPassword().GetString());
    if (!url.GetPath().IsEmpty())
        SetInitialDirectory(url.GetPath().GetString());
}

// SSH2::ITransportConfig

void SFTPConfig::GetHostAndPort(VString* host, uint16_t* port)
{
    Assign(host, GetHostName());
    if (port)
        *port = GetPort();
}

void SFTPConfig::GetHostKeyDatabaseLocations(VString* folders)
{
    VString global = GetGlobalHostKeyConfig() ? GetGlobalHostKeyConfig()->GetHostKeyDatabaseLocation() : VString();
    Assign(folders, VString("/etc/Tarnwick/Known Hosts/;") + global);
}

void SFTPConfig::GetKexAlgorithms(VString* list) { Assign(list, GetKeyExchangeAlgorithms()); }

void SFTPConfig::GetHostKeyAlgorithms(VString* list)
{
    Assign(list, m_common.Get() ? m_common.Get()->GetHostKeyAlgorithms(6, "Global") : VString());
}

bool SFTPConfig::PreferKnownHostKeys() { return !m_common.Get() || m_common.Get()->IsUseGlobalHostKeyAlgorithms(); }

void SFTPConfig::DeprecateDss()
{
    if (!m_common.Get())
        return;
    m_common.Get()->SetUseGlobalHostKeyAlgorithms(false);
    m_common.Get()->MoveDssHostKeyLast();
}

void SFTPConfig::GetCipherAlgorithms(VString* first, VString* second)
{
    Assign(first, GetCipherList());
    Assign(second, GetCipherList());
}

void SFTPConfig::GetMacAlgorithms(VString* first, VString* second)
{
    Assign(first, GetMacList());
    Assign(second, GetMacList());
}

void SFTPConfig::GetCompressionAlgorithms(VString* first, VString* second, int* level)
{
    Assign(first, GetCompressionList());
    Assign(second, GetCompressionList());
    if (level)
        *level = GetCompressionLevel();
}

// Group exchange and GSSAPI.

void SFTPConfig::GetSizes(uint32_t* minBits, uint32_t* preferredBits)
{
    uint32_t minimum = m_common.Get() ? m_common.Get()->GetGexMinimumSize() : 0;
    uint32_t preferred = m_common.Get() ? m_common.Get()->GetGexPreferredSize() : 0;
    if (minBits)
        *minBits = minimum;
    if (preferredBits)
        *preferredBits = preferred < minimum ? minimum : preferred;
}

int SFTPConfig::GetDelegationMode()
{
    VString text = GetGssapiDelegation();
    const char* delegation = text.GetString() ? text.GetString() : "";
    if (strcasecmp(delegation, "none") == 0)
        return 0;
    if (strcasecmp(delegation, "limited") == 0)
        return 1;
    return strcasecmp(delegation, "full") == 0 ? 2 : 0;
}

void SFTPConfig::GetMethod(VString* method) { Assign(method, GetGssapiMethod()); }

bool SFTPConfig::GetSpnTemplate(IString* spn)
{
    if (!m_common.Get())
        return false;
    if (spn)
        spn->AssignNarrow(m_common.Get()->GetGssapiSpn().GetString(), 0);
    return true;
}

// ICommonConnectionSink

bool SFTPConfig::IsAgentForwardingEnabled()
{
    int mode = m_common.Get() ? m_common.Get()->GetAgentForwardingMode() : 2;
    if (mode == 2)
        return GlobalKeys()->IsAgentForwardingEnabled();
    return mode != 0;
}

bool SFTPConfig::GetSshConfig(ISSH2CommonSessionConfig** config)
{
    if (!config)
        return false;
    *config = m_common.Get();
    if (*config)
        (*config)->AddRef();
    return *config != nullptr;
}

bool SFTPConfig::GetForwardingConfig(SSH2::IForwardingConfig** config)
{
    if (!config)
        return false;
    *config = nullptr;
    ISSH2CommonSessionConfig* common = m_common.Get();
    return common && common->QueryInterface(IID_IForwardingConfig, reinterpret_cast<void**>(config)) == S_OK;
}

ISocket* SFTPConfig::CreateSocket(IConnectConfig* config, SSH2::IDebugOutput* log)
{
    return CreateSessionSocketChain(config, log);
}

SessionConfig* SFTPConfig::FindSessionConfig(const char* path)
{
    if (g_lookup)
        return g_lookup->FindSessionConfig(path);
    if (VProfileKey* root = GetApplicationHookTable().configRoot)
        return SessionDatabase(*root).LoadSession(path);
    // The process's configuration folder, as the socket chain reads it.
    VProfileStore store(nullptr);
    VProfileKey* root = store.GetRootKey();
    return root ? SessionDatabase(*root).LoadSession(path) : nullptr;
}
