#include "config/model/session_config.h"

#include "config/model/config_passphrase.h"
#include "config/model/firewall_config.h"
#include "config/model/product_identity.h"
#include "config/model/protocol_registry.h"
#include "foundation/runtime/scoped_lock.h"

namespace {

const char kNone[] = "None";

bool IsNoneName(const VString& name) { return name.IsEmpty() || name == kNone; }

// The stored values of a part, or null for a missing one.
template <class I>
VProfileData* AsData(I* part)
{
    return part ? part->GetProfileData() : nullptr;
}

// Complete, or (lenient) lacking only the host name.
bool Usable(IConnectConfig* config, bool lenient)
{
    if (!config)
        return false;
    int reason = 0;
    return config->Validate(reason) || (lenient && reason == kConnectConfigHostMissing);
}

}  // namespace

bool IsFileTransferProduct(int productId) { return productId == kProductFileClient || productId == kProductBlrd; }

TW_PROFILE_TABLE_BEGIN
const VProfileMemberEntry SessionConfig::kMembers[] = {
    TW_PROFILE_MEMBER(SessionConfig, m_isSession, "Is Session"),
    TW_PROFILE_MEMBER(SessionConfig, m_terminalProtocol, "Protocol Name"),
    TW_PROFILE_MEMBER(SessionConfig, m_transferProtocol, "Transfer Protocol Name"),
    TW_PROFILE_MEMBER(SessionConfig, m_description, "Description"),
    TW_PROFILE_MEMBER(SessionConfig, m_operatingSystem, "Operating System"),
    TW_PROFILE_MEMBER(SessionConfig, m_timeZone, "Time Zone"),
    TW_PROFILE_MEMBER(SessionConfig, m_fileSystemCase, "File System Case"),
    TW_PROFILE_MEMBER(SessionConfig, m_fileCreationMask, "File Creation Mask"),
    TW_PROFILE_MEMBER(SessionConfig, m_disableTreeDetection, "Disable Directory Tree Detection"),
    TW_PROFILE_MEMBER(SessionConfig, m_verifyRetrieveStatus, "Verify Retrieve File Status"),
    TW_PROFILE_MEMBER(SessionConfig, m_resolveLinks, "Resolve Symbolic Links"),
    TW_PROFILE_MEMBER(SessionConfig, m_filenamesUtf8, "Filenames Always Use UTF8"),
    TW_PROFILE_MEMBER(SessionConfig, m_initialLocalDirectory, "Initial Local Directory"),
    TW_PROFILE_MEMBER(SessionConfig, m_downloadDirectory, "Default Download Directory"),
    TW_PROFILE_MEMBER(SessionConfig, m_lastDirectory, "Last Directory"),
    TW_PROFILE_MEMBER(SessionConfig, m_disableWatches, "Disable Remote File System Watches"),
    TW_PROFILE_MEMBER(SessionConfig, m_multipleSftpChannels, "Use Multiple SFTP Channels"),
    TW_PROFILE_MEMBER(SessionConfig, m_restartDataSize, "Restart Data Size"),
    TW_PROFILE_MEMBER(SessionConfig, m_restartDataPath, "Restart Datafile Path"),
    TW_PROFILE_MEMBER(SessionConfig, m_traceLevel, "Portage Trace Level"),
    TW_PROFILE_MEMBER(SessionConfig, m_postLoginCommands, "Portage Post Login User Commands"),
    TW_PROFILE_MEMBER(SessionConfig, m_disableMlsx, "Disable MLSX"),
    TW_PROFILE_MEMBER(SessionConfig, m_controlAddressForData, "Portage Use Control Address For Data Connections"),
    TW_PROFILE_MEMBER(SessionConfig, m_pgpForAll, "Use PGP For All Transfers"),
    TW_PROFILE_MEMBER(SessionConfig, m_pgpUpload, "PGP Upload Command V2"),
    TW_PROFILE_MEMBER(SessionConfig, m_pgpDownload, "PGP Download Command V2"),
    TW_PROFILE_MEMBER(SessionConfig, m_maxTransferBuffers, "Max Transfer Buffers"),
    TW_PROFILE_MEMBER(SessionConfig, m_suppressStatOnCwd, "Suppress Stat On CWD"),
    TW_PROFILE_MEMBER(SessionConfig, m_scpShellPrompts, "SCP Shell Prompts"),
    TW_PROFILE_MEMBER(SessionConfig, m_scpShellPassword, "SCP Shell Password V2"),
    TW_PROFILE_MEMBER(SessionConfig, m_bookmarks, "Portage Bookmarks"),
    TW_PROFILE_MEMBER_END,
};
TW_PROFILE_TABLE_END

