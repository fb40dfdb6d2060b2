// The connect configuration of "Raw" sessions: a TCP port over the
// session's host part, and the "/RAW host port" command line.
#pragma once

#include <cstdint>

#include "config/model/connect_config.h"
#include "config/model/session_database.h"

// Answered with the RawConfig itself.
extern const IID IID_RawConfig;

class RawConfig : public RemoteConnectConfig, public ISessionDatabaseLookup {
public:
    static const uint16_t kDefaultPort = 23;

    // Reads its keys from `key` (null: the defaults, all unsaved).
    RawConfig(VProfileKey* key, ConnectConfigOwner* owner);
    RawConfig(const RawConfig& other);
    RawConfig& operator=(const RawConfig&) = delete;

    uint32_t QueryInterface(const IID& iid, void** out) override;

    void ReadKeys(VProfileKey* key) override;
    VProfileData* FindMember(const char* name) override;
    VProfileData* FindMemberDeep(const char* name) override;
    IConnectConfig* Clone(ConnectConfigOwner* owner) override;
    void ExportSharedSettings(SharedSettingsMap& settings) override;
    void ImportSharedSettings(const SharedSettingsMap& settings) override;
    // The tokens after "/RAW": a host (or raw URL) and a port. Problems
    // are reported as met; always true.
    bool ParseConnectString(VStringArray& words) override;
    bool Validate(int& reason) override;
    VString GetUserName() override { return VString(); }
    VString BuildTerminalCommandLine() override;
    uint16_t GetPort() override { return m_port; }
    void SetPort(uint16_t port) override { m_port = port; }
    bool ReencryptSecrets(const wchar_t* oldPassphrase, const wchar_t* newPassphrase) override;
    void ResetPortToDefault() override { m_port = kDefaultPort; }

    void Save(VProfileKey* key, bool force) override;
    bool IsChanged() override;
    bool IsModified() override;
    void Commit() override;
    void Revert() override;
    void CopyFrom(const VProfileData& other) override;
    // 0 the port, 1 the host part.
    VProfileData* GetMember(int index) override;

    SessionConfig* FindSessionConfig(const char* path) override;

private:
    VProfile<unsigned short> m_port;
};
