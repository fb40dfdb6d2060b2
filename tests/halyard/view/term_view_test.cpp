/*
 * Drives a TermView over a live shell session and compares the session's rows and columns, the
 * rendered pixels and the display's paint counters with what was asked for. Most tests build a
 * ViewBed, type a shell command, wait until its output is on the screen and let queued events run
 * before they read sizes or pixels. "Resize Mode" selects the sizing path: 0 refits the session, 1
 * scales the font, 2 keeps both and shows the bottom rows. The bed's frame holds the window state
 * (tabbed, arranged, maximised, zoom count) that picks between resizing the window and changing
 * the font. Global options and font substitutions belong to the whole process, so a test that sets
 * one clears it again.
 */
#include "halyard/view/term_view.h"

#include <gtest/gtest.h>

#include <QMessageBox>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config/model/color_scheme_list.h"
#include "config/model/global_config.h"
#include "widgets/helpers/font_conversion.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/xvfb_server.h"
#include "session/shell_prompt.h"
#include "view_bed.h"
#include "widgets/widget_test_support.h"

namespace {

using twtest::PumpUntil;
using twtest::ViewBed;

// Clears the screen first so the output starts at row 0, column 0.
const char kClear[] = "printf '\\033[H\\033[2J'; ";

// Prints 256 spaces, each with its own background colour. On 80 columns colour i lands in row i /
// 80, column i % 80, so colour 200 is in row 2, column 40. A space has no glyph that could cover
// the sampled centre.
TEST(TermView, ColourChartCellsShowThePaletteColours)
{
    ViewBed bed;
    ASSERT_TRUE(bed.connected);
    bed.Type(std::string(kClear) +
             "i=0; while [ $i -lt 256 ]; do printf '\\033[48;5;%dm ' $i; i=$((i+1)); done; printf '\\033[0m\\n'");
    // 256 is 3 * 80 + 16, so the chart is complete once row 3 has 16 used cells. There is no text
    // to wait for, only blank coloured cells.
    ASSERT_TRUE(PumpUntil([&] { return bed.session()->GetScreen()->GetRow(3)->GetUsedLength() >= 16; }))
        << bed.Screen();
    QImage shot = bed.Shot("colour_chart");
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE("colour " + std::to_string(i));
        EXPECT_EQ(bed.CellCentre(shot, i / 80, i % 80), ViewBed::Rgb(bed.session()->GetPaletteColor(i)));
    }
}

TEST(TermView, ReverseVideoAndLineDrawing)
{
    // The same pixel checks run for both settings, so lines drawn by the view and glyphs from the
    // font must both put a line in each cell and turn the corners down.
    for (bool graphic : {true, false}) {
        SCOPED_TRACE(graphic ? "lines drawn" : "font glyphs");
        ViewBed bed([&](TerminalConfig& t) { t.m_drawLinesGraphically.SetValue(graphic); });
        ASSERT_TRUE(bed.connected);
        // ESC ( 0 selects the special-graphics set, where l, q and k are the top-left corner, the
        // horizontal line and the top-right corner; ESC ( B returns to ASCII. The screen text
        // keeps the letters as sent, which is why the wait looks for "lqqk".
        bed.Type(std::string(kClear) + "printf '\\033[7mREV\\033[0m\\n\\033(0lqqk\\033(B\\n'");
        ASSERT_TRUE(bed.WaitFor("REV\nlqqk")) << bed.Screen();
        QImage shot = bed.Shot(graphic ? "reverse_and_lines" : "reverse_and_line_glyphs");
        uint32_t fore = bed.session()->GetPaletteColor(7), back = bed.session()->GetPaletteColor(0);
        // A reverse cell: its background is the normal foreground.
        EXPECT_EQ(shot.pixel(1, 1), ViewBed::Rgb(fore));
        // The box top: a horizontal line through each cell, nothing at the cell's top edge.
        double w = bed.view->GetCellWidth(), h = bed.view->GetCellHeight();
        for (int column = 0; column < 4; ++column) {
            SCOPED_TRACE(column);
            // Counts ink down the cell's middle pixel column, which crosses a horizontal line at
            // whatever height it was drawn.
            int found = 0;
            for (int y = int(h); y < int(2 * h); ++y)
                found += shot.pixel(int((column + 0.5) * w), y) != ViewBed::Rgb(back);
            EXPECT_GT(found, 0) << "no line in the cell";
            EXPECT_EQ(shot.pixel(int((column + 0.5) * w), int(h)), ViewBed::Rgb(back));
        }
        // The corners turn down: the lower quarter of the cell is drawn near its centre.
        auto downArm = [&](int column) {
            // Starts at three quarters of row 1, below the horizontal stroke, so only a downward
            // stroke gives ink. Three pixel columns are searched because rounding a fractional
            // cell width can put the stroke a pixel to either side.
            for (int y = int(1.75 * h); y < int(2 * h); ++y)
                for (int x = int((column + 0.5) * w) - 1; x <= int((column + 0.5) * w) + 1; ++x)
                    if (shot.pixel(x, y) != ViewBed::Rgb(back))
                        return true;
            return false;
        };
        EXPECT_TRUE(downArm(0)) << "U+250C has no down arm";
        EXPECT_TRUE(downArm(3)) << "U+2510 has no down arm";
        // The plain line is the control: it shows that downArm does not answer true for just any
        // line character.
        EXPECT_FALSE(downArm(1)) << "U+2500 has a down arm";
    }
}

TEST(TermView, CursorRectanglesFollowTheStyle)
{
    struct Case {
        int style;
        const char* name;
    };
    const Case cases[] = {{0, "block"}, {1, "short_block"}, {2, "underline"}, {3, "bar"}, {4, "wide_bar"}};
    ViewBed bed;
    ASSERT_TRUE(bed.connected);
    double w = bed.view->GetCellWidth(), h = bed.view->GetCellHeight();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bed.session()->SetCursorStyle(c.style);
        bed.view->update();
        QImage shot = bed.Shot(std::string("cursor_") + c.name);
        QRectF rect = bed.display()->GetCursorRect();
        int row = bed.session()->GetCursorRow(), column = bed.session()->GetCursorColumn();
        // Uses the screen row as the view row, which holds while the view is not scrolled and
        // shows the whole screen.
        QRectF cell(column * w, row * h, w, h);
        // Both arrays are indexed by style: the short block is 6 pixels high and the underline 3,
        // the bars are 2 and 4 pixels wide, and the other dimension is the full cell. Every shape
        // starts at the cell's left edge and stands on its bottom edge.
        double heights[] = {h, 6, 3, h, h};
        double widths[] = {w, w, w, 2, 4};
        EXPECT_DOUBLE_EQ(rect.height(), heights[c.style]);
        EXPECT_NEAR(rect.width(), widths[c.style], 1e-9);
        EXPECT_DOUBLE_EQ(rect.bottom(), cell.bottom());
        EXPECT_DOUBLE_EQ(rect.left(), cell.left());
        QRgb background = ViewBed::Rgb(bed.session()->GetPaletteColor(0));
        QPoint inside = rect.center().toPoint();
        EXPECT_NE(shot.pixel(inside), background) << "the cursor is not drawn";
        // The block covers the whole cell and leaves no free point to sample. Styles 1 and 2 are
        // low, so their free point is near the cell's top; styles 3 and 4 are narrow, so theirs is
        // near its right edge.
        if (c.style != 0) {
            // Above or right of the shape the cell keeps its background.
            QPoint outside = c.style <= 2 ? QPoint(int(cell.center().x()), int(cell.top()) + 1)
                                          : QPoint(int(cell.right()) - 1, int(cell.center().y()));
            EXPECT_EQ(shot.pixel(outside), background);
        }
    }
}

