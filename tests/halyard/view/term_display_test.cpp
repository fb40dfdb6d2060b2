/*
 * Runs a TermEventHandler against a surface that records calls instead of drawing. Tests write
 * characters into the session's screen, and the display's answers arrive at the surface as runs,
 * invalidated rows or scrolled pixels. In the resize tests OnViewResized makes the display ask the
 * surface for a logical size, which the surface hands back to the session, so the terminal really
 * changes. Records pile up until Clear, which covers only the drawing ones, so most tests build a
 * new DisplayBed for each case.
 */
#include "halyard/view/term_event_handler.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

#include <string>
#include <vector>

#include "config/model/color_scheme_list.h"
#include "config/model/terminal_config.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/line_drawing.h"
#include "tests/halyard/session/tab_bed.h"
#include "tests/support/temp_dir.h"

namespace {

using Halyard::TermEventHandler;

// A view with 10 x 20 pixel cells that records the display's drawing and
// repaint requests.
class RecordingSurface : public Halyard::ITermSurface {
public:
    // One DrawText call. The display also makes this call without a painter, to report changed
    // cells; painted keeps the two apart.
    struct Run {
        std::u32string text;
        int flags, row, column, cells;
        uint32_t foreground, background;
        bool painted;
    };
    void SelectFont(QPainter*, int) override {}
    void DrawText(QPainter* painter, uint32_t foreground, uint32_t background, int flags, int row, int column, int,
                  const std::u32string& text, const std::vector<uint8_t>&, int cells) override
    {
        runs.push_back({text, flags, row, column, cells, foreground, background, painter != nullptr});
    }
    void FillRect(QPainter*, const QRectF&, uint32_t) override {}
    // Both row bounds are inclusive, and the columns are dropped because the tests ask only which
    // rows were hit.
    void InvalidateCells(int row1, int, int row2, int, int) override
    {
        for (int r = row1; r <= row2; ++r)
            invalidatedRows.push_back(r);
    }
    // A null rectangle means the whole view. Otherwise the bottom edge is exclusive: 460 to 480
    // gives rows 23 up to but not including 24, so row 23 alone.
    void InvalidateRect(const QRectF* rect) override
    {
        if (!rect)
            ++wholeView;
        else
            for (int r = YToRow(rect->top()); r < YToRow(rect->bottom()); ++r)
                invalidatedRows.push_back(r);
    }
    void InvalidateAll() override { ++wholeView; }
    void ScrollPixels(double, double dy, const QRectF*) override { scrolledPixels += int(dy); }
    double GetCellHeight() override { return 20; }
    // The floor matters above the view: y = -1 gives row -1, where a plain cast would give 0.
    int YToRow(double y) override { return int(std::floor(y / 20)); }
    double RowToY(int row) override { return row * 20.0; }
    int XToColumn(double x, int) override { return int(x / 10); }
    double ColumnToXInRow(int column, int) override { return column * 10.0; }
    // lastColumn is inclusive, hence the + 1: a cursor on column 2 alone covers x from 20 to 30.
    QRectF GetCursorRect(int row, int column, int lastColumn, int) override
    {
        return QRectF(column * 10.0, row * 20.0, (lastColumn + 1 - column) * 10.0, 20);
    }
    int GetLeftMargin() override { return 0; }
    void UpdateScrollOrigin() override {}
    double GetScrollOriginX() override { return 0; }
    double GetScrollOriginY() override { return 0; }
    // 800 x 480 pixels hold exactly 80 columns and 24 rows of these cells.
    QRectF GetPaintRect() override { return QRectF(0, 0, 800, 480); }
    void SetVScrollPos(int position) override { vpos = position; }
    void SetHScrollPos(int) override {}
    void UpdateVScrollRange() override { ++rangeUpdates; }
    void UpdateHScrollRange() override { ++rangeUpdates; }
    bool HasFocusAndConnected() override { return true; }
    bool IsWindowMaximized() override { return tabs.maximized; }
    bool IsMainResizeSuppressed() override { return tabs.mainSuppressed; }
    bool IsLeavingTabbedMode() override { return tabs.leaving; }
    bool IsSwitchingTabMode() override { return tabs.switching; }
    bool IsUntabbed() override { return tabs.untabbed; }
    bool IsTabbed() override { return tabs.tabbed; }
    bool HasSingleTab() override { return tabs.single; }
    bool IsScalingForTabs() override { return tabs.scaling; }
    void FitFrameToView(bool flag) override { fits.push_back(flag); }
    void ScaleFontToFit(int width, int height) override { scaledTo.push_back({width, height}); }
    // Passing the size on closes the loop from view to terminal; without it the session would stay
    // at 24 x 80 and the tests that read its rows and columns would fail. The pointer is null
    // until DisplayBed sets it, and until then the size is only recorded.
    void SetLogicalSize(int rows, int columns) override
    {
        logicalSizes.push_back({rows, columns});
        if (session)
            session->Resize(rows, columns, 100, true);
    }
    void ReloadFont() override { ++fontReloads; }
    bool IsResizeSuppressed() override { return suppressed; }
    bool IsWindowZooming() override { return false; }
    bool IsFontZooming() override { return false; }
    int GetMaxColumns() override { return maxColumns; }
    bool GetCommandLineColorScheme(VString* name) override
    {
        *name = commandLineScheme;
        return !commandLineScheme.IsEmpty();
    }

