// The log pane: the ring of "Log Buffer Size" lines, the marks and the
// folded line breaks, the selection as lines scroll out, following the end
// until a click and again after Ctrl+End, the colours of the five kinds,
// and, on a real X server, what Copy puts on the clipboard (read back with
// xclip) with screenshots of a connect log and a selection.
#include "portage/views/debug_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTest>

#include <unistd.h>

#include <cmath>
#include <thread>
#include <string>
#include <vector>

#include "../../engine/engine_test_app.h"
#include "../../options/screenshot_support.h"
#include "portage/documents/view_update.h"
#include "support/case_names.h"
#include "support/process.h"
#include "widgets/widget_test_support.h"

namespace {

// Owned texts for a batch of items.
struct Batch {
    // Parallel lists: items[i] describes texts[i], so both have to grow together, as they do in
    // Add.
    std::vector<std::string> texts;
    std::vector<LogTextItem> items;
    // Records kind and level only; the item gets its text in Items().
    void Add(const std::string& text, uint32_t kind, uint32_t level = 1)
    {
        texts.push_back(text);
        items.emplace_back();
        items.back().kind = kind;
        items.back().level = level;
    }
    const LogTextItem* Items()
    {
        // The addresses are taken here and not in Add, because a later push_back may move the
        // strings, and short ones carry their characters inside the object. Call it after the last
        // Add.
        for (size_t i = 0; i < items.size(); i++)
            items[i].Set(texts[i].data(), uint32_t(texts[i].size()), items[i].kind, items[i].level);
        return items.data();
    }
    unsigned Count() const { return unsigned(items.size()); }
};

Batch Numbered(int from, int count, uint32_t kind = 4)
{
    Batch batch;
    for (int i = from; i < from + count; i++)
        batch.Add("line " + std::to_string(i), kind);
    return batch;
}

class DebugViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::App();
        // The application scope comes before the view and, in TearDown, goes after it.
        scope = std::make_unique<twtest::EngineAppScope>();
        view = std::make_unique<DebugView>(nullptr, nullptr);
        view->resize(640, 240);
        view->show();
        QFontMetricsF metrics(view->viewport()->font());
        // Has to agree with the row height the pane uses, because At() turns line numbers into
        // pixels with it. Likewise charWidth places columns correctly only in a fixed-pitch font.
        lineHeight = int(std::ceil(metrics.ascent() + metrics.descent()));
        charWidth = metrics.horizontalAdvance(' ');
    }
    void TearDown() override
    {
        view.reset();
        scope.reset();
    }
    // Takes the batch by value: Items() writes into this copy, which lives until AddLines has
    // returned. Items above `level` are left out of the pane.
    void Add(Batch batch, uint32_t level = 1) { view->AddLines(level, batch.Items(), batch.Count()); }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < view->Lines().GetCount(); i++)
            out.push_back(view->Lines().Line(i).text);
        return out;
    }
    // A point on a line (0 = top of the document), in the viewport.
    QPoint At(int column, int line) const
    {
        int y = line * lineHeight + lineHeight / 2 - view->verticalScrollBar()->value();
        return QPoint(int(column * charWidth + charWidth / 2) - view->horizontalScrollBar()->value(), y);
    }
    // A selection made with the mouse.
    void Drag(QPoint from, QPoint to)
    {
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(view->viewport(), to);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    }
    std::string SelectedText() const
    {
        PanePoint start, end;
        if (!view->GetSelection(start, end) || !view->HasSelection())
            return "";
        // GetText takes the line before the column, hence y ahead of x.
        return view->GetText(start.y, start.x, end.y, end.x);
    }

    std::unique_ptr<twtest::EngineAppScope> scope;
    std::unique_ptr<DebugView> view;
    int lineHeight = 0;
    double charWidth = 0;
};