SessionConfig::SessionConfig()
    : m_initialLocalDirectory(kPathVariableUserData), m_downloadDirectory(kPathVariableUserData),
      m_quickConnect(false), m_persistentFlag(true)
{
    BindMemberNames();
    Load(nullptr);
}

SessionConfig::~SessionConfig()
{
    // A connection may hold a configuration longer than this session.
    for (IConnectConfig* config : {m_terminalConfig.Get(), m_transferConfig.Get()})
        if (config)
            config->ForgetOwner(this);
    // The configurations hold the parts; they go first.
    m_terminalConfig.Reset();
    m_transferConfig.Reset();
}

void SessionConfig::SetSessionPath(const char* path)
{
    m_path = path ? path : "";
    int slash = m_path.ReverseFind('/');
    m_sessionName = slash < 0 ? m_path : m_path.Mid(slash + 1);
}

void SessionConfig::Load(VProfileKey* key)
{
    m_isSession.Load(key, 1);
    m_terminalProtocol.Load(key, "SSH2");
    m_transferProtocol.Load(key, "SFTP");
    m_description.LoadNamed(key, "Description");
    m_operatingSystem.Load(key, 0);
    if (m_operatingSystem > 14)
        m_operatingSystem = 0;
    m_timeZone.Load(key, "");
    m_fileSystemCase.Load(key, 0);
    m_fileCreationMask.Load(key, "");
    m_disableTreeDetection.Load(key, 2);
    m_verifyRetrieveStatus.Load(key, 2);
    m_resolveLinks.Load(key, 2);
    m_filenamesUtf8.Load(key, false);
    m_initialLocalDirectory.LoadNamed(key, "Initial Local Directory", "");
    m_downloadDirectory.LoadNamed(key, "Default Download Directory", "");
    m_lastDirectory.Load(key, "");
    m_disableWatches.Load(key, false);
    m_multipleSftpChannels.Load(key, false);
    m_restartDataSize.Load(key, 0);
    m_restartDataPath.Load(key, "");
    m_traceLevel.Load(key, 0);
    m_postLoginCommands.Load(key, VStringArray());
    m_disableMlsx.Load(key, false);
    m_controlAddressForData.Load(key, false);
    m_pgpForAll.Load(key, false);
    m_pgpUpload.LoadOrDefault(key, "");
    m_pgpDownload.LoadOrDefault(key, "");
    m_maxTransferBuffers.Load(key, 4);
    m_suppressStatOnCwd.Load(key, false);
    VStringArray prompts;
    prompts.Add(VString("\"? \",0,\"\\n\""));
    m_scpShellPrompts.Load(key, prompts);
    m_scpShellPassword.LoadOrDefault(key, "");
    VUnicodeString passphrase = GetConfigPassphrase();
    if (key && !passphrase.IsEmpty() && !IsConfigPassphraseUnavailable())
        MigrateLegacySecret(key, "SCP Shell Password", passphrase.GetString(), m_scpShellPassword);
    m_terminal.Load(key, TerminalGlobals::FromGlobalConfig());

    // The configurations share what is read here and what they ask for.
    m_terminalConfig.Reset();
    m_transferConfig.Reset();
    m_sharedParts[0].Reset();
    m_sharedParts[1].Reset();
    RemoteHostConfig* host = new RemoteHostConfig();
    host->ReadKeys(key);
    m_hostPart = host;
    m_terminalConfig = CreateConnectConfig(m_terminalProtocol, key);
    m_transferConfig = CreateConnectConfig(m_transferProtocol, key);
}

