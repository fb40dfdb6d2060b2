// The Logon Actions page and the expect/send dialog: the logon pairs as
// loaded and shown (hidden sends masked and found in no role of the list),
// the write discipline of the encrypted list, the enabled states, the
// protocol panel, and the mask rules of the dialog.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "config/model/config_passphrase.h"
#include "options/session_options/expect_send_dialog.h"
#include "options/session_options/logon_actions_page.h"
#include "options/session_options/session_options_support.h"

namespace {

using twtest::SessionOptionsBed;
using twtest::Widget;

// A stand-in panel whose answer the test sets.
bool g_panelAnswer = true;
int g_panelUpdates = 0;

// The smallest panel that can be tested: one line edit to give it a tab stop, and an UpdateData
// that the test steers. There is no Q_OBJECT here, so findChild by this type goes by the meta
// object of the base class; the object name tells the panel apart.
class StandInPanel : public VPluginDialog {
public:
    StandInPanel()
    {
        setObjectName("StandInPanel");
        auto* edit = new QLineEdit(this);
        edit->setObjectName("peditStandIn");
    }
    // Returning false stands for a panel that refuses its input, which must make the page's own
    // UpdateData return false as well.
    bool UpdateData() override
    {
        ++g_panelUpdates;
        return g_panelAnswer;
    }
};

// Ignores both arguments and returns a panel without a parent. The page has to adopt it, or the
// findChild calls in the panel test would not find it.
VPluginDialog* CreateStandInPanel(QWidget*, SessionConfig*) { return new StandInPanel(); }

// Fills the registry shared by the whole process before the first test and empties it after the
// last. SSH2 is the one protocol with a panel; Telnet and None are registered without one, so the
// panel test can switch between the two situations.
class LogonRegistry : public ::testing::Environment {
public:
    void SetUp() override
    {
        twtest::App();
        ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
        for (const char* name : {"SSH2", "Telnet", "None"}) {
            ProtocolModuleEntry entry;
            entry.productId = 3;
            entry.protocolName = entry.displayName = name;
            if (std::string(name) == "SSH2")
                entry.createShellCommandPlugin = CreateStandInPanel;
            registry.Append(entry);
        }
    }
    void TearDown() override { GetProtocolModuleRegistry().Clear(); }
};
// Ownership goes to googletest, which calls SetUp and TearDown and deletes the object; the
// variable just gives the registration a place to run before main.
const auto* g_registry = ::testing::AddGlobalTestEnvironment(new LogonRegistry);

ExpectSendPair Pair(bool hide, const char* expect, const char* send)
{
    ExpectSendPair pair;
    pair.hide = hide;
    pair.expect = expect;
    pair.send = send;
    return pair;
}

// The stored text of the pairs, as the list keeps it before encryption.
std::string Plain(const std::vector<std::tuple<bool, const char*, const char*>>& pairs)
{
    // Each field is followed by the byte 0x1f, the last one included, so pairs are simply joined.
    // The pair {true, "pw:", "s3cret"} becomes 1, pw: and s3cret with that byte after each of the
    // three. The flag is 1 for a hidden send and 0 for a visible one.
    std::string text;
    for (auto& p : pairs)
        text += std::string(std::get<0>(p) ? "1" : "0") + '\x1f' + std::get<1>(p) + '\x1f' + std::get<2>(p) + '\x1f';
    return text;
}

// googletest builds a new fixture for each test, so every test starts with its own bed and a
// "logon" session that no other test has changed.
class LogonPage : public ::testing::Test {
protected:
    // A saved SSH2 session whose list holds `plain` (nothing: no key).
    VUnknownPointer<SessionConfig> Session(const std::string* plain = nullptr, const char* protocol = "SSH2")
    {
        // Builds the session, saves it and returns a freshly loaded one, so the pages under test
        // see what the file holds and not values left over in memory.
        VUnknownPointer<SessionConfig> session(new SessionConfig());
        session->SetSessionPath("logon");
        session->SetTerminalProtocolName(protocol);
        if (plain) {
            // Encrypts the raw text straight into the setting instead of going through SetList, so
            // that a test can also store lists with missing pieces or unusual flags. EXPECT is
            // used because ASSERT needs a function that returns void.
            EXPECT_TRUE(EncryptWithConfigPassphrase(session->GetTerminalConfig().m_loginScript, plain->c_str()));
        }
        bed.Save(*session);
        return bed.Load("logon");
    }
    std::string StoredList(SessionConfig& session)
    {
        // Decrypts the setting of the session it is given. Pass the page's session to see what
        // UpdateData wrote, or a newly loaded one to see what reached the file.
        return DecryptWithConfigPassphrase(session.GetTerminalConfig().m_loginScript).GetString();
    }
    std::string ListLine()
    {
        // Cuts the line of the encrypted list out of the saved file, from the quoted key up to the
        // line break, or gives an empty string when there is no key. Comparing two results shows
        // whether the stored text was touched, without decrypting it. On a last line without a
        // line break the length is huge, and substr cuts it to what is there.
        std::string ini = bed.Ini("logon");
        size_t at = ini.find("\"Login Script V3\"");
        return at == std::string::npos ? std::string() : ini.substr(at, ini.find('\n', at) - at);
    }
    SessionOptionsBed bed{true};
};

// The next control the Tab key reaches after `from`.
QWidget* NextTabStop(QWidget* from)
{
    // The focus chain is a ring, so the walk ends when it comes back to its start. isEnabledTo
    // asks about the widget and its parents below the window, so a control inside a disabled group
    // is skipped too.
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabledTo(w->window()))
            return w;
    // Reached when no other widget in the window can take the focus by Tab.
    return nullptr;
}

