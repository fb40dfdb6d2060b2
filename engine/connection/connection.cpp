/*
 * Holds the state a server connection needs whatever its protocol: session, sink, timers, polled
 * folder watches, the listing being read and the names refused from it. Idle limit and retry wait
 * both start the helper's timer and end in OnTimer, which tells them apart by m_reconnectPending;
 * so Initialize, which makes the helper, has to come first. A retry runs from ScheduleReconnect
 * and AnnounceRetryWait through countdown ticks to OnTimer and Reconnect. Operations that depend
 * on the protocol only refuse or do nothing here.
 */
#include "engine/connection/connection.h"

#include <langinfo.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "config/model/global_config.h"
#include "config/model/server_wait.h"
#include "engine/base/app_services.h"
#include "engine/base/engine_status.h"
#include "engine/os/remote_os.h"
#include "engine/session/session.h"
#include "foundation/text/charset_conversion.h"
#include "foundation/time/time_functions.h"

namespace {
const uint32_t kMsgListedPathRefused = 0x613D00D3;
const uint32_t kMsgListedNameUnreadable = 0x613D0067;
const uint32_t kMsgListedNameFailed = 0x613D0068;
const uint32_t kMsgListedNameHoldsNul = 0x613D0143;
const uint32_t kMsgListedNulNameFailed = 0x613D0144;
const uint32_t kMsgListedPathSkipped = 0x613D00D4;
const uint32_t kMsgWaitingToRetry = 0x613D0016;   // "Waiting to retry connection..."

const uint32_t kNoCookie = 0xFFFFFFFFu;

GlobalConfig* AppGlobalConfig()
{
    IApp* app = GetApp();
    return app ? app->GetGlobalConfig() : nullptr;
}

}  // namespace

Connection::Connection()
    : m_sink(nullptr), m_cookie(kNoCookie), m_reconnectAttempts(0), m_reconnectPending(0), m_idleTimer(0),
      m_idleStart(time(nullptr)), m_unlimitedReconnects(false), m_listingPosition(0), m_listingComplete(false),
      m_listingStatus(0), m_activeWatches(0), m_lastSink(nullptr), m_lastCookie(kNoCookie), m_previousSink(nullptr),
      m_previousCookie(kNoCookie)
{
}

Connection::~Connection()
{
    // Reset drops only this object's reference. Should another be left, the helper lives on, so
    // its timers are stopped and its way back to this object is cut first.
    if (m_helper) {
        m_helper->StopTimer();
        m_helper->StopWatchTimer(nullptr);
        m_helper->StopCountdownTimer();
        m_helper->SetSink(nullptr);
        m_helper.Reset();
    }
    m_watches.clear();
    m_listing.clear();
    m_session.Reset();
}

// A second call keeps the helper it finds and only changes the session. The session is held even
// when the result is false.
bool Connection::Initialize(Session* session, VReportMessageParams* errors)
{
    m_session = AddRefPointer(session);
    if (m_helper == nullptr)
        m_helper = NewConnectionHelper(this);
    if (m_helper == nullptr) {
        if (errors)
            errors->Reset(kStatusNotStarted);
        return false;
    }
    return true;
}

// Ends the idle timer and any retry wait as well as the session, and sets the retry count back to
// 0. Sink, watches and listing stay, and a repeated call does no harm because each step accepts a
// state already cleared.
uint32_t Connection::Disconnect(bool)
{
    m_session.Reset();
    if (m_helper)
        m_helper->StopTimer();
    m_idleTimer = 0;
    m_reconnectPending = 0;
    m_reconnectAttempts = 0;
    EndRetryWait();
    m_currentFolder.Empty();
    return kStatusSuccess;
}

uint32_t Connection::AttachSession(Session* session)
{
    m_session = AddRefPointer(session);
    return kStatusSuccess;
}

