// The transfer queue as a user works it, through the program's window
// against sshd: rows of a finished, a failed and a folder copy show figures
// that match their end; new rows are scrolled to; while a copy runs the
// row menu still selects and removes finished rows, and Cancel Selected on
// a waiting row stops that row only while the others go on; a copy whose
// server has gone says which attempt failed and when the next comes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>
#include <string>
#include <vector>

#include "config/model/global_config.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "window_user.h"

namespace {

using twtest::WindowUser;

enum QueueColumn { kName = 0, kTimeLeft = 6, kSpeed = 7, kStatus = 8 };

class QueueWindowOnX : public ::testing::Test {
protected:
    twtest::TempDir files{"queue-window-files"};
};

// The row's item of the queue's row menu, enabled or not; the menu is closed.
bool RowMenuEnables(WindowUser& user, QAbstractItemView* queue, const std::string& row, const std::string& item)
{
    QMenu* menu = user.ContextMenu(queue, row);
    if (menu == nullptr)
        return false;
    bool enabled = user.Gui([&] {
        for (QAction* action : menu->actions())
            if (twtest::PlainMenuText(action->text()).toStdString() == item)
                return action->isEnabled();
        return false;
    });
    user.Post([menu] { menu->close(); });
    user.WaitFor([&] { return !menu->isVisible(); }, 5000);
    return enabled;
}

TEST_F(QueueWindowOnX, DISABLED_FiguresFollowTheEndAndCancelSelectedStopsOnlyItsRow)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    const std::string remote = twtest::MakeAccountFolder(sshd, "queue-window-" + std::to_string(getpid()), files,
                                                         "small-00.txt", "0");
    ASSERT_FALSE(remote.empty());
    std::vector<std::string> small{"small-00.txt"};
    for (int i = 1; i < 9; ++i) {
        std::string name = "small-0" + std::to_string(i) + ".txt";
        twtest::AddAccountFile(sshd, remote, files, name, std::string(size_t(i) * 100, 's'));
        small.push_back(name);
    }
    // A file the account cannot read fails; a folder is one row.
    ASSERT_EQ(twtest::RunProcess({"cp", files.Write("locked.bin", "no", 0600), remote + "/locked.bin"}).exitCode, 0);
    const std::string folder =
        twtest::MakeAccountFolder(sshd, "queue-window-" + std::to_string(getpid()) + "/set", files, "one.bin",
                                  std::string(300000, '1'));
    twtest::AddAccountFile(sshd, folder, files, "two.bin", std::string(300000, '2'));
    const std::string big(600000, 'b');
    for (const char* name : {"big-1.bin", "big-2.bin", "big-3.bin"})
        twtest::AddAccountFile(sshd, remote, files, name, big);
    twtest::TempDir local("queue-window-local");
    // One transfer at a time, slowly enough to act while they run.
    twtest::PortageRun run("D:\"Transfer Type\"=00000002\n"
                           "S:\"Initial Local Folder\"=" +
                           local.path() + "\n");
    int status = run.Run([&](WindowUser& user) {
        user.Gui([] { GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true); });
        ASSERT_TRUE(user.Connect("sftp://" + sshd.user() + "@127.0.0.1:" + std::to_string(sshd.port()) + remote,
                                 sshd.password(), "big-1.bin"));
        QAbstractItemView* queue = user.Queue();
        ASSERT_NE(queue, nullptr);
        std::vector<std::string> first = small;
        first.push_back("locked.bin");
        first.push_back("set");
        // Two at a time: the folder's files go in child items of its row.
        user.Gui([] { GetGlobalConfig()->SetNumber("Maximum Parallel Transfers", 2); });
        ASSERT_TRUE(user.CopyIntoLocal(first));
        auto ended = [&](const std::string& name) {
            std::string text = user.Cell(queue, remote + "/" + name, kStatus);
            return text == "Finished" || text.rfind("Transfer operation failed", 0) == 0 || text == "Transfer canceled" ||
                   text == "Transfer operation stopped.";
        };
        ASSERT_TRUE(user.WaitFor([&] { return ended("set") && ended("locked.bin") && ended("small-08.txt"); }))
            << user.Cell(queue, remote + "/set", kStatus);
        EXPECT_EQ(user.Cell(queue, remote + "/set", kStatus), "Finished");
        // A failed row names its reason after the status.
        EXPECT_EQ(user.Cell(queue, remote + "/locked.bin", kStatus).rfind("Transfer operation failed: ", 0), 0u)
            << user.Cell(queue, remote + "/locked.bin", kStatus);
        // A finished folder shows how fast it went and nothing left to wait for.
        EXPECT_NE(user.Cell(queue, remote + "/set", kSpeed), "0.00 KB/s");
        EXPECT_NE(user.Cell(queue, remote + "/set", kTimeLeft), "N/A");
        EXPECT_EQ(user.Cell(queue, remote + "/locked.bin", kTimeLeft), "") << "a failed row waits for nothing";
        EXPECT_EQ(twtest::ReadFileContents(local.File("set/two.bin")).size(), 300000u);

        // The next copy's rows are scrolled to, past the eleven rows above.
        user.Gui([] {
            GetGlobalConfig()->SetNumber("Maximum Parallel Transfers", 1);
            GetGlobalConfig()->SetNumber("Bandwidth Limit", 300);
        });
        ASSERT_TRUE(user.CopyIntoLocal({"big-1.bin", "big-2.bin", "big-3.bin"}));
        ASSERT_TRUE(user.WaitFor([&] {
            return user.Cell(queue, remote + "/big-1.bin", kStatus).find("Transferring") != std::string::npos;
        })) << user.Cell(queue, remote + "/big-1.bin", kStatus);
        EXPECT_TRUE(user.Gui([&] {
            QModelIndex last = twtest::WindowUser::RowIndex(queue, remote + "/big-3.bin");
            return queue->viewport()->rect().intersects(queue->visualRect(last));
        })) << "the new rows are out of sight";
        user.Shot(user.Main(), "queue_window_running");

        // While big-1 runs: the row menu still selects and clears finished rows.
        EXPECT_TRUE(RowMenuEnables(user, queue, remote + "/big-3.bin", "Select All"));
        EXPECT_TRUE(RowMenuEnables(user, queue, remote + "/big-3.bin", "Remove Finished"));
        // Cancel Selected on the last, waiting row.
        ASSERT_TRUE(user.ClickRow(queue, remote + "/big-3.bin"));
        QMenu* menu = user.ContextMenu(queue, remote + "/big-3.bin");
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(user.ClickMenuItem(menu, "Cancel Selected"));
        ASSERT_TRUE(user.WaitFor([&] { return ended("big-1.bin") && ended("big-2.bin") && ended("big-3.bin"); },
                                 60000))
            << user.Cell(queue, remote + "/big-2.bin", kStatus);
        EXPECT_EQ(user.Cell(queue, remote + "/big-1.bin", kStatus), "Finished");
        EXPECT_EQ(user.Cell(queue, remote + "/big-2.bin", kStatus), "Finished");
        EXPECT_EQ(user.Cell(queue, remote + "/big-3.bin", kStatus), "Transfer operation stopped.");
        EXPECT_EQ(user.Cell(queue, remote + "/big-3.bin", kTimeLeft), "");
        EXPECT_TRUE(twtest::ReadFileContents(local.File("big-2.bin")) == big);
        EXPECT_NE(access(local.File("big-3.bin").c_str(), F_OK), 0) << "a cancelled waiting row writes nothing";
        // The status texts fit their column.
        EXPECT_TRUE(user.Gui([&] {
            auto* tree = qobject_cast<QTreeView*>(queue);
            QString text = "Transfer operation stopped.";
            return tree->header()->sectionSize(kStatus) >= tree->fontMetrics().horizontalAdvance(text) + 8;
        })) << "the Status column cuts its texts";
        user.Shot(user.Main(), "queue_window_after_cancel");
        user.Gui([] { GetGlobalConfig()->SetNumber("Bandwidth Limit", 0); });
    });
    EXPECT_EQ(status, 0);
    twtest::RunProcess({"rm", "-rf", remote});
}