TEST(TermView, BlinkPhasesDifferOnlyInBlinkingCellsAndTheCursor)
{
    ViewBed bed([](TerminalConfig& t) { t.m_blinkingCursor.SetValue(true); });
    ASSERT_TRUE(bed.connected);
    bed.Type(std::string(kClear) + "printf 'plain \\033[5mBLINK\\033[0m plain\\n'");
    ASSERT_TRUE(bed.WaitFor("plain BLINK plain")) << bed.Screen();
    bed.session()->SetCursorBlink(true);
    // Each call moves the blink to its other phase, so a shot after each call gives one picture
    // per phase. The comparison below is symmetric and does not depend on which phase comes first.
    bed.frame.Blink();
    QImage hidden = bed.Shot("blink_hidden");
    bed.frame.Blink();
    QImage shown = bed.Shot("blink_shown");
    double w = bed.view->GetCellWidth(), h = bed.view->GetCellHeight();
    // "plain " takes columns 0 to 5, so BLINK fills columns 6 to 10 and the box ends where column
    // 11 begins. The extra pixel takes in an edge that falls between two pixels.
    QRect blinking(int(6 * w), 0, int(11 * w) - int(6 * w) + 1, int(h));
    QRectF cursor = bed.display()->GetCursorRect();
    int differing = 0, stray = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != hidden.pixel(x, y)) {
                ++differing;
                // The cursor's rectangle has fractional edges, so a pixel on each side still
                // counts as part of it.
                if (!blinking.contains(x, y) && !cursor.adjusted(-1, -1, 1, 1).contains(x, y))
                    ++stray;
            }
    EXPECT_GT(differing, 0) << "nothing blinks";
    EXPECT_EQ(stray, 0) << "pixels outside the blinking cells and the cursor changed";
}

TEST(TermView, OneEchoedCharacterRepaintsOneRow)
{
    ViewBed bed;
    ASSERT_TRUE(bed.connected);
    // The prompt has to be complete and painted before the counters are cleared, or its own
    // painting would be counted with the echoed character's.
    ASSERT_TRUE(PumpUntil([&] { return twtest::AtShellPrompt(bed.Screen()); }, 20000)) << bed.Screen();
    twtest::UntilQueuedRan();
    Halyard::PaintCounts& counts = bed.display()->Counts();
    // Counts returns a reference to the display's own counters, so this assignment resets them in
    // place and the later checks read them through the same name.
    counts = Halyard::PaintCounts();
    std::string before = bed.Screen();
    wchar_t key[] = L"x";
    bed.session()->SendText(key, 1);
    ASSERT_TRUE(PumpUntil([&] { return bed.Screen() != before; })) << bed.Screen();
    // The character is in the screen's text before its paint has run; the queued events have to
    // finish before the counters mean anything.
    twtest::UntilQueuedRan();
    EXPECT_GE(counts.paints, 1);
    EXPECT_EQ(counts.rows, counts.paints) << "each paint drew the prompt row only";
    EXPECT_LE(counts.runs, 4 * counts.paints);
}

// Requests held through a receive pass repaint their union once at its end,
// however many came after the whole view was asked for.
TEST(TermView, HeldRequestsRepaintTheirUnion)
{
    ViewBed bed;
    ASSERT_TRUE(bed.connected);
    ASSERT_TRUE(PumpUntil([&] { return twtest::AtShellPrompt(bed.Screen()); }, 20000)) << bed.Screen();
    twtest::UntilQueuedRan();
    int rows = bed.session()->GetRows();
    struct Case {
        const char* name;
        bool wholeFirst;
        std::vector<int> cellRows;
        int painted;   // 0: every row
    };
    // Requests for rows 1 and 3 have the union 1 to 3, so three rows are painted although two were
    // asked for. In the last case the whole view is already part of the union, and the later rows
    // must not shrink it.
    const Case cases[] = {
        {"two rows apart", false, {1, 3}, 3},
        {"one row", false, {2}, 1},
        {"the whole view, then rows", true, {1, 3}, 0},
    };
    Halyard::PaintCounts& counts = bed.display()->Counts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        counts = Halyard::PaintCounts();
        // The requests are made between EndUpdate and BeginUpdate, in that order, and the paint is
        // awaited only after BeginUpdate. A request made outside this pair would not be part of
        // the held union.
        bed.view->EndUpdate();
        if (c.wholeFirst)
            bed.view->InvalidateRect(nullptr);
        for (int row : c.cellRows)
            bed.view->InvalidateCells(row, 0, row, 3, 0);
        bed.view->BeginUpdate();
        ASSERT_TRUE(PumpUntil([&] { return counts.paints > 0; }));
        // The wait above ends at the first paint. Running the queue gives a second paint the
        // chance to show up before the count is compared with 1.
        twtest::UntilQueuedRan();
        EXPECT_EQ(counts.paints, 1);
        if (c.painted)
            EXPECT_EQ(counts.rows, c.painted);
        else
            EXPECT_GE(counts.rows, rows);
    }
}

