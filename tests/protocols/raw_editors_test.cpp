// The Raw editors as the user meets them through the module's factories:
// the "Raw" page of an options dialog, the new-session wizard page and the
// quick-connect panel, typed into and confirmed, and (under Xvfb) one shot
// of each.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QWizard>

#include <string>

#include "config/model/session_config.h"
#include "protocols/modules/module_table.h"
#include "protocols/raw/raw_config.h"
#include "protocols/widgets/firewall_combo.h"
#include "protocols/widgets/raw_editors.h"
#include "widgets/property_tree/property_tree_dialog.h"
#include "../widgets/widget_test_support.h"
#include "../foundation/qt_test_loop.h"
#include "../options/screenshot_support.h"
#include "protocol_test_support.h"

namespace {

// What the session chooser was asked, and the path it answers.
struct ChooserCall {
    // A copy, so the checks made after the chooser returns do not depend on the caller's pointer.
    std::string host;
    uint16_t port = 0;
    int calls = 0;
};
ChooserCall g_chooser;

// Stands in for the session dialog: it notes its arguments and accepts at once with a fixed path.
// The firewall list then shows "Lab/jump", and the configuration stores it as "Session:Lab/jump".
bool ChooseJumpSession(QWidget*, VString& path, const char* host, uint16_t port)
{
    g_chooser.host = host;
    g_chooser.port = port;
    ++g_chooser.calls;
    path = "Lab/jump";
    return true;
}

// Gives each test the registered Raw module, whose factories build the editors, and a new session
// using that protocol. session_ holds the session; config_ is a bare pointer to the session's own
// configuration, through which the tests see what the editors wrote.
class RawEditorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::App();
        // Names already in the process-wide registry are skipped, so running this before every
        // test adds no second entry.
        twtest::RegisterTerminalModules();
        ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
        int index = registry.Find("Raw");
        // Must stop here on -1, since the cast to unsigned below would turn it into a huge index.
        ASSERT_GE(index, 0);
        entry_ = &registry.At(unsigned(index));
        session_ = new SessionConfig();
        // The protocol is named first, so that the connect configuration asked for next is the Raw
        // one.
        session_->SetTerminalProtocolName("Raw");
        config_ = QueryHeldInterface<RawConfig>(session_->GetTerminalConnectConfig(), IID_RawConfig);
        ASSERT_TRUE(config_);
        // Starts the call count at 0 again, as the tests compare it with exact numbers.
        g_chooser = ChooserCall();
        SetSelectSessionDialogHook(ChooseJumpSession);
    }
    void TearDown() override { SetSelectSessionDialogHook(nullptr); }

    template <class W>
    static W* Field(QWidget* parent, const char* name)
    {
        W* found = parent->findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Selecting everything first makes the keys replace the old text. Real key events are used
    // because they pass through the line edit's input handling as a user's typing does. An empty
    // text sends no keys and so leaves the old text in place.
    static void Type(QWidget* parent, const char* field, const char* text)
    {
        QLineEdit* edit = Field<QLineEdit>(parent, field);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static void Choose(QComboBox* combo, const char* text)
    {
        int index = combo->findText(text);
        ASSERT_GE(index, 0) << text;
        combo->setCurrentIndex(index);
    }

    const ProtocolModuleEntry* entry_ = nullptr;
    VUnknownPointer<SessionConfig> session_;
    RawConfig* config_ = nullptr;
};

// The options dialog with a "Connection" page and the Raw page set under it.
struct OptionsDialog {
    // Builds the dialog in the order the pages need: the "Connection" page has to be in the dialog
    // before the Raw page can be set under it.
    explicit OptionsDialog(const ProtocolModuleEntry& entry, SessionConfig* session, int mode)
        : dialog("Session Options", nullptr, nullptr)
    {
        connection = new VPropertyTreePage();
        connection->setWindowTitle("Connection");
        dialog.AddPage(connection);
        pages = entry.createProtocolPages(&dialog, mode, session, connection);
        pages->InsertPages(&dialog, session);
        // The cast holds only for the Raw module's entry, which is what the fixture passes.
        page = static_cast<RawProtocolPages*>(pages)->GetPage();
    }
    ~OptionsDialog()
    {
        // Runs while the dialog still exists, since members are destroyed after the destructor's
        // body; the pages leave the dialog before their own reference is given up.
        pages->ReleasePages(&dialog);
        pages->Release();
    }
    QPushButton* Ok() { return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok); }

    VPropertyTreeDialog dialog;
    VPropertyTreePage* connection;
    IProtocolPages* pages;
    SessionRawConnectPage* page;
};

