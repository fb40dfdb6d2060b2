#include "protocols/ssh2/ssh2_config.h"

#include "config/crypto/random_source.h"
#include "config/model/config_passphrase.h"
#include "config/profile_key.h"
#include "config/profile_store.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/path_macros.h"
#include "protocols/modules/ssh_library_setup.h"
#include "ssh/settings/ssh2_common_session_config.h"
#include "ssh/settings/ssh2_global_config.h"

const IID IID_SSH2Config = {0x3f1d0a52, 0x7c6e, 0x4b8a, {0x9d, 0x14, 0x5e, 0x27, 0xc0, 0x83, 0xa9, 0x6b}};

namespace {

const uint32_t kDefaultMaxPacketSize = 4096;
const char kMaxPacketSize[] = "Max Packet Size";
const char kCookieProtocol[] = "MIT-MAGIC-COOKIE-1";

}  // namespace

IConnectConfig* CreateSSH2Config(VProfileKey* key, ConnectConfigOwner* owner)
{
    return static_cast<ConnectConfig*>(new SSH2Config(key, owner, false));
}

IConnectConfig* CreateSSH1Config(VProfileKey* key, ConnectConfigOwner* owner)
{
    return static_cast<ConnectConfig*>(new SSH2Config(key, owner, true));
}

SSH2Config::SSH2Config(VProfileKey* key, ConnectConfigOwner* owner, bool ssh1)
    : SshSessionConfig(key, owner), m_ssh1(ssh1), m_acceptHostKeys(false), m_cookieMade(false)
{
    NameMembers();
    ReadKeys(key);
}

SSH2Config::SSH2Config(const SSH2Config& other)
    : SshSessionConfig(other),
      SSH2::IX11Config(),
      m_requestPty(other.m_requestPty),
      m_shellCommand(other.m_shellCommand),
      m_useShellCommand(other.m_useShellCommand),
      m_forceCloseOnExit(other.m_forceCloseOnExit),
      m_forwardX11(other.m_forwardX11),
      m_xauthorityFile(other.m_xauthorityFile),
      m_xServerHost(other.m_xServerHost),
      m_xServerPort(other.m_xServerPort),
      m_xServerScreen(other.m_xServerScreen),
      m_enforceX11(other.m_enforceX11),
      m_requestShell(other.m_requestShell),
      m_maxPacketSize(other.m_maxPacketSize),
      m_padPasswordPackets(other.m_padPasswordPackets),
      m_sftpLocalDirectory(other.m_sftpLocalDirectory),
      m_sftpRemoteDirectory(other.m_sftpRemoteDirectory),
      m_authPromptsInWindow(other.m_authPromptsInWindow),
      m_ssh1(other.m_ssh1),
      m_acceptHostKeys(other.m_acceptHostKeys),
      m_cookieMade(false)
{
    m_passphraseOverride = other.m_passphraseOverride;
    m_userNamePersistent = false;
    if (other.m_override)
        m_override = VUnknownPointer<SSH2Config>(other.m_override->CloneWithOwnParts());
}

SSH2Config::~SSH2Config() = default;

void SSH2Config::NameMembers()
{
    m_requestPty.SetName("Request pty");
    m_shellCommand.SetName("Shell Command");
    m_useShellCommand.SetName("Use Shell Command");
    m_forceCloseOnExit.SetName("Force Close On Exit");
    m_forwardX11.SetName("Forward X11");
    m_xauthorityFile.SetName("XAuthority File");
    m_xServerHost.SetName("XServer Host");
    m_xServerPort.SetName("XServer Port");
    m_xServerScreen.SetName("XServer Screen Number");
    m_enforceX11.SetName("Enforce X11 Authentication");
    m_requestShell.SetName("Request Shell");
    m_maxPacketSize.SetName(kMaxPacketSize);
    m_padPasswordPackets.SetName("Pad Password Packets");
    m_sftpRemoteDirectory.SetName("Sftp Tab Remote Directory");
    m_authPromptsInWindow.SetName("Auth Prompts in Window");
}

uint32_t SSH2Config::QueryInterface(const IID& iid, void** out)
{
    if (iid == IID_SSH2Config)
        return AnswerQueryInterface(static_cast<ConnectConfig*>(this), this, out);
    if (iid == IID_IX11Config)
        return AnswerQueryInterface(static_cast<ConnectConfig*>(this), static_cast<SSH2::IX11Config*>(this), out);
    return SshSessionConfig::QueryInterface(iid, out);
}

uint32_t SSH2Config::DefaultMaxPacketSize(VProfileKey* key)
{
    if (!m_ssh1 || !key)
        return kDefaultMaxPacketSize;
    DWORD value = 0;
    if (key->QueryDword(kMaxPacketSize, value))
        return value;
    // SSH1 sessions share one value under the store's "SSH1" key.
    VProfileStore store(nullptr);
    VProfileKey* root = GetApplicationHookTable().configRoot ? GetApplicationHookTable().configRoot : store.GetRootKey();
    if (!root)
        return kDefaultMaxPacketSize;
    VProfileKey shared(*root, "SSH1", 0);
    return shared.QueryDword(kMaxPacketSize, value) ? value : kDefaultMaxPacketSize;
}