// The caller receives a reference of its own; with a null `out` the entry is skipped. Entries stay
// in m_listing after they are read, only the position moves, so ListingHasRoom counts those
// already handed out too. Once the list is used up, pending means more may still arrive, until
// m_listingComplete is set.
uint32_t Connection::GetNextEntry(FileAttributes** out)
{
    if (m_listingPosition < m_listing.size()) {
        VUnknownPointer<FileAttributes> entry = m_listing[m_listingPosition++];
        if (out)
            *out = entry.Detach();
        return kStatusSuccess;
    }
    if (out)
        *out = nullptr;
    return m_listingComplete ? kEngineNoMoreEntries : kStatusPending;
}

uint32_t Connection::SendCommand(const char*)
{
    return kEngineFailure;
}

bool Connection::AddDirectoryWatch(const char* path, IConnectionWatchSink* sink, uint32_t cookie, uint32_t* handle,
                                   VReportMessageParams* errors)
{
    if (path == nullptr || sink == nullptr) {
        if (errors)
            errors->Reset(kEngineBadParameter);
        return false;
    }
    int32_t interval = GlobalWatchInterval();
    if (interval <= 0) {
        // Polling is switched off by the settings: the watch is not made, but the status tells the
        // caller that this is no error.
        if (errors)
            errors->Reset(kStatusSuccess);
        return false;
    }
    // Started before a record is taken, so a failure here leaves no half-made watch behind.
    if (m_helper == nullptr || !m_helper->StartWatchTimer(uint32_t(interval), errors))
        return false;
    // A slot emptied by RemoveDirectoryWatch is used again before the vector grows. The handle is
    // the slot's index with kPolledWatchBit added, which is how removal recognises it.
    size_t index = 0;
    while (index < m_watches.size() && m_watches[index].sink != nullptr)
        ++index;
    if (index == m_watches.size())
        m_watches.emplace_back();
    WatchRecord& record = m_watches[index];
    record.path = path;
    record.sink = AddRefPointer(sink);
    record.cookie = cookie;
    // Counts as a check just made: the first notification comes a full interval from now.
    record.lastCheck = Now();
    if (handle)
        *handle = uint32_t(index) | kPolledWatchBit;
    ++m_activeWatches;
    return true;
}

// The record is emptied, not erased, because the handles of later watches are indexes into the
// same vector. Removing a handle twice fails, as its slot no longer has a sink.
bool Connection::RemoveDirectoryWatch(uint32_t handle, VReportMessageParams* errors)
{
    uint32_t index = handle & ~kPolledWatchBit;
    if ((handle & kPolledWatchBit) == 0 || index >= m_watches.size() || m_watches[index].sink == nullptr) {
        if (errors)
            errors->Reset(kEngineBadParameter);
        return false;
    }
    WatchRecord& record = m_watches[index];
    record.path.Empty();
    record.sink.Reset();
    // The one timer serves all watches and stops with the last. Its result is returned, but the
    // watch is gone even when that is false.
    if (--m_activeWatches == 0 && m_helper)
        return m_helper->StopWatchTimer(errors);
    return true;
}

uint32_t Connection::PrepareDataChannel(uint32_t, IInternetAddress*)
{
    return kEngineFailure;
}

uint32_t Connection::SetOption(uint32_t, uintptr_t)
{
    return kStatusSuccess;
}

void Connection::SetAttributesBeforeClose(const uint64_t*, const char*) {}

bool Connection::ClosesBehindRequests()
{
    return false;
}

bool Connection::CloseAside(uint32_t)
{
    return false;
}

uint32_t Connection::GetBlocksPerBuffer()
{
    return 1;
}

bool Connection::OpenAhead(const char*, uint32_t, int32_t, const uint32_t*, size_t)
{
    return false;
}

// Gives the permission bits of the local file, or -1 when there is no path or stat fails. A mode
// of 0104755 gives 0755: file type and set-id bits are masked off.
int32_t Connection::CreationMode(const char* localPath)
{
    // Created no wider than the source, as scp and sftp create it.
    struct stat source;
    return localPath && *localPath && stat(localPath, &source) == 0 ? int32_t(source.st_mode & 0777) : -1;
}

bool Connection::HasRoomAhead() const
{
    return false;
}

