/*
 * Backs SSH-based connect configurations with three stores: the host part (host and user name),
 * the SSH2 common part held in m_common (port, password, algorithm and key settings), and fields
 * for values that belong to one connection. A derived class supplies the member table and calls
 * ReadSharedKeys, which loads the host part, then the common part, then applies the
 * password-saving policy. Getters look at connection-only values first and fall back to the stored
 * ones, while most SSH setters do nothing until a common part is present. Transport,
 * authentication and GSSAPI code reads the same state through the interfaces QueryInterface hands
 * out. Clone rebinds a copy to another owner's parts instead of duplicating them.
 */
#include "protocols/ssh2/ssh_session_config.h"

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
// A borrowed pointer shared by all instances. FindSessionConfig calls through it, so the database
// must stay alive until another one, or null, is set in its place.
ISessionDatabaseLookup* g_lookup = nullptr;

// Empty items are kept: "a,,b" gives "a", "" and "b", and empty text gives a single empty item, so
// the result never has size zero. Items are not trimmed.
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
        // After the last item comma equals the size, so start becomes size + 1 and the loop ends.
        // A trailing comma leaves start equal to the size, which adds one more, empty item.
        start = comma + 1;
    }
    return items;
}

// Lets callers of the out-parameter getters pass null for a value they do not want.
void Assign(VString* out, const VString& value)
{
    if (out)
        *out = value;
}

// The callers below use the result without a null test, so the global configuration has to exist
// before any of the global accessors run.
IGlobalPublicKeyConfig* GlobalKeys() { return GetSSH2GlobalConfig(); }

}  // namespace

void SetSessionLookupDatabase(ISessionDatabaseLookup* database) { g_lookup = database; }

// The key is not read here: ReadSharedKeys depends on pure virtuals such as IsSsh1 and
// PolicyProduct, which cannot reach the derived class while this base is being constructed. The
// derived class has to start the reading itself.
SshSessionConfig::SshSessionConfig(VProfileKey*, ConnectConfigOwner* owner)
    : RemoteConnectConfig(owner), m_userNamePersistent(false), m_sftpOwner(owner)
{
    m_transientUserName.MakeSecure();
    m_passwordOverride.MakeSecure();
    m_passphraseOverride.MakeSecure();
}

// m_common and m_passphraseOverride are left out of the list and start empty. m_sftpOwner is
// copied as a bare pointer, so until Clone or SetSessionOwner changes it the copy reads the
// temporary password of the same session as the source.
SshSessionConfig::SshSessionConfig(const SshSessionConfig& other)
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
      m_transientUserName(other.m_transientUserName),
      m_passwordOverride(other.m_passwordOverride),
      // Keeps IsUserNamePersistent in step with the copied user name.
      m_userNamePersistent(other.m_userNamePersistent),
      m_sftpOwner(other.m_sftpOwner),
      m_identityOverride(other.m_identityOverride)
{
    m_transientUserName.MakeSecure();
    m_passwordOverride.MakeSecure();
    m_passphraseOverride.MakeSecure();
}

SshSessionConfig::~SshSessionConfig() = default;

// Each interface base may sit at its own offset inside the object, so the pointer has to be cast
// to the exact interface before it becomes void*. Storing plain `this` would give callers the
// wrong virtual table. A new interface base needs its own branch here.
uint32_t SshSessionConfig::QueryInterface(const IID& iid, void** out)
{
    void* found = nullptr;
    if (iid == SSH2::IID_IDiffieHellmanGroupExchange)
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
    else if (iid == IID_ICommonConnectionSink)
        found = static_cast<ICommonConnectionSink*>(this);
    else if (iid == IID_ISessionDatabaseLookup)
        found = static_cast<ISessionDatabaseLookup*>(this);
    else if (iid == IID_ISSH2ConnectConfig)
        found = static_cast<ISSH2ConnectConfig*>(this);
    else if (iid == IID_IParentable)
        found = static_cast<IParentable*>(static_cast<VParentable*>(this));
    // found is still null when no branch matched. The ConnectConfig base is passed along because
    // AddRef and Release of all the interfaces forward to its count.
    return AnswerQueryInterface(static_cast<ConnectConfig*>(this), found, out);
}

void SshSessionConfig::SetCommonConfig(ISSH2CommonSessionConfig* common) { m_common.Hold(common); }

