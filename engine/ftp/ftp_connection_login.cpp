// The FTP connection's login: the credentials and their retries, the
// proxy logins, and the steps that follow (system, features, UTF-8, the
// file-creation mask, the working folder).
#include <strings.h>

#include <cstring>

#include "engine/base/app_services.h"
#include "engine/base/engine_status.h"
#include "engine/ftp/ftp_connection.h"
#include "engine/ftp/ftp_connection_internal.h"
#include "engine/os/operating_system_types.h"
#include "engine/session/session.h"
#include "filesystems/ftp/one_time_password.h"

using namespace ftpconnection;

// Logs in over a control connection that is already up. While a proxy login is outstanding,
// ProxyLoginStart goes first; OnProxyOpenReply and Reconnect call this method again later.
// kStatusPending means a reply will carry the login on; on any other result those two callers
// finish the connect.
uint32_t FtpConnection::StartLogin()
{
    if (m_sink)
        m_sink->OnConnectionReady(m_cookie, 0);
    Status(kMsgConnectionEstablished, m_session->GetHostName().GetString());
    if (m_proxyLogin && !m_proxyLoginDone)
        return ProxyLoginStart();
    VString user = m_session->GetUserName();
    if (!user.IsEmpty()) {
        uint32_t sent = SendLoginText(user, kFtpUser);
        if (sent == kStatusPending)
            Status(kMsgLoggingIn);
        return sent;
    }
    GlobalConfig* global = GetGlobal();
    if (global && global->GetFlag("Always Prompt For Auth Info"))
        return SendCredential(kCredentialUser, kCompleteConnect);
    // Anonymous servers and those that take no login: a 530 later asks.
    return RunPostLoginSteps();
}

// For user u, host h and port 2121 this gives "u@h:2121" for kProxyUserHostColonPort and "u@h
// 2121" for other types. Port 21, or withPort false, leaves "u@h".
std::string FtpConnection::SiteUser(const VString& user, bool withPort) const
{
    std::string text = std::string(user.GetString()) + "@" + m_siteHost;
    if (withPort && m_sitePort != 21)
        text += (m_firewallType == kProxyUserHostColonPort ? ":" : " ") + std::to_string(m_sitePort);
    return text;
}

uint32_t FtpConnection::ProxyLoginStart()
{
    m_completion = kCompleteConnect;
    // The reply to OPEN arrives in OnEngineCommand, which hands it to OnProxyOpenReply as long as
    // m_proxyLoginDone is false.
    if (m_firewallType == kProxyOpen) {
        std::string open = "OPEN " + m_siteHost;
        return Run(Pending::Connect, [&] { return m_ftp->SendCommand(open.c_str()); });
    }
    if (m_firewallType == kProxyUserHostPortLogin) {
        // The proxy's own login first; the site's follows its 230.
        uint32_t asked = m_session->PromptForFirewallUserName();
        if (asked != kStatusSuccess)
            return asked;
        return SendLoginText(m_session->GetFirewallUserName(), kFtpUser);
    }
    uint32_t asked = m_session->PromptForUserName();
    if (asked != kStatusSuccess)
        return asked;
    std::string user;
    // One USER carries both names, such as "u@h f" for firewall user f, without a port. In
    // OnEngineLogin a password request is then answered with the site's password, and an account
    // request with the firewall's.
    if (m_firewallType == kProxyUserHostLogin) {
        asked = m_session->PromptForFirewallUserName();
        if (asked != kStatusSuccess)
            return asked;
        user = SiteUser(m_session->GetUserName(), false) + " " + m_session->GetFirewallUserName().GetString();
    } else {
        user = SiteUser(m_session->GetUserName(), true);
    }
    uint32_t sent = SendLoginText(VString(user.c_str()), kFtpUser);
    if (sent == kStatusPending)
        Status(kMsgLoggingIn);
    return sent;
}

// The proxy's password (style 10) or account (style 11): the firewall's.
uint32_t FtpConnection::SendFirewallPassword(int kind)
{
    std::string last;
    bool utf8 = false;
    m_ftp->GetLastReply(last, utf8);
    // The reply's text without its code, as the prompt.
    std::string prompt = last.size() > 4 ? last.substr(4) : last;
    uint32_t asked = m_session->PromptForFirewallPassword(prompt.c_str());
    if (asked != kStatusSuccess)
        return asked;
    // The account is the proxy's last question, so a further account request goes to the site's
    // account. After kFtpPass the flag stays false, because OnEngineLogin must still take the next
    // success as the proxy's and send the site's user name.
    if (kind == kFtpAcct)
        m_proxyLoginDone = true;
    return SendLoginText(m_session->GetFirewallPassword(), kind);
}