TEST(TermView, LongOutputCostsABoundedNumberOfPaintsAndKeepsAScrolledBackViewStill)
{
    ViewBed bed([](TerminalConfig& t) {
        t.m_scrollOnOutput.SetValue(false);
        t.m_scrollback.SetValue(1000);
    });
    ASSERT_TRUE(bed.connected);
    Halyard::TermScreen* screen = bed.session()->GetScreen();
    // No scrollback yet: an empty vertical range.
    std::pair<int, int> range{1, 1};
    int page = 1;
    // Keeps just the latest vertical report, so range and page read as the scroll bar's current
    // state. Horizontal reports come through the same signal and are passed over.
    QObject::connect(bed.view.get(), &Halyard::TermView::ScrollRangeChanged,
                     [&](Qt::Orientation o, int low, int high, int step) {
                         if (o == Qt::Vertical) {
                             range = {low, high};
                             page = step;
                         }
                     });
    bed.view->UpdateVScrollRange();
    // Nothing to scroll is reported as low 0 and high -1, a range with no position in it, together
    // with a page step of 0.
    EXPECT_EQ(range, std::make_pair(0, -1));
    EXPECT_EQ(page, 0);
    bed.Type("seq 1 100");
    ASSERT_TRUE(bed.WaitFor("\n100\n")) << bed.Screen();
    ASSERT_LT(screen->GetFirstRow(), 0);
    EXPECT_EQ(range.second, 0);
    // Scrollback rows have negative numbers and row 0 is the top of the live screen, so the range
    // runs from the oldest kept row up to 0.
    EXPECT_EQ(range.first, screen->GetFirstRow());
    // Scrolled back, the view keeps showing the same line while output goes on.
    bed.display()->SetScrollPosition(-20);
    // The position is read back, not taken to be -20, and the text of its top row is remembered as
    // the line that must stay in view.
    int position = bed.display()->GetScrollPosition();
    std::u32string top = screen->GetRow(position)->GetText(10);
    bed.Type("seq 1 300; echo done");
    ASSERT_TRUE(bed.WaitFor("\ndone\n")) << bed.Screen();
    int now = bed.display()->GetScrollPosition();
    // New output pushes old lines further back, so the same line gets a lower number: about 300
    // new lines move it from -20 to around -320, well within the 1000 lines kept. An unchanged
    // position would mean that the text had slid past.
    EXPECT_LT(now, position);
    EXPECT_EQ(screen->GetRow(now)->GetText(10), top) << "the scrolled-back view moved";
    // Past the scrollback's capacity the view holds the oldest kept line.
    Halyard::PaintCounts& counts = bed.display()->Counts();
    counts = Halyard::PaintCounts();
    bed.Type("seq 1 100000; echo end");
    ASSERT_TRUE(PumpUntil([&] { return bed.Screen().find("\nend\n") != std::string::npos; }, 60000));
    EXPECT_EQ(bed.display()->GetScrollPosition(), screen->GetFirstRow());
    // Output has to be painted in batches: fewer than 500 paints for 100000 lines is less than one
    // paint for every 200 lines.
    EXPECT_LT(counts.paints, 500) << "100000 lines";
    bed.Shot("after_long_output");
}

// "Resize Mode" 0: a view of 100 x 30 cells, then one of 40 x 2 cells (five
// rows at the least); the session and the pty's `stty size` follow.
// `resize` changes the view's pixel size; `prefix` names the screenshots.
template <class Resize>
void CheckFollowingResizes(ViewBed& bed, Resize resize, const std::string& prefix)
{
    // Read once for both cases, since this mode keeps the font and so the cell size.
    double w = bed.view->GetCellWidth(), h = bed.view->GetCellHeight();
    struct Case {
        int width, height, rows, columns;
    };
    // int() cuts the fraction off, so the added pixel is needed: with cells 9.633 pixels wide, 100
    // columns take 963.3 pixels, and 963 would hold just 99. The 3 spare pixels of height are too
    // few for another row. The second case has room for 2 rows and expects the minimum of 5.
    const Case cases[] = {{int(100 * w) + 1, int(30 * h) + 3, 30, 100}, {int(40 * w) + 1, int(2 * h), 5, 40}};
    for (const Case& c : cases) {
        std::string size = std::to_string(c.rows) + "x" + std::to_string(c.columns);
        SCOPED_TRACE(size);
        resize(c.width, c.height);
        // A resize by the window system reaches the view some time after the call returns, so the
        // row count is awaited. The two cases differ in rows, so the second wait cannot end on the
        // size left by the first.
        EXPECT_TRUE(PumpUntil([&] { return bed.session()->GetRows() == c.rows; }, 3000));
        EXPECT_EQ(bed.session()->GetColumns(), c.columns);
        // stty reads the size from the pty itself, so a match shows that the new size went beyond
        // the session object.
        bed.Type("stty size");
        EXPECT_TRUE(bed.WaitFor(std::to_string(c.rows) + " " + std::to_string(c.columns) + "\n")) << bed.Screen();
        bed.Shot(prefix + size);
    }
}

TEST(TermView, ResizeModeZeroFitsTheSessionToTheView)
{
    ViewBed bed([](TerminalConfig& t) { t.m_resizeMode.SetValue(0); });
    ASSERT_TRUE(bed.connected);
    CheckFollowingResizes(bed, [&](int width, int height) { bed.view->resize(width, height); }, "follow_");
    // A zero size is no size: the session keeps its rows and columns.
    bed.view->resize(0, 0);
    twtest::UntilQueuedRan();
    // These are the rows and columns that the second case of CheckFollowingResizes left behind.
    EXPECT_EQ(bed.session()->GetRows(), 5);
    EXPECT_EQ(bed.session()->GetColumns(), 40);
}

TEST(TermView, AFontThatIsNotFixedPitchIsReportedAndReplaced)
{
    // DejaVu Sans is proportional. The replacement must be fixed pitch even where
    // the monospace alias names a face that is not: a substitution makes one here.
    // Each case asks for its own size, so that no earlier lookup of the alias at
    // that size is already cached.
    struct Case {
        const char* name;
        const char* monospace;
        int pixels;
    };
    const Case cases[] = {{"the installed monospace alias", nullptr, 16},
                          {"a monospace alias that names a proportional face", "DejaVu Sans", 15}};
    ViewBed bed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.monospace)
            QFont::insertSubstitution("monospace", c.monospace);
        // The watch has to be in place before SetFont, which reports the font in a message box; it
        // answers with Ok and keeps the text for the checks below.
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        bed.view->SetFont(VLogFont(c.pixels, "DejaVu Sans"));
        // Substitutions apply to the whole process, so this one is removed as soon as SetFont has
        // chosen its font. Left in place, it would reach later font lookups in other tests.
        QFont::removeSubstitutions("monospace");
        QFont font = bed.view->GetFont();
        std::string text = watch.seen().text.toStdString();
        // rfind with position 0 can match at the start only, so a result of 0 means that the text
        // begins with this sentence. The rest names the replacement, which differs between
        // machines and is compared with the view's actual family next.
        EXPECT_EQ(text.rfind("Selected font DejaVu Sans (actual font: DejaVu Sans) was not fixed width; using ", 0), 0u)
            << text;
        EXPECT_NE(text.find("using " + font.family().toStdString() + "."), std::string::npos) << text;
        EXPECT_TRUE(QFontInfo(font).fixedPitch()) << font.family().toStdString();
    }
}

}  // namespace

