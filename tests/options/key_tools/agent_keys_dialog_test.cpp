// The agent keys dialog against a real ssh-agent: its rows are what
// ssh-add lists, adds and removes go through the agent, and the layout
// is kept.
#include "options/key_tools/agent_keys_dialog.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/ini_backend.h"
#include "config/model/config_folder.h"
#include "config/model/global_config.h"
#include "key_tool_support.h"
#include "tests/foundation/qt_test_loop.h"
#include "options/key_tools/key_tool_hooks.h"
#include "screenshot_support.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/key_model.h"
#include "support/agent_peer.h"

namespace {

using keytools::Child;
using keytools::Click;
using keytools::ModalScript;

// "comment|fingerprint" per key of `ssh-add -l -E md5`.
std::vector<std::string> AgentRows(const twtest::AgentPeer& agent)
{
    // The listing comes from ssh-add itself, run with this agent's own environment, so the dialog
    // is compared with a second, independent client.
    twtest::ProcessResult run = twtest::RunProcess({"ssh-add", "-l", "-E", "md5"}, "", agent.env());
    std::vector<std::string> rows;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        // With no keys loaded, ssh-add prints a sentence instead of a listing. It has no "MD5:" in
        // it, so an empty agent gives no rows.
        if (line.find("MD5:") == std::string::npos)
            continue;
        std::istringstream fields(line);
        std::string bits, fingerprint, comment;
        // A line such as "256 MD5:3f:a0:... key-one (ED25519)" becomes "key-one|3f:a0:...":
        // substr(4) drops "MD5:", and the type in brackets is left unread. Extraction stops at
        // white space, so the keys in these tests need one-word comments.
        fields >> bits >> fingerprint >> comment;
        rows.push_back(comment + "|" + fingerprint.substr(4));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Builds the same "comment|fingerprint" strings as AgentRows, from columns 1 and 2, and sorts them
// too. The two lists can then be compared directly, whatever order the agent or the tree uses.
std::vector<std::string> DialogRows(QTreeWidget* tree)
{
    std::vector<std::string> rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        rows.push_back((tree->topLevelItem(i)->text(1) + "|" + tree->topLevelItem(i)->text(2)).toStdString());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Each test starts with a running agent that holds two keys, "key-one" and "key-two". HOME and
// SSH_AUTH_SOCK point at the test's own folder and agent meanwhile.
class AgentKeysDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!agent.Start())
            TW_SKIP_WITHOUT_PEER("ssh-agent could not start: " << agent.why());
        // Read before ExportEnvironment points the variable at the test's agent, since TearDown
        // puts this value back.
        const char* old = getenv("SSH_AUTH_SOCK");
        oldSocket = old ? old : "";
        agent.ExportEnvironment();
        // The keys have no passphrase, so adding them needs no prompt. The comments are "key-"
        // plus the file name, which is what the rows show.
        for (const char* name : {"one", "two"}) {
            const std::string path = home.File(name);
            ASSERT_EQ(keytest::RunTool({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", std::string("key-") + name,
                                        "-f", path})
                          .exitCode,
                      0);
            ASSERT_TRUE(agent.Add(path));
        }
    }
    void TearDown() override { setenv("SSH_AUTH_SOCK", oldSocket.c_str(), 1); }

    // A dialog shown without its modal run, its listing waited for.
    std::unique_ptr<SSH2::ManageAgentKeysDialog, void (*)(SSH2::ManageAgentKeysDialog*)> Open(size_t rows)
    {
        auto* dialog = new SSH2::ManageAgentKeysDialog(state, nullptr);
        dialog->show();
        // The result is not checked here: after a timeout the dialog is still returned, and the
        // caller's own row checks fail. With 0 rows the wait ends at once if the list is empty, so
        // it proves nothing about a listing still to come.
        WaitRows(dialog, rows);
        // The dialog is reference counted, so the deleter closes it and gives up its reference
        // with Release instead of deleting it.
        return {dialog, [](SSH2::ManageAgentKeysDialog* d) {
                    d->reject();
                    d->Release();
                }};
    }
    static bool WaitRows(SSH2::ManageAgentKeysDialog* dialog, size_t rows)
    {
        // The rows arrive through the event loop, which qWaitFor keeps running. It gives false if
        // the count is still different after five seconds.
        return QTest::qWaitFor([&] { return size_t(dialog->GetList()->topLevelItemCount()) == rows; }, 5000);
    }