void FtpConnection::OnProxyOpenReply(uint32_t status)
{
    // Any 2xx to OPEN counts as the site's greeting.
    if (status == 0) {
        // Set before StartLogin, which would otherwise send OPEN again.
        m_proxyLoginDone = true;
        uint32_t result = StartLogin();
        if (result != kStatusPending)
            FinishConnect(result);
        return;
    }
    // If no retry can be scheduled, the connect ends with the status of OPEN, not with the reason
    // the retry failed.
    uint32_t retry = ScheduleRetry(kRetryConnect);
    if (retry != kStatusPending)
        FinishConnect(status);
}

// Text that IsSafeArgument rejects is not sent. The lambda holds text by reference and some
// callers pass a temporary, so it must not run after this call has returned.
uint32_t FtpConnection::SendLoginText(const VString& text, int kind)
{
    if (!IsSafeArgument(text.GetString()))
        return kEngineInvalidArgument;
    return Run(Pending::Connect, [&] { return m_ftp->SendLogin(text.GetString(), kind); });
}

// Asks the session for one credential and sends it. If the prompt does not succeed, nothing is
// sent and its status is returned, which the callers treat as the end of the login.
uint32_t FtpConnection::SendCredential(Credential which, Completion completion)
{
    m_completion = completion;
    uint32_t status = kStatusSuccess;
    if (which == kCredentialUser) {
        status = m_session->PromptForUserName();
        if (status == kStatusSuccess)
            status = SendLoginText(m_session->GetUserName(), kFtpUser);
    } else if (which == kCredentialPassword) {
        status = m_session->PromptForPassword();
        if (status == kStatusSuccess) {
            VString password = m_session->GetPassword();
            std::string last;
            bool utf8 = false;
            // The server's last reply may hold a one-time password challenge. The response
            // computed from the password is then sent in its place; if none can be computed, the
            // reason is logged and nothing is sent.
            m_ftp->GetLastReply(last, utf8);
            OneTimePassword otp;
            if (otp.FindChallenge(last)) {
                std::string response, why;
                if (otp.Compute(password.GetString(), response, why)) {
                    status = SendLoginText(VString(response.c_str()), kFtpPass);
                } else {
                    LogLine(why.c_str(), kFtpLogEngine, 1);
                    status = kEngineNotConnected;
                }
            } else {
                status = SendLoginText(password, kFtpPass);
            }
        }
    } else {
        status = m_session->PromptForAccount();
        if (status == kStatusSuccess)
            status = SendLoginText(m_session->GetAccount(), kFtpAcct);
    }
    if (status == kStatusPending)
        Status(kMsgLoggingIn);
    return status;
}

// Takes the outcome of a login command and picks the next move. The cases leave in next either
// kStatusPending, when a command or a retry timer is under way, or the status that ends the
// connect.
void FtpConnection::OnEngineLogin(uint32_t status)
{
    uint32_t next = status;
    // Read before the switch, because the success case changes m_proxyLoginDone.
    bool proxyPending = m_proxyLogin && !m_proxyLoginDone;
    switch (status) {
    case 0:
        if (proxyPending && m_firewallType == kProxyUserHostPortLogin) {
            // This success is the proxy's own. With the flag set, the replies to the user name
            // sent next are taken as the site's.
            m_proxyLoginDone = true;
            next = m_session->PromptForUserName();
            if (next == kStatusSuccess)
                next = SendLoginText(VString(SiteUser(m_session->GetUserName(), true).c_str()), kFtpUser);
            break;
        }
        m_proxyLoginDone = true;
        Status(kMsgLoggedIn);
        // Resumes at m_step, so after a login repeated in the middle of the steps an interrupted
        // SYST, PWD or umask is sent again.
        next = RunPostLoginSteps();
        break;
    case kNeedPassword:
        if (proxyPending && m_firewallType == kProxyUserHostPortLogin)
            next = SendFirewallPassword(kFtpPass);
        else
            next = SendCredential(kCredentialPassword, kCompleteConnect);
        break;
    case kNeedAccount:
        if (proxyPending && m_firewallType == kProxyUserHostLogin)
            next = SendFirewallPassword(kFtpAcct);
        else
            next = SendCredential(kCredentialAccount, kCompleteConnect);
        break;
    case kFtpUserRefused:
    case kUserNotAllowed:
        next = ScheduleRetry(kRetryUser);
        break;
    case kFtpAccountRefused:
        m_session->ForgetCredentials();
        next = SendCredential(kCredentialUser, kCompleteConnect);
        break;
    case kFtpPasswordRefused:
        next = ScheduleRetry(kRetryPassword);
        break;
    default:
        // The control connection went while logging in: connect again.
        if (m_ftp && !m_ftp->IsConnected() && ScheduleRetry(kRetryConnect) == kStatusPending)
            next = kStatusPending;
        break;
    }
    if (next != kStatusPending)
        FinishConnect(next);
}