TEST_F(RawEditorsTest, TheOptionsPageEditsHostPortAndFirewallAndRefusesBadPorts)
{
    config_->SetHostName("old.example");
    config_->SetPort(2000);
    // Mode 0 locks no field.
    OptionsDialog options(*entry_, session_.Get(), 0);
    options.dialog.show();
    options.dialog.SelectPage(options.page);
    // The dialog shows the chosen page from the event loop.
    twtest::UntilQueuedRan();
    SessionRawConnectPage* page = options.page;
    EXPECT_EQ(options.connection->GetTreeItem()->child(0)->text(0), "Raw");
    EXPECT_TRUE(options.dialog.GetHeader()->text().contains("Raw Options")) << options.dialog.GetHeader()->text().toStdString();
    EXPECT_EQ(Field<QLineEdit>(page, "peditHostname")->text(), "old.example");
    EXPECT_EQ(Field<QLineEdit>(page, "peditPort")->text(), "2000");
    auto* firewall = Field<QComboBox>(page, "pcomboFirewall");
    EXPECT_EQ(firewall->currentText(), "None");
    // Counted from the end, so the check does not depend on how many firewalls are listed before
    // the two commands.
    EXPECT_EQ(firewall->itemText(firewall->count() - 2), "Select Session...");
    EXPECT_EQ(firewall->itemText(firewall->count() - 1), "New...");

    struct Bad {
        const char* name;
        const char* port;
        const char* message;
    };
    // An empty port and a port out of range have different messages; 0 and 70000 lie on either
    // side of 1 to 65535.
    const Bad bad[] = {
        {"empty", "", "Enter a positive integer."},
        {"zero", "0", "Please enter an integer between 1 and 65535."},
        {"too_large", "70000", "Please enter an integer between 1 and 65535."},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        // A valid new host goes with each bad port, so the unchanged "old.example" below proves
        // that the port is checked before anything is written.
        Type(page, "peditHostname", "typed.example");
        // Cleared by hand because Type would leave the old port standing for the empty case.
        Field<QLineEdit>(page, "peditPort")->clear();
        QTest::keyClicks(Field<QLineEdit>(page, "peditPort"), b.port);
        // Has to be in place before the click that raises the message box.
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        options.Ok()->click();
        EXPECT_EQ(watch.seen().text.trimmed(), b.message);
        EXPECT_TRUE(options.dialog.isVisible()) << "the page keeps the dialog open";
        EXPECT_STREQ(config_->GetHostName().GetString(), "old.example") << "nothing written";
        EXPECT_EQ(config_->GetPort(), 2000);
    }
    // The chooser hears the configuration's host and port.
    Choose(firewall, "Select Session...");
    EXPECT_EQ(g_chooser.calls, 1);
    // The field reads "typed.example" by now, but that was not stored, so the chooser still gets
    // the old host.
    EXPECT_EQ(g_chooser.host, "old.example");
    EXPECT_EQ(g_chooser.port, 2000);
    EXPECT_EQ(firewall->currentText(), "Lab/jump");

    // The blanks around the host are there to be trimmed when OK stores it.
    Type(page, "peditHostname", "  raw.example ");
    Type(page, "peditPort", "2323");
    options.Ok()->click();
    EXPECT_FALSE(options.dialog.isVisible());
    EXPECT_STREQ(config_->GetHostName().GetString(), "raw.example");
    EXPECT_EQ(config_->GetPort(), 2323);
    // The list shows the bare path; the stored name carries the "Session:" prefix.
    EXPECT_STREQ(config_->GetFirewallName().GetString(), "Session:Lab/jump");
    EXPECT_STREQ(config_->BuildTerminalCommandLine().GetString(), "/RAW raw.example 2323");
}

