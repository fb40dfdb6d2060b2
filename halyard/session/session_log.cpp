/*
 * Writes a session's text or raw bytes to a log file and changes files when the day changes.
 * Configure comes before Open, because prompting, custom texts and the daily name use the host,
 * session and port it stores. Open settles the name, creates the folder and tries one or more
 * names. The text and raw writers first call CheckNewDay, which may run Open again, and then end
 * in WriteOutput; a failed write makes later ones return early. The prompt, error box and clock
 * are shared by all logs.
 */
#include "halyard/session/session_log.h"

#include <cstdio>

#include "config/model/global_config.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/path_macros.h"
#include "foundation/files/paths.h"
#include "foundation/reports/message_box.h"
#include "foundation/reports/report_router.h"
#include "foundation/text/utf8_strings.h"

namespace Halyard {

namespace {

const uint32_t kMsgSaveAs = 0x61000161u;             // "Save As"
const uint32_t kMsgSelectLogFile = 0x61000164u;      // "Select Log File For %1"
// Log files may hold whatever was typed or shown, passwords included.
const int32_t kLogFileMode = 0600;
const int32_t kLogFolderMode = 0700;
const int32_t kReportTopic = 0;

void MessageBoxWithoutParent(const char* text)
{
    VMessageBoxNoParent(text, kMessageBoxOk | kMessageBoxWarning, nullptr);
}

SessionLog::FileNamePrompt g_prompt = nullptr;
SessionLog::ErrorBox g_errorBox = MessageBoxWithoutParent;
SessionLog::Clock g_clock = GetLocalSystemTime;

VString SafeValue(const VString& value)
{
    VString safe = value;
    safe.Replace('/', '_');
    return safe;
}

// The one-line text of a system error, empty for none.
VString ErrorText(uint32_t error)
{
    if (error == 0)
        return VString();
    return VString(MakeReportMessage(error).GetOneLineTextTrimmed());
}

// Where the last component of a path has its last '.', or -1.
int ExtensionDot(const VString& path)
{
    int dot = path.ReverseFind('.');
    int slash = path.ReverseFind('/');
    return dot > slash ? dot : -1;
}

// "/logs/s.log" with 2 is "/logs/s_2.log"; "/logs.d/s" is "/logs.d/s_2".
VString NumberedName(const VString& name, int counter)
{
    char number[16];
    snprintf(number, sizeof number, "_%d", counter);
    int dot = ExtensionDot(name);
    if (dot < 0)
        return name + number;
    return name.Left(dot) + number + name.Mid(dot);
}

}  // namespace

VString ExpandLogPattern(const VString& pattern, const VString& host, const VString& session,
                         const VSystemTime* time, uint32_t port)
{
    // A caller that passes its own time gets a name matching the day it has just tested, even if
    // midnight falls in between.
    VSystemTime now;
    if (time)
        now = *time;
    else
        g_clock(&now);
    return ExpandPathMacros(pattern, SafeValue(host).GetString(), SafeValue(session).GetString(), &now, port);
}

SessionLog::FileNamePrompt SessionLog::SetFileNamePrompt(FileNamePrompt prompt)
{
    FileNamePrompt old = g_prompt;
    g_prompt = prompt;
    return old;
}

// Null restores the default here and in SetClock, so both pointers can be called untested. The
// prompt may be null and is tested before use.
SessionLog::ErrorBox SessionLog::SetErrorBox(ErrorBox box)
{
    ErrorBox old = g_errorBox;
    g_errorBox = box ? box : MessageBoxWithoutParent;
    return old;
}

SessionLog::Clock SessionLog::SetClock(Clock clock)
{
    Clock old = g_clock;
    g_clock = clock ? clock : GetLocalSystemTime;
    return old;
}

SessionLog::SessionLog() = default;

SessionLog::~SessionLog() = default;

void SessionLog::Configure(const VString& connectText, const VString& disconnectText, const VString& eachLineText,
                           const VString& host, const VString& session, uint32_t port, bool onlyCustom,
                           const VString& namePattern, bool newFileAtMidnight)
{
    connectText_ = connectText;
    disconnectText_ = disconnectText;
    eachLineText_ = eachLineText;
    host_ = host;
    session_ = session;
    port_ = (uint16_t)port;
    onlyCustom_ = onlyCustom;
    namePattern_ = namePattern;
    namePattern_.TrimLeft();
    namePattern_.TrimRight();
    newFileAtMidnight_ = newFileAtMidnight;
}

// kStartedByRawCommand is not among these; a caller that wants it has to add it.
uint32_t SessionLog::MakeFlags(bool append, bool raw, bool prompt, bool multipleSessions, bool genericWrite)
{
    return (append ? kAppend : 0) | (raw ? kRaw : 0) | (prompt ? kPrompt : 0) |
           (multipleSessions ? kMultipleSessions : 0) | (genericWrite ? kGenericWrite : 0);
}

bool SessionLog::Open(const VString& name, uint32_t flags, bool* cancelled, bool uniqueNameWhenInUse,
                      bool titleWithSession, bool reportErrors)
{
    // Stored before anything is tried, since AskForName, OpenOne and a later change of day read
    // these members rather than the arguments.
    flags_ = flags;
    fileName_ = name;
    uniqueName_ = uniqueNameWhenInUse;
    reportErrors_ = reportErrors;
    // Text goes out as UTF-8 without a byte order mark.
    file_.reset(new VFile);
    file_->SetPermissions(VFilePermissions(kLogFileMode));
    // What a link or another user's file at the name points at is not ours
    // to append a session to.
    file_->SetFlags(kFlagsUserNamedFile);
    if (cancelled)
        *cancelled = false;

    // A prompt flag asks even when a name was given, and that name is then the suggestion.
    if ((fileName_.IsEmpty() || (flags_ & kPrompt)) && !AskForName(fileName_, titleWithSession, cancelled))
        return false;

    // Share mode 0 asks for exclusive use; a file held by another shows up as the sharing
    // violation OpenNumbered looks for.
    file_->SetShareMode(0);
    fileName_.TrimLeft();
    fileName_.TrimRight();
    // Kept trimmed and without a number, because CheckNewDay compares the new day's name with it.
    // fileName_ may by then end in "_1".
    baseName_ = fileName_;
    uint32_t error = 0;
    VString folder = GetParentFolder(fileName_);
    VFilePermissions folderMode(kLogFolderMode);
    // The error is read right after the call that failed and put back at the end, as the message
    // and its box may change it.
    if (!folder.IsEmpty() && !CreateDirectoryTree(folder, &folderMode))
        error = GetErrno();
    else if (OpenNumbered(fileName_)) {
        // Set only on success; this is the day that CheckNewDay compares with.
        g_clock(&openedTime_);
        return true;
    } else
        error = GetErrno();

    if (reportErrors_) {
        VReportMessageParams message(kMsgLogOpenFailed);
        message.AddArgument(fileName_.GetString());
        message.AddTextArgument(ErrorText(error).GetString());
        g_errorBox(message.GetText());
    }
    SetErrno(error);
    return false;
}

bool SessionLog::AskForName(VString& name, bool titleWithSession, bool* cancelled)
{
    if (name.IsEmpty()) {
        GlobalConfig* global = GetGlobalConfig();
        VString pattern = global ? global->GetText("Terminal Log File") : VString();
        name = ExpandLogPattern(pattern, host_, session_, nullptr, 0);
    }
    VReportMessageParams title(titleWithSession ? kMsgSelectLogFile : kMsgSaveAs);
    if (titleWithSession)
        title.AddArgument(session_.GetString());
    VString chosen;
    if (!g_prompt || !g_prompt(VString(title.GetOneLineTextTrimmed()), name, &chosen)) {
        if (cancelled)
            *cancelled = true;
        return false;
    }
    VSystemTime now;
    g_clock(&now);
    // When the choice matches the suggestion, neither the name nor the stored setting changes. A
    // different choice gets ".log" if it has no extension, so "/logs/today" becomes
    // "/logs/today.log", and becomes the global setting.
    if (!ExpandedPathEquals(name, chosen, SafeValue(host_).GetString(), SafeValue(session_).GetString(), &now)) {
        name = chosen;
        if (ExtensionDot(name) < 0)
            name += ".log";
        if (GlobalConfig* global = GetGlobalConfig())
            global->SetText("Terminal Log File", name.GetString());
    }
    return true;
}

bool SessionLog::OpenNumbered(const VString& name)
{
    // A number found earlier is tried first, so a log that had to use "_2" starts with "_2" on the
    // next day as well.
    if (OpenOne(suffixCounter_ ? NumberedName(name, suffixCounter_) : name))
        return true;
    if (!uniqueName_ || GetErrno() != kErrorSharingViolation)
        return false;
    // Counting restarts at 1: with "s.log" and "s_1.log" in use, "s_2.log" is opened. Any error
    // other than a sharing violation ends the search. `name` may be fileName_ itself, which
    // OpenOne changes only on success, so numbers do not pile up.
    suffixCounter_ = 0;
    while (GetErrno() == kErrorSharingViolation) {
        ++suffixCounter_;
        if (OpenOne(NumberedName(name, suffixCounter_)))
            return true;
    }
    return false;
}

bool SessionLog::OpenOne(const VString& name)
{
    unsigned access = (flags_ & kGenericWrite) ? kAccessWrite : kAccessAppendData;
    // Without the append flag an existing log is emptied on opening.
    unsigned disposition = (flags_ & kAppend) ? kOpenAlways : kCreateAlways;
    if (!file_->Open(name.GetString(), access, disposition))
        return false;
    // Positioned writes would start over the old log: append means at its end,
    // for the raw log too.
    if ((flags_ & kAppend) && (flags_ & kGenericWrite))
        file_->Seek(0, SEEK_END);
    fileName_ = name;
    return true;
}

VString SessionLog::ExpandCustom(const VString& text) const
{
    return ExpandLogPattern(text, host_, session_, nullptr, port_);
}

void SessionLog::WriteCustomMessage(const VString& text)
{
    if (IsRaw() || text.IsEmpty())
        return;
    // Must be set before WriteText, which would otherwise drop the message when only custom texts
    // are logged. WriteText clears it again.
    customPending_ = true;
    VUnicodeString line(ExpandCustom(text) + "\r\n");
    WriteText(line.GetString(), line.GetLength());
}

void SessionLog::WriteText(const wchar_t* text, int length)
{
    if (failed_ || !file_)
        return;
    // This may replace file_ or fail while writing its notice, hence the second look at failed_.
    CheckNewDay();
    if (failed_)
        return;
    VUnicodeString output;
    bool eachLine = !eachLineText_.IsEmpty() && atLineStart_;
    if (eachLine)
        output = VUnicodeString(ExpandCustom(eachLineText_));
    // With a line prefix of "> " and the text "abc\r\n", the log gets "> abc\r\n", or just ">
    // \r\n" when only custom texts are wanted.
    if (onlyCustom_ && !customPending_) {
        if (eachLine)
            output += L"\r\n";
    } else {
        output += VUnicodeString(text, length, kStringNormal);
    }
    // Each call counts as a finished line unless ClearLineStart follows.
    atLineStart_ = true;
    customPending_ = false;
    if (output.IsEmpty())
        return;
    WriteOutput(nullptr, 0, &output);
}

void SessionLog::WriteText(const std::u32string& text)
{
    // Copies one code point into one wchar_t, which relies on the 32-bit wchar_t of Linux.
    std::wstring wide(text.begin(), text.end());
    WriteText(wide.c_str(), (int)wide.size());
}

void SessionLog::WriteLine(const std::u32string& row, bool continues)
{
    // The order matters, as WriteText sets the line start again. A wrapped "abc" followed by "de"
    // becomes "abcde\r\n" with one prefix.
    WriteText(continues ? row : row + U"\r\n");
    if (continues)
        ClearLineStart();
}

void SessionLog::WriteRaw(const uint8_t* bytes, int length)
{
    if (failed_ || !file_)
        return;
    CheckNewDay();
    if (failed_ || length <= 0)
        return;
    WriteOutput(bytes, (unsigned)length, nullptr);
}

bool SessionLog::WriteOutput(const void* data, unsigned length, const VUnicodeString* text)
{
    bool ok;
    // A non-null `text` wins, and `data` and `length` are then ignored.
    if (text) {
        VString utf8 = UnicodeToUtf8(text->GetString(), (size_t)text->GetLength());
        int written = 0;
        ok = file_->Write(utf8.GetString(), (unsigned)utf8.GetLength(), &written);
    } else {
        int written = 0;
        ok = file_->Write(data, length, &written) && written == (int)length;
    }
    if (!ok)
        ReportWriteFailure(GetErrno());
    return ok;
}

void SessionLog::ReportWriteFailure(uint32_t error)
{
    // Set even when nothing is reported. Later writes stop at this flag, so a full disk gives one
    // message, not one per line.
    failed_ = true;
    if (!reportErrors_)
        return;
    VReportMessageParams message(kMsgLogWriteFailed);
    message.AddArgument(fileName_.GetString());
    message.AddTextArgument(ErrorText(error).GetString());
    ReportMessage(kReportTopic, message);
}

void SessionLog::CheckNewDay()
{
    if (!newFileAtMidnight_)
        return;
    VSystemTime now;
    g_clock(&now);
    if (now.wDay == openedTime_.wDay)
        return;
    VString name = ExpandLogPattern(namePattern_, host_, session_, &now, port_);
    VString trimmed = name;
    trimmed.TrimLeft();
    trimmed.TrimRight();
    // A pattern without the day gives the same name: reopening it would cut
    // a log that is not appended to. Keep writing where we are.
    if (trimmed == baseName_) {
        // Moving the day forward spares the expansion on every further write today.
        openedTime_ = now;
        return;
    }
    // Open replaces file_, so the old file is kept aside and can take over again if the new one
    // fails. The prompt flag is removed below so that no dialog appears in the middle of a write.
    std::unique_ptr<VFile> old = std::move(file_);
    VString oldName = fileName_, oldBase = baseName_;
    if (Open(name, flags_ & ~kPrompt, nullptr, uniqueName_, false, true))
        return;
    file_ = std::move(old);
    fileName_ = oldName;
    baseName_ = oldBase;
    // Without this, each write of the day would try the failing name again.
    openedTime_ = now;
    // Lets the notice through even when only custom texts are logged.
    customPending_ = true;
    VReportMessageParams message(kMsgLogRotateFailed);
    message.AddArgument(name.GetString());
    VString text(message.GetText());
    if (IsRaw()) {
        WriteOutput(text.GetString(), (unsigned)text.GetLength(), nullptr);
    } else {
        VUnicodeString wide(text);
        bool midnight = newFileAtMidnight_;
        newFileAtMidnight_ = false;   // no second check from inside
        WriteText(wide.GetString(), wide.GetLength());
        // Switched on again, so the next change of day makes a new attempt.
        newFileAtMidnight_ = midnight;
    }
}

}  // namespace Halyard
