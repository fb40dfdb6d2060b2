// The Logon Actions page over the real registry of both clients: the SSH
// modules' remote-command panel in the page and its tab order, the panel
// following the terminal protocol chosen on the Connection page, and the
// screenshots of the page and of the expect/send dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "options/screenshot_support.h"
#include "options/session_options/expect_send_dialog.h"
#include "options/session_options/logon_actions_page.h"
#include "options/session_options/session_options_support.h"

namespace {

using twtest::SessionOptionsBed;
using twtest::Widget;

// The variable exists for its initializer: registration has to happen before the tests start, and
// a namespace-scope object is initialized early enough. GoogleTest takes ownership of the
// environment and deletes it, so nothing here may free it.
const auto* g_registry = ::testing::AddGlobalTestEnvironment(new twtest::BothClientsRegistry);

VUnknownPointer<SessionConfig> Stored(SessionOptionsBed& bed, const char* path, const char* protocol)
{
    return bed.StoreTerminal(path, protocol);
}

// Finds the panel by its title, since the tests treat its absence as a normal result: null means
// the page shows no SSH panel. The search is made afresh on each call because a change of protocol
// removes the group or brings it back, so a pointer kept across such a change must not be used
// again.
QGroupBox* PanelGroup(QWidget& page)
{
    for (QGroupBox* group : page.findChildren<QGroupBox*>())
        if (group->title() == "SSH1/SSH2")
            return group;
    return nullptr;
}

// Runs the real dialog and does its checks in the callback while the dialog is open. A failed
// ASSERT inside the callback leaves just the callback, so the checks after RunDialog still run.
TEST(LogonPanel, RemoteCommandFollowsTheTerminalProtocol)
{
    SessionOptionsBed bed(true);
    auto session = Stored(bed, "shell", "SSH2");
    std::vector<std::string> seen;
    int result = twtest::RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
        twtest::Select(d, {"Connection", "Logon Actions"});
        auto* page = d.findChild<SessionLogonScriptsPage*>();
        ASSERT_TRUE(page);
        QGroupBox* group = PanelGroup(*page);
        ASSERT_TRUE(group);
        // Below the page's own groups, and next in the tab order.
        EXPECT_GT(group->mapTo(page, QPoint(0, 0)).y(),
                  Widget<QWidget>(*page, "pLogonScriptFile")->mapTo(page, QPoint(0, 0)).y());
        auto* remote = page->findChild<QWidget*>("pchkUseShellCommand");
        ASSERT_TRUE(remote);
        // The focus chain also holds widgets that Tab passes over, so the loop skips those whose
        // policy lacks the TabFocus bit. What remains is the widget a user reaches by pressing Tab
        // in the arguments field.
        QWidget* after = Widget<QWidget>(*page, "peditScriptArguments")->nextInFocusChain();
        while (after && !(after->focusPolicy() & Qt::TabFocus))
            after = after->nextInFocusChain();
        EXPECT_EQ(after, remote);

        // The Logon Actions page already exists at this point, so the combo box must change a live
        // page and not just affect how a page is first built. Telnet has to take the panel away
        // and SSH2 has to bring it back, which gives "none" and then "panel" in the list.
        twtest::Choose(Widget<QComboBox>(d, "pcomboTerminal"), "Telnet");
        seen.push_back(PanelGroup(*page) ? "panel" : "none");
        twtest::Choose(Widget<QComboBox>(d, "pcomboTerminal"), "SSH2");
        seen.push_back(PanelGroup(*page) ? "panel" : "none");
        twtest::Select(d, {"Connection", "Logon Actions"});
        // isVisible is true only when every ancestor is shown too, so the page is selected again
        // before this check.
        EXPECT_TRUE(PanelGroup(*page) && PanelGroup(*page)->isVisible());
        twtest::PressOk(d);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"none", "panel"}));
}

