// Report messages as plain "%1,%2,%3" lines (time, topic name, message text)
// in one fixed file or in daily files.
#pragma once

#include "foundation/files/w3c_log.h"

class VFileDestination : public VW3CFileDestination {
public:
    VFileDestination(VReportMessageDestination* errors, ILogFileCreationObserver* observer);
    VFileDestination(VReportMessageDestination* errors, ILogFileCreationObserver* observer,
                     const char* prefix);

    void Report(IReportMessageParams* message) override;
    // The event's message under the event's topic; events without one are ignored.
    void ReportEvent(ILogEvent* event) override;
    // Today's file, without a header.
    bool Open() override;
};