// Depends on the current m_sftpOwner and on the virtual IsSsh1, so set the owner first and do not
// call this from a constructor of this class.
ISSH2CommonSessionConfig* SshSessionConfig::CommonFromOwner(VProfileKey* key) { return SSH2CommonPartOf(m_sftpOwner, key, IsSsh1()); }

// The order matters: the host part must be loaded before the lines below ask it for the saving
// policy, the host name and the user name.
void SshSessionConfig::ReadSharedKeys(VProfileKey* key)
{
    RemoteConnectConfig::ReadKeys(key);
    // An existing part is reloaded in place, so pointers others hold to it stay valid.
    if (m_common.Get())
        m_common.Get()->Load(key);
    else
        SetCommonConfig(CommonFromOwner(key));   // a new part reads the key as it is made
    // When policy forbids saving, or there is no host part to ask, a password that was just read
    // is dropped from memory. Text and flag are cleared together so that GetPassword and
    // HasSavedPassword agree.
    if (!IsPasswordSavingAllowed() && m_common.Get()) {
        m_common.Get()->SetPassword("");
        m_common.Get()->SetPasswordSaved(false);
    }
    // IsHostNameUnset answers from this flag, not from the host name itself.
    SetTargetMissing(GetHostName().IsEmpty());
    // Derived again from what was loaded: a stored, non-empty user name counts as persistent.
    m_userNamePersistent = GetHostPart() && !GetHostPart()->GetUserName().IsEmpty();
}

// Walks the derived class's table by index and skips null entries, so a slot may be empty, for
// instance while a part is absent.
template <class F>
void SshSessionConfig::ForEachMember(F f)
{
    for (int i = 0; i < MemberCount(); i++)
        if (VProfileData* member = GetMember(i))
            f(member);
}

void SshSessionConfig::Save(VProfileKey* key, bool force)
{
    ForEachMember([&](VProfileData* member) { member->Save(key, force); });
}

bool SshSessionConfig::IsChanged()
{
    bool changed = false;
    // The short circuit stops asking members once one has reported a change; the walk itself still
    // goes to the end.
    ForEachMember([&](VProfileData* member) { changed = changed || member->IsChanged(); });
    return changed;
}

bool SshSessionConfig::IsModified()
{
    bool modified = false;
    ForEachMember([&](VProfileData* member) { modified = modified || member->IsModified(); });
    return modified;
}

void SshSessionConfig::Commit()
{
    ForEachMember([](VProfileData* member) { member->Commit(); });
}

void SshSessionConfig::Revert()
{
    ForEachMember([](VProfileData* member) { member->Revert(); });
}

// The argument must really be an SshSessionConfig with the same member table: the cast is
// unchecked and this object's MemberCount is used for both sides. The const_cast is there because
// GetMember is not const.
void SshSessionConfig::CopyFrom(const VProfileData& other)
{
    CopyModifiedMembers(*this, const_cast<SshSessionConfig&>(static_cast<const SshSessionConfig&>(other)),
                        MemberCount());
}

// Names compare without regard to case and the first match wins. A null name ends the loop at once
// and gives null.
VProfileData* SshSessionConfig::FindMember(const char* name)
{
    // The host part and the SSH2 common part are searched by FindMemberDeep.
    for (int i = 0; name && i < MemberCount(); i++) {
        // The host part and the common part are entries of the table too, but they are containers,
        // so a name equal to theirs must not return them here.
        VProfileData* member = GetMember(i);
        if (member && member != HostMember() && member != CommonMember() &&
            strcasecmp(member->GetName().GetString(), name) == 0)
            return member;
    }
    return nullptr;
}

// Searches from the outside in: the table's own members, then the host part through the base
// class, then the values in the SSH2 common part. A name found in more than one place resolves to
// the earliest.
VProfileData* SshSessionConfig::FindMemberDeep(const char* name)
{
    if (VProfileData* member = FindMember(name))
        return member;
    if (VProfileData* value = RemoteConnectConfig::FindMemberDeep(name))
        return value;
    return m_common.Get() ? m_common.Get()->FindValue(name) : nullptr;
}

