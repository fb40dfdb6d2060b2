// Quick connect: the session it makes from "Default" and the protocol's
// panel, the name a saved one gets from its host, the port a protocol
// change resets, and what it writes back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>
#include <memory>

#include "engine/session/connect_credentials.h"
#include "protocols/widgets/ssh2_page_creators.h"
#include "session_tree_support.h"
#include "options/session_manager/connect_dialog_sink.h"
#include "options/session_manager/connect_library.h"
#include "options/session_manager/quick_connect_dialog.h"
#include "options/ssh2_panels/ssh2_page_install.h"

namespace {

using twtest::Child;
using twtest::SessionTreeTest;

// Runs the quick connect dialog as a user would and checks the session it returns, the file it
// saves and the flags it writes back. The fixture's Run sets a watch, opens the dialog, lets the
// test's function act on it and keeps the resulting session for later checks. Global flags, the
// stored product id and the quick connect template outlive a single dialog, so the fixture and the
// tests set or release them around their runs. The last tests cover who hears of a change and how
// long a window's sink stays registered. The helper here finds the dialog's Ok button, which is
// the one that connects.
QPushButton* Connect(QWidget* dialog)
{
    return Child<QDialogButtonBox>(dialog, "pbtnBox")->button(QDialogButtonBox::Ok);
}

// Counts the broadcasts it hears.
class HeardChanges : public IConnectDialogSink {
public:
    QWidget* GetConnectView() override { return nullptr; }
    DockWindowState GetSessionManagerState() override { return DockWindowState(); }
    void SetSessionManagerState(const DockWindowState&) override {}
    QWidget* GetCompanionDockWidget() override { return nullptr; }
    bool AttachConnectView(QWidget*) override { return false; }
    QWidget* GetMainWindow() override { return nullptr; }
    void ConnectSessions(std::vector<SessionConfig*>&, int) override {}
    void DetachConnectView() override {}
    void BroadcastSessionChange(bool sortChanged, bool otherInstances) override
    {
        // A broadcast with the expected arguments, sortChanged false and otherInstances true, adds
        // 1; other combinations add 100. As the tests expect 0 or 1, a wrong argument can't pass
        // for a right count.
        heard += !sortChanged && otherInstances ? 1 : 100;
    }
    void RefreshConnectView() override {}

