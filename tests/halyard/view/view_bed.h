// A terminal view over a live local shell for tests: a stand-in main
// window, a TermView with a fixed font, and helpers to type commands, wait
// for the screen and save screenshots.
#pragma once

#include <QApplication>
#include <QDir>
#include <QImage>

#include <cstdlib>
#include <memory>
#include <string>

#include "config/model/terminal_config.h"
#include "foundation/qt_test_loop.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/streams/local_stream.h"
#include "halyard/view/main_frame.h"
#include "halyard/view/term_view.h"
#include "tests/halyard/session/tab_bed.h"
#include "tests/halyard/view/click_guard.h"
#include "tests/support/temp_dir.h"

namespace twtest {

// Falls back to the current directory when TW_BINARY_DIR is unset. mkpath creates missing parents
// and accepts a folder that is already there.
inline std::string ShotFolder()
{
    const char* base = getenv("TW_BINARY_DIR");
    std::string folder = std::string(base ? base : ".") + "/screenshots";
    QDir().mkpath(QString::fromStdString(folder));
    return folder;
}

struct ViewBed {
    // `setup` adjusts the session's terminal options before the view exists.
    template <class Setup>
    explicit ViewBed(Setup setup, int rows = 24, int columns = 80)
    {
        TabTestApp();
        // Static storage lets the lookup below read homePath without a capture. As the constructor
        // is a template, each Setup type has its own pair of statics.
        static TempDir* home = &ProgramTempDir("viewhome");
        static std::string homePath = home->path();
        // Has to be in place before Connect below, so that the shell started is /bin/sh in the
        // test's home. The destructor takes it out again.
        Halyard::LocalStream::SetAccountLookup([](Halyard::LocalAccount& account) {
            account.shell = "/bin/sh";
            account.home = homePath;
            return true;
        });
        VUnknownPointer<SessionConfig> config(MakeSessionConfig("Local Shell", "view"));
        TerminalConfig& terminal = config->GetTerminalConfig();
        terminal.m_normalFont.SetValue(VLogFont(16, "DejaVu Sans Mono"));
        terminal.m_rows.SetValue(rows);
        terminal.m_cols.SetValue(int16_t(columns));
        terminal.m_ansiColor.SetValue(true);
        terminal.m_unicodeLineDrawing.SetValue(true);
        terminal.m_resizeMode.SetValue(2);
        // Runs after the defaults above and can override them, but the view is still built and
        // sized from the rows and columns arguments.
        setup(terminal);
        view.reset(new Halyard::TermView(config.Get(), &frame, rows, columns));
        // Cell sizes can be fractional, so the width is rounded up to keep the last column whole:
        // 80 columns of 9.63 make 770.4, which becomes 771.
        view->resize(int(columns * view->GetCellWidth() + 0.999), int(rows * view->GetCellHeight()));
        view->show();
        VReportMessageParams report;
        connected = view->GetDocument()->Connect(report);
        // The prompt of sh: "# " for root, "$ " otherwise.
        PumpUntil([&] { return Screen().find_first_of("#$") != std::string::npos; }, 60000);
    }
    ViewBed() : ViewBed([](TerminalConfig&) {}) {}
    ~ViewBed()
    {
        // The session is closed and its queued events run while the view still exists; only then
        // is the view destroyed.
        if (session()->IsConnected())
            session()->Disconnect();
        UntilQueuedRan();
        view.reset();
        Halyard::LocalStream::SetAccountLookup(nullptr);
    }

    Halyard::TermSessionQt* session() { return view->GetSession(); }
    Halyard::TermEventHandler* display() { return view->GetDisplay(); }
    void Type(const std::string& line)
    {
        // Widens byte by byte, so only ASCII text arrives as written. The carriage return stands
        // for the Enter key.
        std::wstring text(line.begin(), line.end());
        text += L"\r";
        session()->SendText(text.c_str(), int(text.size()));
    }
    std::string Screen() { return ScreenText(session()->GetScreen()); }
    bool WaitFor(const std::string& text, int ms = 60000)
    {
        // Matches anywhere on the screen, so the echo of a typed command counts as well as its
        // output.
        return PumpUntil([&] { return Screen().find(text) != std::string::npos; }, ms);
    }
    // Lets queued repaints run, then grabs the view and saves it.
    QImage Shot(const std::string& name)
    {
        UntilQueuedRan();
        QImage image = view->grab().toImage();
        image.save(QString::fromStdString(ShotFolder() + "/" + name + ".png"), "PNG");
        return image;
    }
    // The pixel at the centre of a cell.
    QRgb CellCentre(const QImage& image, int row, int column)
    {
        double x = (column + 0.5) * view->GetCellWidth(), y = (row + 0.5) * view->GetCellHeight();
        return image.pixel(int(x), int(y));
    }
    // The lowest byte of color is red: 0x102030 gives red 0x30, green 0x20 and blue 0x10.
    static QRgb Rgb(uint32_t color) { return qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

    // Declared before the view, which holds a pointer to it, so it is built first and destroyed
    // last.
    Halyard::MainFrame frame;
    std::unique_ptr<Halyard::TermView> view;
    bool connected = false;
};

}  // namespace twtest