TEST(LogonPanel, SavedThroughTheDialogAsTheCallersDo)
{
    SessionOptionsBed bed(true);
    auto session = Stored(bed, "shell", "Telnet");
    // Cuts from the quoted key name to the end of its line, leaving out whatever stands before the
    // quote. An absent key gives an empty string.
    auto listLine = [&] {
        std::string ini = bed.Ini("shell");
        size_t at = ini.find("\"Login Script V3\"");
        return at == std::string::npos ? std::string() : ini.substr(at, ini.find('\n', at) - at);
    };
    std::string before = listLine();
    EXPECT_EQ(twtest::RunDialog(&bed.Global(), session.Get(), {}, [&](SessionOptionsDialog& d) {
                  twtest::Select(d, {"Connection", "Logon Actions"});
                  EXPECT_EQ(PanelGroup(*d.findChild<SessionLogonScriptsPage*>()), nullptr) << "Telnet has none";
                  Widget<QCheckBox>(d, "pchkUseScriptFile")->click();
                  Widget<QLineEdit>(d, "peditScriptFilename")->setText("%HOME%/logon.py");
                  twtest::PressOk(d);
              }),
              1);
    bed.Save(*session);
    std::string ini = bed.Ini("shell");
    EXPECT_NE(ini.find("S:\"Script Filename V2\"=%HOME%/logon.py\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("D:\"Use Script File\"=00000001\n"), std::string::npos) << ini;
    // The two default rows, untouched, are not written.
    EXPECT_EQ(listLine(), before);
    // Rules out a hollow match above: had the key been missing both times, both strings would be
    // empty and still equal.
    EXPECT_EQ(before, "\"Login Script V3\"=");
}

// Shared by the test that takes the pictures and the one that expects them. The order matters, as
// the shots are picked by index: 0 for SSH2, 1 for Telnet, 2 for the expect/send dialog. A name
// added here is expected at once and needs its own SaveScreenshot.
const char* const kShots[] = {"logon_actions_ssh2", "logon_actions_telnet", "expect_send_hidden"};

// Run in a child process on the Xvfb display by the test below.
TEST(LogonScreen, DISABLED_Shots)
{
    SessionOptionsBed bed(true);
    for (const char* protocol : {"SSH2", "Telnet"}) {
        // The protocol name doubles as the session path, so the two rounds use separate sessions.
        auto session = Stored(bed, protocol, protocol);
        ExpectSendPairs pairs(2);
        pairs[0].expect = "ogin:";
        pairs[0].send = "amy";
        // One plain and one hidden row, so that the picture covers both ways of listing a pair.
        pairs[1].hide = true;
        pairs[1].expect = "assword:";
        pairs[1].send = "s3cret";
        session->GetTerminalConfig().m_loginScript.SetList(pairs);
        session->GetTerminalConfig().m_useLoginScript.SetValue(true);
        SessionOptionsDialog dialog(&bed.Global(), session.Get(), 0, false, false, 132, false, 530, false, nullptr,
                                    nullptr);
        // Opened with show and not exec, which would block here until someone closed the dialog.
        dialog.show();
        twtest::Select(dialog, {"Connection", "Logon Actions"});
        twtest::UntilShown(&dialog);
        twtest::SaveScreenshot(&dialog, std::string(protocol) == "SSH2" ? kShots[0] : kShots[1]);
    }
    ExpectSendPair pair;
    pair.hide = true;
    pair.expect = "assword:";
    pair.send = "s3cret";
    ExpectSendPropertiesDialog dialog(pair, nullptr);
    dialog.show();
    twtest::UntilShown(&dialog);
    twtest::SaveScreenshot(&dialog, kShots[2]);
}

TEST(LogonScreen, ScreenshotsUnderXvfb)
{
    // The child is told which test to run by this string, which the compiler cannot check:
    // renaming the suite or the test means changing it here too.
    twtest::RunScreenshotsUnderXvfb("LogonScreen.DISABLED_Shots", {std::begin(kShots), std::end(kShots)});
}

}  // namespace
