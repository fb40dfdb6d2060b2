// What the main window's terminal shows of a local shell's output, typed
// at the view's keyboard: colours, a light screen, line-drawing scan lines
// and selected scrollback rows, each read back from the window's pixels.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QScrollBar>
#include <QtTest/QtTest>

#include <functional>
#include <set>

#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "halyard/screen/term_screen.h"
#include "halyard/view/term_event_handler.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "tests/halyard/mainframe/window_bed.h"
#include "tests/halyard/screen_dump.h"

namespace {

using Halyard::TermView;

struct ScreenBed : WindowBed {
    // A local shell in `emulation` with ANSI colour, at its prompt.
    TermView* Open(const char* name, const char* emulation)
    {
        VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", name));
        TerminalConfig& terminal = config->GetTerminalConfig();
        terminal.m_emulation.SetValue(emulation);
        terminal.m_ansiColor.SetValue(true);
        VReportMessageParams report;
        if (!window->OpenSession(config.Get(), report))
            return nullptr;
        TermView* view = window->GetTabs().back()->GetView();
        if (!PumpUntil([&] { return Text(view).find_first_of("#$") != std::string::npos; }, 5000))
            return nullptr;
        return view;
    }
    Halyard::TermScreen* Screen(TermView* view) { return view->GetSession()->GetScreen(); }
    std::string Text(TermView* view) { return twtest::ScreenText(Screen(view)); }
    // A command line typed at the view's keyboard; true once `done` is on the screen.
    bool Run(TermView* view, const std::string& line, const std::string& done)
    {
        view->setFocus();
        QTest::keyClicks(view, QString::fromStdString(line));
        QTest::keyClick(view, Qt::Key_Return);
        return PumpUntil([&] { return Text(view).find("\n" + done) != std::string::npos; }, 10000);
    }
    // The screen row whose text is `text`; -1 when none.
    int RowOf(TermView* view, const std::string& text)
    {
        for (int r = 0; r < Screen(view)->GetRows(); ++r)
            if (twtest::RowText(*Screen(view), r) == text)
                return r;
        return -1;
    }
    QImage ViewShot(TermView* view, const char* name)
    {
        PumpFor(100);
        Shot(name);
        return view->grab().toImage();
    }
    QRect Cell(TermView* view, int row, int column)
    {
        double w = view->GetCellWidth(), h = view->GetCellHeight();
        int top = int(row * h), left = view->GetLeftMargin() + int(column * w);
        return QRect(left, top, int((column + 1) * w) - int(column * w), int((row + 1) * h) - int(row * h));
    }
};

int CountPixels(const QImage& image, const QRect& cell, const std::function<bool(QRgb)>& test)
{
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
}

bool Bluish(QRgb p) { return qBlue(p) > qRed(p) + 60 && qBlue(p) > qGreen(p) + 60; }
bool Reddish(QRgb p) { return qRed(p) > qBlue(p) + 60 && qRed(p) > qGreen(p) + 60; }

class WindowSgrZero : public ::testing::TestWithParam<const char*> {};

// SGR 0 ends the blue text and the red background: the letters after it are
// drawn in the default colours, the next prompt too.
TEST_P(WindowSgrZero, ResetsForegroundAndBackground)
{
    ScreenBed bed;
    TermView* view = bed.Open("sgr", GetParam());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(bed.Run(view, "clear; printf 'A\\033[34mB\\033[0mC\\033[41mD\\033[mE\\n'; echo done-$((40+2))",
                        "done-42"))
        << bed.Text(view);
    int row = bed.RowOf(view, "ABCDE");
    ASSERT_GE(row, 0) << bed.Text(view);
    QImage image = bed.ViewShot(view, (std::string("window_sgr_zero_") + GetParam()).c_str());
    // The cores of the cells: smoothing spills a pixel into the neighbour.
    auto core = [&](int r, int c) { return bed.Cell(view, r, c).adjusted(2, 0, -2, 0); };
    EXPECT_GT(CountPixels(image, core(row, 1), Bluish), 0) << "B is blue";
    EXPECT_EQ(CountPixels(image, core(row, 2), Bluish), 0) << "C is not";
    QRect d = core(row, 3), e = core(row, 4);
    EXPECT_GT(CountPixels(image, d, Reddish), d.width() * d.height() / 2) << "D on red";
    EXPECT_EQ(CountPixels(image, e, Reddish), 0) << "E on the default background";
    // Nothing after the row keeps the red background: the prompt's row neither.
    int prompt = bed.RowOf(view, "done-42") + 1;
    EXPECT_EQ(CountPixels(image, bed.Cell(view, prompt, 0), Reddish), 0);
    EXPECT_EQ(CountPixels(image, bed.Cell(view, prompt, 10), Reddish), 0);
}

INSTANTIATE_TEST_SUITE_P(Emulations, WindowSgrZero, ::testing::Values("VT100", "Xterm"));

// On a light screen (DECSCNM) bold text keeps the screen's background
// around it, and is dark on it.
TEST(WindowScreen, BoldOnALightScreenKeepsTheScreensBackground)
{
    ScreenBed bed;
    TermView* view = bed.Open("light", "VT100");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(bed.Run(view, "clear; printf '\\033[?5h\\033[1mBOLD\\033[0m thin\\n'; echo done-$((1+2))", "done-3"));
    int row = bed.RowOf(view, "BOLD thin");
    ASSERT_GE(row, 0) << bed.Text(view);
    QImage image = bed.ViewShot(view, "window_light_screen_bold");
    QRgb screen = image.pixel(image.width() - 4, image.height() - 4);
    EXPECT_GT(qGray(screen), 128) << "a light screen";
    for (int column : {0, 1, 2, 3, 5}) {
        QRect cell = bed.Cell(view, row, column);
        EXPECT_EQ(image.pixel(cell.topLeft()), screen) << "the background of column " << column;
        EXPECT_GT(CountPixels(image, cell, [](QRgb p) { return qGray(p) < 100; }), 0) << "dark strokes in " << column;
    }
    bed.Run(view, "printf '\\033[?5l'; echo done-$((2+2))", "done-4");
}

// DEC graphics scan lines 1, 3, 5, 7 and 9 ("o" to "s") are drawn each a
// row of pixels lower than the one before.
TEST(WindowScreen, ScanLinesAreDrawnAtTheirHeights)
{
    ScreenBed bed;
    TermView* view = bed.Open("scan", "VT100");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(bed.Run(view, "clear; printf '\\033(0opqrs\\033(B\\n'; echo done-$((3+3))", "done-6"));
    int row = bed.RowOf(view, "done-6") - 1;
    ASSERT_GE(row, 0) << bed.Text(view);
    QImage image = bed.ViewShot(view, "window_scan_lines");
    QRgb background = image.pixel(image.width() - 4, image.height() - 4);
    int previous = -1;
    for (int column = 0; column < 5; ++column) {
        QRect cell = bed.Cell(view, row, column);
        int lineY = -1;
        for (int y = cell.top(); y <= cell.bottom() && lineY < 0; ++y)
            if (CountPixels(image, QRect(cell.left(), y, cell.width(), 1), [&](QRgb p) { return p != background; }) >
                cell.width() / 2)
                lineY = y;
        ASSERT_GE(lineY, 0) << "a line in column " << column;
        EXPECT_GT(lineY, previous) << "scan line of column " << column;
        previous = lineY;
    }
}

// Rows of the scrollback dragged over with the mouse are each painted with
// their own text, as the copy takes it.
TEST(WindowScreen, SelectedScrollbackRowsShowTheirOwnText)
{
    ScreenBed bed;
    TermView* view = bed.Open("scrollback", "Xterm");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(bed.Run(view, "seq 5900 6000; echo done-$((4+4))", "done-8"));
    QScrollBar* bar = bed.window->GetTabs().back()->VerticalBar();
    ASSERT_TRUE(bar->isVisible());
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    PumpFor(100);
    Halyard::TermScreen* screen = bed.Screen(view);
    int top = view->GetDisplay()->GetFirstVisibleRow();
    ASSERT_LT(top + 10, 0) << "the view shows the scrollback";
    // The view rows 2 to 6: five numbers from the scrollback.
    std::vector<std::string> numbers;
    for (int r = 2; r <= 6; ++r)
        numbers.push_back(twtest::Utf8(screen->GetRow(top + r)->GetText(4)));
    ASSERT_EQ(std::set<std::string>(numbers.begin(), numbers.end()).size(), 5u) << numbers[0];
    QImage plain = view->grab().toImage();

    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    QPoint from = bed.Cell(view, 2, 0).center(), to = bed.Cell(view, 6, 4).center();
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QImage selected = bed.ViewShot(view, "window_scrollback_selection");
    EXPECT_EQ(twtest::Utf8(view->GetDisplay()->GetSelectedText(true, false, nullptr)),
              numbers[0] + "\n" + numbers[1] + "\n" + numbers[2] + "\n" + numbers[3] + "\n" + numbers[4]);
    // Each selected row's last digit is drawn as the row holds it: rows with
    // the same digit unselected look alike selected, the others differ.
    for (int a = 2; a <= 6; ++a)
        for (int b = a + 1; b <= 6; ++b) {
            QRect ca = bed.Cell(view, a, 3), cb = bed.Cell(view, b, 3);
            bool samePlain = plain.copy(ca) == plain.copy(cb);
            bool sameSelected = selected.copy(ca) == selected.copy(cb);
            EXPECT_EQ(sameSelected, samePlain) << "rows " << a << " and " << b;
        }
}

}  // namespace
