// The Emacs page: ALT as the meta key with its three indented choices,
// greyed for TN3270, every state stored as it stands.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include "options/session_options/session_page_shots.h"
#include "options/session_options/emacs_page.h"
#include "options/session_options/session_options_support.h"

namespace {

using twtest::SessionOptionsBed;
using twtest::Widget;

// Static initialization runs ahead of RUN_ALL_TESTS, the point by which GoogleTest needs the
// environment registered. GoogleTest takes ownership of the object, so the pointer kept here must
// not be deleted.
const auto* g_registry = ::testing::AddGlobalTestEnvironment(new twtest::BothClientsRegistry);

// The first three flags are stored in the session, expected on the controls and expected back
// unchanged after UpdateData. The last two are expected usability: boxEnabled for the Emacs check
// box, indentedEnabled for the AltGr box and both radio buttons.
struct EmacsCase {
    const char* name;
    const char* emulation;
    bool emacs, altGr, eightBit;
    bool boxEnabled, indentedEnabled;
};

TEST(EmacsPage, StatesShownGreyedAndStoredUnchanged)
{
    // The first row keeps altGr set while emacs is off, so a greyed box must show and keep its
    // tick. The last row has emacs on and still expects indentedEnabled false: TN3270 overrides
    // the ticked box.
    const EmacsCase cases[] = {
        {"off greys the indented", "VT100", false, true, true, true, false},
        {"on enables them", "VT100", true, false, false, true, true},
        {"8th bit opens selected", "Xterm", true, true, true, true, true},
        {"TN3270 greys all four", "TN3270", true, true, true, false, false},
    };
    for (const EmacsCase& c : cases) {
        SessionOptionsBed bed(true);
        auto session = bed.StoreTerminal("emacs", "SSH2", [&](TerminalConfig& t) {
            t.m_emulation.SetValue(c.emulation);
            t.m_emacsMode.SetValue(c.emacs);
            t.m_preserveAltGr.SetValue(c.altGr);
            t.m_emacsMode8Bit.SetValue(c.eightBit);
        });
        SessionEmacsPage page(session.Get());
        page.OnSetActive();
        EXPECT_EQ(Widget<QCheckBox>(page, "pchkEmacsMode")->isChecked(), c.emacs) << c.name;
        EXPECT_EQ(Widget<QCheckBox>(page, "pchkPreserveAltGr")->isChecked(), c.altGr) << c.name;
        EXPECT_EQ(Widget<QRadioButton>(page, "pradioUseEightBit")->isChecked(), c.eightBit) << c.name;
        // Both radio buttons show one stored flag: eightBit true checks the first and must leave
        // this one unchecked, false the reverse.
        EXPECT_EQ(Widget<QRadioButton>(page, "pradioSendEscape")->isChecked(), !c.eightBit) << c.name;
        EXPECT_EQ(Widget<QWidget>(page, "pchkEmacsMode")->isEnabled(), c.boxEnabled) << c.name;
        for (const char* name : {"pchkPreserveAltGr", "pradioUseEightBit", "pradioSendEscape"})
            EXPECT_EQ(Widget<QWidget>(page, name)->isEnabled(), c.indentedEnabled) << c.name << " " << name;
        // Nothing was clicked, so the page must write back what it was given, greyed controls
        // included. ASSERT ends the test on a refusal, since the stored values would then prove
        // nothing.
        ASSERT_TRUE(page.UpdateData());
        TerminalConfig& t = session->GetTerminalConfig();
        EXPECT_EQ(t.m_emacsMode.GetValue(), c.emacs) << c.name;
        EXPECT_EQ(t.m_preserveAltGr.GetValue(), c.altGr) << c.name;
        EXPECT_EQ(t.m_emacsMode8Bit.GetValue(), c.eightBit) << c.name;
    }
}

TEST(EmacsPage, ChoicesAreStored)
{
    SessionOptionsBed bed(true);
    auto session = bed.StoreTerminal("emacs", "SSH2");
    SessionEmacsPage page(session.Get());
    page.OnSetActive();
    EXPECT_TRUE(Widget<QRadioButton>(page, "pradioSendEscape")->isChecked()) << "the default";
    // This click has to come first: QAbstractButton::click does nothing on a disabled button, and
    // the indented choices are greyed while the Emacs box is off.
    Widget<QCheckBox>(page, "pchkEmacsMode")->click();
    EXPECT_TRUE(Widget<QWidget>(page, "pradioUseEightBit")->isEnabled());
    Widget<QRadioButton>(page, "pradioUseEightBit")->click();
    Widget<QCheckBox>(page, "pchkPreserveAltGr")->click();
    ASSERT_TRUE(page.UpdateData());
    TerminalConfig& t = session->GetTerminalConfig();
    EXPECT_TRUE(t.m_emacsMode.GetValue());
    EXPECT_TRUE(t.m_preserveAltGr.GetValue());
    EXPECT_TRUE(t.m_emacsMode8Bit.GetValue());
    EXPECT_FALSE(Widget<QRadioButton>(page, "pradioSendEscape")->isChecked());
}

TEST(EmacsPage, LabelsReadExactly)
{
    SessionOptionsBed bed(true);
    auto session = bed.StoreTerminal("emacs", "SSH2");
    SessionEmacsPage page(session.Get());
    // The two spaces after the first sentence and the space at the end are part of the expected
    // text.
    EXPECT_EQ(Widget<QLabel>(page, "plabelDescription")->text().toStdString(),
              "If you commonly use Emacs, you can configure your session to use the ALT key as the meta key.  "
              "However, this will affect your ability to use the ALT key combinations to access menus. ");
    EXPECT_EQ(Widget<QLabel>(page, "label")->text().toStdString(),
              "Also, many international keyboards have an ALTGR key which uses the same keyboard code as CTRL+ALT.");
}

TEST(EmacsPage, VisitedPagesOfATn3270SessionLeaveTheFileAsItWas)
{
    SessionOptionsBed bed(true);
    // Emacs mode is stored on under an emulation that greys it; a page that cleared greyed values
    // on OK would change the saved text.
    auto stored = bed.StoreTerminal("ibm", "Telnet", [](TerminalConfig& t) {
        t.m_emulation.SetValue("TN3270");
        t.m_emacsMode.SetValue(true);
    });
    // As the model's load rules for TN3270 leave it.
    bed.Save(*stored);
    // Taken after a save, so both texts compared at the end have gone through bed.Save.
    std::string before = bed.Ini("ibm");
    auto session = bed.Load("ibm");
    EXPECT_EQ(twtest::RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
                  for (const std::vector<QString>& page :
                       {std::vector<QString>{"Connection", "Logon Actions"}, {"Terminal"},
                        {"Terminal", "Emulation", "Modes"}, {"Terminal", "Emulation", "Advanced"},
                        {"Terminal", "Emulation", "Emacs"}})
                      twtest::Select(d, page);
                  EXPECT_FALSE(Widget<QWidget>(d, "pchkEmacsMode")->isEnabled());
                  // This box belongs to the Modes page, while the Emacs page was selected last;
                  // the look-up by name covers the whole dialog.
                  EXPECT_FALSE(Widget<QWidget>(d, "pchkEnableColumnSwitching")->isEnabled());
                  twtest::PressOk(d);
              }),
              1);
    bed.Save(*session);
    EXPECT_EQ(bed.Ini("ibm"), before);
}

// Run in a child process on the Xvfb display by the test below.
TEST(EmacsScreen, DISABLED_Shots)
{
    SessionOptionsBed bed(true);
    auto session = bed.StoreTerminal("ibm", "Telnet", [](TerminalConfig& t) { t.m_emulation.SetValue("TN3270"); });
    twtest::ShootSessionPage(bed, *session, {"Terminal", "Emulation", "Emacs"}, "emacs_tn3270");
}

TEST(EmacsScreen, ScreenshotsUnderXvfb)
{
    // The first string repeats the suite and test name above, and the list repeats the shot name
    // given to ShootSessionPage; a rename has to be made in both places.
    twtest::RunScreenshotsUnderXvfb("EmacsScreen.DISABLED_Shots", {"emacs_tn3270"});
}

}  // namespace
