// Where the console tool's report lines go: standard output (standard error
// until start-up switches it). Lines of the topic that may wait (a run's
// many per-file lines) leave together when the event loop's pass ends or a
// prompt comes; any other line is written at once, after them.
// A progress line may stand on the last line of a terminal; the next report
// erases it first, so report lines never run into it.
#pragma once

#include <cstdio>
#include <string>

#include "foundation/base/unknown.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/reports/report_message_destination.h"

class VConsoleDestination : public VReportMessageDestination {
public:
    VConsoleDestination();
    ~VConsoleDestination() override;

    void UseStandardOutput();
    // Lines of `topic` may wait for the end of the event loop's pass.
    void LetTopicWait(int32_t topic) { m_waitingTopic = topic; }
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
    // characters other than line breaks, shown as "\x1b".
    void Write(int32_t topic, const char* text);
    // Writes what waits.
    void Flush();

private:
    class TurnWriter;

    FILE* Stream() const { return m_standardOutput ? stdout : stderr; }
    // Adds to what waits, `make` appending the text; written at once unless
    // `mayWait` and the event loop's pass is under way.
    template <typename Make>
    void Queue(bool mayWait, Make make);
    // Under m_lock.
    void WriteOut(const std::string& text);

    bool m_standardOutput = false;
    bool m_progressEnabled = false;
    bool m_progressShown = false;
    // Whether the stream is a terminal, asked once per stream: progress is
    // asked about at every block.
    mutable int m_terminal = -1;
    // Whether standard error is a terminal, asked at the first line: a
    // console run writes several lines per file.
    int m_errorTerminal = -1;
    int32_t m_waitingTopic = -1;
    // Report lines may come from other threads.
    VCriticalSection m_lock;
    std::string m_pending;
    VUnknownPointer<TurnWriter> m_turnWriter;
};
