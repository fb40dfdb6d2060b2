// Log-file destinations: daily W3C extended log files of structured events,
// and the line formats they write.
#pragma once

#include <ctime>
#include <cstdint>

#include "foundation/runtime/critical_section.h"
#include "foundation/reports/report_message_destination.h"
#include "foundation/files/text_file.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

class VCircularStringCache;
class VReportMessageParams;

// Told after a new log file has been created.
class ILogFileCreationObserver {
public:
    virtual ~ILogFileCreationObserver() {}
    virtual void OnLogFileCreated() = 0;
};

const uint32_t kErrorLogPathTooLong = 0xE1040048u;   // "Log file path '%1' too long."
const uint32_t kErrorLogOpen = 0xE1040049u;          // "Unable to open log file ..."
const uint32_t kErrorLogCreate = 0xE1040097u;        // "Unable to create log file ..."
const uint32_t kNoticeLogLinesLost = 0x61040098u;    // "%1 messages were lost ..."
const unsigned kLogPathMax = 4096;
const unsigned kLogCacheLines = 100;

class VW3CFileDestination : public VReportMessageDestination {
public:
    // The error destination (not owned) receives the destination's own
    // failures under topics 0 "Severe" and 2 "Informational".
    VW3CFileDestination(VReportMessageDestination* errors, const wchar_t* name,
                        ILogFileCreationObserver* observer);
    VW3CFileDestination(VReportMessageDestination* errors, const wchar_t* name,
                        ILogFileCreationObserver* observer, const char* prefix);
    ~VW3CFileDestination() override;

    void Report(IReportMessageParams* message) override;
    void ReportEvent(ILogEvent* event) override;
    // Opens today's file; a new one gets the W3C header.
    virtual bool Open();

    // Daily files "<prefix>%Y%m%d.log" in the folder.
    bool SetLogFolder(const char* folder);
    // One file, no header, no daily change.
    bool OpenFixedFile(const char* path);
    // 0 keeps every file; the first call also cleans up at once.
    void SetRetentionDays(int32_t days);

    uint32_t GetLastError() const { return lastError_; }
    bool IsDailyMode() const { return daily_; }

protected:
    bool OpenDailyFile(bool& created);
    bool OpenLogFile(const char* path, bool& created);
    // Writes the lines that waited for the file, after any header.
    void FlushLineCache();
    // Writes (or caches) one finished line; `when` is the line's local time.
    void WriteLogLine(const struct tm& when, const VString& text);
    void ReportOwnError(VReportMessageParams& message);
    void ReportAsEvent(IReportMessageParams* message);
    bool WriteW3CLogHeader();

    VTextFile file_;

private:
    void AddErrorTopics();

    bool daily_;
    VString folder_;
    uint16_t day_;
    VReportMessageDestination* errors_;
    VCriticalSection lock_;
    uint32_t lastError_;
    VCircularStringCache* cache_;
    int32_t retentionDays_;
    bool cleanupStarted_;
    VString prefix_;
    ILogFileCreationObserver* observer_;
};

// "%" and '"' become "%25" and "%22", other characters outside 32-126 "%XX".
VUnicodeString EscapeW3CField(const VUnicodeString& field);
// As EscapeW3CField, spaces as "%20", and "-" for an empty field.
VUnicodeString EscapeW3CFieldOrDash(const VUnicodeString& field);
// One W3C line, ended by a line feed.
void FormatW3CLogLine(const VReportMessageDestination& destination, ILogEvent* event,
                      VUnicodeString& out, bool withDateAndTime);

// Deletes "<prefix>YYYYMMDD.log" files in the folder dated more than `days`
// days ago; nothing else is touched.
void DeleteOldLogFiles(const VString& prefix, const VString& folder, int32_t days);
