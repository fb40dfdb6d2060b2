// Connect configurations: the part of a session that says how to reach its
// peer. Every protocol's configuration derives from ConnectConfig; those
// that reach a remote host share its host part (RemoteHostConfig) through
// the owning session.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "config/profile_composites.h"
#include "config/profile_secrets.h"
#include "config/profile_values.h"
#include "foundation/base/unknown.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

class FirewallConfig;
class IConnectConfig;

// A setting a protocol hands to another when the session switches
// protocol: a number or a text (a secret in its stored, encrypted form),
// and whether it was still unsaved.
struct SharedSetting {
    uint32_t number = 0;
    VString text;
    bool unsaved = false;
};
// By setting name.
using SharedSettingsMap = std::map<std::string, SharedSetting>;

const int kConnectConfigHostMissing = 1;
const int kConnectConfigPortMissing = 2;

// Host name, firewall name, user name and the pre-connect command: the
// part every configuration of one session shares.
class IRemoteHostConfig : public IUnknown {
public:
    virtual void ReadKeys(VProfileKey* key) = 0;
    virtual VString GetHostName() = 0;
    virtual void SetHostName(const char* host) = 0;
    virtual VString GetUserName() = 0;
    virtual void SetUserName(const char* user) = 0;
    virtual VString GetFirewallName() = 0;
    virtual void SetFirewallName(const char* name) = 0;
    // The member stored under the name, or null.
    virtual VProfileData* FindValue(const char* name) = 0;
    // A copy with one reference.
    virtual IRemoteHostConfig* Clone() = 0;
    // Decrypted with the configuration passphrase; empty when unavailable.
    virtual VString GetPreConnectCommand() = 0;
    // False, and nothing stored, when the passphrase is unavailable.
    virtual bool SetPreConnectCommand(const char* command) = 0;
    // Moves the stored secrets from the old passphrase to the new; true
    // when they already open with the new one.
    virtual bool ChangeConfigPassphrase(const wchar_t* oldPassphrase, const wchar_t* newPassphrase) = 0;
    // Policy questions; every program and protocol may.
    virtual bool MayKeepUserName() = 0;
    virtual bool IsPasswordSavingAllowed(const wchar_t* product, const char* protocol) = 0;
    virtual bool IsPasswordKeepingAllowed(const wchar_t* product, const char* protocol) = 0;
    // The stored values behind the interface.
    virtual VProfileData* GetProfileData() = 0;
};

// A part of a session that several of its connect configurations share
// (the SSH settings); also a VProfileData.
class ISharedSessionPart : public IUnknown {
public:
    virtual void Load(VProfileKey* key) = 0;
    // A copy with one reference.
    virtual ISharedSessionPart* Clone() = 0;
    // The member stored under the name, or null.
    virtual VProfileData* FindValue(const char* name) = 0;
    virtual bool ChangeConfigPassphrase(const wchar_t* oldPassphrase, const wchar_t* newPassphrase) = 0;
    // Adds (path as entered, path written with its path variable) for every
    // file path a path variable applies to.
    virtual void CollectFilePaths(std::map<std::string, std::string>& paths) = 0;
    // Takes each value the other part (of the same kind) changed since its
    // last commit.
    virtual void ApplyChangedFrom(ISharedSessionPart& other) = 0;
    // The stored values behind the interface.
    virtual VProfileData* GetProfileData() = 0;
};

// Takes the other's value when it changed since its last commit (current
// differs from saved); nothing when either is missing or both are one.
void TakeChangedValue(VProfileData* mine, VProfileData* theirs);

const int kSharedPartSSH2 = 0;
const int kSharedPartSSH1 = 1;

// Makes a shared part, unloaded, with one reference.
using SharedPartFactory = ISharedSessionPart* (*)(bool ssh1);

// The session side: gives the host part for a key (null allowed), and the
// shared part of an identifier, each made on the first request; one
// reference for the caller.
class ConnectConfigOwner {
public:
    virtual ~ConnectConfigOwner() {}
    virtual IRemoteHostConfig* GetRemoteHostConfig(VProfileKey* key) = 0;
    // Null when the owner keeps no shared parts.
    virtual ISharedSessionPart* GetSharedPart(int id, VProfileKey* key, SharedPartFactory factory)
    {
        (void)id;
        (void)key;
        (void)factory;
        return nullptr;
    }
    // A password given for this run (command line, URL); empty when none.
    virtual VString GetTemporaryPassword() const { return VString(); }
};

