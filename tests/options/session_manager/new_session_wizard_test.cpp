// The new-session wizard: the pages it walks for each choice of protocols,
// Next held while the host is empty, its result, and the session the tree
// saves from it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "session_tree_support.h"
#include "options/session_manager/connect_library.h"
#include "options/session_manager/new_session_wizard.h"

namespace {

using twtest::Child;
using twtest::SessionTreeTest;

// Plays the user in the new-session wizard and checks the pages reached, the result returned and
// what ends up in the session passed in. The fixture makes a new session for each test, and its
// helpers act on whichever page is current, so they must be called before moving on. One test
// shows a wizard and steps it directly; the others set up a ModalWatch first and then make a call
// that opens the wizard, so that the watch's callback does the choosing and typing. The function
// here registers "None" for both products, and does nothing when the registry already has it.
void RegisterNoneModules()
{
    ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
    // A single hit stands for both products, because the loop below registers the two entries
    // together.
    if (registry.Find("None") >= 0)
        return;
    for (int product : {kProductTerminalClient, kProductFileClient}) {
        int index = -1;
        VReportMessageParams error;
        RegisterProtocolModule(registry, nullptr, "None", "None", product, 0, index, ResolveProtocolModule, nullptr,
                               nullptr, error);
    }
}

// Starts each test with both clients on offer: the terminal client is reported installed, and the
// SSH and None modules are registered. Tests of the single-client path turn the installed flag off
// again as their first step.
class NewSessionWizardTest : public SessionTreeTest {
protected:
    void SetUp() override
    {
        SessionTreeTest::SetUp();
        SetTerminalClientInstalled(true);
        twtest::RegisterTerminalSshModules();
        RegisterNoneModules();
        session = VUnknownPointer<SessionConfig>(new SessionConfig);
        // A placeholder name, so a test that later reads "web_07" knows the wizard replaced it.
        session->SetSessionPath("New Session");
    }
    // Selects by the text shown, so a case reads like the user's choice. A failed ASSERT returns
    // from this helper only: the caller carries on with the old selection.
    static void Choose(QWizard& wizard, const char* shown)
    {
        auto* list = Child<QComboBox>(wizard.currentPage(), "pcomboProtocol");
        int index = list->findText(shown);
        ASSERT_GE(index, 0) << shown;
        list->setCurrentIndex(index);
    }
    static QStringList Items(QWizard& wizard)
    {
        QStringList items;
        auto* list = Child<QComboBox>(wizard.currentPage(), "pcomboProtocol");
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        return items;
    }
    VUnknownPointer<SessionConfig> session;
};

TEST_F(NewSessionWizardTest, ThePagesFollowTheProtocolsChosen)
{
    struct Case {
        const char* name;
        const char* terminal;
        const char* transfer;
        const char* hostField;   // on the connection page shown
        // Object names in the order visited, with the finish page included.
        std::vector<QString> pages;
    };
    // None as the terminal protocol has no connection page, so SFTP must ask for the host on its
    // own page. After SSH2 the host is already known, and choosing SFTP adds no page. Raw followed
    // by None goes from the transfer page straight to the finish.
    const Case cases[] = {
        {"none_then_sftp", "None", "SFTP", "peditHostAddress",
         {"NewSessionWizardTerminalPage", "NewSessionWizardTransferPage", "NewSessionWizardSftpPage",
          "NewSessionWizardFinishPageClass"}},
        {"ssh2_then_sftp", "SSH2", "SFTP", "peditHostname",
         {"NewSessionWizardTerminalPage", "NewSessionWizardSSH2Page", "NewSessionWizardTransferPage",
          "NewSessionWizardFinishPageClass"}},
        {"raw_then_none", "Raw", "None", "peditHostname",
         {"NewSessionWizardTerminalPage", "NewSessionWizardRawPage", "NewSessionWizardTransferPage",
          "NewSessionWizardFinishPageClass"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewSessionWizard wizard(session.Get(), kProductFileClient, nullptr);
        // A QWizard enters its start page when first shown; until then currentPage() is null and
        // the loop below would end at once.
        wizard.show();
        std::vector<QString> walked;
        // The longest expected walk is four pages. The limit of six stops a wizard that never
        // reaches its finish page, and the comparison after the loop then fails.
        for (int step = 0; step < 6 && wizard.currentPage(); ++step) {
            QWizardPage* page = wizard.currentPage();
            walked.push_back(page->objectName());
            QString name = page->objectName();
            if (name == "NewSessionWizardTerminalPage") {
                Choose(wizard, c.terminal);
            } else if (name == "NewSessionWizardTransferPage") {
                QStringList items = Items(wizard);
                // None is offered for transfer only if a terminal protocol was chosen, so both
                // can't be None. With terminal "None", strcmp gives 0, the right side is false,
                // and the list must lack the entry.
                EXPECT_EQ(items.contains("None"), strcmp(c.terminal, "None") != 0) << items.join(",").toStdString();
                Choose(wizard, c.transfer);
            } else if (name == "NewSessionWizardFinishPageClass") {
                // The finish page was recorded above, so leaving here still counts it.
                break;
            } else {
                QAbstractButton* next = wizard.button(QWizard::NextButton);
                // The three cases share one session, so the field is emptied first instead of
                // being taken as blank.
                Child<QLineEdit>(page, c.hostField)->clear();
                EXPECT_FALSE(next->isEnabled());
                QTest::keyClicks(Child<QLineEdit>(page, c.hostField), "h1.example");
                EXPECT_TRUE(next->isEnabled());
            }
            // next() validates the page before leaving it. A page that refuses stays current and
            // is recorded again, which the final comparison shows.
            wizard.next();
        }
        EXPECT_EQ(walked, c.pages);
    }
}

// With the terminal client absent, a single protocol page replaces the terminal and transfer pair,
// and None is not among its choices.
TEST_F(NewSessionWizardTest, OneClientWalksTheProtocolPageAndFinishes)
{
    SetTerminalClientInstalled(false);
    int result = 0;
    bool keep = true;
    // Must exist before RunNewSessionWizard, which returns only once the callback has finished the
    // wizard. An ASSERT in the callback ends the callback, not the test.
    twtest::ModalWatch watch([](QDialog* shown) {
        auto* wizard = qobject_cast<QWizard*>(shown);
        ASSERT_NE(wizard, nullptr);
        EXPECT_EQ(wizard->currentPage()->objectName(), "NewSessionWizardProtocolSinglePageClass");
        EXPECT_FALSE(Items(*wizard).contains("None"));
        Choose(*wizard, "SFTP");
        wizard->next();
        EXPECT_EQ(wizard->currentPage()->objectName(), "NewSessionWizardSftpPage");
        QTest::keyClicks(Child<QLineEdit>(wizard->currentPage(), "peditHostAddress"), "web:07");
        wizard->next();
        EXPECT_EQ(wizard->currentPage()->objectName(), "NewSessionWizardFinishPageClass");
        // The host gives the default name, made a valid one.
        EXPECT_EQ(Child<QLineEdit>(wizard->currentPage(), "peditSessionName")->text(), "web_07");
        wizard->button(QWizard::FinishButton)->click();
    });
    result = RunNewSessionWizard(session.Get(), kProductFileClient, keep, nullptr);
    // Finishing yields 12325, not QDialog::Accepted, so a comparison with 1 would miss it.
    EXPECT_EQ(result, 12325);
    // keep went in as true, so this shows only that the run did not clear it; the test that
    // unticks the wizard box covers the change to false.
    EXPECT_TRUE(keep);
    EXPECT_STREQ(session->GetSessionName().GetString(), "web_07");
    EXPECT_STREQ(session->GetTransferProtocolName().GetString(), "SFTP");
}

// The terminal client alone: Raw, its page, and the session made from it.
TEST_F(NewSessionWizardTest, ARawSessionTakesTheHostAndPortTyped)
{
    SetTerminalClientInstalled(false);
    SetStoredProductId(kProductTerminalClient);
    bool keep = true;
    twtest::ModalWatch watch([](QDialog* shown) {
        auto* wizard = qobject_cast<QWizard*>(shown);
        ASSERT_NE(wizard, nullptr);
        Choose(*wizard, "Raw");
        wizard->next();
        QWizardPage* page = wizard->currentPage();
        ASSERT_EQ(page->objectName(), "NewSessionWizardRawPage");
        EXPECT_EQ(Child<QLineEdit>(page, "peditPort")->text(), "23");
        // The blanks on both sides are deliberate: the default name and the stored host are both
        // expected without them.
        QTest::keyClicks(Child<QLineEdit>(page, "peditHostname"), " raw.example ");
        // setText replaces the 23 already there, whereas typed keys would be added to it.
        Child<QLineEdit>(page, "peditPort")->setText("2000");
        wizard->next();
        EXPECT_EQ(wizard->currentPage()->objectName(), "NewSessionWizardFinishPageClass");
        EXPECT_EQ(Child<QLineEdit>(wizard->currentPage(), "peditSessionName")->text(), "raw.example");
        wizard->button(QWizard::FinishButton)->click();
    });
    EXPECT_EQ(RunNewSessionWizard(session.Get(), kProductTerminalClient, keep, nullptr), 12325);
    // Put back before the ASSERT below, which could leave the test early.
    SetStoredProductId(-1);
    EXPECT_STREQ(session->GetTerminalProtocolName().GetString(), "Raw");
    IConnectConfig* raw = session->GetTerminalConnectConfig();
    ASSERT_NE(raw, nullptr);
    EXPECT_STREQ(raw->GetHostName().GetString(), "raw.example");
    EXPECT_EQ(raw->GetPort(), 2000);
}

// Unticking the box on the first page is enough to make Finish available there, without choosing a
// protocol or entering a host. The result is the same 12325 as after a full walk; only keep tells
// the two apart.
TEST_F(NewSessionWizardTest, NotUsingTheWizardFinishesAtOnce)
{
    SetTerminalClientInstalled(false);
    bool keep = true;
    twtest::ModalWatch watch([](QDialog* shown) {
        auto* wizard = qobject_cast<QWizard*>(shown);
        ASSERT_NE(wizard, nullptr);
        Child<QCheckBox>(wizard->currentPage(), "pchkNewSessionUsesWizard")->click();
        QAbstractButton* finish = wizard->button(QWizard::FinishButton);
        EXPECT_TRUE(finish->isVisible() && finish->isEnabled());
        finish->click();
    });
    EXPECT_EQ(RunNewSessionWizard(session.Get(), kProductFileClient, keep, nullptr), 12325);
    EXPECT_FALSE(keep);
}

TEST_F(NewSessionWizardTest, TheTreeSavesWhatTheWizardMade)
{
    SetTerminalClientInstalled(false);
    InitializeConnectDialogLibrary(nullptr, nullptr);
    // Makes the tree's new-session command take the wizard path that the callback expects.
    GetGlobalConfig()->SetFlag("New Session Uses Wizard", true);
    // Occupies the name that the host "web:07" turns into, so that the default has to move on to a
    // numbered one.
    Store({{"web_07", "None", "SFTP", "other"}});
    SessionTreeWidget* tree = MakeTree();
    // Called for a message box as well as for the wizard, hence the cast is tested instead of
    // asserted.
    twtest::ModalWatch watch([](QDialog* shown) {
        auto* wizard = qobject_cast<QWizard*>(shown);
        if (!wizard) {
            // A taken name is refused with a message.
            shown->reject();
            return;
        }
        Choose(*wizard, "SFTP");
        wizard->next();
        QTest::keyClicks(Child<QLineEdit>(wizard->currentPage(), "peditHostAddress"), "web:07");
        QTest::keyClicks(Child<QLineEdit>(wizard->currentPage(), "peditUsername"), "joe");
        wizard->next();
        // web_07 is taken: the default is the next free name.
        auto* name = Child<QLineEdit>(wizard->currentPage(), "peditSessionName");
        EXPECT_EQ(name->text(), "web_07 (1)");
        // Loaded below as "typed name", so the outer blanks must be gone by the time it is saved.
        name->setText("  typed name ");
        wizard->button(QWizard::FinishButton)->click();
    });
    tree->OnNewSession();
    // Reads through a store and database of its own, so the check does not depend on objects held
    // by the tree.
    VProfileStore store(nullptr);
    VUnknownPointer<SessionConfig> made(SessionDatabase(*store.GetRootKey()).LoadSession("typed name"));
    ASSERT_TRUE(made) << ListSessionsFolder();
    EXPECT_STREQ(made->GetTransferProtocolName().GetString(), "SFTP");
    // Only the session name has the colon replaced; the host keeps it.
    EXPECT_STREQ(made->GetTransferConnectConfig()->GetHostName().GetString(), "web:07");
    EXPECT_STREQ(made->GetTransferConnectConfig()->GetUserName().GetString(), "joe");
}

}  // namespace