    keytools::HomeFolder home;
    twtest::AgentPeer agent;
    std::string oldSocket;
    VProfileListViewState state;
};

TEST_F(AgentKeysDialogTest, RowsAreTheAgentsKeys)
{
    auto dialog = Open(2);
    QTreeWidget* tree = dialog->GetList();
    EXPECT_EQ(DialogRows(tree), AgentRows(agent));
    EXPECT_EQ(tree->headerItem()->text(2).toStdString(), "Fingerprint (MD5)");
    // Both keys are ed25519, so this holds whichever of them the first row shows.
    EXPECT_EQ(tree->topLevelItem(0)->text(0).toStdString(), "ssh-ed25519");
    EXPECT_TRUE(Child<QPushButton>(dialog.get(), "pbtnRemove")->isEnabled());
}

TEST_F(AgentKeysDialogTest, AddTakesThePrivateKeyBesideAPubAndRelists)
{
    const std::string third = home.File("three");
    ASSERT_EQ(keytest::RunTool({"ssh-keygen", "-q", "-t", "rsa", "-b", "2048", "-N", "", "-C", "key-three", "-f", third})
                  .exitCode,
              0);
    auto dialog = Open(2);
    // The script has to exist before the click, because the file dialog opens inside it. The path
    // given is the public file, yet the agent must end up with the private key that lies beside
    // it.
    ModalScript script({keytools::ChooseFile(third + ".pub")});
    Click(Child<QPushButton>(dialog.get(), "pbtnAdd"));
    ASSERT_TRUE(WaitRows(dialog.get(), 3));
    EXPECT_EQ(script.unexpected, 0);
    EXPECT_EQ(DialogRows(dialog->GetList()), AgentRows(agent));
    EXPECT_EQ(AgentRows(agent).size(), 3u);
}

TEST_F(AgentKeysDialogTest, AnEncryptedKeyAsksItsPassphraseUntilRightOrCancelled)
{
    const std::string locked = home.File("locked");
    ASSERT_EQ(keytest::RunTool({"ssh-keygen", "-q", "-t", "ed25519", "-N", "right horse", "-C", "locked-comment", "-f",
                                locked})
                  .exitCode,
              0);
    auto dialog = Open(2);
    std::string comment;
    // Makes a step that checks it really has the passphrase prompt, notes the comment shown there
    // and accepts with the given text. The comment variable is captured by reference, so it must
    // outlive the script.
    auto type = [&comment](const char* passphrase) {
        return [&comment, passphrase](QDialog* prompt) {
            ASSERT_EQ(prompt->objectName(), "PassphraseDialog");
            comment = Child<QLabel>(prompt, "plabelCommentText")->text().toStdString();
            Child<QLineEdit>(prompt, "peditPassphrase")->setText(passphrase);
            QMetaObject::invokeMethod(prompt, "accept");
            // The same prompt is run again after a wrong passphrase.
            prompt->setProperty("tw_answered", false);
        };
    };
    {
        // Cancel at the prompt: nothing added.
        ModalScript script({keytools::ChooseFile(locked), keytools::CancelDialog()});
        Click(Child<QPushButton>(dialog.get(), "pbtnAdd"));
        // Both windows have been answered by the time Click returns, so the count can be checked
        // without waiting.
        EXPECT_EQ(script.done(), 2u);
        EXPECT_EQ(AgentRows(agent).size(), 2u);
    }
    // Four windows in order: the file dialog, the prompt with a wrong passphrase, the message
    // about it, and the prompt again. A prompt that did not come back would leave done() at 3.
    ModalScript script({keytools::ChooseFile(locked), type("wrong"), script.Box(QMessageBox::Ok), type("right horse")});
    Click(Child<QPushButton>(dialog.get(), "pbtnAdd"));
    EXPECT_EQ(script.done(), 4u);
    EXPECT_EQ(script.unexpected, 0);
    EXPECT_EQ(comment, "locked-comment");
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_FALSE(script.boxes[0].empty());
    ASSERT_TRUE(WaitRows(dialog.get(), 3));
    EXPECT_EQ(DialogRows(dialog->GetList()), AgentRows(agent));
}