TEST_F(DebugViewTest, ARingOf500KeepsTheLast500Of700)
{
    view->SetMaxLines(500);
    Add(Numbered(0, 20));
    // 720 lines go into 500 places. The first 20 and the oldest 200 of this batch drop out,
    // leaving 1200 to 1699.
    Add(Numbered(1000, 700));
    std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), 500u);
    EXPECT_EQ(texts.front(), "i line 1200");
    EXPECT_EQ(texts.back(), "i line 1699");
    // Lowering the size drops the oldest, raising it keeps the order.
    view->SetMaxLines(50);
    // 1699 - 50 + 1 = 1650 is the oldest of the 50 that stay.
    EXPECT_EQ(Texts().front(), "i line 1650");
    view->SetMaxLines(32500);
    Add(Numbered(2000, 1));
    // The 50 kept lines and the new one. Indexes 49 and 50 show that the new line follows the old
    // ones after both changes of size.
    EXPECT_EQ(Texts().size(), 51u);
    EXPECT_EQ(Texts()[49], "i line 1699");
    EXPECT_EQ(Texts()[50], "i line 2000");
}

TEST_F(DebugViewTest, MarksByKindAndLineBreaksFoldedToSlashes)
{
    Batch batch;
    // CR and LF each become a slash, so this pair gives two. The line break at the very end of the
    // last item is dropped instead.
    batch.Add("ab\r\ncd", 2);
    batch.Add("230 Logged in.", 3);
    batch.Add("started", 4);
    batch.Add("careful", 5);
    batch.Add("failed", 6);
    batch.Add("plain", 9);
    batch.Add("", 9);
    // Level 5 against the pane's level 1: nine items go in and eight lines come out.
    batch.Add("too detailed", 4, 5);
    batch.Add("Attempting to connect to 127.0.0.1\n", 4);
    Add(batch);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"> ab//cd", "< 230 Logged in.", "i started", "! careful",
                                                 "X failed", "plain", "", "i Attempting to connect to 127.0.0.1"}));
    EXPECT_EQ(view->Lines().GetLongestLength(), 36u);
}