namespace {

TEST(TermView, ResizeModeOneScalesTheFontToTheRowsAndColumns)
{
    ViewBed bed([](TerminalConfig& t) { t.m_resizeMode.SetValue(1); });
    struct Case {
        int width, height;
    };
    // The heights give targets of 720 / 24 = 30 and 300 / 24 = 12 pixels for a row. The last, 10 /
    // 24 = 0, is raised to 5, however wide the view is.
    const Case cases[] = {{1200, 720}, {640, 300}, {2000, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        bed.view->resize(c.width, c.height);
        twtest::UntilQueuedRan();
        EXPECT_EQ(bed.session()->GetRows(), 24);
        EXPECT_EQ(bed.session()->GetColumns(), 80);
        int target = std::max(5, c.height / 24);
        if (target > 5) {
            // The cell may miss the target by less than 4 pixels, because font sizes move in steps
            // and the 80 columns must fit the width as well. For a target of 30 the height must be
            // above 26 and at most 30.
            EXPECT_LE(bed.view->GetCellHeight(), target);
            EXPECT_GT(bed.view->GetCellHeight(), target - 4) << "the font could be larger";
            EXPECT_LE(bed.view->GetCellWidth() * 80, c.width);
        } else {
            // The smallest font tried is 5 pixels high.
            EXPECT_EQ(bed.view->GetFont().pixelSize(), 5);
        }
    }
    bed.view->resize(1200, 720);
    bed.Shot("scaled_font");
}

TEST(TermView, ResizeModeTwoKeepsTheSizeAndShowsTheBottomRows)
{
    ViewBed bed;
    ASSERT_TRUE(bed.connected);
    double h = bed.view->GetCellHeight();
    bed.view->resize(bed.view->width(), int(10 * h));
    twtest::UntilQueuedRan();
    EXPECT_EQ(bed.session()->GetRows(), 24);
    // Ten of the 24 rows fit, so the view skips 24 - 10 = 14 rows and begins at row 14, which
    // keeps the bottom of the screen in sight.
    EXPECT_EQ(bed.display()->GetFitRows(), 10);
    EXPECT_EQ(bed.display()->GetScrollOffset(), 14);
    EXPECT_EQ(bed.display()->GetFirstVisibleRow(), 14);
    bed.view->resize(bed.view->width(), int(30 * h));
    twtest::UntilQueuedRan();
    // There is room for 30 rows but the session has 24, so the offset stops at 0 and does not go
    // to -6.
    EXPECT_EQ(bed.display()->GetScrollOffset(), 0);
}

TEST(TermView, ZoomStepsThroughTheListedSizes)
{
    ViewBed bed;
    QFont font = bed.view->GetFont();
    font.setPointSize(12);
    // SetFont takes a VLogFont, so the point size passes through a conversion in each direction.
    // The assertion after it makes sure that 12 survived before any step is judged.
    bed.view->SetFont([&] {
        VLogFont spec("");
        QFontToLogFont(spec, font);
        return spec;
    }());
    ASSERT_EQ(bed.view->GetFont().pointSize(), 12);
    double before = bed.view->GetCellHeight();
    EXPECT_TRUE(bed.view->ZoomFontBy(1));
    // A step goes to the next size in a list and does not add one point: 12, 14, 16, and back to
    // 14.
    EXPECT_EQ(bed.view->GetFont().pointSize(), 14);
    EXPECT_GT(bed.view->GetCellHeight(), before);
    EXPECT_TRUE(bed.view->ZoomFontBy(1));
    EXPECT_EQ(bed.view->GetFont().pointSize(), 16);
    EXPECT_TRUE(bed.view->ZoomFontBy(-1));
    EXPECT_EQ(bed.view->GetFont().pointSize(), 14);
    // The session's working font follows the zoom.
    EXPECT_EQ(LogFontToQFont(bed.session()->Terminal().m_normalFont.GetValue()).pointSize(), 14);
}

}  // namespace

namespace {

TEST(TermView, TheHostSwitchesTo132ColumnsAndBack)
{
    // The narrow font is set apart from the normal one so that the cell width tells which of the
    // two is in use.
    ViewBed bed([](TerminalConfig& t) {
        t.m_columnSwitching.SetValue(true);
        t.m_useNarrowFont.SetValue(true);
        t.m_narrowFont.SetValue(VLogFont(14, "DejaVu Sans Mono"));
    });
    double normalWidth = bed.view->GetCellWidth();
    ASSERT_TRUE(bed.connected);
    // Starts with a low end of -1, which the expected range cannot have, so the later comparison
    // holds only after a horizontal report has arrived.
    std::pair<int, int> range{-1, -1};
    QObject::connect(bed.view.get(), &Halyard::TermView::ScrollRangeChanged,
                     [&](Qt::Orientation o, int low, int high, int) {
                         if (o == Qt::Horizontal)
                             range = {low, high};
                     });
    // The pty learns the size after the host's switch: stty runs as a second command.
    bed.Type("printf '\\033[?3h'");
    // CSI ? 3 h asks for 132 columns and CSI ? 3 l for 80 again. The column count is awaited
    // before stty is typed, so that the second command runs under the new size.
    ASSERT_TRUE(PumpUntil([&] { return bed.session()->GetColumns() == 132; })) << bed.Screen();
    bed.Type("stty size");
    ASSERT_TRUE(bed.WaitFor("24 132\n")) << bed.Screen();
    EXPECT_EQ(bed.session()->GetColumns(), 132);
    // The view keeps its width: the columns past it are reached by scrolling.
    EXPECT_EQ(range, std::make_pair(0, 132 - bed.display()->GetVisibleColumns()));
    // The high end counts the columns that do not fit. It has to be above zero even with the
    // narrow font, or there would be nothing to scroll to below.
    EXPECT_GT(range.second, 0);
    // The narrow font serves the 132 columns.
    EXPECT_LT(bed.view->GetCellWidth(), normalWidth);
    bed.Shot("columns_132");
    // Scrolls away from column 0 on purpose: without an offset here, the last check of the test
    // would pass even if the switch back cleared nothing.
    bed.display()->SetHorizontalOffset(10);
    ASSERT_EQ(bed.display()->GetHorizontalOffset(), 10);
    bed.Type("printf '\\033[?3l'");
    ASSERT_TRUE(PumpUntil([&] { return bed.session()->GetColumns() == 80; })) << bed.Screen();
    bed.Type("stty size");
    ASSERT_TRUE(bed.WaitFor("24 80\n")) << bed.Screen();
    EXPECT_EQ(bed.session()->GetColumns(), 80);
    // An exact comparison is right here: the same normal font gives the same width again, not
    // merely one close to it.
    EXPECT_EQ(bed.view->GetCellWidth(), normalWidth);
    EXPECT_EQ(bed.display()->GetHorizontalOffset(), 0) << "back from 132 columns, the view shows column 0";
}

TEST(TermView, APendingSizeBelowOneIsNoSize)
{
    ViewBed bed;
    ASSERT_TRUE(bed.connected);
    struct Case {
        int rows, columns;
        bool applied;
    };
    // One number below 1 voids the pair: for 0 x 90 the 90 columns are not taken either. The last
    // case shows that a proper size does go through the same calls.
    const Case cases[] = {{0, 0, false}, {0, 90, false}, {30, 0, false}, {-3, 90, false}, {30, 90, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.columns));
        // Puts the session back to 24 x 80, so that every case starts from the same size and "not
        // applied" can be read as 24 and 80.
        bed.view->SetLogicalSize(24, 80);
        bed.view->SetPendingSize(c.rows, c.columns);
        // Both argument values are tried on the same pending size, so a refused size has to be
        // refused on either path.
        bed.view->ApplyPendingSize(true);
        bed.view->ApplyPendingSize(false);
        EXPECT_EQ(bed.session()->GetRows(), c.applied ? c.rows : 24);
        EXPECT_EQ(bed.session()->GetColumns(), c.applied ? c.columns : 80);
        // The session's configuration keeps a row count of its own, which may change only along
        // with an applied size.
        EXPECT_EQ(int(bed.session()->Terminal().m_rows.GetValue()), c.applied ? c.rows : 24);
    }
}

}  // namespace

