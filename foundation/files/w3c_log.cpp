#include "foundation/files/w3c_log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/text/circular_string_cache.h"
#include "foundation/files/directory.h"
#include "foundation/addresses/internet_address.h"
#include "foundation/text/istring.h"
#include "foundation/reports/log_event.h"
#include "foundation/files/paths.h"
#include "foundation/base/platform_utils.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/time/time_functions.h"

namespace {

const int32_t kTopicSevere = 0;
const int32_t kTopicInformational = 2;

// Log files may hold user names and paths: private to the user.
const int32_t kLogFileMode = 0600;

struct tm LocalNow()
{
    time_t now = time(nullptr);
    struct tm parts;
    localtime_r(&now, &parts);
    return parts;
}

VString FormatTm(const struct tm& parts, const char* format)
{
    char buffer[256];
    size_t n = strftime(buffer, sizeof buffer, format, &parts);
    return VString(buffer, (int)n, kStringNormal);
}

// Takes over the caller's reference to `address`.
void AddressFields(IInternetAddress* address, VUnicodeString& ip, VUnicodeString& port)
{
    VUnknownPointer<IInternetAddress> held(address);
    ip.Empty();
    port.Empty();
    if (!address)
        return;
    ip = address->GetAddressText(false);
    port.FormatMessage(L"%1!hu!", (unsigned)address->GetPort());
}

}  // namespace