// Joins the three columns of each row, expect, send and hide, into one string such as
// "pw:|********|Yes", so a whole list can be compared in one step. Just the top level is read.
std::vector<std::string> Rows(QTreeWidget* list)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        rows.push_back((item->text(0) + "|" + item->text(1) + "|" + item->text(2)).toStdString());
    }
    return rows;
}

TEST_F(LogonPage, StoredListsAsShown)
{
    // stored separates a session without the key, which shows the two default rows, from one whose
    // list is given in plain.
    struct Case {
        const char* name;
        bool stored;
        std::string plain;
        std::vector<std::string> rows;
    };
    // Three pieces make a row. In "pair and two pieces" the text ends after 0 and c:, so these two
    // give no row. An empty flag counts as hidden, while 0x is shown just as 0 is. The literals
    // are split after \x1f because a following c or e is a hex digit and would be read as part of
    // the escape.
    const Case cases[] = {
        {"no key", false, "", {"ogin:||No", "assword:||Yes"}},
        {"hidden pair masked", true, Plain({{false, "login:", "amy"}, {true, "pw:", "s3cret"}}),
         {"login:|amy|No", "pw:|********|Yes"}},
        {"pair and two pieces", true, Plain({{false, "a:", "b"}}) + "0\x1f" "c:", {"a:|b|No"}},
        {"empty flag hides", true, std::string("\x1f" "e:\x1f" "x\x1f"), {"e:|********|Yes"}},
        {"flag 0x is shown", true, std::string("0x\x1f" "e:\x1f" "x\x1f"), {"e:|x|No"}},
    };
    for (const Case& c : cases) {
        VUnknownPointer<SessionConfig> session = Session(c.stored ? &c.plain : nullptr);
        SessionLogonScriptsPage page(session.Get());
        EXPECT_EQ(Rows(Widget<QTreeWidget>(page, "ptreeExpectSend")), c.rows) << c.name;
    }
}

TEST_F(LogonPage, HiddenSendInNoRoleAndNotInFile)
{
    std::string plain = Plain({{false, "login:", "amy"}, {true, "pw:", "s3cret"}});
    VUnknownPointer<SessionConfig> session = Session(&plain);
    // The saved file must not contain the send text in clear, neither now nor after the list has
    // been rewritten below.
    EXPECT_EQ(bed.Ini("logon").find("s3cret"), std::string::npos);
    SessionLogonScriptsPage page(session.Get());
    QAbstractItemModel* model = Widget<QTreeWidget>(page, "ptreeExpectSend")->model();
    // Qt::UserRole is 256, so the loop covers roles 0 to 319: the standard ones and the first 64
    // an application may define. A secret kept in item data would be readable by anything that can
    // reach the model.
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            for (int role = 0; role < Qt::UserRole + 64; ++role)
                EXPECT_FALSE(model->data(model->index(row, column), role).toString().contains("s3cret"))
                    << row << "," << column << " role " << role;
    // The real text is still available through the page, in a string marked as secure; the list
    // itself holds just the mask.
    EXPECT_STREQ(page.RowSendText(1).GetString(), "s3cret");
    EXPECT_TRUE(page.RowSendText(1).IsSecure());

    // Changed and written: the hidden pair goes last in the stored form.
    Widget<QCheckBox>(page, "pchkUseLoginScript")->click();
    auto* list = Widget<QTreeWidget>(page, "ptreeExpectSend");
    list->setCurrentItem(list->topLevelItem(0));
    // Moves login: from row 0 to row 1, so the stored text has to start with the pw: pair. The
    // mask must not take the place of the secret when the list is written.
    Widget<QToolButton>(page, "pbtnExpectSendDown")->click();
    ASSERT_TRUE(page.UpdateData());
    bed.Save(*session);
    EXPECT_EQ(bed.Ini("logon").find("s3cret"), std::string::npos);
    std::string stored = StoredList(*bed.Load("logon"));
    EXPECT_EQ(stored, Plain({{true, "pw:", "s3cret"}, {false, "login:", "amy"}}));
}