IConnectConfig* SessionConfig::CreateConnectConfig(const VString& protocol, VProfileKey* key)
{
    const ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
    int index = registry.Find(protocol.GetString());
    if (index < 0)
        return nullptr;
    IConnectConfig* config = registry.CreateConnectConfig(unsigned(index), key, this);
    if (VProfileData* data = AsData(config))
        data->Commit();
    return config;
}

IRemoteHostConfig* SessionConfig::GetRemoteHostConfig(VProfileKey* key)
{
    if (!m_hostPart) {
        RemoteHostConfig* host = new RemoteHostConfig();
        host->ReadKeys(key);
        m_hostPart = host;
    }
    m_hostPart->AddRef();
    return m_hostPart.Get();
}

ISharedSessionPart* SessionConfig::GetSharedPart(int id, VProfileKey* key, SharedPartFactory factory)
{
    VUnknownPointer<ISharedSessionPart>& part = m_sharedParts[id == kSharedPartSSH1 ? 1 : 0];
    if (!part && factory) {
        part = factory(id == kSharedPartSSH1);
        // Without a key (a session made from a URL, a protocol switch) the
        // part still takes its defaults: the method and algorithm lists.
        if (part)
            part->Load(key);
    }
    if (part)
        part->AddRef();
    return part.Get();
}

void SessionConfig::SwitchProtocol(VProfileString& name, VUnknownPointer<IConnectConfig>& config, const char* protocol)
{
    VString next = protocol ? protocol : kNone;
    if (name == next && (config || IsNoneName(next)))
        return;
    VUnknownPointer<IConnectConfig> created(CreateConnectConfig(next, nullptr));
    if (config && created) {
        SharedSettingsMap settings;
        config->ExportSharedSettings(settings);
        created->ImportSharedSettings(settings);
    }
    name = next.GetString();
    config = std::move(created);
}

void SessionConfig::SetTerminalProtocolName(const char* name)
{
    SwitchProtocol(m_terminalProtocol, m_terminalConfig, name);
}

void SessionConfig::SetTransferProtocolName(const char* name)
{
    SwitchProtocol(m_transferProtocol, m_transferConfig, name);
}

VString SessionConfig::GetActiveProtocolName()
{
    return IsFileTransferProduct(GetStoredProductId()) ? m_transferProtocol : m_terminalProtocol;
}

void SessionConfig::SetActiveProtocolName(const char* name)
{
    if (IsFileTransferProduct(GetStoredProductId()))
        SetTransferProtocolName(name);
    else
        SetTerminalProtocolName(name);
}

bool SessionConfig::HasTerminalProtocol() { return m_terminalConfig && !IsNoneName(m_terminalProtocol); }
bool SessionConfig::HasTransferProtocol() { return m_transferConfig && !IsNoneName(m_transferProtocol); }

bool SessionConfig::HasActiveProtocol()
{
    return IsFileTransferProduct(GetStoredProductId()) ? HasTransferProtocol() : HasTerminalProtocol();
}

bool SessionConfig::IsTerminalUsable() { return HasTerminalProtocol() && Usable(m_terminalConfig, true); }
bool SessionConfig::IsTransferUsable() { return HasTransferProtocol() && Usable(m_transferConfig, true); }
bool SessionConfig::CanConnect() { return HasTransferProtocol() && Usable(m_transferConfig, false); }
bool SessionConfig::CanConnectTerminal() { return HasTerminalProtocol() && Usable(m_terminalConfig, false); }

IConnectConfig* SessionConfig::GetActiveConnectConfig()
{
    if (IsFileTransferProduct(GetStoredProductId()))
        return HasTransferProtocol() ? m_transferConfig.Get() : nullptr;
    return HasTerminalProtocol() ? m_terminalConfig.Get() : nullptr;
}

