// The SSH2 connection page and the quick-connect SSH2 panel: the enable
// rules over the dialog modes, the firewall list and its two commands, the
// checks made before anything is written, trimming, reloading, and the
// panel's host-name reports and tab chain.
#include "options/ssh2_panels/ssh2_connect_page.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

#include "config/model/connect_config.h"
#include "protocols/sftp/sftp_config.h"
#include "protocols/widgets/firewall_combo.h"
#include "protocols/widgets/ssh2_page_creators.h"
#include "screenshot_support.h"
#include "ssh2_panel_support.h"
#include "../../connection/connection_test_support.h"
#include "options/ssh2_panels/authentication_plugin.h"
#include "options/ssh2_panels/kex_plugin.h"
#include "widgets/property_tree/property_tree_dialog.h"
#include "options/ssh2_panels/ssh2_config_plugin.h"
#include "options/ssh2_panels/ssh2_page_install.h"

namespace {

// Tests the SSH2 connection page and the smaller quick-connect panel, which edit the same kind of
// configuration through a form and embedded list panels. Session() supplies known values, the page
// or panel is built on them with this firewall list where one is needed, and UpdateData() either
// writes the form back or refuses with a message. Selection dialogs are replaced by hooks and the
// page creators are installed globally, so both have to be reset afterwards. One test saves an
// SSH1 session and reads the file.
VStringArray Firewalls()
{
    VStringArray list;
    for (const char* name : {"None", "Office", "Lab"})
        list.Add(name);
    return list;
}

// Takes every row in order, command rows such as "New..." included, so a test can compare the
// whole list at once.
std::vector<std::string> Entries(QComboBox* combo)
{
    std::vector<std::string> out;
    for (int i = 0; i < combo->count(); ++i)
        out.push_back(combo->itemText(i).toStdString());
    return out;
}

class ConnectPage : public ssh2test::Sessions {
protected:
    // The refusal tests rely on these values: finding "server.example" and 2222 afterwards shows
    // that nothing was written. NewSession also sets session_, which some tests use instead of the
    // returned configuration.
    SSH2Config* Session(const char* protocol = "SSH2")
    {
        SSH2Config* config = NewSession(protocol);
        config->SetHostName("server.example");
        config->SetPort(2222);
        config->SetUserName("alice", true);
        config->SetAuthenticationMethods("password");
        return config;
    }
    // The cast names ConnectConfig as the way to the interface; the result then converts
    // implicitly to IConnectConfig.
    static IConnectConfig* Connect(SSH2Config* c) { return static_cast<ConnectConfig*>(c); }
    void TearDown() override
    {
        // The hooks are global, so one left set would answer dialogs in later tests.
        SetSelectSessionDialogHook(nullptr);
        SetFirewallPropertiesHook(nullptr);
        ssh2test::Sessions::TearDown();
    }
};

TEST_F(ConnectPage, EnableRulesFollowTheDialogMode)
{
    // Three patterns: mode 0 enables everything, modes 1 and 2 nothing in the form, and modes 3
    // and 4 all but the host name.
    struct Case {
        int mode;
        bool host, connection;
    } const cases[] = {{0, true, true}, {1, false, false}, {2, false, false}, {3, false, true}, {4, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SSH2Config* config = Session();
        SessionSSH2ConnectPage page(c.mode, Connect(config), Firewalls());
        EXPECT_EQ(page.form.peditHostname->isEnabled(), c.host);
        EXPECT_EQ(page.form.plabelHostname->isEnabled(), c.host);
        EXPECT_EQ(page.form.peditPort->isEnabled(), c.connection);
        EXPECT_EQ(page.form.pcomboFirewall->isEnabled(), c.connection);
        // The user name has a second condition: the mode must allow it and the configuration must
        // permit a change.
        EXPECT_EQ(page.form.peditUsername->isEnabled(), c.connection && config->CanChangeUserName());
        EXPECT_TRUE(page.GetAuthenticationPanel()->isEnabled());
        EXPECT_TRUE(page.GetKexPanel()->isEnabled()) << "the key-exchange list stays editable";
    }
}

TEST_F(ConnectPage, TitleFollowsTheProtocol)
{
    // The title holds the protocol name twice, and the form is filled in the same way for both
    // protocols.
    SessionSSH2ConnectPage ssh2(0, Connect(Session("SSH2")), Firewalls());
    EXPECT_EQ(ssh2.windowTitle(), "SSH2:SSH2");
    SessionSSH2ConnectPage ssh1(0, Connect(Session("SSH1")), Firewalls());
    EXPECT_EQ(ssh1.windowTitle(), "SSH1:SSH1");
    EXPECT_EQ(ssh1.form.peditHostname->text(), "server.example");
    EXPECT_EQ(ssh1.form.peditPort->text(), "2222");
    EXPECT_EQ(ssh1.form.peditUsername->text(), "alice");
}

TEST_F(ConnectPage, FirewallListAndItsCommands)
{
    SSH2Config* config = Session();
    // The prefix "Session:" marks a session used as firewall. The list shows the name without it,
    // as "Jumps/gate", placed after the given firewalls and before the two commands.
    config->SetFirewallName("Session:Jumps/gate");
    SessionSSH2ConnectPage page(0, Connect(config), Firewalls());
    QComboBox* combo = page.form.pcomboFirewall;
    EXPECT_EQ(Entries(combo),
              (std::vector<std::string>{"None", "Office", "Lab", "Jumps/gate", "Select Session...", "New..."}));
    EXPECT_EQ(combo->currentText(), "Jumps/gate");

    // Stands for the session dialog: it fills in the chosen path and returns true, as an accepted
    // dialog would.
    SetSelectSessionDialogHook([](QWidget*, VString& path, const char*, uint16_t) {
        path = VString("Other/box");
        return true;
    });
    // Selecting a command row runs the hook at once, and the combo ends on the chosen session, not
    // on the command. GetCurrentFirewallName() puts the "Session:" prefix back.
    combo->setCurrentText("Select Session...");
    EXPECT_EQ(combo->currentText(), "Other/box");
    EXPECT_STREQ(page.GetCurrentFirewallName().GetString(), "Session:Other/box");

    // The same exchange for a newly made firewall.
    SetFirewallPropertiesHook([](QWidget*, VString& name) {
        name = VString("Fresh");
        return true;
    });
    combo->setCurrentText("New...");
    EXPECT_EQ(combo->currentText(), "Fresh");
    combo->setCurrentText("Office");
    EXPECT_STREQ(page.GetCurrentFirewallName().GetString(), "Office");
    EXPECT_TRUE(page.UpdateData());
    EXPECT_STREQ(config->GetFirewallName().GetString(), "Office");
}

TEST_F(ConnectPage, ABadPortOrAnEmptyListWritesNothing)
{
    // Each case breaks one thing and names the message it must cause. The two numbers lie just
    // outside the range: 0 is below 1, and 65536 is one above 65535.
    struct Case {
        const char* name;
        const char* port;
        bool uncheckAuth, uncheckKex;
        const char* message;
    } const cases[] = {
        {"empty_port", "", false, false, "Enter a positive integer."},
        {"port_0", "0", false, false, "Please enter an integer between 1 and 65535."},
        {"port_65536", "65536", false, false, "Please enter an integer between 1 and 65535."},
        {"no_auth", "22", true, false, "At least one Authentication Method must be checked."},
        {"no_kex", "22", false, true, "At least one Key Exchange Method must be checked."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SSH2Config* config = Session();
        SessionSSH2ConnectPage page(0, Connect(config), Firewalls());
        // Shown because the port cases check which widget was given the focus.
        page.show();
        // A valid edit made beside the bad one: if the page wrote fields while still checking,
        // this name would reach the configuration.
        page.form.peditHostname->setText("changed.example");
        page.form.peditPort->setValidator(nullptr);  // let the out-of-range text through, as a paste does
        page.form.peditPort->setText(c.port);
        auto* auth = static_cast<SSH2::AuthenticationPlugin*>(page.GetAuthenticationPanel());
        auto* kex = static_cast<SSH2::KexPlugin*>(page.GetKexPanel());
        if (c.uncheckAuth)
            ssh2test::UncheckAll(auth->plistAuthenticationTypes);
        if (c.uncheckKex)
            ssh2test::UncheckAll(kex->plistKex);
        // Must exist before UpdateData(), whose modal message box would otherwise wait for a user.
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        EXPECT_FALSE(page.UpdateData());
        EXPECT_EQ(watch.seen().text.trimmed().toStdString(), c.message);
        // Only a bad port moves the focus, to the port field with its text selected for retyping.
        // For the empty port the selection is empty too, so the same comparison holds.
        if (!c.uncheckAuth && !c.uncheckKex) {
            EXPECT_EQ(page.focusWidget(), page.form.peditPort);
            EXPECT_EQ(page.form.peditPort->selectedText(), c.port);
        }
        EXPECT_STREQ(config->GetHostName().GetString(), "server.example") << "checked before written";
        EXPECT_EQ(config->GetPort(), 2222);
    }
}

TEST_F(ConnectPage, BlanksAreTrimmedAndReturningReloads)
{
    SSH2Config* config = Session();
    SessionSSH2ConnectPage page(0, Connect(config), Firewalls());
    page.form.peditHostname->setText("  host.example ");
    page.form.peditUsername->setText(" bob  ");
    page.form.peditPort->setText("22");
    EXPECT_TRUE(page.UpdateData());
    EXPECT_STREQ(config->GetHostName().GetString(), "host.example");
    EXPECT_STREQ(config->GetUserName(false).GetString(), "bob");
    EXPECT_EQ(config->GetPort(), 22);

    // The configuration is changed behind the page's back; OnSetActive() must drop what the form
    // shows and read everything again, the embedded method list included.
    config->SetHostName("elsewhere.example");
    config->SetAuthenticationMethods("gssapi");
    config->SetFirewallName("Lab");
    page.OnSetActive();
    EXPECT_EQ(page.form.peditHostname->text(), "elsewhere.example");
    EXPECT_EQ(page.form.pcomboFirewall->currentText(), "Lab");
    auto* auth = static_cast<SSH2::AuthenticationPlugin*>(page.GetAuthenticationPanel());
    // "gssapi" is the only stored method, so it moves to the top row and is checked there.
    EXPECT_EQ(auth->plistAuthenticationTypes->item(0)->text(), "GSSAPI");
    EXPECT_EQ(auth->plistAuthenticationTypes->item(0)->checkState(), Qt::Checked);
}

TEST_F(ConnectPage, TheInstalledCreatorsReplaceTheStandIns)
{
    // From here on the two Create functions below use the installed pages, until the empty
    // creators are set at the end.
    InstallSSH2OptionPages();
    struct Case {
        const char* protocol;
        bool forceCloseShown;
    } const cases[] = {{"SSH2", true}, {"SSH1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        // The result is not needed: the call prepares session_, which the page creator reads.
        Session(c.protocol);
        VPropertyTreeDialog dialog("Session Options", nullptr, nullptr);
        auto* connection = new VPropertyTreePage();
        dialog.AddPage(connection);
        IProtocolPages* pages = CreateSshProtocolPages(&dialog, 0, session_.Get(), connection);
        auto* set = static_cast<SSHProtocolPages*>(pages);
        EXPECT_EQ(set->ConnectPage()->objectName(), "SessionSSH2ConnectPage");
        EXPECT_EQ(set->AdvancedPage()->objectName(), "SSH2AdvancedOptionsPage");
        // The page has not been shown, so isVisible() would be false in any case. isVisibleTo()
        // asks whether the box would appear along with its page.
        EXPECT_TRUE(set->AdvancedPage()->findChild<QWidget*>("pchkForceCloseOnExit")->isVisibleTo(set->AdvancedPage()));
        // The pages are released from the dialog first, while both still exist, and only then is
        // the set itself given up.
        pages->ReleasePages(&dialog);
        pages->Release();
    }
    SSH2Config* config = Session("SSH1");
    std::unique_ptr<VPluginDialog> panel(CreateSsh2QuickConnectPanel(nullptr, session_.Get()));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->objectName(), "SSH2ConfigPlugin");
    EXPECT_EQ(static_cast<SSH2ConfigPlugin*>(panel.get())->form.peditHostname->text(), "server.example");
    panel->UpdateData();
    EXPECT_STREQ(config->GetHostName().GetString(), "server.example");
    // Empty creators restore the global state and also serve as the last check: without them no
    // panel is made.
    SetSSH2PageCreators(SSH2PageCreators());
    EXPECT_EQ(CreateSsh2QuickConnectPanel(nullptr, session_.Get()), nullptr) << "without the dialogs: none";
}

// Counts the reports only; the test reads the name itself from the configuration.
class Sink : public IHostnameChanged {
public:
    void HostnameChanged() override { ++calls; }
    int calls = 0;
};

TEST_F(ConnectPage, QuickConnectPanel)
{
    SSH2Config* config = Session();
    config->SetFirewallName("Session:Jumps/gate");
    // Parent of the panel and of the two buttons, which it deletes. The buttons mark the ends of
    // the tab chain.
    QWidget host;
    auto* before = new QPushButton("before", &host);
    auto* panelOwned = new SSH2ConfigPlugin(&host, 0, Connect(config));
    auto* after = new QPushButton("after", &host);
    SSH2ConfigPlugin& panel = *panelOwned;
    Sink sink;
    panel.SetHostnameSink(&sink);
    // The panel's order differs from the page's: the session firewall comes after the command, and
    // no configured firewalls are listed because none are passed in.
    EXPECT_EQ(Entries(panel.form.pcomboFirewall),
              (std::vector<std::string>{"None", "Select Session...", "Jumps/gate"}))
        << "no New... in the panel";
    EXPECT_EQ(panel.form.pcomboFirewall->currentText(), "Jumps/gate");
    EXPECT_EQ(panel.findChild<SSH2::KexPlugin*>(), nullptr);

    host.show();
    // Clearing counts as a change of its own: one report for it and one for each of the seven
    // characters of " typed ", spaces included, make the 8 expected below.
    panel.form.peditHostname->clear();
    QTest::keyClicks(panel.form.peditHostname, " typed ");
    EXPECT_STREQ(config->GetHostName().GetString(), " typed ") << "as typed";
    EXPECT_EQ(sink.calls, 8);
    // Typing stores the name with its blanks; only UpdateData() trims it to "typed".
    EXPECT_TRUE(panel.UpdateData());
    EXPECT_STREQ(config->GetHostName().GetString(), "typed");
    EXPECT_STREQ(config->GetFirewallName().GetString(), "Session:Jumps/gate");

    panel.SetTabOrder(before, after);
    auto* auth = static_cast<SSH2::AuthenticationPlugin*>(panel.GetAuthenticationPanel());
    // The expected tab order, with the inner widgets of the authentication panel spliced in
    // between the user name and the button after the panel.
    std::vector<QWidget*> chain{before,
                                panel.form.peditHostname,
                                panel.form.peditPort,
                                panel.form.pcomboFirewall,
                                panel.form.peditUsername,
                                auth->plistAuthenticationTypes,
                                auth->pbtnAuthenticationUp,
                                auth->pbtnAuthenticationDown,
                                auth->pbtnProperties,
                                after};
    // Qt's focus chain also contains widgets that Tab does not stop at, such as labels and
    // containers, so these are skipped. Only the focus policy is looked at, so a disabled button
    // still counts as a stop.
    auto next = [](QWidget* w) {
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        return w;
    };
    for (size_t i = 1; i < chain.size(); ++i)
        EXPECT_EQ(next(chain[i - 1]), chain[i]) << i;

    // A second panel on the same configuration, whose values are now those left by the first one.
    SSH2ConfigPlugin bad(nullptr, 0, Connect(config));
    // The empty port makes UpdateData() refuse, so firewall and port must stay as they were,
    // although the host edit has already gone through.
    bad.form.peditPort->setText("");
    bad.form.peditHostname->setText("x.example ");
    twtest::MessageBoxWatch watch(QMessageBox::Ok);
    EXPECT_FALSE(bad.UpdateData());
    EXPECT_STREQ(config->GetFirewallName().GetString(), "Session:Jumps/gate");
    EXPECT_EQ(config->GetPort(), 2222) << "nothing but the host as typed";
}

TEST_F(ConnectPage, DISABLED_Screens)
{
    // One mode for each pattern of enabled fields: modes 2 and 4 would look like 1 and 3.
    for (int mode : {0, 1, 3}) {
        SessionSSH2ConnectPage ssh2(mode, Connect(Session("SSH2")), Firewalls());
        twtest::ShowAndSaveScreenshot(&ssh2, "ssh2_connect_mode" + std::to_string(mode));
        SessionSSH2ConnectPage ssh1(mode, Connect(Session("SSH1")), Firewalls());
        twtest::ShowAndSaveScreenshot(&ssh1, "ssh1_connect_mode" + std::to_string(mode));
    }
    SSH2ConfigPlugin panel(nullptr, 0, Connect(Session()));
    twtest::ShowAndSaveScreenshot(&panel, "ssh2_quick_connect_panel");
}

TEST_F(ConnectPage, ScreensUnderXvfb)
{
    // Seven pictures: two protocols in three modes, and the panel. The names are built at run time
    // in DISABLED_Screens, so a mode added there needs its names added here.
    twtest::RunScreenshotsUnderXvfb("ConnectPage.DISABLED_Screens",
                                    {"ssh2_connect_mode0", "ssh2_connect_mode1", "ssh2_connect_mode3",
                                     "ssh1_connect_mode0", "ssh1_connect_mode1", "ssh1_connect_mode3",
                                     "ssh2_quick_connect_panel"});
}

}  // namespace

namespace {

// An SSH1 terminal session's lists under their own prefix in the file.
TEST(ConnectPageSaved, AnSsh1SessionsMethodsAreItsOwnKey)
{
    conntest::SavedSession saved;
    // Done before the session is loaded and switched to a terminal protocol, whose configuration
    // is fetched below.
    twtest::RegisterTerminalSshModules();
    saved.Load(22, "alice", "password");
    saved.Session()->SetTerminalProtocolName("SSH1");
    SSH2Config* ssh1 = TerminalSshConfigOf(saved.Session());
    // Checks first that the switch gave an SSH1 configuration, since the rows "RSA" and "Password"
    // are looked up by their SSH1 names.
    ASSERT_TRUE(ssh1 && ssh1->IsSsh1());
    SessionSSH2ConnectPage page(0, static_cast<ConnectConfig*>(ssh1), Firewalls());
    auto* auth = static_cast<SSH2::AuthenticationPlugin*>(page.GetAuthenticationPanel());
    // Leaves "RSA" as the checked method; its stored name is "publickey", the value looked for in
    // the file.
    ssh2test::SetChecked(auth->plistAuthenticationTypes, "RSA", true);
    ssh2test::SetChecked(auth->plistAuthenticationTypes, "Password", false);
    ASSERT_TRUE(page.UpdateData());
    std::string ini = saved.SaveAndRead();
    // The "[SSH1] " in front of the key is the point of the test: the list must be saved under the
    // protocol's own prefix. The host name from Load() is looked for as well, without that prefix.
    EXPECT_NE(ini.find("[SSH1] Authentications V2\"=publickey"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Hostname\"=127.0.0.1"), std::string::npos) << ini;
}

}  // namespace