IConnectConfig* SshSessionConfig::Clone(ConnectConfigOwner* owner)
{
    SshSessionConfig* copy = NewCopy();
    // The session owner must be set before CommonFromOwner runs, because that reads the copy's
    // m_sftpOwner. In the other order the copy would take the SSH2 part of the source's session.
    if (owner) {
        copy->SetOwner(owner);
        copy->SetHostPart(owner->GetRemoteHostConfig(nullptr));
        copy->SetSessionOwner(owner);
        copy->SetCommonConfig(copy->CommonFromOwner(nullptr));
    }
    return static_cast<ConnectConfig*>(copy);
}

// Unlike Clone with an owner, which shares the owner's parts, this gives the copy duplicates of
// its own. A part missing here leaves the copy's corresponding part untouched.
void SshSessionConfig::GiveClonedPartsTo(SshSessionConfig& copy)
{
    if (GetHostPart())
        copy.SetHostPart(GetHostPart()->Clone());
    if (!m_common.Get())
        return;
    // The clone arrives with one reference, which `part` releases at the end of the scope. Detach
    // hands that reference on to the copy, since SetCommonConfig adopts it; without Detach it
    // would be released twice. If the interface is not found, `part` frees the clone and the copy
    // receives null.
    VUnknownPointer<ISharedSessionPart> part(m_common.Get()->Clone());
    ISSH2CommonSessionConfig* common = QueryHeldInterface<ISSH2CommonSessionConfig>(part, IID_ISSH2CommonSessionConfig);
    if (common)
        part.Detach();
    copy.SetCommonConfig(common);
}

// Only an empty host name fails; port, user name and keys are not looked at. On success reason is
// set to 0.
bool SshSessionConfig::Validate(int& reason)
{
    reason = GetHostName().IsEmpty() ? kConnectConfigHostMissing : 0;
    return reason == 0;
}

bool SshSessionConfig::ReencryptSecrets(const wchar_t* oldPassphrase, const wchar_t* newPassphrase)
{
    // Two separate statements, so the common part is re-encrypted even when the host part fails.
    // The result is true only if both parts exist and both succeed; false can therefore mean that
    // one of them has already changed.
    bool host = GetHostPart() && RemoteConnectConfig::ReencryptSecrets(oldPassphrase, newPassphrase);
    bool common = m_common.Get() && m_common.Get()->ChangeConfigPassphrase(oldPassphrase, newPassphrase);
    return host && common;
}

// m_sftpOwner holds no reference, so it must be cleared before the owner goes away. The virtual
// SetSessionOwner is used so that a derived class hears of it; afterwards the temporary password
// reads as empty.
void SshSessionConfig::ForgetOwner(ConnectConfigOwner* owner)
{
    RemoteConnectConfig::ForgetOwner(owner);
    if (m_sftpOwner == owner)
        SetSessionOwner(nullptr);
}

void SshSessionConfig::ResetPortToDefault()
{
    if (m_common.Get())
        m_common.Get()->SetPort(22);
}

// 22 is the standard SSH port and stands in while there is no common part. SetPort does nothing in
// that state, so a port set before the part is attached is lost.
uint16_t SshSessionConfig::GetPort() { return m_common.Get() ? m_common.Get()->GetPort() : 22; }

void SshSessionConfig::SetPort(uint16_t port)
{
    if (m_common.Get())
        m_common.Get()->SetPort(port);
}

// User names and passwords.

VString SshSessionConfig::GetUserName(bool)
{
    // The name for this connection hides the stored one for as long as it is not empty. The bool
    // argument is ignored, so both overloads give the same answer.
    if (!m_transientUserName.IsEmpty())
        return m_transientUserName;
    return GetHostPart() ? GetHostPart()->GetUserName() : VString();
}

// persist chooses the store: the host part, which is saved, or the transient field, which is not.
// Null counts as empty. The flag records the latest choice even when there is no host part to
// write to.
void SshSessionConfig::SetUserName(const char* name, bool persist)
{
    if (persist) {
        if (GetHostPart())
            GetHostPart()->SetUserName(name ? name : "");
    } else {
        m_transientUserName = name ? name : "";
    }
    m_userNamePersistent = persist;
}

// Both stores are emptied, because a transient name left behind would still be returned by
// GetUserName.
void SshSessionConfig::ClearUserName()
{
    if (GetHostPart())
        GetHostPart()->SetUserName("");
    m_transientUserName = "";
    m_userNamePersistent = false;
}

bool SshSessionConfig::CanChangeUserName() { return GetHostPart() && GetHostPart()->MayKeepUserName(); }

