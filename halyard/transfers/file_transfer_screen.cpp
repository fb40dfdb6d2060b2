/*
 * Draws a transfer's progress as text and escape sequences handed to m_feed. Begin hides the
 * cursor and End shows it again, so a Begin needs its End. In between, SetFileName announces a new
 * file, Update with a count of 0 prints the name row and restarts the timing, and later calls
 * rewrite one progress row below it. Update keeps the last counts, which lets AddError and
 * DrawLatest redraw without being given any.
 */
#include "halyard/transfers/file_transfer_screen.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "halyard/transfers/transfer_host.h"

namespace Halyard {

namespace {

// The screen's fixed texts, loaded once.
struct ScreenTexts {
    std::string rate = TransferMessage(0x610000CB);
    std::string rateKb = TransferMessage(0x610000CC);
    std::string size = TransferMessage(0x610000C9);
    std::string sizeKb = TransferMessage(0x610000CA);
    std::string eta = TransferMessage(0x610000C8);
    std::string errors = TransferMessage(0xE10000CF);
};

// The texts load at the first call rather than at program start, and they live on, so the c_str
// pointers ProgressLine takes stay valid.
const ScreenTexts& Texts()
{
    static const ScreenTexts texts;
    return texts;
}

}  // namespace

FileTransferScreen::FileTransferScreen(std::string protocol, std::function<void(const std::string&)> feed)
    : m_protocol(std::move(protocol)), m_feed(std::move(feed))
{
}

bool FileTransferScreen::Begin()
{
    m_active = true;
    // Hide the cursor while the progress line is redrawn.
    // The line break goes in front: inserts have their control characters escaped.
    m_feed("\x1b[?25l\r\n" + TransferMessage(0x610000C7, {"", m_protocol}));
    return true;
}

void FileTransferScreen::End()
{
    // A second End prints nothing, so an owner may call it both on finishing and on destruction.
    if (!m_active)
        return;
    m_active = false;
    m_feed("\r\n\r\n\x1b[?25h");
}

void FileTransferScreen::SetFileName(const std::string& name)
{
    m_fileName = name;
    m_lineStarted = false;
    m_nameShown = false;
}

void FileTransferScreen::AddError()
{
    ++m_errors;
    Update(m_start, m_current, m_total);
}

std::string FileTransferScreen::ProgressLine(uint64_t start, uint64_t current, uint64_t total, uint64_t elapsed,
                                             uint32_t errors)
{
    // Keeps the rate from dividing by zero.
    if (elapsed == 0)
        elapsed = 1;
    uint64_t rate = (current - start) / elapsed;
    const ScreenTexts& texts = Texts();
    const char* rateUnit = texts.rate.c_str();
    if (rate > 1024) {
        rateUnit = texts.rateKb.c_str();
        rate /= 1024;
    }
    const char* sizeUnit = texts.size.c_str();
    // start is scaled along with the other two, so the estimate below still compares like with
    // like.
    if (current > 1024 || total > 1024) {
        sizeUnit = texts.sizeKb.c_str();
        start >>= 10;
        current >>= 10;
        total >>= 10;
    }
    char line[256];
    if (total != 0) {
        uint64_t estimate = 0;
        // Time left is the time used, scaled by what remains over what was moved: 10 seconds for
        // 500 of 2000 gives 30. With nothing moved yet it stays 0 instead of dividing by zero.
        if (current != start)
            estimate = static_cast<uint64_t>(double(elapsed) * double(total - current) / double(current - start));
        unsigned percent = 100;
        uint64_t shown = elapsed;
        const char* label = "   ";
        // A finished file keeps 100 percent and shows the time it took, with blanks in place of
        // the label. The 0.5 rounds: 2 of 3 shows 67.
        if (current != total) {
            percent = static_cast<unsigned>(double(current) * 100 / double(total) + 0.5);
            shown = estimate;
            label = texts.eta.c_str();
        }
        std::snprintf(line, sizeof line, "\r  %3u%% %7" PRIu64 " %s %4d %s %02d:%02d:%02d %s %3d %s  ", percent,
                      current, sizeUnit, static_cast<int>(rate), rateUnit, static_cast<int>(shown / 3600),
                      static_cast<int>(shown / 60 % 60), static_cast<int>(shown % 60), label, static_cast<int>(errors),
                      texts.errors.c_str());
    } else {
        std::snprintf(line, sizeof line, "\r\x1b[2K %10" PRIu64 " %s %5d %s %02d:%02d:%02d %3d %s  ", current,
                      sizeUnit, static_cast<int>(rate), rateUnit, static_cast<int>(elapsed / 3600),
                      static_cast<int>(elapsed / 60 % 60), static_cast<int>(elapsed % 60), static_cast<int>(errors),
                      texts.errors.c_str());
    }
    return line;
}

void FileTransferScreen::Update(uint64_t start, uint64_t current, uint64_t total)
{
    m_start = start;
    m_current = current;
    m_total = total;
    // SetDone only marks the row as finished; the step down waits until there is something more to
    // draw.
    if (m_nextRow) {
        m_nextRow = false;
        m_feed("\x1b[B");
    }
    time_t now = clock();
    if (current == 0) {
        m_startTime = m_lastDraw = now;
        m_drawn = 0;
        // A line of its own, then rewritten whole: a shorter text over a
        // longer one would leave the end of it.
        std::string line = m_errors == 0 ? TransferMessage(0x610000CD, {m_fileName})
                                         : TransferMessage(0xE10000CE, {m_fileName, std::to_string(m_errors)});
        m_feed((m_nameShown && !m_lineStarted ? "\r\x1b[2K" : "\r\n") + line);
        m_nameShown = true;
        m_lineStarted = false;
        return;
    }
    // Draws at most once per clock second, but lets the final count through. With an unknown total
    // every call draws.
    if (total != 0 && current != total && now == m_lastDraw)
        return;
    if (!m_lineStarted) {
        m_lineStarted = true;
        m_feed("\r\n");
    }
    m_lastDraw = now;
    m_drawn = current;
    // A clock set back during the transfer also gives 1, not a huge unsigned number.
    uint64_t elapsed = now > m_startTime ? static_cast<uint64_t>(now - m_startTime) : 1;
    m_feed("\x1b[2K" + ProgressLine(start, current, total, elapsed, m_errors));
}

void FileTransferScreen::DrawLatest()
{
    if (!m_active || m_nextRow || m_current == 0 || m_drawn == m_current)
        return;
    // A new second makes Update draw.
    m_lastDraw = clock() - 1;
    Update(m_start, m_current, m_total);
}

}  // namespace Halyard