uint32_t Connection::DropOpenedAhead()
{
    return kStatusSuccess;
}

void Connection::ForgetOpenedAhead(const char*) {}

void Connection::ForgetUsers()
{
    m_sink = m_lastSink = m_previousSink = nullptr;
    m_cookie = m_lastCookie = m_previousCookie = kNoCookie;
    m_currentFolder.Empty();
}

// Remembers the last two sinks that were set, apart from the current one. Setting A, then null,
// then B leaves B current and A as the previous one, since a null sink only ends the current use
// and does not shift the history.
void Connection::SetSink(IConnectionSink* sink, uint32_t cookie)
{
    if (sink) {
        m_previousSink = m_lastSink;
        m_previousCookie = m_lastCookie;
        m_lastSink = sink;
        m_lastCookie = cookie;
    }
    m_sink = sink;
    m_cookie = cookie;
}

bool Connection::GetPreviousSink(IConnectionSink** sink, uint32_t* cookie)
{
    if (sink)
        *sink = m_previousSink;
    if (cookie)
        *cookie = m_previousCookie;
    return m_previousSink != nullptr;
}

IOperatingSystem* Connection::GetOperatingSystem()
{
    return m_session ? m_session->GetOperatingSystem() : nullptr;
}

int32_t Connection::GetOperatingSystemType()
{
    return m_session ? m_session->GetOperatingSystemType() : 0;
}

// The start of the idle time is noted even when nothing is armed, so RestartIdleTimer can measure
// from it if a time-out is configured later.
unsigned int Connection::StartIdleTimer()
{
    m_idleStart = Now();
    int32_t timeout = GlobalIdleTimeout();
    // No time-out configured: nothing to arm.
    if (timeout <= 0 || m_helper == nullptr)
        return 0;
    m_idleTimer = m_helper->StartTimer(uint32_t(timeout));
    return m_idleTimer;
}

void Connection::StopIdleTimer()
{
    if (m_helper)
        m_helper->StopTimer();
    m_idleTimer = 0;
}

// Arms the timer for what is left of the idle time, or returns false once it is over. With a limit
// of 300 and 120 seconds gone it runs 180 more; at exactly 300 it runs 1 more. A clock set back
// gives a negative elapsed time, which counts as 0.
bool Connection::RestartIdleTimer()
{
    int32_t timeout = GlobalIdleTimeout();
    if (timeout <= 0)
        return true;
    int64_t elapsed = Now() - m_idleStart;
    if (elapsed > timeout)
        return false;
    // Whole seconds: a rest of 0 would spin on an immediate timer until the
    // clock's second turns.
    int64_t rest = timeout - (elapsed > 0 ? elapsed : 0);
    if (m_helper)
        m_idleTimer = m_helper->StartTimer(uint32_t(rest > 0 ? rest : 1));
    return true;
}

void Connection::OnTimer(unsigned int id)
{
    if (m_reconnectPending != 0 && id == m_reconnectPending) {
        // Cleared before Reconnect, which may schedule the next retry and store a new id here.
        m_reconnectPending = 0;
        EndRetryWait();
        if (m_session)
            Reconnect();
        return;
    }
    // The limit is read again at the tick: if it was raised from 60 to 100 seconds meanwhile, the
    // timer runs another 40 instead of ending the connection.
    m_idleTimer = 0;
    if (!RestartIdleTimer())
        OnIdleTimeout();
}

void Connection::OnHelperEvent() {}

void Connection::CompleteCloseFile()
{
    if (m_sink)
        m_sink->OnCloseFileComplete(m_cookie, kStatusSuccess);
}

