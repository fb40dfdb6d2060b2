// The Advanced emulation page: filled each time it is shown from the stored
// emulation, greyed for TN3270 with the stored values kept, the delay
// bounds, and the global line delay of a session without its own.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include "options/session_options/session_page_shots.h"
#include "options/session_options/emulation_advanced_page.h"
#include "options/session_options/session_options_support.h"

namespace {

using twtest::SessionOptionsBed;
using twtest::Widget;

const auto* g_registry = ::testing::AddGlobalTestEnvironment(new twtest::BothClientsRegistry);

// Object names of the controls unusable under TN3270. pchkDisplayTab is left out because it stays
// enabled, which the first test checks on its own.
const char* const kGreyedForTn3270[] = {
    "pchkUseAnswerback", "peditAnswerback",      "pchkUseTerminalType",          "peditTerminalType",
    "pchkLocalEcho",     "pchkStrip8Bit",        "pchkIgnoreTitleEscapeSequence", "pchkCopyRtf",
    "pchkTranslateCrToCrLf", "pspinLineSendDelay", "pspinCharSendDelay",         "pchkUsePromptDelay",
    "peditPromptDelay",  "pspinPromptDelayMaxWait"};

// Mixes options that are on and off: the answerback flag is on, the terminal type and prompt flags
// are off, yet a prompt text is stored. That gives the tests a usable edit, greyed edits and a
// value that must survive while its option is off. The emulation is left to the caller.
void Stored(TerminalConfig& t)
{
    t.m_useAnswerback.SetValue(true);
    t.m_answerback.SetValue("ab");
    t.m_useTerminalType.SetValue(false);
    t.m_localEcho.SetValue(true);
    t.m_lineSendDelay.SetValue(40);
    t.m_waitForPrompt.SetValue(false);
    t.m_waitForPromptText.SetValue("$ ");
}

TEST(AdvancedPage, Tn3270GreysAllButTabsAndWritesNothingNew)
{
    SessionOptionsBed bed(true);
    auto session = bed.StoreTerminal("adv", "Telnet", [](TerminalConfig& t) {
        Stored(t);
        t.m_emulation.SetValue("TN3270");
    });
    bed.Save(*session);
    std::string before = bed.Ini("adv");
    SessionEmulationAdvancedPage page(session.Get());
    page.OnSetActive();
    for (const char* name : kGreyedForTn3270)
        EXPECT_FALSE(Widget<QWidget>(page, name)->isEnabled()) << name;
    EXPECT_TRUE(Widget<QWidget>(page, "pchkDisplayTab")->isEnabled());
    // Stored sets no terminal type and has its flag off, but the page shows this name under
    // TN3270. The comparison with the earlier text shows that displaying it does not change the
    // file.
    EXPECT_EQ(Widget<QLineEdit>(page, "peditTerminalType")->text().toStdString(), "IBM-3278-2");
    EXPECT_EQ(Widget<QLineEdit>(page, "peditAnswerback")->text().toStdString(), "ab");
    EXPECT_EQ(Widget<QSpinBox>(page, "pspinLineSendDelay")->value(), 40);
    ASSERT_TRUE(page.UpdateData());
    bed.Save(*session);
    EXPECT_EQ(bed.Ini("adv"), before);

    // Back on VT100 when shown again: usable, an edit beside an unchecked box not.
    session->GetTerminalConfig().m_emulation.SetValue("VT100");
    page.OnSetActive();
    // Stored switched answerback on, so its edit is usable along with its box.
    for (const char* name : {"pchkUseAnswerback", "peditAnswerback", "pchkUseTerminalType", "pchkLocalEcho",
                             "pspinLineSendDelay", "pchkUsePromptDelay"})
        EXPECT_TRUE(Widget<QWidget>(page, name)->isEnabled()) << name;
    // The flags beside these are off in Stored, so VT100 alone does not open them.
    for (const char* name : {"peditTerminalType", "peditPromptDelay", "pspinPromptDelayMaxWait"})
        EXPECT_FALSE(Widget<QWidget>(page, name)->isEnabled()) << name;
}

TEST(AdvancedPage, BoundsAccepted)
{
    SessionOptionsBed bed(true);
    auto session = bed.StoreTerminal("adv", "SSH2");
    SessionEmulationAdvancedPage page(session.Get());
    page.OnSetActive();
    struct Bound {
        const char* name;
        int value;
    };
    for (Bound b : {Bound{"pspinLineSendDelay", 3000}, Bound{"pspinCharSendDelay", 300},
                    Bound{"pspinPromptDelayMaxWait", 60000}}) {
        // QSpinBox::setValue clamps to the range, so reading the same number back shows the
        // maximum is not below it: with a maximum of 299, 300 would read back as 299.
        Widget<QSpinBox>(page, b.name)->setValue(b.value);
        EXPECT_EQ(Widget<QSpinBox>(page, b.name)->value(), b.value) << b.name;
    }
    // Prompt waiting starts off, and this one click switches it on; the flag is checked after
    // UpdateData.
    Widget<QCheckBox>(page, "pchkUsePromptDelay")->click();
    Widget<QLineEdit>(page, "peditPromptDelay")->setText("# ");
    ASSERT_TRUE(page.UpdateData());
    TerminalConfig& t = session->GetTerminalConfig();
    EXPECT_EQ(t.m_lineSendDelay.GetValue(), 3000);
    EXPECT_EQ(t.m_charSendDelay.GetValue(), 300);
    EXPECT_EQ(t.m_waitForPromptTimeout.GetValue(), 60000);
    EXPECT_TRUE(t.m_waitForPrompt.GetValue());
    EXPECT_STREQ(t.m_waitForPromptText.GetValue().GetString(), "# ");
}

TEST(AdvancedPage, GlobalLineDelayAndNothingWrittenUnshown)
{
    SessionOptionsBed bed(true);
    // Written out by hand so the session text has no line delay of its own; the 5 expected at the
    // end therefore comes from outside this text.
    bed.Put("adv", "S:\"Protocol Name\"=SSH2\nS:\"Transfer Protocol Name\"=None\nS:\"Answerback\"=kept\n");
    auto session = bed.Load("adv");
    SessionEmulationAdvancedPage page(session.Get());
    // Never shown: nothing filled, nothing written.
    session->GetTerminalConfig().m_answerback.SetValue("changed elsewhere");
    // Accepted although the page was never filled. A page that wrote its blank controls here would
    // replace the answerback set just above.
    ASSERT_TRUE(page.UpdateData());
    EXPECT_STREQ(session->GetTerminalConfig().m_answerback.GetValue().GetString(), "changed elsewhere");
    page.OnSetActive();
    EXPECT_EQ(Widget<QSpinBox>(page, "pspinLineSendDelay")->value(), 5);
}

// Run in a child process on the Xvfb display by the test below.
TEST(AdvancedScreen, DISABLED_Shots)
{
    SessionOptionsBed bed(true);
    auto session = bed.StoreTerminal("ibm", "Telnet", [](TerminalConfig& t) {
        Stored(t);
        t.m_emulation.SetValue("TN3270");
    });
    twtest::ShootSessionPage(bed, *session, {"Terminal", "Emulation", "Advanced"}, "advanced_tn3270");
}

TEST(AdvancedScreen, ScreenshotsUnderXvfb)
{
    // These strings must match the test name and the shot name above. GoogleTest passes over
    // DISABLED_ tests in an ordinary run, so the test above does not run by itself.
    twtest::RunScreenshotsUnderXvfb("AdvancedScreen.DISABLED_Shots", {"advanced_tn3270"});
}

}  // namespace
