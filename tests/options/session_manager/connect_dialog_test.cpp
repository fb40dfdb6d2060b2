// The connect dialog as the programs run it: the sessions chosen and the
// open mode, its size kept between runs, its two check boxes; and the
// two questions the tree asks while connecting: the warning before many
// sessions and the host-name prompt.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "session_tree_support.h"
#include "options/session_manager/connect_dialog.h"
#include "options/session_manager/connect_library.h"
#include "options/session_manager/hostname_prompt_dialog.h"
#include "options/session_manager/multi_connect_warning.h"

namespace {

using twtest::SessionTreeTest;

using twtest::Child;

// The box is looked up by object name: the connect dialog and the host-name prompt use the
// default, the many-sessions warning needs "pbtnboxContinueCancel". The button is found by its
// standard role, so a changed caption such as "&Connect" or "Continue" does not matter.
QPushButton* Ok(QWidget* dialog, const char* box = "pbtnbox")
{
    return Child<QDialogButtonBox>(dialog, box)->button(QDialogButtonBox::Ok);
}
QPushButton* Cancel(QWidget* dialog, const char* box = "pbtnbox")
{
    return Child<QDialogButtonBox>(dialog, box)->button(QDialogButtonBox::Cancel);
}

// Stores three sessions, two of them in the folder Dept, so that a test can pick a lone session,
// several, or a folder as a whole.
class ConnectDialogTest : public SessionTreeTest {
protected:
    void SetUp() override
    {
        SessionTreeTest::SetUp();
        Store({
            {"Dept/web01", "None", "SFTP", "w1"},
            {"Dept/web02", "None", "SFTP", "w2"},
            {"mail", "None", "SFTP", "m"},
        });
        InitializeConnectDialogLibrary(nullptr, nullptr);
    }
    void TearDown() override
    {
        // The chosen sessions sit behind free functions and outlive the dialog, so they are
        // dropped here, before the base class takes its set-up down; otherwise they would carry
        // over into the next test of this process.
        ClearSelectedSessions();
        SessionTreeTest::TearDown();
    }
    // Runs the dialog, `act` driving it once it is up.
    int Run(std::function<void(ConnectDialog&)> act, int& mode, bool singleProduct = true)
    {
        // The watch has to exist before the dialog is run: RunConnectDialog does not return until
        // the dialog closes, so `act` can only run from inside that call. An `act` that leaves the
        // dialog open, as one that merely selects or resizes does, gets Cancel clicked for it,
        // which lets the call return. One that clicked OK has already hidden the dialog, and the
        // Cancel is passed over.
        twtest::ModalWatch watch([act](QDialog* shown) {
            auto* dialog = qobject_cast<ConnectDialog*>(shown);
            ASSERT_NE(dialog, nullptr);
            act(*dialog);
            if (dialog->isVisible())
                Cancel(dialog)->click();
        });
        return RunConnectDialog("Connect", singleProduct, false, nullptr, mode);
    }
    static void SelectSessions(ConnectDialog& dialog, const std::vector<std::string>& paths)
    {
        Select(dialog.GetTree(), paths);
    }
};

TEST_F(ConnectDialogTest, ConnectingTwoSessionsHandsBothWithTheModeOfTheCheckBox)
{
    struct Case {
        const char* name;
        bool inTab;
        int mode;
    };
    // The mode comes back through the reference: 2 with the tab box off, 1 with it on. It starts
    // at 0, which is neither, so a mode that was never written fails.
    for (const Case& c : {Case{"windows", false, 2}, Case{"tabs", true, 1}}) {
        SCOPED_TRACE(c.name);
        int mode = 0;
        int result = Run(
            [&](ConnectDialog& d) {
                auto* inTab = Child<QCheckBox>(&d, "pchkOpenInTab");
                // The box may come up in either state, so it is clicked only when it differs from
                // what the case wants. A click, unlike setChecked, also emits the clicked signal,
                // as a user's would.
                if (inTab->isChecked() != c.inTab)
                    inTab->click();
                SelectSessions(d, {"Dept/web01", "mail"});
                EXPECT_EQ(Ok(&d)->text(), "&Connect");
                EXPECT_TRUE(Ok(&d)->isEnabled());
                Ok(&d)->click();
            },
            mode, false);
        EXPECT_EQ(result, kResultOk);
        // Asserted, not just expected, because the lines below use the session at index 0.
        ASSERT_EQ(GetSelectedSessionCount(), 2);
        EXPECT_EQ(mode, c.mode);
        VUnknownPointer<SessionConfig> first(GetSelectedSession(0));
        EXPECT_STREQ(first->GetSessionPath().GetString(), "Dept/web01");
        // Two sessions have the indexes 0 and 1; one past the end gives null.
        EXPECT_EQ(GetSelectedSession(2), nullptr);
        // Emptied inside the loop so that the second case starts from none and its count of two is
        // its own.
        ClearSelectedSessions();
        EXPECT_EQ(GetSelectedSessionCount(), 0);
    }
}

TEST_F(ConnectDialogTest, CloseLeavesNoSelectedSessions)
{
    int mode = 0;
    // The lambda selects a session and does nothing more, so Run cancels the dialog: a selection
    // that was not confirmed must not be handed over.
    EXPECT_EQ(Run([](ConnectDialog& d) { SelectSessions(d, {"mail"}); }, mode), kResultCancel);
    EXPECT_EQ(GetSelectedSessionCount(), 0);
}

// The form asks for 364 x 450; the layout may make it larger.
QSize FormSize()
{
    // Built directly, not through RunConnectDialog, and shown so that the layout has settled the
    // size. The tests compare with this measured size because the layout's share depends on fonts
    // and style.
    ConnectDialog fresh("Connect", true, false, nullptr, nullptr);
    fresh.show();
    QSize size = fresh.size();
    EXPECT_GE(size.width(), 364);
    EXPECT_GE(size.height(), 450);
    return size;
}

TEST_F(ConnectDialogTest, SizeIsStoredOnCloseAndRestoredUnlessEmpty)
{
    QSize form = FormSize();
    ReleaseGlobalConfig();
    int mode = 0;
    // The dialog is closed by Run's Cancel, so this also shows that the size is stored without OK.
    // A height of 300 lies below the form's 450, so a restored size cannot be mistaken for the
    // default one.
    Run([](ConnectDialog& d) { d.resize(500, 300); }, mode);
    VWindowPlacement stored;
    ASSERT_TRUE(GetGlobalConfig()->GetPlacement("Connect Dialog Size", stored));
    EXPECT_EQ(stored.right - stored.left, 500);
    EXPECT_EQ(stored.bottom - stored.top, 300);
    Run([](ConnectDialog& d) { EXPECT_EQ(d.size(), QSize(500, 300)); }, mode);

    VWindowPlacement empty = stored;
    // Only the width becomes 0 (right equals left) while the height stays 300: one empty side is
    // enough for the whole record to be passed over and the form's own size used.
    empty.right = empty.left;
    GetGlobalConfig()->SetPlacement("Connect Dialog Size", empty);
    Run([form](ConnectDialog& d) { EXPECT_EQ(d.size(), form); }, mode);
}

TEST_F(ConnectDialogTest, AStoredSizeOfTheWrongLengthKeepsTheDefault)
{
    QSize form = FormSize();
    ReleaseGlobalConfig();
    // Eight bytes saying 500 x 300, where the record takes 44.
    folder.Put("Global.ini", "B:\"Connect Dialog Size\"=00000008\n f4 01 00 00 2c 01 00 00\n");
    int mode = 0;
    // Read low byte first, f4 01 00 00 is 0x1f4 = 500 and 2c 01 00 00 is 0x12c = 300. The bytes
    // make a believable size, so a reader that ignored the length would show 500 x 300 here and
    // fail.
    Run([form](ConnectDialog& d) { EXPECT_EQ(d.size(), form); }, mode);
}

TEST_F(ConnectDialogTest, SeparateProcessesFixOpenInATab)
{
    GetGlobalConfig()->SetFlag("Single Instance", true);
    GetGlobalConfig()->SetFlag("Launch New Windows in a Separate Process", true);
    // Stored as off on purpose: the box found checked below can then only come from the two
    // options above.
    GetGlobalConfig()->SetFlag("Open Sessions In Tab", false);
    int mode = 0;
    Run(
        [](ConnectDialog& d) {
            auto* inTab = Child<QCheckBox>(&d, "pchkOpenInTab");
            EXPECT_TRUE(inTab->isChecked());
            EXPECT_FALSE(inTab->isEnabled());
        },
        mode, false);
    // The forced state is written back to the option too, although the dialog was cancelled.
    EXPECT_TRUE(GetGlobalConfig()->GetFlag("Open Sessions In Tab"));
}

TEST_F(ConnectDialogTest, ShowDialogOnStartupShowsAndSetsItsOption)
{
    // Both starting values are tried, so a box that ignores the option fails one of them. The
    // click counts although Run then cancels the dialog.
    for (bool stored : {false, true}) {
        GetGlobalConfig()->SetFlag("Show Connect Dialog", stored);
        int mode = 0;
        Run(
            [stored](ConnectDialog& d) {
                auto* box = Child<QCheckBox>(&d, "pchkShowConnectDialog");
                EXPECT_EQ(box->isChecked(), stored);
                box->click();
            },
            mode);
        EXPECT_EQ(GetGlobalConfig()->GetFlag("Show Connect Dialog"), !stored);
    }
}

TEST_F(ConnectDialogTest, SelectModePicksOnePathAndHidesTheStartupBox)
{
    VString path = "unchanged";
    twtest::ModalWatch watch([](QDialog* shown) {
        auto* dialog = qobject_cast<ConnectDialog*>(shown);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(Child<QCheckBox>(dialog, "pchkShowConnectDialog")->isVisible());
        Select(dialog->GetTree(), {"Dept/web02"});
        Ok(dialog)->click();
    });
    EXPECT_EQ(RunSelectSessionDialog("Select", path, nullptr), kResultOk);
    EXPECT_STREQ(path.GetString(), "Dept/web02");
    // The path goes back through the reference alone; picking a path must not fill the list that
    // connecting uses.
    EXPECT_EQ(GetSelectedSessionCount(), 0);
}

// The picker the Default Session page registers: folders come back as
// folders, in the tree's order; Cancel leaves the list alone.
TEST_F(ConnectDialogTest, MultiSelectModeGivesFoldersAsThemselvesAndSessionsByPath)
{
    VStringArray paths;
    {
        // The inner block ends this watch before the second one is made, so the two never answer
        // the same dialog.
        twtest::ModalWatch watch([](QDialog* shown) {
            auto* dialog = qobject_cast<ConnectDialog*>(shown);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "Select Sessions");
            Select(dialog->GetTree(), {"Dept", "mail"});
            Ok(dialog)->click();
        });
        EXPECT_EQ(RunMultiSelectSessionDialog("Select Sessions", paths, nullptr), kResultOk);
    }
    // Dept holds web01 and web02, yet the count is two, not three: the folder is one entry and is
    // not replaced by its sessions.
    ASSERT_EQ(paths.GetCount(), 2u);
    EXPECT_STREQ(paths[0].GetString(), "Dept");
    EXPECT_STREQ(paths[1].GetString(), "mail");
    EXPECT_EQ(GetSelectedSessionCount(), 0);