// Without a host part the answer is no, which makes SetPassword do nothing and ReadSharedKeys drop
// a loaded password.
bool SshSessionConfig::IsPasswordSavingAllowed()
{
    return GetHostPart() && GetHostPart()->IsPasswordSavingAllowed(PolicyProduct(), PolicyProtocol());
}

VString SshSessionConfig::SessionTemporaryPassword()
{
    return m_sftpOwner ? m_sftpOwner->GetTemporaryPassword() : VString();
}

// The first non-empty value wins. With override "a", temporary "b" and saved "c" the result is
// "a"; once the override is cleared it is "b". An empty string means "not given" at the first two
// levels, so neither can force an empty password.
VString SshSessionConfig::GetPassword()
{
    if (!m_passwordOverride.IsEmpty())
        return m_passwordOverride;
    // A password given for this run (command line, URL) before the saved one.
    VString temporary = SessionTemporaryPassword();
    if (!temporary.IsEmpty())
        return temporary;
    return m_common.Get() ? m_common.Get()->GetPassword() : VString();
}

void SshSessionConfig::SetPassword(const char* password)
{
    // When saving is forbidden the call changes nothing, not even for null; SetPasswordOverride
    // still works then.
    if (!IsPasswordSavingAllowed())
        return;
    // Null forgets the password: nothing is saved any more.
    SetPasswordSaved(password != nullptr);
    // The flag is set first and read back, so text is stored only if the common part now reports
    // the password as saved. Null clears both flag and text, while "" sets the flag and stores
    // empty text.
    if (m_common.Get())
        m_common.Get()->SetPassword(IsPasswordSaved() && password ? password : "");
}

void SshSessionConfig::SetPasswordOverride(const char* password) { m_passwordOverride = password ? password : ""; }

bool SshSessionConfig::IsPasswordSaved() { return m_common.Get() && m_common.Get()->IsPasswordSaved(); }

void SshSessionConfig::SetPasswordSaved(bool saved)
{
    if (m_common.Get())
        m_common.Get()->SetPasswordSaved(saved);
}

// Answers whether a password is at hand, not only whether one is stored: an override or a
// temporary password counts too. For the stored one the flag decides, so a password saved as empty
// text also counts.
bool SshSessionConfig::HasSavedPassword()
{
    if (IsPasswordSavingAllowed() && IsPasswordSaved())
        return true;
    return !m_passwordOverride.IsEmpty() || !SessionTemporaryPassword().IsEmpty();
}

// Methods and keys.

VString SshSessionConfig::GetAuthenticationMethods()
{
    // With a stored list of "password,keyboard-interactive" and a key override, the result is
    // "publickey,password,keyboard-interactive". A "publickey" already in the stored list is kept,
    // so the name can occur twice.
    VString methods = m_common.Get() ? m_common.Get()->GetAuthenticationList() : VString();
    if (!m_identityOverride.IsEmpty())
        methods = VString("publickey,") + methods;   // a key given for this connection goes first
    return methods;
}

// Compares with the last entry only. For "publickey,password" it is true for "publickey" and false
// for "password"; a name not in the list also gives true. With a single entry the answer is false
// for any name.
bool SshSessionConfig::HasMethodsAfter(const char* method)
{
    std::vector<std::string> methods = SplitList(GetAuthenticationMethods());
    return methods.size() >= 2 && strcasecmp(methods.back().c_str(), method ? method : "") != 0;
}

// Returns either a file name or a text that describes a certificate, so the result is not always a
// path. An override is returned as it is, whatever key type is configured.
VString SshSessionConfig::GetIdentityFile()
{
    if (!m_identityOverride.IsEmpty())
        return m_identityOverride;
    int type = 0, store = 0;
    VString file, serial, issuer, provider;
    ISSH2CommonSessionConfig* common = m_common.Get();
    // All six values come from the same source, global or session, so a global serial number is
    // never combined with a session's issuer.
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
    // Only type 1 leads to a certificate text; for other types the file name is the answer, even
    // if it is empty.
    if (type != 1)
        return file;
    // A non-zero store names the certificate through its PKCS#11 provider. Provider "p11.so" with
    // serial "01" gives "pkcs11::prov=p11.so::SN=01"; an empty serial drops the "::SN=" piece, and
    // the issuer is not used.
    if (store != 0) {
        VString text = VString("pkcs11::prov=") + provider;
        if (!serial.IsEmpty())
            text += VString("::SN=") + serial;
        return text;
    }
    // Serial and issuer are added only as a pair. Serial "01" and issuer "CN=Example" give
    // "capi::SN=01::Issuer=CN=Example::my"; if either is empty the result is "capi::my".
    VString text("capi::");
    if (!serial.IsEmpty() && !issuer.IsEmpty())
        text += VString("SN=") + serial + "::Issuer=" + issuer + "::";
    return text + "my";
}