// A replace question answered No leaves the local file and says so in
// its row.
TEST_F(QueueWindowOnX, DISABLED_AReplaceDeclinedSaysSkipped)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    const std::string remote = twtest::MakeAccountFolder(sshd, "queue-skip-" + std::to_string(getpid()), files,
                                                         "both.txt", "remote copy\n");
    ASSERT_FALSE(remote.empty());
    twtest::TempDir local("queue-skip-local");
    local.Write("both.txt", "local copy\n", 0644);
    twtest::PortageRun run("D:\"Transfer Type\"=00000002\n"
                           "S:\"Initial Local Folder\"=" +
                           local.path() + "\n");
    std::string row;
    int status = run.Run([&](WindowUser& user) {
        user.Gui([] { GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true); });
        ASSERT_TRUE(user.Connect("sftp://" + sshd.user() + "@127.0.0.1:" + std::to_string(sshd.port()) + remote,
                                 sshd.password(), "both.txt"));
        QAbstractItemView* queue = user.Queue();
        ASSERT_NE(queue, nullptr);
        ASSERT_TRUE(user.CopyIntoLocal({"both.txt"}));
        QWidget* question = user.WaitModal("ConfirmOverwriteDialog");
        ASSERT_NE(question, nullptr);
        user.Post([question] {
            question->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::No)->click();
        });
        ASSERT_TRUE(user.WaitFor([&] {
            std::string text = user.Cell(queue, remote + "/both.txt", kStatus);
            return text == "Skipped" || text == "Finished" || text.rfind("Transfer operation failed", 0) == 0;
        })) << user.Cell(queue, remote + "/both.txt", kStatus);
        row = user.Cell(queue, remote + "/both.txt", kStatus);
        user.Shot(user.Main(), "queue_window_skipped");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(row, "Skipped");
    EXPECT_EQ(twtest::ReadFileContents(local.File("both.txt")), "local copy\n");
    twtest::RunProcess({"rm", "-rf", remote});
}

