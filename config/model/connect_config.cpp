/*
 * Implements the neutral base of the connect configurations, the host part that a session's
 * configurations share, and the base for protocols that reach a remote host. RemoteConnectConfig
 * keeps no host, user or stored firewall name itself: its getters and setters forward to the host
 * part, and without one they answer neutral values. ReadKeys or SetHostPart therefore has to run
 * before those values mean anything. The host part comes from the owning session when there is
 * one, so an edit through one configuration shows in the others that hold the same part.
 */
#include "config/model/connect_config.h"

#include <cstring>

#include "config/model/config_passphrase.h"
#include "config/model/firewall_config.h"
#include "config/profile_key.h"

namespace {

const char kPreConnectName[] = "Local Shell Command Pre-connect";
const char kPreConnectNameV2[] = "Local Shell Command Pre-connect V2";

}  // namespace

ConnectConfig::ConnectConfig() : m_traceLevel(0), m_targetMissing(false), m_quickConnect(false), m_defaultSession(false)
{
}

// VUnknown is built fresh instead of copied, so the copy does not take over the reference count of
// its source.
ConnectConfig::ConnectConfig(const ConnectConfig& other)
    : VProfileData(other), VUnknown<IConnectConfig>(), m_traceLevel(other.m_traceLevel),
      m_targetMissing(other.m_targetMissing), m_quickConnect(other.m_quickConnect),
      m_defaultSession(other.m_defaultSession)
{
}

void ConnectConfig::ReadKeys(VProfileKey*) {}
VProfileData* ConnectConfig::FindMember(const char*) { return nullptr; }
VProfileData* ConnectConfig::FindMemberDeep(const char* name) { return FindMember(name); }
// NoneConfig does not override this, so cloning it gives null and callers have to expect that.
IConnectConfig* ConnectConfig::Clone(ConnectConfigOwner*) { return nullptr; }
void ConnectConfig::ExportSharedSettings(SharedSettingsMap&) {}
void ConnectConfig::ImportSharedSettings(const SharedSettingsMap&) {}
bool ConnectConfig::ParseConnectString(VStringArray&) { return false; }
bool ConnectConfig::Validate(int& reason)
{
    reason = 0;
    return true;
}
VString ConnectConfig::GetDefaultSessionName() { return GetHostName(); }
VString ConnectConfig::GetHostName() { return VString(); }
void ConnectConfig::SetHostName(const char*) {}
VString ConnectConfig::GetUserName() { return VString(); }
FirewallConfig* ConnectConfig::CreateFirewallConfig(VProfileKey*) { return nullptr; }
VString ConnectConfig::GetFirewallName() { return VString("None"); }
void ConnectConfig::SetFirewallName(const char*) {}
void ConnectConfig::SetFirewallOverride(const char*) {}
VString ConnectConfig::BuildTerminalCommandLine() { return VString(); }
uint16_t ConnectConfig::GetPort() { return 0; }
void ConnectConfig::SetPort(uint16_t) {}
// True because the base has no secrets: nothing to move is not a failure.
bool ConnectConfig::ReencryptSecrets(const wchar_t*, const wchar_t*) { return true; }
bool ConnectConfig::SupportsProtocolNoop() { return false; }
void ConnectConfig::ResetPortToDefault() {}

bool ConnectConfig::GetPreConnectCommand(int, VString& command)
{
    command = "";
    return true;
}

bool ConnectConfig::SetPreConnectCommand(int, const char*) { return false; }

bool ConnectConfig::CanConnect()
{
    int reason = 0;
    return Validate(reason);
}

void ConnectConfig::Save(VProfileKey*, bool) {}
bool ConnectConfig::IsChanged() { return false; }
void ConnectConfig::Commit() {}
void ConnectConfig::Revert() {}
void ConnectConfig::CopyFrom(const VProfileData&) {}
VProfileData* ConnectConfig::GetMember(int) { return nullptr; }

// FindValue sees just the members listed here and stops at the end entry, whose offset is
// negative. A new stored member also needs a line in the copy constructor, ReadKeys and CopyFrom.
TW_PROFILE_TABLE_BEGIN
const VProfileMemberEntry RemoteHostConfig::kMembers[] = {
    TW_PROFILE_MEMBER(RemoteHostConfig, m_host, "Hostname"),
    TW_PROFILE_MEMBER(RemoteHostConfig, m_firewall, "Firewall Name"),
    TW_PROFILE_MEMBER(RemoteHostConfig, m_user, "Username"),
    TW_PROFILE_MEMBER(RemoteHostConfig, m_preConnect, kPreConnectNameV2),
    TW_PROFILE_MEMBER_END,
};
TW_PROFILE_TABLE_END