TEST_F(LogonPage, ListWrittenOnlyWhenChanged)
{
    // The third pair is hidden, so every case that rewrites the list also shows that a send the
    // user never saw in clear survives.
    std::string plain = Plain({{false, "a:", "1"}, {false, "b:", "2"}, {true, "c:", "3"}});
    struct Case {
        const char* name;
        bool stored;   // else no key: the two default rows
        std::function<void(SessionLogonScriptsPage&)> act;
        bool written;
        std::string after;   // the list, when written
    };
    // The buttons work on the current row, so a row has to be chosen before one is clicked.
    auto select = [](SessionLogonScriptsPage& page, int row) {
        auto* list = page.findChild<QTreeWidget*>("ptreeExpectSend");
        list->setCurrentItem(list->topLevelItem(row));
    };
    const Case cases[] = {
        {"untouched defaults", false, [](SessionLogonScriptsPage&) {}, false, ""},
        {"untouched list", true, [](SessionLogonScriptsPage&) {}, false, ""},
        {"moved down and back", true,
         [&](SessionLogonScriptsPage& page) {
             // The list ends as it began, a:, b:, c:, and counts as unchanged: what matters is the
             // content and not whether a button was used.
             select(page, 0);
             Widget<QToolButton>(page, "pbtnExpectSendDown")->click();
             Widget<QToolButton>(page, "pbtnExpectSendUp")->click();
         },
         false, ""},
        {"moved up", true,
         [&](SessionLogonScriptsPage& page) {
             // Row 2 changes places with row 1, which turns a:, b:, c: into a:, c:, b:.
             select(page, 2);
             Widget<QToolButton>(page, "pbtnExpectSendUp")->click();
         },
         true, Plain({{false, "a:", "1"}, {true, "c:", "3"}, {false, "b:", "2"}})},
        {"deleted", true,
         [&](SessionLogonScriptsPage& page) {
             select(page, 1);
             Widget<QPushButton>(page, "pbtnDeleteExpectSend")->click();
         },
         true, Plain({{false, "a:", "1"}, {true, "c:", "3"}})},
        {"added", true,
         [&](SessionLogonScriptsPage& page) {
             // The dialog runs inside the click on Add, so the watch that fills it in has to be
             // there first.
             twtest::ModalWatch watch([](QDialog* d) {
                 d->findChild<QLineEdit*>("peditExpect")->setText("$");
                 d->findChild<QLineEdit*>("peditSend")->setText("id");
                 d->findChild<QDialogButtonBox*>("pbtnOkCancel")->button(QDialogButtonBox::Ok)->click();
             });
             Widget<QPushButton>(page, "pbtnAddExpectSend")->click();
             auto* list = page.findChild<QTreeWidget*>("ptreeExpectSend");
             // A new pair goes to the end, here row 3 after three stored ones, and becomes the
             // current row.
             EXPECT_EQ(list->currentItem(), list->topLevelItem(3));
         },
         true, Plain({{false, "a:", "1"}, {false, "b:", "2"}, {true, "c:", "3"}, {false, "$", "id"}})},
        {"edited", true,
         [&](SessionLogonScriptsPage& page) {
             select(page, 1);
             twtest::ModalWatch watch([](QDialog* d) {
                 // Turning Hide on for a visible pair keeps its text, so b: is still stored with 2
                 // and just its flag goes from 0 to 1.
                 d->findChild<QCheckBox*>("pchkHide")->click();
                 d->findChild<QDialogButtonBox*>("pbtnOkCancel")->button(QDialogButtonBox::Ok)->click();
             });
             Widget<QPushButton>(page, "pbtnEditExpectSend")->click();
         },
         true, Plain({{false, "a:", "1"}, {true, "b:", "2"}, {true, "c:", "3"}})},
        {"edit cancelled", true,
         [&](SessionLogonScriptsPage& page) {
             select(page, 2);
             twtest::ModalWatch watch([](QDialog* d) {
                 // On this hidden pair the click would show the pair and empty its send. Cancel
                 // has to drop both changes, so that the list still counts as unchanged.
                 d->findChild<QCheckBox*>("pchkHide")->click();
                 d->findChild<QDialogButtonBox*>("pbtnOkCancel")->button(QDialogButtonBox::Cancel)->click();
             });
             Widget<QPushButton>(page, "pbtnEditExpectSend")->click();
         },
         false, ""},
        {"defaults deleted", false,
         [&](SessionLogonScriptsPage& page) {
             // The default rows are not in the file, but once one of them is deleted the list
             // differs from what was loaded. The remaining row is then written, which creates the
             // key.
             select(page, 0);
             Widget<QPushButton>(page, "pbtnDeleteExpectSend")->click();
         },
         true, Plain({{true, "assword:", ""}})},
    };
    for (const Case& c : cases) {
        VUnknownPointer<SessionConfig> session = Session(c.stored ? &plain : nullptr);
        // Taken after Session has saved and before the page exists. For a session without the key
        // it is empty, and the unchanged cases then require that no key appears.
        std::string before = ListLine();
        SessionLogonScriptsPage page(session.Get());
        // Needed first: until this box is checked the list buttons are disabled, and click() on a
        // disabled button does nothing.
        Widget<QCheckBox>(page, "pchkUseLoginScript")->click();
        c.act(page);
        ASSERT_TRUE(page.UpdateData()) << c.name;
        bed.Save(*session);
        if (!c.written) {
            // Compares the encrypted text itself, so writing the same pairs again under a
            // different encrypted form would also fail.
            EXPECT_EQ(ListLine(), before) << c.name;
        } else {
            EXPECT_NE(ListLine(), before) << c.name;
            // Loads the session again, so the order, the flags and the sends are checked as they
            // come back from the file.
            EXPECT_EQ(StoredList(*bed.Load("logon")), c.after) << c.name;
        }
    }
}

