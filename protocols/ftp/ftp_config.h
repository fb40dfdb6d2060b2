// The connect configuration of FTP sessions, and of FTP over TLS, whose
// TLS keys it reads and saves for every FTP session. Host, user and
// firewall live in the session's host part; the password in the session's
// SSH2 common part ("Password V2", "Session Password Saved"), shared with
// its other protocols. The engine asks it for IConnectCredentials.
#pragma once

#include <cstdint>

#include "config/model/connect_config.h"
#include "config/model/session_database.h"
#include "config/profile_secrets.h"
#include "engine/session/connect_credentials.h"

class ISSH2CommonSessionConfig;

// Answered with the FTPConfig itself (an FTP/SSL one too).
extern const IID IID_FTPConfig;

class FTPConfig : public RemoteConnectConfig, public IConnectCredentials, public ISessionDatabaseLookup {
public:
    // Reads its keys from `key` (null: the defaults, all unsaved).
    FTPConfig(VProfileKey* key, ConnectConfigOwner* owner, uint16_t defaultPort);
    // The copy holds no SSH2 common part until Clone gives it the owner's.
    FTPConfig(const FTPConfig& other);
    ~FTPConfig() override;
    FTPConfig& operator=(const FTPConfig&) = delete;

    // One count for every interface. Answers IConnectCredentials, and
    // IID_FTPConfig for the editors of its own settings.
    uint32_t QueryInterface(const IID& iid, void** out) override;
    int32_t AddRef() override { return ConnectConfig::AddRef(); }
    int32_t Release() override { return ConnectConfig::Release(); }

    // IConnectConfig
    void ReadKeys(VProfileKey* key) override;
    VProfileData* FindMember(const char* name) override;
    VProfileData* FindMemberDeep(const char* name) override;
    IConnectConfig* Clone(ConnectConfigOwner* owner) override;
    void ExportSharedSettings(SharedSettingsMap& settings) override;
    void ImportSharedSettings(const SharedSettingsMap& settings) override;
    bool ParseConnectString(VStringArray&) override { return false; }
    bool Validate(int& reason) override;
    VString GetUserName() override;
    VString BuildTerminalCommandLine() override { return VString(); }
    uint16_t GetPort() override { return m_port; }
    void SetPort(uint16_t port) override { m_port = port; }
    void ResetPortToDefault() override { m_port = m_defaultPort; }
    bool ReencryptSecrets(const wchar_t* oldPassphrase, const wchar_t* newPassphrase) override;

    // VProfileData over the members in their list order.
    void Save(VProfileKey* key, bool force) override;
    bool IsChanged() override;
    bool IsModified() override;
    void Commit() override;
    void Revert() override;
    // Copies only the members the other configuration has modified.
    void CopyFrom(const VProfileData& other) override;
    VProfileData* GetMember(int index) override;

    // IConnectCredentials
    // The transient password, else the session's password for this run,
    // else the stored one.
    VString GetPassword() override;
    bool IsPasswordKnown() override { return !GetPassword().IsEmpty(); }
    VString GetAccount() override;
    // Never saved; the stored password stays as it is.
    void SetTemporaryPassword(const char* password) override { SetTransientPassword(password); }
    void SetStoredPassword(const char* password, bool save) override;
    void SetUserName(const char* user) override;
    // False, and nothing stored, when the passphrase is unavailable.
    void SetAccount(const char* account) override;
    bool MaySaveUserName() override { return CanSaveUserName(); }
    bool MaySavePassword() override { return CanSavePassword(); }
    bool UsesOwnDataConnectionType() override { return m_useDataConnectionType; }
    int32_t GetDataConnectionType() override { return m_dataConnectionType; }
    uint32_t GetListOptions() override { return uint32_t(m_listOptions.GetValue()); }

    // ISessionDatabaseLookup: through the database set for the process.
    SessionConfig* FindSessionConfig(const char* path) override;

    // Null: the password is not to be saved. Any text, even an empty one,
    // marks it saved; nothing happens when passwords may not be kept.
    void SetPassword(const char* password);
    void SetTransientPassword(const char* password);
    // The saved password alone, decrypted.
    VString GetStoredPassword();
    void SetSavePassword(bool save);
    bool IsPasswordSaved();
    bool CanSaveUserName();
    bool CanSavePassword();
    uint16_t GetDefaultPort() const { return m_defaultPort; }
    void SetUseDataConnectionType(bool use) { m_useDataConnectionType = use; }
    void SetDataConnectionType(int type) { m_dataConnectionType = type; }
    void SetListOptions(int options) { m_listOptions = options; }
    VString GetInitialDirectory() { return m_initialDirectory; }
    void SetInitialDirectory(const char* path) { m_initialDirectory = path ? path : ""; }
    bool IsAnonymousLogin() { return m_anonymous; }
    void SetAnonymousLogin(bool anonymous) { m_anonymous = anonymous; }
    const VProfileEncryptedString& GetAccountMember() const { return m_account; }
    // No reference added; null without one.
    ISSH2CommonSessionConfig* GetCommonConfig() const { return m_common.Get(); }

protected:
    // The copy-constructed object of the most derived type.
    virtual FTPConfig* NewCopy() { return new FTPConfig(*this); }

    // The TLS keys; only FTP over TLS reads them back.
    VProfile<bool> m_disableCertificateVerification;
    VProfile<bool> m_useGlobalCertificate;
    VProfile<bool> m_useCccAfterAuthentication;
    VProfile<bool> m_useUnencryptedDataChannel;
    VProfileString m_certificatePath;

private:
    // "Account" (scrambled) moves into "Account V2"; the default of the
    // account member is what was migrated.
    VString MigrateLegacyAccount(VProfileKey* key);
    ISSH2CommonSessionConfig* CommonFromOwner(VProfileKey* key);
    // Adopts the caller's reference.
    void SetCommonConfig(ISSH2CommonSessionConfig* common);
    template <class F>
    void ForEachMember(F f);

    VProfileEncryptedString m_account;
    VProfile<bool> m_useDataConnectionType;
    VProfile<int> m_dataConnectionType;
    VProfile<int> m_listOptions;
    VProfile<unsigned short> m_port;
    VProfileString m_initialDirectory;
    VProfile<bool> m_anonymous;
    VProfileHeldPointer<ISSH2CommonSessionConfig> m_common;
    uint16_t m_defaultPort;
    VString m_transientPassword;   // secure
};

// "anonymous" or "ftp", exactly.
bool IsAnonymousUserName(const char* user);
