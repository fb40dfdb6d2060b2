// One saved or ad-hoc session: its name and path, its terminal-side and
// transfer-side protocols with their connect configurations, the parts
// those configurations share (host part, SSH settings), and the
// session-level file-transfer keys. Stored under "Sessions/<path>".
//
// Keys this object does not know stay in the session's key untouched:
// saving writes only what it holds.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "config/model/connect_config.h"
#include "config/model/terminal_config.h"
#include "config/profile_blob.h"
#include "config/profile_composites.h"
#include "config/profile_path.h"
#include "config/profile_secrets.h"
#include "config/profile_values.h"
#include "foundation/base/unknown.h"
#include "foundation/containers/buffer.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/text/vstring.h"

class QWidget;

class ISessionConfig : public IUnknown {
public:
    virtual VString GetSessionPath() = 0;
    virtual VString GetSessionName() = 0;
    virtual IConnectConfig* GetActiveConnectConfig() = 0;
    virtual bool ReencryptSecrets(const wchar_t* oldPassphrase, const wchar_t* newPassphrase) = 0;
};

class SessionConfig : public VProfileStruct<SessionConfig>, public VUnknown<ISessionConfig>, public ConnectConfigOwner {
public:
    static const VProfileMemberEntry kMembers[];

    // A session with the built-in defaults, protocol "None" on both sides.
    SessionConfig();
    ~SessionConfig() override;
    SessionConfig(const SessionConfig&) = delete;
    SessionConfig& operator=(const SessionConfig&) = delete;

    // Reads every value and makes the connect configurations of the stored
    // protocol names through the protocol registry.
    void Load(VProfileKey* key);

    // Identity. The path is folder and name ("Work/host"); empty for an
    // unsaved session.
    VString GetSessionPath() override { return m_path; }
    VString GetSessionName() override { return m_sessionName; }
    // Also sets the name to the path's last part.
    void SetSessionPath(const char* path);
    void SetSessionName(const char* name) { m_sessionName = name ? name : ""; }
    bool IsDefaultSession() const { return m_path == "Default" && m_sessionName == "Default"; }
    bool IsSaved() const { return !m_path.IsEmpty() && !m_quickConnect; }
    bool IsQuickConnect() const { return m_quickConnect; }
    bool UsesMultipleSftpChannels() const { return bool(m_multipleSftpChannels); }
    void SetQuickConnect(bool quick) { m_quickConnect = quick; }

    // Protocols. Setting a name makes that protocol's connect
    // configuration; the settings both understand are carried over.
    VString GetTerminalProtocolName() { return m_terminalProtocol; }
    VString GetTransferProtocolName() { return m_transferProtocol; }
    void SetTerminalProtocolName(const char* name);
    void SetTransferProtocolName(const char* name);
    // The transfer side in the file client, the terminal side otherwise.
    VString GetActiveProtocolName();
    void SetActiveProtocolName(const char* name);
    bool HasTerminalProtocol();
    bool HasTransferProtocol();
    bool HasActiveProtocol();
    // The protocol set and its configuration complete, or lacking only the
    // host name.
    bool IsTerminalUsable();
    bool IsTransferUsable();
    // The transfer protocol set and its configuration complete.
    bool CanConnect();
    bool CanConnectTerminal();

    // No reference added; null when none.
    IConnectConfig* GetTerminalConnectConfig() { return m_terminalConfig.Get(); }
    IConnectConfig* GetTransferConnectConfig() { return m_transferConfig.Get(); }
    IConnectConfig* GetActiveConnectConfig() override;
    // The file client: the transfer configuration for "SFTP" or "SCP";
    // otherwise the terminal configuration for "SSH2"; else null.
    IConnectConfig* GetSSH2ConnectConfig();
    // The configuration that can carry a firewall connection: "SSH2" in the
    // terminal client; "SFTP", "SCP" or an SSH2 terminal protocol in the
    // file-transfer programs; else null.
    IConnectConfig* GetFirewallConnectConfig();
    // The protocols a firewall session may use, for messages.
    static VString GetFirewallProtocolText();
    VString GetTransferHostName();
    // The window for the prompts of either side's connection (and so its
    // firewall's): each side with a protocol that offers IParentable.
    void SetParentWindow(QWidget* parent);
    // The SSH settings, once a configuration asked for them (no reference).
    ISharedSessionPart* GetSharedPartIfAny(int id) { return m_sharedParts[id == kSharedPartSSH1 ? 1 : 0].Get(); }

    // ConnectConfigOwner
    IRemoteHostConfig* GetRemoteHostConfig(VProfileKey* key) override;
    ISharedSessionPart* GetSharedPart(int id, VProfileKey* key, SharedPartFactory factory) override;

    // The value of that key name: the session's own, its host part's, its
    // SSH settings' or its connect configurations'; null when none.
    VProfileData* FindOption(const char* name);

