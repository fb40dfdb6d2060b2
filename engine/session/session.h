// One open site: the counterpart of a saved or quick-connect session
// configuration while documents, operations and transfers use it. Sessions
// are made and found only through the session cache, which gives each its
// id; connections are made and opened through Session::OpenConnection.
#pragma once

#include <cstdint>

#include "config/model/session_config.h"
#include "engine/connection/connection.h"
#include "engine/os/remote_os.h"
#include "engine/records/restart_parameters.h"
#include "engine/session/session_secret.h"
#include "foundation/base/unknown.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"

class FirewallConfig;
class IConnectCredentials;
class NetworkConnectionManager;

// Raises a counter for its life: marks that a credential prompt is open.
class Semaphore {
public:
    explicit Semaphore(int32_t* counter) : m_counter(counter) { ++*m_counter; }
    virtual ~Semaphore() { --*m_counter; }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

private:
    int32_t* m_counter;
};

// The file name a saved session's restart record is kept in, beside the
// session's own file: "<folder>/Sessions/<session path>__restartparams__.txt".
VString RestartFilePath(const char* configurationFolder, const char* sessionPath);

class Session : public VUnknown<IUnknown> {
public:
    // The cache's constructor: reads what the session needs from the
    // configuration (one reference kept).
    Session(SessionConfig* config, uint32_t id);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    uint32_t GetId() const { return m_id; }
    // No reference added.
    SessionConfig* GetConfig() const { return m_config.Get(); }
    VString GetHostName();
    uint16_t GetPort();
    VString GetUserName() const { return m_userName; }

    // On the protocol the connection manager was made for.
    bool IsSftp() const;
    bool IsScp() const;
    bool IsFtp() const;
    bool IsPlainFtp() const;
    bool IsAnonymousFtp() const;
    const VString& GetConnectionProtocol() const { return m_connectionProtocol; }

    // 1 for SFTP sessions, else the stored type.
    int32_t GetOperatingSystemType() const;
    void SetOperatingSystemType(int32_t type);
    IOperatingSystem* GetOperatingSystem() { return m_os.Get(); }
    OperatingSystem* GetRemoteOperatingSystem() { return m_os.Get(); }
    VString GetRemoteLineEnd() const;
    void SetServerLineEnd(const char* text) { m_serverLineEnd = text ? text : ""; }

    bool CanTransferAscii(int mode, bool isDestination, bool sourceIsLocal) const;
    bool CanResume(int transferType) const;
    bool AllowsParallelTransfers() const;
    // False with 0x613D00B0 when watches are switched off for the session,
    // with 95 when the protocol has none.
    bool CanWatchDirectories(uint32_t* code) const;
    bool HasFirewall();
    // The firewall's type code (the firewall-type table's), host and port;
    // false when the session has none.
    bool GetFirewallEndpoint(int* type, VString* host, uint16_t* port);
    void SetFirewallOverride(const char* name);
    // Kept encrypted; also handed to the configuration as this run's password.
    void SetPassword(const char* password);
    bool IsPasswordKnown() const { return m_passwordKnown; }
    bool IsUserNameKnown() const { return m_userNameKnown; }
    bool IsAccountKnown() const { return m_accountKnown; }
    // Secure texts, decrypted for the one who logs in.
    VString GetPassword() const { return m_password.Get(); }
    VString GetAccount() const { return m_account.Get(); }
    VString GetFirewallUserName() const { return m_firewallUser; }
    VString GetFirewallPassword() const { return m_firewallPassword.Get(); }
    int32_t GetPromptBusyCount() const { return m_promptBusy; }

    VString GetInitialRemoteDirectory();
    VString GetInitialLocalDirectory();
    VString GetLastDirectory();
    VString GetDefaultDownloadDirectory();
    VString GetFileCreationMask();
    const VString& GetCurrentRemoteDirectory() const { return m_currentRemoteDirectory; }
    void SetCurrentRemoteDirectory(const char* path) { m_currentRemoteDirectory = path ? path : ""; }