namespace {

// The bounding box of the pixels in `area` that are not `background`.
QRect InkBox(const QImage& image, const QRect& area, QRgb background)
{
    // Starts as a null rectangle, and uniting it with one-pixel rectangles grows it to the
    // bounding box. With no ink it stays null, which the callers see through isEmpty.
    QRect box;
    // QRect's bottom() and right() are the last pixels inside the rectangle, not one past them, so
    // both loops include their end.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(TermView, DoubleWidthAndDoubleHeightRowsAreDrawnLarger)
{
    ViewBed bed;
    ASSERT_TRUE(bed.connected);
    // ESC # 6 makes a row double width; ESC # 3 and ESC # 4 make the upper and lower half of a
    // double-height row. Rows 0 to 3 are thus plain, wide, upper half and lower half, and the last
    // newline moves the cursor below the measured boxes.
    bed.Type(std::string(kClear) +
             "printf 'AB\\n\\033#6AB\\n\\033#3AB\\n\\033#4AB\\n'");
    ASSERT_TRUE(bed.WaitFor("AB\nAB\nAB\nAB\n")) << bed.Screen();
    QImage shot = bed.Shot("double_width_and_height");
    int w = int(bed.view->GetCellWidth()), h = int(bed.view->GetCellHeight());
    QRgb back = ViewBed::Rgb(bed.session()->GetPaletteColor(0));
    // Each box frames the letter A alone: one cell on the plain row, two cells across on the wide
    // row, and two cells across by two rows for the tall letter.
    QRect plain = InkBox(shot, QRect(0, 0, w, h), back);
    QRect wide = InkBox(shot, QRect(0, h, 2 * w, h), back);
    QRect tall = InkBox(shot, QRect(0, 2 * h, 2 * w, 2 * h), back);
    ASSERT_FALSE(plain.isEmpty());
    ASSERT_FALSE(wide.isEmpty()) << "nothing drawn on the double-width row";
    ASSERT_FALSE(tall.isEmpty()) << "nothing drawn on the double-height rows";
    // The plain letter is the measure for the enlarged ones. The few pixels of tolerance take up
    // rounding and smoothing at the glyph's edges.
    EXPECT_NEAR(wide.width(), 2 * plain.width(), 3);
    EXPECT_NEAR(wide.height(), plain.height(), 1);
    EXPECT_NEAR(tall.width(), 2 * plain.width(), 3);
    EXPECT_NEAR(tall.height(), 2 * plain.height(), 3);
    // The halves meet: the upper half's glyph reaches its row's bottom edge and the lower half's its top.
    EXPECT_EQ(tall.top() < 3 * h && tall.bottom() >= 3 * h, true);
    // The second character starts two normal cells in.
    EXPECT_FALSE(InkBox(shot, QRect(2 * w, h, 2 * w, h), back).isEmpty());
    // Two double-width characters end at 4 * w, so ink further right would mean that a glyph was
    // drawn too wide or in the wrong place.
    EXPECT_TRUE(InkBox(shot, QRect(4 * w, h, 4 * w, h), back).isEmpty());
}

TEST(TermView, ZoomGrowsOrShrinksTheWindowAndFallsBackToFontSteps)
{
    ViewBed bed;
    ASSERT_TRUE(bed.connected);
    // Text down to the last row, which is what a view that keeps its size shows.
    bed.Type("seq 1 40");
    ASSERT_TRUE(bed.WaitFor("40\n")) << bed.Screen();
    QWidget* window = bed.view->window();
    // 305 is chosen to sit just above the limit: a step of 10 down would give 295, below 300, so
    // ZoomOut has to leave the window alone, while ZoomIn can still go to 315.
    window->resize(window->width(), 305);
    twtest::UntilQueuedRan();
    ASSERT_EQ(window->height(), 305);
    double cell = bed.view->GetCellHeight();
    // Below 300 pixels nothing changes.
    bed.view->ZoomOut();
    twtest::UntilQueuedRan();
    EXPECT_EQ(window->height(), 305);
    EXPECT_EQ(bed.view->GetCellHeight(), cell);
    // A window zoom: 10 pixels taller, the font scaled to the taller view.
    bed.view->ZoomIn();
    twtest::UntilQueuedRan();
    EXPECT_EQ(window->height(), 315);
    EXPECT_EQ(bed.session()->GetRows(), 24);
    // Growing the window is not a font step, so the count stays 0 and the next zoom may change the
    // window again.
    EXPECT_EQ(bed.view->GetZoomSteps(), 0);
    // With font steps outstanding the zoom is one more font step.
    bed.frame.SetZoomCount(1);
    int points = bed.view->GetFont().pointSize();
    // The same call grew the window a moment ago. With a count of 1 it changes the font instead:
    // the window stays at 315 and the count goes to 2.
    bed.view->ZoomIn();
    twtest::UntilQueuedRan();
    EXPECT_EQ(window->height(), 315);
    EXPECT_EQ(bed.view->GetZoomSteps(), 2);
    EXPECT_GT(bed.view->GetFont().pointSize(), points);
    bed.Shot("zoomed");
    // The reset returns to the profile's font and clears the count.
    bed.view->ZoomResetCommand();
    twtest::UntilQueuedRan();
    EXPECT_EQ(bed.view->GetZoomSteps(), 0);
    // The expected size goes through the same pixel-to-point conversion as the view's font, so the
    // check does not depend on the screen's resolution.
    EXPECT_EQ(bed.view->GetFont().pointSize(), LogFontToQFont(VLogFont(16, "DejaVu Sans Mono")).pointSize());
    // Untabbed and not arranged: every zoom is a font step.
    bed.frame.SetTabbed(false);
    // Read again because the reset has changed the font since points was last set.
    points = bed.view->GetFont().pointSize();
    bed.view->ZoomIn();
    EXPECT_GT(bed.view->GetFont().pointSize(), points);
    EXPECT_EQ(window->height(), 315);
}

}  // namespace

namespace {

TEST(TermView, TheFirstSizeComesFromTheConfiguredRowsAndColumns)
{
    // The views here are built without a ViewBed, so the test sets up the application itself.
    twtest::TabTestApp();
    struct Case {
        const char* name;
        bool tabbed;
        int mode;
        bool savedState;   // "Save Session Window State", with a saved window of 700 x 400
        bool expectConfigured;   // else the view's own pixel size
    };
    const Case cases[] = {
        {"untabbed: the configured rows and columns", false, 2, false, true},
        {"tabbed, following: the configured rows and columns", true, 0, false, true},
        {"tabbed, retaining: the view's own size", true, 2, false, false},
        {"tabbed, retaining, saved state: the saved window's size", true, 2, true, false},
    };
    GlobalConfig* global = GetGlobalConfig();
    ASSERT_NE(global, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        global->SetFlag("Save Session Window State", c.savedState);
        Halyard::MainFrame frame;
        frame.SetTabbed(c.tabbed);
        VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Local Shell", "first"));
        TerminalConfig& terminal = config->GetTerminalConfig();
        terminal.m_normalFont.SetValue(VLogFont(16, "DejaVu Sans Mono"));
        terminal.m_rows.SetValue(30);
        terminal.m_cols.SetValue(int16_t(90));
        terminal.m_resizeMode.SetValue(c.mode);
        // This is a local copy: the changed rectangle counts only once SetValue has written it
        // back.
        VWindowPlacement placement = terminal.m_windowPlacement.GetValue();
        placement.showCommand = 1;
        placement.left = placement.top = 0;
        placement.right = 700;
        placement.bottom = 400;
        terminal.m_windowPlacement.SetValue(placement);
        Halyard::TermView view(config.Get(), &frame, 30, 90);
        // Sized before FinishSetup, because the setup reads the view's own size in the retaining
        // case: 500 x 300 is the hint expected there.
        view.resize(500, 300);
        view.FinishSetup();
        QSize hint = view.sizeHint();
        if (c.expectConfigured) {
            // Rounded up so that the last column fits: 90 columns of 9.63 pixels take 866.7, and
            // 866 would hold only 89 whole ones.
            EXPECT_EQ(hint.width(), int(std::ceil(90 * view.GetCellWidth())));
            EXPECT_EQ(hint.height(), int(std::ceil(30 * view.GetCellHeight())));
        } else {
            EXPECT_EQ(hint, c.savedState ? QSize(700, 400) : QSize(500, 300));
        }
        // The window state decides the pixel size alone; the session gets the configured 30 x 90
        // in all four cases.
        EXPECT_EQ(view.GetSession()->GetRows(), 30);
        EXPECT_EQ(view.GetSession()->GetColumns(), 90);
        // A second setup changes nothing: the display has its size.
        view.resize(640, 480);
        view.FinishSetup();
        EXPECT_EQ(view.sizeHint(), hint);
    }
    // The flag sits in the global configuration, which outlives this test, so it is switched off
    // for those that follow.
    global->SetFlag("Save Session Window State", false);
}

TEST(TermView, AFontChangeKeepsTheRowsAndColumnsByFittingTheWindow)
{
    struct Case {
        const char* name;
        bool tabbed, arranged, maximized;
        int mode;
        bool fits;
    };
    // All four cases retain the session's size, so the window state alone decides whether the
    // frame is asked to fit. Being maximised leads to a fit even when tabbed, as the last case
    // shows.
    const Case cases[] = {
        {"a lone tab keeps its window", true, false, false, 2, false},
        {"an arranged window keeps its size", false, true, false, 2, false},
        {"an untabbed window fits the session", false, false, false, 2, true},
        {"a maximised window fits the session", true, false, true, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewBed bed([&](TerminalConfig& t) { t.m_resizeMode.SetValue(c.mode); });
        bed.frame.SetTabbed(c.tabbed);
        bed.frame.SetArranged(c.arranged);
        bed.frame.SetMaximized(c.maximized);
        // The count is compared with its value just before SetFont, so fits requested while the
        // bed was set up do not matter.
        int fits = bed.frame.GetFitCount();
        bed.view->SetFont(VLogFont(22, "DejaVu Sans Mono"));
        EXPECT_EQ(bed.frame.GetFitCount() > fits, c.fits);
        if (c.fits) {
            EXPECT_EQ(bed.frame.GetFitRows(), 24);
            EXPECT_EQ(bed.frame.GetFitColumns(), 80);
        }
        EXPECT_EQ(bed.session()->GetRows(), 24);
        EXPECT_EQ(bed.session()->GetColumns(), 80);
    }
    // Following the view: the session takes what fits at the new font.
    ViewBed bed([](TerminalConfig& t) { t.m_resizeMode.SetValue(0); });
    bed.frame.SetTabbed(false);
    bed.view->SetFont(VLogFont(32, "DejaVu Sans Mono"));
    // Worked out after the font change from the display's own size. The fraction is dropped
    // because part of a cell does not make a row or a column.
    int rows = int(bed.display()->GetHeight() / bed.view->GetCellHeight());
    int columns = int(bed.display()->GetWidth() / bed.view->GetCellWidth());
    EXPECT_EQ(bed.frame.GetFitRows(), rows);
    EXPECT_EQ(bed.frame.GetFitColumns(), columns);
    EXPECT_EQ(bed.session()->GetRows(), rows);
    EXPECT_EQ(bed.session()->GetColumns(), columns);
    // Guards the checks above: at 32 pixels fewer than 24 rows must fit, so a session that had
    // kept its old size would be noticed.
    EXPECT_LT(rows, 24);
}

}  // namespace

namespace {

TEST(TermView, AMaximisedViewZoomsItsWindowAndTheResetRestoresIt)
{
    ViewBed bed;
    ASSERT_TRUE(bed.connected);
    bed.Type("seq 1 40");
    ASSERT_TRUE(bed.WaitFor("40\n")) << bed.Screen();
    bed.frame.SetTabbed(false);
    bed.frame.SetMaximized(true);
    QWidget* window = bed.view->window();
    window->resize(window->width(), 400);
    twtest::UntilQueuedRan();
    QSize before = window->size();
    bed.view->ZoomIn();
    // Lets the first zoom's resize take effect, so that the second adds its 10 pixels to 410 and
    // not to 400.
    twtest::UntilQueuedRan();
    bed.view->ZoomIn();
    twtest::UntilQueuedRan();
    EXPECT_EQ(window->height(), 420);
    QRect remembered;
    // Two zooms have run, yet the remembered size must be the one from before the first. Had the
    // second replaced it, the height would be 410 and the reset would stop there.
    ASSERT_TRUE(bed.frame.GetZoomRect(&remembered)) << "the first zoom remembers the window";
    EXPECT_EQ(remembered.size(), before);
    bed.view->ZoomReset();
    twtest::UntilQueuedRan();
    EXPECT_EQ(window->size(), before);
    // The reset also drops the remembered rectangle, so GetZoomRect has nothing left to give.
    EXPECT_FALSE(bed.frame.GetZoomRect(&remembered));
    EXPECT_EQ(bed.view->GetZoomSteps(), 0);
    EXPECT_EQ(bed.view->GetFont().pointSize(), LogFontToQFont(VLogFont(16, "DejaVu Sans Mono")).pointSize());
    bed.Shot("zoom_reset");
}

}  // namespace

namespace {

TEST(TermView, ChangedOptionsBringTheSessionsColourSchemeUnlessTheCommandLineGaveOne)
{
    ViewBed bed([](TerminalConfig& t) { t.m_ansiColor.SetValue(false); });
    ASSERT_TRUE(bed.connected);
    GlobalConfig* global = GetGlobalConfig();
    ASSERT_NE(global, nullptr);
    ColorScheme traditional = global->GetColorSchemes().Find("Traditional").GetValue();
    ColorScheme before = bed.display()->GetColorScheme();
    // The starting scheme has to differ from "Traditional", or the checks below could not tell a
    // change from no change.
    ASSERT_FALSE(bed.display()->ColorSchemeEquals(traditional));
    bed.Type(std::string(kClear) + "echo scheme");
    ASSERT_TRUE(bed.WaitFor("scheme\n")) << bed.Screen();
    SessionConfig* config = bed.session()->GetConfigPtr();
    bed.session()->Terminal().m_colorScheme.SetValue("Traditional");
    // Given on the command line, a scheme stays.
    bed.frame.SetColorScheme("Monochrome");
    // The changed setting is applied twice. With a scheme named on the frame, the display keeps
    // the one it had, which is compared with before and not with "Monochrome"; with that name
    // cleared, the same call brings in "Traditional".
    bed.frame.ApplyConfigChanges(bed.session(), config, false);
    EXPECT_TRUE(bed.display()->ColorSchemeEquals(before));
    bed.frame.SetColorScheme(VString());
    bed.frame.ApplyConfigChanges(bed.session(), config, false);
    EXPECT_TRUE(bed.display()->ColorSchemeEquals(traditional));
    EXPECT_TRUE(bed.session()->IsConnected());
    EXPECT_TRUE(bed.session()->GetScreen()->IsCursorVisible());
    QImage shot = bed.Shot("traditional_scheme");
    // Row 5 lies below the echoed word and the prompt, so its first cell shows nothing but the
    // background.
    EXPECT_EQ(bed.CellCentre(shot, 5, 0), ViewBed::Rgb(traditional.background[0]));
    // The text is drawn in the scheme's foreground.
    bool found = false;
    // The word "scheme" is six letters in row 0, so the search covers six cells. One exact match
    // is enough, since smoothed glyph edges have mixed colours.
    int h = int(bed.view->GetCellHeight()), w = int(bed.view->GetCellWidth());
    for (int y = 0; y < h && !found; ++y)
        for (int x = 0; x < 6 * w && !found; ++x)
            found = shot.pixel(x, y) == ViewBed::Rgb(traditional.foreground[0]);
    EXPECT_TRUE(found) << "no text in the scheme's foreground";
}

}  // namespace

namespace {

// The window system resizes the view's window (xdotool on a fresh Xvfb);
// the session follows by its "Resize Mode".
TEST(TermView, WindowSystemResizesFollowTheResizeMode)
{
    twtest::XvfbServer xvfb;
    if (!xvfb.Start())
        TW_SKIP_WITHOUT_PEER(xvfb.why());
    if (!twtest::HaveProgram("xdotool"))
        TW_SKIP_WITHOUT_PEER("xdotool is not installed");
    // A running Qt application cannot change its platform plugin, so the test starts its own
    // executable again with xcb on the new display. The filter names a disabled test, which an
    // ordinary run leaves out.
    twtest::ProcessResult child = twtest::RunProcess(
        {"/proc/self/exe", "--gtest_filter=TermViewOnX.DISABLED_ResizedByXdotool", "--gtest_also_run_disabled_tests"},
        "",
        {{"QT_QPA_PLATFORM", "xcb"}, {"QT_XCB_GL_INTEGRATION", "none"}, {"DISPLAY", xvfb.display()},
         {"XAUTHORITY", xvfb.authorityFile()}});
    EXPECT_EQ(child.exitCode, 0) << child.output << child.errors;
    // Exit code 0 is not enough: a run whose filter matched nothing, or whose test was skipped,
    // also ends with 0. The output has to say that one test passed.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

void XdotoolResize(QWidget* window, int width, int height)
{
    // --sync makes xdotool wait for the window to change, but the view still has to process the
    // event in this process. Callers therefore pump events until the effect shows.
    twtest::RunProcess({"xdotool", "windowsize", "--sync", std::to_string(window->winId()), std::to_string(width),
                        std::to_string(height)});
}

TEST(TermViewOnX, DISABLED_ResizedByXdotool)
{
    {
        SCOPED_TRACE("following the view");
        ViewBed bed([](TerminalConfig& t) { t.m_resizeMode.SetValue(0); });
        ASSERT_TRUE(bed.connected);
        CheckFollowingResizes(
            bed, [&](int width, int height) { XdotoolResize(bed.view.get(), width, height); }, "xdotool_follow_");
    }
    {
        SCOPED_TRACE("scaling the font");
        ViewBed bed([](TerminalConfig& t) { t.m_resizeMode.SetValue(1); });
        ASSERT_TRUE(bed.connected);
        bed.Type("seq 1 24");
        ASSERT_TRUE(bed.WaitFor("24\n")) << bed.Screen();
        XdotoolResize(bed.view.get(), 1200, 720);
        // Growth past 25 pixels is the sign that the font was scaled; the next check holds it to
        // the target of 720 / 24 = 30.
        EXPECT_TRUE(PumpUntil([&] { return bed.view->GetCellHeight() > 25; }, 60000)) << bed.view->GetCellHeight();
        EXPECT_LE(bed.view->GetCellHeight(), 720 / 24);
        EXPECT_EQ(bed.session()->GetRows(), 24);
        EXPECT_EQ(bed.session()->GetColumns(), 80);
        bed.Shot("xdotool_scaled");
    }
    {
        SCOPED_TRACE("keeping size and font");
        ViewBed bed;
        ASSERT_TRUE(bed.connected);
        double h = bed.view->GetCellHeight();
        XdotoolResize(bed.view.get(), bed.view->width(), int(10 * h));
        // The scroll offset is what is awaited, 24 - 10 = 14, because the row count does not
        // change in this mode and waiting for it would end at once.
        EXPECT_TRUE(PumpUntil([&] { return bed.display()->GetScrollOffset() == 14; }, 60000));
        EXPECT_EQ(bed.session()->GetRows(), 24);
    }
}

}  // namespace

namespace {

// vttest's screen of installed character sets: the DEC special-graphics
// corners and lines are drawn where the host put them.
TEST(TermView, VttestCharacterSetScreenDrawsTheLineDrawingCharacters)
{
    if (!twtest::HaveProgram("vttest"))
        TW_SKIP_WITHOUT_PEER("vttest is not installed");
    ViewBed bed([](TerminalConfig& t) { t.m_emulation.SetValue("VT100"); });
    ASSERT_TRUE(bed.connected);
    // TERM is set for this one command, so vttest sends VT100 sequences to match the session's
    // emulation.
    bed.Type("TERM=vt100 vttest");
    ASSERT_TRUE(bed.WaitFor("Enter choice number")) << bed.Screen();
    bed.Type("3");
    ASSERT_TRUE(bed.WaitFor("These are the installed character sets")) << bed.Screen();
    QImage shot = bed.Shot("vttest_character_sets");
    std::string text = bed.Screen();
    // The third line of the special-graphics set starts with "`" at column 9.
    size_t label = text.find("Character set 0 (DEC Special graphics");
    ASSERT_NE(label, std::string::npos) << text;
    // The number of newlines before the label is the label's screen row; the line examined is
    // three rows further down.
    int row = int(std::count(text.begin(), text.begin() + label, '\n')) + 3;
    Halyard::TermScreen* screen = bed.session()->GetScreen();
    double w = bed.view->GetCellWidth(), h = bed.view->GetCellHeight();
    QRgb back = ViewBed::Rgb(bed.session()->GetPaletteColor(0));
    // Ink near a point of the cell (fractions of its width and height), within a pixel of it.
    auto ink = [&](int column, double fx, double fy) {
        // Looks at the 3 x 3 pixels around the point, so a thin stroke is still found when
        // rounding moves it by one pixel.
        int cx = int(column * w + fx * w), cy = int(row * h + fy * h);
        for (int y = cy - 1; y <= cy + 1; ++y)
            for (int x = cx - 1; x <= cx + 1; ++x)
                if (shot.pixel(x, y) != back)
                    return true;
        return false;
    };
    struct Case {
        char code;
        bool left, right, up, down;
    };
    const Case cases[] = {
        {'l', false, true, false, true},   // U+250C
        {'q', true, true, false, false},   // U+2500
        {'k', true, false, false, true},   // U+2510
        {'j', true, false, true, false},   // U+2518
        {'x', false, false, true, true},   // U+2502
        {'n', true, true, true, true},     // U+253C
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.code));
        // The characters stand in code order from column 9: 'l' is 12 after '`' and so in column
        // 21, 'x' is 24 after it and in column 33.
        int column = 9 + (c.code - '`');
        // Makes sure that the cell holds a special-graphics character before its pixels are
        // judged; an ordinary letter there would make the arm checks meaningless.
        ASSERT_TRUE(screen->GetRow(row)->GetCellAttributes(column) & Halyard::kAttrSpecialGraphics);
        // Each probe lies on a centre line, 15 percent in from one edge. Both answers are checked,
        // so a missing arm and an extra one fail alike.
        EXPECT_EQ(ink(column, 0.15, 0.5), c.left) << "left arm";
        EXPECT_EQ(ink(column, 0.85, 0.5), c.right) << "right arm";
        EXPECT_EQ(ink(column, 0.5, 0.15), c.up) << "up arm";
        EXPECT_EQ(ink(column, 0.5, 0.85), c.down) << "down arm";
    }
    // The control pictures are two small letters, not a box: the cell's
    // top-right and bottom-left corners stay empty.
    // Corners a pixel inside the cell: fractional cell widths share edge pixels with the neighbours.
    auto corner = [&](int column, double x0, double y0) {
        for (double fy = y0; fy < y0 + 0.15; fy += 0.05)
            for (double fx = x0; fx < x0 + 0.15; fx += 0.05)
                if (shot.pixel(int(column * w + fx * w), int(row * h + fy * h)) != back)
                    return true;
        return false;
    };
    // Saves the twelve cells from '`' to 'k' at six times their size for a person to look at; no
    // check reads the picture.
    shot.copy(QRect(int(9 * w), int(row * h), int(12 * w), int(h)))
        .scaled(int(12 * w) * 6, int(h) * 6)
        .save(QString::fromStdString(twtest::ShotFolder() + "/vttest_control_pictures.png"), "PNG");
    // These codes are the pictures for HT, FF, CR, LF, NL and VT. The codes f and g between them
    // are the degree and plus/minus signs, so they are left out.
    for (char code : {'b', 'c', 'd', 'e', 'h', 'i'}) {
        SCOPED_TRACE(std::string(1, code));
        int column = 9 + (code - '`');
        // The first small letter sits at the upper left and the second at the lower right, so ink
        // near either point shows that something was drawn.
        EXPECT_TRUE(ink(column, 0.25, 0.3) || ink(column, 0.75, 0.75)) << "nothing drawn";
        EXPECT_FALSE(corner(column, 0.75, 0.05)) << "ink at the top right";
        EXPECT_FALSE(corner(column, 0.12, 0.8)) << "ink at the bottom left";
    }
    // An empty line leaves the page. The menu has to be back before "0" is typed, or the choice
    // that ends vttest would go to the wrong prompt.
    bed.Type("");
    ASSERT_TRUE(bed.WaitFor("Enter choice number")) << bed.Screen();
    bed.Type("0");
}

TEST(TermView, NewSizesClearTheSelectionAndTheUntabbedWindowFitsOutsideTheViewsOwnResize)
{
    ViewBed bed([](TerminalConfig& t) { t.m_resizeMode.SetValue(0); });
    ASSERT_TRUE(bed.connected);
    bed.display()->SelectAll();
    ASSERT_TRUE(bed.display()->HasSelection());
    // Shrinks the view in both directions; the second half of the test adds the same 50 and 40
    // pixels back, so each resize is a real change of size.
    bed.view->resize(bed.view->width() - 50, bed.view->height() - 40);
    twtest::UntilQueuedRan();
    EXPECT_FALSE(bed.display()->HasSelection()) << "a resize";
    EXPECT_EQ(bed.frame.GetChildFitCount(), 0) << "tabbed: only the layout hears of it";

    bed.frame.SetTabbed(false);
    bed.display()->SelectAll();
    bed.view->resize(bed.view->width() + 50, bed.view->height() + 40);
    twtest::UntilQueuedRan();
    EXPECT_FALSE(bed.display()->HasSelection());
    EXPECT_EQ(bed.frame.GetChildFitCount(), 0) << "not inside the view's own resize";
    bed.display()->SelectAll();
    // This reaches the refit from outside a resize of the view, and here the frame is asked once
    // to fit the window. Doing so during the view's own resize would change the window while that
    // resize is still being handled.
    bed.display()->ApplySettingsChange({Halyard::kChangeResizeMode, 0, 0});
    EXPECT_FALSE(bed.display()->HasSelection()) << "a resize-mode change";
    EXPECT_EQ(bed.frame.GetChildFitCount(), 1);
    bed.frame.SetTabbed(true);
}

TEST(TermView, WhileATabIsMadeItsLayoutsSizesDoNotReachTheTerminal)
{
    struct Case {
        const char* name;
        bool creating, maximized, follows;
    };
    const Case cases[] = {
        {"no tab being made: the terminal follows", false, false, true},
        {"a tab being made: the terminal keeps its size", true, false, false},
        {"a tab being made in a maximised window: the terminal follows", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewBed bed([](TerminalConfig& t) { t.m_resizeMode.SetValue(0); });
        ASSERT_TRUE(bed.connected);
        int columns = bed.session()->GetColumns();
        bed.frame.SetCreatingTab(c.creating);
        bed.frame.SetMaximized(c.maximized);
        // Ten cells narrower, so a session that follows the view must lose columns, while one that
        // keeps its size stays at the count read above.
        bed.view->resize(bed.view->width() - int(10 * bed.view->GetCellWidth()), bed.view->height());
        twtest::UntilQueuedRan();
        EXPECT_EQ(bed.session()->GetColumns() < columns, c.follows) << bed.session()->GetColumns();
        // Once the tab is made, the next resize counts.
        bed.frame.SetCreatingTab(false);
        bed.frame.SetMaximized(false);
        bed.view->resize(bed.view->width() - int(5 * bed.view->GetCellWidth()), bed.view->height());
        twtest::UntilQueuedRan();
        // The view is now 15 cells narrower in total. Where the first resize was held back, losing
        // more than 5 columns shows that the session takes its size from the view's whole width
        // and catches up, not just from the last change.
        EXPECT_LT(bed.session()->GetColumns(), columns - 5);
    }
}

}  // namespace
