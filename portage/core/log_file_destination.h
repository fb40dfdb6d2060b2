// The log file the user asked for (the /LOG option or the global log-file
// settings): the text of every report of its topics, control characters
// escaped as on the console.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/files/text_file.h"
#include "foundation/reports/report_message.h"
#include "foundation/reports/report_message_destination.h"

// The report levels of the programs; 103 reaches the log file only.
const int32_t kTopicCritical = 100;
const int32_t kTopicWarning = 101;
const int32_t kTopicInformation = 102;
const int32_t kTopicLogOnly = 103;

const uint32_t kLogFileOpenFailed = 0xE1050047;

class LogFileDestination : public VReportMessageDestination {
public:
    LogFileDestination();
    ~LogFileDestination() override;

    // False with the system's error number (17 when this one is already open).
    // `overwrite` empties an existing file; otherwise reports are appended.
    bool Open(const char* path, bool overwrite, uint32_t* error);
    // Ends this run's output with an empty line, then closes.
    void Close();
    bool IsOpen() const { return m_file.IsOpen(); }
    // Failed writes are dropped: logging never stops the program.
    void Write(const char* text);

    void Report(IReportMessageParams* message) override;
    void ReportEvent(ILogEvent* event) override;

private:
    VTextFile m_file;
    std::string m_key;   // the resolved path while open
};

// A destination open on `path` with the four topics, added to the report
// router; null with the opener's error.
LogFileDestination* OpenLogFileDestination(const char* path, bool overwrite, uint32_t* error);
// Closes, removes from the router and deletes; the slot is emptied.
void CloseLogFileDestination(LogFileDestination*& destination);
// `message` becomes kLogFileOpenFailed with the path and the reason of `error`.
void SetLogFileOpenFailure(VReportMessageParams& message, const char* path, uint32_t error);
