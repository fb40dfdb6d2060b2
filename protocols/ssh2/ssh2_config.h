// The connect configuration of an SSH2 or SSH1 terminal session. It keeps
// the settings of the interactive session itself (shell and pty requests,
// X11 forwarding, packet size, the SFTP tab's folders, where login prompts
// appear) and shares everything else with the session's SFTP configuration
// through SshSessionConfig. Connection switches fill an override copy that
// the getters prefer and that is never saved.
#pragma once

#include <string>

#include "config/profile_path.h"
#include "protocols/ssh2/ssh_session_config.h"
#include "ssh/forwarding/forwarding_interfaces.h"

// Answered with the SSH2Config itself.
extern const IID IID_SSH2Config;

class SSH2Config : public SshSessionConfig, public SSH2::IX11Config {
public:
    // Reads its keys from `key` (null: the defaults).
    SSH2Config(VProfileKey* key, ConnectConfigOwner* owner, bool ssh1);
    // Copies the values, the transient credentials and the accept-host-keys
    // flag; the parts, the X11 cookie and user-name-stored start empty.
    SSH2Config(const SSH2Config& other);
    ~SSH2Config() override;

    uint32_t QueryInterface(const IID& iid, void** out) override;
    int32_t AddRef() override { return ConnectConfig::AddRef(); }
    int32_t Release() override { return ConnectConfig::Release(); }

    void ReadKeys(VProfileKey* key) override;
    VProfileData* GetMember(int index) override;
    VProfileData* FindMemberDeep(const char* name) override;
    // Without owner: clones of this one's host part and SSH2 common part.
    IConnectConfig* Clone(ConnectConfigOwner* owner) override;
    void ForgetOwner(ConnectConfigOwner* owner) override;
    void ExportSharedSettings(SharedSettingsMap& settings) override;
    void ImportSharedSettings(const SharedSettingsMap& settings) override;
    // The switches of a terminal command line (ssh2_switches.cpp); always true.
    bool ParseConnectString(VStringArray& words) override;
    // The session as those switches; never a password or passphrase.
    VString BuildTerminalCommandLine() override;

    // Answered by the override first, where one exists.
    VString GetHostName() override;
    VString GetUserName(bool forConnection) override;
    VString GetPassword() override;
    bool HasSavedPassword() override;
    void SetPassword(const char* password) override;
    uint16_t GetPort() override;
    VString GetAuthenticationMethods() override;
    VString GetIdentityFilename() override;
    VString GetCipherList() override;
    VString GetMacList() override;
    VString GetCompressionList() override;
    int GetCompressionLevel() override;
    VString GetPassphraseOverride() override;
    VString GetIdentityFile() override;
    void SetIdentityFile(const char* path) override;
    bool GetForwardX11() override;
    void SetForwardX11(bool on) override { m_forwardX11 = on; }
    void SetEnforceX11Authentication(bool on) override { m_enforceX11 = on; }
    bool GetEnforceX11Authentication() override { return m_enforceX11; }
    bool GetForceCloseOnExit() override { return m_forceCloseOnExit; }
    void SetForceCloseOnExit(bool on) override { m_forceCloseOnExit = on; }
    bool GetPadPasswordPackets() override { return m_padPasswordPackets; }
    bool IsSsh1() override { return m_ssh1; }
    // The anti-idle NO-OP is an SSH2 message; SSH1 has none the server ignores.
    bool SupportsProtocolNoop() override { return !m_ssh1; }
    // Hosts not yet in the host-key database are taken without asking; a
    // changed key is still asked about.
    bool GetAcceptHostKeys() override { return m_acceptHostKeys; }
    void SetAcceptHostKeys(bool accept) { m_acceptHostKeys = accept; }
    bool IsPasswordChangeRequested() override { return false; }
    VString GetGlobalIdentityFilename() override;
    void SetGlobalIdentityFilename(const char* path) override;
    void ParseUrl(const char* text) override;
    bool GetSshConfig(ISSH2CommonSessionConfig** config) override;
    bool GetForwardingConfig(SSH2::IForwardingConfig** config) override;
    uint32_t GetMaxPacketSize() { return m_maxPacketSize; }