void Connection::PollDirectoryWatches()
{
    int32_t interval = GlobalWatchInterval();
    // A notification may add or remove watches: the count is read afresh.
    for (size_t index = 0; index < m_watches.size(); ++index) {
        // The record may go during the call; the sink stays alive for it.
        VUnknownPointer<IConnectionWatchSink> sink = m_watches[index].sink;
        if (sink == nullptr)
            continue;
        int64_t now = Now();
        // While a sink does not want polling its check time moves along, so it waits a full
        // interval after it wants polling again.
        if (!sink->WantsPolling()) {
            m_watches[index].lastCheck = now;
            continue;
        }
        if (now - m_watches[index].lastCheck < interval)
            continue;
        // Time and cookie are settled before the call, as the sink may add a watch and move the
        // vector's records, or remove this one.
        m_watches[index].lastCheck = now;
        uint32_t cookie = m_watches[index].cookie;
        sink->OnDirectoryChanged(uint32_t(index), kWatchChangePoll, nullptr, nullptr, cookie, 0);
    }
}

void Connection::Reconnect() {}

void Connection::OnIdleTimeout() {}

// A negative maximum means no limit, while 0 allows no retry at all, as 0 attempts already reach
// it.
bool Connection::IsReconnectLimitReached() const
{
    if (m_unlimitedReconnects)
        return false;
    int maximum = RetryAttemptsAllowed();
    if (maximum < 0)
        return false;
    return m_reconnectAttempts >= maximum;
}

// Without an application configuration the value comes from the free function of the same name.
int Connection::RetryAttemptsAllowed()
{
    GlobalConfig* global = AppGlobalConfig();
    return global ? global->GetRetryAttempts() : ::GetRetryAttempts();
}

int Connection::RetryDelaySeconds()
{
    GlobalConfig* global = AppGlobalConfig();
    int delay = global ? global->GetRetryDelay() : ::GetRetryDelay();
    return delay > 0 ? delay : 0;
}

// The first attempt is not a retry: 3 retries make 4 attempts. -1 stands for no limit.
int Connection::ConnectAttemptsAllowed()
{
    int retries = RetryAttemptsAllowed();
    return retries < 0 ? -1 : retries + 1;
}

// Gives "attempt 2 of 4" when 3 retries are allowed, and just "attempt 2" when there is no limit.
VString Connection::DescribeConnectAttempt() const
{
    std::string text = "attempt " + std::to_string(ConnectAttempt());
    int allowed = m_unlimitedReconnects ? -1 : ConnectAttemptsAllowed();
    if (allowed > 0)
        text += " of " + std::to_string(allowed);
    return VString(text.c_str());
}

// Puts the attempt in front of a closing period: "Login failed." becomes "Login failed (attempt 2
// of 4)." Without a period it goes at the end.
std::string Connection::NameConnectAttempt(const std::string& line, const VString& attempt)
{
    if (attempt.IsEmpty())
        return line;
    size_t stop = !line.empty() && line.back() == '.' ? line.size() - 1 : line.size();
    return line.substr(0, stop) + " (" + attempt.GetString() + ")" + line.substr(stop);
}

// Builds a line such as "Attempt 1 of 4 to connect to host failed: Connection refused.  Next
// attempt in 5 seconds." `begins` is true only during the first notification of a wait, sent by
// AnnounceRetryWait, so a sink can tell it from the countdown's updates.
VString Connection::DescribeRetryWait(const char* host, bool* begins)
{
    if (begins)
        *begins = m_retryWaitBegins;
    std::string attempt = DescribeConnectAttempt().GetString();
    if (!attempt.empty())
        attempt[0] = 'A';
    VString reason;
    GetLastErrorText(reason);
    reason.TrimLeft();
    reason.TrimRight();
    // The sentence adds its own period after the reason.
    reason.TrimRight('.');
    // During a wait the countdown's current second is named, otherwise the configured delay.
    int delay = m_retrySecondsShown >= 0 ? m_retrySecondsShown : RetryDelaySeconds();
    std::string text = attempt + " to connect to " + (host ? host : "") + " failed" +
                       (reason.IsEmpty() ? std::string() : std::string(": ") + reason.GetString()) +
                       ".  Next attempt in " + std::to_string(delay) + (delay == 1 ? " second." : " seconds.");
    return VString(text.c_str());
}