// Used when the server answers a later command by asking for a login. kNeedAccount sends the
// account alone; otherwise the exchange starts again from the user name. The completion records
// which operation was waiting.
void FtpConnection::LoginAgain(uint32_t status, Completion completion)
{
    uint32_t next;
    if (status == kNeedAccount) {
        m_session->ForgetAccountAsked();
        next = SendCredential(kCredentialAccount, completion);
    } else {
        next = SendCredential(kCredentialUser, completion);
    }
    if (next != kStatusPending)
        FinishConnect(next);
}

// Returns kStatusPending when a timer is running, with its number in m_reconnectPending. On any
// other result no retry will come, and the caller must end the connect itself.
uint32_t FtpConnection::ScheduleRetry(RetryKind kind)
{
    unsigned int timer = 0;
    if (kind != kRetryConnect) {
        // An authentication refusal (of the user name too) is never retried by
        // the loop, which could lock the account: only a new answer from the
        // user tries again.
        m_reconnectAttempts = 0;
        m_session->ForgetRefusedCredentials();
        if (!CanPrompt())
            return kind == kRetryUser ? kFtpUserRefused : kFtpPasswordRefused;
        uint32_t asked = m_session->PromptForUserName();
        if (asked != kStatusSuccess)
            return asked;
        timer = m_helper ? m_helper->StartTimer(1) : 0;
    } else {
        if (IsReconnectLimitReached()) {
            m_reconnectAttempts = 0;
            return kEngineRetriesUsedUp;
        }
        AnnounceRetryWait(uint32_t(RetryDelaySeconds()));
        timer = m_helper ? m_helper->StartTimer(uint32_t(RetryDelaySeconds())) : 0;
    }
    // A missing helper and a timer that did not start both give 0. The announced wait is then
    // withdrawn, as no timer would end it.
    if (timer == 0) {
        EndRetryWait();
        return kEngineFailure;
    }
    m_reconnectPending = timer;
    m_pending = Pending::Connect;
    return kStatusPending;
}

void FtpConnection::Reconnect()
{
    // Keeps a reference until the method returns, so the object outlives whatever FinishConnect
    // sets off.
    VUnknownPointer<Connection> hold = AddRefPointer<Connection>(this);
    ++m_reconnectAttempts;
    Status(kMsgEstablishing, m_session->GetHostName().GetString());
    uint32_t status;
    // After a refused user name or password the connection may still be up, and then the login
    // alone is repeated.
    if (m_ftp && m_ftp->IsConnected()) {
        m_pending = Pending::Connect;
        status = StartLogin();
    } else {
        m_pending = Pending::None;
        status = StartConnect();
        if (status == kStatusPending)
            m_pending = Pending::Connect;
    }
    if (status != kStatusPending)
        FinishConnect(status);
}

void FtpConnection::FinishConnect(uint32_t status)
{
    // Reconnect can arrive here with m_pending at None, so it is set before Complete runs.
    m_pending = Pending::Connect;
    Complete(status, nullptr);
}

bool FtpConnection::CanPrompt()
{
    IApp* app = GetApp();
    return app && app->CanPrompt();
}

// Post-login steps.

