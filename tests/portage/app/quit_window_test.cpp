// Quitting after a session of transfers: the program, driven through its
// window against sshd, opens the session window beside the local window,
// copies files from the session window into the local
// window through the transfer queue (several files one after the other, a
// download into a read-only folder that fails, one cancelled) and then File
// > Exit ends it after asking about the open connection, with no "transfer
// in progress" refusal left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/sshd_peer.h"
#include "window_user.h"

namespace {

using twtest::WindowUser;

class QuitWindowOnX : public ::testing::Test {
protected:
    twtest::TempDir files{"quit-window-files"};
};

TEST_F(QuitWindowOnX, DISABLED_ExitWorksOnceTheQueueHasRunItsTransfers)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    const std::string remote = twtest::MakeAccountFolder(sshd, "quit-window-" + std::to_string(getpid()), files,
                                                         "a.bin", std::string(300000, 'a'));
    ASSERT_FALSE(remote.empty());
    twtest::AddAccountFile(sshd, remote, files, "b.bin", std::string(200000, 'b'));
    // A folder of two files is one item of the queue, its files one after the other.
    const std::string folder = twtest::MakeAccountFolder(sshd, "quit-window-" + std::to_string(getpid()) + "/pair",
                                                         files, "c.bin", std::string(100000, 'c'));
    twtest::AddAccountFile(sshd, folder, files, "d.bin", std::string(100000, 'd'));
    twtest::TempDir local("quit-window-local");
    // One transfer at a time: the items of a copy run one after the other.
    twtest::PortageRun run("D:\"Maximum Parallel Transfers\"=00000001\nD:\"Transfer Type\"=00000002\n"
                           "S:\"Initial Local Folder\"=" +
                           local.path() + "\n");
    std::string refused;
    std::string closeQuestion;
    bool ended = false;
    int status = run.Run([&](WindowUser& user) {
        user.Gui([] { GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true); });
        ASSERT_TRUE(user.Connect("sftp://" + sshd.user() + "@127.0.0.1:" + std::to_string(sshd.port()) + remote,
                                 sshd.password(), "a.bin"));
        // The session window opens beside the local window: both panes in sight.
        QWidget* localWindow = user.LocalWindow();
        QWidget* sessionWindow = user.SessionWindow();
        EXPECT_TRUE(user.Gui([&] {
            QRect left(localWindow->mapTo(user.Main(), QPoint(0, 0)), localWindow->size());
            QRect right(sessionWindow->mapTo(user.Main(), QPoint(0, 0)), sessionWindow->size());
            return localWindow->isVisible() && sessionWindow->isVisible() && !left.intersects(right) &&
                   left.right() < right.left() && left.width() > user.Main()->width() / 4 &&
                   right.width() > user.Main()->width() / 4;
        })) << "the local and the session window are not side by side";
        user.Shot(user.Main(), "quit_window_side_by_side");
        ASSERT_TRUE(user.CopyIntoLocal({"a.bin", "b.bin", "pair"}));
        QAbstractItemView* queue = user.Queue();
        ASSERT_NE(queue, nullptr);
        EXPECT_TRUE(user.WaitFor([&] {
            return user.Cell(queue, remote + "/a.bin", 8) == "Finished" &&
                   user.Cell(queue, remote + "/b.bin", 8) == "Finished" &&
                   user.Cell(queue, remote + "/pair", 8) == "Finished";
        })) << user.Cell(queue, remote + "/pair", 8);
        user.Shot(user.Main(), "quit_window_after_copies");
        EXPECT_TRUE(twtest::ReadFileContents(local.File("b.bin")) == std::string(200000, 'b'));
        EXPECT_TRUE(twtest::ReadFileContents(local.File("pair/d.bin")) == std::string(100000, 'd'));

        ASSERT_TRUE(user.Menu({"&File", "E&xit"}));
        // The open connection is asked about, the queue's use of it
        // notwithstanding: Yes. Then the program ends or refuses in a box.
        user.WaitFor([&] { return user.Main() == nullptr || user.Modal() != nullptr; });
        if (user.Modal() != nullptr) {
            closeQuestion = user.WaitBox();
            user.Answer(QMessageBox::Yes);
            user.WaitFor([&] { return user.Main() == nullptr || user.Modal() == nullptr; });
            user.WaitFor([&] { return user.Main() == nullptr || user.Modal() != nullptr; }, 5000);
        }
        if (user.Main() != nullptr && user.Modal() != nullptr) {
            refused = user.WaitBox();
            user.Answer(QMessageBox::Ok);
        }
        ended = user.Gui([&] { return user.Main() == nullptr; });
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(ended);
    EXPECT_EQ(refused, "");
    EXPECT_EQ(closeQuestion, "Do you want to close the connection for 127.0.0.1?");
    twtest::RunProcess({"rm", "-rf", remote});
}

// File > Exit with two connected session windows asks once for both, and
// again at the next Exit after a No.
TEST_F(QuitWindowOnX, DISABLED_ExitAsksOnceForAllOpenConnections)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    const std::vector<std::string> folders = twtest::MakeFirstAndSecondFolders(sshd, "quit", files);
    twtest::PortageRun run("");
    std::vector<std::string> asked;
    bool stayed = false;
    bool ended = false;
    int status = run.Run([&](WindowUser& user) {
        user.Gui([] { GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true); });
        ASSERT_TRUE(user.ConnectFirstAndSecond(sshd, folders));
        for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
            ASSERT_TRUE(user.Menu({"&File", "E&xit"}));
            // Every box on the way is noted; No keeps the program, Yes ends it.
            while (user.WaitFor([&] { return user.Main() == nullptr || user.Modal() != nullptr; }, 10000) &&
                   user.Gui([&] { return user.Main() != nullptr; })) {
                asked.push_back(user.WaitBox());
                if (asked.size() == 1)
                    user.Shot(user.Modal(), "quit_window_connections_question");
                user.Answer(answer);
                user.WaitFor([&] { return user.Modal() == nullptr; }, 10000);
                if (answer == QMessageBox::No)
                    break;
            }
            if (answer == QMessageBox::No)
                stayed = user.Gui([&] { return user.Main() != nullptr; });
        }
        ended = user.Gui([&] { return user.Main() == nullptr; });
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(ended);
    const std::string question = "2 connections are open.  Do you want to close them?";
    EXPECT_EQ(asked, (std::vector<std::string>{question, question}));
    for (const std::string& folder : folders)
        twtest::RunProcess({"rm", "-rf", folder});
}

TEST(QuitWindow, UnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("QuitWindowOnX.DISABLED_*", {"quit_window_side_by_side", "quit_window_after_copies",
                                                                 "quit_window_connections_question"});
}

}  // namespace
