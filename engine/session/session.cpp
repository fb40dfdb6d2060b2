/*
 * Holds the running state of one configured session: login values, remote system settings, the
 * restart record and the connection manager of its protocol. The constructor fills it from the
 * configuration, and the prompt methods ask the application for login values not yet known.
 * OpenConnectionEx leads to the server: it replaces the manager if the configured protocol
 * changed, checks the firewall, obtains a connection from the protocol's factory unless one was
 * given, and connects it. New connections are counted in the session cache until CloseConnection.
 * Without an application object, prompts count as cancelled and global flags as off.
 */
#include "engine/session/session.h"

#include <strings.h>

#include <map>
#include <string>

#include "config/model/config_passphrase.h"
#include "config/model/firewall_config.h"
#include "config/model/global_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "engine/base/app_services.h"
#include "engine/base/engine_status.h"
#include "engine/connection/connection_manager.h"
#include "engine/session/connect_credentials.h"
#include "engine/session/session_cache.h"
#include "foundation/addresses/address_factory.h"
#include "foundation/base/small_utils.h"
#include "foundation/files/paths.h"
#include "foundation/reports/report_router.h"
#include "foundation/time/time_functions.h"

namespace {

const int32_t kTopicShown = 100;
const uint32_t kConnectFailed = 0xE13D0031;
const uint32_t kProtocolMismatch = 0xE13D0033;
const uint32_t kNoManager = 0xE13D0034;
const uint32_t kFirewallMissing = 0xE13D0035;
const uint32_t kFirewallLogLine = 0x613D0036;
const uint32_t kWatchesDisabled = 0x613D00B0;
const uint32_t kNotSupported = 95;
const int32_t kHighestOsType = 14;

// Ignores letter case; null counts as an empty name.
bool SameName(const VString& a, const char* b)
{
    return strcasecmp(a.GetString(), b ? b : "") == 0;
}

GlobalConfig* AppGlobalConfig()
{
    IApp* app = GetApp();
    return app ? app->GetGlobalConfig() : nullptr;
}

// The global flag of that name; off without global options.
bool GlobalFlag(const char* name)
{
    GlobalConfig* global = AppGlobalConfig();
    return global && global->GetFlag(name);
}

// Shows one credential prompt through the application, counted as open
// while it shows; false when it was not accepted or there is no application.
template <class Show>
bool Prompted(int32_t* busyCount, Show show)
{
    IApp* app = GetApp();
    // Starts as cancelled, so that a missing application is handled like a user who declined.
    int answer = kPromptCancelled;
    {
        // The inner block ends this object's life before the answer is judged, so the count covers
        // only the time the prompt is showing.
        Semaphore busy(busyCount);
        if (app)
            answer = show(app);
    }
    return answer == kPromptAccepted;
}

// A session's three-way option: 0 no, 1 yes, 2 the global option.
bool ThreeWay(uint32_t value, const char* globalName)
{
    // Any other value that is not 0 counts as yes.
    return value == 2 ? GlobalFlag(globalName) : value != 0;
}

// Built on first use, so that a factory can be registered from another file's static initialiser,
// whatever order those run in.
std::map<std::string, ConnectionFactory>& Factories()
{
    static std::map<std::string, ConnectionFactory> factories;
    return factories;
}

std::string Upper(const char* text)
{
    std::string out(text ? text : "");
    // toupper is undefined for negative values, which a plain char above 127 can be; hence the
    // cast.
    for (char& c : out)
        c = char(toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Folder "/home/u/conf" and session "Work/box" give
// "/home/u/conf/Sessions/Work/box__restartparams__.txt". The suffix joins the session's name
// directly, so the file lies beside that path and not in a folder of its own.
VString RestartFilePath(const char* configurationFolder, const char* sessionPath)
{
    VString path = configurationFolder ? configurationFolder : "";
    if (!path.IsEmpty() && path[path.GetLength() - 1] != '/')
        path += '/';
    path += "Sessions/";
    path += sessionPath ? sessionPath : "";
    path += "__restartparams__.txt";
    return path;
}

Session::Session(SessionConfig* config, uint32_t id)
    : m_config(AddRefPointer(config)), m_os(new OperatingSystem), m_id(id), m_treeDetectionDisabled(false),
      m_osType(0), m_userNameKnown(false), m_passwordKnown(false), m_accountKnown(false), m_userNameAsked(false),
      m_passwordAsked(false), m_accountAsked(false), m_firewallUserKnown(false), m_firewallPasswordKnown(false),
      m_promptBusy(0)
{
    m_restart.SetFilePath(VString(m_config->m_restartDataPath).GetString());
    uint32_t type = m_config->m_operatingSystem;
    // Compared unsigned, so everything above the highest known type falls back to 0.
    SetOperatingSystemType(type > uint32_t(kHighestOsType) ? 0 : int32_t(type));
    // A zone name that is not accepted is also wiped from the configuration, see SetTimeZone.
    SetTimeZone(VString(m_config->m_timeZone).GetString(), nullptr);
    m_treeDetectionDisabled = ThreeWay(m_config->m_disableTreeDetection, "Disable Directory Tree Detection");

    IConnectConfig* connect = GetConnectConfig();
    if (connect) {
        m_userName = connect->GetUserName();
        m_userNameKnown = !m_userName.IsEmpty();
        IConnectCredentials* credentials = GetCredentials();
        if (credentials) {
            m_password.Set(credentials->GetPassword().GetString());
            m_passwordKnown = credentials->IsPasswordKnown();
            // m_connectionProtocol is not set until a manager is created, so during construction
            // the configured name is what tells SFTP and SCP apart. These two take no account.
            if (!IsSftp() && !IsScp() && !SameName(m_config->GetTransferProtocolName(), "SFTP") &&
                !SameName(m_config->GetTransferProtocolName(), "SCP")) {
                m_account.Set(credentials->GetAccount().GetString());
                m_accountKnown = !m_account.Get().IsEmpty();
            }
        } else if (!m_config->GetTemporaryPassword().IsEmpty()) {
            // A configuration without the credentials interface can still carry a password for
            // this run; with neither, the password stays unknown and is asked for.
            m_password.Set(m_config->GetTemporaryPassword().GetString());
            m_passwordKnown = true;
        }
        VUnknownPointer<FirewallConfig> firewall(LoadFirewall());
        if (firewall) {
            m_firewallUser = firewall->GetStoredUserName();
            // Stored firewall values count as known only if they are not empty; otherwise the
            // firewall prompts ask for them.
            m_firewallUserKnown = !m_firewallUser.IsEmpty();
            VString stored = firewall->GetStoredPassword();
            m_firewallPassword.Set(stored.GetString());
            m_firewallPasswordKnown = !stored.IsEmpty();
        }
    }
}

Session::~Session()
{
    ReleaseConnectionManager(m_manager.InOut());
}

IConnectConfig* Session::GetConnectConfig() const
{
    return m_config->GetTransferConnectConfig();
}

// Null is an ordinary result, as a protocol's configuration need not offer this interface; callers
// have to test for it.
IConnectCredentials* Session::GetCredentials() const
{
    return QueryHeldInterface<IConnectCredentials>(GetConnectConfig(), IID_IConnectCredentials);
}

// Opens the profile store anew on each call. The result may be null, and callers keep it in a
// VUnknownPointer, which releases it.
FirewallConfig* Session::LoadFirewall()
{
    IConnectConfig* connect = GetConnectConfig();
    if (connect == nullptr)
        return nullptr;
    VProfileStore store(nullptr);
    return connect->CreateFirewallConfig(store.GetRootKey());
}

VString Session::GetHostName()
{
    return m_config->GetTransferHostName();
}

uint16_t Session::GetPort()
{
    IConnectConfig* connect = m_config->GetActiveConnectConfig();
    uint16_t port = connect ? connect->GetPort() : 0;
    // Port 0 means none is configured. SFTP and SCP then use 22, the SSH port; for other protocols
    // 0 is passed on to the caller.
    if (port == 0 && (SameName(m_config->GetTransferProtocolName(), "SFTP") ||
                      SameName(m_config->GetTransferProtocolName(), "SCP")))
        port = 22;
    return port;
}

bool Session::IsSftp() const { return SameName(m_connectionProtocol, "SFTP"); }
bool Session::IsScp() const { return SameName(m_connectionProtocol, "SCP"); }
// Everything that is not SFTP or SCP counts as FTP, including a session whose connection protocol
// is not set yet.
bool Session::IsFtp() const { return !IsSftp() && !IsScp(); }

bool Session::IsPlainFtp() const
{
    VString name = m_config->GetTransferProtocolName();
    // IsFtp goes by the protocol of the current manager, while the two SSL forms are recognised by
    // the configured name.
    return IsFtp() && !SameName(name, "FTP/SSL (implicit)") && !SameName(name, "FTP/SSL (explicit)");
}

bool Session::IsAnonymousFtp() const
{
    return IsFtp() && (SameName(m_userName, "anonymous") || SameName(m_userName, "ftp"));
}

int32_t Session::GetOperatingSystemType() const
{
    // SFTP reports type 1 whatever is stored; m_osType keeps its own value, which GetRemoteLineEnd
    // reads.
    return IsSftp() ? 1 : m_osType;
}

// The type is held here and in m_os, so changes go through this method to keep the two equal.
void Session::SetOperatingSystemType(int32_t type)
{
    m_osType = type;
    m_os->SetType(type);
}

VString Session::GetRemoteLineEnd() const
{
    switch (m_osType) {
    case 3: return VString("\r\n");
    case 1: return VString("\n");
    case 5: return VString("\r");
    // Types without a fixed line end use the server's own; an empty result means it is not known,
    // and CanTransferAscii depends on that.
    default: return m_serverLineEnd;
    }
}

bool Session::CanTransferAscii(int mode, bool isDestination, bool sourceIsLocal) const
{
    if (IsFtp() || mode == 2)
        return true;
    // Refuses SCP as the destination when the source is not local either.
    if (IsScp() && isDestination && !sourceIsLocal)
        return false;
    // Converting text needs a known line end. An SFTP session of type 0 for which m_serverLineEnd
    // is empty gets false here.
    return !GetRemoteLineEnd().IsEmpty();
}

bool Session::CanResume(int transferType) const
{
    if (IsScp())
        return false;
    // SFTP can resume for transfer type 2 only, SCP for none, and FTP for all.
    if (IsSftp())
        return transferType == 2;
    return true;
}

bool Session::AllowsParallelTransfers() const
{
    if (IsScp() && (m_osType == 13 || m_osType == 14))
        return false;
    GlobalConfig* global = AppGlobalConfig();
    // A limit of 1, or no global options at all, means one transfer at a time.
    return global && global->GetMaxParallelTransfers() > 1;
}

bool Session::CanWatchDirectories(uint32_t* code) const
{
    // The option is looked at before the protocol, so a session with watches switched off gets
    // that code even if it is not SFTP. On success the code is not written.
    if (bool(m_config->m_disableWatches)) {
        if (code)
            *code = kWatchesDisabled;
        return false;
    }
    if (!IsSftp()) {
        if (code)
            *code = kNotSupported;
        return false;
    }
    return true;
}

bool Session::HasFirewall()
{
    VUnknownPointer<FirewallConfig> firewall(LoadFirewall());
    return firewall && !SameName(firewall->GetName(), "None");
}

bool Session::GetFirewallEndpoint(int* type, VString* host, uint16_t* port)
{
    VUnknownPointer<FirewallConfig> firewall(LoadFirewall());
    // No firewall and one named "None" are the same answer; the three outputs then keep their
    // values.
    if (!firewall || SameName(firewall->GetName(), "None"))
        return false;
    *type = firewall->GetTypeCode();
    *host = firewall->GetHost();
    *port = firewall->GetPort();
    return true;
}

void Session::SetFirewallOverride(const char* name)
{
    IConnectConfig* connect = GetConnectConfig();
    if (connect)
        connect->SetFirewallOverride(name);
}

void Session::SetPassword(const char* password)
{
    m_password.Set(password);
    // An empty password counts as not known, so the next PromptForPassword asks. An empty one
    // accepted in that prompt, by contrast, does count as known.
    m_passwordKnown = !m_password.Get().IsEmpty();
    // Passed on to the configuration too, for this run only, so that a later session built from
    // the same configuration finds it.
    IConnectCredentials* credentials = GetCredentials();
    if (credentials)
        credentials->SetTemporaryPassword(password);
    else
        m_config->SetTemporaryPassword(password);
}

VString Session::GetInitialRemoteDirectory() { return m_config->GetInitialRemoteDirectory(); }
VString Session::GetInitialLocalDirectory() { return VString(m_config->m_initialLocalDirectory); }
VString Session::GetLastDirectory() { return VString(m_config->m_lastDirectory); }
VString Session::GetDefaultDownloadDirectory() { return VString(m_config->m_downloadDirectory); }
VString Session::GetFileCreationMask() { return VString(m_config->m_fileCreationMask); }

void Session::SetDirectoryTreeDetectionDisabled(bool disabled, bool persist)
{
    m_treeDetectionDisabled = disabled;
    // Saving writes a plain 1 or 0, so a session that followed the global option (2) stops
    // following it.
    if (persist)
        m_config->m_disableTreeDetection = disabled ? 1u : 0u;
}

bool Session::VerifyRetrieveFileStatus() const
{
    return ThreeWay(m_config->m_verifyRetrieveStatus, "Verify Retrieve File Status");
}

int32_t Session::GetDataConnectionType()
{
    IConnectCredentials* credentials = GetCredentials();
    // The session's own setting wins if it has one, then the global option, then 2.
    if (credentials && credentials->UsesOwnDataConnectionType())
        return credentials->GetDataConnectionType();
    GlobalConfig* global = AppGlobalConfig();
    return global ? global->GetNumber("Data Connection Type") : 2;
}

uint32_t Session::GetTransferFlags(uint32_t mask)
{
    if (!IsFtp())
        return 0;
    IConnectCredentials* credentials = GetCredentials();
    uint32_t bits = credentials ? credentials->GetListOptions() : 0;
    // A mask of 0 asks for all bits: with options 5, mask 4 gives 4 and mask 0 gives 5.
    return mask ? bits & mask : bits;
}

int32_t Session::GetTraceLevel() const
{
    return int32_t(uint32_t(m_config->m_traceLevel));
}

int32_t GetTraceLevel(const Session* session)
{
    // Callers may have no session at hand; they get level 9.
    return session ? session->GetTraceLevel() : 9;
}

bool Session::MaySaveCredentials() const
{
    return m_config->IsSaved() || GlobalFlag("Save New Connect Entries");
}

bool Session::MaySavePassword()
{
    IConnectCredentials* credentials = GetCredentials();
    // Each condition can forbid saving alone: the protocol, the password's own setting, a session
    // that is not saved, or an unavailable configuration passphrase.
    return credentials && credentials->MaySavePassword() && MaySaveCredentials() && !IsConfigPassphraseUnavailable();
}

bool Session::MaySaveUserName()
{
    IConnectCredentials* credentials = GetCredentials();
    return credentials && credentials->MaySaveUserName() && MaySaveCredentials();
}

TransferRestartParameters& Session::GetRestartParameters()
{
    uint32_t size = m_config->m_restartDataSize;
    VString path = VString(m_config->m_restartDataPath);
    // The file is read on first demand, and only if the configuration names both its path and a
    // size. As long as the record stays empty, each call tries again; a record already in memory
    // is never overwritten.
    if (m_restart.IsEmpty() && size > 0 && !path.IsEmpty())
        m_restart.ReadFile(path.GetString(), size);
    return m_restart;
}

bool Session::SaveRestartParameters()
{
    // An unsaved session keeps nothing on disk, so there is nowhere to record the path and size.
    if (!m_config->IsSaved())
        return false;
    // With an empty record nothing is written and the configured path and size stay as they are,
    // but the automatic save below still runs.
    if (!m_restart.IsEmpty()) {
        IApp* app = GetApp();
        VString folder;
        bool portable = false;
        if (app == nullptr || !app->GetConfigurationFolder(folder, portable) || folder.IsEmpty())
            return false;
        VString path = RestartFilePath(folder.GetString(), m_config->GetSessionPath().GetString());
        // The session's folder may not exist yet in a new store.
        VString parent, name;
        SplitPathToFolderAndName(path, parent, name);
        CreateDirectoryTree(parent);
        uint32_t written = m_restart.WriteFile(path.GetString());
        // Path and size are set together because GetRestartParameters needs both to find the
        // record again.
        m_config->m_restartDataSize = written;
        m_config->m_restartDataPath = path.GetString();
    }
    // Has to follow the block above, so that the saved session already holds the new path and
    // size.
    if (GlobalFlag("Auto Save Options")) {
        VProfileStore store(nullptr);
        if (store.GetRootKey()) {
            SessionDatabase database(*store.GetRootKey());
            database.SaveSession(*m_config);
        }
    }
    return true;
}

void Session::SetTimeZone(const char* name, const VTimeZone* zone)
{
    m_timeZoneName = name ? name : "";
    // If the zone is refused, both the name kept here and the configured one are emptied, so the
    // bad name is not tried again from the configuration.
    if (!m_os->SetTimeZone(name, zone)) {
        m_timeZoneName.Empty();
        m_config->m_timeZone = "";
    }
}

bool Session::FormatFileTime(uint64_t utcFileTime, uint32_t flags, VString& out)
{
    out.Empty();
    // The local form converts from UTC to this machine's zone and ignores the server's.
    if (GlobalFlag("Display Local Time for Remote Files"))
        return FormatFileTimeText(UInt64ToFileTime(utcFileTime), flags, out) && !out.IsEmpty();
    uint64_t server = 0;
    if (!m_os->ToServerTime(utcFileTime, &server))
        return false;
    // The value was already shifted to the server's zone, so it is formatted as if it were UTC;
    // the local form would shift it a second time.
    return FormatFileTimeTextUtc(UInt64ToFileTime(server), flags, out) && !out.IsEmpty();
}

uint32_t Session::PromptForUserName()
{
    if (!m_userNameKnown) {
        // The prompt edits a copy that starts with the current name, so cancelling leaves the
        // session's name as it was.
        VString user = m_userName;
        bool save = false;
        if (!Prompted(&m_promptBusy, [&](IApp* app) {
                return app->ShowUsernamePrompt(user, MaySaveUserName(), m_userNameAsked, save);
            }))
            return kEngineCancelled;
        m_userName = user;
        IConnectCredentials* credentials = GetCredentials();
        if (save && credentials)
            credentials->SetUserName(user.GetString());
        m_userNameKnown = true;
    }
    // Set even if no prompt was needed. The next prompt receives it and can tell that a name has
    // been used before.
    m_userNameAsked = true;
    return kStatusSuccess;
}

// Clears only the flags. The values stay, so the next user name prompt still starts with the old
// name, and the firewall login is not affected.
void Session::ForgetCredentials()
{
    m_userNameKnown = false;
    m_passwordKnown = false;
    m_accountKnown = false;
}

// Also marks name and password as asked, so that the next prompts know an earlier attempt was
// made, even if the values came from the configuration and no prompt was shown.
void Session::ForgetRefusedCredentials()
{
    ForgetCredentials();
    m_userNameAsked = true;
    m_passwordAsked = true;
}

uint32_t Session::PromptForPassword()
{
    if (m_passwordKnown) {
        m_passwordAsked = true;
        return kStatusSuccess;
    }
    VString password;
    // Marked before the prompt fills it in, so that the typed text goes into a secure string from
    // the start.
    password.MakeSecure();
    bool save = false;
    if (!Prompted(&m_promptBusy, [&](IApp* app) {
            return app->ShowPasswordPrompt(password, MaySavePassword(), !IsAnonymousFtp(), m_passwordAsked, save);
        }))
        return kEngineCancelled;
    // The session uses the password whether or not it is to be saved.
    m_password.Set(password.GetString());
    m_passwordKnown = true;
    IConnectCredentials* credentials = GetCredentials();
    if (save && credentials) {
        // The name it was given for goes with it, or the saved password
        // would be sent for whatever name the session holds.
        if (!m_userName.IsEmpty())
            credentials->SetUserName(m_userName.GetString());
        credentials->SetStoredPassword(password.GetString(), true);
    }
    m_passwordAsked = true;
    return kStatusSuccess;
}

uint32_t Session::PromptForAccount()
{
    if (m_accountKnown) {
        m_accountAsked = true;
        return kStatusSuccess;
    }
    VString account;
    account.MakeSecure();
    bool save = false;
    if (!Prompted(&m_promptBusy, [&](IApp* app) {
            // Saving the account follows the same rule as saving the password.
            return app->ShowAccountPrompt(account, MaySavePassword(), m_accountAsked, save);
        }))
        return kEngineCancelled;
    m_account.Set(account.GetString());
    IConnectCredentials* credentials = GetCredentials();
    if (save && credentials)
        credentials->SetAccount(account.GetString());
    m_accountKnown = true;
    m_accountAsked = true;
    return kStatusSuccess;
}

uint32_t Session::PromptForFirewallUserName()
{
    // Unlike the session's own login, there is no asked flag here: once known, the name is not
    // asked for again.
    if (m_firewallUserKnown)
        return kStatusSuccess;
    VString user = m_firewallUser;
    bool save = false;
    if (!Prompted(&m_promptBusy, [&](IApp* app) { return app->ShowProxyUsernamePrompt(user, save); }))
        return kEngineCancelled;
    m_firewallUser = user;
    // Saved in the firewall's own definition and not in the session, so it is loaded afresh,
    // changed and written back to the store.
    if (save) {
        VProfileStore store(nullptr);
        VUnknownPointer<FirewallConfig> firewall(LoadFirewall());
        if (firewall && store.GetRootKey()) {
            firewall->SetStoredUserName(user.GetString());
            SaveFirewall(*store.GetRootKey(), *firewall, false);
        }
    }
    // Reached even if the store could not be opened or no firewall was found; the name then holds
    // for this session only.
    m_firewallUserKnown = true;
    return kStatusSuccess;
}

uint32_t Session::PromptForFirewallPassword(const char* prompt)
{
    if (m_firewallPasswordKnown)
        return kStatusSuccess;
    VString password;
    password.MakeSecure();
    bool save = false;
    if (!Prompted(&m_promptBusy, [&](IApp* app) {
            // Saving is offered only while the configuration passphrase is available.
            return app->ShowProxyPasswordPrompt(password, !IsConfigPassphraseUnavailable(), prompt, save);
        }))
        return kEngineCancelled;
    m_firewallPassword.Set(password.GetString());
    if (save) {
        VProfileStore store(nullptr);
        VUnknownPointer<FirewallConfig> firewall(LoadFirewall());
        // The definition is written only after the password was stored in it successfully.
        if (firewall && store.GetRootKey() && firewall->SetStoredPassword(password.GetString()))
            SaveFirewall(*store.GetRootKey(), *firewall, false);
    }
    m_firewallPasswordKnown = true;
    return kStatusSuccess;
}

bool Session::CreateConnectionManager(VReportMessageParams* errors)
{
    m_connectionProtocol = m_config->GetTransferProtocolName();
    // The leading :: is needed, since this method hides the free function of the same name.
    NetworkConnectionManager* manager = ::CreateConnectionManager(m_connectionProtocol.GetString(), this);
    if (manager == nullptr) {
        if (errors)
            errors->Reset(kStatusNotStarted);
        return false;
    }
    // The old manager is released only once the new one exists, so a failure above leaves it in
    // place.
    ReleaseConnectionManager(m_manager.InOut());
    m_manager = manager;
    return true;
}

uint32_t Session::OpenConnection(Connection*& connection, IConnectionSink* sink, uint32_t cookie)
{
    return OpenConnectionEx(connection, sink, cookie, false);
}

uint32_t Session::OpenConnectionEx(Connection*& connection, IConnectionSink* sink, uint32_t cookie,
                                   bool unlimitedReconnects)
{
    // An open connection is left entirely alone; the sink and cookie passed in are not applied.
    if (connection && connection->IsConnected())
        return kStatusSuccess;
    VString protocol = m_config->GetTransferProtocolName();
    if (!SameName(protocol, m_connectionProtocol.GetString())) {
        // The configured protocol may have been edited since the manager was made. The switch
        // waits until no connection is open: going from FTP to SFTP with one still counted is
        // reported as a mismatch and fails.
        if (GetConnectionCount() != 0) {
            ReportMessageCode(kTopicShown, kProtocolMismatch, protocol.GetString(), m_connectionProtocol.GetString());
            return kEngineNotConnected;
        }
        NetworkConnectionManager* manager = ::CreateConnectionManager(protocol.GetString(), this);
        if (manager == nullptr) {
            ReportMessageCode(kTopicShown, kNoManager, protocol.GetString());
            return kEngineNotConnected;
        }
        ReleaseConnectionManager(m_manager.InOut());
        m_manager = manager;
        m_connectionProtocol = protocol;
    }
    VReportMessageParams errors;
    // Checked before a connection is created, so that a missing firewall leaves nothing to undo.
    if (!CheckFirewall(&errors)) {
        ReportMessage(kTopicShown, errors);
        return kEngineNotConnected;
    }
    // Noted now because creation fills the same variable; at the end it decides between attaching
    // a connection the caller brought and connecting a new one.
    bool given = connection != nullptr;
    if (!given) {
        uint32_t status = CreateConnectionForSession(this, &connection);
        if (status != kStatusSuccess)
            return status;
    }
    // The sink has to be in place before connecting, or it would miss what happens during the
    // login.
    connection->SetSink(sink, cookie);
    connection->SetUnlimitedReconnects(unlimitedReconnects);
    LogFirewall(sink, cookie);
    // If connecting fails, a new connection stays in the caller's variable and in the cache's
    // count until CloseConnection is called.
    return given ? connection->AttachSession(this) : connection->Connect();
}

// Balances the ConnectionOpened call in CreateConnectionForSession; a null connection is ignored
// and not counted.
void Session::CloseConnection(Connection*& connection)
{
    if (connection == nullptr)
        return;
    ReleaseConnection(connection);
    GetSessionCache()->ConnectionClosed(m_id);
}

int32_t Session::GetConnectionCount() const
{
    return GetSessionCache()->GetConnectionCount(m_id);
}

bool Session::CheckFirewall(VReportMessageParams* errors)
{
    IConnectConfig* connect = GetConnectConfig();
    VString name = connect ? connect->GetFirewallName() : VString("None");
    VString sessionPath;
    // A name that refers to another session's connection passes here without any firewall being
    // loaded.
    if (SplitSessionFirewallName(name.GetString(), sessionPath))
        return true;
    VUnknownPointer<FirewallConfig> firewall(LoadFirewall());
    // The name is compared as well, so a firewall loaded under a different name does not pass for
    // the configured one.
    if (firewall && firewall->GetName() == name)
        return true;
    if (SameName(name, "None"))
        return true;
    if (errors) {
        errors->Reset(kFirewallMissing);
        errors->AddArgument(name.GetString());
    }
    return false;
}

void Session::LogFirewall(IConnectionSink* sink, uint32_t cookie)
{
    if (sink == nullptr)
        return;
    VUnknownPointer<FirewallConfig> firewall(LoadFirewall());
    if (!firewall || SameName(firewall->GetName(), "None"))
        return;
    VReportMessageParams line(kFirewallLogLine);
    line.AddArgument(firewall->GetName().GetString());
    line.AddArgument(FormatHostPortNumber(firewall->GetHost().GetString(), firewall->GetPort()).GetString());
    const char* text = line.GetText();
    LogTextItem item;
    item.Set(text, uint32_t(strlen(text)), kLogTextEngine, 1);
    sink->OnLogText(cookie, &item, 1);
}

// A null factory removes the entry. Keys are kept in capitals, matching the lookup in
// CreateConnectionForSession.
void RegisterConnectionFactory(const char* protocol, ConnectionFactory factory)
{
    if (factory)
        Factories()[Upper(protocol)] = factory;
    else
        Factories().erase(Upper(protocol));
}

uint32_t CreateConnectionForSession(Session* session, Connection** out)
{
    // Cleared first, so that every failure below leaves the caller with null.
    if (out)
        *out = nullptr;
    if (session == nullptr || out == nullptr)
        return kEngineNotCreated;
    std::string protocol = Upper(session->GetConfig()->GetTransferProtocolName().GetString());
    auto found = Factories().find(protocol);
    // Other protocols without a factory of their own, such as "FTP/SSL (explicit)", use the FTP
    // one. SFTP and SCP must not, and fail when unregistered.
    if (found == Factories().end() && protocol != "SFTP" && protocol != "SCP")
        found = Factories().find("FTP");
    VUnknownPointer<Connection> connection(found == Factories().end() ? nullptr : found->second(session));
    if (connection == nullptr)
        return kEngineNotCreated;
    VReportMessageParams errors;
    if (!connection->Initialize(session, &errors)) {
        // Released before the failure is reported, so the connection is not held while the message
        // shows; its reasons are already in errors.
        connection.Reset();
        VReportMessageParams message(kConnectFailed);
        message.AddArgument(session->GetHostName().GetString());
        message.AddTextArgument(errors.GetText());
        ReportMessage(kTopicShown, message);
        return kEngineNotConnected;
    }
    // Counted only once initialised, so failed attempts never need a matching close. Detach then
    // gives the reference to the caller.
    GetSessionCache()->ConnectionOpened(session->GetId());
    *out = connection.Detach();
    return kStatusSuccess;
}