uint32_t FtpConnection::RunPostLoginSteps()
{
    m_pending = Pending::Connect;
    // Each turn moves on to further work, or returns with a command sent or a final status. A
    // reply handler calls ContinuePostLogin, which enters again at m_step. The order is commands,
    // system, features, UTF-8, mask, idle; "continue" goes to the loop, not the switch.
    for (;;) {
        switch (m_step) {
        case kStepCommands: {
            const VStringArray& commands = m_session->GetConfig()->m_postLoginCommands;
            if (m_postLoginIndex < size_t(commands.GetCount())) {
                // The index moves before the command is sent, so its reply leads to the next one.
                // With "A", "" and "B" the first pass sends A, the second skips the empty entry
                // and sends B, and the third goes on to kStepSystem.
                VString command = commands[uint32_t(m_postLoginIndex++)];
                if (command.IsEmpty())
                    continue;
                if (!IsSafeArgument(command.GetString()))
                    return kEngineInvalidArgument;
                return Run(Pending::Connect, [&] { return m_ftp->SendCommand(command.GetString()); });
            }
            m_step = kStepSystem;
            continue;
        }
        case kStepSystem: {
            OperatingSystem* os = m_session->GetRemoteOperatingSystem();
            // Type 0 is not known yet and is asked for with SYST, whose handler stores a type and
            // comes back to this step. A type without a listing parser then asks for the current
            // folder, and that handler moves the step on.
            if (m_session->GetOperatingSystemType() != 0) {
                if (os && os->HasListingParser()) {
                    std::string line = std::string("Remote operating system type is ") +
                                       GetOperatingSystemTypeName(m_session->GetOperatingSystemType()) + ".";
                    LogLine(line.c_str(), kFtpLogEngine, 1);
                    m_step = kStepFeatures;
                    continue;
                }
                Status(kMsgDeterminingSystem);
                return Run(Pending::Connect, [&] { return m_ftp->PrintDirectory(); });
            }
            Status(kMsgDeterminingSystem);
            return Run(Pending::Connect, [&] { return m_ftp->System(); });
        }
        case kStepFeatures:
            if (m_ftp->AreFeaturesKnown()) {
                m_step = kStepUtf8;
                continue;
            }
            Status(kMsgDeterminingFeatures);
            return Run(Pending::Connect, [&] { return m_ftp->Features(); });
        case kStepUtf8:
            // The step stays at kStepUtf8 while the command is out. Its reply leads back here,
            // where one of the two tests has to hold for the login to go on.
            if (!m_ftp->IsUtf8Announced() || m_ftp->IsUtf8InEffect()) {
                m_step = kStepMask;
                continue;
            }
            Status(kMsgDeterminingFeatures);
            return Run(Pending::Connect, [&] { return m_ftp->EnableUtf8(); });
        case kStepMask: {
            VString mask = m_session->GetFileCreationMask();
            if (mask.IsEmpty()) {
                m_step = kStepIdle;
                continue;
            }
            if (!IsSafeArgument(mask.GetString()))
                return kEngineInvalidArgument;
            Status(kMsgSettingMask);
            std::string text = std::string("umask ") + mask.GetString();
            return Run(Pending::Connect, [&] { return m_ftp->Site(text.c_str()); });
        }
        default:
            m_step = kStepIdle;
            return kStatusSuccess;
        }
    }
}

// The step's status matters only when the connection is gone; a step the server merely refused
// does not fail the connect.
void FtpConnection::ContinuePostLogin(uint32_t stepStatus)
{
    if (m_ftp && !m_ftp->IsConnected()) {
        // The control connection went during the steps (a time-out, a hang
        // up): a failed connect, retried as one.
        uint32_t lost = stepStatus ? stepStatus : uint32_t(kEngineNotConnected);
        // The value in lost is never 0: if the connection goes after a step that succeeded,
        // kEngineNotConnected is reported and not success.
        if (ScheduleRetry(kRetryConnect) != kStatusPending)
            FinishConnect(lost);
        return;
    }
    uint32_t status = RunPostLoginSteps();
    if (status != kStatusPending)
        FinishConnect(status);
}

