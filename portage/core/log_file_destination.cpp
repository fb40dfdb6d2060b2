#include "portage/core/log_file_destination.h"

#include <limits.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "foundation/base/platform_utils.h"
#include "foundation/reports/report_message.h"
#include "foundation/reports/report_router.h"
#include "foundation/text/control_text.h"

namespace {

// Files open for logging in this process: two runs' reports would mix in one.
std::set<std::string>& OpenLogFiles()
{
    static std::set<std::string> files;
    return files;
}

std::string FileKey(const char* path)
{
    char resolved[PATH_MAX];
    return realpath(path, resolved) != nullptr ? std::string(resolved) : std::string(path);
}

}  // namespace

LogFileDestination::LogFileDestination() : VReportMessageDestination(L"") {}

LogFileDestination::~LogFileDestination()
{
    Close();
}

bool LogFileDestination::Open(const char* path, bool overwrite, uint32_t* error)
{
    if (m_file.IsOpen() || OpenLogFiles().count(FileKey(path))) {
        *error = EEXIST;
        return false;
    }
    m_file.SetEncoding(kTextEncodingLocale);
    // Server replies and paths land here: the owner's alone.
    m_file.SetPermissions(VFilePermissions(0600));
    // A link or another user's file planted at the name is refused.
    m_file.SetFlags(kFlagsUserNamedFile);
    if (!m_file.Open(path, kAccessRead | kAccessAppendData, overwrite ? kCreateAlways : kOpenAlways)) {
        *error = GetErrno();
        return false;
    }
    m_file.Seek(0, SEEK_END);
    m_key = FileKey(path);
    OpenLogFiles().insert(m_key);
    return true;
}

void LogFileDestination::Close()
{
    if (!m_file.IsOpen())
        return;
    Write("\r\n\r\n");
    m_file.Close();
    OpenLogFiles().erase(m_key);
}

void LogFileDestination::Write(const char* text)
{
    if (m_file.IsOpen())
        m_file.Write(VString(text));
}

void LogFileDestination::Report(IReportMessageParams* message)
{
    // As on the console: a control character that reached the text (a
    // server's, in a line of our own) is shown, never written raw.
    if (message != nullptr && HasTopic(message->GetTopic()))
        Write(EscapeControlText(message->GetText(), true).GetString());
}

void LogFileDestination::ReportEvent(ILogEvent*) {}

LogFileDestination* OpenLogFileDestination(const char* path, bool overwrite, uint32_t* error)
{
    auto* destination = new LogFileDestination();
    if (!destination->Open(path, overwrite, error)) {
        delete destination;
        return nullptr;
    }
    destination->AddTopic(kTopicCritical, "CRITICAL");
    destination->AddTopic(kTopicWarning, "WARNING");
    destination->AddTopic(kTopicInformation, "INFORMATION");
    destination->AddTopic(kTopicLogOnly, "LOG ONLY INFORMATION");
    GetReportMessageRouter()->AddDestination(destination);
    return destination;
}

void CloseLogFileDestination(LogFileDestination*& destination)
{
    if (destination == nullptr)
        return;
    destination->Close();
    GetReportMessageRouter()->RemoveDestination(destination);
    delete destination;
    destination = nullptr;
}

void SetLogFileOpenFailure(VReportMessageParams& message, const char* path, uint32_t error)
{
    message.Reset(kLogFileOpenFailed);
    message.AddArgument(path);
    VReportMessageParams reason(error);
    message.AddTextArgument(reason.GetTextNoNewline());
}
