// The connect configuration of SFTP and SCP sessions. It stores almost
// nothing itself: host, user, firewall and pre-connect command live in the
// session's host part, every SSH2 setting in the session's SSH2 common
// configuration (shared with its SSH2 terminal configuration). It adds
// "Initial Directory" and values given for the next connection only (user
// name, password, passphrase, identity file), which are never saved.
#pragma once

#include <cstdint>

#include "config/model/connect_config.h"
#include "config/model/session_database.h"
#include "engine/session/connect_credentials.h"
#include "protocols/sftp/ssh2_config_interfaces.h"
#include "ssh/transport/transport_interfaces.h"

// Answered with the SFTPConfig itself (an SCP one too).
extern const IID IID_SFTPConfig;

class SFTPConfig : public RemoteConnectConfig,
                   public ISSH2ConnectConfig,
                   public IAuthenticationConfig,
                   public IAuthenticationConfigGssapi,
                   public SSH2::ITransportConfig,
                   public SSH2::IDiffieHellmanGroupExchange,
                   public SSH2::IGssapiControl,
                   public ICommonConnectionSink,
                   public ISessionDatabaseLookup,
                   public ISshKeyOverrides,
                   public VParentable {
public:
    // Reads its keys from `key` (null: the defaults).
    SFTPConfig(VProfileKey* key, ConnectConfigOwner* owner);
    // The copy holds neither host part nor SSH settings until Clone gives
    // it the owner's; it has no passphrase override.
    SFTPConfig(const SFTPConfig& other);
    ~SFTPConfig() override;
    SFTPConfig& operator=(const SFTPConfig&) = delete;

    // IUnknown of every part: one count. Answers only the transport settings,
    // the group-exchange, GSSAPI-control and the two authentication
    // interfaces, and IID_SFTPConfig for the editors of its own settings.
    uint32_t QueryInterface(const IID& iid, void** out) override;
    int32_t AddRef() override { return ConnectConfig::AddRef(); }
    int32_t Release() override { return ConnectConfig::Release(); }

    // IConnectConfig (the connect-configuration base)
    void ReadKeys(VProfileKey* key) override;
    VProfileData* FindMember(const char* name) override;
    VProfileData* FindMemberDeep(const char* name) override;
    IConnectConfig* Clone(ConnectConfigOwner* owner) override;
    void ExportSharedSettings(SharedSettingsMap&) override {}
    void ImportSharedSettings(const SharedSettingsMap&) override {}
    bool ParseConnectString(VStringArray&) override { return false; }
    bool Validate(int& reason) override;
    VString BuildTerminalCommandLine() override { return VString(); }
    bool ReencryptSecrets(const wchar_t* oldPassphrase, const wchar_t* newPassphrase) override;
    void ResetPortToDefault() override;
    VString GetHostName() override { return RemoteConnectConfig::GetHostName(); }
    void SetHostName(const char* host) override { RemoteConnectConfig::SetHostName(host); }
    VString GetUserName() override { return GetUserName(true); }
    VString GetFirewallName() override { return RemoteConnectConfig::GetFirewallName(); }
    void SetFirewallName(const char* name) override { RemoteConnectConfig::SetFirewallName(name); }
    void SetFirewallOverride(const char* name) override { RemoteConnectConfig::SetFirewallOverride(name); }
    uint16_t GetPort() override;
    void SetPort(uint16_t port) override;

    // VProfileData over host part, SSH settings, "Initial Directory".
    void Save(VProfileKey* key, bool force) override;
    bool IsChanged() override;
    bool IsModified() override;
    void Commit() override;
    void Revert() override;
    void CopyFrom(const VProfileData& other) override;
    VProfileData* GetMember(int index) override;

    // ISSH2ConnectConfig
    VString GetUserName(bool forConnection) override;
    void SetUserName(const char* name, bool persist) override;
    void ClearUserName() override;
    bool IsUserNamePersistent() override { return m_userNamePersistent; }
    void SetPassword(const char* password) override;
    VString GetPassword() override;
    bool HasSavedPassword() override;
    bool QueryProtocolPolicy() override { return false; }
    bool CanChangeUserName() override;
    bool IsSsh1() override { return false; }
    VString GetAuthenticationMethods() override;
    void SetAuthenticationMethods(const char* methods) override;
    VString GetKeyExchangeAlgorithms() override;
    void SetKeyExchangeAlgorithms(const char* list) override;
    uint32_t GetGexMinimumSize() override;
    void SetGexMinimumSize(uint32_t bits) override;
    bool UsesGlobalPublicKey() override;
    void SetUsesGlobalPublicKey(bool use) override;
    int GetPublicKeyType() override;
    void SetPublicKeyType(int type) override;
    int GetCertificateStore() override;
    void SetCertificateStore(int store) override;
    bool UsesCertificateAsRawKey() override;
    void SetUsesCertificateAsRawKey(bool raw) override;
    VString GetCertificateSerialNumber() override;
    void SetCertificateSerialNumber(const char* text) override;
    VString GetCertificateIssuer() override;
    void SetCertificateIssuer(const char* text) override;
    VString GetIdentityFilename() override;
    void SetIdentityFilename(const char* path) override;
    VString GetPkcs11Provider() override;
    void SetPkcs11Provider(const char* path) override;
    int GetGlobalPublicKeyType() override;
    void SetGlobalPublicKeyType(int type) override;
    int GetGlobalCertificateStore() override;
    void SetGlobalCertificateStore(int store) override;
    bool UsesGlobalCertificateAsRawKey() override;
    void SetGlobalUsesCertificateAsRawKey(bool raw) override;
    VString GetGlobalCertificateSerialNumber() override;
    void SetGlobalCertificateSerialNumber(const char* text) override;
    VString GetGlobalCertificateIssuer() override;
    void SetGlobalCertificateIssuer(const char* text) override;
    VString GetGlobalIdentityFilename() override;
    void SetGlobalIdentityFilename(const char* path) override;
    VString GetGlobalPkcs11Provider() override;
    void SetGlobalPkcs11Provider(const char* path) override;
    // The terminal's X11 settings: ignored here.
    void SetForwardX11(bool) override {}
    bool GetForwardX11() override { return false; }
    void SetEnforceX11Authentication(bool) override {}
    bool GetEnforceX11Authentication() override { return false; }
    VString GetCipherList() override;
    void SetCipherList(const char* list) override;
    VString GetMacList() override;
    void SetMacList(const char* list) override;
    void SetCompressionList(const char* list) override;
    VString GetCompressionList() override;
    int GetCompressionLevel() override;
    void SetCompressionLevel(int level) override;
    int GetAgentForwarding() override;
    void SetAgentForwarding(int mode) override;
    bool GetForceCloseOnExit() override { return false; }
    void SetForceCloseOnExit(bool) override {}
    uint32_t ReservedConnectQuery() override { return 0; }
    SSH::IAlgorithmSupport* CreateAlgorithmSupport(SSH::IAlgorithmSupport** out) override;
    void ParseUrl(const char* text) override;

    // IAuthenticationConfig
    bool HasMethodsAfter(const char* method) override;
    bool IsPasswordSavingAllowed() override;
    bool IsHostNameUnset() override { return IsTargetMissing(); }
    VString GetPassphraseOverride() override { return m_passphraseOverride; }
    VString GetIdentityFile() override;
    void SetIdentityFile(const char* path) override;
    bool GetTryAllAgentKeys() override;
    bool GetAddKeysToAgent() override;
    bool IsConsole() override;
    bool CanPrompt() override;
    bool IsQuiet() override;
    bool GetPadPasswordPackets() override { return true; }
    bool IsPasswordChangeRequested() override { return false; }
    bool GetCacheSessionPassword() override;
    bool AllowsUserNameChange() override { return true; }
    bool GetAcceptHostKeys() override;
    QWidget* GetParent() override { return VParentable::GetParent(); }
    void SetParent(QWidget* parent) override { VParentable::SetParent(parent); }

    // IAuthenticationConfigGssapi
    VString GetGssapiMethod() override;
    void SetGssapiMethod(const char* method) override;
    bool IsDeprecatedGssapiEnabled() override;
    void ReservedGssapiOperation() override {}
    VString GetGssapiDelegation() override;
    void SetGssapiDelegation(const char* delegation) override;
    bool GetServicePrincipalName(VString* spn) override;
    void SetGssapiSpn(const char* spn) override;

    // SSH2::ITransportConfig
    void GetHostAndPort(VString* host, uint16_t* port) override;
    // "/etc/Tarnwick/Known Hosts/", then the global location, ';'-separated.
    void GetHostKeyDatabaseLocations(VString* folders) override;
    void GetKexAlgorithms(VString* list) override;
    void GetHostKeyAlgorithms(VString* list) override;
    bool PreferKnownHostKeys() override;
    void DeprecateDss() override;
    void GetCipherAlgorithms(VString* first, VString* second) override;
    void GetMacAlgorithms(VString* first, VString* second) override;
    void GetCompressionAlgorithms(VString* first, VString* second, int* level) override;
    bool BeforeHostKeySearch() override { return true; }

    // SSH2::IDiffieHellmanGroupExchange
    void GetSizes(uint32_t* minBits, uint32_t* preferredBits) override;
    void ReportPrimeSize(uint32_t) override {}

    // SSH2::IGssapiControl
    int GetDelegationMode() override;
    void GetMethod(VString* method) override;
    bool GetSpnTemplate(IString* spn) override;

    // ICommonConnectionSink
    bool IsAgentForwardingEnabled() override;
    bool GetSshConfig(ISSH2CommonSessionConfig** config) override;
    bool GetForwardingConfig(SSH2::IForwardingConfig** config) override;
    ISocket* CreateSocket(IConnectConfig* config, SSH2::IDebugOutput* log) override;

    // ISessionDatabaseLookup: through the database set for the process.
    SessionConfig* FindSessionConfig(const char* path) override;

    // Outside every interface.
    VString GetInitialDirectory() { return m_initialDirectory; }
    void SetInitialDirectory(const char* path) { m_initialDirectory = path ? path : ""; }
    void SetUserNameForConnection(const char* name) { SetUserName(name, false); }
    // Used for the next connection instead of the stored password, which
    // stays as it is; never saved.
    void SetPasswordOverride(const char* password);
    // The password the owning session holds for this run only, or empty.
    VString SessionTemporaryPassword();
    const VString& GetPasswordOverride() const { return m_passwordOverride; }
    bool IsPasswordSaved();
    void SetPasswordSaved(bool saved);
    // ISshKeyOverrides.
    void SetIdentityFileOverride(const char* path) override { m_identityOverride = path ? path : ""; }
    void SetPassphraseOverride(const char* text) override { m_passphraseOverride = text ? text : ""; }
    void SetGexPreferredSize(uint32_t bits);
    // No reference added; null without one.
    ISSH2CommonSessionConfig* GetCommonConfig() const { return m_common.Get(); }
    // Adopts the caller's reference.
    void SetCommonConfig(ISSH2CommonSessionConfig* common);

protected:
    // The copy-constructed object of the most derived type.
    virtual SFTPConfig* NewCopy() { return new SFTPConfig(*this); }

private:
    // Takes the owner's SSH2 part (shared part 0), or null.
    ISSH2CommonSessionConfig* CommonFromOwner(VProfileKey* key);
    template <class F>
    void ForEachMember(F f);

    VProfileHeldPointer<ISSH2CommonSessionConfig> m_common;
    ConnectConfigOwner* m_sftpOwner;                       // no reference
    VString m_transientUserName;
    VString m_identityOverride;
    VString m_passphraseOverride;
    VString m_passwordOverride;
    VProfileString m_initialDirectory;
    bool m_userNamePersistent;
};

// Of its own type only for the "SCP" protocol; behaves as SFTPConfig.
class ScpConfig : public SFTPConfig {
public:
    using SFTPConfig::SFTPConfig;

protected:
    SFTPConfig* NewCopy() override { return new ScpConfig(*this); }
};

// The session database that FindSessionConfig reads (not owned); none by
// default.
void SetSessionLookupDatabase(ISessionDatabaseLookup* database);
