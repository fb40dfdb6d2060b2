// The progress of a terminal file transfer, drawn into the terminal itself:
// a banner, a "Transferring" line per file and a progress line redrawn at
// most once a second.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace Halyard {

class FileTransferScreen {
public:
    // `feed` hands text to the emulator as if the host had sent it.
    FileTransferScreen(std::string protocol, std::function<void(const std::string&)> feed);

    bool Begin();
    void End();
    bool IsActive() const { return m_active; }
    void SetFileName(const std::string& name);
    void SetDone() { m_nextRow = true; }
    void AddError();
    void Update(uint64_t start, uint64_t current, uint64_t total);
    // Redraws the progress line when it lags the last counts, so that a
    // transfer that stops between redraws shows where it stopped.
    void DrawLatest();
    void PrintLine(const std::string& text) { m_feed(text); }
    uint32_t Errors() const { return m_errors; }

    // The progress line for the counts, `elapsed` seconds in (at least 1).
    static std::string ProgressLine(uint64_t start, uint64_t current, uint64_t total, uint64_t elapsed,
                                    uint32_t errors);

    // For tests: the clock the screen reads.
    std::function<time_t()> clock = [] { return time(nullptr); };

private:
    std::string m_protocol;
    std::function<void(const std::string&)> m_feed;
    time_t m_startTime = 0;
    time_t m_lastDraw = 0;
    uint64_t m_start = 0, m_current = 0, m_total = 0;
    uint64_t m_drawn = 0;  // the count on the progress line
    uint32_t m_errors = 0;
    std::string m_fileName;
    bool m_nextRow = false;
    bool m_active = false;
    bool m_lineStarted = false;
    // The file's "Transferring" line is on the screen; it is rewritten in place.
    bool m_nameShown = false;
};

}  // namespace Halyard