TEST_F(RawEditorsTest, LockedModesDisableWhatTheyLock)
{
    struct Case {
        const char* name;
        int mode;
        bool host;
        bool rest;
    };
    // Modes 1 and 2 lock everything, 3 and 4 lock just the host, and a number past them, such as
    // 5, locks nothing.
    const Case cases[] = {
        {"free", 0, true, true},
        {"connected", 1, false, false},
        {"several_sessions", 2, false, false},
        {"host_only", 3, false, true},
        {"host_only_too", 4, false, true},
        {"beyond", 5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mode is handed over when the pages are created, so every case needs a new dialog.
        OptionsDialog options(*entry_, session_.Get(), c.mode);
        SessionRawConnectPage* page = options.page;
        EXPECT_EQ(Field<QLineEdit>(page, "peditHostname")->isEnabled(), c.host);
        EXPECT_EQ(Field<QLineEdit>(page, "peditPort")->isEnabled(), c.rest);
        EXPECT_EQ(Field<QComboBox>(page, "pcomboFirewall")->isEnabled(), c.rest);
    }
}

TEST_F(RawEditorsTest, TheWizardPageShows23ForPort0AndBackKeepsWhatWasTyped)
{
    // A stored port of 0 is shown as 23 rather than as "0".
    config_->SetPort(0);
    NewSessionWizardBase wizard;
    NewSessionWizardPage* page = entry_->createWizardPage(session_.Get());
    EXPECT_EQ(page->objectName(), "NewSessionWizardRawPage");
    wizard.AddProtocolPage(page);
    wizard.show();
    page->OnPageChanged();
    QAbstractButton* next = wizard.button(QWizard::NextButton);
    EXPECT_EQ(Field<QLineEdit>(page, "peditPort")->text(), "23");
    EXPECT_FALSE(next->isEnabled()) << "no host yet";
    // One host is enough to enable Next; its blanks are trimmed when the page writes.
    QTest::keyClicks(Field<QLineEdit>(page, "peditHostname"), " wiz.example ");
    EXPECT_TRUE(next->isEnabled());
    Type(page, "peditPort", "0");
    // QWizard calls this when the user goes Back. It writes the port 0 that Next refuses below, so
    // unfinished input is not lost.
    page->cleanupPage();
    EXPECT_EQ(config_->GetPort(), 0) << "Back writes without the check";
    EXPECT_STREQ(config_->GetHostName().GetString(), "wiz.example");
    twtest::MessageBoxWatch watch(QMessageBox::Ok);
    next->click();
    EXPECT_EQ(watch.seen().text.trimmed(), "Please enter an integer between 1 and 65535.");
    EXPECT_EQ(wizard.currentPage(), page);
    Type(page, "peditPort", "2000");
    next->click();
    // The Raw page is followed directly by the finish page, and the port was written on the way.
    EXPECT_EQ(wizard.currentId(), wizard.GetFinishPageId());
    EXPECT_EQ(config_->GetPort(), 2000);
    // The factory's counterpart has to accept null.
    entry_->destroyWizardPage(nullptr);
}

// Unlike the page and the wizard, the panel writes the host with each change, while the port waits
// for UpdateData, which also trims the host.
TEST_F(RawEditorsTest, ThePanelStoresTheHostAsTypedAndChecksThePortOnUpdate)
{
    config_->SetFirewallName("Session:Lab/old");
    QWidget owner;
    VPluginDialog* panel = entry_->createConfigPlugin(&owner, session_.Get());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->objectName(), "RawConfigDialog");
    // Neighbours for the panel's fields, to show that SetTabOrder threads host, port and firewall
    // between them in that order.
    QLineEdit before(&owner), after(&owner);
    panel->SetTabOrder(&before, &after);
    owner.show();
    auto* host = Field<QLineEdit>(panel, "peditHostname");
    auto* port = Field<QLineEdit>(panel, "peditPort");
    auto* firewall = Field<QComboBox>(panel, "pcomboFirewall");
    EXPECT_EQ(port->text(), "23");
    EXPECT_EQ(firewall->currentText(), "Lab/old") << "a session firewall shows as its path";
    EXPECT_EQ(before.nextInFocusChain(), host);
    EXPECT_EQ(host->nextInFocusChain(), port);
    EXPECT_EQ(port->nextInFocusChain(), firewall);
    EXPECT_EQ(firewall->nextInFocusChain(), &after);

    host->setText("first");
    // Leaves the whole host selected, so the keys typed next replace "first" instead of adding to
    // it.
    panel->SetInitialFocus();
    EXPECT_EQ(host->selectedText(), "first");
    QTest::keyClicks(host, " panel.example ");
    EXPECT_STREQ(config_->GetHostName().GetString(), " panel.example ") << "at once, untrimmed";

    Choose(firewall, "Select Session...");
    EXPECT_EQ(g_chooser.host, " ") << "the panel filters by no host";
    EXPECT_EQ(g_chooser.port, 23);
    EXPECT_EQ(firewall->currentText(), "Lab/jump");

    port->clear();
    twtest::MessageBoxWatch watch(QMessageBox::Ok);
    // A refused port makes the update fail and leaves the stored 23, although the field is empty.
    EXPECT_FALSE(panel->UpdateData());
    EXPECT_EQ(watch.seen().text.trimmed(), "Enter a positive integer.");
    EXPECT_EQ(config_->GetPort(), 23);
    QTest::keyClicks(port, "4000");
    ASSERT_TRUE(panel->UpdateData());
    EXPECT_STREQ(config_->GetHostName().GetString(), "panel.example");
    EXPECT_EQ(config_->GetPort(), 4000);
    EXPECT_STREQ(config_->GetFirewallName().GetString(), "Session:Lab/jump");
    // Deleting a Qt child also takes it off its parent's list, so the owner does not delete it
    // again.
    delete panel;
}

