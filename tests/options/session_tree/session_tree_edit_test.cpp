// Editing the session tree, checked in the files of the configuration
// folder and in a second tree of the same process.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPushButton>

#include "session_tree_support.h"
#include "tests/foundation/qt_test_loop.h"

namespace {

using twtest::SessionTreeTest;

// The options dialog as a test stands in for it: OK, after `edit`.
std::function<void(SessionConfig*)>& OptionsEdit()
{
    // Created on the first call and returned by reference, so a test assigns its edit through
    // OptionsEdit() and AcceptOptions calls that same function.
    static std::function<void(SessionConfig*)> edit;
    return edit;
}
int g_optionsRuns = 0;

int AcceptOptions(SessionConfig* config, uint32_t, bool, bool, QWidget*)
{
    // Counted before the edit runs, so a test can also tell how often the options were opened when
    // it sets no edit.
    ++g_optionsRuns;
    // An empty std::function throws when called; tests without an edit just get OK.
    if (OptionsEdit())
        OptionsEdit()(config);
    return kResultOk;
}

class SessionTreeEdit : public SessionTreeTest {
protected:
    void SetUp() override
    {
        SessionTreeTest::SetUp();
        Store({
            {"Web", "None", "SFTP", "w"},
            {"Dept/web01", "None", "SFTP", "w1"},
            {"Dept/web02", "None", "SFTP", "w2"},
            {"Dept/Sub/db", "None", "SFTP", "db"},
            {"mail", "None", "SFTP", "m"},
        });
        // The counter and the edit are shared by the whole process; without this reset they would
        // carry over from one test to the next.
        g_optionsRuns = 0;
        OptionsEdit() = nullptr;
        SetSessionOptionsCallback(AcceptOptions);
        GetGlobalConfig()->SetFlag("New Session Uses Wizard", false);
    }
    // Looks for the text anywhere in the listing, so part of a name or a name in another folder
    // counts as found too.
    bool HasFile(const std::string& file) { return ListSessionsFolder().find(file) != std::string::npos; }
};

TEST_F(SessionTreeEdit, NewSessionsAndFoldersGetUniqueNames)
{
    SessionTreeWidget* tree = MakeTree();
    SessionTreeWidget* other = MakeTree();
    for (int i = 0; i < 2; ++i) {
        // Set back to the root in each round, so both new sessions compete for the same name in
        // the same folder.
        tree->setCurrentItem(ItemAt(tree, ""));
        tree->OnNewSession();
    }
    EXPECT_EQ(g_optionsRuns, 2);
    for (int i = 0; i < 2; ++i) {
        tree->setCurrentItem(ItemAt(tree, ""));
        tree->OnAddFolder();
        ASSERT_TRUE(tree->IsRenaming());
        // Return without typing accepts the proposed name; the second round must then propose "New
        // Folder (1)".
        EndEditor(tree, Qt::Key_Return);
    }
    std::string ls = ListSessionsFolder();
    // The line end behind the folder names matters: a bare "New Folder" would also be found inside
    // "New Folder (1)".
    for (const char* made : {"New.ini", "New (1).ini", "New Folder\n", "New Folder (1)\n"})
        EXPECT_NE(ls.find(made), std::string::npos) << made << "\n" << ls;
    // The second tree of the process was told and shows them too.
    std::string dump = Dump(other);
    for (const char* made : {"  New\n", "  New (1)\n", "  New Folder\n", "  New Folder (1)\n"})
        EXPECT_NE(dump.find(made), std::string::npos) << made << "\n" << dump;
    // Two sessions and two folders make at least four reports to the host; more are allowed.
    EXPECT_GE(HostOf(tree)->changes, 4);
}

TEST_F(SessionTreeEdit, CancellingANewFolderNameKeepsTheProposedName)
{
    SessionTreeWidget* tree = MakeTree();
    tree->setCurrentItem(ItemAt(tree, "Dept"));
    tree->OnAddFolder();
    // Escape ends only the naming. The folder itself must stay, on disk and in the tree, under the
    // name it was offered.
    EndEditor(tree, Qt::Key_Escape);
    EXPECT_TRUE(HasFile("New Folder"));
    EXPECT_NE(ItemAt(tree, "Dept/New Folder"), nullptr);
}

TEST_F(SessionTreeEdit, RenameChangingOnlyTheCaseIsAccepted)
{
    SessionTreeWidget* tree = MakeTree();
    SessionTreeWidget* other = MakeTree();
    tree->setCurrentItem(ItemAt(tree, "Web"));
    tree->OnRename();
    TypeIntoEditor(tree, "web");
    std::string ls = ListSessionsFolder();
    // The search heeds case, so these two checks together show that the file was renamed, not
    // written a second time beside the old one.
    EXPECT_NE(ls.find("web.ini"), std::string::npos) << ls;
    EXPECT_EQ(ls.find("Web.ini"), std::string::npos) << ls;
    EXPECT_NE(ItemAt(tree, "web"), nullptr);
    EXPECT_NE(ItemAt(other, "web"), nullptr);
}

// One name typed over web01, with the message code expected and a part of the text the box must
// show.
struct RefusedName {
    const char* name;
    const char* typed;
    uint32_t code;
    const char* shows;
};
void PrintTo(const RefusedName& c, std::ostream* os) { *os << c.name; }

// Three blanks count as no name. ".." is reported with the same ' . ' as a single dot. web02 is
// refused only because that session lies in the same folder as web01.
const RefusedName kRefused[] = {
    {"Slash", "a/b", 0x6138008Du, "' / '"},
    {"Backslash", "a\\b", 0x6138008Du, "' \\ '"},
    {"Colon", "a:b", 0x6138008Du, "' : '"},
    {"Blank", "   ", 0x6138008Cu, "The name must be specified."},
    {"Dot", ".", 0x6138008Du, "' . '"},
    {"DotDot", "..", 0x6138008Du, "' . '"},
    {"TakenBySibling", "web02", 0xE1380006u, "'web02' is already in use."},
};

// SessionTreeEdit is already a gtest fixture, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second testing::Test base.
class SessionTreeRefusedName : public SessionTreeEdit, public ::testing::WithParamInterface<RefusedName> {};

TEST_P(SessionTreeRefusedName, ReopensTheEditorAndWritesNothing)
{
    const RefusedName& c = GetParam();
    SessionTreeWidget* tree = MakeTree();
    tree->setCurrentItem(ItemAt(tree, "Dept/web01"));
    std::string before = ListSessionsFolder();
    twtest::MessageBoxWatch watch;
    tree->OnRename();
    TypeIntoEditor(tree, QString::fromUtf8(c.typed));
    // The refusal may come only after the editor has closed, so the event loop is run until the
    // box has been seen.
    twtest::PumpUntil([&watch] { return watch.seen().shown; });
    EXPECT_EQ(watch.seen().code, c.code);
    EXPECT_NE(watch.seen().text.toStdString().find(c.shows), std::string::npos) << watch.seen().text.toStdString();
    EXPECT_TRUE(tree->IsRenaming());
    // The item must still carry its old text although the editor is open again.
    EXPECT_EQ(tree->currentItem()->text(0), "web01");
    // Closes the reopened editor first, so the comparison also covers leaving the rename by
    // Escape.
    EndEditor(tree, Qt::Key_Escape);
    EXPECT_EQ(ListSessionsFolder(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionTreeRefusedName, ::testing::ValuesIn(kRefused), twtest::NameOfCase());

TEST_F(SessionTreeEdit, DeletingAFolderTakesItsEntries)
{
    SessionTreeWidget* tree = MakeTree();
    SessionTreeWidget* other = MakeTree();
    // The selection holds a folder and a session inside it. The session goes with its folder, and
    // the delete must cope with finding it listed again.
    Select(tree, {"Dept", "Dept/web01"});
    twtest::MessageBoxWatch yes(QMessageBox::Yes);
    tree->OnDelete();
    EXPECT_EQ(yes.seen().text.trimmed().toStdString(), "Are you sure you want to delete the selected item(s)?");
    std::string ls = ListSessionsFolder();
    EXPECT_EQ(ls.find("Dept"), std::string::npos) << ls;
    EXPECT_EQ(ls.find("web01"), std::string::npos) << ls;
    EXPECT_NE(ls.find("Web.ini"), std::string::npos) << ls;
    EXPECT_EQ(ItemAt(tree, "Dept"), nullptr);
    EXPECT_EQ(ItemAt(other, "Dept"), nullptr);
}

TEST_F(SessionTreeEdit, DeleteAnsweredNoKeepsEverything)
{
    SessionTreeWidget* tree = MakeTree();
    Select(tree, {"mail"});
    std::string before = ListSessionsFolder();
    twtest::MessageBoxWatch no(QMessageBox::No);
    tree->OnDelete();
    // Without this the test would also pass if the delete did nothing at all and never asked.
    EXPECT_TRUE(no.seen().shown);
    EXPECT_EQ(ListSessionsFolder(), before);
}

TEST_F(SessionTreeEdit, DeletingAnUnnamedNewFolderTouchesNoStore)
{
    SessionTreeWidget* tree = MakeTree();
    tree->setCurrentItem(ItemAt(tree, ""));
    tree->OnAddFolder();
    ASSERT_TRUE(tree->IsRenaming());
    // Taken while the new folder's name is still being edited; the delete that follows must leave
    // the disk exactly as it is at this moment.
    std::string before = ListSessionsFolder();
    twtest::MessageBoxWatch yes(QMessageBox::Yes);
    // Called while the editor is open, so the item has to be removed together with its unfinished
    // rename.
    tree->DeleteSelection();
    EXPECT_EQ(ListSessionsFolder(), before);
    EXPECT_EQ(ItemAt(tree, "New Folder"), nullptr);
}

TEST_F(SessionTreeEdit, EditingThreeSessionsWritesTheChangeIntoAll)
{
    SessionTreeWidget* tree = MakeTree();
    Select(tree, {"Dept/web01", "Dept/web02", "mail"});
    // 123 is 7b in hexadecimal, which the session file holds as eight digits: 0000007b.
    OptionsEdit() = [](SessionConfig* config) { config->GetTerminalConfig().m_cols = int16_t(123); };
    // Accepts the dialog that comes with editing several sessions by pressing the button labelled
    // OK; it must be set up before OnEditSession, which waits for the answer.
    twtest::ModalWatch accept([](QDialog* box) {
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text() == "OK")
                button->click();
    });
    tree->OnEditSession();
    // The options open once for all three sessions, and the one change is then written into each
    // file.
    EXPECT_EQ(g_optionsRuns, 1);
    for (const char* file : {"Dept/web01.ini", "Dept/web02.ini", "mail.ini"})
        EXPECT_NE(ReadSessionFile(file).find("D:\"Cols\"=0000007b\n"), std::string::npos) << file;
    // Web was not selected, so its file must not have received the new value.
    EXPECT_EQ(ReadSessionFile("Web.ini").find("D:\"Cols\"=0000007b\n"), std::string::npos);
}

}  // namespace