class IConnectConfig : public IUnknown {
public:
    virtual void ReadKeys(VProfileKey* key) = 0;
    virtual VProfileData* FindMember(const char* name) = 0;
    virtual VProfileData* FindMemberDeep(const char* name) = 0;
    // A copy with one reference, its host part from the owner when given.
    virtual IConnectConfig* Clone(ConnectConfigOwner* owner) = 0;
    virtual void ExportSharedSettings(SharedSettingsMap& settings) = 0;
    virtual void ImportSharedSettings(const SharedSettingsMap& settings) = 0;
    // Takes host, port, user name and the protocol's switches from the
    // front of the words; false when it cannot.
    virtual bool ParseConnectString(VStringArray& words) = 0;
    virtual bool Validate(int& reason) = 0;
    virtual VString GetDefaultSessionName() = 0;
    virtual VString GetHostName() = 0;
    virtual void SetHostName(const char* host) = 0;
    virtual VString GetUserName() = 0;
    // The entry of the effective firewall name (one reference), or null.
    virtual FirewallConfig* CreateFirewallConfig(VProfileKey* root) = 0;
    // "None" when none.
    virtual VString GetFirewallName() = 0;
    virtual void SetFirewallName(const char* name) = 0;
    // A firewall used for this run instead of the stored name (empty: none).
    virtual void SetFirewallOverride(const char* name) = 0;
    virtual VString BuildTerminalCommandLine() = 0;
    virtual uint16_t GetPort() = 0;
    virtual void SetPort(uint16_t port) = 0;
    virtual bool ReencryptSecrets(const wchar_t* oldPassphrase, const wchar_t* newPassphrase) = 0;
    virtual bool SupportsProtocolNoop() = 0;
    virtual void ResetPortToDefault() = 0;
    // Index 0 is the command run before connecting; others read empty.
    virtual bool GetPreConnectCommand(int index, VString& command) = 0;
    virtual bool SetPreConnectCommand(int index, const char* command) = 0;
    // The stored values behind the interface.
    virtual VProfileData* GetProfileData() = 0;
    // The trace level of the connections made from it; not stored.
    virtual int32_t GetTraceLevel() const = 0;
    virtual void SetTraceLevel(int32_t level) = 0;
    virtual void SetDefaultSession(bool isDefault) = 0;
    // Whether what names the target (host name, serial port) is still to be
    // given; read at load, set again where the user gives it.
    virtual void SetTargetMissing(bool missing) = 0;
    // The owner is going: a configuration that outlives it (one a
    // connection still holds) stops reading through it.
    virtual void ForgetOwner(ConnectConfigOwner* owner) = 0;
};

// The base of every protocol's configuration: every operation answers its
// neutral value.
class ConnectConfig : public VProfileData, public VUnknown<IConnectConfig> {
public:
    ConnectConfig();
    ConnectConfig(const ConnectConfig& other);

    void ReadKeys(VProfileKey* key) override;
    VProfileData* FindMember(const char* name) override;
    VProfileData* FindMemberDeep(const char* name) override;
    IConnectConfig* Clone(ConnectConfigOwner* owner) override;
    void ExportSharedSettings(SharedSettingsMap& settings) override;
    void ImportSharedSettings(const SharedSettingsMap& settings) override;
    bool ParseConnectString(VStringArray& words) override;
    bool Validate(int& reason) override;
    VString GetDefaultSessionName() override;
    VString GetHostName() override;
    void SetHostName(const char* host) override;
    VString GetUserName() override;
    FirewallConfig* CreateFirewallConfig(VProfileKey* root) override;
    VString GetFirewallName() override;
    void SetFirewallName(const char* name) override;
    void SetFirewallOverride(const char* name) override;
    VString BuildTerminalCommandLine() override;
    uint16_t GetPort() override;
    void SetPort(uint16_t port) override;
    bool ReencryptSecrets(const wchar_t* oldPassphrase, const wchar_t* newPassphrase) override;
    bool SupportsProtocolNoop() override;
    void ResetPortToDefault() override;
    bool GetPreConnectCommand(int index, VString& command) override;
    bool SetPreConnectCommand(int index, const char* command) override;
    VProfileData* GetProfileData() override { return this; }

    // Validate without its reason.
    bool CanConnect();

    int32_t GetTraceLevel() const override { return m_traceLevel; }
    void SetTraceLevel(int32_t level) override { m_traceLevel = level; }
    // Set by a protocol at the end of ReadKeys when what names its target
    // (host name, serial port) is empty.
    bool IsTargetMissing() const { return m_targetMissing; }
    void SetTargetMissing(bool missing) override { m_targetMissing = missing; }
    // A quick-connect session; kept out of the recent-session list.
    bool IsQuickConnect() const { return m_quickConnect; }
    void SetQuickConnect(bool quick) { m_quickConnect = quick; }
    bool IsDefaultSession() const { return m_defaultSession; }
    void SetDefaultSession(bool isDefault) override { m_defaultSession = isDefault; }
    void ForgetOwner(ConnectConfigOwner*) override {}

