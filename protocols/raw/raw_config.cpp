#include "protocols/raw/raw_config.h"

#include <strings.h>

#include "foundation/addresses/connection_url.h"
#include "protocols/modules/host_port_words.h"
#include "protocols/modules/ssh_library_setup.h"

const IID IID_RawConfig = {0x5b1f0c42, 0x7e3d, 0x4a96, {0x9c, 0x21, 0x0d, 0x6a, 0xe4, 0x58, 0x13, 0xb7}};

uint32_t RawConfig::QueryInterface(const IID& iid, void** out)
{
    void* found = nullptr;
    if (iid == IID_RawConfig)
        found = this;
    else if (iid == IID_ISessionDatabaseLookup)
        found = static_cast<ISessionDatabaseLookup*>(this);
    return AnswerQueryInterface(static_cast<ConnectConfig*>(this), found, out);
}

RawConfig::RawConfig(VProfileKey* key, ConnectConfigOwner* owner) : RemoteConnectConfig(owner)
{
    m_port.SetName("Port");
    ReadKeys(key);
}

RawConfig::RawConfig(const RawConfig& other)
    : RemoteConnectConfig(other), ISessionDatabaseLookup(), m_port(other.m_port)
{
    SetOwner(other.GetOwner());
}

void RawConfig::ReadKeys(VProfileKey* key)
{
    RemoteConnectConfig::ReadKeys(key);
    m_port.Load(key, kDefaultPort);
    SetTargetMissing(GetHostName().IsEmpty());
}

VProfileData* RawConfig::GetMember(int index)
{
    if (index == 0)
        return &m_port;
    return index == 1 && GetHostPart() ? GetHostPart()->GetProfileData() : nullptr;
}

void RawConfig::Save(VProfileKey* key, bool force)
{
    m_port.Save(key, force);
    RemoteConnectConfig::Save(key, force);
}

bool RawConfig::IsChanged()
{
    return RemoteConnectConfig::IsChanged() || m_port.IsChanged();
}

bool RawConfig::IsModified()
{
    return m_port.IsModified() || (GetHostPart() && GetHostPart()->GetProfileData()->IsModified());
}

void RawConfig::Commit()
{
    m_port.Commit();
    RemoteConnectConfig::Commit();
}

void RawConfig::Revert()
{
    m_port.Revert();
    RemoteConnectConfig::Revert();
}

void RawConfig::CopyFrom(const VProfileData& other)
{
    RawConfig& source = const_cast<RawConfig&>(static_cast<const RawConfig&>(other));
    m_port.CopyFrom(source.m_port);
    VProfileData* host = GetMember(1);
    VProfileData* theirs = source.GetMember(1);
    if (host && theirs && host != theirs)
        host->CopyFrom(*theirs);
}

VProfileData* RawConfig::FindMember(const char* name)
{
    return name && strcasecmp(m_port.GetName().GetString(), name) == 0 ? &m_port : nullptr;
}

VProfileData* RawConfig::FindMemberDeep(const char* name)
{
    VProfileData* member = FindMember(name);
    return member ? member : RemoteConnectConfig::FindMemberDeep(name);
}

IConnectConfig* RawConfig::Clone(ConnectConfigOwner* owner)
{
    RawConfig* copy = new RawConfig(*this);
    GiveHostPartTo(*copy, owner);
    return copy;
}

void RawConfig::ExportSharedSettings(SharedSettingsMap& settings)
{
    ExportPortSettings(settings, m_port, kDefaultPort);
}

void RawConfig::ImportSharedSettings(const SharedSettingsMap& settings)
{
    ImportPortSettings(settings, kDefaultPort, *this);
}

bool RawConfig::ParseConnectString(VStringArray& words)
{
    ParseHostPortWords(words, kUrlSchemeRaw, "raw://", kDefaultPort, true, *this);
    return true;
}

bool RawConfig::Validate(int& reason)
{
    reason = GetHostName().IsEmpty() ? kConnectConfigHostMissing : 0;
    return reason == 0;
}

VString RawConfig::BuildTerminalCommandLine()
{
    VString line;
    line.FormatMessage("/RAW %1 %2!d!", GetHostName().GetString(), int(m_port.GetValue()));
    return line;
}

bool RawConfig::ReencryptSecrets(const wchar_t* oldPassphrase, const wchar_t* newPassphrase)
{
    return GetHostPart() && RemoteConnectConfig::ReencryptSecrets(oldPassphrase, newPassphrase);
}

SessionConfig* RawConfig::FindSessionConfig(const char* path)
{
    VProfileKey* root = GetApplicationHookTable().configRoot;
    return root ? SessionDatabase(*root).LoadSession(path) : nullptr;
}