    VStringArray none;
    twtest::ModalWatch cancel([](QDialog* shown) {
        Select(qobject_cast<ConnectDialog*>(shown)->GetTree(), {"mail"});
        Cancel(shown)->click();
    });
    EXPECT_EQ(RunMultiSelectSessionDialog("Select Sessions", none, nullptr), kResultCancel);
    EXPECT_EQ(none.GetCount(), 0u);
}

// ---- the questions asked while connecting

class ConnectQuestionsTest : public SessionTreeTest {
protected:
    void SetUp() override
    {
        SessionTreeTest::SetUp();
        InitializeConnectDialogLibrary(nullptr, nullptr);
    }
    // Numbers start at 100 so that the names have equal length and sort in the order they were
    // made: 21 sessions are s100 to s120. The full paths are kept in `paths` for the test to
    // select.
    void StoreMany(int count, const std::string& in = "Many")
    {
        std::vector<std::string> names;
        std::vector<twtest::StoredSession> sessions;
        for (int i = 0; i < count; ++i)
            names.push_back(in + "/s" + std::to_string(100 + i));
        // A second loop, run once `names` has stopped growing: a vector that grows moves its
        // strings, and pointers taken earlier with c_str() could dangle.
        for (const std::string& name : names)
            sessions.push_back({name.c_str(), "None", "SFTP", "h"});
        Store(sessions);
        paths = names;
    }
    std::vector<std::string> paths;
};

