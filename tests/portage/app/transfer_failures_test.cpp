// Transfers and folder changes that fail in Portage's session window over
// SFTP, as a user starts them (the lists' context menus, a double click):
// a download into a full or a read-only local folder, an upload into a
// server folder the account may not write, a folder the account may not
// enter, a download from a server that stops answering after the login;
// over FTP, a download and a folder's listing whose data connections stall.
// Each failure the window shows names the reason the engine had, and the
// queue's Status column is wide enough for the text it shows; after a stall
// the window still opens a folder, and a partial download is not dated as
// its source.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QHeaderView>
#include <QMdiSubWindow>
#include <QTreeView>

#include <atomic>
#include <cmath>
#include <ctime>
#include <string>

#include "options/screenshot_support.h"
#include "portage/transfers/transfer_queue_frame.h"
#include "portage/transfers/transfer_queue_view.h"
#include "widgets/mdi/client_area.h"
#include "portage_window.h"
#include "ssh/settings/ssh2_global_config.h"
#include "config/model/config_folder.h"
#include "support/case_names.h"
#include "support/process.h"
#include "support/small_mount.h"
#include "support/scripted_ftp_server.h"
#include "support/sshd_peer.h"

namespace {

using twtest::SmallMount;

enum class Failure {
    kFullLocalFolder,
    kReadOnlyLocalFolder,
    kUnwritableServerFolder,
    kUnenterableServerFolder,
    kStallingServer,
    kStallingFtpDownload,
    kStallingFtpListing
};

struct FailureCase {
    const char* name;
    Failure failure;
    const char* reason;   // for a stall, what follows "No answer from HOST:PORT within N seconds "
    // The status a lost connection's log line names, in brackets; null: none is lost.
    const char* lostStatus = nullptr;
};

// The idle time-out set for the stalling server, in seconds.
const int kStallTimeout = 2;

const size_t kFetchSize = 256 * 1024;
// When the FTP server's file was last changed: its MDTM, 2026-12-01 10:00 UTC.
const time_t kFetchStamp = 1796119200;

// A folder of the FTP server below, from the session's folder and a
// command's argument.
std::string FtpFolder(const std::string& cwd, const std::string& argument)
{
    if (argument.empty() || argument == ".")
        return cwd;
    if (argument[0] == '/')
        return argument.size() > 1 && argument.back() == '/' ? argument.substr(0, argument.size() - 1) : argument;
    if (argument == "..")
        return "/";
    return (cwd == "/" ? "" : cwd) + "/" + argument;
}

// An FTP server with "/fetch.bin", a month old, and the folders "/quiet"
// and "/later" (holding "after.txt"). A RETR's data connection sends a
// quarter of the file and then nothing; while `quietListing`, so does the
// LIST of "/quiet" before its first byte, once.
void ServeStallingFtp(twtest::FtpSession& s, const std::string& line, std::atomic<bool>& quietListing)
{
    std::string verb = line.substr(0, line.find(' '));
    std::string argument = line.size() > verb.size() ? line.substr(verb.size() + 1) : std::string();
    // LIST's options come before its path.
    if (verb == "LIST" && !argument.empty() && argument[0] == '-')
        argument = argument.find(' ') == std::string::npos ? std::string() : argument.substr(argument.find(' ') + 1);
    std::string& cwd = s.state["cwd"];
    if (cwd.empty())
        cwd = "/";
    const std::string folder = FtpFolder(cwd, argument);
    const std::string stamp = " Dec  1 10:00 ";
    if (verb == "PASV") {
        s.ReplyPassive();
    } else if (verb == "PWD") {
        s.Reply("257 \"" + cwd + "\" is the current directory");
    } else if (verb == "CWD" || verb == "CDUP") {
        std::string to = verb == "CDUP" ? "/" : folder;
        bool known = to == "/" || to == "/quiet" || to == "/later";
        if (known)
            cwd = to;
        s.Reply(known ? "250 OK" : "550 No such directory");
    } else if (verb == "LIST" && folder == "/quiet" && quietListing.exchange(false)) {
        s.Reply("150 Here comes the directory listing");
        s.OpenData(false);
    } else if (verb == "LIST") {
        std::string listing;
        if (folder == "/")
            listing = "drwxr-xr-x 2 u g 4096" + stamp + "quiet\r\ndrwxr-xr-x 2 u g 4096" + stamp +
                      "later\r\n-rw-r--r-- 1 u g " + std::to_string(kFetchSize) + stamp + "fetch.bin\r\n";
        else if (folder == "/later")
            listing = "-rw-r--r-- 1 u g 6" + stamp + "after.txt\r\n";
        s.SendOverData(listing);
    } else if (verb == "SIZE" && folder == "/fetch.bin") {
        s.Reply("213 " + std::to_string(kFetchSize));
    } else if (verb == "MDTM" && folder == "/fetch.bin") {
        s.Reply("213 20261201100000");
    } else if (verb == "RETR" && folder == "/fetch.bin") {
        s.Reply("150 Opening BINARY mode data connection");
        if (s.OpenData(false))
            s.SendData(std::string(kFetchSize / 4, 'f'));
    } else {
        twtest::AnswerLoggedInSteps(s, line);
    }
}

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

// The queue's list and the model column of its Status; -1 without them.
int StatusColumn(MainFrame* main, QAbstractItemView** view)
{
    *view = main->Queue() ? main->Queue()->GetView() : nullptr;
    QAbstractItemModel* model = *view ? (*view)->model() : nullptr;
    for (int column = 0; model && column < model->columnCount(); ++column)
        if (model->headerData(column, Qt::Horizontal).toString() == "Status")
            return column;
    return -1;
}

// The status texts of the queue's rows.
std::vector<std::string> QueueStatuses(MainFrame* main)
{
    std::vector<std::string> texts;
    QAbstractItemView* view = nullptr;
    int status = StatusColumn(main, &view);
    for (int row = 0; status >= 0 && row < view->model()->rowCount(); ++row)
        texts.push_back(view->model()->data(view->model()->index(row, status)).toString().toStdString());
    return texts;
}

// The rows of the queue whose Status column cuts their text.
std::vector<std::string> CutStatuses(MainFrame* main)
{
    std::vector<std::string> cut;
    QAbstractItemView* view = nullptr;
    int status = StatusColumn(main, &view);
    auto* tree = qobject_cast<QTreeView*>(view);
    for (int row = 0; tree && status >= 0 && row < tree->model()->rowCount(); ++row) {
        QString text = tree->model()->data(tree->model()->index(row, status)).toString();
        // The cell's own margins take a few pixels on either side.
        if (tree->header()->sectionSize(status) < tree->fontMetrics().horizontalAdvance(text) + 8)
            cut.push_back(text.toStdString());
    }
    return cut;
}

// The queue scrolled to the first row's status, as a user scrolls to read it.
void ShowFirstStatus(MainFrame* main)
{
    QAbstractItemView* view = nullptr;
    int status = StatusColumn(main, &view);
    if (status >= 0 && view->model()->rowCount() > 0)
        view->scrollTo(view->model()->index(0, status));
}

class TransferFailuresOnX : public ::testing::TestWithParam<FailureCase> {};

TEST_P(TransferFailuresOnX, DISABLED_TheWindowNamesTheReason)
{
    const FailureCase& c = GetParam();
    const bool ftp = c.failure == Failure::kStallingFtpDownload || c.failure == Failure::kStallingFtpListing;
    const bool stall = ftp || c.failure == Failure::kStallingServer;
    const bool listing = c.failure == Failure::kStallingFtpListing;
    std::atomic<bool> quietListing{listing};
    twtest::ScriptedFtpServer ftpServer(
        [&quietListing](twtest::FtpSession& s, const std::string& line) { ServeStallingFtp(s, line, quietListing); });
    twtest::SshdOptions options;
    if (c.failure == Failure::kStallingServer)
        options.subsystems = {{"sftp", twtest::ScriptedSftpServerCommand("--fault silent-read")}};
    twtest::SshdPeer sshd(options);
    twtest::TempDir scratch("transfer-failures");
    std::string remote;
    if (ftp) {
        ASSERT_TRUE(ftpServer.Start());
    } else {
        TW_START_PEER_OR_SKIP(sshd);
        if (sshd.password().empty())
            TW_SKIP_WITHOUT_PEER("the password account needs root");
        remote = twtest::MakeAccountFolder(sshd,
                                           std::string("transfer-failures-") + c.name + "-" + std::to_string(getpid()),
                                           scratch, "fetch.bin", std::string(kFetchSize, 'f'));
        ASSERT_FALSE(remote.empty());
        // Folders of root's that the account may not write, or not enter.
        ASSERT_EQ(mkdir((remote + "/locked").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((remote + "/noaccess").c_str(), 0700), 0);
        ASSERT_EQ(twtest::RunProcess({"cp", scratch.Write("root.txt", "r\n"), remote + "/locked/root.txt"}).exitCode,
                  0);
    }
    const int port = ftp ? ftpServer.port() : sshd.port();

    SmallMount mounted(scratch.File("mounted"));
    std::string localFolder = scratch.path() + "/local";
    mkdir(localFolder.c_str(), 0755);
    scratch.Write("local/up.txt", "to the server\n");
    if (c.failure == Failure::kFullLocalFolder || c.failure == Failure::kReadOnlyLocalFolder) {
        if (!mounted.Mount("64k")) {
            TW_SKIP_WITHOUT_PEER("a tmpfs cannot be mounted: " << strerror(errno));
        }
        if (c.failure == Failure::kReadOnlyLocalFolder) {
            ASSERT_TRUE(mounted.MakeReadOnly()) << strerror(errno);
        }
        localFolder = mounted.path();
    }
    const bool upload = c.failure == Failure::kUnwritableServerFolder;

    twtest::PortageWindow portage(std::string("transfer-failures-") + c.name);
    portage.folder.Write("Global.ini", "D:\"Show Connect Dialog\"=00000000\n"
                                       "D:\"Transfer Type\"=00000002\n"
                                       "D:\"Retry Attempts\"=00000000\n" +
                                           (stall ? twtest::Dword("Connection Idle Timeout", kStallTimeout)
                                                  : std::string()) +
                                           // A later connection goes on with the user's command.
                                           (ftp ? twtest::Dword("Prompt to Resume on Connect", 0) : std::string()) +
                                           "S:\"Initial Local Folder\"=" + localFolder + "\n");
    std::vector<std::string> boxes;
    std::vector<std::string> statuses;
    std::vector<std::string> pane;
    std::vector<std::string> cut;
    int stage = 0;
    portage.modal = [&](QWidget* shown) {
        auto* message = qobject_cast<QMessageBox*>(shown);
        if (message == nullptr)
            return false;
        boxes.push_back(message->text().toStdString());
        twtest::SaveScreenshot(message, std::string("transfer_failure_box_") + c.name);
        QTest::keyClick(message, Qt::Key_Return);
        return true;
    };
    auto done = [&](MainFrame* main) {
        pane = twtest::LogPaneLines(main);
        statuses = QueueStatuses(main);
        cut = CutStatuses(main);
        // A listing's failure has no row.
        if (listing)
            return !boxes.empty() || twtest::AnyLineHas(pane, "No answer from");
        for (const std::string& status : statuses)
            if (status.find("failed") != std::string::npos)
                return true;
        // A lost connection may be told in a box before its row ends.
        return !boxes.empty() && !stall;
    };
    portage.step = [&](MainFrame* main) {
        QAbstractItemView* session = twtest::FileList(twtest::VisibleFrame(main, "SessionExplorerFrame"));
        QAbstractItemView* local = twtest::FileList(twtest::VisibleFrame(main, "LocalExplorerFrame"));
        switch (stage) {
        case 0:
            main->resize(1100, 800);
            GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
            if (ftp)
                twtest::TypeIntoConnectBar(main, "ftp://u:pw@127.0.0.1:" + std::to_string(port) + "/");
            else
                twtest::TypeIntoConnectBar(main, "sftp://" + sshd.user() + ":" + sshd.password() + "@127.0.0.1:" +
                                                     std::to_string(port) + remote + (upload ? "/locked" : ""));
            stage = 1;
            return false;
        case 1:
            if (!twtest::RowNamed(session, upload ? "root.txt" : "fetch.bin").isValid())
                return false;
            // An FTP session window takes commands once its listing is over.
            if (ftp && !twtest::StopIsOff(main))
                return false;
            stage = 2;
            if (c.failure == Failure::kUnenterableServerFolder || listing) {
                EXPECT_TRUE(twtest::DoubleClickRow(session, listing ? "quiet" : "noaccess"));
                stage = 4;
                return false;
            }
            // Copy in one list, Paste in the other.
            portage.menuChoices = {"Copy", "Paste"};
            if (upload) {
                // The local list shows the user's file by then.
                main->Area()->ActivateSubWindow(qobject_cast<QMdiSubWindow*>(twtest::VisibleFrame(main, "LocalExplorerFrame")));
                EXPECT_TRUE(twtest::RightClickInList(local, "up.txt"));
            } else {
                EXPECT_TRUE(twtest::RightClickInList(session, "fetch.bin"));
            }
            return false;
        case 2:
            if (upload) {
                main->Area()->ActivateSubWindow(
                    qobject_cast<QMdiSubWindow*>(twtest::VisibleFrame(main, "SessionExplorerFrame")));
                EXPECT_TRUE(twtest::RightClickInList(session, QString()));
            } else {
                main->Area()->ActivateSubWindow(
                    qobject_cast<QMdiSubWindow*>(twtest::VisibleFrame(main, "LocalExplorerFrame")));
                EXPECT_TRUE(twtest::RightClickInList(local, QString()));
            }
            stage = 4;
            return false;
        case 4:
            if (!done(main))
                return false;
            ShowFirstStatus(main);
            twtest::SaveScreenshot(main, std::string("transfer_failure_window_") + c.name);
            if (!ftp)
                return true;
            stage = 5;
            return false;
        case 5:
            if (!twtest::StopIsOff(main))
                return false;
            // The session window still does what it is asked after a stall:
            // back up from a folder whose listing stalled, then into another.
            if (listing) {
                EXPECT_TRUE(twtest::DoubleClickRow(session, "..")) << "the session window lists no \"..\"";
            }
            stage = 6;
            return false;
        case 6:
            if (!twtest::RowNamed(session, "later").isValid() || !twtest::StopIsOff(main))
                return false;
            EXPECT_TRUE(twtest::DoubleClickRow(session, "later"));
            stage = 7;
            return false;
        default:
            if (!twtest::RowNamed(session, "after.txt").isValid())
                return false;
            twtest::SaveScreenshot(main, std::string("transfer_failure_later_") + c.name);
            return true;
        }
    };
    portage.limitMs = 60000;
    EXPECT_EQ(portage.Run(), 0);
    if (!remote.empty())
        twtest::RunProcess({"rm", "-rf", remote});

    std::string reason = c.reason;
    if (stall)
        reason = "No answer from 127.0.0.1:" + std::to_string(port) + " within " + std::to_string(kStallTimeout) +
                 " seconds " + reason;
    std::string shown = ::testing::PrintToString(boxes) + ::testing::PrintToString(statuses);
    EXPECT_NE(shown.find(reason), std::string::npos) << shown << ::testing::PrintToString(portage.met);
    std::string paneText;
    for (const std::string& line : pane)
        paneText += line + "\n";
    // The engine's own line of a listing names the attempt before the stop.
    EXPECT_TRUE(twtest::AnyLineHas(pane, listing ? reason.substr(0, reason.size() - 1) : reason)) << paneText;
    // A lost connection's line names its status in words, not a bare number.
    for (const std::string& line : pane) {
        size_t at = line.find("terminated abnormally (");
        if (at != std::string::npos) {
            EXPECT_EQ(line.compare(at + 23, 2, "0x"), 0) << line;
        }
    }
    if (c.lostStatus) {
        EXPECT_TRUE(twtest::AnyLineHas(pane, std::string("terminated abnormally (") + c.lostStatus + ").")) << paneText;
    }
    EXPECT_TRUE(cut.empty()) << "the Status column cuts " << ::testing::PrintToString(cut);
    if (c.failure == Failure::kStallingFtpDownload) {
        // What came before the stall may stay, never dated as the source
        // (a day either way for the server's zone).
        struct stat partial;
        if (stat((localFolder + "/fetch.bin").c_str(), &partial) == 0) {
            EXPECT_LT(partial.st_size, off_t(kFetchSize));
            EXPECT_GT(std::abs(double(partial.st_mtime) - double(kFetchStamp)), 86400.0)
                << "the partial download is dated as its source";
        }
    }
}

const FailureCase kFailureCases[] = {
    {"download_into_full_folder", Failure::kFullLocalFolder, "No space left on device"},
    {"download_into_read_only_folder", Failure::kReadOnlyLocalFolder, "Read-only file system"},
    {"upload_into_unwritable_folder", Failure::kUnwritableServerFolder, "Permission denied"},
    {"enter_unenterable_folder", Failure::kUnenterableServerFolder, "Permission denied"},
    {"download_from_stalling_server", Failure::kStallingServer, "to the SFTP request READ.",
     "0xE13D0142: The server did not answer in time"},
    {"ftp_download_from_stalling_server", Failure::kStallingFtpDownload, "on the data connection of RETR.",
     "0xE13D004B: Connection closed due to timeout"},
    {"ftp_listing_from_stalling_server", Failure::kStallingFtpListing, "on the data connection of LIST."},
};

INSTANTIATE_TEST_SUITE_P(Portage, TransferFailuresOnX, ::testing::ValuesIn(kFailureCases), twtest::NameOfCase());

// In two programs, each within its time on a loaded machine: the stalling
// servers' cases wait out their timeouts.
TEST(TransferFailures, FolderFailuresUnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("Portage/TransferFailuresOnX.DISABLED_*/download_into_*:"
                                    "Portage/TransferFailuresOnX.DISABLED_*/upload_*:"
                                    "Portage/TransferFailuresOnX.DISABLED_*/enter_*",
                                    {"transfer_failure_window_download_into_full_folder",
                                     "transfer_failure_box_enter_unenterable_folder"});
}

TEST(TransferFailures, StallingServersUnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("Portage/TransferFailuresOnX.DISABLED_*/*stalling_server",
                                    {"transfer_failure_window_download_from_stalling_server",
                                     "transfer_failure_window_ftp_download_from_stalling_server",
                                     "transfer_failure_window_ftp_listing_from_stalling_server"});
}

}  // namespace