// The attempt is counted only once its timer runs. The limit is not looked at here: that is what
// IsReconnectLimitReached is for.
bool Connection::ScheduleReconnect()
{
    if (m_helper == nullptr)
        return false;
    unsigned int id = m_helper->StartTimer(uint32_t(RetryDelaySeconds()));
    if (id == 0)
        return false;
    m_reconnectPending = id;
    ++m_reconnectAttempts;
    return true;
}

void Connection::AnnounceRetryWait(uint32_t seconds)
{
    // Deadline, seconds and flag are set before the notification, because a sink that calls
    // DescribeRetryWait from it reads them.
    m_retryDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    m_retrySecondsShown = int(seconds);
    m_retryWaitBegins = true;
    VReportMessageParams waiting(kMsgWaitingToRetry);
    NotifyStatus(&waiting);
    m_retryWaitBegins = false;
    // The sink may have stopped the connection: only a wait still running
    // is counted down.
    if (seconds > 1 && m_retrySecondsShown >= 0 && m_helper)
        m_helper->StartCountdownTimer();
}

// -1 marks that no wait is being shown. The retry timer itself is not touched; Disconnect stops
// that separately.
void Connection::EndRetryWait()
{
    m_retrySecondsShown = -1;
    if (m_helper)
        m_helper->StopCountdownTimer();
}

void Connection::OnCountdownTimer()
{
    if (m_retrySecondsShown < 0) {
        EndRetryWait();
        return;
    }
    // Rounded: a tick a little early or late still names its own second.
    int64_t leftMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_retryDeadline - std::chrono::steady_clock::now())
            .count();
    // 3960 ms and 4460 ms left both give 4, and below 500 ms gives 0. The steady clock keeps a
    // change of the system time out of the count.
    int left = int((leftMs + 500) / 1000);
    if (left <= 0) {
        // The attempt itself is due: its own lines follow.
        if (m_helper)
            m_helper->StopCountdownTimer();
        return;
    }
    // Two ticks within the same rounded second send one notification.
    if (left == m_retrySecondsShown)
        return;
    m_retrySecondsShown = left;
    VReportMessageParams waiting(kMsgWaitingToRetry);
    NotifyStatus(&waiting);
}

// False as well when the current folder is not known or there is no session to supply an operating
// system, whose own path comparison decides.
bool Connection::IsCurrentDirectory(const char* path)
{
    if (m_currentFolder.IsEmpty())
        return false;
    IOperatingSystem* os = GetOperatingSystem();
    return os && path && os->PathsEqual(m_currentFolder.GetString(), path, true);
}

// Chooses the listing parser once; a later call leaves the chosen one alone. The server's text is
// tried first, then the initial folder, then the last one, and "/" when none of them settled it.
void Connection::DetectRemoteOperatingSystem(const char* text)
{
    if (m_session == nullptr)
        return;
    OperatingSystem* os = m_session->GetRemoteOperatingSystem();
    if (os == nullptr || os->HasListingParser())
        return;
    if (text && os->SelectListingParser(text))
        return;
    VString initial = m_session->GetInitialRemoteDirectory();
    if (!initial.IsEmpty() && os->SelectListingParser(initial.GetString()))
        return;
    VString last = m_session->GetLastDirectory();
    if (!last.IsEmpty() && os->SelectListingParser(last.GetString()))
        return;
    os->SelectListingParser("/");
}

void Connection::NotifyStatus(VReportMessageParams* message)
{
    if (m_sink)
        m_sink->OnStatusMessage(ReportCookie(), message);
}

void Connection::NotifyLog(const LogTextItem* items, unsigned int count)
{
    if (m_sink)
        m_sink->OnLogText(ReportCookie(), items, count);
}

// The item only points at `text`, which therefore has to last until the sink returns.
void Connection::LogLine(const char* text, uint32_t kind, uint32_t level)
{
    LogTextItem item;
    item.Set(text, uint32_t(text ? strlen(text) : 0), kind, level);
    NotifyLog(&item, 1);
}