TEST_F(ConnectQuestionsTest, MoreThanTwentySessionsAskOnce)
{
    struct Case {
        const char* name;
        int count;
        bool asked;
    };
    // The two sides of the limit: 20 sessions connect without a question, 21 bring it up.
    for (const Case& c : {Case{"twenty", 20, false}, Case{"twenty-one", 21, true}}) {
        SCOPED_TRACE(c.name);
        StoreMany(c.count, c.name);
        SessionTreeWidget* tree = MakeTree();
        int asked = 0;
        twtest::ModalWatch watch([&](QDialog* shown) {
            auto* warning = qobject_cast<MultiConnectWarningDialog*>(shown);
            ASSERT_NE(warning, nullptr);
            ++asked;
            EXPECT_EQ(Child<QLabel>(warning, "plabelWarningText")->text(),
                      "You have selected more than 20 sessions to open.");
            Cancel(warning, "pbtnboxContinueCancel")->click();
        });
        Select(tree, paths);
        tree->OnConnect();
        EXPECT_EQ(asked, c.asked ? 1 : 0);
        std::vector<SessionConfig*> chosen;
        tree->CollectConnectList(chosen);
        EXPECT_EQ(chosen.size(), c.asked ? 0u : size_t(c.count));
        // CollectConnectList hands over a reference with each session, which the caller has to
        // release.
        for (SessionConfig* s : chosen)
            s->Release();
    }
}