void FtpConnection::OnEngineSystem(int type, uint32_t status)
{
    if (m_step != kStepSystem)
        return;
    if (status == kNotLoggedIn || status == kNeedAccount) {
        LoginAgain(status, kCompleteConnect);
        return;
    }
    // Only an answer tells the system; a lost connection asks again.
    if (m_ftp && !m_ftp->IsConnected()) {
        ContinuePostLogin(status);
        return;
    }
    // A SYST the server refuses or words oddly counts as UNIX.
    if (status != 0 || type == 0)
        type = 1;
    m_session->SetOperatingSystemType(type);
    OperatingSystem* os = m_session->GetRemoteOperatingSystem();
    // Without a parser the message waits until OnEngineCurrentDirectory has looked at the folder.
    if (os && os->HasListingParser())
        Status(kMsgSystemDetermined);
    ContinuePostLogin(status);
}

void FtpConnection::OnEngineFeatures()
{
    if (m_step != kStepFeatures)
        return;
    // Moved on whatever the answer was, so a server that gives no feature list is not asked again.
    m_step = kStepUtf8;
    ContinuePostLogin();
}

void FtpConnection::OnEngineUtf8Option()
{
    if (m_step != kStepUtf8)
        return;
    // A refused option made the engine forget the announcement.
    ContinuePostLogin();
}

// Serves three kinds of command, told apart by state: the proxy's OPEN, a post-login command and
// any other. OPEN is tested first, since with m_step at kStepCommands its reply would otherwise
// pass for a post-login command's.
void FtpConnection::OnEngineCommand(const std::string& lines, uint32_t status)
{
    if (m_pending == Pending::Connect && m_proxyLogin && !m_proxyLoginDone && m_firewallType == kProxyOpen) {
        OnProxyOpenReply(status);
        return;
    }
    if (m_pending == Pending::Connect && m_step == kStepCommands) {
        ContinuePostLogin(status);
        return;
    }
    Complete(status, lines.c_str());
}

void FtpConnection::OnEngineSite(const std::string& lines, uint32_t status)
{
    int step = m_step;
    // Cleared first, so that ContinuePostLogin ends the steps and does not send the mask again.
    // The branch for a repeated login puts it back.
    m_step = kStepIdle;
    if (step == kStepMask) {
        if (status == kNotLoggedIn || status == kNeedAccount) {
            m_step = kStepMask;
            LoginAgain(status, kCompleteConnect);
            return;
        }
        Status(kMsgMaskReplied);
        ContinuePostLogin(status);
        return;
    }
    Complete(status, lines.c_str());
}

void FtpConnection::OnEngineChangeDirectory(uint32_t status)
{
    if (status == kNotLoggedIn || status == kNeedAccount) {
        m_pending = Pending::Connect;
        LoginAgain(status, kCompleteChangeDirectory);
        return;
    }
    if (status == 0 && !m_pendingFolder.empty()) {
        // An absolute folder such as "/pub" can be recorded as it stands; from "pub" or ".." alone
        // the resulting folder is not known.
        OperatingSystem* os = m_session->GetRemoteOperatingSystem();
        if (os && os->IsAbsolutePath(m_pendingFolder.c_str()))
            m_currentFolder = m_pendingFolder.c_str();
    }
    m_pendingFolder.clear();
    Complete(status, nullptr);
}

void FtpConnection::OnEngineCurrentDirectory(uint32_t status, const std::string& path)
{
    if (m_pending == Pending::Connect && m_step == kStepSystem) {
        if (status == kNotLoggedIn || status == kNeedAccount) {
            LoginAgain(status, kCompleteCurrentDirectory);
            return;
        }
        if (status == 0) {
            DetectRemoteOperatingSystem(path.c_str());
            m_session->SetCurrentRemoteDirectory(path.c_str());
            if (m_sink)
                m_sink->OnConnectionReady(m_cookie, 1);
        } else {
            DetectRemoteOperatingSystem(nullptr);
        }
        Status(kMsgSystemDetermined);
        // Moved on even after a refusal; kStepSystem would otherwise ask for the folder again if
        // the type still has no parser.
        m_step = kStepFeatures;
        ContinuePostLogin(status);
        return;
    }
    if (status == kNotLoggedIn || status == kNeedAccount) {
        m_pending = Pending::Connect;
        LoginAgain(status, kCompleteCurrentDirectory);
        return;
    }
    OperatingSystem* os = m_session->GetRemoteOperatingSystem();
    if (status == 0 && os && os->IsAbsolutePath(path.c_str()))
        m_currentFolder = path.c_str();
    Complete(status, status == 0 ? path.c_str() : "");
}