// Writes to the place GetIdentityFile reads from: override, global or session. An existing
// override is replaced but none is created here; that is the job of SetIdentityFileOverride. In
// the global case the change reaches other sessions that use the global key.
void SshSessionConfig::SetIdentityFile(const char* path)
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
    type SshSessionConfig::name() { return m_common.Get() ? type(m_common.Get()->getter()) : type(fallback); }
// The value is passed on unchecked, and a call made without a common part is dropped silently.
#define COMMON_SET(name, argType, setter)            \
    void SshSessionConfig::name(argType value)             \
    {                                                \
        if (m_common.Get())                          \
            m_common.Get()->setter(value);           \
    }

// Replaces the stored list only. While a key override is set, GetAuthenticationMethods returns a
// list with "publickey," in front, so writing that result back would store the prefix for good.
void SshSessionConfig::SetAuthenticationMethods(const char* methods)
{
    if (m_common.Get())
        m_common.Get()->SetAuthenticationList(methods);
}
// In each use the accessor's name comes before the name in the common part, and the two can
// differ, as in UsesGlobalPublicKey and IsUseGlobalPublicKey. The fallback 2 of GetAgentForwarding
// is the mode that IsAgentForwardingEnabled resolves through the global setting, so change the two
// together.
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

int SshSessionConfig::GetGlobalPublicKeyType() { return GlobalKeys()->GetPublicKeyType(); }
// The global setters from here on write defaults shared between sessions, not this session's
// settings. GetIdentityFile picks them up in sessions where UsesGlobalPublicKey is on.
void SshSessionConfig::SetGlobalPublicKeyType(int type) { GlobalKeys()->SetPublicKeyType(type); }
int SshSessionConfig::GetGlobalCertificateStore() { return GlobalKeys()->GetCertificateStore(); }
void SshSessionConfig::SetGlobalCertificateStore(int store) { GlobalKeys()->SetCertificateStore(store); }
bool SshSessionConfig::UsesGlobalCertificateAsRawKey() { return GlobalKeys()->IsUseCertificateAsRawKey(); }
void SshSessionConfig::SetGlobalUsesCertificateAsRawKey(bool raw) { GlobalKeys()->SetUseCertificateAsRawKey(raw); }
VString SshSessionConfig::GetGlobalCertificateSerialNumber() { return GlobalKeys()->GetCertificateSerialNumber(); }
void SshSessionConfig::SetGlobalCertificateSerialNumber(const char* text) { GlobalKeys()->SetCertificateSerialNumber(text); }
VString SshSessionConfig::GetGlobalCertificateIssuer() { return GlobalKeys()->GetCertificateIssuer(); }
void SshSessionConfig::SetGlobalCertificateIssuer(const char* text) { GlobalKeys()->SetCertificateIssuer(text); }
VString SshSessionConfig::GetGlobalIdentityFilename() { return GlobalKeys()->GetIdentityFilename(); }
void SshSessionConfig::SetGlobalIdentityFilename(const char* path) { GlobalKeys()->SetIdentityFilename(path); }
VString SshSessionConfig::GetGlobalPkcs11Provider() { return GlobalKeys()->GetPkcs11Provider(); }
void SshSessionConfig::SetGlobalPkcs11Provider(const char* path) { GlobalKeys()->SetPkcs11Provider(path); }

// The out pointer and the return value are the same object and no reference is added for the
// second, so a caller that takes both must count them as one. A null out is allowed.
SSH::IAlgorithmSupport* SshSessionConfig::CreateAlgorithmSupport(SSH::IAlgorithmSupport** out)
{
    SSH::IAlgorithmSupport* support = SSH::CreateAlgorithmSupport(IsSsh1() ? 1 : 2);
    if (out)
        *out = support;
    return support;
}
bool SshSessionConfig::GetTryAllAgentKeys() { return GlobalKeys()->IsTryAllAgentKeys(); }
bool SshSessionConfig::GetAddKeysToAgent() { return GlobalKeys()->IsAddPrivateKeysToAgent(); }
bool SshSessionConfig::GetCacheSessionPassword() { return GlobalKeys()->IsCacheSessionPassword(); }
bool SshSessionConfig::IsDeprecatedGssapiEnabled() { return GlobalKeys()->IsDeprecatedGssapiEnabled(); }
// Without an application object this, IsQuiet and GetAcceptHostKeys answer false, while CanPrompt
// answers true.
bool SshSessionConfig::IsConsole() { return GetApp() && GetApp()->IsConsole(); }