TEST_F(ConnectQuestionsTest, TickingSuppressSetsTheOptionAtOnceEvenWhenCancelled)
{
    StoreMany(21);
    SessionTreeWidget* tree = MakeTree();
    bool setWhileOpen = false;
    twtest::ModalWatch watch([&](QDialog* shown) {
        Child<QCheckBox>(shown, "pchkSuppressWarning")->click();
        // Read while the warning is still open, before Cancel is clicked, which shows that the
        // tick itself sets the option and not the closing of the dialog.
        setWhileOpen = GetGlobalConfig()->GetFlag("Suppress Multiple Sessions Warning");
        Cancel(shown, "pbtnboxContinueCancel")->click();
    });
    Select(tree, paths);
    tree->OnConnect();
    EXPECT_TRUE(setWhileOpen);
    EXPECT_TRUE(GetGlobalConfig()->GetFlag("Suppress Multiple Sessions Warning"));
    // Suppressed: the next connect asks nothing and takes all 21.
    tree->OnConnect();
    std::vector<SessionConfig*> chosen;
    tree->CollectConnectList(chosen);
    // The watch is still alive and would cancel a second warning, leaving this list empty; 21
    // sessions therefore also prove that none came up.
    EXPECT_EQ(chosen.size(), 21u);
    for (SessionConfig* s : chosen)
        s->Release();
}