RemoteHostConfig::RemoteHostConfig()
{
    BindMemberNames();
    m_firewall = "None";
}

RemoteHostConfig::RemoteHostConfig(const RemoteHostConfig& other)
    : VProfileStruct<RemoteHostConfig>(other), VUnknown<IRemoteHostConfig>(), m_host(other.m_host),
      m_firewall(other.m_firewall), m_user(other.m_user), m_preConnect(other.m_preConnect)
{
}

void RemoteHostConfig::ReadKeys(VProfileKey* key)
{
    m_host.Load(key, "");
    m_firewall.Load(key, "None");
    m_user.Load(key, "");
    m_preConnect.LoadNamed(key, kPreConnectNameV2, "");
    VString plain;
    plain.MakeSecure();
    // Moves a clear-text command to its encrypted name. With only the old value present, it is
    // encrypted, written under the V2 name, and then the old one is blanked. While the passphrase
    // is unavailable nothing is touched, so a later load can still do the move.
    if (key && key->QueryString(kPreConnectName, plain) && !plain.IsEmpty() && !IsConfigPassphraseUnavailable()) {
        VString existing;
        // The presence of the V2 value decides, not its content: an existing one wins, and the old
        // text is blanked without being used.
        if (!key->QueryString(kPreConnectNameV2, existing)) {
            if (!EncryptWithConfigPassphrase(m_preConnect, plain.GetString()) ||
                !key->SetString(kPreConnectNameV2, m_preConnect.GetStoredText()))
                return;   // keep the old value for a later try rather than lose it
            // The value has just been written to the key, so it is marked as saved; otherwise
            // merely loading would make the configuration look edited.
            m_preConnect.Commit();
            m_preConnect.SetModified(false);
        }
        key->SetString(kPreConnectName, VString(""));
    }
}

VProfileData* RemoteHostConfig::FindValue(const char* name)
{
    if (!name)
        return nullptr;
    // The offset is applied to this object and the result read as VProfileData, so each listed
    // member must have VProfileData at its start. Names are compared exactly: "Hostname" finds
    // m_host, "hostname" gives null.
    for (const VProfileMemberEntry* e = kMembers; e->offset >= 0; e++)
        if (strcmp(e->name, name) == 0)
            return reinterpret_cast<VProfileData*>(reinterpret_cast<char*>(this) + e->offset);
    return nullptr;
}

IRemoteHostConfig* RemoteHostConfig::Clone() { return new RemoteHostConfig(*this); }

VString RemoteHostConfig::GetPreConnectCommand() { return DecryptWithConfigPassphrase(m_preConnect); }

bool RemoteHostConfig::SetPreConnectCommand(const char* command)
{
    return EncryptWithConfigPassphrase(m_preConnect, command ? command : "");
}

bool RemoteHostConfig::ChangeConfigPassphrase(const wchar_t* oldPassphrase, const wchar_t* newPassphrase)
{
    return ReencryptSecret(m_preConnect, oldPassphrase, newPassphrase);
}

void RemoteHostConfig::CopyFrom(const VProfileData& other)
{
    // The cast is unchecked, so the caller must pass another RemoteHostConfig.
    const RemoteHostConfig& from = static_cast<const RemoteHostConfig&>(other);
    m_host.CopyFrom(from.m_host);
    m_firewall.CopyFrom(from.m_firewall);
    m_user.CopyFrom(from.m_user);
    m_preConnect.CopyFrom(from.m_preConnect);
}

RemoteConnectConfig::RemoteConnectConfig(ConnectConfigOwner* owner)
    : m_keyLacksFirewallName(false), m_owner(owner)
{
}

// The firewall override is not copied either, so a copy begins with the stored firewall name once
// it has a host part.
RemoteConnectConfig::RemoteConnectConfig(const RemoteConnectConfig& other)
    : ConnectConfig(other), m_keyLacksFirewallName(other.m_keyLacksFirewallName), m_owner(nullptr)
{
}

void RemoteConnectConfig::SetHostPart(IRemoteHostConfig* host) { m_host.Hold(host); }

void RemoteConnectConfig::ForgetOwner(ConnectConfigOwner* owner)
{
    // The comparison keeps a departing owner from cutting the link to a different one set since.
    if (m_owner == owner)
        m_owner = nullptr;
}

void RemoteConnectConfig::GiveHostPartTo(RemoteConnectConfig& copy, ConnectConfigOwner* owner)
{
    // With an owner, the copy shares that session's host part, requested with a null key because
    // there is nothing to load. Without one it gets a separate clone, so later edits do not reach
    // the original.
    if (owner) {
        copy.SetOwner(owner);
        copy.SetHostPart(owner->GetRemoteHostConfig(nullptr));
    } else if (m_host.Get()) {
        copy.SetHostPart(m_host.Get()->Clone());
    }
}