TEST_F(LogonPage, OtherValuesWrittenOnEveryLeave)
{
    VUnknownPointer<SessionConfig> session = Session();
    SessionLogonScriptsPage page(session.Get());
    // The three clicks change the boxes from their defaults: the login script goes on, the initial
    // carriage return off and the script file on.
    Widget<QCheckBox>(page, "pchkUseLoginScript")->click();
    Widget<QCheckBox>(page, "pchkSendCR")->click();
    Widget<QCheckBox>(page, "pchkUseScriptFile")->click();
    // The variable in the path is stored as typed and not expanded.
    Widget<QLineEdit>(page, "peditScriptFilename")->setText("%HOME%/logon/login.py");
    Widget<QLineEdit>(page, "peditScriptArguments")->setText("-v host");
    ASSERT_TRUE(page.UpdateData());
    TerminalConfig& terminal = session->GetTerminalConfig();
    EXPECT_TRUE(terminal.m_useLoginScript.GetValue());
    EXPECT_FALSE(terminal.m_sendInitialCr.GetValue());
    EXPECT_TRUE(terminal.m_useScriptFile.GetValue());
    EXPECT_STREQ(terminal.m_scriptFilename.GetValue().GetString(), "%HOME%/logon/login.py");
    EXPECT_STREQ(terminal.m_scriptArguments.GetValue().GetString(), "-v host");
    // Changed behind the page, written again on the next leave.
    terminal.m_useScriptFile.SetValue(false);
    // The page writes from its controls and does not ask whether the user changed them, so the
    // checked box overwrites the false set above. The logon list is the exception, as the test
    // before this one shows.
    ASSERT_TRUE(page.UpdateData());
    EXPECT_TRUE(terminal.m_useScriptFile.GetValue());
}