TEST_F(ConnectQuestionsTest, ContinueIsTheDefaultButton)
{
    twtest::ModalWatch watch([](QDialog* shown) {
        QPushButton* go = Ok(shown, "pbtnboxContinueCancel");
        EXPECT_EQ(go->text(), "Continue");
        EXPECT_TRUE(go->isDefault());
        // The key goes to the dialog, not to the button, so it is the dialog that has to pass
        // Return on to its default button.
        QTest::keyClick(shown, Qt::Key_Return);
    });
    EXPECT_TRUE(RunMultiConnectWarning(25, 20, nullptr));
}

TEST_F(ConnectQuestionsTest, ASessionWithoutHostAsksOnceAndKeepsTheAnswer)
{
    Store({{"nohost", "None", "SFTP", nullptr}});
    // Kept to show that a cancelled prompt leaves the session file exactly as it was.
    std::string before = ReadSessionFile("nohost.ini");
    struct Case {
        const char* name;
        bool answer;
    };
    // Cancel has to come first: the answer is written into the session file, and a session that
    // has its host would not bring the prompt up again.
    for (const Case& c : {Case{"cancel", false}, Case{"answer", true}}) {
        SCOPED_TRACE(c.name);
        SessionTreeWidget* tree = MakeTree();
        int asked = 0;
        twtest::ModalWatch watch([&](QDialog* shown) {
            auto* prompt = qobject_cast<HostnamePromptDialog*>(shown);
            ASSERT_NE(prompt, nullptr);
            ++asked;
            EXPECT_EQ(Child<QLabel>(prompt, "plabelSessionName")->text(), "nohost");
            // No host is typed yet, so OK is disabled; the typing below enables it.
            EXPECT_FALSE(Ok(prompt)->isEnabled());
            if (!c.answer) {
                Cancel(prompt)->click();
                return;
            }
            QTest::keyClicks(Child<QLineEdit>(prompt, "peditHostname"), "typed.example");
            EXPECT_TRUE(Ok(prompt)->isEnabled());
            Ok(prompt)->click();
        });
        Select(tree, {"nohost"});
        tree->OnConnect();
        EXPECT_EQ(asked, 1);
        std::vector<SessionConfig*> chosen;
        tree->CollectConnectList(chosen);
        if (!c.answer) {
            EXPECT_TRUE(chosen.empty());
            EXPECT_EQ(ReadSessionFile("nohost.ini"), before);
        } else {
            ASSERT_EQ(chosen.size(), 1u);
            EXPECT_STREQ(chosen[0]->GetTransferConnectConfig()->GetHostName().GetString(), "typed.example");
            EXPECT_NE(ReadSessionFile("nohost.ini").find("S:\"Hostname\"=typed.example"), std::string::npos);
        }
        for (SessionConfig* s : chosen)
            s->Release();
    }
}

TEST_F(ConnectQuestionsTest, MissingHostnameOnlyAsksWhenTheHostIsWhatIsMissing)
{
    Store({{"nohost", "None", "SFTP", nullptr}, {"full", "None", "SFTP", "h.example"}});
    // Declared before the database, which is built on its root key, and so destroyed after it; the
    // two sessions loaded below go first of all.
    VProfileStore store(nullptr);
    SessionDatabase db(*store.GetRootKey());
    VUnknownPointer<SessionConfig> full(db.LoadSession("full"));
    VUnknownPointer<SessionConfig> none(db.LoadSession("nohost"));
    int asked = 0;
    twtest::ModalWatch watch([&](QDialog* shown) {
        ++asked;
        Cancel(shown)->click();
    });
    // A session with a host passes at once with no dialog, so the count stays 0. The one without a
    // host asks, and its Cancel comes back as false.
    EXPECT_TRUE(PromptForMissingHostname(full->GetActiveConnectConfig(), "full", nullptr));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(PromptForMissingHostname(none->GetActiveConnectConfig(), "nohost", nullptr));
    EXPECT_EQ(asked, 1);
    // The cancelled prompt leaves the host name in the loaded session empty as well.
    EXPECT_STREQ(none->GetActiveConnectConfig()->GetHostName().GetString(), "");
}

}  // namespace