void RemoteConnectConfig::ReadKeys(VProfileKey* key)
{
    VString firewall;
    // Noted here because the host part reads a missing name as "None", after which a key without
    // the entry and one that stores "None" look alike. A null key counts as lacking it.
    m_keyLacksFirewallName = !key || !key->QueryString("Firewall Name", firewall);
    if (m_owner) {
        SetHostPart(m_owner->GetRemoteHostConfig(key));
    } else {
        RemoteHostConfig* host = new RemoteHostConfig();
        host->ReadKeys(key);
        SetHostPart(host);
    }
}

bool RemoteConnectConfig::Validate(int& reason)
{
    // One reason is reported, and the host comes first: an empty host with port 0 gives
    // kConnectConfigHostMissing. The base GetPort answers 0, so a protocol that does not override
    // it cannot pass.
    reason = 0;
    if (GetHostName().IsEmpty())
        reason = kConnectConfigHostMissing;
    else if (GetPort() == 0)
        reason = kConnectConfigPortMissing;
    return reason == 0;
}

VString RemoteConnectConfig::GetDefaultSessionName() { return GetHostName(); }

VString RemoteConnectConfig::GetHostName() { return m_host.Get() ? m_host.Get()->GetHostName() : VString(); }

void RemoteConnectConfig::SetHostName(const char* host)
{
    if (m_host.Get())
        m_host.Get()->SetHostName(host);
}

VString RemoteConnectConfig::GetUserName() { return m_host.Get() ? m_host.Get()->GetUserName() : VString(); }

VString RemoteConnectConfig::GetFirewallName()
{
    // The override comes first, then the stored name, then "None": stored "office" with override
    // "lab" gives "lab", and clearing the override gives "office" again. The override stays out of
    // the host part, so Save does not write it.
    if (!m_firewallOverride.IsEmpty())
        return m_firewallOverride;
    VString name = m_host.Get() ? m_host.Get()->GetFirewallName() : VString();
    return name.IsEmpty() ? VString("None") : name;
}

void RemoteConnectConfig::SetFirewallName(const char* name)
{
    if (m_host.Get())
        m_host.Get()->SetFirewallName(name);
}

void RemoteConnectConfig::SetFirewallOverride(const char* name) { m_firewallOverride = name ? name : ""; }

FirewallConfig* RemoteConnectConfig::CreateFirewallConfig(VProfileKey* root)
{
    VString name = GetFirewallName();
    // "None" needs no lookup and works with a null root; any other name needs the root and gives
    // null without it.
    if (!m_host.Get() || name == "None")
        return new FirewallConfig("None");
    return root ? LoadFirewall(*root, name.GetString()) : nullptr;
}

bool RemoteConnectConfig::ReencryptSecrets(const wchar_t* oldPassphrase, const wchar_t* newPassphrase)
{
    // Without a host part there is no secret to move, which counts as success.
    return !m_host.Get() || m_host.Get()->ChangeConfigPassphrase(oldPassphrase, newPassphrase);
}

bool RemoteConnectConfig::GetPreConnectCommand(int index, VString& command)
{
    command = "";
    if (index == 0 && m_host.Get())
        command = m_host.Get()->GetPreConnectCommand();
    return true;
}

bool RemoteConnectConfig::SetPreConnectCommand(int index, const char* command)
{
    if (!m_host.Get())
        return false;
    return m_host.Get()->SetPreConnectCommand(index == 0 ? command : "");
}

VProfileData* RemoteConnectConfig::FindMemberDeep(const char* name)
{
    // The protocol's own members come first and hide a host part member of the same name.
    if (VProfileData* member = FindMember(name))
        return member;
    return m_host.Get() ? m_host.Get()->FindValue(name) : nullptr;
}

// Saving, committing and reverting here act on the host part alone, so a protocol with values of
// its own has to handle them in its overrides. When the part is shared, a revert through one
// configuration also undoes edits made through another.
void RemoteConnectConfig::Save(VProfileKey* key, bool force) { m_host.Save(key, force); }
bool RemoteConnectConfig::IsChanged() { return m_host.IsChanged(); }
void RemoteConnectConfig::Commit() { m_host.Commit(); }
void RemoteConnectConfig::Revert() { m_host.Revert(); }

void TakeChangedValue(VProfileData* mine, VProfileData* theirs)
{
    // Both values must be of the same kind, since a CopyFrom may cast without checking. The source
    // is not committed, so it still counts as changed afterwards.
    if (mine && theirs && mine != theirs && theirs->IsChanged())
        mine->CopyFrom(*theirs);
}