    bool IsDirectoryTreeDetectionDisabled() const { return m_treeDetectionDisabled; }
    void SetDirectoryTreeDetectionDisabled(bool disabled, bool persist);
    bool VerifyRetrieveFileStatus() const;
    int32_t GetDataConnectionType();
    uint32_t GetTransferFlags(uint32_t mask);
    int32_t GetTraceLevel() const;
    bool MaySaveCredentials() const;
    bool MaySavePassword();
    bool MaySaveUserName();

    // The record of interrupted transfers, read from its file on first use
    // (the file is deleted when read).
    TransferRestartParameters& GetRestartParameters();
    // Writes the record's file for a saved session and saves the session
    // when the global "Auto Save Options" is set; false for a temporary one.
    bool SaveRestartParameters();

    // The zone in effect; a name that does not load gives the local zone
    // and clears the name here and in the configuration.
    void SetTimeZone(const char* name, const VTimeZone* zone);
    const VString& GetTimeZoneName() const { return m_timeZoneName; }
    bool FormatFileTime(uint64_t utcFileTime, uint32_t flags, VString& out);

    // 0, or 0xE0000015 when the user cancelled.
    uint32_t PromptForUserName();
    uint32_t PromptForPassword();
    uint32_t PromptForAccount();
    uint32_t PromptForFirewallUserName();
    uint32_t PromptForFirewallPassword(const char* prompt);
    // After a refused login: user name, password and account are asked for again.
    void ForgetCredentials();
    // The account prompt shows again as a first prompt, not a retry.
    void ForgetAccountAsked() { m_accountAsked = false; }
    // After the server refused them: asked again, each prompt saying that
    // the last answer failed.
    void ForgetRefusedCredentials();

    // Connections.
    bool CreateConnectionManager(VReportMessageParams* errors);
    NetworkConnectionManager* GetConnectionManager() const { return m_manager.Get(); }
    // With a null connection a new one is made; a given one is attached.
    uint32_t OpenConnection(Connection*& connection, IConnectionSink* sink, uint32_t cookie);
    uint32_t OpenConnectionEx(Connection*& connection, IConnectionSink* sink, uint32_t cookie,
                              bool unlimitedReconnects);
    void CloseConnection(Connection*& connection);
    int32_t GetConnectionCount() const;
    bool CheckFirewall(VReportMessageParams* errors);
    void LogFirewall(IConnectionSink* sink, uint32_t cookie);

private:
    // The transfer protocol's connect configuration (no reference), or null.
    IConnectConfig* GetConnectConfig() const;
    // Its credentials face (no reference), or null.
    IConnectCredentials* GetCredentials() const;
    // The entry of the connect configuration's firewall (one reference).
    FirewallConfig* LoadFirewall();

    VUnknownPointer<SessionConfig> m_config;
    VUnknownPointer<OperatingSystem> m_os;
    uint32_t m_id;
    bool m_treeDetectionDisabled;
    VUnknownPointer<NetworkConnectionManager> m_manager;   // closed before it is let go
    TransferRestartParameters m_restart;
    int32_t m_osType;
    VString m_serverLineEnd;
    VString m_timeZoneName;
    VString m_userName;
    SessionSecret m_password;
    SessionSecret m_account;
    bool m_userNameKnown, m_passwordKnown, m_accountKnown;
    bool m_userNameAsked, m_passwordAsked, m_accountAsked;
    VString m_firewallUser;
    SessionSecret m_firewallPassword;
    bool m_firewallUserKnown, m_firewallPasswordKnown;
    int32_t m_promptBusy;
    VString m_currentRemoteDirectory;
    VString m_connectionProtocol;
};

// The trace level of a session, 9 without one.
int32_t GetTraceLevel(const Session* session);

// Makes and initialises the connection of the session's protocol. The
// protocol libraries register how they make theirs; 0xE0000002 when none
// is registered or it cannot be made, 0xE000001B (reported) when it fails
// to initialise.
using ConnectionFactory = Connection* (*)(Session* session);
void RegisterConnectionFactory(const char* protocol, ConnectionFactory factory);
uint32_t CreateConnectionForSession(Session* session, Connection** out);