    int heard = 0;
};

// Releases the template before and after each test, so that the host and protocol of one test's
// last connect don't fill in the next test's dialog.
class QuickConnectTest : public SessionTreeTest {
protected:
    void SetUp() override
    {
        SessionTreeTest::SetUp();
        ReleaseQuickConnectTemplate();
        // The dialog writes this flag back from its checkbox, so it is set anew for each test and
        // saving starts out on.
        GetGlobalConfig()->SetFlag("Save New Connect Entries", true);
    }
    void TearDown() override
    {
        ReleaseQuickConnectTemplate();
        SessionTreeTest::TearDown();
    }
    // Runs the dialog with `act` driving it; Cancel unless `act` ended it.
    int Run(std::function<void(QuickConnectDialog&)> act, const char* folderPath = "", int product = 6,
            QWidget* parent = nullptr, ISessionDatabaseChanged* changed = nullptr)
    {
        twtest::ModalWatch watch([act](QDialog* shown) {
            auto* dialog = qobject_cast<QuickConnectDialog*>(shown);
            if (!dialog) {
                auto* box = qobject_cast<QMessageBox*>(shown);
                // Reported as a failure and then rejected, so that an unforeseen box doesn't leave
                // the run waiting.
                ADD_FAILURE() << "unexpected " << shown->metaObject()->className() << ": "
                              << (box ? box->text().toStdString() : std::string());
                shown->reject();
                return;
            }
            act(*dialog);
            // Still visible means that the test's function didn't press Ok, or that its input was
            // refused. Cancelling here lets the run return in both cases.
            if (dialog->isVisible())
                Child<QDialogButtonBox>(dialog, "pbtnBox")->button(QDialogButtonBox::Cancel)->click();
        });
        SessionConfig* made = nullptr;
        int result = RunQuickConnectDialog(made, folderPath, product, parent, false, changed);
        // Replaces the session of an earlier run. It starts from null, so tests look into it only
        // after the run has returned kResultOk.
        session = VUnknownPointer<SessionConfig>(made);
        return result;
    }
    // A protocol missing from the list fails here but returns only from this helper, so the lines
    // after it in the test still run.
    static void ChooseProtocol(QuickConnectDialog& d, const char* shown)
    {
        auto* list = Child<QComboBox>(&d, "pcomboProtocol");
        int index = list->findText(shown);
        ASSERT_GE(index, 0) << shown;
        list->setCurrentIndex(index);
    }
    // Selects the old text first, so the typed keys replace it. Real key events go through the
    // field's validator and signals as a user's typing would. An empty text sends no key, and the
    // field keeps what it had.
    static void Type(QuickConnectDialog& d, const char* field, const char* text)
    {
        QLineEdit* edit = Child<QLineEdit>(&d, field);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Reads the port from the dialog's session, not from the edit field, so it shows what the
    // protocol change did to the data.
    static uint16_t Port(QuickConnectDialog& d) { return d.GetSession()->GetActiveConnectConfig()->GetPort(); }

    VUnknownPointer<SessionConfig> session;
};

TEST(QuickConnectName, EveryHostGivesANameTheTreeAccepts)
{
    struct Case {
        const char* name;
        const char* host;
        const char* file;
    };
    // Each character that a file name can't hold becomes one underscore, so the four at the end of
    // "others" give four. Names made only of dots are replaced because they mean directories,
    // while the dot inside web01.example stays. Letters are lowered.
    const Case cases[] = {
        {"colon_slash", "a:b/c", "a_b_c"},
        {"backslash", "a\\b", "a_b"},
        {"others", "x*y?z\"<>|", "x_y_z____"},
        {"dot", ".", "_"},
        {"dotdot", "..", "__"},
        {"upper_case", "Web01.Example", "web01.example"},
        {"ipv6", "::1", "__1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VString name = QuickConnectNameForHost(c.host);
        EXPECT_STREQ(name.GetString(), c.file);
        // Checked apart from the table, so that an expected name written wrongly there can't let a
        // forbidden character through.
        EXPECT_EQ(strpbrk(name.GetString(), "\\/:*?\"<>|"), nullptr);
    }
}

TEST_F(QuickConnectTest, SavedUnderTheHostNameWithAFreeNumberInItsFolder)
{
    // The folder must exist before the last case saves into it.
    StoreFolder("Dept");
    struct Case {
        const char* name;
        const char* folder;
        const char* file;
    };
    // The order matters, because each run leaves a file that takes a name from the next: a_b_c,
    // then (1), then (2). Numbering is per folder, so the first save in Dept needs no number.
    const Case cases[] = {
        {"first", "", "a_b_c.ini"},
        {"second", "", "a_b_c (1).ini"},
        {"third", "", "a_b_c (2).ini"},
        {"in_a_folder", "Dept", "Dept/a_b_c.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int result = Run(
            [&c](QuickConnectDialog& d) {
                ChooseProtocol(d, "FTP");
                // Later runs start from the host of the one before.
                if (strcmp(c.name, "first") == 0) {
                    EXPECT_FALSE(Connect(&d)->isEnabled());
                }
                // The panels refuse "/" in a host; the names table has it.
                Type(d, "peditHostname", "a:b\\c");
                EXPECT_TRUE(Connect(&d)->isEnabled());
                Connect(&d)->click();
            },
            c.folder);
        ASSERT_EQ(result, kResultOk);
        // A saved session loses the quick connect mark; the test that turns saving off expects the
        // opposite.
        EXPECT_FALSE(session->IsQuickConnect());
        // Only the file name is altered. The host inside the file keeps its colon and backslash.
        EXPECT_NE(ReadSessionFile(c.file).find("S:\"Hostname\"=a:b\\c"), std::string::npos) << ListSessionsFolder();
    }
}

// Two sides of one rule: the password stays out of the file, yet the session handed back can still
// supply it for connecting.
TEST_F(QuickConnectTest, APasswordTypedIsNeverSaved)
{
    ASSERT_EQ(Run([](QuickConnectDialog& d) {
                  ChooseProtocol(d, "FTP");
                  Type(d, "peditHostname", "pw.example");
                  Type(d, "peditUsername", "user");
                  Type(d, "peditPassword", "typed-secret");
                  Connect(&d)->click();
              }),
              kResultOk);
    std::string ini = ReadSessionFile("pw.example.ini");
    // Shows that the panel's fields did reach the file; without this, the missing password below
    // would prove little.
    EXPECT_NE(ini.find("S:\"Username\"=user"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("typed-secret"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("Password V2\"=02"), std::string::npos) << ini;
    // Still known to the connection made from it.
    auto* credentials = QueryHeldInterface<IConnectCredentials>(session->GetActiveConnectConfig(),
                                                               IID_IConnectCredentials);
    ASSERT_NE(credentials, nullptr);
    EXPECT_STREQ(credentials->GetPassword().GetString(), "typed-secret");
}

// The port was not edited, so it moves from SFTP's 22 to FTP's 21 when the protocol changes. The
// dialog is left open, and Run's Cancel gives the result expected at the end.
TEST_F(QuickConnectTest, AnUntouchedPortFollowsTheProtocol)
{
    ASSERT_EQ(Run([](QuickConnectDialog& d) {
                  ChooseProtocol(d, "SFTP");
                  EXPECT_EQ(Port(d), 22);
                  ChooseProtocol(d, "FTP");
                  EXPECT_EQ(Port(d), 21);
              }),
              kResultCancel);
}

// The terminal client's Raw panel: the session saved carries the host
// and port typed.
TEST_F(QuickConnectTest, ARawSessionIsSavedWithTheHostAndPortTyped)
{
    // Set before the dialog opens and put back to -1 once it has closed, since the id is shared
    // with whatever runs next.
    SetStoredProductId(kProductTerminalClient);
    ASSERT_EQ(Run(
                  [](QuickConnectDialog& d) {
                      ChooseProtocol(d, "Raw");
                      EXPECT_EQ(Child<QLineEdit>(&d, "peditPort")->text(), "23");
                      Type(d, "peditHostname", "");
                      // The template was released in SetUp, so no earlier host is filled in and
                      // Connect has to be off.
                      EXPECT_FALSE(Connect(&d)->isEnabled()) << "no host yet";
                      Type(d, "peditHostname", "raw.example");
                      Type(d, "peditPort", "2000");
                      EXPECT_TRUE(Connect(&d)->isEnabled());
                      Connect(&d)->click();
                  },
                  "", kProductTerminalClient),
              kResultOk);
    SetStoredProductId(-1);
    std::string ini = ReadSessionFile("raw.example.ini");
    EXPECT_NE(ini.find("S:\"Protocol Name\"=Raw"), std::string::npos) << ini;
    EXPECT_NE(ini.find("S:\"Hostname\"=raw.example"), std::string::npos) << ini;
    // The file holds the number as eight hexadecimal digits: 2000 is 0x7d0, hence 000007d0.
    EXPECT_NE(ini.find("D:\"Port\"=000007d0"), std::string::npos) << ini;
    // The command line is built from the returned session, so it confirms host and port in memory
    // as well as on disk.
    EXPECT_STREQ(session->GetTerminalConnectConfig()->BuildTerminalCommandLine().GetString(), "/RAW raw.example 2000");
}

// Unlike the change from SFTP to FTP, going from SSH2 to SSH1 must leave the port alone. It is
// compared with the value read beforehand, so the test doesn't depend on a particular default.
TEST_F(QuickConnectTest, SwitchingBetweenTheSshProtocolsKeepsThePort)
{
    SetStoredProductId(kProductTerminalClient);
    twtest::RegisterTerminalSshModules();
    ASSERT_EQ(Run(
                  [](QuickConnectDialog& d) {
                      ChooseProtocol(d, "SSH2");
                      uint16_t before = Port(d);
                      ChooseProtocol(d, "SSH1");
                      EXPECT_EQ(Port(d), before);
                  },
                  "", kProductTerminalClient),
              kResultCancel);
}

// Every panel with a host field tells the dialog through its host-name
// sink; the dialog has no other way to hear of the typing.
TEST_F(QuickConnectTest, EachPanelsHostEditReachesTheConnectButton)
{
    twtest::RegisterTerminalSshModules();
    // Installs page creators that stay in place after the dialog closes; they are replaced by an
    // empty set at the end of the test.
    InstallSSH2OptionPages();
    struct Case {
        const char* name;
        int product;
        const char* protocol;
    };
    const Case cases[] = {
        {"sftp", kProductFileClient, "SFTP"},
        {"scp", kProductFileClient, "SCP"},
        {"ftp", kProductFileClient, "FTP"},
        {"ssh2", kProductTerminalClient, "SSH2"},
        {"telnet", kProductTerminalClient, "Telnet"},
        {"raw", kProductTerminalClient, "Raw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to match the product passed to Run below, as the cases switch between the two
        // clients.
        SetStoredProductId(c.product);
        Run(
            [&c](QuickConnectDialog& d) {
                ChooseProtocol(d, c.protocol);
                QLineEdit* host = Child<QLineEdit>(&d, "peditHostname");
                // Gives an empty start whatever the panel was filled with, so that the first check
                // is about the missing host alone.
                host->clear();
                EXPECT_FALSE(Connect(&d)->isEnabled()) << "no host";
                QTest::keyClicks(host, "h");
                EXPECT_TRUE(Connect(&d)->isEnabled()) << "one letter typed";
                // Erasing the one letter must switch the button off again, which a panel reporting
                // only the first edit would fail.
                QTest::keyClick(host, Qt::Key_Backspace);
                EXPECT_FALSE(Connect(&d)->isEnabled()) << "erased";
            },
            "", c.product);
    }
    // A default-constructed set takes the place of the installed creators, so later tests in the
    // same process don't get them.
    SetSSH2PageCreators(SSH2PageCreators());
    SetStoredProductId(kProductFileClient);
}

TEST_F(QuickConnectTest, WithoutSavingNothingIsWrittenAndTheBoxesAreWrittenBack)
{
    // Starts as the opposite of what is expected at the end, so the write-back can be seen.
    GetGlobalConfig()->SetFlag("Show Quick Connect Dialog", false);
    std::string before = ListSessionsFolder();
    ASSERT_EQ(Run([](QuickConnectDialog& d) {
                  ChooseProtocol(d, "SFTP");
                  Type(d, "peditHostname", "127.0.0.1");
                  // SetUp turned saving on, so this click turns it off. The start-up box begins
                  // unticked from the flag above, and its click turns it on.
                  Child<QCheckBox>(&d, "pchkSaveSession")->click();
                  Child<QCheckBox>(&d, "pchkShowOnStartUp")->click();
                  Connect(&d)->click();
              }),
              kResultOk);
    // Comparing the whole folder listing catches a file saved under any name, not just under the
    // host's.
    EXPECT_EQ(ListSessionsFolder(), before);
    ASSERT_TRUE(session);
    // The session exists only in memory here and keeps its quick connect mark.
    EXPECT_TRUE(session->IsQuickConnect());
    EXPECT_STREQ(session->GetActiveConnectConfig()->GetHostName().GetString(), "127.0.0.1");
    EXPECT_FALSE(GetGlobalConfig()->GetFlag("Save New Connect Entries"));
    EXPECT_TRUE(GetGlobalConfig()->GetFlag("Show Quick Connect Dialog"));
    // Only one dialog opens at start-up.
    EXPECT_FALSE(GetGlobalConfig()->GetFlag("Show Connect Dialog"));
}

// Both runs happen in one test with no release between them, so the template left by the first
// connect is what fills in the second dialog.
TEST_F(QuickConnectTest, TheNextQuickConnectStartsWithTheLastOne)
{
    ASSERT_EQ(Run([](QuickConnectDialog& d) {
                  ChooseProtocol(d, "FTP");
                  Type(d, "peditHostname", "first.example");
                  Connect(&d)->click();
              }),
              kResultOk);
    Run([](QuickConnectDialog& d) {
        EXPECT_EQ(Child<QComboBox>(&d, "pcomboProtocol")->currentText(), "FTP");
        EXPECT_EQ(Child<QLineEdit>(&d, "peditHostname")->text(), "first.example");
    });
}

TEST_F(QuickConnectTest, RefusedInputKeepsTheDialogOpenAndWritesNothing)
{
    struct Case {
        const char* name;
        const char* host;
        const char* port;
    };
    // One bad value at a time: a blank inside the host with a good port, then a good host with
    // port 0.
    for (const Case& c : {Case{"illegal_character", "bad host", "22"}, Case{"port_zero", "127.0.0.1", "0"}}) {
        SCOPED_TRACE(c.name);
        std::string before = ListSessionsFolder();
        bool stayed = false;
        twtest::SeenBox seen;
        Run([&](QuickConnectDialog& d) {
            ChooseProtocol(d, "SFTP");
            Type(d, "peditHostname", c.host);
            Type(d, "peditPort", c.port);
            // Must be in place before the click, because the refusal's box blocks until it is
            // answered. It presses Ok and remembers what was shown.
            twtest::MessageBoxWatch watch(QMessageBox::Ok);
            Connect(&d)->click();
            // Taken inside the callback, since Run cancels a dialog that is still open and the
            // state would be lost afterwards.
            stayed = d.isVisible();
            seen = watch.seen();
        });
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(ListSessionsFolder(), before);
    }
}

// No module is registered for the product number passed here, so there is nothing to list, and
// without a protocol Connect can't be enabled.
TEST_F(QuickConnectTest, WithoutModulesTheListIsEmptyAndConnectOff)
{
    SetStoredProductId(kProductTerminalClient);
    Run(
        [](QuickConnectDialog& d) {
            EXPECT_EQ(Child<QComboBox>(&d, "pcomboProtocol")->count(), 0);
            EXPECT_FALSE(Connect(&d)->isEnabled());
        },
        "", 8);
}

}  // namespace

namespace {

// The window's registered sink hears the change unless the caller names
// the interface; nothing is heard with saving off.
TEST_F(QuickConnectTest, TheChangeGoesToTheGivenInterfaceElseToTheParentsSink)
{
    struct Case {
        const char* name;
        bool registered;
        bool given;
        bool saving;
        int sinkHeard;
        int givenHeard;
    };
    // A given interface takes the place of the registered sink: with both present, only the given
    // one counts 1. With saving off, both are present and neither hears anything.
    const Case cases[] = {
        {"registered_parent", true, false, true, 1, 0},
        {"given_interface", true, true, true, 0, 1},
        {"unregistered_parent", false, false, true, 0, 0},
        {"saving_off", true, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetGlobalConfig()->SetFlag("Save New Connect Entries", c.saving);
        QWidget window;
        // New counters for each case, so the numbers in the table are not running totals.
        HeardChanges sink, given;
        if (c.registered)
            SetConnectDialogSink(&window, &sink);
        // The callback does nothing, so the dialog is cancelled. The broadcast is therefore
        // expected even without a connect, as long as saving is on.
        EXPECT_EQ(Run([](QuickConnectDialog&) {}, "", 6, &window, c.given ? &given : nullptr), kResultCancel);
        EXPECT_EQ(sink.heard, c.sinkHeard);
        EXPECT_EQ(given.heard, c.givenHeard);
    }
}

class ConnectDialogSinks : public SessionTreeTest {};

TEST_F(ConnectDialogSinks, ARegistrationEndsWhenUnregisteredOrWhenTheWindowGoes)
{
    HeardChanges sink;
    auto window = std::make_unique<QWidget>();
    // Kept apart from the unique_ptr because it is still needed after reset(), to ask whether the
    // registration went with the window.
    QWidget* address = window.get();
    EXPECT_EQ(FindConnectDialogSink(address), nullptr);
    SetConnectDialogSink(address, &sink);
    EXPECT_EQ(FindConnectDialogSink(address), &sink);
    // A child of the window is not the window.
    QWidget child(address);
    EXPECT_EQ(FindConnectDialogSink(&child), nullptr);
    SetConnectDialogSink(address, nullptr);
    EXPECT_EQ(FindConnectDialogSink(address), nullptr);
    // Registered twice on purpose: destroying the window once must leave no second entry behind.
    SetConnectDialogSink(address, &sink);
    SetConnectDialogSink(address, &sink);
    // The child lives on the stack, but a QWidget deletes its children when destroyed. It has to
    // be detached before reset(), or the window would delete an object it didn't allocate.
    child.setParent(nullptr);
    window.reset();
    EXPECT_EQ(FindConnectDialogSink(address), nullptr);
    // A null window can't be registered: the call is harmless, and the lookup still finds nothing.
    SetConnectDialogSink(nullptr, &sink);
    EXPECT_EQ(FindConnectDialogSink(nullptr), nullptr);
}

}  // namespace