    // SSH2::IX11Config
    bool IsAuthenticationEnforced() override { return GetEnforceX11Authentication(); }
    // "MIT-MAGIC-COOKIE-1" and 16 random bytes made on the first call, the
    // same for every later call; empty when no random source was to be had.
    void GetSessionCookie(VString& protocol, std::string& data) override;
    // "XAuthority File" with its path macros expanded; false when empty.
    bool GetAuthorityFilePath(VString& path) override;
    // The override's X server where one exists.
    uint16_t GetXServer(VString& host);
    uint32_t GetXServerScreenNumber();

    // Plain accessors of the pages and the terminal's SSH stream.
    bool GetRequestPty() const { return m_requestPty; }
    bool GetRequestShell() const { return m_requestShell; }
    // The setting itself, for the page that edits it.
    VProfile<bool>* GetRequestShellSetting() { return &m_requestShell; }
    VString GetEffectiveShellCommand() const { return m_useShellCommand ? VString(m_shellCommand) : VString(); }
    bool IsUseShellCommand() const { return m_useShellCommand; }
    void SetUseShellCommand(bool use) { m_useShellCommand = use; }
    VString GetShellCommand() const { return m_shellCommand; }
    void SetShellCommand(const char* command) { m_shellCommand = command ? command : ""; }
    bool IsAuthPromptsInWindow() const { return m_authPromptsInWindow; }
    void SetAuthPromptsInWindow(bool on) { m_authPromptsInWindow = on; }
    VString GetSftpTabLocalDirectory() const { return m_sftpLocalDirectory; }
    void SetSftpTabLocalDirectory(const char* path) { m_sftpLocalDirectory.SetValue(path ? path : ""); }
    VString GetSftpTabRemoteDirectory() const { return m_sftpRemoteDirectory; }
    void SetSftpTabRemoteDirectory(const char* path) { m_sftpRemoteDirectory = path ? path : ""; }
    // The command-line override, or null; no reference added.
    SSH2Config* GetOverride() const { return m_override.Get(); }

protected:
    SshSessionConfig* NewCopy() override { return new SSH2Config(*this); }
    // The override reads the same session's temporary password.
    void SetSessionOwner(ConnectConfigOwner* owner) override;
    int MemberCount() const override { return 18; }
    const wchar_t* PolicyProduct() const override { return L"Halyard"; }
    const char* PolicyProtocol() const override { return m_ssh1 ? "SSH1" : "SSH2"; }
    const char* SystemHostKeyFolder() const override { return "/etc/tarnwick/KnownHosts/"; }

private:
    // The override, made on the first parse.
    SSH2Config* Override();
    // A copy with clones of this one's host part and SSH2 common part.
    SSH2Config* CloneWithOwnParts();
    void NameMembers();
    // "Max Packet Size" of an SSH1 session without its own value: the root
    // "SSH1" key's, else 4096.
    uint32_t DefaultMaxPacketSize(VProfileKey* key);

    VProfile<bool> m_requestPty;
    VProfileString m_shellCommand;
    VProfile<bool> m_useShellCommand;
    VProfile<bool> m_forceCloseOnExit;
    VProfile<bool> m_forwardX11;
    VProfileString m_xauthorityFile;
    VProfileString m_xServerHost;
    VProfile<unsigned short> m_xServerPort;
    VProfile<unsigned int> m_xServerScreen;
    VProfile<bool> m_enforceX11;
    VProfile<bool> m_requestShell;
    VProfile<unsigned int> m_maxPacketSize;
    VProfile<bool> m_padPasswordPackets;
    ProfilePath m_sftpLocalDirectory;
    VProfileString m_sftpRemoteDirectory;
    VProfile<bool> m_authPromptsInWindow;
    VUnknownPointer<SSH2Config> m_override;
    bool m_ssh1;
    bool m_acceptHostKeys;
    bool m_cookieMade;
    std::string m_x11Cookie;
};

// The two factories the module registers.
IConnectConfig* CreateSSH2Config(VProfileKey* key, ConnectConfigOwner* owner);
IConnectConfig* CreateSSH1Config(VProfileKey* key, ConnectConfigOwner* owner);