    // Resets the drawing records only. The sizes, fits, range updates, font reloads and vpos go on
    // from the bed's construction.
    void Clear()
    {
        runs.clear();
        invalidatedRows.clear();
        wholeView = scrolledPixels = 0;
    }
    std::vector<Run> runs;
    std::vector<int> invalidatedRows;
    int wholeView = 0;
    int scrolledPixels = 0;
    // Starts at 1 so that a scroll bar set to 0 can be told from one that was never set.
    int vpos = 1;
    Halyard::TermSession* session = nullptr;
    std::vector<std::pair<int, int>> scaledTo, logicalSizes;
    int fontReloads = 0;
    bool suppressed = false;
    // The main window's states as the view reports them.
    struct TabStates {
        // The defaults describe a plain window without tabs, so a case names only what differs
        // from that.
        bool tabbed = false, single = true, leaving = false, switching = false, untabbed = false;
        bool mainSuppressed = false, maximized = false, scaling = false;
    } tabs;
    std::vector<bool> fits;
    int rangeUpdates = 0;
    // High enough not to limit the other widths used here; one resize case lowers it to 100.
    int maxColumns = 32000;
    VString commandLineScheme;
};

// A display over a session that is not connected; the test writes the screen itself.
struct DisplayBed {
    // The setup function changes the configuration before the session is made from it. Settings
    // changed after construction go through the session's Terminal() instead.
    explicit DisplayBed(void (*setup)(TerminalConfig&) = nullptr)
    {
        VUnknownPointer<SessionConfig> config(twtest::MakeSessionConfig("Raw", "display"));
        // The scroll test needs this off: it writes lines while scrolled back and expects the view
        // to stay on its text.
        config->GetTerminalConfig().m_scrollOnOutput.SetValue(false);
        if (setup)
            setup(config->GetTerminalConfig());
        tab.reset(new twtest::TabBed(config.Get()));
        display.SetSession(tab->session());
        surface.session = tab->session();
        display.SetWidth(800);
        display.SetHeight(480);
    }
    Halyard::TermScreen* screen() { return tab->session()->GetScreen(); }
    // Text goes in at the cursor and moves it on, so "ab" followed by "cd" puts the second text at
    // column 2 of the same row.
    void Write(const std::u32string& text, uint16_t attributes = 0)
    {
        for (char32_t c : text)
            screen()->PutChar(c, attributes, false);
        screen()->Flush(false, false);
    }
    // Leaves the cursor at column 0 of the row after the last line. From an empty screen, five
    // calls fill rows 0 to 4 and leave it on row 5. The letters repeat after 26 lines.
    void LineFeeds(int count)
    {
        for (int i = 0; i < count; ++i) {
            Write(U"line " + std::u32string(1, char32_t('a' + i % 26)));
            screen()->SetCursorColumn(0, true);
            screen()->LineFeed();
        }
    }
    // Paints one row with a painter and returns its runs.
    std::vector<RecordingSurface::Run> PaintRow(int row, int flags = 0)
    {
        // Drops the notices that Write caused, so that the returned runs come from this paint
        // alone.
        surface.Clear();
        const Halyard::ITerminalRow* object = screen()->GetRow(row);
        display.PaintRowCells(&painter, row, object, 0, object->GetLastColumn(), flags);
        return surface.runs;
    }