// The console tool's /NoPrompt, /Q and /AcceptHostKeys.
bool SshSessionConfig::CanPrompt() { return !GetApp() || GetApp()->CanPrompt(); }

bool SshSessionConfig::IsQuiet() { return GetApp() && GetApp()->IsQuiet(); }

bool SshSessionConfig::GetAcceptHostKeys() { return GetApp() && GetApp()->AcceptHostKeys(); }

// False means there are no SSH settings at all; a name that is merely empty still gives true.
bool SshSessionConfig::GetServicePrincipalName(VString* spn)
{
    if (!m_common.Get())
        return false;
    Assign(spn, m_common.Get()->GetGssapiSpn());
    return true;
}

bool SshSessionConfig::ApplySessionUrl(const char* text, VString* path)
{
    // A bare numeric address is turned away before parsing, so the caller can treat it as a host.
    if (!text || IsNumericAddress(text))
        return false;
    ConnectionUrl url(GetAnonymousPassword().GetString());
    VReportMessageParams error;
    // Nothing has been changed up to here, so text that fails to parse leaves the configuration
    // and the path as they were.
    if (!url.ParseSessionUrl(text, error, kSessionUrlFlags))
        return false;
    if (GetHostPart())
        GetHostPart()->SetHostName(url.GetHost().GetString());
    // A URL that leaves the port at its default does not overwrite a port already configured.
    bool defaultPort = true;
    uint16_t port = url.GetPort(&defaultPort);
    if (!defaultPort)
        SetPort(port);
    // Unlike the password below, the user name goes into the host part and can be saved with the
    // session.
    if (!url.GetUser().IsEmpty())
        SetUserName(url.GetUser().GetString(), true);
    // A password in a URL is for this connection only.
    if (url.HasPassword() && !url.GetPassword().IsEmpty())
        SetPasswordOverride(url.GetPassword().GetString());
    Assign(path, url.GetPath());
    return true;
}

// SSH2::ITransportConfig

void SshSessionConfig::GetHostAndPort(VString* host, uint16_t* port)
{
    Assign(host, GetHostName());
    if (port)
        *port = GetPort();
}

void SshSessionConfig::GetHostKeyDatabaseLocations(VString* folders)
{
    // Without a global location the text is the system folder followed by a lone ';', so readers
    // of the list meet an empty last entry.
    VString global = GetGlobalHostKeyConfig() ? GetGlobalHostKeyConfig()->GetHostKeyDatabaseLocation() : VString();
    Assign(folders, VString(SystemHostKeyFolder()) + ";" + global);
}

void SshSessionConfig::GetKexAlgorithms(VString* list) { Assign(list, GetKeyExchangeAlgorithms()); }

void SshSessionConfig::GetHostKeyAlgorithms(VString* list)
{
    Assign(list, m_common.Get() ? m_common.Get()->GetHostKeyAlgorithms(6, "Global") : VString());
}

// True while the session follows the global host-key algorithm list, and also when it has no
// settings.
bool SshSessionConfig::PreferKnownHostKeys() { return !m_common.Get() || m_common.Get()->IsUseGlobalHostKeyAlgorithms(); }

// Clears the flag that PreferKnownHostKeys reads, so that method answers false from then on. This
// changes the session's SSH2 settings, not just the current connection.
void SshSessionConfig::DeprecateDss()
{
    if (!m_common.Get())
        return;
    m_common.Get()->SetUseGlobalHostKeyAlgorithms(false);
    m_common.Get()->MoveDssHostKeyLast();
}

void SshSessionConfig::GetCipherAlgorithms(VString* first, VString* second)
{
    // SSH negotiates ciphers separately for each direction, but the settings hold one list, so
    // both outputs receive the same text. MAC and compression lists below work the same way.
    Assign(first, GetCipherList());
    Assign(second, GetCipherList());
}