void SSH2Config::ReadKeys(VProfileKey* key)
{
    ReadSharedKeys(key);
    m_requestShell.Load(key, true);
    m_requestPty.Load(key, true);
    m_forceCloseOnExit.Load(key, false);
    m_shellCommand.Load(key, "");
    m_useShellCommand.Load(key, !m_shellCommand.IsEmpty());
    m_forwardX11.Load(key, false);
    m_xauthorityFile.Load(key, "");
    m_xServerHost.Load(key, "127.0.0.1");
    m_xServerPort.Load(key, 6000);
    m_xServerScreen.Load(key, 0);
    m_enforceX11.Load(key, true);
    m_maxPacketSize.Load(key, DefaultMaxPacketSize(key));
    m_padPasswordPackets.Load(key, true);
    VString home;
    GetUserDataFolder(home);
    m_sftpLocalDirectory.LoadNamed(key, "Sftp Tab Local Directory", home.GetString());
    m_sftpRemoteDirectory.Load(key, "");
    m_authPromptsInWindow.Load(key, false);
}

VProfileData* SSH2Config::GetMember(int index)
{
    VProfileData* table[] = {
        &m_requestPty,       &m_shellCommand,         &m_useShellCommand,     &m_forceCloseOnExit,
        &m_forwardX11,       &m_xauthorityFile,       &m_xServerHost,         &m_xServerPort,
        &m_xServerScreen,    &m_enforceX11,           &m_requestShell,        &m_maxPacketSize,
        &m_padPasswordPackets, &m_sftpLocalDirectory, &m_sftpRemoteDirectory, HostMember(),
        CommonMember(),      &m_authPromptsInWindow,
    };
    static_assert(sizeof(table) / sizeof(table[0]) == 18, "the member table has 18 entries");
    return index >= 0 && index < 18 ? table[index] : nullptr;
}

VProfileData* SSH2Config::FindMemberDeep(const char* name)
{
    if (m_override)
        if (VProfileData* value = m_override->FindMemberDeep(name))
            return value;
    return SshSessionConfig::FindMemberDeep(name);
}

SSH2Config* SSH2Config::CloneWithOwnParts()
{
    auto* copy = new SSH2Config(*this);
    GiveClonedPartsTo(*copy);
    return copy;
}

IConnectConfig* SSH2Config::Clone(ConnectConfigOwner* owner)
{
    if (owner)
        return SshSessionConfig::Clone(owner);
    return static_cast<ConnectConfig*>(CloneWithOwnParts());
}

void SSH2Config::ForgetOwner(ConnectConfigOwner* owner)
{
    SshSessionConfig::ForgetOwner(owner);
    if (m_override)
        m_override->ForgetOwner(owner);
}

void SSH2Config::SetSessionOwner(ConnectConfigOwner* owner)
{
    SshSessionConfig::SetSessionOwner(owner);
    if (m_override)
        m_override->SetSessionOwner(owner);
}

SSH2Config* SSH2Config::Override()
{
    if (!m_override)
        m_override = VUnknownPointer<SSH2Config>(CloneWithOwnParts());
    return m_override.Get();
}

// What the session pages hand on when the protocol changes.

void SSH2Config::ExportSharedSettings(SharedSettingsMap& settings)
{
    auto put = [&settings](const char* name, uint32_t number, const VString& text, bool unsaved) {
        SharedSetting& setting = settings[name];
        setting.number = number;
        setting.text = text;
        setting.unsaved = unsaved;
    };
    put("Forward X11", m_forwardX11, VString(), m_forwardX11.IsModified());
    put("Port", GetPort(), VString(), false);
    put("Is Default Port", GetPort() == 22, VString(), false);
    put("Use Shell Command", m_useShellCommand, VString(), m_useShellCommand.IsModified());
    put("Shell Command", 0, m_shellCommand, m_shellCommand.IsModified());
}

void SSH2Config::ImportSharedSettings(const SharedSettingsMap& settings)
{
    auto find = [&settings](const char* name) {
        auto it = settings.find(name);
        return it == settings.end() ? nullptr : &it->second;
    };
    if (const SharedSetting* s = find("Forward X11"))
        m_forwardX11 = s->number != 0;
    if (const SharedSetting* s = find("Use Shell Command"))
        m_useShellCommand = s->number != 0;
    if (const SharedSetting* s = find("Shell Command"))
        m_shellCommand = s->text.GetString() ? s->text.GetString() : "";
    if (const SharedSetting* s = find("Is Default Port")) {
        const SharedSetting* port = find("Port");
        if (s->number)
            SetPort(22);
        else if (port)
            SetPort(uint16_t(port->number));
    }
}

// Override first.

VString SSH2Config::GetHostName() { return m_override ? m_override->GetHostName() : SshSessionConfig::GetHostName(); }