TEST_F(AgentKeysDialogTest, RemoveTakesTheKeyOutOnceTheAgentAnswered)
{
    auto dialog = Open(2);
    QTreeWidget* tree = dialog->GetList();
    tree->setCurrentItem(tree->topLevelItem(0));
    // Column 1 is the key's comment. It is copied before the click, because the item does not
    // outlast the removal.
    const std::string removed = tree->currentItem()->text(1).toStdString();
    Click(Child<QPushButton>(dialog.get(), "pbtnRemove"));
    // The row stays until the answer is handled.
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    ASSERT_TRUE(WaitRows(dialog.get(), 1));
    EXPECT_EQ(DialogRows(tree), AgentRows(agent));
    EXPECT_EQ(AgentRows(agent).size(), 1u);
    // The remaining row must belong to the other key; the count alone would also pass if the wrong
    // key had been removed.
    EXPECT_EQ(AgentRows(agent)[0].find(removed), std::string::npos);
}

TEST_F(AgentKeysDialogTest, ALockedAgentRefusesAddsAndKeepsTheRows)
{
    // ssh-add -x asks for a lock password. The script supplies it: setsid takes away the terminal,
    // and SSH_ASKPASS_REQUIRE=force makes ssh-add run the helper. Mode 0700 makes the script
    // executable.
    const std::string askpass = home.dir().Write("askpass", "#!/bin/sh\necho lockword\n", 0700);
    twtest::ProcessResult lock = twtest::RunProcess(
        {"setsid", "ssh-add", "-x"}, "",
        {{"SSH_AUTH_SOCK", agent.socketPath()}, {"SSH_ASKPASS", askpass}, {"SSH_ASKPASS_REQUIRE", "force"},
         {"DISPLAY", ":0"}});
    ASSERT_EQ(lock.exitCode, 0) << lock.errors;
    // A locked agent reports no identities, so the two keys added in SetUp are not listed.
    auto dialog = Open(0);
    const std::string third = home.File("three");
    ASSERT_EQ(keytest::RunTool({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", third}).exitCode, 0);
    ModalScript script({keytools::ChooseFile(third), script.Box(QMessageBox::Ok)});
    Click(Child<QPushButton>(dialog.get(), "pbtnAdd"));
    // The refusal comes as the agent's answer, which may be handled after Click has returned, so
    // the message box is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.done() == 2; }, 5000));
    ASSERT_EQ(script.boxes.size(), 1u);
    // rfind with position 0 matches only at the start of the text. The next check requires a
    // reason after that prefix.
    EXPECT_EQ(script.boxes[0].rfind("Adding a key to the agent failed: ", 0), 0u) << script.boxes[0];
    EXPECT_GT(script.boxes[0].size(), strlen("Adding a key to the agent failed: "));
}

TEST_F(AgentKeysDialogTest, WithoutAnAgentTheListIsEmptyAndSilent)
{
    unsetenv("SSH_AUTH_SOCK");
    // Set up before the dialog opens, so that a box shown while it connects is noticed as well.
    twtest::MessageBoxWatch watch;
    auto dialog = Open(0);
    // The connect fails within the call; what it queued has run after this.
    twtest::UntilQueuedRan();
    EXPECT_EQ(dialog->GetList()->topLevelItemCount(), 0);
    EXPECT_FALSE(watch.seen().shown);
    EXPECT_FALSE(Child<QPushButton>(dialog.get(), "pbtnRemove")->isEnabled());
}

TEST_F(AgentKeysDialogTest, TheLayoutIsKeptByEveryWayOfClosing)
{
    // Any other column count: the default widths.
    state.m_columnCount = 2;
    {
        auto dialog = Open(2);
        QTreeWidget* tree = dialog->GetList();
        EXPECT_EQ(tree->columnWidth(0), 50);
        EXPECT_EQ(tree->columnWidth(1), 75);
        EXPECT_EQ(tree->columnWidth(2), 335);
    }
    struct Case {
        const char* name;
        std::function<void(QDialog*)> close;
    } cases[] = {
        {"close_button", [](QDialog* d) { Click(Child<QPushButton>(d, "pbtnClose")); }},
        {"escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"window_close", [](QDialog* d) { d->close(); }},
    };
    // The widths are 90, 100 and 110, all different from the default of 50. A width left over from
    // an earlier case, or never saved, cannot pass.
    int width = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VProfileListViewState layout;
        layout.m_columnCount = 2;
        // Scheduled before RunManageAgentKeysDialog, which does not return until the dialog
        // closes. The call hands out no pointer, so the dialog is found as the active modal
        // widget.
        twtest::Later([&] {
            auto* dialog = qobject_cast<SSH2::ManageAgentKeysDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            WaitRows(dialog, 2);
            dialog->GetList()->setColumnWidth(0, width);
            c.close(dialog);
        }, 50);
        EXPECT_EQ(SSH2::RunManageAgentKeysDialog(&layout, nullptr), 0);
        // The layout went in with a count of 2, so a 3 shows that closing wrote it. The second
        // column was not touched and keeps its default width of 75.
        ASSERT_EQ(layout.m_columnCount, 3);
        ASSERT_EQ(layout.m_columns.GetSize(), 3u);
        EXPECT_EQ(layout.m_columns[0].width, width);
        EXPECT_EQ(layout.m_columns[1].width, 75);
        EXPECT_EQ(layout.m_columns[2].position, 2);
        // A saved three-column layout sets the widths.
        state = layout;
        auto dialog = Open(2);
        EXPECT_EQ(dialog->GetList()->columnWidth(0), width);
        width += 10;
    }
}

TEST_F(AgentKeysDialogTest, ClosingWhileTheListingIsQueuedFreesTheKeys)
{
    VReportMessageParams error;
    VUnknownPointer<SSH2::KeyStore> store(SSH2::OpenKeyFile((home.File("one") + ".pub").c_str(), error, false));
    ASSERT_TRUE(store && store->MoveNext());
    // The test keeps ownership of the key: the same pointer is passed to OnIdentity three times
    // and freed here once.
    std::unique_ptr<SSH2::PublicKey> key(store->GetPublicKey());
    ASSERT_TRUE(key);
    auto* dialog = new SSH2::ManageAgentKeysDialog(state, nullptr);
    // Answers as the client gives them, each posting its own copy; the
    // dialog closes before any is handled.
    for (int i = 0; i < 3; ++i)
        dialog->OnIdentity(0, key.get());
    dialog->OnIdentity(SSH2::kAgentEndOfList, nullptr);
    dialog->reject();
    // Zero means this was the last reference, so the answers still queued do not keep the dialog
    // alive.
    EXPECT_EQ(dialog->Release(), 0);
    // The copies' posts are handled, or dropped with their receiver, here.
    QCoreApplication::sendPostedEvents();
}

// The programs' Tools command: the dialog on the layout the global
// configuration keeps, saved when it closes.
TEST_F(AgentKeysDialogTest, TheToolsCommandSavesTheLayoutInTheGlobalConfiguration)
{
    twtest::ConfigFolder folder;
    VIniFileStoreFactory* previous = SetIniFileStoreFactory(&folder.Factory());
    // Any configuration already loaded is dropped after the factory is changed, so the next call
    // builds one on the test folder.
    ReleaseGlobalConfig();
    ::GetGlobalConfig();
    SSH2::InstallDefaultKeyToolHooks();
    std::string shownParent;
    twtest::Later([&] {
        auto* dialog = qobject_cast<SSH2::ManageAgentKeysDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        WaitRows(dialog, 2);
        dialog->GetList()->setColumnWidth(1, 123);
        Click(Child<QPushButton>(dialog, "pbtnClose"));
    }, 50);
    EXPECT_TRUE(SSH2::RunManageAgentKeysTool(nullptr));
    const std::string ini = folder.Read("Global.ini");
    const size_t at = ini.find("\"Capstan Agent Keys ListView State\"=");
    ASSERT_NE(at, std::string::npos) << ini;
    // Only this entry's line is kept, so that a 123 elsewhere in the file cannot satisfy the check
    // below.
    const std::string line = ini.substr(at, ini.find('\n', at) - at);
    EXPECT_NE(line.find("123"), std::string::npos) << line;
    SSH2::SetKeyToolHooks(SSH2::KeyToolHooks());
    // Released while the test folder's factory is still set; the previous factory goes back last,
    // and later users load their configuration through it.
    ReleaseGlobalConfig();
    SetIniFileStoreFactory(previous);
}

// On a real display: the dialog with two keys.
TEST_F(AgentKeysDialogTest, DISABLED_Screenshot)
{
    auto dialog = Open(2);
    dialog->resize(dialog->sizeHint());
    twtest::UntilShown(dialog.get());
    twtest::SaveScreenshot(dialog.get(), "agent_keys_dialog");
}

TEST(AgentKeysDialogOnX, Screenshot)
{
    // Runs the disabled test above by its full name, so a rename there has to be repeated in this
    // string.
    twtest::RunScreenshotsUnderXvfb("AgentKeysDialogTest.DISABLED_Screenshot", {"agent_keys_dialog"});
}

}  // namespace