void SshSessionConfig::GetMacAlgorithms(VString* first, VString* second)
{
    Assign(first, GetMacList());
    Assign(second, GetMacList());
}

void SshSessionConfig::GetCompressionAlgorithms(VString* first, VString* second, int* level)
{
    Assign(first, GetCompressionList());
    Assign(second, GetCompressionList());
    if (level)
        *level = GetCompressionLevel();
}

// Group exchange and GSSAPI.

void SshSessionConfig::GetSizes(uint32_t* minBits, uint32_t* preferredBits)
{
    uint32_t minimum = m_common.Get() ? m_common.Get()->GetGexMinimumSize() : 0;
    uint32_t preferred = m_common.Get() ? m_common.Get()->GetGexPreferredSize() : 0;
    if (minBits)
        *minBits = minimum;
    // The preferred size is raised to the minimum if it is lower: minimum 2048 with preferred 1024
    // reports 2048, while preferred 4096 stays. Only the reported value is adjusted, not the
    // stored one. Without settings both are 0.
    if (preferredBits)
        *preferredBits = preferred < minimum ? minimum : preferred;
}

// Maps the text without regard to case: "none" is 0, "limited" is 1 and "full" is 2. Empty or
// unknown text falls back to 0, the same as "none".
int SshSessionConfig::GetDelegationMode()
{
    VString text = GetGssapiDelegation();
    const char* delegation = text.GetString() ? text.GetString() : "";
    if (strcasecmp(delegation, "none") == 0)
        return 0;
    if (strcasecmp(delegation, "limited") == 0)
        return 1;
    return strcasecmp(delegation, "full") == 0 ? 2 : 0;
}

void SshSessionConfig::GetMethod(VString* method) { Assign(method, GetGssapiMethod()); }

// The same value and result as GetServicePrincipalName, delivered through the library's string
// interface. A null spn turns the call into a test for settings.
bool SshSessionConfig::GetSpnTemplate(IString* spn)
{
    if (!m_common.Get())
        return false;
    if (spn)
        spn->AssignNarrow(m_common.Get()->GetGssapiSpn().GetString(), 0);
    return true;
}

// ICommonConnectionSink

bool SshSessionConfig::IsAgentForwardingEnabled()
{
    // Mode 2, also assumed without settings, defers to the global switch. Mode 0 is off and any
    // other value is on.
    int mode = m_common.Get() ? m_common.Get()->GetAgentForwardingMode() : 2;
    if (mode == 2)
        return GlobalKeys()->IsAgentForwardingEnabled();
    return mode != 0;
}

bool SshSessionConfig::GetSshConfig(ISSH2CommonSessionConfig** config)
{
    if (!config)
        return false;
    *config = m_common.Get();
    // The caller receives its own reference and must release it, unlike with GetCommonConfig,
    // which adds none.
    if (*config)
        (*config)->AddRef();
    return *config != nullptr;
}

bool SshSessionConfig::GetForwardingConfig(SSH2::IForwardingConfig** config)
{
    if (!config)
        return false;
    *config = nullptr;
    // The output is cleared first, so it is null when there is no common part. On success
    // QueryInterface has added a reference that the caller must release.
    ISSH2CommonSessionConfig* common = m_common.Get();
    return common && common->QueryInterface(IID_IForwardingConfig, reinterpret_cast<void**>(config)) == S_OK;
}

ISocket* SshSessionConfig::CreateSocket(IConnectConfig* config, SSH2::IDebugOutput* log)
{
    return CreateSessionSocketChain(config, log);
}

SessionConfig* SshSessionConfig::FindSessionConfig(const char* path)
{
    // A registered database has the last word: its null result is returned without trying the
    // sources below. It must not be an object whose lookup leads back to this method, or the calls
    // would never end.
    if (g_lookup)
        return g_lookup->FindSessionConfig(path);
    // Next comes the application's configuration root, if set. The store opened below is only the
    // last resort, and without a root key there the result is null.
    if (VProfileKey* root = GetApplicationHookTable().configRoot)
        return SessionDatabase(*root).LoadSession(path);
    // The process's configuration folder, as the socket chain reads it.
    VProfileStore store(nullptr);
    VProfileKey* root = store.GetRootKey();
    return root ? SessionDatabase(*root).LoadSession(path) : nullptr;
}
