// The connect configuration of "Telnet" sessions: the port and the Telnet
// option flags over the session's host part, and the "/TELNET host port"
// command line.
#pragma once

#include <cstdint>

#include "config/model/connect_config.h"
#include "config/model/session_database.h"

// Answered with the TelnetConfig itself.
extern const IID IID_TelnetConfig;

class TelnetConfig : public RemoteConnectConfig, public ISessionDatabaseLookup {
public:
    static const uint16_t kDefaultPort = 23;

    // Reads its keys from `key` (null: the defaults, all unsaved).
    TelnetConfig(VProfileKey* key, ConnectConfigOwner* owner, uint16_t defaultPort = kDefaultPort);
    TelnetConfig(const TelnetConfig& other);
    TelnetConfig& operator=(const TelnetConfig&) = delete;

    // Answers IID_TelnetConfig for the editors of its own settings.
    uint32_t QueryInterface(const IID& iid, void** out) override;

    void ReadKeys(VProfileKey* key) override;
    VProfileData* FindMember(const char* name) override;
    VProfileData* FindMemberDeep(const char* name) override;
    IConnectConfig* Clone(ConnectConfigOwner* owner) override;
    // "Port", and "Is Default Port" 1 while the port is the default one.
    void ExportSharedSettings(SharedSettingsMap& settings) override;
    // A default port becomes this protocol's default port; any other stays.
    void ImportSharedSettings(const SharedSettingsMap& settings) override;
    // The tokens after "/TELNET": a host (or telnet URL) and a port.
    // Problems are reported as met; always true.
    bool ParseConnectString(VStringArray& words) override;
    bool Validate(int& reason) override;
    VString GetUserName() override { return VString(); }
    VString BuildTerminalCommandLine() override;
    uint16_t GetPort() override { return m_port; }
    void SetPort(uint16_t port) override { m_port = port; }
    bool ReencryptSecrets(const wchar_t* oldPassphrase, const wchar_t* newPassphrase) override;
    bool SupportsProtocolNoop() override { return true; }
    void ResetPortToDefault() override { m_port = m_defaultPort; }

    void Save(VProfileKey* key, bool force) override;
    bool IsChanged() override;
    bool IsModified() override;
    void Commit() override;
    void Revert() override;
    void CopyFrom(const VProfileData& other) override;
    VProfileData* GetMember(int index) override;

    SessionConfig* FindSessionConfig(const char* path) override;

    uint16_t GetDefaultPort() const { return m_defaultPort; }

    // The option flags, in member order.
    enum Flag {
        kSendSga,
        kSendSgaAll,
        kWillLflow,
        kForceCharMode,
        kEnableNaws,
        kEnableNtlm,
        kDisableCertificateVerification,
        kServerRequiresBareCr,
        kFlagCount
    };
    bool GetFlag(Flag flag) const { return m_flags[flag]; }
    void SetFlag(Flag flag, bool on) { m_flags[flag] = on; }

private:
    template <class F>
    void ForEachMember(F f);

    VProfile<unsigned short> m_port;
    VProfile<bool> m_flags[kFlagCount];
    uint16_t m_defaultPort;
};