TEST(LogonListStates, FollowBoxSelectionAndPassphrase)
{
    struct Case {
        const char* name;
        bool passphrase, checked;
        int selected, rows;
        LogonListStates states;   // use, cr, list, add, edit, delete, up, down
    };
    // Without a passphrase everything is off, even the use box; unchecked leaves the use box
    // alone. A selection of -1 means none and turns off edit, delete, up and down. Up needs a row
    // above and down a row below: row 0 of 3 gives down only, row 2 of 3 gives up only, and a
    // single row gives neither.
    const Case cases[] = {
        {"unchecked", true, false, 0, 2, {true, false, false, false, false, false, false, false}},
        {"first row", true, true, 0, 3, {true, true, true, true, true, true, false, true}},
        {"middle row", true, true, 1, 3, {true, true, true, true, true, true, true, true}},
        {"last row", true, true, 2, 3, {true, true, true, true, true, true, true, false}},
        {"only row", true, true, 0, 1, {true, true, true, true, true, true, false, false}},
        {"no selection", true, true, -1, 3, {true, true, true, true, false, false, false, false}},
        {"empty list", true, true, -1, 0, {true, true, true, true, false, false, false, false}},
        {"no passphrase", false, true, 0, 2, {false, false, false, false, false, false, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(ComputeLogonListStates(c.passphrase, c.checked, c.selected, c.rows) == c.states) << c.name;
}

TEST_F(LogonPage, ControlsFollowTheirBoxes)
{
    VUnknownPointer<SessionConfig> session = Session();
    SessionLogonScriptsPage page(session.Get());
    page.show();
    // Focus is checked further down, and QApplication::focusWidget reports a widget only while its
    // window is active.
    QApplication::setActiveWindow(&page);
    auto* list = Widget<QTreeWidget>(page, "ptreeExpectSend");
    // The Up button is left out because the first row is current, so it stays disabled even when
    // the box is checked; it has its own check below.
    const char* listControls[] = {"pchkSendCR", "ptreeExpectSend", "pbtnAddExpectSend", "pbtnEditExpectSend",
                                  "pbtnDeleteExpectSend", "pbtnExpectSendDown"};
    for (const char* name : listControls)
        EXPECT_FALSE(Widget<QWidget>(page, name)->isEnabled()) << name;
    // A double click on the disabled list opens nothing.
    twtest::ModalWatch watch([](QDialog* d) { ADD_FAILURE() << d->objectName().toStdString(); d->reject(); });
    // Item views take mouse events on their viewport, and visualItemRect uses the same
    // coordinates. The watch lives to the end of the test, so a dialog opened by any later step
    // fails it too.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
    twtest::Settle();

    Widget<QCheckBox>(page, "pchkUseLoginScript")->click();
    for (const char* name : listControls)
        EXPECT_TRUE(Widget<QWidget>(page, name)->isEnabled()) << name;
    EXPECT_FALSE(Widget<QWidget>(page, "pbtnExpectSendUp")->isEnabled());
    // Deletes row 0 twice, which removes both default rows.
    for (int i = 0; i < 2; ++i) {
        list->setCurrentItem(list->topLevelItem(0));
        Widget<QPushButton>(page, "pbtnDeleteExpectSend")->click();
    }
    EXPECT_EQ(list->topLevelItemCount(), 0);
    // With no rows left Edit and Delete are disabled, so the focus has to be on a control that
    // still works.
    EXPECT_EQ(QApplication::focusWidget(), Widget<QWidget>(page, "pbtnAddExpectSend"));
    EXPECT_FALSE(Widget<QWidget>(page, "pbtnEditExpectSend")->isEnabled());

    const char* scriptControls[] = {"peditScriptFilename", "pbtnBrowse", "peditScriptArguments"};
    // The first round checks the state on opening, the second the state after the box has been
    // clicked.
    for (bool on : {false, true}) {
        if (on)
            Widget<QCheckBox>(page, "pchkUseScriptFile")->click();
        for (const char* name : scriptControls)
            EXPECT_EQ(Widget<QWidget>(page, name)->isEnabled(), on) << name;
        EXPECT_TRUE(Widget<QWidget>(page, "label")->isEnabled());
    }
}

TEST(LogonPassphrase, UnavailableLeavesStoredValue)
{
    // Lives outside the block so that the saved text outlasts the first bed, which is gone before
    // the second one is made.
    std::string ini;
    {
        SessionOptionsBed bed(true);
        VUnknownPointer<SessionConfig> session(new SessionConfig());
        session->SetSessionPath("logon");
        session->SetTerminalProtocolName("Telnet");
        // Needs a passphrase to encrypt the pair, so it has to happen in the first bed.
        ASSERT_TRUE(session->GetTerminalConfig().m_loginScript.SetList({Pair(true, "pw:", "s3cret")}));
        bed.Save(*session);
        ini = bed.Ini("logon");
    }
    // The second argument makes this the bed without a passphrase. The file below is the same, but
    // its list can no longer be decrypted.
    SessionOptionsBed bed(true, false);
    bed.Put("logon", ini);
    VUnknownPointer<SessionConfig> session = bed.Load("logon");
    SessionLogonScriptsPage page(session.Get());
    auto* list = Widget<QTreeWidget>(page, "ptreeExpectSend");
    // The unreadable list is not shown as empty: the page falls back to the same two rows as for a
    // session without the key.
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"ogin:||No", "assword:||Yes"}));
    EXPECT_EQ(list->currentItem(), nullptr);
    for (const char* name : {"pchkUseLoginScript", "pchkSendCR", "ptreeExpectSend", "pbtnAddExpectSend",
                             "pbtnEditExpectSend", "pbtnDeleteExpectSend", "pbtnExpectSendUp", "pbtnExpectSendDown"})
        EXPECT_FALSE(Widget<QWidget>(page, name)->isEnabled()) << name;
    // Leaving the page still succeeds. The default rows on show must not be written over the
    // encrypted list, or the user would lose it by opening the page once without the passphrase.
    ASSERT_TRUE(page.UpdateData());
    bed.Save(*session);
    std::string after = bed.Ini("logon");
    // Does the same as ListLine, but on any text, and gives "none" when the key is missing.
    auto line = [](const std::string& text) {
        size_t at = text.find("\"Login Script V3\"");
        return at == std::string::npos ? std::string("none") : text.substr(at, text.find('\n', at) - at);
    };
    EXPECT_EQ(line(after), line(ini));
}

