// The session manager's writes wait while the other client saves the same
// configuration folder, and run inside a hold the caller already has.
#include <gtest/gtest.h>

#include <QPushButton>

#include "config/config_save_lock.h"
#include "config/other_client_saving.h"
#include "session_tree_support.h"

namespace {

using twtest::SessionTreeTest;

int g_optionsRuns = 0;

int AcceptWithWiderColumns(SessionConfig* config, uint32_t, bool, bool, QWidget*)
{
    ++g_optionsRuns;
    config->GetTerminalConfig().m_cols = int16_t(123);
    return kResultOk;
}

struct TreeWrite {
    const char* name;
    // The command, run on the selection with its questions answered.
    enum Command { kRename, kNewFolder, kDelete, kOptions } command;
    // A line of `ls -R` of the Sessions folder after the write (or, for a
    // delete, one gone from it), or a session file and a line it then holds.
    const char* listed;
    bool gone;
    const char* file;
    const char* line;
};
void PrintTo(const TreeWrite& c, std::ostream* os) { *os << c.name; }

class SessionTreeSaveLock : public SessionTreeTest, public ::testing::WithParamInterface<TreeWrite> {
protected:
    void SetUp() override
    {
        SessionTreeTest::SetUp();
        Store({{"Web", "None", "SFTP", "w"}, {"Dept/web01", "None", "SFTP", "w1"}, {"mail", "None", "SFTP", "m"}});
        g_optionsRuns = 0;
        SetSessionOptionsCallback(AcceptWithWiderColumns);
        GetGlobalConfig()->SetFlag("New Session Uses Wizard", false);
    }
    void Run(TreeWrite::Command command, SessionTreeWidget* tree)
    {
        switch (command) {
        case TreeWrite::kRename:
            tree->setCurrentItem(ItemAt(tree, "Web"));
            tree->OnRename();
            TypeIntoEditor(tree, "Intranet");
            break;
        case TreeWrite::kNewFolder:
            tree->setCurrentItem(ItemAt(tree, ""));
            tree->OnAddFolder();
            EndEditor(tree, Qt::Key_Return);
            break;
        case TreeWrite::kDelete: {
            Select(tree, {"mail"});
            twtest::MessageBoxWatch yes(QMessageBox::Yes);
            tree->OnDelete();
            break;
        }
        case TreeWrite::kOptions: {
            Select(tree, {"Dept/web01", "mail"});
            twtest::ModalWatch accept([](QDialog* box) {
                for (QPushButton* button : box->findChildren<QPushButton*>())
                    if (button->text() == "OK")
                        button->click();
            });
            tree->OnEditSession();
            EXPECT_EQ(g_optionsRuns, 1);
            break;
        }
        }
    }
    void Check(const TreeWrite& c)
    {
        if (c.listed) {
            EXPECT_EQ(ListSessionsFolder().find(c.listed) == std::string::npos, c.gone) << ListSessionsFolder();
        }
        if (c.file) {
            EXPECT_NE(ReadSessionFile(c.file).find(c.line), std::string::npos) << ReadSessionFile(c.file);
        }
    }
};

const TreeWrite kWrites[] = {
    {"Rename", TreeWrite::kRename, "Intranet.ini", false, nullptr, nullptr},
    {"NewFolder", TreeWrite::kNewFolder, "New Folder\n", false, nullptr, nullptr},
    {"Delete", TreeWrite::kDelete, "mail.ini", true, nullptr, nullptr},
    {"OptionsOfTwoSessions", TreeWrite::kOptions, nullptr, false, "mail.ini", "D:\"Cols\"=0000007b\n"},
};

TEST_P(SessionTreeSaveLock, WaitsWhileTheOtherClientSaves)
{
    const TreeWrite& c = GetParam();
    SessionTreeWidget* tree = MakeTree();
    twtest::TempDir marks("treelockmarks");
    twtest::OtherClientSaving other(folder.Path(), marks.File("done"));
    ASSERT_TRUE(other.Holding());
    Run(c.command, tree);
    EXPECT_TRUE(other.LetGo()) << "the tree wrote while the other client held the save lock";
    Check(c);
    EXPECT_FALSE(ConfigSaveLock::IsHeldHere()) << "the write kept the lock";
}

// A caller that already holds the lock (a save path of its own) is not
// made to wait on itself.
TEST_P(SessionTreeSaveLock, RunsInsideTheCallersOwnHold)
{
    const TreeWrite& c = GetParam();
    SessionTreeWidget* tree = MakeTree();
    {
        ConfigSaveLock outer;
        ASSERT_TRUE(ConfigSaveLock::IsHeldHere());
        Run(c.command, tree);
        EXPECT_TRUE(ConfigSaveLock::IsHeldHere()) << "the inner hold let go of the caller's";
    }
    Check(c);
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionTreeSaveLock, ::testing::ValuesIn(kWrites), twtest::NameOfCase());

}  // namespace