VString SSH2Config::GetUserName(bool forConnection)
{
    if (!m_transientUserName.IsEmpty())
        return m_transientUserName;
    if (m_override)
        return m_override->GetUserName(forConnection);
    return SshSessionConfig::GetUserName(forConnection);
}

VString SSH2Config::GetPassword()
{
    if (!m_passwordOverride.IsEmpty())
        return m_passwordOverride;
    return m_override ? m_override->GetPassword() : SshSessionConfig::GetPassword();
}

bool SSH2Config::HasSavedPassword()
{
    return m_override ? m_override->HasSavedPassword() : SshSessionConfig::HasSavedPassword();
}

void SSH2Config::SetPassword(const char* password)
{
    // Nothing can be stored without the passphrase that encrypts it.
    if (!IsPasswordSavingAllowed() || IsConfigPassphraseUnavailable())
        return;
    if (m_override)
        m_override->SetPassword(password);
    else
        SshSessionConfig::SetPassword(password);
}

uint16_t SSH2Config::GetPort() { return m_override ? m_override->GetPort() : SshSessionConfig::GetPort(); }

#define OVERRIDE_FIRST(type, name) \
    type SSH2Config::name() { return m_override ? m_override->name() : SshSessionConfig::name(); }
OVERRIDE_FIRST(VString, GetAuthenticationMethods)
OVERRIDE_FIRST(VString, GetIdentityFilename)
OVERRIDE_FIRST(VString, GetCipherList)
OVERRIDE_FIRST(VString, GetMacList)
OVERRIDE_FIRST(VString, GetCompressionList)
OVERRIDE_FIRST(int, GetCompressionLevel)
#undef OVERRIDE_FIRST

VString SSH2Config::GetPassphraseOverride() { return m_override ? m_override->m_passphraseOverride : VString(); }

bool SSH2Config::GetForwardX11() { return m_override ? m_override->GetForwardX11() : bool(m_forwardX11); }

VString SSH2Config::GetIdentityFile()
{
    if (m_override) {
        VString file = m_override->GetIdentityFilename();
        if (!file.IsEmpty())
            return file;
    }
    if (m_ssh1 && UsesGlobalPublicKey())
        return GetGlobalIdentityFilename();
    return SshSessionConfig::GetIdentityFile();
}

void SSH2Config::SetIdentityFile(const char* path)
{
    ISSH2CommonSessionConfig* common = m_override ? m_override->GetCommonConfig() : GetCommonConfig();
    if (!m_override && common && common->IsUseGlobalPublicKey() && GetGlobalIdentityFilename().IsEmpty()) {
        SetGlobalIdentityFilename(path);
        SetGlobalPublicKeyType(0);
        return;
    }
    if (!common)
        return;
    common->SetIdentityFilename(path);
    common->SetPublicKeyType(0);
}

VString SSH2Config::GetGlobalIdentityFilename()
{
    SSH2GlobalConfig* global = GetSSH2GlobalConfig();
    return m_ssh1 ? global->GetSSH1IdentityFilename() : global->GetIdentityFilename();
}

void SSH2Config::SetGlobalIdentityFilename(const char* path)
{
    SSH2GlobalConfig* global = GetSSH2GlobalConfig();
    if (m_ssh1)
        global->SetSSH1IdentityFilename(path);
    else
        global->SetIdentityFilename(path);
}

void SSH2Config::ParseUrl(const char* text) { ApplySessionUrl(text, nullptr); }

bool SSH2Config::GetSshConfig(ISSH2CommonSessionConfig** config)
{
    return m_override ? m_override->GetSshConfig(config) : SshSessionConfig::GetSshConfig(config);
}

bool SSH2Config::GetForwardingConfig(SSH2::IForwardingConfig** config)
{
    return m_override ? m_override->GetForwardingConfig(config) : SshSessionConfig::GetForwardingConfig(config);
}

// X11.

void SSH2Config::GetSessionCookie(VString& protocol, std::string& data)
{
    protocol = kCookieProtocol;
    if (!m_cookieMade) {
        m_cookieMade = true;
        VUnknownPointer<IRandomSource> random(GetSharedRandomSource());
        uint8_t bytes[16];
        if (random && random->GetBytes(bytes, sizeof bytes))
            m_x11Cookie.assign(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    data = m_x11Cookie;
}

bool SSH2Config::GetAuthorityFilePath(VString& path)
{
    VString pattern = m_override ? VString(m_override->m_xauthorityFile) : VString(m_xauthorityFile);
    VString host = GetHostName();
    VReportMessageParams ignored;
    path = pattern.IsEmpty() ? VString() : ExpandPathMacros(pattern, ignored, host.GetString(), nullptr, nullptr, 0);
    return !path.IsEmpty();
}

uint16_t SSH2Config::GetXServer(VString& host)
{
    if (m_override)
        return m_override->GetXServer(host);
    host = m_xServerHost;
    return m_xServerPort;
}

uint32_t SSH2Config::GetXServerScreenNumber()
{
    return m_override ? m_override->GetXServerScreenNumber() : uint32_t(m_xServerScreen);
}