TEST_F(LogonPage, ProtocolPanelFollowsProtocol)
{
    // Set here as well, because the answer is shared by all tests in the process.
    g_panelAnswer = true;
    VUnknownPointer<SessionConfig> session = Session();
    SessionLogonScriptsPage page(session.Get());
    ASSERT_TRUE(page.findChild<StandInPanel*>("StandInPanel"));
    // After the page's own controls in the tab order.
    EXPECT_EQ(NextTabStop(Widget<QWidget>(page, "peditScriptArguments")),
              page.findChild<QLineEdit*>("peditStandIn"));

    // Changing the protocol does not move the panel by itself in this test;
    // InsertShellCommandPanel is called to bring the page in line with the session.
    session->SetTerminalProtocolName("Telnet");
    page.InsertShellCommandPanel();
    // The old panel must be gone from the page as soon as the call returns, without waiting for
    // the event loop.
    EXPECT_EQ(page.findChild<StandInPanel*>(), nullptr);
    EXPECT_EQ(page.ShellCommandPanel(), nullptr);
    // Registered as SSH2 and asked for as ssh2, so the lookup has to ignore case.
    session->SetTerminalProtocolName("ssh2");
    page.InsertShellCommandPanel();
    EXPECT_NE(page.findChild<StandInPanel*>(), nullptr);

    // A refusing panel keeps the page; the page's values are written.
    g_panelAnswer = false;
    g_panelUpdates = 0;
    Widget<QCheckBox>(page, "pchkUseScriptFile")->click();
    // The refusal comes back as the result of the page, but it does not undo the page's own
    // values: m_useScriptFile is already true. The panel is asked exactly once.
    EXPECT_FALSE(page.UpdateData());
    EXPECT_EQ(g_panelUpdates, 1);
    EXPECT_TRUE(session->GetTerminalConfig().m_useScriptFile.GetValue());
    // Put back so that later tests in the same process do not meet a refusing panel.
    g_panelAnswer = true;
}

TEST_F(LogonPage, BrowseProposesLoginScript)
{
    VUnknownPointer<SessionConfig> session = Session();
    SessionLogonScriptsPage page(session.Get());
    // Browse is disabled until this box is checked, and a click on it would then open no dialog.
    Widget<QCheckBox>(page, "pchkUseScriptFile")->click();
    QString title, file;
    QStringList filters;
    // The dialog is modal, so its title, filters and proposed file are copied while it is open,
    // and the reject lets the click return.
    twtest::ModalWatch watch([&](QDialog* d) {
        title = d->windowTitle();
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            filters = files->nameFilters();
            file = files->selectedFiles().value(0);
        }
        d->reject();
    });
    Widget<QToolButton>(page, "pbtnBrowse")->click();
    EXPECT_EQ(title.toStdString(), "Select Script File");
    EXPECT_EQ(filters, (QStringList{"Script Files (*.py)", "All Files (*)"}));
    EXPECT_TRUE(file.endsWith("login.py")) << file.toStdString();
}