VUnicodeString EscapeW3CField(const VUnicodeString& field)
{
    VUnicodeString out;
    for (int i = 0; i < field.GetLength(); ++i) {
        wchar_t c = field[i];
        if (c == L'%') {
            out += VUnicodeString(L"%25");
        } else if (c == L'"') {
            out += VUnicodeString(L"%22");
        } else if ((uint32_t)c < 32 || (uint32_t)c > 126) {
            VUnicodeString hex;
            hex.FormatMessage(L"%%%1!02X!", (unsigned)c);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

VUnicodeString EscapeW3CFieldOrDash(const VUnicodeString& field)
{
    if (field.IsEmpty())
        return VUnicodeString(L"-");
    VUnicodeString out = EscapeW3CField(field);
    out.Replace(L" ", L"%20");
    return out;
}

void FormatW3CLogLine(const VReportMessageDestination& destination, ILogEvent* event,
                      VUnicodeString& out, bool withDateAndTime)
{
    VUnicodeString date, clock;
    FILETIME when = {0, 0};
    event->GetTime(&when);
    VTimeValue seconds = FileTimeToUnixTime(when);
    if (seconds.GetValue() != 0) {
        date = VUnicodeString(FormatLocalTime(seconds, "%Y-%m-%d"));
        clock = VUnicodeString(FormatLocalTime(seconds, "%H:%M:%S"));
    }

    VUnicodeString topic(destination.GetTopicName(event->GetTopic()));
    topic.TrimRight();

    VUnicodeString session(L"-");
    if (event->GetSessionId() != 0)
        session.FormatMessage(L"%1!u!", event->GetSessionId());

    VUnicodeString clientIp, clientPort, serverIp, serverPort;
    AddressFields(event->GetClientAddress(), clientIp, clientPort);
    AddressFields(event->GetServerAddress(), serverIp, serverPort);

    // Targets start non-empty so that they never share the empty text with
    // the event's strings while these are copied in.
    VUnicodeStringI user(L"-"), method(L"-"), uri(L"-");
    event->GetUserName(&user);
    event->GetMethod(&method);
    event->GetUriStem(&uri);

    uint64_t up = event->GetClientToServerBytes();
    uint64_t down = event->GetServerToClientBytes();
    VUnicodeString upText, downText, total;
    upText.FormatMessage(L"%1!I64u!", up);
    downText.FormatMessage(L"%1!I64u!", down);
    if (up + down < up)
        total = L"-";
    else
        total.FormatMessage(L"%1!I64u!", up + down);

    VUnicodeString message;
    if (VUnknownPointer<IReportMessageParams> record{event->GetMessage()}) {
        message = VUnicodeString(record->GetOneLineText());
        message.TrimLeft();
        message.TrimRight();
    }

    VUnicodeString format(withDateAndTime ? L"%1!ls! %2!ls! " : L"");
    format += VUnicodeString(
        L"%3!ls! %4!ls! %5!ls! %6!ls! %7!ls! %8!ls! %9!ls! %10!ls! %11!u! %12!ls! %13!ls! "
        L"%14!ls! %15!ls! %16!ls! \"%17!ls!\"\n");
    VUnicodeString fields[] = {
        EscapeW3CFieldOrDash(date),     EscapeW3CFieldOrDash(clock),
        EscapeW3CFieldOrDash(destination.GetName()), EscapeW3CFieldOrDash(topic),
        session,                        EscapeW3CFieldOrDash(clientIp),
        EscapeW3CFieldOrDash(clientPort), EscapeW3CFieldOrDash(user),
        EscapeW3CFieldOrDash(method),   EscapeW3CFieldOrDash(uri),
        upText, downText, total,
        EscapeW3CFieldOrDash(serverIp), EscapeW3CFieldOrDash(serverPort),
        EscapeW3CField(message),
    };
    out.FormatMessage(format.GetString(), fields[0].GetString(), fields[1].GetString(),
                      fields[2].GetString(), fields[3].GetString(), fields[4].GetString(),
                      fields[5].GetString(), fields[6].GetString(), fields[7].GetString(),
                      fields[8].GetString(), fields[9].GetString(), (unsigned)event->GetStatus(),
                      fields[10].GetString(), fields[11].GetString(), fields[12].GetString(),
                      fields[13].GetString(), fields[14].GetString(), fields[15].GetString());
}

void DeleteOldLogFiles(const VString& prefix, const VString& folder, int32_t days)
{
    if (folder.IsEmpty() || days == 0)
        return;
    time_t cutoff = time(nullptr) - (time_t)days * 86400;
    VDirectoryReader reader;
    if (reader.Open(folder.GetString()) != 0)
        return;
    VString name;
    const unsigned plen = (unsigned)prefix.GetLength();
    while (reader.Next(name)) {
        const char* text = name.GetString();
        if ((unsigned)name.GetLength() != plen + 12 || strncmp(text, prefix.GetString(), plen) != 0 ||
            strcmp(text + plen + 8, ".log") != 0)
            continue;
        unsigned value[3] = {0, 0, 0};
        const unsigned widths[3] = {4, 2, 2};
        const char* p = text + plen;
        bool digits = true;
        for (int f = 0; f < 3; ++f)
            for (unsigned k = 0; k < widths[f]; ++k, ++p) {
                if (*p < '0' || *p > '9')
                    digits = false;
                value[f] = value[f] * 10 + (unsigned)(*p - '0');
            }
        if (!digits || !value[0] || !value[1] || !value[2] || reader.IsDirectory())
            continue;
        struct tm midnight;
        memset(&midnight, 0, sizeof midnight);
        midnight.tm_year = (int)value[0] - 1900;
        midnight.tm_mon = (int)value[1] - 1;
        midnight.tm_mday = (int)value[2];
        midnight.tm_isdst = -1;
        time_t dated = mktime(&midnight);
        if (dated != (time_t)-1 && dated < cutoff)
            DeleteFile(CombinePath(folder, name).GetString());
    }
}

VW3CFileDestination::VW3CFileDestination(VReportMessageDestination* errors, const wchar_t* name,
                                         ILogFileCreationObserver* observer)
    : VW3CFileDestination(errors, name, observer, nullptr)
{
}

VW3CFileDestination::VW3CFileDestination(VReportMessageDestination* errors, const wchar_t* name,
                                         ILogFileCreationObserver* observer, const char* prefix)
    : VReportMessageDestination(name),
      daily_(false),
      day_(0),
      errors_(errors),
      lastError_(0),
      cache_(nullptr),
      retentionDays_(0),
      cleanupStarted_(false),
      prefix_(prefix ? prefix : ""),
      observer_(observer)
{
    file_.SetPermissions(VFilePermissions(kLogFileMode));
    AddErrorTopics();
}

VW3CFileDestination::~VW3CFileDestination()
{
    delete cache_;
    file_.Close();
}

void VW3CFileDestination::AddErrorTopics()
{
    if (!errors_)
        return;
    if (!errors_->HasTopic(kTopicSevere))
        errors_->AddTopic(kTopicSevere, "Severe");
    if (!errors_->HasTopic(kTopicInformational))
        errors_->AddTopic(kTopicInformational, "Informational");
}

void VW3CFileDestination::ReportOwnError(VReportMessageParams& message)
{
    if (!errors_)
        return;
    if (message.GetTopic() == -1)
        message.SetTopic(kTopicSevere);
    errors_->Report(&message);
}

bool VW3CFileDestination::SetLogFolder(const char* folder)
{
    daily_ = true;
    if (strlen(folder) >= kLogPathMax) {
        VReportMessageParams message(kErrorLogPathTooLong);
        message.AddArgument(folder);
        lastError_ = kErrorLogPathTooLong;
        ReportOwnError(message);
        return false;
    }
    folder_ = folder;
    ScopedLock hold(&lock_);
    return Open();
}

bool VW3CFileDestination::OpenFixedFile(const char* path)
{
    daily_ = false;
    ScopedLock hold(&lock_);
    bool created = false;
    if (!OpenLogFile(path, created))
        return false;
    FlushLineCache();
    return true;
}

void VW3CFileDestination::SetRetentionDays(int32_t days)
{
    retentionDays_ = days;
    if (!cleanupStarted_) {
        cleanupStarted_ = true;
        DeleteOldLogFiles(prefix_, folder_, days);
    }
}

bool VW3CFileDestination::Open()
{
    bool created = false;
    if (!OpenDailyFile(created))
        return false;
    // The header first: a new file must start with it, cached lines or not.
    if (created)
        WriteW3CLogHeader();
    FlushLineCache();
    return true;
}

bool VW3CFileDestination::WriteW3CLogHeader()
{
    VString header("#Version: 1.0\n#Date: ");
    header += FormatTm(LocalNow(), "%Y-%m-%d %H:%M:%S");
    header += "\n#Fields: date time x-source x-topic x-session c-ip c-port cs-username cs-method "
              "uri-stem sc-status cs-bytes sc-bytes bytes s-ip s-port x-message\n";
    return file_.Write(header);
}

bool VW3CFileDestination::OpenDailyFile(bool& created)
{
    created = false;
    if (folder_.IsEmpty())
        return false;
    file_.Close();
    struct tm now = LocalNow();
    day_ = (uint16_t)now.tm_mday;
    VString name(prefix_);
    name += FormatTm(now, "%Y%m%d.log");
    if ((unsigned)(folder_.GetLength() + 1 + name.GetLength()) >= kLogPathMax) {
        VReportMessageParams message(kErrorLogPathTooLong);
        message.AddArgument(CombinePath(folder_, name).GetString());
        lastError_ = kErrorLogPathTooLong;
        ReportOwnError(message);
        return false;
    }
    VString path = CombinePath(folder_, name);
    return OpenLogFile(path.GetString(), created);
}

bool VW3CFileDestination::OpenLogFile(const char* path, bool& created)
{
    created = false;
    file_.Close();
    const unsigned access = kAccessRead | kAccessAppendData;
    // A link or another user's file planted at the name is refused.
    file_.SetFlags(kFlagsUserNamedFile);
    file_.SetShareMode(0);
    if (file_.Open(path, access, kCreateNew)) {
        created = true;
        if (observer_)
            observer_->OnLogFileCreated();
        file_.Close();
    } else if (errno != EEXIST) {
        int error = errno;
        VReportMessageParams message(kErrorLogCreate);
        message.AddArgument(path);
        message.AddTextArgument(MakeReportMessage((uint32_t)error).GetOneLineTextTrimmed());
        lastError_ = (uint32_t)error;
        ReportOwnError(message);
        return false;
    }

    file_.SetShareMode(kShareRead | kShareWrite);
    if (!file_.Open(path, access, kOpenAlways)) {
        int error = errno;
        VReportMessageParams message(kErrorLogOpen);
        message.AddArgument(path);
        message.AddTextArgument(MakeReportMessage((uint32_t)error).GetOneLineTextTrimmed());
        lastError_ = (uint32_t)error;
        ReportOwnError(message);
        return false;
    }
    file_.Seek(0, SEEK_END);
    return true;
}

void VW3CFileDestination::FlushLineCache()
{
    if (!cache_ || !file_.IsOpen())
        return;
    if (cache_->GetDroppedCount() != 0) {
        VReportMessageParams notice(kNoticeLogLinesLost);
        notice.AddFormattedArgument("%1!u!", cache_->GetDroppedCount());
        notice.SetTopic(kTopicInformational);
        ReportOwnError(notice);
    }
    VString line;
    while (cache_->Pop(line))
        file_.Write(line);
    delete cache_;
    cache_ = nullptr;
}

void VW3CFileDestination::WriteLogLine(const struct tm& when, const VString& text)
{
    ScopedLock hold(&lock_);
    if (daily_ && (uint16_t)when.tm_mday != day_) {
        DeleteOldLogFiles(prefix_, folder_, retentionDays_);
        Open();
    } else if (!file_.IsOpen()) {
        Open();
    }
    if (file_.IsOpen()) {
        file_.Write(text);
        return;
    }
    if (!cache_)
        cache_ = new VCircularStringCache(kLogCacheLines);
    cache_->Push(text);
}

void VW3CFileDestination::ReportAsEvent(IReportMessageParams* message)
{
    VLogEvent event;
    event.SetTopic(message->GetTopic());
    event.SetMessage(message);
    // The event's own copy is formatted, so the caller's record keeps its text.
    if (VUnknownPointer<IReportMessageParams> copy{event.GetMessage()}) {
        const char* text = copy->GetOneLineText();
        const char* colon = strchr(text, ':');
        if (colon && colon - text == 5)
            event.SetSessionId((uint32_t)strtoul(text, nullptr, 10));
    }
    ReportEvent(&event);
}

void VW3CFileDestination::Report(IReportMessageParams* message)
{
    if (message && HasTopic(message->GetTopic()))
        ReportAsEvent(message);
}

void VW3CFileDestination::ReportEvent(ILogEvent* event)
{
    if (!event || !HasTopic(event->GetTopic()))
        return;
    VUnicodeString line;
    FormatW3CLogLine(*this, event, line, true);
    FILETIME when = {0, 0};
    event->GetTime(&when);
    struct tm local;
    memset(&local, 0, sizeof local);
    if (!LocalTimeOf(FileTimeToUnixTime(when), &local))
        local = LocalNow();
    WriteLogLine(local, VString(line));
}