// True means that the entry was refused, logged and noted for TakeRefusedNames. The encoding is
// tested first, so a name that is unreadable and also holds a '/' is reported as unreadable.
bool Connection::RefuseListedName(const char* name)
{
    if (name == nullptr)
        return false;
    if (!IsLocaleText(name, strlen(name))) {
        RefuseUnreadableName(name);
        return true;
    }
    // A listed name is a single path component; with a '/' in it, it would name something in
    // another folder.
    if (strchr(name, '/') == nullptr)
        return false;
    VReportMessageParams line(kMsgListedPathRefused);
    line.AddArgument(name);
    LogLine(line.GetOneLineTextTrimmed(), kLogTextEngine, 1);
    VReportMessageParams reason(kMsgListedPathSkipped);
    m_refusedNames.push_back({VString(name), false, reason.GetOneLineTextTrimmed()});
    return true;
}

// Takes a std::string because the name may contain a NUL, which a C string would end at. The
// escaped form goes into both the log line and the refused list.
void Connection::RefuseUnreadableName(const std::string& name)
{
    // Its bytes as such would not print either: each one outside ASCII
    // text is shown as \xHH.
    std::string shown;
    for (unsigned char c : name) {
        // The bytes 61 E9 are shown as "a\xE9". A backslash is escaped too, as \x5C, so an escape
        // cannot be confused with the same characters in a name.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            shown += char(c);
        } else {
            char escape[5];
            snprintf(escape, sizeof escape, "\\x%02X", c);
            shown += escape;
        }
    }
    // A NUL would cut the name short where it is used as a path: another
    // item's name, whatever the locale.
    bool nul = name.find('\0') != std::string::npos;
    VReportMessageParams line(nul ? kMsgListedNameHoldsNul : kMsgListedNameUnreadable);
    line.AddArgument(shown.c_str());
    // Only the message about an unreadable name takes the locale's character set as a second
    // argument.
    if (!nul)
        line.AddArgument(nl_langinfo(CODESET));
    LogLine(line.GetOneLineTextTrimmed(), kLogTextEngine, 1);
    VReportMessageParams reason(nul ? kMsgListedNulNameFailed : kMsgListedNameFailed);
    m_refusedNames.push_back({VString(shown.c_str()), true, reason.GetOneLineTextTrimmed()});
}

// The swap empties the member, so a refused name is handed out once. ResetListing does not drop
// these names: they wait here until taken.
std::vector<Connection::RefusedName> Connection::TakeRefusedNames()
{
    std::vector<RefusedName> names;
    names.swap(m_refusedNames);
    return names;
}

bool Connection::WantsLogLevel(uint32_t level)
{
    return m_sink && m_sink->KeepsLogLevel(m_cookie, level);
}

NetworkConnectionManager* Connection::GetConnectionManager() const
{
    return m_session ? m_session->GetConnectionManager() : nullptr;
}

SessionConfig* Connection::GetSessionConfig() const
{
    return m_session ? m_session->GetConfig() : nullptr;
}

int64_t Connection::Now() const
{
    return int64_t(time(nullptr));
}

// One bound shared by every connection.
size_t Connection::s_listingEntryBound = 2000000;

void Connection::ResetListing()
{
    m_listing.clear();
    m_listingPosition = 0;
    m_listingComplete = false;
    m_listingStatus = 0;
    // Cleared with the rest, so the next listing that is cut logs its own line.
    m_listingCut = false;
}

// `alsoHeld` counts entries the caller holds outside m_listing. With 1999990 listed, 9 more held
// still leave room and 10 do not. Only the first refusal of a listing is logged.
bool Connection::ListingHasRoom(size_t alsoHeld)
{
    if (m_listing.size() + alsoHeld < s_listingEntryBound)
        return true;
    if (!m_listingCut) {
        m_listingCut = true;
        VString line;
        line.FormatMessage("The listing stops at %1!s! entries, the most one listing may hold; the rest of the folder "
                           "is left out.",
                           std::to_string(s_listingEntryBound).c_str());
        LogLine(line.GetString(), kLogTextEngine, 1);
    }
    return false;
}