// The dialog's pair after the user's moves and OK (or Cancel).
struct DialogCase {
    const char* name;
    ExpectSendPair start;
    // Runs while the dialog is on the screen and before the closing button is clicked, so it can
    // also check states in between.
    std::function<void(ExpectSendPropertiesDialog&)> act;
    bool ok;
    // Compared with the caller's pair, which the dialog changes on OK. For a cancelled row it is
    // the same as start.
    ExpectSendPair after;
};

QLineEdit* SendField(QWidget& d) { return d.findChild<QLineEdit*>("peditSend"); }

// Entering the field removes the mask, so what is typed next does not end up behind the asterisks.
// Settle lets the focus events arrive before the caller looks at the text.
void FocusSend(ExpectSendPropertiesDialog& d)
{
    SendField(d)->setFocus();
    twtest::Settle();
}
// Used to take the focus away from the send field, which is when an untouched hidden send gets its
// mask back.
void FocusExpect(ExpectSendPropertiesDialog& d)
{
    d.findChild<QLineEdit*>("peditExpect")->setFocus();
    twtest::Settle();
}

TEST(ExpectSendDialog, PairAfterOk)
{
    twtest::App();
    // The mask is eight asterisks whatever the length of the send, here six characters, and it
    // must never be taken for the send itself. Entering the field clears it; leaving without
    // typing brings it back and keeps the old send, while typing replaces it.
    const DialogCase cases[] = {
        {"hidden pair OK at once", Pair(true, "pw:", "s3cret"), [](ExpectSendPropertiesDialog& d) {
             EXPECT_EQ(SendField(d)->text().toStdString(), "********");
             EXPECT_EQ(SendField(d)->echoMode(), QLineEdit::Password);
         },
         true, Pair(true, "pw:", "s3cret")},
        {"focus in and out keeps", Pair(true, "pw:", "s3cret"),
         [](ExpectSendPropertiesDialog& d) {
             FocusSend(d);
             EXPECT_TRUE(SendField(d)->text().isEmpty());
             FocusExpect(d);
             EXPECT_EQ(SendField(d)->text().toStdString(), "********");
         },
         true, Pair(true, "pw:", "s3cret")},
        {"typing replaces", Pair(true, "pw:", "s3cret"),
         [](ExpectSendPropertiesDialog& d) {
             FocusSend(d);
             QTest::keyClicks(SendField(d), "n3w");
             FocusExpect(d);
             EXPECT_EQ(SendField(d)->text().toStdString(), "n3w");
         },
         true, Pair(true, "pw:", "n3w")},
        {"unhide empties", Pair(true, "pw:", "s3cret"),
         [](ExpectSendPropertiesDialog& d) {
             // Showing a masked send would reveal it, so the field is emptied instead. OK then
             // stores an empty send and the old one is gone.
             d.findChild<QCheckBox*>("pchkHide")->click();
             EXPECT_TRUE(SendField(d)->text().isEmpty());
             EXPECT_EQ(SendField(d)->echoMode(), QLineEdit::Normal);
         },
         true, Pair(false, "pw:", "")},
        {"unhide then type", Pair(true, "pw:", "s3cret"),
         [](ExpectSendPropertiesDialog& d) {
             d.findChild<QCheckBox*>("pchkHide")->click();
             FocusSend(d);
             QTest::keyClicks(SendField(d), "open");
         },
         true, Pair(false, "pw:", "open")},
        {"hidden empty has no mask", Pair(true, "pw:", ""),
         [](ExpectSendPropertiesDialog& d) {
             // An empty hidden send shows an empty field, since a mask would suggest that
             // something is stored.
             EXPECT_FALSE(d.IsMasked());
             EXPECT_TRUE(SendField(d)->text().isEmpty());
             FocusSend(d);
             QTest::keyClicks(SendField(d), "typed");
         },
         true, Pair(true, "pw:", "typed")},
        {"hide a visible pair", Pair(false, "login:", "amy"),
         [](ExpectSendPropertiesDialog& d) {
             // The reverse direction keeps the text: amy was typed or shown in clear already, so
             // just the echo mode changes and no mask is put in.
             d.findChild<QCheckBox*>("pchkHide")->click();
             EXPECT_EQ(SendField(d)->echoMode(), QLineEdit::Password);
             EXPECT_EQ(SendField(d)->text().toStdString(), "amy");
         },
         true, Pair(true, "login:", "amy")},
        {"cancel keeps", Pair(true, "pw:", "s3cret"),
         [](ExpectSendPropertiesDialog& d) {
             d.findChild<QCheckBox*>("pchkHide")->click();
             d.findChild<QLineEdit*>("peditExpect")->setText("other:");
         },
         false, Pair(true, "pw:", "s3cret")},
    };
    for (const DialogCase& c : cases) {
        // A copy, because the dialog keeps hold of the pair it is given and writes to it on OK,
        // while the table row is const.
        ExpectSendPair pair = c.start;
        ExpectSendPropertiesDialog dialog(pair, nullptr);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Expect/Send Properties");
        dialog.show();
        // The mask rules depend on focus events, which reach the fields only in an active window.
        QApplication::setActiveWindow(&dialog);
        twtest::Settle();
        c.act(dialog);
        auto* box = dialog.findChild<QDialogButtonBox*>("pbtnOkCancel");
        box->button(c.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        EXPECT_EQ(dialog.result(), c.ok ? QDialog::Accepted : QDialog::Rejected) << c.name;
        EXPECT_TRUE(pair == c.after) << c.name << ": " << pair.hide << " '" << pair.expect.GetString() << "' '"
                                     << pair.send.GetString() << "'";
        // The field is emptied on both ways out, so the send does not stay behind in a closed
        // dialog.
        EXPECT_TRUE(SendField(dialog)->text().isEmpty()) << c.name;
    }
}

TEST(ExpectSendDialog, TabOrder)
{
    twtest::App();
    ExpectSendPair pair = Pair(false, "", "");
    ExpectSendPropertiesDialog dialog(pair, nullptr);
    QWidget* expect = dialog.findChild<QWidget*>("peditExpect");
    QWidget* send = NextTabStop(expect);
    ASSERT_EQ(send, dialog.findChild<QWidget*>("peditSend"));
    QWidget* hide = NextTabStop(send);
    ASSERT_EQ(hide, dialog.findChild<QWidget*>("pchkHide"));
    // The order of the buttons in a QDialogButtonBox depends on the platform, so the check accepts
    // whichever button comes first.
    EXPECT_TRUE(dialog.findChild<QWidget*>("pbtnOkCancel")->isAncestorOf(NextTabStop(hide)));
}

TEST(ExpectSendDialog, SeparatorRefused)
{
    twtest::App();
    for (const char* field : {"peditExpect", "peditSend"}) {
        ExpectSendPair pair = Pair(false, "a:", "b");
        ExpectSendPropertiesDialog dialog(pair, nullptr);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // The byte 0x1f ends a field in the stored list. If x, 0x1f, y were accepted as one field,
        // it would be read back as two and shift every field after it.
        dialog.findChild<QLineEdit*>(field)->setText(QString("x") + QChar(0x1f) + "y");
        twtest::MessageBoxWatch watch(QMessageBox::Ok);
        dialog.findChild<QDialogButtonBox*>("pbtnOkCancel")->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(watch.seen().code, 0xE1380015u) << field;
        // Refused input leaves the dialog open, the caller's pair as it was and the focus in the
        // field that holds the separator.
        EXPECT_TRUE(dialog.isVisible()) << field;
        EXPECT_TRUE(pair == Pair(false, "a:", "b")) << field;
        EXPECT_EQ(dialog.focusWidget(), dialog.findChild<QLineEdit*>(field)) << field;
    }
}

TEST_F(LogonPage, EditKeepsHiddenSend)
{
    std::string plain = Plain({{true, "pw:", "s3cret"}});
    VUnknownPointer<SessionConfig> session = Session(&plain);
    SessionLogonScriptsPage page(session.Get());
    Widget<QCheckBox>(page, "pchkUseLoginScript")->click();
    QString shown;
    // Presses OK without touching anything, which is where a mask could be mistaken for new input.
    twtest::ModalWatch watch([&](QDialog* d) {
        shown = d->findChild<QLineEdit*>("peditSend")->text();
        d->findChild<QDialogButtonBox*>("pbtnOkCancel")->button(QDialogButtonBox::Ok)->click();
    });
    // No row is chosen first: the page opens with row 0 as the current one.
    Widget<QPushButton>(page, "pbtnEditExpectSend")->click();
    EXPECT_EQ(shown.toStdString(), "********");
    // The row still has its real send and not the eight asterisks that the dialog and the list
    // display.
    EXPECT_STREQ(page.RowSendText(0).GetString(), "s3cret");
    EXPECT_EQ(Rows(Widget<QTreeWidget>(page, "ptreeExpectSend")), (std::vector<std::string>{"pw:|********|Yes"}));
    ASSERT_TRUE(page.UpdateData());
    EXPECT_EQ(StoredList(*session), plain);
}

}  // namespace