IConnectConfig* SessionConfig::GetSSH2ConnectConfig()
{
    if (IsFileTransferProduct(GetStoredProductId()) && (m_transferProtocol == "SFTP" || m_transferProtocol == "SCP"))
        return m_transferConfig.Get();
    return m_terminalProtocol == "SSH2" ? m_terminalConfig.Get() : nullptr;
}

IConnectConfig* SessionConfig::GetFirewallConnectConfig()
{
    if (IsFileTransferProduct(GetStoredProductId()) &&
        (m_transferProtocol == "SFTP" || m_transferProtocol == "SCP") && m_transferConfig)
        return m_transferConfig.Get();
    return m_terminalProtocol == "SSH2" ? m_terminalConfig.Get() : nullptr;
}

VString SessionConfig::GetFirewallProtocolText()
{
    if (!IsFileTransferProduct(GetStoredProductId()))
        return VString("SSH2");
    return VString(GetProtocolModuleRegistry().Find("SSH2") >= 0 ? "SSH2, SFTP or SCP" : "SFTP or SCP");
}

VString SessionConfig::GetTransferHostName()
{
    return m_transferConfig ? m_transferConfig->GetHostName() : VString();
}

template <class F>
void SessionConfig::ForEachPart(F f)
{
    VProfileData* parts[] = {AsData(m_hostPart.Get()), AsData(m_sharedParts[0].Get()), AsData(m_sharedParts[1].Get()),
                             AsData(m_terminalConfig.Get()), AsData(m_transferConfig.Get())};
    for (VProfileData* data : parts)
        if (data)
            f(data);
}

VProfileData* SessionConfig::FindOption(const char* name)
{
    if (VProfileData* own = FindMemberByName(name))
        return own;
    if (VProfileData* terminal = m_terminal.FindOption(name))
        return terminal;
    if (VProfileData* host = m_hostPart ? m_hostPart->FindValue(name) : nullptr)
        return host;
    for (VUnknownPointer<ISharedSessionPart>& part : m_sharedParts)
        if (VProfileData* value = part ? part->FindValue(name) : nullptr)
            return value;
    for (IConnectConfig* config : {m_terminalConfig.Get(), m_transferConfig.Get()})
        if (VProfileData* value = config ? config->FindMember(name) : nullptr)
            return value;
    return nullptr;
}

bool SessionConfig::ReencryptSecrets(const wchar_t* oldPassphrase, const wchar_t* newPassphrase)
{
    bool ok = true;
    for (VProfileEncryptedString* secret : {&m_pgpUpload, &m_pgpDownload, &m_scpShellPassword})
        ok = ReencryptSecret(*secret, oldPassphrase, newPassphrase) && ok;
    ok = m_terminal.ReencryptSecrets(oldPassphrase, newPassphrase) && ok;
    if (m_hostPart)
        ok = m_hostPart->ChangeConfigPassphrase(oldPassphrase, newPassphrase) && ok;
    for (VUnknownPointer<ISharedSessionPart>& part : m_sharedParts)
        if (part)
            ok = part->ChangeConfigPassphrase(oldPassphrase, newPassphrase) && ok;
    for (IConnectConfig* config : {m_terminalConfig.Get(), m_transferConfig.Get()})
        if (config)
            ok = config->ReencryptSecrets(oldPassphrase, newPassphrase) && ok;
    return ok;
}

void SessionConfig::CollectFilePaths(std::map<std::string, std::string>& paths)
{
    m_initialLocalDirectory.AddToPathMap(paths);
    m_downloadDirectory.AddToPathMap(paths);
    for (VUnknownPointer<ISharedSessionPart>& part : m_sharedParts)
        if (part)
            part->CollectFilePaths(paths);
}

bool SessionConfig::GetFirewallList(VProfileKey& root, IBuffer* buffer)
{
    return buffer && ListFirewalls(root).Serialize(buffer);
}

