// Selections made with real mouse events on the view over a live local
// shell: the four modes, wrapped rows, the scrollback, and what is copied.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <string>

#include "config/model/global_config.h"
#include "session/shell_prompt.h"
#include "view_bed.h"

namespace {

using twtest::PumpFor;
using twtest::PumpUntil;
using twtest::ViewBed;

std::string Utf8(const std::u32string& text) { return QString::fromUcs4(reinterpret_cast<const uint*>(text.data()), int(text.size())).toStdString(); }

// Mouse events as the window system delivers them, with the buttons held.
struct Mouse {
    explicit Mouse(ViewBed& bed) : bed(bed) {}
    QPoint Cell(int row, int column, double fraction = 0.5)
    {
        return QPoint(int((column + fraction) * bed.view->GetCellWidth()), int((row + 0.5) * bed.view->GetCellHeight()));
    }
    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, at, bed.view->mapToGlobal(at), button, held, modifiers);
        QApplication::sendEvent(bed.view.get(), &event);
    }
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        Send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, modifiers);
        Send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
        Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void DoubleClick(QPoint at)
    {
        Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        Send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    ViewBed& bed;
};

// A shell screen holding known rows: a wrapped row of 100 zeros, words, short and long rows.
struct SelectionBed {
    SelectionBed()
    {
        GetGlobalConfig()->SetFlag("Copy On Select", true);
        bed.Type("clear; printf 'first line\\n%0100d\\ncaf\\303\\251 {x}\\nab\\nabcdefgh\\none-two three\\n' 0");
        ready = bed.WaitFor("one-two three") && PumpUntil([&] { return twtest::AtShellPrompt(bed.Screen()); }, 20000);
        twtest::UntilQueuedRan();
        twtest::FocusForClicks(bed.view.get());
    }
    ~SelectionBed() { GetGlobalConfig()->SetFlag("Copy On Select", false); }
    std::string Selected() { return Utf8(bed.display()->GetSelectedText(true, false)); }
    std::string Clipboard() { return QApplication::clipboard()->text().toStdString(); }
    ViewBed bed;
    Mouse mouse{bed};
    bool ready = false;
};

const std::string kZeros(100, '0');

TEST(TermViewSelection, AStreamDragJoinsAWrappedRowAndStopsBeforeTheLeftHalfOfACharacter)
{
    SelectionBed s;
    ASSERT_TRUE(s.ready) << s.bed.Screen();
    // Row 3 is "café {x}": ending in the right half of "é" takes it; in the left half of " " leaves the blank.
    s.mouse.Drag(s.mouse.Cell(0, 6, 0.2), s.mouse.Cell(3, 3, 0.8));
    EXPECT_EQ(s.Selected(), "line\n" + kZeros + "\ncaf\xc3\xa9");
    EXPECT_EQ(s.Clipboard(), s.Selected()) << "Copy On Select";
    EXPECT_TRUE(s.bed.display()->HasSelection());
    EXPECT_EQ(s.bed.frame.GetStatusText().GetString(), std::string()) << "cleared when the button came up";
    s.mouse.Drag(s.mouse.Cell(3, 3, 0.8), s.mouse.Cell(3, 7, 0.3));
    EXPECT_EQ(s.Selected(), "\xc3\xa9 {x") << "the left half of the end character is not selected";
    s.bed.Shot("selection_stream");
}