// A cut listing must not pass for a complete one: success turns into a failure whose message
// ListingHasRoom has already logged. Other statuses pass unchanged.
uint32_t Connection::ListingEndStatus(uint32_t status) const
{
    return m_listingCut && status == kStatusSuccess ? kEngineFailureReported : status;
}

// 0 without a configuration, which the idle timer's methods take as no time-out.
int32_t Connection::GlobalIdleTimeout()
{
    GlobalConfig* global = AppGlobalConfig();
    return global ? global->GetConnectionIdleTimeout() : 0;
}

int32_t Connection::ServerWaitTimeout() { return ServerWaitSeconds(AppGlobalConfig()); }

int32_t Connection::GlobalWatchInterval()
{
    GlobalConfig* global = AppGlobalConfig();
    return global ? global->GetDirectoryWatchInterval() : 0;
}

void ReleaseConnection(Connection*& connection)
{
    // Takes over the caller's reference and clears the caller's pointer before anything else runs,
    // so code reached from the calls below does not find a connection that is ending.
    VUnknownPointer<Connection> held(connection);
    connection = nullptr;
    if (held == nullptr)
        return;
    // Removed before Disconnect, so that the former sink is not told about it.
    held->SetSink(nullptr, kNoCookie);
    held->Disconnect(true);
}

// Gives type letter, permissions, size, local time and name, followed by " (S)"; a null argument
// gets its placeholder, or nothing for the name. The type bits are tested in order, so an entry
// marked as both file and link shows '-'.
VString FormatListingEntryForLog(const char* name, uint32_t typeBits, const char* permissions, const uint64_t* size,
                                 const uint64_t* modificationTime)
{
    // One line per listed entry: built directly, as the message formatter
    // costs more than the listing itself on a big folder.
    char type = (typeBits & FileAttributes::kRegularFile) ? '-'
                : (typeBits & FileAttributes::kFolder)    ? 'd'
                : (typeBits & FileAttributes::kLink)      ? 'l'
                                                          : '?';
    char sizeText[32] = "<no size>";
    if (size) {
        // "%8llu": the digits, right-aligned in eight places.
        char digits[24];
        // The digits are written from the end backwards, and the loop runs at least once so that 0
        // gives "0". A 64-bit number has at most 20 digits, which fit.
        char* at = digits + sizeof digits;
        uint64_t left = *size;
        do {
            *--at = char('0' + left % 10);
            left /= 10;
        } while (left != 0);
        size_t count = size_t(digits + sizeof digits - at);
        // 1234 gets four spaces in front; a size of more than eight digits is not cut and just
        // makes the line wider.
        size_t pad = count < 8 ? 8 - count : 0;
        memset(sizeText, ' ', pad);
        memcpy(sizeText + pad, at, count);
        sizeText[pad + count] = '\0';
    }
    // The entries of a folder often share their time: it is broken down
    // once for a run of them.
    thread_local time_t shownSeconds = 0;
    // False until a time has been converted, and again after a failed conversion: the entry then
    // keeps its placeholder and the next one tries anew.
    thread_local bool shown = false;
    thread_local char shownText[64];
    char timeText[64] = "<no date/time>";
    if (modificationTime) {
        time_t seconds = time_t(FileTicksToUnix(*modificationTime));
        if (!shown || seconds != shownSeconds) {
            struct tm local;
            char buffer[64];
            shown = localtime_r(&seconds, &local) &&
                    strftime(buffer, sizeof buffer, "%a %d-%b-%Y %H:%M:%S", &local) > 0;
            if (shown)
                memcpy(shownText, buffer, sizeof buffer);
            shownSeconds = seconds;
        }
        if (shown)
            memcpy(timeText, shownText, sizeof shownText);
    }
    std::string line(1, type);
    line.reserve(96);
    line += permissions ? permissions : "<no perms>";
    line += ' ';
    line += sizeText;
    line += ' ';
    line += timeText;
    line += ' ';
    line += name ? name : "";
    line += " (S)";
    return VString(line.c_str(), int(line.size()), kStringNormal);
}