    // The order of the members counts, as they are destroyed from the last to the first: the
    // painter ends before its image goes, and the display goes before the surface it points to and
    // the tab that owns its session.
    std::unique_ptr<twtest::TabBed> tab;
    RecordingSurface surface;
    TermEventHandler display{&surface, -1};
    // Only gives the painter something valid to paint on; the tests read the recorded runs, not
    // pixels.
    QImage image{8, 8, QImage::Format_RGB32};
    QPainter painter{&image};
};

TEST(TermDisplay, LineDrawingCharactersAreTranslated)
{
    struct Case {
        const char* name;
        bool unicode, graphic;
        uint16_t attributes;
        std::u32string input, expected;
        int flags;
    };
    // The same "lqqk" comes out three ways: as Unicode box characters, as the legacy font's low
    // codes, or, when lines are drawn graphically, as the Unicode characters again with a flag
    // that tells the surface to draw them. The flag appears although Unicode line drawing is off
    // in that case.
    const Case cases[] = {
        {"box top, unicode", true, false, Halyard::kAttrSpecialGraphics, U"lqqk", U"\u250C\u2500\u2500\u2510", 0},
        {"box top, legacy font", false, false, Halyard::kAttrSpecialGraphics, U"lqqk", U"\x0D\x12\x12\x0C", 0},
        {"box top, drawn as lines", false, true, Halyard::kAttrSpecialGraphics, U"lqqk",
         U"\u250C\u2500\u2500\u2510", Halyard::kDrawSpecialGraphics},
        {"letters outside the table", true, false, Halyard::kAttrSpecialGraphics, U"AB", U"AB", 0},
        {"box graphics below 0x30 are blank", true, false, Halyard::kAttrBoxGraphics, U"\x25", U" ", 0},
        {"box graphics, legacy bytes", false, false, Halyard::kAttrBoxGraphics, U"\x32\x3A", U"\xDA\xC4", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayBed bed;
        bed.tab->session()->Terminal().m_drawLinesGraphically.SetValue(c.graphic);
        bed.display.SetUnicodeLineDrawing(c.unicode);
        bed.Write(c.input, c.attributes);
        std::vector<RecordingSurface::Run> runs = bed.PaintRow(0);
        // The cells of a case share their attributes, so they must come out as a single run.
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].text, c.expected);
        // Masked to the two line drawing flags, so other bits the display may set do not matter.
        EXPECT_EQ(runs[0].flags & (Halyard::kDrawSpecialGraphics | Halyard::kDrawBoxGraphics), c.flags);
    }
}

TEST(TermDisplay, InversionsCancelAndRunsSplitWhereCellsDiffer)
{
    DisplayBed bed;
    bed.Write(U"ab");
    bed.Write(U"cd", Halyard::kAttrReverse);
    bed.Write(U"e", Halyard::kAttrBold);
    std::vector<RecordingSurface::Run> runs = bed.PaintRow(0);
    // Five cells with three different sets of attributes: plain, reverse and bold.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, U"ab");
    EXPECT_EQ(runs[1].text, U"cd");
    EXPECT_EQ(runs[1].column, 2);
    EXPECT_EQ(runs[1].foreground, runs[0].background);
    EXPECT_EQ(runs[1].background, runs[0].foreground);
    // Selected: the reverse cells show normal colours, the others invert.
    std::vector<RecordingSurface::Run> selected = bed.PaintRow(0, Halyard::kPaintSelected);
    // Selection inverts once more. For "cd" the two inversions cancel, which gives the colours
    // "ab" had unselected; "ab" itself is inverted once.
    ASSERT_EQ(selected.size(), 3u);
    EXPECT_EQ(selected[1].foreground, runs[0].foreground);
    EXPECT_EQ(selected[1].background, runs[0].background);
    EXPECT_EQ(selected[0].foreground, runs[0].background);
}

TEST(TermDisplay, AChangedCellAsksForItsRowOnly)
{
    DisplayBed bed;
    bed.LineFeeds(5);
    bed.surface.Clear();
    bed.Write(U"x");
    ASSERT_EQ(bed.surface.runs.size(), 1u);
    EXPECT_FALSE(bed.surface.runs[0].painted) << "a notice draws nothing itself";
    EXPECT_EQ(bed.surface.runs[0].row, 5);
    EXPECT_EQ(bed.surface.runs[0].cells, 1);
    EXPECT_EQ(bed.surface.wholeView, 0);
    // A line scrolled into the scrollback moves the pixels and asks for the new bottom row.
    bed.screen()->SetCursorRow(23);
    // Cleared after the cursor has moved, so that only what the line feed asks for is counted.
    bed.surface.Clear();
    bed.screen()->LineFeed();
    // One row of 20 pixels, negative because the text moves up. The rows that were merely moved
    // are not asked for again.
    EXPECT_EQ(bed.surface.scrolledPixels, -20);
    EXPECT_EQ(bed.surface.invalidatedRows, std::vector<int>{23});
    EXPECT_EQ(bed.surface.wholeView, 0);
}

