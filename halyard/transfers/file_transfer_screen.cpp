#include "halyard/transfers/file_transfer_screen.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

namespace Halyard {

FileTransferScreen::FileTransferScreen(std::string protocol, std::function<void(const std::string&)> feed)
    : m_protocol(std::move(protocol)), m_feed(std::move(feed))
{
}

bool FileTransferScreen::Begin()
{
    m_active = true;
    // Hide the cursor while the progress line is redrawn.
    m_feed("\x1b[?25l\r\nStarting " + m_protocol + " transfer.  Press Ctrl+C to cancel.");
    return true;
}

void FileTransferScreen::End()
{
    if (!m_active)
        return;
    m_active = false;
    m_feed("\r\n\r\n\x1b[?25h");
}

void FileTransferScreen::SetFileName(const std::string& name)
{
    m_fileName = name;
    m_lineStarted = false;
}

void FileTransferScreen::AddError()
{
    ++m_errors;
    Update(m_start, m_current, m_total);
}

std::string FileTransferScreen::ProgressLine(uint64_t start, uint64_t current, uint64_t total, uint64_t elapsed,
                                             uint32_t errors)
{
    if (elapsed == 0)
        elapsed = 1;
    uint64_t rate = (current - start) / elapsed;
    const char* rateUnit = "bytes/sec";
    if (rate > 1024) {
        rateUnit = "KB/sec   ";
        rate /= 1024;
    }
    const char* sizeUnit = "bytes";
    if (current > 1024 || total > 1024) {
        sizeUnit = "KB   ";
        start >>= 10;
        current >>= 10;
        total >>= 10;
    }
    char line[256];
    if (total != 0) {
        uint64_t estimate = 0;
        if (current != start)
            estimate = static_cast<uint64_t>(double(elapsed) * double(total - current) / double(current - start));
        unsigned percent = 100;
        uint64_t shown = elapsed;
        const char* label = "   ";
        if (current != total) {
            percent = static_cast<unsigned>(double(current) * 100 / double(total) + 0.5);
            shown = estimate;
            label = "ETA";
        }
        std::snprintf(line, sizeof line, "\r  %3u%% %7" PRIu64 " %s %4d %s %02d:%02d:%02d %s %3d Errors  ", percent,
                      current, sizeUnit, static_cast<int>(rate), rateUnit, static_cast<int>(shown / 3600),
                      static_cast<int>(shown / 60 % 60), static_cast<int>(shown % 60), label, static_cast<int>(errors));
    } else {
        std::snprintf(line, sizeof line, "\r\x1b[2K %10" PRIu64 " %s %5d %s %02d:%02d:%02d %3d Errors  ", current,
                      sizeUnit, static_cast<int>(rate), rateUnit, static_cast<int>(elapsed / 3600),
                      static_cast<int>(elapsed / 60 % 60), static_cast<int>(elapsed % 60), static_cast<int>(errors));
    }
    return line;
}

void FileTransferScreen::Update(uint64_t start, uint64_t current, uint64_t total)
{
    m_start = start;
    m_current = current;
    m_total = total;
    if (m_nextRow) {
        m_nextRow = false;
        m_feed("\x1b[B");
    }
    time_t now = clock();
    if (current == 0) {
        m_startTime = m_lastDraw = now;
        if (m_errors == 0)
            m_feed("\r\nTransferring " + m_fileName + "...");
        else
            m_feed("\rTransferring " + m_fileName + ", errors " + std::to_string(m_errors) + "...");
        return;
    }
    if (total != 0 && current != total && now == m_lastDraw)
        return;
    if (!m_lineStarted) {
        m_lineStarted = true;
        m_feed("\r\n");
    }
    m_lastDraw = now;
    uint64_t elapsed = now > m_startTime ? static_cast<uint64_t>(now - m_startTime) : 1;
    m_feed(ProgressLine(start, current, total, elapsed, m_errors));
}

}  // namespace Halyard