// A suite name of its own, so that the run under Xvfb can pick the shots by name.
class RawEditorsScreens : public RawEditorsTest {};

// Run on the Xvfb display by the test below.
TEST_F(RawEditorsScreens, DISABLED_Shots)
{
    config_->SetHostName("raw.example");
    {
        // The inner blocks close one window before the next is opened.
        OptionsDialog options(*entry_, session_.Get(), 0);
        options.dialog.resize(560, 380);
        options.dialog.show();
        options.dialog.SelectPage(options.page);
        // The window has to be on the screen before it is captured.
        twtest::UntilShown(&options.dialog);
        twtest::SaveScreenshot(&options.dialog, "raw_options_page");
    }
    {
        NewSessionWizardBase wizard;
        NewSessionWizardPage* page = entry_->createWizardPage(session_.Get());
        wizard.AddProtocolPage(page);
        wizard.show();
        page->OnPageChanged();
        twtest::UntilShown(&wizard);
        twtest::SaveScreenshot(&wizard, "raw_wizard_page");
    }
    QWidget owner;
    VPluginDialog* panel = entry_->createConfigPlugin(&owner, session_.Get());
    owner.resize(320, 110);
    panel->resize(320, 110);
    owner.show();
    twtest::UntilShown(panel);
    twtest::SaveScreenshot(panel, "raw_quick_connect_panel");
}

TEST(RawEditorsScreensRun, UnderXvfb)
{
    // The test name and the shot names repeat those used in Shots above and have to change
    // together with them.
    twtest::RunScreenshotsUnderXvfb("RawEditorsScreens.DISABLED_Shots",
                                    {"raw_options_page", "raw_wizard_page", "raw_quick_connect_panel"});
}

}  // namespace