TEST(TermViewSelection, WordLineAndBlockSelections)
{
    SelectionBed s;
    ASSERT_TRUE(s.ready) << s.bed.Screen();
    s.mouse.DoubleClick(s.mouse.Cell(6, 1));
    EXPECT_EQ(s.Selected(), "one") << "'-' delimits words";
    // A press within 500 ms of the double click: whole lines.
    s.mouse.Send(QEvent::MouseButtonPress, s.mouse.Cell(6, 9), Qt::LeftButton, Qt::LeftButton);
    s.mouse.Send(QEvent::MouseButtonRelease, s.mouse.Cell(6, 9), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(s.Selected(), "one-two three");
    s.bed.Shot("selection_line");
    // Alt: a rectangle, each row cut at its own last written column.
    twtest::WaitOutClickGuard();
    s.mouse.Drag(s.mouse.Cell(3, 1, 0.2), s.mouse.Cell(5, 4, 0.8), Qt::AltModifier);
    EXPECT_EQ(s.bed.display()->GetSelectionMode(), Halyard::kSelectBlock);
    EXPECT_EQ(s.Selected(), "af\xc3\xa9 \nb\nbcde");
    s.bed.Shot("selection_block");
}

TEST(TermViewSelection, RichTextHoldsTheColourTableEscapesAndTheCodePoint)
{
    SelectionBed s;
    ASSERT_TRUE(s.ready) << s.bed.Screen();
    s.bed.session()->Terminal().m_copyRtf.SetValue(true);
    s.mouse.Drag(s.mouse.Cell(3, 0, 0.2), s.mouse.Cell(3, 7, 0.8));
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data && data->hasFormat("text/richtext"));
    std::string rtf = data->data("text/richtext").toStdString();
    EXPECT_EQ(rtf.rfind("{\\rtf1{\\fonttbl\\f0\\fmodern DejaVu Sans Mono;}", 0), 0u) << rtf;
    EXPECT_NE(rtf.find("\\cf1 "), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("{\\colortbl;\\red"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("caf\\u233? \\{x\\}"), std::string::npos) << rtf;
    EXPECT_EQ(data->text().toStdString(), "caf\xc3\xa9 {x}");
}

TEST(TermViewSelection, ADragAboveTheViewAutoscrollsIntoTheScrollbackAndHoldsOutputMeanwhile)
{
    ViewBed bed;
    bed.Type("seq 1 100");
    ASSERT_TRUE(bed.WaitFor("\n100\n"));
    ASSERT_TRUE(PumpUntil([&] { return twtest::AtShellPrompt(bed.Screen()); }, 20000)) << bed.Screen();
    twtest::UntilQueuedRan();
    twtest::FocusForClicks(bed.view.get());
    Mouse mouse(bed);
    int bottom = bed.session()->GetScreen()->GetCursorRow() - 1;   // "100"
    mouse.Send(QEvent::MouseButtonPress, mouse.Cell(bottom, 3), Qt::LeftButton, Qt::LeftButton);
    mouse.Send(QEvent::MouseMove, mouse.Cell(bottom - 3, 0, 0.1), Qt::NoButton, Qt::LeftButton);
    mouse.Send(QEvent::MouseMove, QPoint(2, -5), Qt::NoButton, Qt::LeftButton);
    // Output arriving meanwhile waits for the gesture to end.
    std::string before = bed.Screen();
    bed.Type("echo later");
    // The scroll timer moves a row a tick; a loaded machine runs it late.
    EXPECT_TRUE(PumpUntil([&] { return -bed.display()->GetScrollPosition() >= 6; }, 60000))
        << "the view scrolls while the pointer stays above it";
    EXPECT_EQ(bed.Screen(), before);
    mouse.Send(QEvent::MouseButtonRelease, QPoint(2, -5), Qt::LeftButton, Qt::NoButton);
    std::string text = Utf8(bed.display()->GetSelectedText(true, false));
    // From the first row shown down to "100" (the prompt row's "$ seq 1 100" is above it).
    int firstShown = bed.display()->GetFirstVisibleRow();
    EXPECT_LT(firstShown, 0) << "the selection reaches into the scrollback";
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(text.substr(text.size() - 4), "\n100");
    int lines = int(std::count(text.begin(), text.end(), '\n')) + 1;
    EXPECT_EQ(lines, bottom - firstShown + 1) << text;
    EXPECT_TRUE(bed.WaitFor("later")) << "processing resumed";
    bed.Shot("selection_scrollback");
}

TEST(TermViewSelection, StartedWithNoSelectClicksNeverSelect)
{
    SelectionBed s;
    ASSERT_TRUE(s.ready);
    s.bed.frame.SetNoSelect(true);
    s.mouse.Drag(s.mouse.Cell(0, 0), s.mouse.Cell(2, 5));
    s.mouse.DoubleClick(s.mouse.Cell(6, 1));
    EXPECT_FALSE(s.bed.display()->HasSelection());
    EXPECT_EQ(s.Selected(), "");
}

TEST(TermViewSelection, FindSelectsEachHitInTurnAndStopsAtTheEnd)
{
    ViewBed bed;
    bed.Type("clear; printf 'a needle\\nnone\\nNEEDLE b\\n'");
    // The output, not the typed line that holds the same words.
    ASSERT_TRUE(bed.WaitFor("a needle\nnone\nNEEDLE b")) << bed.Screen();
    ASSERT_TRUE(PumpUntil([&] { return twtest::AtShellPrompt(bed.Screen()); }, 20000)) << bed.Screen();
    twtest::UntilQueuedRan();
    Halyard::TermEventHandler* display = bed.display();
    bed.session()->SetFindPosition(0, 0);
    int flags = Halyard::kFindForward | Halyard::kFindNoCase;
    ASSERT_TRUE(display->FindText(U"needle", flags));
    display->ShowFoundText();
    EXPECT_EQ(Utf8(display->GetSelectedText(true, false)), "needle");
    EXPECT_EQ(bed.session()->GetFindRow(), 0);
    ASSERT_TRUE(display->FindText(U"needle", flags)) << "the next one, not the same again";
    display->ShowFoundText();
    EXPECT_EQ(bed.session()->GetFindRow(), 2);
    EXPECT_EQ(Utf8(display->GetSelectedText(true, false)), "NEEDLE");
    bed.Shot("find_second_hit");
    EXPECT_FALSE(display->FindText(U"needle", flags));
    EXPECT_EQ(bed.session()->GetFindRow(), 2) << "a search that runs out changes nothing";
    // Upward, case counting: only the lower-case one.
    ASSERT_TRUE(display->FindText(U"needle", 0));
    EXPECT_EQ(bed.session()->GetFindRow(), 0);
}

// What the find dialog does with the view: each Find Next stores the text in
// the session and searches on; when a search runs out ("End of buffer
// reached") the next one starts over from the far end, the scrollback
// included, and the hit is scrolled into sight.
TEST(TermViewSelection, FindRunsOutAtTheEndAndStartsOverFromTheFarEnd)
{
    ViewBed bed;
    // The typed line must not hold the word itself.
    bed.Type("clear; printf 'early h\\151t\\n'; seq 1 40; printf 'late h\\151t\\n'");
    ASSERT_TRUE(bed.WaitFor("late hit")) << bed.Screen();
    ASSERT_TRUE(PumpUntil([&] { return twtest::AtShellPrompt(bed.Screen()); }, 20000)) << bed.Screen();
    twtest::UntilQueuedRan();
    Halyard::TermEventHandler* display = bed.display();
    Halyard::TermSessionQt* session = bed.session();
    ASSERT_LT(session->GetScreen()->GetFirstRow(), 0) << "the early hit is in the scrollback";
    struct Case {
        const char* name;
        int flags;
        std::vector<std::string> hits;   // in the order found, then the search runs out
    };
    const Case cases[] = {
        {"down", Halyard::kFindForward, {"early", "late"}},
        {"up", 0, {"late", "early"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            // A fresh search (or the one after running out) starts at the far end.
            session->RestartFind();
            for (const std::string& hit : c.hits) {
                session->SetFindText(VString("hit"), uint32_t(c.flags));
                ASSERT_TRUE(display->FindText(U"hit", c.flags)) << hit;
                display->ShowFoundText();
                int row = session->GetFindRow();
                const Halyard::ITerminalRow* text = session->GetScreen()->GetRow(row);
                ASSERT_NE(text, nullptr);
                std::u32string line = text->GetText(text->GetUsedLength());
                EXPECT_EQ(std::string(line.begin(), line.begin() + std::min(line.size(), hit.size())), hit);
                EXPECT_GE(row, display->GetFirstVisibleRow()) << "the hit is in sight";
                EXPECT_LT(row, display->GetFirstVisibleRow() + display->GetFitRows());
            }
            session->SetFindText(VString("hit"), uint32_t(c.flags));
            EXPECT_FALSE(display->FindText(U"hit", c.flags)) << "End of buffer reached";
        }
    }
    display->SetScrollPosition(0);
}

TEST(TermViewSelection, OutputOverASelectedRowHidesTheSelectionAndOtherRowsKeepIt)
{
    SelectionBed s;
    ASSERT_TRUE(s.ready) << s.bed.Screen();
    s.mouse.DoubleClick(s.mouse.Cell(6, 9));
    ASSERT_EQ(s.Selected(), "three");
    // Row 0 rewritten in place: the selection on row 6 stays.
    s.bed.Type("printf '\\0337\\033[1;1HFIRST\\0338'");
    ASSERT_TRUE(s.bed.WaitFor("FIRST line"));
    ASSERT_TRUE(PumpUntil([&] { return twtest::AtShellPrompt(s.bed.Screen()); }, 20000)) << s.bed.Screen();
    twtest::UntilQueuedRan();
    EXPECT_TRUE(s.bed.display()->HasSelection());
    EXPECT_EQ(s.Selected(), "three");
    s.bed.Type("printf '\\0337\\033[7;9HTHREE\\0338'");
    ASSERT_TRUE(s.bed.WaitFor("one-two THREE"));
    ASSERT_TRUE(PumpUntil([&] { return twtest::AtShellPrompt(s.bed.Screen()); }, 20000)) << s.bed.Screen();
    twtest::UntilQueuedRan();
    EXPECT_FALSE(s.bed.display()->HasSelection()) << "its row was rewritten";
    EXPECT_EQ(s.bed.display()->GetSelectionMode(), Halyard::kSelectWord) << "the mode is kept";
}

TEST(TermViewSelection, AFontChangeKeepsTheSelectionOnItsCells)
{
    SelectionBed s;
    ASSERT_TRUE(s.ready) << s.bed.Screen();
    s.mouse.Drag(s.mouse.Cell(5, 2, 0.2), s.mouse.Cell(6, 5, 0.8));
    ASSERT_EQ(s.Selected(), "cdefgh\none-tw");
    s.bed.view->SetFont(VLogFont(24, "DejaVu Sans Mono"));
    EXPECT_TRUE(s.bed.display()->HasSelection());
    EXPECT_EQ(s.Selected(), "cdefgh\none-tw");
    s.bed.view->SetFont(VLogFont(10, "DejaVu Sans Mono"));
    EXPECT_EQ(s.Selected(), "cdefgh\none-tw");
    s.bed.Shot("selection_after_font_change");
}

}  // namespace

namespace {

TEST(TermViewSelection, ARegionScrollMovesOnlyTheSelectionsOnItsRows)
{
    struct Case {
        const char* name;
        const char* region;   // rows of the scrolling region, one-based
        const char* scroll;   // what the host sends inside the region
        int row, column;      // the word double-clicked
        const char* after;    // the selected text once the region scrolled
    };
    const char* down = "\\033[4;1H\\033M";   // reverse index at the region's top row 4
    const char* up = "\\033[9;1H\\n";        // a line feed at the region's bottom row 9
    const Case cases[] = {
        {"down, inside the region: follows its text", "4;9", down, 5, 3, "abcdefgh"},
        {"down, above the region: stays", "4;9", down, 0, 2, "first"},
        {"down, below the region: stays", "4;6", down, 6, 9, "three"},
        {"down, on the region's bottom row: its text is gone", "4;6", down, 5, 3, ""},
        {"up, inside the region: follows its text", "4;9", up, 5, 3, "abcdefgh"},
        {"up, above the region: stays", "4;9", up, 0, 2, "first"},
        {"up, on the region's top row: its text went to the scrollback", "6;9", up, 5, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionBed s;
        ASSERT_TRUE(s.ready) << s.bed.Screen();
        s.mouse.DoubleClick(s.mouse.Cell(c.row, c.column));
        PumpFor(520);
        // The region set, the scroll, the region reset, the cursor back, then a mark.
        s.bed.Type(std::string("printf '\\0337\\033[") + c.region + "r" + c.scroll +
                   "\\033[r\\0338\\144one\\n'");
        ASSERT_TRUE(s.bed.WaitFor("\ndone"));
        PumpFor(100);
        EXPECT_EQ(s.bed.display()->HasSelection(), *c.after != 0) << s.bed.Screen();
        EXPECT_EQ(s.Selected(), c.after) << s.bed.Screen();
    }
}

TEST(TermViewSelection, ShowingTheCursorClearsASelectionOnItsRowAndFocusDoesNot)
{
    struct Case {
        const char* name;
        int fromRow, fromColumn, toRow, toColumn;
        bool kept;
    };
    // The shell's prompt, and the cursor, are on row 7.
    const Case cases[] = {
        {"a selection reaching the cursor's row goes", 6, 8, 7, 1, false},
        {"a selection elsewhere stays", 4, 0, 5, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionBed s;
        ASSERT_TRUE(s.ready) << s.bed.Screen();
        ASSERT_EQ(s.bed.session()->GetScreen()->GetCursorRow(), 7) << s.bed.Screen();
        s.mouse.Drag(s.mouse.Cell(c.fromRow, c.fromColumn, 0.2), s.mouse.Cell(c.toRow, c.toColumn, 0.8));
        ASSERT_TRUE(s.bed.display()->HasSelection());
        std::string selected = s.Selected();
        // Leaving the view and coming back keeps it.
        QWidget other;
        other.show();
        other.activateWindow();
        other.setFocus();
        PumpFor(50);
        s.bed.view->activateWindow();
        s.bed.view->setFocus();
        PumpFor(50);
        EXPECT_TRUE(s.bed.display()->HasSelection()) << "focus";
        // Disconnecting hides the cursor, and with it goes a selection on its row.
        std::string before = s.bed.Screen();
        s.bed.session()->Disconnect();
        PumpFor(100);
        ASSERT_EQ(s.bed.Screen(), before) << "no output touched the rows";
        EXPECT_EQ(s.bed.display()->HasSelection(), c.kept);
        if (c.kept) {
            EXPECT_EQ(s.Selected(), selected);
        }
    }
}

}  // namespace

namespace {

TEST(TermViewSelection, PrintSelectionIsOfferedForASelectionWhenThereIsAPrinter)
{
    for (bool printer : {true, false}) {
        SCOPED_TRACE(printer ? "a printer" : "no printer");
        SelectionBed s;
        ASSERT_TRUE(s.ready) << s.bed.Screen();
        s.bed.frame.SetPrintingAvailable(printer);
        QSignalSpy print(s.bed.view.get(), &Halyard::TermView::UpdatePrintSelection);
        s.mouse.Drag(s.mouse.Cell(5, 0, 0.2), s.mouse.Cell(5, 3, 0.8));
        ASSERT_EQ(s.Selected(), "abcd");
        ASSERT_FALSE(print.isEmpty());
        EXPECT_EQ(print.last().at(0).toBool(), printer);
        // A plain click leaves nothing selected. Time itself: past the
        // double-click interval, so the click is a first one.
        PumpFor(520);
        s.mouse.Send(QEvent::MouseButtonPress, s.mouse.Cell(2, 2), Qt::LeftButton, Qt::LeftButton);
        s.mouse.Send(QEvent::MouseButtonRelease, s.mouse.Cell(2, 2), Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(s.bed.display()->HasSelection());
        EXPECT_FALSE(print.last().at(0).toBool());
    }
}

}  // namespace
