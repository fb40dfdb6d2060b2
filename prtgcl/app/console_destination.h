// Where the console tool's report lines go: standard output (standard error
// until start-up switches it), one write per message, nothing buffered.
// A progress line may stand on the last line of a terminal; the next report
// erases it first, so report lines never run into it.
#pragma once

#include <cstdio>
#include <string>

#include "foundation/reports/report_message_destination.h"

class VConsoleDestination : public VReportMessageDestination {
public:
    VConsoleDestination();
    ~VConsoleDestination() override;

    void UseStandardOutput();
    // Progress lines appear only when the selected stream is a terminal and
    // they are not switched off (/Q).
    void EnableProgress(bool enable) { m_progressEnabled = enable; }
    bool ShowsProgress() const;
    // Replaces the progress line; ignored when progress is not shown.
    void ShowProgress(const char* text);
    // Erases a progress line that is showing.
    void ClearProgress();

    void Report(IReportMessageParams* message) override;
    void ReportEvent(ILogEvent* event) override;

    // The text unchanged (no "%" is read as an insert) but for control
    // characters other than line breaks, shown as "\x1b"; flushed at once.
    void Write(int32_t topic, const char* text);

private:
    FILE* Stream() const { return m_standardOutput ? stdout : stderr; }
    void WriteRaw(const std::string& text);

    bool m_standardOutput = false;
    bool m_progressEnabled = false;
    bool m_progressShown = false;
    // Whether the stream is a terminal, asked once per stream: progress is
    // asked about at every block.
    mutable int m_terminal = -1;
    // Whether standard error is a terminal, asked at the first line: a
    // console run writes several lines per file.
    int m_errorTerminal = -1;
};