TEST(TermDisplay, ScrollPositionFollowsTheScrollbackAndTheCommands)
{
    DisplayBed bed;
    EXPECT_EQ(bed.screen()->GetFirstRow(), 0);
    bed.LineFeeds(60);
    // The first 23 of the 60 line feeds only move the cursor down to the bottom row. Each of the
    // other 37 pushes one row into the scrollback, so its first row is -37.
    ASSERT_EQ(bed.screen()->GetFirstRow(), -37);
    bed.display.SetScrollPosition(-30);
    EXPECT_EQ(bed.surface.vpos, -30);
    // Scrolled back, new lines leave the view on the same text.
    std::u32string top = bed.screen()->GetRow(-30)->GetText(6);
    // Three more rows in the scrollback shift the old ones by three: the text at -30 is now at
    // -33, and the position has to follow it. The scrollback now starts at -40.
    bed.LineFeeds(3);
    EXPECT_EQ(bed.display.GetScrollPosition(), -33);
    EXPECT_EQ(bed.screen()->GetRow(-33)->GetText(6), top);
    struct Case {
        const char* name;
        int command;
        int from, to;
    };
    // On 24 rows half a page is 12 and a page is 24: -10 goes to -22, and -30 goes to -6. The top
    // is -40, the first row after 63 line feeds.
    const Case cases[] = {
        {"half page up", 9, -10, -22},  {"half page down", 10, -22, -10}, {"line up", 5, -10, -11},
        {"page down", 8, -30, -6},      {"top", 11, -5, -40},              {"bottom", 12, -5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bed.display.SetScrollPosition(c.from);
        EXPECT_TRUE(bed.display.ScrollCommand(c.command, bed.tab->session()));
        EXPECT_EQ(bed.display.GetScrollPosition(), c.to);
    }
    // A command the display does not handle is reported with false.
    EXPECT_FALSE(bed.display.ScrollCommand(4, bed.tab->session()));
    // These codes are a separate set from the commands above: 8 is page down there, but here it
    // leaves the position alone, even with -20 passed in.
    for (int code : {6, 7, 8}) {
        SCOPED_TRACE(code);
        bed.display.SetScrollPosition(-7);
        bed.display.OnVScroll(-20, code);
        EXPECT_EQ(bed.display.GetScrollPosition(), -7);
    }
    // Further than the scrollback goes: clamped to its first row.
    bed.display.OnVScroll(-1000, 5);
    EXPECT_EQ(bed.display.GetScrollPosition(), bed.screen()->GetFirstRow());
}

TEST(TermDisplay, TheStatusLineAddsAVisibleRow)
{
    // The emulation is chosen in the setup function, so that the session is created with it.
    DisplayBed bed([](TerminalConfig& t) { t.m_emulation.SetValue("VT320"); });
    EXPECT_EQ(bed.display.GetVisibleRows(), 24);
    bed.screen()->EnableStatusLine();
    EXPECT_TRUE(bed.display.HasStatusLine());
    EXPECT_EQ(bed.display.GetVisibleRows(), 25);
    bed.surface.Clear();
    bed.display.OnStatusLineChanged();
    // Rows count from 0, so row 24 is the 25th, just below the 24 rows of text. A change of the
    // status line must draw nowhere else.
    for (const RecordingSurface::Run& run : bed.surface.runs)
        EXPECT_EQ(run.row, 24);
    bed.screen()->DisableStatusLine();
    EXPECT_EQ(bed.display.GetVisibleRows(), 24);
}

}  // namespace