    // VProfileData: the base holds no stored values.
    void Save(VProfileKey* key, bool force) override;
    bool IsChanged() override;
    void Commit() override;
    void Revert() override;
    void CopyFrom(const VProfileData& other) override;
    VProfileData* GetMember(int index) override;

private:
    int32_t m_traceLevel;
    bool m_targetMissing;
    bool m_quickConnect;
    bool m_defaultSession;
};

// The connect configuration of the pseudo-protocol "None".
class NoneConfig : public ConnectConfig {};

class RemoteHostConfig : public VProfileStruct<RemoteHostConfig>, public VUnknown<IRemoteHostConfig> {
public:
    static const VProfileMemberEntry kMembers[];

    RemoteHostConfig();
    RemoteHostConfig(const RemoteHostConfig& other);

    // Also moves a pre-connect command still stored in the clear under the
    // name without " V2" into its encrypted value, when the passphrase is
    // available.
    void ReadKeys(VProfileKey* key) override;
    VString GetHostName() override { return m_host; }
    void SetHostName(const char* host) override { m_host = host; }
    VString GetUserName() override { return m_user; }
    void SetUserName(const char* user) override { m_user = user; }
    VString GetFirewallName() override { return m_firewall; }
    void SetFirewallName(const char* name) override { m_firewall = name; }
    VProfileData* FindValue(const char* name) override;
    IRemoteHostConfig* Clone() override;
    VString GetPreConnectCommand() override;
    bool SetPreConnectCommand(const char* command) override;
    bool ChangeConfigPassphrase(const wchar_t* oldPassphrase, const wchar_t* newPassphrase) override;
    bool MayKeepUserName() override { return true; }
    bool IsPasswordSavingAllowed(const wchar_t*, const char*) override { return true; }
    bool IsPasswordKeepingAllowed(const wchar_t*, const char*) override { return true; }
    VProfileData* GetProfileData() override { return this; }

    void CopyFrom(const VProfileData& other) override;

    VProfileString m_host;
    VProfileString m_firewall;
    VProfileString m_user;
    VProfileEncryptedString m_preConnect;
};

// The base of the configurations that reach a remote host through the
// session's shared host part.
class RemoteConnectConfig : public ConnectConfig {
public:
    explicit RemoteConnectConfig(ConnectConfigOwner* owner);
    // Keeps the flags; starts without host part and without owner.
    RemoteConnectConfig(const RemoteConnectConfig& other);
    RemoteConnectConfig& operator=(const RemoteConnectConfig&) = delete;

    // Notes whether the key lacks "Firewall Name", then takes the host part
    // from the owner, or reads one of its own.
    void ReadKeys(VProfileKey* key) override;
    bool Validate(int& reason) override;
    VString GetDefaultSessionName() override;
    VString GetHostName() override;
    void SetHostName(const char* host) override;
    VString GetUserName() override;
    FirewallConfig* CreateFirewallConfig(VProfileKey* root) override;
    VString GetFirewallName() override;
    void SetFirewallName(const char* name) override;
    void SetFirewallOverride(const char* name) override;
    bool ReencryptSecrets(const wchar_t* oldPassphrase, const wchar_t* newPassphrase) override;
    bool GetPreConnectCommand(int index, VString& command) override;
    bool SetPreConnectCommand(int index, const char* command) override;
    VProfileData* FindMemberDeep(const char* name) override;

    void Save(VProfileKey* key, bool force) override;
    bool IsChanged() override;
    void Commit() override;
    void Revert() override;

    IRemoteHostConfig* GetHostPart() const { return m_host.Get(); }
    // Adopts the caller's reference.
    void SetHostPart(IRemoteHostConfig* host);
    bool KeyLacksFirewallName() const { return m_keyLacksFirewallName; }
    ConnectConfigOwner* GetOwner() const { return m_owner; }
    void SetOwner(ConnectConfigOwner* owner) { m_owner = owner; }
    void ForgetOwner(ConnectConfigOwner* owner) override;

protected:
    // For a protocol's Clone: the copy's host part comes from the owner
    // when given, else is a copy of this one's.
    void GiveHostPartTo(RemoteConnectConfig& copy, ConnectConfigOwner* owner);

private:
    VProfileHeldPointer<IRemoteHostConfig> m_host;
    VString m_firewallOverride;
    bool m_keyLacksFirewallName;
    ConnectConfigOwner* m_owner;   // no reference: the owner forgets itself as it goes
};
