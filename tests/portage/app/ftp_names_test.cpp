// A folder on vsftpd whose name holds a blank (and UTF-8) deleted from
// Portage's session window with the list's context menu: the folder and
// what it holds are gone from the server.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <QDialogButtonBox>

#include "options/screenshot_support.h"
#include "portage_window.h"
#include "support/case_names.h"
#include "support/process.h"
#include "support/vsftpd_peer.h"

namespace {

// Makes a folder tree on the server's disk, has the main window delete one folder of it over FTP,
// then looks at the disk again. Two callbacks share the work through stage and boxes: step types
// the address, waits for the listing and opens the context menu, while modal answers the dialogs
// that follow. The run ends when the refreshed list lacks the folder or a message box has
// appeared, and the verdict comes from stat rather than from the window.
struct NameCase {
    const char* name;
    const char* folder;
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.name;
}

class FtpFolderNameOnX : public ::testing::TestWithParam<NameCase> {};

TEST_P(FtpFolderNameOnX, DISABLED_DeleteRemovesTheFolderAndWhatItHolds)
{
    const NameCase& c = GetParam();
    twtest::VsftpdPeer vsftpd;
    TW_START_PEER_OR_SKIP(vsftpd);
    struct passwd* account = getpwnam(vsftpd.user().c_str());
    ASSERT_NE(account, nullptr);
    // The case name and the process id keep runs apart in the shared home: case "blank" in process
    // 4711 gets "/ftp-names-blank-4711".
    const std::string remote = vsftpd.home() + "/ftp-names-" + std::string(c.name) + "-" + std::to_string(getpid());
    const std::string doomed = remote + "/" + c.folder;
    // A folder of the name holding a file and a folder of the same name.
    ASSERT_EQ(twtest::RunProcess({"mkdir", "-p", doomed + "/" + c.folder}).exitCode, 0);
    twtest::TempDir scratch("ftp-names");
    ASSERT_EQ(twtest::RunProcess({"cp", scratch.Write("in.txt", "in\n"), doomed + "/in.txt"}).exitCode, 0);
    ASSERT_EQ(twtest::RunProcess({"touch", remote + "/kept.txt"}).exitCode, 0);
    // The test's own user made these entries, but the FTP session works as the account, which
    // needs write permission in each folder to delete what is in it.
    ASSERT_EQ(twtest::RunProcess({"chown", "-R", vsftpd.user(), remote}).exitCode, 0);

    twtest::PortageWindow portage(std::string("ftp-names-") + c.name);
    std::vector<std::string> boxes;
    portage.modal = [&](QWidget* shown) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        if (shown->objectName() == "RemoveDialog") {
            std::string picture = std::string("ftp_names_confirm_") + c.name;
            // The click waits for the next turn of the event loop, after this callback has
            // returned. The picture's name is captured by value because the local is gone by then,
            // and with the dialog as context the timer is dropped if the dialog dies first.
            QTimer::singleShot(0, shown, [shown, picture] {
                twtest::SaveScreenshot(shown, picture);
                QTest::mouseClick(shown->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            });
            return true;
        }
        if (box == nullptr)
            return false;
        boxes.push_back(box->text().toStdString());
        // A question is answered yes; any other box is acknowledged.
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        QTest::mouseClick(yes ? yes : box->button(QMessageBox::Ok), Qt::LeftButton);
        return true;
    };
    int stage = 0;
    const QString folder = QString::fromUtf8(c.folder);
    portage.step = [&](MainFrame* main) {
        QAbstractItemView* list = twtest::FileList(twtest::VisibleFrame(main, "SessionExplorerFrame"));
        if (stage == 0) {
            main->resize(1000, 700);
            // In an FTP address %2F after the slash makes the path absolute. It stands for the
            // slash that substr(1) drops, so "/srv/x" is typed as "/%2Fsrv/x".
            twtest::TypeIntoConnectBar(main, "ftp://" + vsftpd.user() + ":" + vsftpd.password() + "@127.0.0.1:" +
                                                 std::to_string(vsftpd.port()) + "/%2F" + remote.substr(1));
            stage = 1;
            return false;
        }
        if (stage == 1) {
            if (!twtest::RowNamed(list, "kept.txt").isValid() || !twtest::StopIsOff(main))
                return false;
            // Set before the click, so that the choice is already there when the menu opens.
            portage.menuChoices = {"Delete"};
            EXPECT_TRUE(twtest::RightClickInList(list, folder));
            stage = 2;
            return false;
        }
        // Done when the list shows the folder gone once refreshed, or a box
        // said why not.
        bool refreshed = list != nullptr && twtest::RowNamed(list, "kept.txt").isValid() &&
                         !twtest::RowNamed(list, folder).isValid() && twtest::StopIsOff(main);
        // A list that is empty while it reloads lacks the folder too, hence the demand for
        // kept.txt and an idle Stop.
        if (!refreshed && boxes.empty())
            return false;
        twtest::SaveScreenshot(main, std::string("ftp_names_deleted_") + c.name);
        return true;
    };
    portage.limitMs = 60000;
    EXPECT_EQ(portage.Run(), 0);

    struct stat gone;
    EXPECT_NE(stat(doomed.c_str(), &gone), 0) << ::testing::PrintToString(boxes);
    // The neighbour must survive: the delete may take the folder but not its parent's other
    // entries.
    EXPECT_EQ(stat((remote + "/kept.txt").c_str(), &gone), 0);
    twtest::RunProcess({"rm", "-rf", remote});
}

// The first field ends up in folder and picture names, so it has no blanks; only the second
// carries the difficult characters.
const NameCase kNameCases[] = {
    {"blank", "space dir"},
    {"blank_and_utf8", "up folder \xc3\xbc"},
};

INSTANTIATE_TEST_SUITE_P(Portage, FtpFolderNameOnX, ::testing::ValuesIn(kNameCases), twtest::NameOfCase());

TEST(FtpFolderNames, UnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("Portage/FtpFolderNameOnX.DISABLED_*", {"ftp_names_deleted_blank"});
}

}  // namespace
