// Control+click opens the link under the pointer: a stand-in opener records
// the argument vector it was started with.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <string>

#include "config/model/global_config.h"
#include "view_bed.h"

namespace {

using twtest::PumpUntil;
using twtest::ViewBed;

struct LinkBed {
    explicit LinkBed(const std::string& printfText)
    {
        // The script writes to a ".part" file and renames it only when every argument is in, so a
        // reader that polls "argv" finds either nothing or the complete list.
        opener = folder.Write("opener.sh", "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" +
                                               folder.File("argv") + ".part' && mv '" + folder.File("argv") +
                                               ".part' '" + folder.File("argv") + "'\n",
                              0700);
        bed.frame.SetUrlOpener(QString::fromStdString(opener));
        bed.Type("clear; printf '" + printfText + "\\n'");
        // A '#' at index 0 keeps the wait going: the printed text has to stand in front of the
        // prompt before the clicks can rely on row 0.
        ready = bed.WaitFor("#", 5000) && PumpUntil([&] { return bed.Screen().rfind('#') > 0; }, 3000);
        twtest::UntilQueuedRan();
        twtest::FocusForClicks(bed.view.get());
    }
    // Aims at the middle of the cell, so rounding to whole pixels cannot slip into a neighbour:
    // with cells 8 pixels wide, column 12 gives x = 100. sendEvent delivers synchronously, so the
    // view has handled both events on return.
    void Click(int row, int column, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QPoint at(int((column + 0.5) * bed.view->GetCellWidth()), int((row + 0.5) * bed.view->GetCellHeight()));
        QMouseEvent press(QEvent::MouseButtonPress, at, bed.view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          modifiers);
        QApplication::sendEvent(bed.view.get(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, bed.view->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, modifiers);
        QApplication::sendEvent(bed.view.get(), &release);
    }
    // The opener's arguments, the count first; empty when it did not run.
    std::string Argv(int ms = 3000)
    {
        // The result of the wait is dropped on purpose: on a timeout the read below returns the
        // empty string, which is what the refusal cases compare with.
        PumpUntil([&] { return !twtest::ReadFileContents(folder.File("argv")).empty(); }, ms);
        return twtest::ReadFileContents(folder.File("argv"));
    }
    // Members are destroyed in reverse order, so bed goes first and the script's folder is still
    // there as long as the view exists.
    twtest::TempDir folder{"tw-links"};
    std::string opener;
    ViewBed bed;
    bool ready = false;
};

struct LinkCase {
    const char* name;
    const char* text;   // printf text, shown from row 0
    int row, column;    // where Control+click lands
    std::string argv;   // what the opener gets, empty when it must not run
};
// gtest finds this by argument type and prints the case name in failures instead of the bytes of
// the struct.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

// 109 characters. The click at row 1, column 5 hits its tail on any screen up to 103 columns wide.
// It has to stay above kLinkCases, whose initializer reads it.
const std::string kLong = "http://example.org/" + std::string(90, 'x');

// Columns count from 0. In the first case the link covers 5 to 29, with the bracket at 4 and ")."
// at 30 and 31; in the third the second link starts at 13, so column 20 is inside it.
const LinkCase kLinkCases[] = {
    {"BracketsAndTheFullStopAreTrimmed", "see (https://example.org/a?b=1). ok", 0, 12, "1\nhttps://example.org/a?b=1\n"},
    {"AWrappedLinkOpensAsOne", "", 1, 5, "1\n" + kLong + "\n"},
    {"TheSecondOfTwoLinksOnARow", "www.one.test ftp://two.test/f", 0, 20, "1\nftp://two.test/f\n"},
    {"CapitalHttpIsALink", "HTTP://EXAMPLE.ORG/Z", 0, 8, "1\nHTTP://EXAMPLE.ORG/Z\n"},
    {"CapitalHttpsIsNot", "HTTPS://EXAMPLE.ORG/Z", 0, 8, ""},
    {"PlainTextIsNoLink", "no link here", 0, 3, ""},
};

class ViewLinks : public testing::TestWithParam<LinkCase> {};

TEST_P(ViewLinks, ControlClickOpensTheLinkUnderThePointer)
{
    const LinkCase& c = GetParam();
    // An empty text stands for kLong, which is a std::string and does not fit the table's plain
    // literals.
    LinkBed links(*c.text ? c.text : kLong);
    ASSERT_TRUE(links.ready) << links.bed.Screen();
    links.Click(c.row, c.column);
    // A case that expects no start uses up its whole wait whenever it passes, hence the shorter
    // 500 ms.
    EXPECT_EQ(links.Argv(c.argv.empty() ? 500 : 3000), c.argv) << links.bed.Screen();
}

INSTANTIATE_TEST_SUITE_P(TermViewLinks, ViewLinks, testing::ValuesIn(kLinkCases),
                         [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

TEST(TermViewLinks, ASelectionThatCouldPassForAnOptionIsRefusedWithAWarning)
{
    LinkBed links("-n http://x.test");
    ASSERT_TRUE(links.ready) << links.bed.Screen();
    // Row 0 holds "-n http://x.test"; with the point in the selection its text "-n ht" is the link.
    QPoint from(1, int(0.5 * links.bed.view->GetCellHeight()));
    // The drag runs from the left edge of column 0 to the middle of column 5, which takes in the
    // five characters of columns 0 to 4.
    QPoint to(int(5.5 * links.bed.view->GetCellWidth()), from.y());
    QMouseEvent press(QEvent::MouseButtonPress, from, links.bed.view->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(links.bed.view.get(), &press);
    // A move has no button of its own; the left button in the held set is what makes it a drag.
    QMouseEvent move(QEvent::MouseMove, to, links.bed.view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(links.bed.view.get(), &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, links.bed.view->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(links.bed.view.get(), &release);
    ASSERT_TRUE(links.bed.display()->HasSelection());
    // Column 2 is the blank after "-n", where the row itself has no link, so anything opened here
    // would come from the selection.
    links.Click(0, 2);
    EXPECT_EQ(links.Argv(500), "");
    // Fatal on a mismatch, because the next line indexes the first error.
    ASSERT_EQ(links.bed.frame.GetErrors().size(), 1u);
    EXPECT_EQ(std::string(links.bed.frame.GetErrors()[0].GetString()), "Failed to open selection as URL");
}

TEST(TermViewLinks, TheContextMenuOpensTheLinkAtThePointItWasOpenedAt)
{
    LinkBed links("see (https://example.org/a?b=1). ok");
    ASSERT_TRUE(links.ready) << links.bed.Screen();
    GlobalConfig* global = GetGlobalConfig();
    global->SetFlag("Right Click Popup Shown", true);
    global->SetFlag("Paste On Right Button", false);
    // Returns null when there is no menu, when it is hidden or when it lacks the action, so one
    // ASSERT_TRUE at the caller covers all three.
    auto rightClick = [&](int row, int column) -> QAction* {
        QPoint at(int((column + 0.5) * links.bed.view->GetCellWidth()),
                  int((row + 0.5) * links.bed.view->GetCellHeight()));
        QTest::mouseClick(links.bed.view.get(), Qt::RightButton, Qt::NoModifier, at);
        QMenu* menu = links.bed.frame.GetContextMenu();
        return menu && menu->isVisible() ? menu->findChild<QAction*>("contextOpenUrl") : nullptr;
    };
    QAction* plain = rightClick(0, 1);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->text(), "&Open URL");
    EXPECT_FALSE(plain->isEnabled()) << "no link under the point";
    // Closed before the next right click, as a menu left open would satisfy the isVisible() check
    // by itself.
    links.bed.frame.GetContextMenu()->close();

    QAction* link = rightClick(0, 12);
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->isEnabled());
    QMenu* menu = links.bed.frame.GetContextMenu();
    ASSERT_TRUE(menu->grab().save(QString::fromStdString(twtest::ShotFolder() + "/term_context_menu.png")));
    // The trigger carries no position, so the link has to come from the point of the right click.
    link->trigger();
    menu->close();
    EXPECT_EQ(links.Argv(), "1\nhttps://example.org/a?b=1\n");

    // The same point, row 0 and column 1, had a disabled entry above; with everything selected the
    // entry changes its text and becomes enabled.
    links.bed.display()->SelectAll();
    QAction* selected = rightClick(0, 1);
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->text(), "&Open Selection as URL");
    EXPECT_TRUE(selected->isEnabled());
    links.bed.frame.GetContextMenu()->close();
    global->SetFlag("Right Click Popup Shown", false);
    global->SetFlag("Paste On Right Button", true);
}

}  // namespace
