#include "foundation/files/log_file.h"

#include <ctime>

#include "foundation/reports/log_event.h"
#include "foundation/reports/report_message.h"

VFileDestination::VFileDestination(VReportMessageDestination* errors, ILogFileCreationObserver* observer)
    : VW3CFileDestination(errors, L"", observer, nullptr)
{
}

VFileDestination::VFileDestination(VReportMessageDestination* errors, ILogFileCreationObserver* observer,
                                   const char* prefix)
    : VW3CFileDestination(errors, L"", observer, prefix)
{
}

void VFileDestination::Report(IReportMessageParams* message)
{
    if (!message || !HasTopic(message->GetTopic()))
        return;
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    // Daily files carry the date in their name.
    char stamp[64];
    strftime(stamp, sizeof stamp, IsDailyMode() ? "%H:%M:%S" : "%Y-%m-%d %H:%M:%S", &local);
    VString line;
    line.FormatMessage("%1,%2,%3", stamp, GetTopicName(message->GetTopic()), message->GetText());
    WriteLogLine(local, line);
}

void VFileDestination::ReportEvent(ILogEvent* event)
{
    if (!event)
        return;
    VUnknownPointer<IReportMessageParams> message(event->GetMessage());
    if (!message)
        return;
    message->SetTopic(event->GetTopic());
    Report(message);
}

bool VFileDestination::Open()
{
    bool created = false;
    if (!OpenDailyFile(created))
        return false;
    FlushLineCache();
    return true;
}