SessionConfig* SessionConfig::Clone()
{
    SessionConfig* copy = new SessionConfig();
    copy->CopyMembersFrom(*this);
    copy->m_path = m_path;
    copy->m_sessionName = m_sessionName;
    copy->m_quickConnect = m_quickConnect;
    copy->SetTemporaryPassword(m_temporaryPassword.GetString());
    copy->m_terminal.CopyFrom(m_terminal);
    copy->m_terminalConfig.Reset();
    copy->m_transferConfig.Reset();
    copy->m_hostPart = m_hostPart ? m_hostPart->Clone() : nullptr;
    for (int i = 0; i < 2; i++)
        copy->m_sharedParts[i] = m_sharedParts[i] ? m_sharedParts[i]->Clone() : nullptr;
    if (m_terminalConfig)
        copy->m_terminalConfig = m_terminalConfig->Clone(copy);
    if (m_transferConfig)
        copy->m_transferConfig = m_transferConfig->Clone(copy);
    return copy;
}

void SessionConfig::CopyFrom(const VProfileData& other)
{
    SessionConfig& from = const_cast<SessionConfig&>(static_cast<const SessionConfig&>(other));
    VString terminal = m_terminalProtocol, transfer = m_transferProtocol;
    CopyMembersFrom(from);
    m_terminalProtocol = terminal.GetString();
    m_transferProtocol = transfer.GetString();
    m_terminal.CopyFrom(from.m_terminal);
    SetTerminalProtocolName(from.m_terminalProtocol.GetString());
    SetTransferProtocolName(from.m_transferProtocol.GetString());
    if (AsData(m_hostPart.Get()) && AsData(from.m_hostPart.Get()))
        AsData(m_hostPart.Get())->CopyFrom(*AsData(from.m_hostPart.Get()));
    for (int i = 0; i < 2; i++) {
        if (!from.m_sharedParts[i])
            continue;
        if (m_sharedParts[i])
            AsData(m_sharedParts[i].Get())->CopyFrom(*AsData(from.m_sharedParts[i].Get()));
        else
            m_sharedParts[i] = from.m_sharedParts[i]->Clone();
    }
    if (AsData(m_terminalConfig.Get()) && AsData(from.m_terminalConfig.Get()))
        AsData(m_terminalConfig.Get())->CopyFrom(*AsData(from.m_terminalConfig.Get()));
    if (AsData(m_transferConfig.Get()) && AsData(from.m_transferConfig.Get()))
        AsData(m_transferConfig.Get())->CopyFrom(*AsData(from.m_transferConfig.Get()));
}

namespace {

// More than any protocol's configuration holds.
const int kMaxConnectMembers = 64;

// The named values of a protocol's configuration, taken from the other of
// the same protocol; unnamed members (its host part, the SSH settings) are
// left to the session, which applies them once.
void ApplyConnectValues(IConnectConfig* mine, IConnectConfig* theirs)
{
    if (!mine || !theirs || mine == theirs)
        return;
    VProfileData* data = mine->GetProfileData();
    for (int i = 0; data && i < kMaxConnectMembers; i++) {
        VProfileData* value = data->GetMember(i);
        if (value && !value->GetName().IsEmpty())
            TakeChangedValue(value, theirs->FindMember(value->GetName().GetString()));
    }
}

}  // namespace

void SessionConfig::ApplyModifiedFrom(SessionConfig& other)
{
    if (&other == this)
        return;
    for (const VProfileMemberEntry* e = kMembers; e->offset >= 0; e++)
        TakeChangedValue(FindMemberByName(e->name), other.FindMemberByName(e->name));
    m_terminal.ApplyModifiedFrom(other.m_terminal);
    if (m_hostPart && other.m_hostPart)
        for (const VProfileMemberEntry* e = RemoteHostConfig::kMembers; e->offset >= 0; e++)
            TakeChangedValue(m_hostPart->FindValue(e->name), other.m_hostPart->FindValue(e->name));
    for (int i = 0; i < 2; i++)
        if (m_sharedParts[i] && other.m_sharedParts[i])
            m_sharedParts[i]->ApplyChangedFrom(*other.m_sharedParts[i]);
    // A configuration of another protocol holds other values.
    if (m_terminalProtocol.CompareNoCase(other.m_terminalProtocol.GetString()) == 0)
        ApplyConnectValues(m_terminalConfig.Get(), other.m_terminalConfig.Get());
    if (m_transferProtocol.CompareNoCase(other.m_transferProtocol.GetString()) == 0)
        ApplyConnectValues(m_transferConfig.Get(), other.m_transferConfig.Get());
}

