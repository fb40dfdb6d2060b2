// Editing a remote file as a user does, with the default settings (no cache
// folder chosen): a double click on a text file in the session window opens
// it in the file type's editor (here a script that appends a line and
// exits) from the cache, and the save goes back to the server, over SFTP
// to sshd and FTP to vsftpd. A cache folder chosen later is the one used.
#include <gtest/gtest.h>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "config/model/file_types.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "support/vsftpd_peer.h"
#include "window_user.h"

namespace {

using twtest::WindowUser;

struct EditCase {
    const char* name;
    bool ftp;
};

void PrintTo(const EditCase& c, std::ostream* out)
{
    *out << c.name;
}

class RemoteEditWindowOnX : public ::testing::TestWithParam<EditCase> {
protected:
    twtest::TempDir files{"remote-edit-files"};
};

// Files of `folder`, without the dot entries.
int CountFiles(const std::string& folder)
{
    int count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(dir);
    }
    return count;
}

TEST_P(RemoteEditWindowOnX, DISABLED_ADoubleClickedTextFileIsEditedAndSavedBack)
{
    const EditCase& c = GetParam();
    twtest::SshdPeer sshd;
    twtest::VsftpdPeer vsftpd;
    if (c.ftp) {
        TW_START_PEER_OR_SKIP(vsftpd);
    } else {
        TW_START_PEER_OR_SKIP(sshd);
    }
    std::string user = c.ftp ? vsftpd.user() : sshd.user();
    std::string password = c.ftp ? vsftpd.password() : sshd.password();
    if (password.empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    struct passwd* account = getpwnam(user.c_str());
    ASSERT_NE(account, nullptr);
    const std::string remote = std::string(account->pw_dir) + "/remote-edit-" + std::to_string(getpid()) + c.name;
    ASSERT_EQ(mkdir(remote.c_str(), 0755), 0);
    chown(remote.c_str(), account->pw_uid, account->pw_gid);
    for (const char* name : {"notes.txt", "later.txt"}) {
        std::string path = remote + "/" + name;
        ASSERT_EQ(twtest::RunProcess({"cp", files.Write(name, "first line\n", 0644), path}).exitCode, 0);
        chown(path.c_str(), account->pw_uid, account->pw_gid);
    }
    // The editor appends a line to the file it is given and exits.
    const std::string editor = files.Write("editor.sh", "#!/bin/sh\necho \"edited in the editor\" >> \"$1\"\n", 0755);
    twtest::TempDir chosenCache("remote-edit-cache");
    twtest::PortageRun run("D:\"Transfer Type\"=00000002\n");
    int status = run.Run([&](WindowUser& window) {
        window.Gui([&] {
            GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
            VFileTypeManager* types = window.app()->GetFileTypeManager();
            VFileTypeDefinition text;
            text.SetName("Edited Text");
            text.m_extensions.Add(VString("txt"));
            text.m_openCommand = editor.c_str();
            text.m_openAction = kFileTypeOpen;
            text.m_transferType = kFileTypeBinary;
            VReportMessageParams report;
            types->Add(text, report);
        });
        std::string address = std::string(c.ftp ? "ftp" : "sftp") + "://" + user + "@127.0.0.1:" +
                              std::to_string(c.ftp ? vsftpd.port() : sshd.port()) + remote;
        ASSERT_TRUE(window.Connect(address, password, "notes.txt"));
        QAbstractItemView* list = window.FileList(window.SessionWindow());
        ASSERT_NE(list, nullptr);
        // Every question on the way (an upload to confirm) is answered Yes.
        auto saved = [&](const std::string& name) {
            return twtest::ReadFileContents(remote + "/" + name) == "first line\nedited in the editor\n";
        };
        auto editUntilSaved = [&](const std::string& name) {
            // The list may be listing the folder again after the last save.
            EXPECT_TRUE(window.WaitFor([&] { return window.ShowsRow(list, name); }, 10000)) << name;
            EXPECT_TRUE(window.DoubleClickRow(list, name));
            return window.WaitFor(
                [&] {
                    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                        ADD_FAILURE() << box->text().toStdString();
                        QTimer::singleShot(0, box, [box] { box->close(); });
                    } else if (QWidget* modal = QApplication::activeModalWidget()) {
                        if (!modal->property("tw_seen").toBool()) {
                            modal->setProperty("tw_seen", true);
                            twtest::SaveScreenshot(modal, std::string("remote_edit_question_") + c.name);
                            QTimer::singleShot(0, modal, [modal] { QTest::keyClick(modal, Qt::Key_Return); });
                        }
                    }
                    return saved(name);
                },
                30000);
        };
        // The list is read again once the upload has ended, and shows the
        // new size: the edit is settled and leaves no copy at exit.
        const std::string editedSize = std::to_string(std::string("first line\nedited in the editor\n").size());
        auto listedEdited = [&](const std::string& name) {
            return window.WaitFor([&] { return window.Cell(list, name, 1) == editedSize; }, 20000);
        };
        EXPECT_TRUE(editUntilSaved("notes.txt")) << twtest::ReadFileContents(remote + "/notes.txt");
        EXPECT_TRUE(listedEdited("notes.txt")) << window.Cell(list, "notes.txt", 1);
        window.Shot(window.Main(), std::string("remote_edit_after_save_") + c.name);

        // A cache folder chosen in the options is the one the next edit uses.
        window.Gui([&] { GetGlobalConfig()->SetText("Cache Directory", chosenCache.path().c_str()); });
        EXPECT_TRUE(editUntilSaved("later.txt")) << twtest::ReadFileContents(remote + "/later.txt");
        EXPECT_TRUE(listedEdited("later.txt")) << window.Cell(list, "later.txt", 1);
        EXPECT_EQ(CountFiles(chosenCache.path()), 1) << "the chosen cache folder was not used";

    });
    EXPECT_EQ(status, 0);
    twtest::RunProcess({"rm", "-rf", remote});
}

const EditCase kEditCases[] = {{"SFTP", false}, {"FTP", true}};

INSTANTIATE_TEST_SUITE_P(Over, RemoteEditWindowOnX, ::testing::ValuesIn(kEditCases),
                         [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(RemoteEditWindow, UnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("Over/RemoteEditWindowOnX.DISABLED_*",
                                    {"remote_edit_after_save_SFTP", "remote_edit_after_save_FTP"});
}

}  // namespace
