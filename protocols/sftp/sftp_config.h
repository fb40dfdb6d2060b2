// The connect configuration of SFTP and SCP sessions. It stores almost
// nothing itself: host, user, firewall and pre-connect command live in the
// session's host part, every SSH2 setting in the session's SSH2 common
// configuration (shared with its SSH2 terminal configuration). It adds
// "Initial Directory" and values given for the next connection only (user
// name, password, passphrase, identity file), which are never saved.
#pragma once

#include "protocols/ssh2/ssh_session_config.h"

// Answered with the SFTPConfig itself (an SCP one too).
extern const IID IID_SFTPConfig;

class SFTPConfig : public SshSessionConfig {
public:
    // Reads its keys from `key` (null: the defaults).
    SFTPConfig(VProfileKey* key, ConnectConfigOwner* owner);
    // The copy holds neither host part nor SSH settings until Clone gives
    // it the owner's; it has no passphrase override.
    SFTPConfig(const SFTPConfig& other) = default;

    // IID_SFTPConfig for the editors of its own settings, then the shared
    // interfaces.
    uint32_t QueryInterface(const IID& iid, void** out) override;

    void ReadKeys(VProfileKey* key) override;
    // Host part, SSH settings, "Initial Directory".
    VProfileData* GetMember(int index) override;

    bool IsSsh1() override { return false; }
    // Host, port, user name, password and initial folder from a session URL.
    void ParseUrl(const char* text) override;
    // The terminal's X11 settings: ignored here.
    void SetForwardX11(bool) override {}
    bool GetForwardX11() override { return false; }
    void SetEnforceX11Authentication(bool) override {}
    bool GetEnforceX11Authentication() override { return false; }
    bool GetForceCloseOnExit() override { return false; }
    void SetForceCloseOnExit(bool) override {}
    bool GetPadPasswordPackets() override { return true; }

    VString GetInitialDirectory() { return m_initialDirectory; }
    void SetInitialDirectory(const char* path) { m_initialDirectory = path ? path : ""; }

protected:
    SshSessionConfig* NewCopy() override { return new SFTPConfig(*this); }
    int MemberCount() const override { return 3; }
    const wchar_t* PolicyProduct() const override { return L"Portage"; }
    const char* PolicyProtocol() const override { return "Global"; }
    const char* SystemHostKeyFolder() const override { return "/etc/Tarnwick/Known Hosts/"; }

private:
    VProfileString m_initialDirectory;
};

// Of its own type only for the "SCP" protocol; behaves as SFTPConfig.
class ScpConfig : public SFTPConfig {
public:
    using SFTPConfig::SFTPConfig;

protected:
    SshSessionConfig* NewCopy() override { return new ScpConfig(*this); }
};
