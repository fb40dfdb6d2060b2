// The Modes page: which controls are usable for the emulation and the
// running-session flag, the keypad choice as stored, and the column switch
// under its current key name.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QRadioButton>
#include <QTest>

#include "options/session_options/session_page_shots.h"
#include "options/session_options/emulation_modes_page.h"
#include "options/session_options/session_options_support.h"

namespace {

using twtest::SessionOptionsBed;
using twtest::Widget;

const auto* g_registry = ::testing::AddGlobalTestEnvironment(new twtest::BothClientsRegistry);

// Usable whenever the emulation is not TN3270, with or without the running-session flag.
const char* const kInitialAndSwitching[] = {
    "pchkInitialCursorKeyMode",     "pchkInitialLineWrap",         "pchkInitialNewLineMode",
    "pradioInitialNumericKeypad",   "pradioInitialApplicationKeypad", "pchkEnableColumnSwitching",
    "pchkEnableCursorKeySwitching", "pchkEnableKeypadSwitching",   "pchkEnableLineWrapSwitching",
    "pchkEnableAlternateScreenSwitching"};
// Usable only when the flag is set and the emulation is not TN3270, since these show the modes of
// a running session.
const char* const kCurrent[] = {"pchkCurrentCursorKeyMode", "pchkCurrentLineWrap", "pchkCurrentNewLineMode",
                                "pradioCurrentNumericKeypad", "pradioCurrentApplicationKeypad"};

TEST(ModesPage, UsableControlsFollowEmulationAndFlag)
{
    // flag is passed to the page constructor; initial and current are the expected enabled state
    // of the two name lists above.
    struct Case {
        const char* name;
        const char* emulation;
        bool flag;
        bool initial, current;
    };
    // All four pairs of emulation and flag. current is true in one row, VT100 with the flag; the
    // flag alone does not open those controls, as the last row shows.
    const Case cases[] = {
        {"file client VT100", "VT100", false, true, false},
        {"running VT100", "VT100", true, true, true},
        {"file client TN3270", "TN3270", false, false, false},
        {"running TN3270", "TN3270", true, false, false},
    };
    for (const Case& c : cases) {
        SessionOptionsBed bed(true);
        auto session = bed.StoreTerminal("modes", "SSH2", [&](TerminalConfig& t) { t.m_emulation.SetValue(c.emulation); });
        SessionEmulationModesPage page(session.Get(), c.flag);
        page.OnSetActive();
        for (const char* name : kInitialAndSwitching)
            EXPECT_EQ(Widget<QWidget>(page, name)->isEnabled(), c.initial) << c.name << " " << name;
        for (const char* name : kCurrent)
            EXPECT_EQ(Widget<QWidget>(page, name)->isEnabled(), c.current) << c.name << " " << name;
    }
    // The emulation changed while the dialog is open: shown again, the page follows.
    SessionOptionsBed bed(true);
    auto session = bed.StoreTerminal("modes", "SSH2");
    SessionEmulationModesPage page(session.Get(), true);
    // Set after the page was built, so the greying seen next has to come from OnSetActive reading
    // the session again. The return to VT100 shows that the greying is not one-way.
    session->GetTerminalConfig().m_emulation.SetValue("TN3270");
    page.OnSetActive();
    EXPECT_FALSE(Widget<QWidget>(page, "pchkInitialLineWrap")->isEnabled());
    session->GetTerminalConfig().m_emulation.SetValue("VT100");
    page.OnSetActive();
    EXPECT_TRUE(Widget<QWidget>(page, "pchkInitialLineWrap")->isEnabled());
    EXPECT_TRUE(Widget<QWidget>(page, "pchkCurrentLineWrap")->isEnabled());
}

TEST(ModesPage, StoredFormsReadAndWritten)
{
    SessionOptionsBed bed(true);
    bed.Put("modes", "S:\"Protocol Name\"=SSH2\nS:\"Transfer Protocol Name\"=None\nD:\"Keypad Mode\"=00000002\n"
                     "D:\"Enable 80/132 Column Switching\"=00000000\n");
    auto session = bed.Load("modes");
    SessionEmulationModesPage page(session.Get(), false);
    // Read without a call to OnSetActive, so the constructor has to fill the controls. A stored
    // keypad mode of 2 counts as application.
    EXPECT_TRUE(Widget<QRadioButton>(page, "pradioInitialApplicationKeypad")->isChecked());
    EXPECT_FALSE(Widget<QCheckBox>(page, "pchkEnableColumnSwitching")->isChecked()) << "the older key's value";
    Widget<QCheckBox>(page, "pchkEnableColumnSwitching")->click();
    ASSERT_TRUE(page.UpdateData());
    bed.Save(*session);
    std::string ini = bed.Ini("modes");
    // The keypad buttons were not touched, yet the stored 2 comes back as 1, the written form of
    // application. The column switch was read under the 80/132 name and is written under 80-132,
    // now 1 after the click.
    EXPECT_NE(ini.find("D:\"Keypad Mode\"=00000001\n"), std::string::npos);
    EXPECT_NE(ini.find("D:\"Enable 80-132 Column Switching\"=00000001\n"), std::string::npos);
}

TEST(ModesPage, CurrentModesGoToTheRunningSession)
{
    SessionOptionsBed bed(true);
    auto session = bed.StoreTerminal("modes", "SSH2");
    TerminalConfig& t = session->GetTerminalConfig();
    // Plain members, set directly and not through SetValue. They have to be set before the page is
    // built, because the constructor reads them into the controls.
    t.m_currentLineWrap = 1;
    t.m_currentKeypadMode = 1;
    SessionEmulationModesPage page(session.Get(), true);
    EXPECT_TRUE(Widget<QCheckBox>(page, "pchkCurrentLineWrap")->isChecked());
    EXPECT_TRUE(Widget<QRadioButton>(page, "pradioCurrentApplicationKeypad")->isChecked());
    // With one shared exclusive group, checking the current application button would have released
    // this one.
    EXPECT_TRUE(Widget<QRadioButton>(page, "pradioInitialNumericKeypad")->isChecked()) << "groups apart";
    // The clicks go both ways: line wrap from 1 to 0, new line mode from off to 1, keypad from
    // application (1) to numeric (0).
    Widget<QCheckBox>(page, "pchkCurrentLineWrap")->click();
    Widget<QCheckBox>(page, "pchkCurrentNewLineMode")->click();
    Widget<QRadioButton>(page, "pradioCurrentNumericKeypad")->click();
    ASSERT_TRUE(page.UpdateData());
    EXPECT_EQ(t.m_currentLineWrap, 0);
    EXPECT_EQ(t.m_currentNewLineMode, 1);
    EXPECT_EQ(t.m_currentKeypadMode, 0);
}

// Run in a child process on the Xvfb display by the test below.
TEST(ModesScreen, DISABLED_Shots)
{
    SessionOptionsBed bed(true);
    auto session = bed.StoreTerminal("ibm", "Telnet", [](TerminalConfig& t) { t.m_emulation.SetValue("TN3270"); });
    twtest::ShootSessionPage(bed, *session, {"Terminal", "Emulation", "Modes"}, "modes_tn3270");
}

TEST(ModesScreen, ScreenshotsUnderXvfb)
{
    // Both strings repeat names from the test above and must change with them.
    twtest::RunScreenshotsUnderXvfb("ModesScreen.DISABLED_Shots", {"modes_tn3270"});
}

}  // namespace