TEST(TermDisplay, TheResizeModeDecidesWhatFollowsTheViewsSize)
{
    // Cells are 10 x 20 pixels; the session starts at 24 x 80.
    struct Case {
        const char* name;
        int mode, maxColumns, width, height;
        bool suppressed;
        std::vector<std::pair<int, int>> logical, scaled;
    };
    // Mode 0 divides the view by the cell and then applies limits: 300 x 40 gives 30 columns and 2
    // rows, raised to 5; a width of 100 gives 10 columns, raised to 20; 2000 gives 200, cut to
    // 100. Modes 1 and 2 and a suppressed resize still set a logical size, the configured 24 x 80.
    // A zero width or height makes no call at all.
    const Case cases[] = {
        {"follow: two rows high gives five rows", 0, 32000, 300, 40, false, {{5, 30}}, {}},
        {"follow: never fewer than 20 columns", 0, 32000, 100, 480, false, {{24, 20}}, {}},
        {"follow: at most the command line's columns", 0, 100, 2000, 480, false, {{24, 100}}, {}},
        {"scale: the font fits, the size stays", 1, 32000, 500, 300, false, {{24, 80}}, {{500, 300}}},
        {"retain: size and font stay", 2, 32000, 500, 300, false, {{24, 80}}, {}},
        {"suppressed: the configured size stays", 0, 32000, 300, 40, true, {{24, 80}}, {}},
        {"zero width: nothing", 0, 32000, 0, 300, false, {}, {}},
        {"zero height: nothing", 0, 32000, 300, 0, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayBed bed;
        bed.tab->session()->Terminal().m_resizeMode.SetValue(c.mode);
        bed.surface.maxColumns = c.maxColumns;
        bed.surface.suppressed = c.suppressed;
        bed.display.OnViewResized(Halyard::kResizedRestored, c.width, c.height);
        EXPECT_EQ(bed.surface.logicalSizes, c.logical);
        EXPECT_EQ(bed.surface.scaledTo, c.scaled);
        // Calling back() on an empty list is undefined, so the cases that expect no call stop
        // here.
        if (!c.logical.empty()) {
            EXPECT_EQ(bed.tab->session()->GetRows(), c.logical.back().first);
            EXPECT_EQ(bed.tab->session()->GetColumns(), c.logical.back().second);
        }
    }
    // A minimised view changes nothing.
    DisplayBed bed;
    bed.display.OnViewResized(Halyard::kResizedMinimized, 300, 40);
    EXPECT_TRUE(bed.surface.logicalSizes.empty());
}

TEST(TermDisplay, AResizeFromTheTabLayoutUpdatesTheScrollRangesAndStops)
{
    // Both rounds make the same resize, so the differences below come from the scaling state
    // alone.
    for (bool scaling : {false, true}) {
        SCOPED_TRACE(scaling ? "the tab's layout resizes the view" : "a resize of the view");
        DisplayBed bed;
        bed.tab->session()->Terminal().m_resizeMode.SetValue(0);
        bed.surface.tabs.scaling = scaling;
        bed.display.OnViewResized(Halyard::kResizedRestored, 600, 400);
        // 400 / 20 gives 20 rows and 600 / 10 gives 60 columns, in both rounds.
        EXPECT_EQ(bed.surface.logicalSizes, (std::vector<std::pair<int, int>>{{20, 60}})) << "the terminal follows";
        EXPECT_EQ(bed.surface.rangeUpdates, 2) << "both scroll ranges";
        // Fitting the window again from inside its own layout pass would start another resize.
        EXPECT_EQ(bed.surface.fits.size(), scaling ? 0u : 1u);
        EXPECT_EQ(bed.surface.vpos, scaling ? 1 : 0) << "the scroll bar is set only after a plain resize";
    }
}

TEST(TermDisplay, TheWindowsTabStatesDecideWhetherAResizeKeepsTheTerminalsSize)
{
    // Cells are 10 x 20 pixels; the session starts at 24 x 80, "Resize Mode" 0;
    // a 500 x 300 view fits 15 x 50.
    using States = RecordingSurface::TabStates;
    struct Case {
        const char* name;
        States tabs;
        bool suppressed;
        std::pair<int, int> size;
        std::vector<bool> fits;
    };
    // Builds a state from the defaults plus a few changes. The lambdas passed in capture nothing,
    // which lets them convert to a plain function pointer.
    auto states = [](void (*set)(States&)) {
        States s;
        set(s);
        return s;
    };
    const std::pair<int, int> kept{24, 80}, followed{15, 50};
    // Read together, the cases give an order of precedence. The window's own suppression wins even
    // over a maximised window. The view's suppression gives way to a maximised window or to
    // several tabs. A switch into tabs keeps the size unless the view was made untabbed and there
    // are several tabs. In fits, {false} is a call that leaves the child window alone, and an
    // empty list means that no call was made.
    const Case cases[] = {
        {"untabbed: follows", States(), false, followed, {true}},
        {"untabbed and suppressed: keeps", States(), true, kept, {true}},
        {"tabbed, several tabs, suppressed: follows",
         states([](States& s) { s.tabbed = true; s.single = false; }), true, followed, {true}},
        {"tabbed, one tab, suppressed: keeps", states([](States& s) { s.tabbed = true; }), true, kept, {true}},
        {"suppressed but maximised: follows", states([](States& s) { s.maximized = true; }), true, followed, {true}},
        {"the window's own suppression, even maximised: keeps",
         states([](States& s) { s.mainSuppressed = true; s.maximized = true; }), false, kept, {true}},
        {"leaving tabbed mode: keeps, the child window left alone",
         states([](States& s) { s.leaving = true; s.switching = true; s.single = false; }), false, kept, {false}},
        {"leaving tabbed mode maximised: follows",
         states([](States& s) { s.leaving = true; s.maximized = true; }), false, followed, {true}},
        {"into tabs, a view made in tabs: keeps, the tab refitted",
         states([](States& s) { s.switching = true; s.tabbed = true; s.single = false; }), false, kept, {true}},
        {"into tabs, a view made untabbed, several tabs: follows",
         states([](States& s) { s.switching = true; s.tabbed = true; s.single = false; s.untabbed = true; }),
         false, followed, {true}},
        {"into tabs, a view made untabbed, one tab: keeps",
         states([](States& s) { s.switching = true; s.tabbed = true; s.untabbed = true; }), false, kept, {true}},
        {"the layout's answer to the tabbed fit: no second fit",
         states([](States& s) { s.tabbed = true; s.scaling = true; }), false, followed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayBed bed;
        bed.tab->session()->Terminal().m_resizeMode.SetValue(0);
        bed.surface.tabs = c.tabs;
        bed.surface.suppressed = c.suppressed;
        bed.display.OnViewResized(Halyard::kResizedRestored, 500, 300);
        // The size is read from the session, so this also covers the way from the display through
        // the surface to the terminal.
        EXPECT_EQ(std::make_pair(bed.tab->session()->GetRows(), bed.tab->session()->GetColumns()), c.size);
        EXPECT_EQ(bed.surface.fits, c.fits);
    }
    // Kept through a change of mode, "Resize Mode" 1 does not scale: the cells keep the configured size.
    DisplayBed bed;
    bed.tab->session()->Terminal().m_resizeMode.SetValue(1);
    // Leaving tabbed mode is one of the states that keep the size in the table above; here it has
    // to hold back the font scaling of mode 1 as well.
    bed.surface.tabs.leaving = true;
    bed.display.OnViewResized(Halyard::kResizedRestored, 500, 300);
    EXPECT_TRUE(bed.surface.scaledTo.empty());
    // 80 columns of 10 pixels and 24 rows of 20, not the 500 x 300 that was passed in.
    EXPECT_EQ(bed.display.GetWidth(), 800);
    EXPECT_EQ(bed.display.GetHeight(), 480);
}

TEST(TermDisplay, TheStatusLineTakesAFittingRowAndIsRedrawnAfterAResize)
{
    DisplayBed bed([](TerminalConfig& t) {
        t.m_emulation.SetValue("VT320");
        t.m_resizeMode.SetValue(0);
    });
    bed.screen()->EnableStatusLine();
    // With the host barred from writing to it, the status row holds the terminal's own indicator,
    // whose length is checked at the end.
    bed.screen()->SetStatusLineHostWritable(false);
    ASSERT_TRUE(bed.display.HasStatusLine());
    // 24 rows fit in 480 pixels: one is the status line.
    bed.display.OnViewResized(Halyard::kResizedRestored, 1000, 480);
    // 1000 / 10 gives 100 columns. Of the 24 rows that fit, the terminal gets 23, and the visible
    // rows add up to 24 again with the status line.
    ASSERT_EQ(bed.surface.logicalSizes, (std::vector<std::pair<int, int>>{{23, 100}}));
    EXPECT_EQ(bed.display.GetVisibleRows(), 24);
    const Halyard::ITerminalRow* status = bed.screen()->GetStatusRow();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetUsedLength(), 100) << "the indicator spans the new width";
}

TEST(TermDisplay, SettingsChangesReachTheFontTheColumnsAndTheScheme)
{
    DisplayBed bed([](TerminalConfig& t) { t.m_resizeMode.SetValue(2); });
    // 132 columns take 1320 pixels while the view has 800, so there is something to scroll
    // sideways and the offset of 40 is accepted.
    bed.tab->session()->Resize(24, 132, 100, true);
    bed.display.SetWidth(800);
    bed.display.SetHorizontalOffset(40);
    ASSERT_EQ(bed.display.GetHorizontalOffset(), 40);
    // The host goes back from 132 to 80 columns: the view shows column 0 again.
    bed.display.ApplySettingsChange({Halyard::kChangeColumnCount, 132, 80});
    EXPECT_EQ(bed.display.GetHorizontalOffset(), 0);
    EXPECT_EQ(bed.surface.logicalSizes.back(), std::make_pair(24, 80));
    EXPECT_EQ(bed.surface.fontReloads, 1);
    bed.display.ApplySettingsChange({Halyard::kChangeFont, 0, 0});
    EXPECT_EQ(bed.surface.fontReloads, 2);

    // A scheme given on the command line is never replaced by the session's.
    TerminalConfig& terminal = bed.tab->session()->Terminal();
    // A scheme of two solid colours that differs from the others used here, so ColorSchemeEquals
    // shows whether it was replaced.
    ColorScheme mine = SolidColorScheme(0x123456, 0x654321);
    bed.display.SetColorScheme(mine);
    terminal.m_colorScheme.SetValue("Traditional");
    bed.surface.commandLineScheme = "given";
    // The name in the configuration has changed, yet the command line's scheme blocks it. The
    // direct ApplyColorScheme that follows is blocked in the same way.
    EXPECT_FALSE(bed.display.ApplyConfigColorScheme(terminal));
    bed.display.ApplyColorScheme(SolidColorScheme(1, 2));
    EXPECT_TRUE(bed.display.ColorSchemeEquals(mine));
    // Without one, a changed name is applied once.
    bed.surface.commandLineScheme = VString();
    EXPECT_TRUE(bed.display.ApplyConfigColorScheme(terminal));
    EXPECT_FALSE(bed.display.ColorSchemeEquals(mine));
    bed.display.ApplySettingsChange({Halyard::kChangeColorScheme, 0, 0});
    EXPECT_FALSE(bed.display.ColorSchemeEquals(mine));
}

TEST(TermDisplay, UserMapsTranslateTextAndLineDrawing)
{
    twtest::TempDir folder("charmaps");
    // Each map file holds one entry: 0x41, the letter A, becomes U+263A in plain text, and 0x71,
    // the letter q, becomes U+2501 in line drawing.
    std::string fontMap = folder.path() + "/font.map", lineMap = folder.path() + "/lines.map";
    FILE* f = fopen(fontMap.c_str(), "w");
    fputs("0x41 = 0x263A\n", f);
    fclose(f);
    f = fopen(lineMap.c_str(), "w");
    fputs("0x71 = 0x2501\n", f);
    fclose(f);
    struct Case {
        const char* name;
        bool unicode;
        std::u32string plain, lines;
    };
    // In legacy mode the user's map takes the place of the built-in table: q becomes U+2501, and
    // l, which has no entry, stays a letter. In Unicode mode the built-in table is used for both.
    // The font map changes A in either mode.
    const Case cases[] = {
        {"legacy line drawing takes only the user map", false, U"\u263AB", U"\u2501l"},
        {"Unicode line drawing ignores it", true, U"\u263AB", U"\u2500\u250C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayBed bed;
        TerminalConfig& terminal = bed.tab->session()->Terminal();
        terminal.m_userFontMap.SetValue(fontMap.c_str());
        terminal.m_userLineDrawingMap.SetValue(lineMap.c_str());
        // Drawing lines graphically would give the Unicode characters even in legacy mode, and the
        // user's map would not show.
        terminal.m_drawLinesGraphically.SetValue(false);
        // Reads the files named just above, so the paths have to be set first.
        ASSERT_TRUE(terminal.LoadCharacterMaps());
        bed.display.SetUnicodeLineDrawing(c.unicode);
        bed.Write(U"AB");
        bed.Write(U"ql", Halyard::kAttrSpecialGraphics);
        auto runs = bed.PaintRow(0);
        // The two texts differ in their attributes, so they form two runs, plain text first.
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0].text, c.plain);
        EXPECT_EQ(runs[1].text, c.lines);
    }
}