    // Every secret moves to the new passphrase; false when one cannot.
    bool ReencryptSecrets(const wchar_t* oldPassphrase, const wchar_t* newPassphrase) override;
    // Identity files and other paths, as entered and with their variable.
    void CollectFilePaths(std::map<std::string, std::string>& paths);

    // The firewall names a session may use, serialised into the buffer in
    // the form VStringArray::Deserialize reads.
    static bool GetFirewallList(VProfileKey& root, IBuffer* buffer);

    // A new session (one reference) with the same values and protocols.
    SessionConfig* Clone();
    // Takes each value the other changed since its last commit (its current
    // value differs from its saved one); defaults taken when the other was
    // loaded do not count, so other sessions keep what they hold.
    void ApplyModifiedFrom(SessionConfig& other);
    // The terminal side of the session.
    TerminalConfig& GetTerminalConfig() { return m_terminal; }

    // "Hostname: <host>" and the description lines; empty without protocol.
    VString GetDetailsText();
    void SetDescriptionText(const char* text) { m_description.SetText(text); }
    VStringArray GetDescriptionLines() { return m_description.GetValue(); }
    VString GetInitialRemoteDirectory();
    // Into the transfer protocol's "Initial Directory"; nothing without one.
    void SetInitialRemoteDirectory(const char* folder);
    // True when either PGP command is set.
    bool HasPgpCommand();
    // Whether every transfer of the session goes through the PGP commands.
    bool UsesPgpForAllTransfers() const { return bool(m_pgpForAll); }
    void SetPgpForAllTransfers(bool on) { m_pgpForAll.SetValue(on); }
    // The command line that opens this session: '/S "path"', preceded by the
    // firewall when one is named. Never a password.
    VString BuildCommandLine();

    // A password given for this run only (a URL's); never stored. Secure.
    void SetTemporaryPassword(const char* password);
    VString GetTemporaryPassword() const override { return m_temporaryPassword; }

    // VProfileData: the whole session, connect configurations included.
    void Save(VProfileKey* key, bool force) override;
    bool IsChanged() override;
    void Commit() override;
    void Revert() override;
    void CopyFrom(const VProfileData& other) override;
    bool IsModified() override;
    void BeginSave(VProfileKey* key, bool force) override;
    void EndSave(VProfileKey* key, bool force) override;
    bool IsPersistent() override { return m_persistentFlag; }
    void SetPersistent(bool persistent) override { m_persistentFlag = persistent; }
    // Held while one option is looked up and changed.
    ISynchObject* GetLock() { return &m_lock; }

    VProfile<unsigned int> m_isSession;
    VProfileString m_terminalProtocol;
    VProfileString m_transferProtocol;
    VProfileMultiLineString m_description;
    VProfile<unsigned int> m_operatingSystem;
    VProfileString m_timeZone;
    VProfile<unsigned int> m_fileSystemCase;
    VProfileString m_fileCreationMask;
    VProfile<unsigned int> m_disableTreeDetection;
    VProfile<unsigned int> m_verifyRetrieveStatus;
    VProfile<unsigned int> m_resolveLinks;
    VProfile<bool> m_filenamesUtf8;
    ProfilePath m_initialLocalDirectory;
    ProfilePath m_downloadDirectory;
    VProfileString m_lastDirectory;
    VProfile<bool> m_disableWatches;
    VProfile<bool> m_multipleSftpChannels;
    VProfile<unsigned int> m_restartDataSize;
    VProfileString m_restartDataPath;
    VProfile<unsigned int> m_traceLevel;
    VProfileStringList m_postLoginCommands;
    VProfile<bool> m_disableMlsx;
    VProfile<bool> m_controlAddressForData;
    VProfile<bool> m_pgpForAll;
    VProfileEncryptedString m_pgpUpload;
    VProfileEncryptedString m_pgpDownload;
    VProfile<unsigned int> m_maxTransferBuffers;
    VProfile<bool> m_suppressStatOnCwd;
    VProfileStringList m_scpShellPrompts;
    VProfileEncryptedString m_scpShellPassword;
    VProfileStringList m_bookmarks;
    TerminalConfig m_terminal;

private:
    // The connect configuration of the protocol, made through the registry
    // (one reference), or null when no module of that name is registered.
    IConnectConfig* CreateConnectConfig(const VString& protocol, VProfileKey* key);
    void SwitchProtocol(VProfileString& name, VUnknownPointer<IConnectConfig>& config, const char* protocol);
    template <class F>
    void ForEachPart(F f);

    VString m_path;
    VString m_sessionName;
    bool m_quickConnect;
    bool m_persistentFlag;
    VUnknownPointer<IConnectConfig> m_terminalConfig;
    VUnknownPointer<IConnectConfig> m_transferConfig;
    VUnknownPointer<IRemoteHostConfig> m_hostPart;
    VUnknownPointer<ISharedSessionPart> m_sharedParts[2];
    VCriticalSection m_lock;
    VString m_temporaryPassword;
};

// The running program's side: the file client (and the console tool) use
// the transfer protocol, the terminal client the terminal one.
bool IsFileTransferProduct(int productId);