// A copy whose server went away after the listing: while its connection
// waits to try again, the row says which attempt failed and when the next
// one comes.
TEST_F(QueueWindowOnX, DISABLED_ARowWaitingToConnectAgainSaysTheAttemptAndWhenTheNextComes)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    const std::string remote = twtest::MakeAccountFolder(sshd, "queue-retry-" + std::to_string(getpid()), files,
                                                         "gone.txt", "the server went\n");
    ASSERT_FALSE(remote.empty());
    twtest::TempDir local("queue-retry-local");
    twtest::PortageRun run("D:\"Transfer Type\"=00000002\n"
                           "D:\"Retry Attempts\"=00000002\n"
                           "D:\"Retry Delay\"=00000003\n"
                           "S:\"Initial Local Folder\"=" +
                           local.path() + "\n");
    std::vector<std::string> rows;
    int status = run.Run([&](WindowUser& user) {
        user.Gui([] { GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true); });
        ASSERT_TRUE(user.Connect("sftp://" + sshd.user() + "@127.0.0.1:" + std::to_string(sshd.port()) + remote,
                                 sshd.password(), "gone.txt"));
        QAbstractItemView* queue = user.Queue();
        ASSERT_NE(queue, nullptr);
        sshd.Stop();
        ASSERT_TRUE(user.CopyIntoLocal({"gone.txt"}));
        ASSERT_TRUE(user.WaitFor([&] {
            std::string text = user.Cell(queue, remote + "/gone.txt", kStatus);
            if (!text.empty() && (rows.empty() || rows.back() != text))
                rows.push_back(text);
            return text.find("Next attempt in 2 seconds.") != std::string::npos;
        })) << "a row counting down to the next attempt: " << ::testing::PrintToString(rows);
        user.Shot(user.Main(), "queue_window_retry_wait");
        // The attempts run out and the row ends failed.
        EXPECT_TRUE(user.WaitFor([&] {
            return user.Cell(queue, remote + "/gone.txt", kStatus).rfind("Transfer operation failed", 0) == 0;
        })) << user.Cell(queue, remote + "/gone.txt", kStatus);
    });
    EXPECT_EQ(status, 0);
    // The row counts the wait down, second by second.
    const std::string waiting = "Attempt 1 of 3 to connect to 127.0.0.1 failed: Connection refused.  Next attempt in ";
    auto first = std::find(rows.begin(), rows.end(), waiting + "3 seconds.");
    EXPECT_NE(first, rows.end()) << ::testing::PrintToString(rows);
    EXPECT_NE(std::find(first, rows.end(), waiting + "2 seconds."), rows.end()) << ::testing::PrintToString(rows);
    twtest::RunProcess({"rm", "-rf", remote});
}

TEST(QueueWindow, UnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("QueueWindowOnX.DISABLED_*", {"queue_window_running", "queue_window_after_cancel",
                                                                   "queue_window_skipped", "queue_window_retry_wait"});
}

}  // namespace
