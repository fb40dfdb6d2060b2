#include "protocols/telnet/telnet_config.h"

#include <strings.h>

#include <cstdlib>

#include "foundation/addresses/connection_url.h"
#include "protocols/modules/command_line_report.h"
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

const char kIsDefaultPort[] = "Is Default Port";

// A telnet URL's host and port (23 when it names none).
bool ParseTelnetUrl(const VString& text, VString& host, uint16_t& port)
{
    ConnectionUrl url;
    VReportMessageParams error;
    if (!url.Parse(text.GetString(), 0, error) || url.GetScheme() != kUrlSchemeTelnet)
        return false;
    host = url.GetHost();
    bool isDefault = true;
    uint16_t named = url.GetPort(&isDefault);
    port = isDefault ? TelnetConfig::kDefaultPort : named;
    return true;
}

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
    settings["Port"].number = m_port;
    settings[kIsDefaultPort].number = m_port == m_defaultPort ? 1 : 0;
}

void TelnetConfig::ImportSharedSettings(const SharedSettingsMap& settings)
{
    auto isDefault = settings.find(kIsDefaultPort);
    if (isDefault == settings.end())
        return;
    if (isDefault->second.number) {
        m_port = m_defaultPort;
        return;
    }
    auto port = settings.find("Port");
    if (port != settings.end())
        m_port = uint16_t(port->second.number);
}

bool TelnetConfig::ParseConnectString(VStringArray& words)
{
    if (words.GetCount() == 0)
        return true;
    auto take = [&words]() {
        VString token = words[0];
        words.RemoveAt(0);
        return token;
    };
    VString target = take();
    m_port = kDefaultPort;
    VString host;
    uint16_t port = kDefaultPort;
    if (ParseTelnetUrl(target, host, port)) {
        SetHostName(host.GetString());
        m_port = port;
        return true;   // a URL carries its port: a further token is not read
    }
    if (target.GetLength() > 0 && target[0] == '/') {
        ReportCommandLineProblem(kMsgInvalidCommandLineOption, target.GetString());
        return true;
    }
    if (ParseTelnetUrl(VString("telnet://") + target, host, port)) {
        SetHostName(host.GetString());
        m_port = port;
    } else {
        SetHostName(target.GetString());
    }
    if (words.GetCount() > 0) {
        VString text = take();
        // As the C library converts it; the low 16 bits are the port.
        m_port = uint16_t(strtol(text.GetString() ? text.GetString() : "", nullptr, 10));
    }
    if (words.GetCount() > 0)
        ReportCommandLineProblem(kMsgUnexpectedArgument, words[0].GetString());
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
