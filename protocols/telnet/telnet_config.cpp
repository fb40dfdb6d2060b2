#include "protocols/telnet/telnet_config.h"

#include <strings.h>

#include "foundation/addresses/connection_url.h"
#include "protocols/modules/host_port_words.h"
#include "protocols/modules/ssh_library_setup.h"

namespace {

const struct {
    const char* name;
    bool defaultValue;
} kFlagKeys[TelnetConfig::kFlagCount] = {
    {"Send SGA", true},
    {"Send SGA All", false},
    {"Will LFLOW", true},
    {"Force Char Mode", false},
    {"Enable NAWS", true},
    {"Enable NTLM Authentication", true},
    {"Telnet Disable SSL Certificate Verification", false},
    {"Server Requires Bare CR", false},
};
// Port, the flags, then the host part.
const int kMemberCount = 1 + TelnetConfig::kFlagCount + 1;
const int kHostMember = kMemberCount - 1;

}  // namespace

const IID IID_TelnetConfig = {0x1e745a09, 0xa83a, 0x4fbe, {0xb4, 0xdd, 0x93, 0x8e, 0x31, 0x00, 0x19, 0x69}};

uint32_t TelnetConfig::QueryInterface(const IID& iid, void** out)
{
    void* found = nullptr;
    if (iid == IID_TelnetConfig)
        found = this;
    else if (iid == IID_ISessionDatabaseLookup)
        found = static_cast<ISessionDatabaseLookup*>(this);
    return AnswerQueryInterface(static_cast<ConnectConfig*>(this), found, out);
}

TelnetConfig::TelnetConfig(VProfileKey* key, ConnectConfigOwner* owner, uint16_t defaultPort)
    : RemoteConnectConfig(owner), m_defaultPort(defaultPort)
{
    m_port.SetName("Port");
    for (int i = 0; i < kFlagCount; i++)
        m_flags[i].SetName(kFlagKeys[i].name);
    ReadKeys(key);
}

TelnetConfig::TelnetConfig(const TelnetConfig& other)
    : RemoteConnectConfig(other), ISessionDatabaseLookup(), m_port(other.m_port), m_defaultPort(other.m_defaultPort)
{
    for (int i = 0; i < kFlagCount; i++)
        m_flags[i] = other.m_flags[i];
    SetOwner(other.GetOwner());
}

void TelnetConfig::ReadKeys(VProfileKey* key)
{
    RemoteConnectConfig::ReadKeys(key);
    m_port.Load(key, m_defaultPort);
    for (int i = 0; i < kFlagCount; i++)
        m_flags[i].Load(key, kFlagKeys[i].defaultValue);
    SetTargetMissing(GetHostName().IsEmpty());
}

VProfileData* TelnetConfig::GetMember(int index)
{
    if (index == 0)
        return &m_port;
    if (index > 0 && index <= kFlagCount)
        return &m_flags[index - 1];
    return index == kHostMember && GetHostPart() ? GetHostPart()->GetProfileData() : nullptr;
}

template <class F>
void TelnetConfig::ForEachMember(F f)
{
    for (int i = 0; i < kHostMember; i++)
        f(GetMember(i));
}

void TelnetConfig::Save(VProfileKey* key, bool force)
{
    ForEachMember([&](VProfileData* member) { member->Save(key, force); });
    RemoteConnectConfig::Save(key, force);
}

bool TelnetConfig::IsChanged()
{
    bool changed = RemoteConnectConfig::IsChanged();
    ForEachMember([&](VProfileData* member) { changed = changed || member->IsChanged(); });
    return changed;
}

bool TelnetConfig::IsModified()
{
    bool modified = GetHostPart() && GetHostPart()->GetProfileData()->IsModified();
    ForEachMember([&](VProfileData* member) { modified = modified || member->IsModified(); });
    return modified;
}

void TelnetConfig::Commit()
{
    ForEachMember([](VProfileData* member) { member->Commit(); });
    RemoteConnectConfig::Commit();
}

void TelnetConfig::Revert()
{
    ForEachMember([](VProfileData* member) { member->Revert(); });
    RemoteConnectConfig::Revert();
}

void TelnetConfig::CopyFrom(const VProfileData& other)
{
    TelnetConfig& source = const_cast<TelnetConfig&>(static_cast<const TelnetConfig&>(other));
    for (int i = 0; i < kHostMember; i++)
        GetMember(i)->CopyFrom(*source.GetMember(i));
    VProfileData* host = GetMember(kHostMember);
    VProfileData* theirs = source.GetMember(kHostMember);
    if (host && theirs && host != theirs)
        host->CopyFrom(*theirs);
}

VProfileData* TelnetConfig::FindMember(const char* name)
{
    for (int i = 0; name && i < kHostMember; i++)
        if (strcasecmp(GetMember(i)->GetName().GetString(), name) == 0)
            return GetMember(i);
    return nullptr;
}

VProfileData* TelnetConfig::FindMemberDeep(const char* name)
{
    VProfileData* member = FindMember(name);
    return member ? member : RemoteConnectConfig::FindMemberDeep(name);
}

IConnectConfig* TelnetConfig::Clone(ConnectConfigOwner* owner)
{
    TelnetConfig* copy = new TelnetConfig(*this);
    GiveHostPartTo(*copy, owner);
    return copy;
}

void TelnetConfig::ExportSharedSettings(SharedSettingsMap& settings)
{
    ExportPortSettings(settings, m_port, m_defaultPort);
}

void TelnetConfig::ImportSharedSettings(const SharedSettingsMap& settings)
{
    ImportPortSettings(settings, m_defaultPort, *this);
}

bool TelnetConfig::ParseConnectString(VStringArray& words)
{
    ParseHostPortWords(words, kUrlSchemeTelnet, "telnet://", kDefaultPort, false, *this);
    return true;
}

bool TelnetConfig::Validate(int& reason)
{
    reason = GetHostName().IsEmpty() ? kConnectConfigHostMissing : 0;
    return reason == 0;
}

VString TelnetConfig::BuildTerminalCommandLine()
{
    VString line;
    line.FormatMessage("/TELNET %1 %2!d!", GetHostName().GetString(), int(m_port.GetValue()));
    return line;
}

bool TelnetConfig::ReencryptSecrets(const wchar_t* oldPassphrase, const wchar_t* newPassphrase)
{
    return GetHostPart() && RemoteConnectConfig::ReencryptSecrets(oldPassphrase, newPassphrase);
}

SessionConfig* TelnetConfig::FindSessionConfig(const char* path)
{
    VProfileKey* root = GetApplicationHookTable().configRoot;
    return root ? SessionDatabase(*root).LoadSession(path) : nullptr;
}
