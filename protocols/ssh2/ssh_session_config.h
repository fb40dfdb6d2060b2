// What the SSH-based connect configurations share (SFTPConfig, SCP and the
// terminal's SSH2Config): host, user and firewall in the session's host
// part, every SSH2 setting in the session's SSH2 common part, the global
// SSH2 defaults, values given for the next connection only (user name,
// password, passphrase), which are never saved, and the interfaces through
// which the SSH library reads a session.
#pragma once

#include <cstdint>

#include "config/model/connect_config.h"
#include "config/model/session_database.h"
#include "engine/session/connect_credentials.h"
#include "connection/config/ssh2_config_interfaces.h"
#include "ssh/transport/transport_interfaces.h"

class SshSessionConfig : public RemoteConnectConfig,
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
    SshSessionConfig(VProfileKey* key, ConnectConfigOwner* owner);
    // The copy holds neither host part nor SSH settings until Clone gives
    // it the owner's; it has no passphrase override.
    SshSessionConfig(const SshSessionConfig& other);
    ~SshSessionConfig() override;
    SshSessionConfig& operator=(const SshSessionConfig&) = delete;

    // IUnknown of every part: one count. Answers the transport settings, the
    // group-exchange, GSSAPI-control, authentication, connection-sink and
    // key-override interfaces; the out pointer is cleared on failure.
    uint32_t QueryInterface(const IID& iid, void** out) override;
    int32_t AddRef() override { return ConnectConfig::AddRef(); }
    int32_t Release() override { return ConnectConfig::Release(); }

    // IConnectConfig (the connect-configuration base)
    void ReadKeys(VProfileKey* key) override = 0;
    // The first member of the table stored under the name.
    VProfileData* FindMember(const char* name) override;
    VProfileData* FindMemberDeep(const char* name) override;
    // The copy's host part and SSH2 common part come from the owner when
    // given; without one it has neither.
    IConnectConfig* Clone(ConnectConfigOwner* owner) override;
    void ExportSharedSettings(SharedSettingsMap&) override {}
    void ImportSharedSettings(const SharedSettingsMap&) override {}
    bool ParseConnectString(VStringArray&) override { return false; }
    bool Validate(int& reason) override;
    VString BuildTerminalCommandLine() override { return VString(); }
    bool ReencryptSecrets(const wchar_t* oldPassphrase, const wchar_t* newPassphrase) override;
    void ForgetOwner(ConnectConfigOwner* owner) override;
    void ResetPortToDefault() override;
    VString GetHostName() override { return RemoteConnectConfig::GetHostName(); }
    void SetHostName(const char* host) override { RemoteConnectConfig::SetHostName(host); }
    VString GetUserName() override { return GetUserName(true); }
    VString GetFirewallName() override { return RemoteConnectConfig::GetFirewallName(); }
    void SetFirewallName(const char* name) override { RemoteConnectConfig::SetFirewallName(name); }
    void SetFirewallOverride(const char* name) override { RemoteConnectConfig::SetFirewallOverride(name); }
    uint16_t GetPort() override;
    void SetPort(uint16_t port) override;

    // VProfileData over the members of the derived table (GetMember).
    void Save(VProfileKey* key, bool force) override;
    bool IsChanged() override;
    bool IsModified() override;
    void Commit() override;
    void Revert() override;
    void CopyFrom(const VProfileData& other) override;
    VProfileData* GetMember(int index) override = 0;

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
    // Of ISSH2ConnectConfig and ICommonConnectionSink both.
    bool IsSsh1() override = 0;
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
    uint32_t ReservedConnectQuery() override { return 0; }
    SSH::IAlgorithmSupport* CreateAlgorithmSupport(SSH::IAlgorithmSupport** out) override;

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
    bool IsPasswordChangeRequested() override { return false; }
    bool GetCacheSessionPassword() override;
    // The server takes one user name per connection: a name changed in a
    // prompt would be refused, and a password saved with it would later be
    // sent for the session's user.
    bool AllowsUserNameChange() override { return false; }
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
    // The system folder, then the global location, ';'-separated.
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
    virtual SshSessionConfig* NewCopy() = 0;
    // Entries of the member table.
    virtual int MemberCount() const = 0;
    // Asked of the host part whether passwords may be saved.
    virtual const wchar_t* PolicyProduct() const = 0;
    virtual const char* PolicyProtocol() const = 0;
    // The machine-wide host-key folder, searched before the global one.
    virtual const char* SystemHostKeyFolder() const = 0;
    // Reads the host part and the SSH2 common part; the derived class reads
    // its own values after it.
    void ReadSharedKeys(VProfileKey* key);
    // Host, port, user name and password of a session URL, and its path;
    // false when the text is no such URL.
    bool ApplySessionUrl(const char* text, VString* path);
    // Clones of this one's host part and SSH2 common part, for `copy`.
    void GiveClonedPartsTo(SshSessionConfig& copy);
    VProfileData* HostMember() { return GetHostPart() ? GetHostPart()->GetProfileData() : nullptr; }
    VProfileData* CommonMember() { return &m_common; }
    ConnectConfigOwner* SessionOwner() const { return m_sftpOwner; }
    // The session whose temporary password and shared parts this reads.
    virtual void SetSessionOwner(ConnectConfigOwner* owner) { m_sftpOwner = owner; }
    VString m_transientUserName;
    VString m_passphraseOverride;
    VString m_passwordOverride;
    bool m_userNamePersistent;

private:
    // Takes the owner's SSH2 part (shared part 0), or null.
    ISSH2CommonSessionConfig* CommonFromOwner(VProfileKey* key);
    template <class F>
    void ForEachMember(F f);

    VProfileHeldPointer<ISSH2CommonSessionConfig> m_common;
    ConnectConfigOwner* m_sftpOwner;                       // no reference
    VString m_identityOverride;
};

// The session database that FindSessionConfig reads (not owned); none by
// default.
void SetSessionLookupDatabase(ISessionDatabaseLookup* database);