VString SessionConfig::GetDetailsText()
{
    if (!HasTerminalProtocol() && !HasTransferProtocol())
        return VString();
    VString label = "Hostname:";
    if (m_terminalProtocol == "TAPI")
        label = "Phone number:";
    else if (m_terminalProtocol == "Serial")
        label = "Port:";
    VString value = m_terminalConfig ? m_terminalConfig->GetHostName() : VString();
    if (value.IsEmpty() && m_transferConfig)
        value = m_transferConfig->GetHostName();
    VString text = label + " " + value;
    if (!m_description.IsEmpty())
        text += VString("\n") + JoinLines(m_description, true);
    return text;
}

VString SessionConfig::GetInitialRemoteDirectory()
{
    VProfileData* member = m_transferConfig ? m_transferConfig->FindMemberDeep("Initial Directory") : nullptr;
    VProfileString* directory = member ? member->AsString() : nullptr;
    return directory ? VString(*directory) : VString();
}

void SessionConfig::SetInitialRemoteDirectory(const char* folder)
{
    VProfileData* member = m_transferConfig ? m_transferConfig->FindMemberDeep("Initial Directory") : nullptr;
    if (VProfileString* directory = member ? member->AsString() : nullptr)
        directory->SetValue(folder ? folder : "");
}

bool SessionConfig::HasPgpCommand()
{
    return !DecryptWithConfigPassphrase(m_pgpUpload).IsEmpty() ||
           !DecryptWithConfigPassphrase(m_pgpDownload).IsEmpty();
}

VString SessionConfig::BuildCommandLine()
{
    VString line;
    IConnectConfig* config = GetActiveConnectConfig();
    VString firewall = config ? config->GetFirewallName() : VString(kNone);
    if (!IsNoneName(firewall))
        line = VString("/FIREWALL ") + firewall + " ";
    VString session;
    session.FormatMessage("/S \"%1\"", m_path.GetString());
    return line + session;
}

void SessionConfig::SetTemporaryPassword(const char* password)
{
    m_temporaryPassword.MakeSecure();
    m_temporaryPassword = password ? password : "";
}

void SessionConfig::Save(VProfileKey* key, bool force)
{
    BeginSave(key, force);
    VProfileStruct<SessionConfig>::Save(key, force);
    m_terminal.Save(key, force);
    ForEachPart([&](VProfileData* part) { part->Save(key, force); });
    EndSave(key, force);
}

bool SessionConfig::IsChanged()
{
    bool changed = VProfileStruct<SessionConfig>::IsChanged() || m_terminal.IsChanged();
    ForEachPart([&](VProfileData* part) { changed = changed || part->IsChanged(); });
    return changed;
}

void SessionConfig::Commit()
{
    VProfileStruct<SessionConfig>::Commit();
    m_terminal.Commit();
    ForEachPart([](VProfileData* part) { part->Commit(); });
}

void SessionConfig::Revert()
{
    VProfileStruct<SessionConfig>::Revert();
    m_terminal.Revert();
    ForEachPart([](VProfileData* part) { part->Revert(); });
}

bool SessionConfig::IsModified()
{
    bool modified = AnyMemberModified() || m_terminal.IsModified();
    ForEachPart([&](VProfileData* part) { modified = modified || part->IsModified(); });
    return modified;
}

void SessionConfig::BeginSave(VProfileKey*, bool) { m_lock.Lock(); }
void SessionConfig::EndSave(VProfileKey*, bool) { m_lock.Unlock(); }