TEST_F(DebugViewTest, ASelectionMovesUpAsLinesScrollOutAndClearsWhenTheyAreGone)
{
    view->SetMaxLines(50);
    Add(Numbered(0, 50));
    // A click stops following; Ctrl+End follows again.
    Drag(At(2, 3), At(4, 5));
    EXPECT_FALSE(view->IsFollowing());
    EXPECT_EQ(SelectedText(), "line 3\r\ni line 4\r\ni li\r\n");
    PanePoint start, end;
    ASSERT_TRUE(view->GetSelection(start, end));
    EXPECT_EQ(start.y, 3);
    EXPECT_EQ(end.y, 5);

    int scrolled = view->verticalScrollBar()->value();
    Add(Numbered(50, 2));
    ASSERT_TRUE(view->GetSelection(start, end));
    EXPECT_EQ(start.y, 1);
    EXPECT_EQ(end.y, 3);
    EXPECT_EQ(view->verticalScrollBar()->value(), scrolled) << "a clicked pane does not follow";
    // Six more lines would put even the selection's end at 3 - 6 = -3, so nothing of it is left.
    Add(Numbered(52, 6));
    EXPECT_FALSE(view->GetSelection(start, end));

    QTest::keyClick(view.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(view->IsFollowing());
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    Add(Numbered(58, 10));
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
}

TEST_F(DebugViewTest, CopiedTextEndsEachLineWithCrLf)
{
    Add(Numbered(0, 4));
    // From the end of a line: the following lines only.
    EXPECT_EQ(view->GetText(0, 8, 2, 3), "i line 1\r\ni l\r\n");
    // A range within one line gets no line end, whereas one that spans lines closes the last of
    // them too.
    EXPECT_EQ(view->GetText(1, 2, 1, 6), "line");
    // -1 in all four places asks for the whole text.
    EXPECT_EQ(view->GetText(-1, -1, -1, -1), "i line 0\r\ni line 1\r\ni line 2\r\ni line 3\r\n");
    view->Clear();
    EXPECT_FALSE(view->HasLines());
    EXPECT_EQ(view->GetText(-1, -1, -1, -1), "");
}

struct KindColor {
    const char* name;
    uint32_t kind;
    const char* option;
    int32_t value;   // -1: the default text colour
};
// GoogleTest finds this overload by argument-dependent lookup and prints the name in place of the
// struct's raw bytes.
void PrintTo(const KindColor& k, std::ostream* os) { *os << k.name; }
const KindColor kKindColors[] = {
    {"request", 2, "Log Topic Request Text Color", 0x000000C0},
    {"response", 3, "Log Topic Response Text Color", 0x0000A000},
    {"information", 4, "Log Topic Information Text Color", 0x00C00000},
    {"warning", 5, "Log Topic Warning Text Color", 0x0000A0A0},
    {"error", 6, "Log Topic Error Text Color", 0x00A000A0},
    {"warning_default", 5, "Log Topic Warning Text Color", -1},
};

class DebugViewColours : public DebugViewTest, public ::testing::WithParamInterface<KindColor> {};

TEST_P(DebugViewColours, EachKindPaintsInItsSettingOrTheDefault)
{
    const KindColor& k = GetParam();
    // The view already exists here, so a colour fixed at its construction would fail this test.
    scope->Global().SetNumber(k.option, k.value);
    Batch batch;
    // Wide letters with thick strokes give plenty of pixels in the pure colour.
    batch.Add("MMMMMMMMMMMMMMMMMMMM", k.kind);
    Add(batch);
    QImage shot = view->viewport()->grab().toImage();
    // The number holds red in its lowest byte, then green, then blue: 0x00C00000 is a pure blue of
    // 192.
    uint32_t v = k.value < 0 ? 0 : uint32_t(k.value);
    QColor wanted = k.value < 0 ? view->palette().color(QPalette::WindowText)
                                : QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
    int matching = 0;
    for (int y = 0; y < lineHeight; y++)
        for (int x = 0; x < shot.width(); x++)
            matching += QColor(shot.pixel(x, y)) == wanted;
    EXPECT_GT(matching, 20) << k.name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, DebugViewColours, ::testing::ValuesIn(kKindColors), twtest::NameOfCase());

// Run under Xvfb by the test below: a connect log, a selection, and Copy
// read back from the X clipboard by xclip while the pane owns it.
TEST_F(DebugViewTest, DISABLED_ConnectLogSelectionAndClipboard)
{
    // GoogleTest leaves tests with the DISABLED_ prefix out of a normal run, so this one needs to
    // be asked for by name.
    Batch log;
    log.Add("Portage version 9.1.0 (Official Release - June 14, 2016)\n", 4);
    log.Add("Attempting to connect to 127.0.0.1\n", 4);
    log.Add("Session window 00007 established for work", 4);
    log.Add("220 (vsFTPd 3.0.3)", 3);
    log.Add("USER tester", 2);
    log.Add("331 Please specify the password.", 3);
    log.Add("PASS ********", 2);
    log.Add("230 Login successful.", 3);
    log.Add("Directory listing failed (E0000023).", 6);
    log.Add("Retrying in 5 seconds", 5);
    Add(log);
    twtest::SaveScreenshot(view.get(), "debug_view_connect_log");
    Drag(At(2, 3), At(6, 5));
    twtest::SaveScreenshot(view.get(), "debug_view_selection");
    view->OnEditCopy();
    // xclip asks the X server, which asks this process: keep its loop running.
    twtest::ProcessResult read;
    bool done = false;
    // RunProcess waits for xclip to end, so it runs on a second thread while this one keeps
    // answering events. `read` is looked at only after the join.
    std::thread reader([&] {
        read = twtest::RunProcess({"xclip", "-selection", "clipboard", "-o"});
        done = true;
    });
    while (!done)
        QTest::qWait(10);
    reader.join();
    ASSERT_EQ(read.exitCode, 0) << read.errors;
    EXPECT_EQ(read.output, "220 (vsFTPd 3.0.3)\r\n> USER tester\r\n< 331 \r\n");
}

TEST(DebugViewScreens, ConnectLogSelectionAndClipboardUnderXvfb)
{
    if (access("/usr/bin/xclip", X_OK) != 0)
        TW_SKIP_WITHOUT_PEER("xclip is not installed (scripts/setup installs it)");
    // Both the test name and the two picture names have to match those used in the disabled test.
    twtest::RunScreenshotsUnderXvfb("DebugViewTest.DISABLED_ConnectLogSelectionAndClipboard",
                                    {"debug_view_connect_log", "debug_view_selection"});
}

}  // namespace
