// The Window page: position texts as stored (and refused), the global
// position shown and stored while the session has none, the three-state
// boxes, the button-bar list and the plain keys.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "options/session_options/session_options_support.h"
#include "options/session_options/session_page_shots.h"
#include "options/session_options/session_window_page.h"

namespace {

using twtest::SessionOptionsBed;
using twtest::Widget;

const auto* g_registry = ::testing::AddGlobalTestEnvironment(new twtest::BothClientsRegistry);

// Stores the session "win" that the tests here work on. `set` can change terminal settings for the
// stored session; without it they keep what the bed gives them.
VUnknownPointer<SessionConfig> Stored(SessionOptionsBed& bed, std::function<void(TerminalConfig&)> set = nullptr)
{
    return bed.StoreTerminal("win", "SSH2", set);
}

// The side is a field of its own because a number cannot carry it: "-0" means flush with the right
// or bottom edge, and as an integer it would be the same as "0".
struct PositionCase {
    const char* text;
    bool valid;
    int32_t offset;
    bool fromLeftOrTop;
};

TEST(WindowPage, PositionTexts)
{
    // "-12" becomes offset 12 from the far edge. "2147483647" is the largest int32_t and still
    // fits, while "-2147483648" is refused: its offset without the sign would be one too large. A
    // minus counts only in front, so "1-2" is no number.
    const PositionCase cases[] = {
        {"-0", true, 0, false},      {"12", true, 12, true},     {"-12", true, 12, false},
        {"2147483647", true, 2147483647, true},
        {"1-2", false, 0, false},    {"abc", false, 0, false},   {"", false, 0, false},
        {"-2147483648", false, 0, false},
    };
    // Two axes, used or not, and eight texts make 32 runs, each with its own bed, so no run sees
    // what another one wrote.
    for (const char* axis : {"X", "Y"}) {
        for (bool used : {true, false}) {
            for (const PositionCase& c : cases) {
                SCOPED_TRACE(std::string(axis) + " '" + c.text + "'" + (used ? " used" : " not used"));
                SessionOptionsBed bed(true);
                // 7 appears in none of the texts, so an unwanted write to the position can be told
                // from the stored value.
                auto session = Stored(bed, [](TerminalConfig& t) {
                    t.m_xPosition.SetValue(7);
                    t.m_yPosition.SetValue(7);
                });
                SessionWindowPage page(session.Get(), &bed.Global());
                page.show();
                // Checked also while the position is not used.
                Widget<QCheckBox>(page, "pchkUsePosition")->setChecked(used);
                bool x = std::string(axis) == "X";
                auto* edit = Widget<QLineEdit>(page, x ? "peditPositionX" : "peditPositionY");
                edit->setText(c.text);
                // A valid change in another field. If the position is refused, this one must not
                // be written either, so the page has to check everything before it writes
                // anything.
                Widget<QLineEdit>(page, "peditTitleBar")->setText("typed");
                // Has to exist before UpdateData, which raises the box and waits for its answer.
                twtest::MessageBoxWatch watch(QMessageBox::Ok);
                bool accepted = page.UpdateData();
                twtest::Settle();
                TerminalConfig& t = session->GetTerminalConfig();
                EXPECT_EQ(accepted, c.valid);
                if (c.valid) {
                    EXPECT_FALSE(watch.seen().shown);
                    // Holds for both values of `used`: the offset is written even while the
                    // position is switched off.
                    EXPECT_EQ((x ? t.m_xPosition : t.m_yPosition).GetValue(), c.offset);
                    EXPECT_EQ((x ? t.m_xFromLeft : t.m_yFromTop).GetValue(), c.fromLeftOrTop);
                } else {
                    EXPECT_EQ(watch.seen().code, 0xE1380013u);
                    EXPECT_EQ(twtest::BoxText(watch.seen()),
                              "Invalid initial position. '" + std::string(c.text) +
                                  "' is not an integer.\n\nUse positive values to offset window from left or top edge of "
                                  "screen.\nUse negative values (including '-0') to offset window from right or bottom "
                                  "edge of screen.");
                    // A disabled edit cannot take the focus.
                    if (used) {
                        EXPECT_EQ(page.focusWidget(), edit);
                    }
                    EXPECT_STREQ(t.m_titleBar.GetValue().GetString(), "") << "nothing written";
                    // Checked in the Y runs too: a refused Y must not let X through on its own.
                    EXPECT_EQ(t.m_xPosition.GetValue(), 7);
                }
            }
        }
    }
}

TEST(WindowPage, GlobalPositionShownAndStored)
{
    SessionOptionsBed bed(true);
    GlobalConfig global(&bed.Root(), kProductTerminalClient);
    // The flag has the opposite sense of the session's fields: true here means the far edge. 30
    // with true is shown as "-30" and ends up as m_xFromLeft false, 40 with false is shown as "40"
    // and gives m_yFromTop true.
    global.SetEdgeOffset("X Position", 30, true);
    global.SetEdgeOffset("Y Position", 40, false);
    auto session = Stored(bed);
    // Given this test's own `global`, not the one in the bed, since that is the object holding the
    // offsets set above.
    SessionWindowPage page(session.Get(), &global);
    auto* x = Widget<QLineEdit>(page, "peditPositionX");
    auto* y = Widget<QLineEdit>(page, "peditPositionY");
    EXPECT_FALSE(x->isEnabled());
    EXPECT_FALSE(y->isEnabled());
    EXPECT_EQ(x->text().toStdString(), "-30");
    EXPECT_EQ(y->text().toStdString(), "40");
    // OK copies the displayed global position into the session, but the session still does not use
    // it: m_usePosition stays false.
    ASSERT_TRUE(page.UpdateData());
    TerminalConfig& t = session->GetTerminalConfig();
    EXPECT_EQ(t.m_xPosition.GetValue(), 30);
    EXPECT_FALSE(t.m_xFromLeft.GetValue());
    EXPECT_EQ(t.m_yPosition.GetValue(), 40);
    EXPECT_TRUE(t.m_yFromTop.GetValue());
    EXPECT_FALSE(t.m_usePosition.GetValue());

    // The session's own position once it uses one.
    t.m_usePosition.SetValue(true);
    t.m_xPosition.SetValue(5);
    t.m_xFromLeft.SetValue(true);
    // A second page is needed because the first was filled when it was constructed and would go on
    // showing the global texts.
    SessionWindowPage own(session.Get(), &global);
    EXPECT_EQ(Widget<QLineEdit>(own, "peditPositionX")->text().toStdString(), "5");
    EXPECT_TRUE(Widget<QWidget>(own, "peditPositionX")->isEnabled());
}

TEST(WindowPage, ThreeStateBoxes)
{
    struct Box {
        const char* name;
        // A pointer to member, so that one loop can store and read a different setting for each
        // box.
        VProfile<int32_t> TerminalConfig::*key;
    };
    const Box boxes[] = {{"pchkShowCommandWindow", &TerminalConfig::m_showChatWindow},
                         {"pchkHorzScrollbar", &TerminalConfig::m_horizontalScrollbar},
                         {"pchkVertScrollbar", &TerminalConfig::m_verticalScrollbar},
                         {"pchkShowButtonBar", &TerminalConfig::m_userButtonBar},
                         {"pchkDisableResize", &TerminalConfig::m_disableResize}};
    struct Case {
        const char* name;
        int32_t stored;
        Qt::CheckState shown;
        Qt::CheckState set;
        int32_t written;
    };
    // The numbers are 0 for off, 1 for on and 2 for the partly checked state; a stored 5 is
    // treated as 2 and written back as such.
    const Case cases[] = {{"unchecked", 1, Qt::Checked, Qt::Unchecked, 0},
                          {"checked", 0, Qt::Unchecked, Qt::Checked, 1},
                          {"partly", 0, Qt::Unchecked, Qt::PartiallyChecked, 2},
                          {"stored 5", 5, Qt::PartiallyChecked, Qt::PartiallyChecked, 2}};
    for (const Box& b : boxes) {
        for (const Case& c : cases) {
            SessionOptionsBed bed(true);
            auto session = Stored(bed, [&](TerminalConfig& t) { (t.*b.key).SetValue(c.stored); });
            SessionWindowPage page(session.Get(), &bed.Global());
            auto* box = Widget<QCheckBox>(page, b.name);
            EXPECT_EQ(box->checkState(), c.shown) << b.name << " " << c.name;
            box->setCheckState(c.set);
            ASSERT_TRUE(page.UpdateData());
            EXPECT_EQ((session->GetTerminalConfig().*b.key).GetValue(), c.written) << b.name << " " << c.name;
        }
    }
    // "Show Command window" is the chat window's key.
    SessionOptionsBed bed(true);
    auto session = Stored(bed);
    SessionWindowPage page(session.Get(), &bed.Global());
    Widget<QCheckBox>(page, "pchkShowCommandWindow")->setCheckState(Qt::Checked);
    ASSERT_TRUE(page.UpdateData());
    bed.Save(*session);
    // Looks in the saved file because the name of the key is the point here; the value is written
    // as eight digits.
    EXPECT_NE(bed.Ini("win").find("D:\"Show Chat Window\"=00000001"), std::string::npos) << bed.Ini("win");
}

TEST(WindowPage, ButtonBarList)
{
    struct Case {
        const char* name;
        const char* stored;
        const char* shown;
        const char* choose;   // null: keep
        const char* written;
    };
    const Case cases[] = {
        {"empty is Default", "", "Default", nullptr, "Default"},
        {"a stored bar", "Zeta", "Zeta", nullptr, "Zeta"},
        {"a bar no longer there", "Gone", "<use current>", nullptr, "<use current>"},
        {"use current chosen", "Alpha", "Alpha", "<use current>", "<use current>"},
    };
    for (const Case& c : cases) {
        SessionOptionsBed bed(true);
        // Zeta comes before Alpha in the file, so the sorted list expected below shows that the
        // page orders the names itself. Default is not in the file and must be offered all the
        // same.
        bed.folder.Put("ButtonBarV4.ini", "Z:\"Zeta\"=00000001\n SEND,a,A,\nZ:\"Alpha\"=00000001\n SEND,b,B,\n");
        auto session = Stored(bed, [&](TerminalConfig& t) { t.m_userButtonBarName.SetValue(c.stored); });
        SessionWindowPage page(session.Get(), &bed.Global());
        auto* list = Widget<QComboBox>(page, "pcomboButtonBarName");
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        // The same four entries for each row: a stored name that no longer exists, such as "Gone",
        // is not added to the list.
        EXPECT_EQ(items, (QStringList{"<use current>", "Alpha", "Default", "Zeta"})) << c.name;
        EXPECT_EQ(list->currentText().toStdString(), c.shown) << c.name;
        if (c.choose)
            twtest::Choose(list, c.choose);
        ASSERT_TRUE(page.UpdateData());
        // What is written is the displayed text, so an empty name comes back as "Default" and a
        // vanished bar as the literal "<use current>", even if the user touched nothing.
        EXPECT_STREQ(session->GetTerminalConfig().m_userButtonBarName.GetValue().GetString(), c.written) << c.name;
    }
}

TEST(WindowPage, PlainKeysAndEnabledEdits)
{
    SessionOptionsBed bed(true);
    auto session = Stored(bed);
    SessionWindowPage page(session.Get(), &bed.Global());
    auto* title = Widget<QLineEdit>(page, "peditTitleBar");
    EXPECT_FALSE(title->isEnabled());
    // A click toggles the box as a user would, so the edit has to follow the box while the page is
    // open and not just when it is loaded.
    Widget<QCheckBox>(page, "pchkUseTitleBar")->click();
    EXPECT_TRUE(title->isEnabled());
    title->setText("%S on %H");
    Widget<QCheckBox>(page, "pchkUsePosition")->click();
    EXPECT_TRUE(Widget<QWidget>(page, "peditPositionX")->isEnabled());
    EXPECT_TRUE(Widget<QWidget>(page, "peditPositionY")->isEnabled());
    Widget<QCheckBox>(page, "pchkAlwaysOnTop")->click();
    ASSERT_TRUE(page.UpdateData());
    bed.Save(*session);
    // Kept for the comparison at the end as well. The title must be in the file with its codes
    // unexpanded.
    std::string ini = bed.Ini("win");
    for (const char* line : {"S:\"Title Bar\"=%S on %H", "D:\"Use Title Bar\"=00000001", "D:\"AlwaysOnTop\"=00000001",
                             "D:\"Use Position\"=00000001"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
    // Leaving the page again writes the same values.
    ASSERT_TRUE(page.UpdateData());
    bed.Save(*session);
    EXPECT_EQ(bed.Ini("win"), ini);
}

// Run in a child process on the Xvfb display by the test below.
TEST(WindowScreen, DISABLED_Shots)
{
    // GoogleTest skips tests with the DISABLED_ prefix unless told to run them, which keeps this
    // one out of a normal run without a display. The session does not set m_usePosition, so the
    // picture shows the global position.
    SessionOptionsBed bed(true);
    auto session = Stored(bed, [](TerminalConfig& t) {
        t.m_useTitleBar.SetValue(true);
        t.m_titleBar.SetValue("build host");
    });
    twtest::ShootSessionPage(bed, *session, {"Terminal", "Appearance", "Window"}, "window_global_position");
}

TEST(WindowScreen, ScreenshotsUnderXvfb)
{
    // The test is addressed by suite and name, and the list repeats the picture name passed to
    // ShootSessionPage; renaming either there means changing it here.
    twtest::RunScreenshotsUnderXvfb("WindowScreen.DISABLED_Shots", {"window_global_position"});
}

}  // namespace
