// What the main window's terminal shows of a local shell's output, typed
// at the view's keyboard: colours, a light screen, line-drawing scan lines
// and selected scrollback rows, each read back from the window's pixels.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QScrollBar>
#include <QtTest/QtTest>

#include <functional>
#include <set>

#include "config/model/color_scheme_list.h"
#include "config/model/session_config.h"
#include "config/model/sibling_programs.h"
#include "config/model/terminal_config.h"
#include "halyard/screen/term_screen.h"
#include "halyard/view/term_event_handler.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "tests/halyard/mainframe/modal_answers.h"
#include "tests/halyard/mainframe/window_bed.h"
#include "tests/halyard/screen_dump.h"
#include "tests/options/session_options/session_options_support.h"

namespace {

using Halyard::TermView;

struct ScreenBed : WindowBed {
    // A local shell in `emulation` with ANSI colour, at its prompt.
    // `scheme` is the stored "Color Scheme" name where the test gives one.
    TermView* Open(const char* name, const char* emulation, const char* scheme = nullptr)
    {
        VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", name));
        TerminalConfig& terminal = config->GetTerminalConfig();
        terminal.m_emulation.SetValue(emulation);
        if (scheme)
            terminal.m_colorScheme.SetValue(scheme);
        terminal.m_ansiColor.SetValue(true);
        VReportMessageParams report;
        if (!window->OpenSession(config.Get(), report))
            return nullptr;
        TermView* view = window->GetTabs().back()->GetView();
        if (!PumpUntil([&] { return Text(view).find_first_of("#$") != std::string::npos; }, 60000))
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
        return PumpUntil([&] { return ("\n" + Text(view)).find("\n" + done) != std::string::npos; }, 60000);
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
        twtest::UntilQueuedRan();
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

bool Greenish(QRgb p) { return qGreen(p) > qRed(p) + 60 && qGreen(p) > qBlue(p) + 60; }

// 24-bit colour as editors and compilers write it, semicolon and colon forms:
// each is read whole, the text drawn in the nearest palette colour, and
// none of its numbers is printed or taken as another attribute.
TEST(WindowScreen, TwentyFourBitColourShowsItsTextInTheNearestColour)
{
    ScreenBed bed;
    TermView* view = bed.Open("truecolour", "Xterm");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(bed.Run(view,
                        "clear; printf '\\033[38;2;10;200;30mTRUE\\033[0m|\\033[48;2;200;0;0mBG\\033[0m|"
                        "\\033[38:2::10:200:30mCOLON\\033[0m|\\033[38:5:196mX\\033[0m|end\\n'; echo done-$((40+2))",
                        "done-42"))
        << bed.Text(view);
    int row = bed.RowOf(view, "TRUE|BG|COLON|X|end");
    ASSERT_GE(row, 0) << bed.Text(view);
    QImage image = bed.ViewShot(view, "window_sgr_24_bit");
    auto core = [&](int c) { return bed.Cell(view, row, c).adjusted(2, 0, -2, 0); };
    for (int c : {0, 1, 2, 3, 8, 9, 12})   // T R U E, C O N
        EXPECT_GT(CountPixels(image, core(c), Greenish), 0) << "green letter at column " << c;
    QRect b = core(5), g = core(6);
    EXPECT_GT(CountPixels(image, b, Reddish), b.width() * b.height() / 2) << "B on red";
    EXPECT_GT(CountPixels(image, g, Reddish), g.width() * g.height() / 2) << "G on red";
    EXPECT_GT(CountPixels(image, core(14), Reddish), 0) << "X in palette red";
    for (int c : {4, 7, 13, 15, 16, 17, 18})   // the bars and "end" in the default colours
        EXPECT_EQ(CountPixels(image, core(c), Greenish) + CountPixels(image, core(c), Reddish), 0) << "column " << c;
}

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
    PumpUntil([&] { return view->GetDisplay()->GetFirstVisibleRow() + 10 < 0; }, 60000);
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

namespace {

// The pixels from the line `from` down that are not the background: the
// stripes of an area never painted.
int UnpaintedPixels(const QImage& image, int from, QRgb background)
{
    int n = 0;
    for (int y = from; y < image.height() - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x)
            n += image.pixel(x, y) != background ? 1 : 0;
    return n;
}

// The pixels of the window's central area, below the tab bar, that lie right of
// the view's last column or below its last row and are not `background`; the
// view's scroll bar is left out.
int PixelsBesideTheCells(MainFrameWindow* window, TermView* view, int rows, int columns, QRgb background)
{
    auto* area = window->findChild<QAbstractScrollArea*>("centralArea");
    if (!area)
        return -1;
    QImage shot = window->grab().toImage();
    QRect inside(area->mapTo(window, area->contentsRect().topLeft()), area->contentsRect().size());
    QPoint origin = view->mapTo(window, QPoint(0, 0));
    QSize used = view->PixelsForLogicalSize(rows, columns);
    QScrollBar* bar = window->GetTabs().back()->VerticalBar();
    QRect barRect = bar->isVisible() ? QRect(bar->mapTo(window, QPoint(0, 0)), bar->size()) : QRect();
    int n = 0;
    for (int y = origin.y(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            bool beside = x >= origin.x() + used.width() || y >= origin.y() + used.height();
            if (beside && !barRect.contains(x, y) && shot.pixel(x, y) != background)
                ++n;
        }
    return n;
}

// DECCOLM with column switching on: the window shows 132 columns right
// after the switch to them and 80 after the switch back, the status bar
// says so, and the area a switch uncovers is the screen's background.
TEST(WindowScreen, ColumnModeSwitchesTheWindowAtOnce)
{
    ScreenBed bed;
    VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", "deccolm"));
    config->GetTerminalConfig().m_columnSwitching.SetValue(true);
    VReportMessageParams report;
    ASSERT_TRUE(bed.window->OpenSession(config.Get(), report));
    TermView* view = bed.window->GetTabs().back()->GetView();
    ASSERT_TRUE(PumpUntil([&] { return bed.Text(view).find_first_of("#$") != std::string::npos; }, 60000));
    Halyard::TermSessionQt* session = view->GetSession();
    ASSERT_EQ(session->GetColumns(), 80);
    for (int columns : {132, 80, 132}) {
        SCOPED_TRACE(columns);
        std::string done = "done-" + std::to_string(columns * 2);
        std::string line = std::string("printf '\\033[?3") + (columns == 132 ? "h" : "l") + "'; echo done-$((" +
                           std::to_string(columns) + "*2))";
        ASSERT_TRUE(bed.Run(view, line, done)) << bed.Text(view);
        // The window takes the new width by posted layout requests.
        PumpUntil([&] {
            return view->width() >= int(columns * view->GetCellWidth()) &&
                   view->width() < int((columns + 4) * view->GetCellWidth());
        }, 60000);
        QImage image = bed.ViewShot(view, ("window_column_mode_" + std::to_string(columns)).c_str());
        EXPECT_EQ(session->GetColumns(), columns);
        EXPECT_EQ(bed.Screen(view)->GetColumns(), columns);
        EXPECT_GE(view->width(), int(columns * view->GetCellWidth())) << "the view shows every column";
        EXPECT_LT(view->width(), int((columns + 4) * view->GetCellWidth())) << "and not many more";
        EXPECT_EQ(StatusSizeText(bed.window).toStdString(),
                  std::to_string(session->GetRows()) + " Rows, " + std::to_string(columns) + " Cols");
        // Below the command lines, the whole width is the screen's background.
        QRgb background = image.pixel(image.width() - 4, image.height() - 4);
        EXPECT_EQ(UnpaintedPixels(image, int(4 * view->GetCellHeight()), background), 0);
        // In the window, everything of the central area right of the last column and below
        // the last row (the scroll bar aside) is the screen's background: no band is left.
        EXPECT_EQ(PixelsBesideTheCells(bed.window, view, session->GetRows(), columns, background), 0)
            << "window " << bed.window->width() << "x" << bed.window->height() << ", view " << view->width()
            << "x" << view->height();
    }
    // The connection's text is in the second field only.
    QLabel* first = bed.window->findChild<QLabel*>("statusField0");
    QLabel* second = bed.window->findChild<QLabel*>("statusField1");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->text().toStdString(), "Ready");
    EXPECT_EQ(second->text().trimmed().toStdString(), "Local Shell");
}

}  // namespace

namespace {

QStringList* g_fontWarnings = nullptr;

void KeepFontWarnings(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (g_fontWarnings && text.contains("QFont"))
        g_fontWarnings->append(text);
}

// A session with the default font: 12 points of the normal upright style,
// no toolkit warning about a size, and glyphs that fill their cells (the
// ink of a row of "M"s leaves no blank pixel column between the letters).
TEST(WindowScreen, TheDefaultFontIsTwelvePointsOfTheNormalStyleFillingItsCells)
{
    QStringList warnings;
    g_fontWarnings = &warnings;
    QtMessageHandler previous = qInstallMessageHandler(KeepFontWarnings);
    ScreenBed bed;
    TermView* view = bed.Open("font", "Xterm");
    qInstallMessageHandler(previous);
    g_fontWarnings = nullptr;
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
    QFontInfo info(view->GetFont());
    EXPECT_EQ(view->GetFont().pointSize(), 12);
    EXPECT_FALSE(info.italic());
    EXPECT_EQ(info.style(), QFont::StyleNormal);
    EXPECT_EQ(info.weight(), int(QFont::Normal));

    ASSERT_TRUE(bed.Run(view, "clear; echo MMMMMMMMMMMM; echo done-$((5+6))", "done-11"));
    int row = bed.RowOf(view, "MMMMMMMMMMMM");
    ASSERT_GE(row, 0) << bed.Text(view);
    QImage image = bed.ViewShot(view, "window_default_font");
    QRgb background = image.pixel(image.width() - 4, image.height() - 4);
    QRect first = bed.Cell(view, row, 0), last = bed.Cell(view, row, 11);
    int blankColumns = 0;
    for (int x = first.left() + first.width() / 2; x <= last.left() + last.width() / 2; ++x)
        if (CountPixels(image, QRect(x, first.top(), 1, first.height()), [&](QRgb p) { return p != background; }) == 0)
            ++blankColumns;
    EXPECT_LE(blankColumns, 11) << "at most a pixel column between two letters";
}

}  // namespace

namespace {

// Runs the window's Session Options on its active session (from the Options
// menu where `fromMenu`): `edit` works the dialog, which is then closed with OK.
bool RunSessionOptions(ScreenBed& bed, const std::function<void(SessionOptionsDialog&)>& edit, bool fromMenu = false)
{
    bool shown = false;
    twtest::ModalAnswers answers;
    answers.Then([&](QWidget* modal) {
        auto* dialog = qobject_cast<SessionOptionsDialog*>(modal);
        if (!dialog)
            return;
        shown = true;
        edit(*dialog);
        twtest::PressOk(*dialog);
    });
    if (fromMenu)
        bed.Choose({"menuOptions"}, "actionSessionOptions");
    else
        bed.Action("actionSessionOptions")->trigger();
    PumpUntil([&] { return answers.Done(); }, 60000);
    return shown;
}

struct TerminalPages {
    TerminalPages() { SetTerminalClientInstalled(true); }
    ~TerminalPages() { SetTerminalClientInstalled(false); }
};

// A colour scheme chosen on the Appearance page is what the open tab and a
// new tab of the session draw, and what the page shows when opened again;
// the host's ANSI red still shows red over it.
TEST(WindowScreen, AChosenColourSchemeIsShownAndKeepsTheAnsiColours)
{
    TerminalPages pages;
    ScreenBed bed;
    TermView* view = bed.Open("schemes", "Xterm");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(RunSessionOptions(bed, [](SessionOptionsDialog& d) {
        twtest::Select(d, {"Terminal", "Appearance"});
        auto* schemes = twtest::Widget<QComboBox>(d, "pcomboColorScheme");
        ASSERT_NE(schemes, nullptr);
        int index = schemes->findText("Yellow / Black");
        ASSERT_GE(index, 0);
        schemes->setCurrentIndex(index);
    }));
    view = bed.window->GetTabs().back()->GetView();
    ColorScheme yellow = GetGlobalConfig()->GetColorSchemes().Find("Yellow / Black").GetValue();
    EXPECT_EQ(std::string(view->GetSession()->Terminal().m_colorScheme.GetValue().GetString()), "Yellow / Black");
    EXPECT_TRUE(view->GetDisplay()->ColorSchemeEquals(yellow)) << "the open tab";

    ASSERT_TRUE(bed.Run(view, "clear; printf 'plain \\033[31mRRRR\\033[0m\\n'; echo done-$((6+6))", "done-12"));
    int row = bed.RowOf(view, "plain RRRR");
    ASSERT_GE(row, 0) << bed.Text(view);
    QImage image = bed.ViewShot(view, "window_colour_scheme_yellow");
    auto yellowish = [](QRgb p) { return qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) < 100; };
    EXPECT_GT(CountPixels(image, bed.Cell(view, row, 0), yellowish), 0) << "plain text in the scheme's yellow";
    EXPECT_GT(CountPixels(image, bed.Cell(view, row, 7).adjusted(2, 0, -2, 0), Reddish), 0) << "ANSI red stays red";

    VReportMessageParams report;
    ASSERT_TRUE(bed.window->CloneSession(view->GetSession(), false, report));
    TermView* clone = bed.window->GetTabs().back()->GetView();
    EXPECT_TRUE(PumpUntil([&] { return clone->GetDisplay()->ColorSchemeEquals(yellow); }, 60000)) << "a new tab";

    std::string shownAgain;
    ASSERT_TRUE(RunSessionOptions(bed, [&](SessionOptionsDialog& d) {
        twtest::Select(d, {"Terminal", "Appearance"});
        shownAgain = twtest::Widget<QComboBox>(d, "pcomboColorScheme")->currentText().toStdString();
    }));
    EXPECT_EQ(shownAgain, "Yellow / Black");
}

// Choosing Xterm on the Emulation page keeps "ANSI Color" on: an Xterm
// session shows the host's colours.
TEST(WindowScreen, ChoosingXtermKeepsAnsiColour)
{
    TerminalPages pages;
    ScreenBed bed;
    TermView* view = bed.Open("xterm colour", "VT100");
    ASSERT_NE(view, nullptr);
    bool ticked = false;
    ASSERT_TRUE(RunSessionOptions(bed, [&](SessionOptionsDialog& d) {
        twtest::Select(d, {"Terminal", "Emulation"});
        auto* emulation = twtest::Widget<QComboBox>(d, "pcomboEmulationType");
        ASSERT_NE(emulation, nullptr);
        emulation->setCurrentIndex(emulation->findText("Xterm"));
        ticked = twtest::Widget<QCheckBox>(d, "pchkAnsiColor")->isChecked();
        d.grab().save(QString::fromStdString(ShotFolder() + "/window_session_options_xterm.png"), "PNG");
    }));
    EXPECT_TRUE(ticked);
    view = bed.window->GetTabs().back()->GetView();
    EXPECT_TRUE(view->GetSession()->Terminal().m_ansiColor.GetValue());
    ASSERT_TRUE(bed.Run(view, "clear; printf '\\033[31mRRRR\\033[0m\\n'; echo done-$((7+7))", "done-14"));
    int row = bed.RowOf(view, "RRRR");
    ASSERT_GE(row, 0) << bed.Text(view);
    QImage image = bed.ViewShot(view, "window_xterm_ansi_colour");
    EXPECT_GT(CountPixels(image, bed.Cell(view, row, 1).adjusted(2, 0, -2, 0), Reddish), 0);
}

}  // namespace

namespace {

// The command window shown under a tab in "Synchronize view to size": the
// session takes the rows the view now shows, so the prompt and the cursor
// stay in sight, and the shell is told; hidden again, the session takes
// the rows the view has again.
TEST(WindowScreen, TheCommandWindowLeavesTheSessionTheRowsItShows)
{
    ScreenBed bed;
    TermView* view = bed.Open("command window", "VT100");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(bed.Run(view, "seq 1 40; echo done-$((8+8))", "done-16"));
    Halyard::TermSessionQt* session = view->GetSession();
    int before = session->GetRows();
    auto fits = [&] { return session->GetRows() * view->GetCellHeight() <= view->height() + 1; };
    ASSERT_TRUE(fits());

    QAction* toggle = bed.Action("actionViewCommandWindow");
    ASSERT_FALSE(toggle->isChecked());
    toggle->trigger();
    QWidget* pane = bed.window->findChild<QDockWidget*>();
    ASSERT_TRUE(pane && pane->isVisible());
    EXPECT_TRUE(PumpUntil(fits, 3000)) << session->GetRows() << " rows in " << view->height() << " pixels";
    int shown = session->GetRows();
    EXPECT_LT(shown, before);
    EXPECT_TRUE(bed.Run(view, "stty size; echo done-$((9+9))", "done-18"));
    EXPECT_NE(bed.Text(view).find(std::to_string(shown) + " " + std::to_string(session->GetColumns())),
              std::string::npos)
        << bed.Text(view);
    bed.ViewShot(view, "window_command_window_shown");
    // The cursor's row is on the view.
    EXPECT_LT((bed.Screen(view)->GetCursorRow() + 1) * view->GetCellHeight(), view->height() + 1);

    // Hidden, the session takes the rows the view has again.
    toggle->trigger();
    EXPECT_TRUE(PumpUntil([&] { return session->GetRows() > shown && fits(); }, 3000)) << session->GetRows();
    EXPECT_EQ(session->GetRows(), view->RowsForHeight(view->height()));
    bed.ViewShot(view, "window_command_window_hidden");
}

}  // namespace

namespace {

// Tiled, a session keeps its rows and columns though its tile is smaller:
// the tile's scroll bars reach every row, the prompt's too, and the
// window's status bar shows the session's size; back in tabs the vertical
// scroll bar is there again, inside the window, and its end shows the
// prompt. Before, the window fitted to whole cells was narrower than the
// tab, and the bar lay past the window's edge.
TEST(WindowScreen, ATileSmallerThanItsSessionScrollsToEveryRow)
{
    ScreenBed bed;
    // Four tiles: each half the window's width and height.
    TermView* first = bed.Open("tile one", "VT100");
    TermView* second = bed.Open("tile two", "VT100");
    ASSERT_TRUE(first && second && bed.Open("tile three", "VT100") && bed.Open("tile four", "VT100"));
    // The tabs take a larger window's size.
    bed.window->resize(1100, 800);
    ASSERT_TRUE(PumpUntil([&] { return first->GetSession()->GetRows() > 24; }, 60000));
    int rows = first->GetSession()->GetRows(), columns = first->GetSession()->GetColumns();

    bed.Choose({"menuWindow"}, "actionWindowTile");
    // The tiles take their places by posted layout requests.
    PumpUntil([&] { return first->height() < int(rows * first->GetCellHeight()); }, 60000);
    for (TermView* view : {first, second}) {
        SCOPED_TRACE(view == first ? "first" : "second");
        ASSERT_TRUE(bed.Run(view, "clear; seq 1 60; stty size", std::to_string(rows) + " " + std::to_string(columns)))
            << bed.Text(view);
        PumpUntil([&] { return view->height() < int(rows * view->GetCellHeight()); }, 60000);
        ASSERT_LT(view->height(), int(rows * view->GetCellHeight())) << "the tile is smaller than the session";
        Halyard::TermViewTab* tab = nullptr;
        for (Halyard::TermViewTab* t : bed.window->GetTabs())
            if (t->GetView() == view)
                tab = t;
        ASSERT_NE(tab, nullptr);
        QScrollBar* bar = tab->VerticalBar();
        ASSERT_TRUE(bar->isVisible());
        bar->setValue(bar->maximum());
        // At the bar's end the cursor's row (the prompt) is on the tile.
        auto cursorShown = [&] {
            int top = view->GetDisplay()->GetFirstVisibleRow(), cursor = bed.Screen(view)->GetCursorRow();
            return cursor >= top && (cursor - top + 1) * view->GetCellHeight() < view->height() + 1;
        };
        PumpUntil(cursorShown, 60000);
        int top = view->GetDisplay()->GetFirstVisibleRow();
        int cursor = bed.Screen(view)->GetCursorRow();
        EXPECT_GE(cursor, top);
        EXPECT_LT((cursor - top + 1) * view->GetCellHeight(), view->height() + 1)
            << "cursor row " << cursor << ", first shown " << top;
    }
    bed.ViewShot(first, "window_tile_scrolled");
    bed.Choose({"menuWindow"}, "actionWindowTabs");
    auto barsShown = [&] {
        for (Halyard::TermViewTab* tab : bed.window->GetTabs()) {
            if (tab->isVisible() && !tab->VerticalBar()->isVisible())
                return false;
        }
        return true;
    };
    PumpUntil(barsShown, 60000);
    bed.ViewShot(first, "window_tabs_after_tile");
    for (Halyard::TermViewTab* tab : bed.window->GetTabs()) {
        if (tab->isVisible()) {
            EXPECT_TRUE(tab->VerticalBar()->isVisible()) << "the vertical bar in tabs";
        }
    }
    Halyard::TermViewTab* shown = nullptr;
    for (Halyard::TermViewTab* tab : bed.window->GetTabs())
        if (tab->GetView()->GetSession() == bed.window->GetActiveSession())
            shown = tab;
    ASSERT_NE(shown, nullptr);
    // The active tab's view and bar lie inside the window, not laid out past its edge.
    auto* area = bed.window->findChild<QAbstractScrollArea*>("centralArea");
    ASSERT_NE(area, nullptr);
    QRect inside(area->mapTo(bed.window, area->contentsRect().topLeft()), area->contentsRect().size());
    for (QWidget* part : {static_cast<QWidget*>(shown->VerticalBar()), static_cast<QWidget*>(shown->GetView())}) {
        QRect place(part->mapTo(bed.window, QPoint(0, 0)), part->size());
        EXPECT_TRUE(inside.contains(place)) << part->metaObject()->className() << " at " << place.x() << ","
                                            << place.y() << " " << place.width() << "x" << place.height() << ", area "
                                            << inside.width() << "x" << inside.height();
    }
    // The bar's end brings the tab's last row, the prompt's, into sight.
    TermView* view = shown->GetView();
    ASSERT_TRUE(bed.Run(view, "clear; seq 1 90; echo done-$((7+7))", "done-14")) << bed.Text(view);
    QScrollBar* bar = shown->VerticalBar();
    bar->setValue(bar->minimum());
    // The view follows the bar to the top before it goes back down.
    twtest::UntilQueuedRan();
    bar->setValue(bar->maximum());
    auto promptShown = [&] {
        int top = view->GetDisplay()->GetFirstVisibleRow(), cursor = bed.Screen(view)->GetCursorRow();
        return cursor >= top && (cursor - top + 1) * view->GetCellHeight() < view->height() + 1;
    };
    EXPECT_TRUE(PumpUntil(promptShown, 60000))
        << "cursor row " << bed.Screen(view)->GetCursorRow() << ", first shown "
        << view->GetDisplay()->GetFirstVisibleRow() << ", " << view->height() << " pixels";
    bed.ViewShot(view, "window_tabs_after_tile_bottom");
}

}  // namespace

namespace {

// A window made with the command window and the button bar on: its first
// tab shows all the rows its session has, and the prompt.
TEST(WindowScreen, AWindowStartedWithBothBarsShowsTheWholeTerminal)
{
    FlagFor chat("Show Chat Window", true);
    FlagFor buttons("User Button Bar", true);
    ScreenBed bed;
    TermView* view = bed.Open("bars", "VT100");
    ASSERT_NE(view, nullptr);
    Halyard::TermSessionQt* session = view->GetSession();
    // The bars take their room by posted layout requests.
    auto cursorShown = [&] {
        int top = view->GetDisplay()->GetFirstVisibleRow(), cursor = bed.Screen(view)->GetCursorRow();
        return view->height() >= 10 * view->GetCellHeight() && cursor >= top &&
               (cursor - top + 1) * view->GetCellHeight() <= view->height() + 1;
    };
    PumpUntil(cursorShown, 60000);
    bed.ViewShot(view, "window_started_with_bars");
    EXPECT_GE(session->GetRows(), 10) << "a terminal of some height";
    EXPECT_GE(view->height(), 10 * view->GetCellHeight());
    // The cursor's row, with the prompt, is on the view.
    int top = view->GetDisplay()->GetFirstVisibleRow();
    int cursor = bed.Screen(view)->GetCursorRow();
    EXPECT_GE(cursor, top);
    EXPECT_LE((cursor - top + 1) * view->GetCellHeight(), view->height() + 1) << cursor << " " << top;
    // Output that fills the screen keeps the cursor, on the last row, in sight.
    ASSERT_TRUE(bed.Run(view, "seq 1 40; echo done-$((10+10))", "done-20"));
    PumpUntil(cursorShown, 60000);
    bed.ViewShot(view, "window_started_with_bars_filled");
    top = view->GetDisplay()->GetFirstVisibleRow();
    cursor = bed.Screen(view)->GetCursorRow();
    EXPECT_GE(cursor, top);
    EXPECT_LE((cursor - top + 1) * view->GetCellHeight(), view->height() + 1) << cursor << " " << top;
}

}  // namespace

namespace {

// Session Options closed with OK, the colour scheme left alone: the host's
// red stays red, in the text from before and after. A stored scheme name
// the Appearance page does not list as such opens there as Monochrome;
// that is no choice of the user's, so the scheme must not take over.
struct KeptColourCase {
    const char* name;
    const char* emulation;
    const char* scheme;  // the stored name; nullptr keeps the loaded default
    enum Visit { kNone, kAppearance, kUseSchemeToggled } visit;
};

void PrintTo(const KeptColourCase& c, std::ostream* os) { *os << c.name; }

class WindowKeepsAnsiColour : public ::testing::TestWithParam<KeptColourCase> {};

TEST_P(WindowKeepsAnsiColour, AfterSessionOptions)
{
    const KeptColourCase& c = GetParam();
    TerminalPages pages;
    ScreenBed bed;
    TermView* view = bed.Open("kept colour", c.emulation, c.scheme);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(bed.Run(view, "clear; printf '\\033[31mRRRR\\033[0m\\n'; echo done-$((7+7))", "done-14"));
    int before = bed.RowOf(view, "RRRR");
    ASSERT_GE(before, 0) << bed.Text(view);
    QImage image = bed.ViewShot(view, "window_kept_colour_before");
    ASSERT_GT(CountPixels(image, bed.Cell(view, before, 1).adjusted(2, 0, -2, 0), Reddish), 0);

    std::string shown;
    ASSERT_TRUE(RunSessionOptions(bed, [&](SessionOptionsDialog& d) {
        if (c.visit == KeptColourCase::kNone)
            return;
        twtest::Select(d, {"Terminal", "Appearance"});
        shown = twtest::Widget<QComboBox>(d, "pcomboColorScheme")->currentText().toStdString();
        if (c.visit == KeptColourCase::kUseSchemeToggled) {
            twtest::Select(d, {"Terminal", "Emulation"});
            auto* useScheme = twtest::Widget<QCheckBox>(d, "pchkUseColorScheme");
            useScheme->click();
            useScheme->click();
        }
        d.grab().save(QString::fromStdString(ShotFolder() + "/window_kept_colour_options_" + c.name + ".png"), "PNG");
    }, true));
    if (c.visit != KeptColourCase::kNone) {
        EXPECT_EQ(shown, "Monochrome");
    }
    view = bed.window->GetTabs().back()->GetView();
    const TerminalConfig& terminal = view->GetSession()->Terminal();
    EXPECT_TRUE(terminal.m_ansiColor.GetValue());
    EXPECT_FALSE(terminal.m_schemeOverridesAnsi.GetValue()) << "\"Use color scheme\" stays unticked";

    ASSERT_TRUE(bed.Run(view, "printf '\\033[31mSSSS\\033[0m\\n'; echo done-$((8+8))", "done-16"));
    int after = bed.RowOf(view, "SSSS");
    before = bed.RowOf(view, "RRRR");
    ASSERT_GE(after, 0) << bed.Text(view);
    ASSERT_GE(before, 0) << bed.Text(view);
    image = bed.ViewShot(view, (std::string("window_kept_colour_") + c.name).c_str());
    EXPECT_GT(CountPixels(image, bed.Cell(view, before, 1).adjusted(2, 0, -2, 0), Reddish), 0) << "the old text";
    EXPECT_GT(CountPixels(image, bed.Cell(view, after, 1).adjusted(2, 0, -2, 0), Reddish), 0) << "the new text";
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, WindowKeepsAnsiColour,
    ::testing::Values(KeptColourCase{"Vt100Untouched", "VT100", nullptr, KeptColourCase::kNone},
                      KeptColourCase{"Vt100AppearanceVisited", "VT100", nullptr, KeptColourCase::kAppearance},
                      KeptColourCase{"XtermUseSchemeToggled", "Xterm", nullptr, KeptColourCase::kUseSchemeToggled},
                      KeptColourCase{"Vt100NoSchemeName", "VT100", "", KeptColourCase::kAppearance},
                      KeptColourCase{"XtermOtherCase", "Xterm", "monochrome", KeptColourCase::kAppearance},
                      KeptColourCase{"XtermDeletedScheme", "Xterm", "Gone", KeptColourCase::kAppearance}),
    [](const ::testing::TestParamInfo<KeptColourCase>& info) { return std::string(info.param.name); });

}  // namespace
