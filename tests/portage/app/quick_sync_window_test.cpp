// Quick Synchronize as a user runs it from a session window against sshd:
// it opens among the main window's windows, its toolbar's commands all in
// sight in its half of the window, on the session window's login
// (one password for the whole run), asks about the one file that is there
// on both sides, naming its real size with Yes as the default answer, and
// the session window then lists what the run uploaded. Its properties
// dialog says why it stays open when no session is chosen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QTreeView>

#include <algorithm>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/sshd_peer.h"
#include "window_user.h"

namespace {

using twtest::WindowUser;

const int kMirrorBoth = 2;

class QuickSyncWindowOnX : public ::testing::Test {
protected:
    twtest::TempDir files{"quick-sync-files"};
};

// Tools > Quick Synchronize; its properties dialog, or null.
QWidget* OpenQuickSynchronize(WindowUser& user)
{
    if (!user.Menu({"&Tools", "&Quick Synchronize..."}))
        return nullptr;
    return user.WaitModal("SynchronizeSessionPropertiesDialog");
}

void PressOk(WindowUser& user, QWidget* dialog)
{
    user.Post([dialog] { dialog->findChild<QDialogButtonBox*>("pbtnbox")->button(QDialogButtonBox::Ok)->click(); });
}

// The texts of the labels of a dialog, one a line.
std::string LabelTexts(WindowUser& user, QWidget* dialog)
{
    return user.Gui([&] {
        std::string texts;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->isVisible())
                texts += label->text().toStdString() + "\n";
        return texts;
    });
}

TEST_F(QuickSyncWindowOnX, DISABLED_ItRunsInTheMainWindowOnTheSessionsLoginAndAsksOnlyAboutRealFiles)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    const std::string remote = twtest::MakeAccountFolder(sshd, "quick-sync-" + std::to_string(getpid()), files,
                                                         "a.txt", "remote a\n");
    twtest::TempDir local("quick-sync-local");
    // a.txt is on both sides, newer on the server; b.txt only here.
    ASSERT_EQ(twtest::RunProcess({"touch", "-d", "2020-01-01 12:00", local.Write("a.txt", "0123456789", 0644)})
                  .exitCode,
              0);
    local.Write("b.txt", "local b\n", 0644);
    twtest::PortageRun run("D:\"Transfer Type\"=00000002\nS:\"Initial Local Folder\"=" + local.path() + "\n");
    int passwords = 0;
    std::vector<std::string> questions;
    int status = run.Run([&](WindowUser& user) {
        user.Gui([] { GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true); });
        user.SaveSftpSession("box", sshd, remote);
        ASSERT_TRUE(user.Connect("/S box", sshd.password(), "a.txt"));
        ++passwords;

        // No session chosen: OK says why the dialog stays.
        QWidget* properties = OpenQuickSynchronize(user);
        ASSERT_NE(properties, nullptr);
        user.Gui([&] { properties->findChild<QLineEdit*>("peditSessionPath")->clear(); });
        PressOk(user, properties);
        std::string refusal = user.WaitBox(10000);
        EXPECT_NE(refusal.find("session"), std::string::npos) << "OK refused without a word";
        user.Answer(QMessageBox::Ok);
        ASSERT_NE(user.WaitModal("SynchronizeSessionPropertiesDialog"), nullptr);
        user.Key(properties, Qt::Key_Escape);
        ASSERT_TRUE(user.WaitGone());

        properties = OpenQuickSynchronize(user);
        ASSERT_NE(properties, nullptr);
        user.Gui([&] { properties->findChild<QComboBox*>("pcomboDirection")->setCurrentIndex(kMirrorBoth); });
        user.Shot(properties, "quick_sync_properties");
        PressOk(user, properties);
        // The window comes up; a password prompt on the way is counted.
        QWidget* frame = nullptr;
        ASSERT_TRUE(user.WaitFor([&] {
            if (QWidget* modal = QApplication::activeModalWidget())
                if (modal->objectName() == "PasswordDialog" && !modal->property("tw_counted").toBool()) {
                    modal->setProperty("tw_counted", true);
                    ++passwords;
                    twtest::SaveScreenshot(modal, "probe_second_password");
                    std::string typed = sshd.password();
                    QTimer::singleShot(0, modal, [modal, typed] {
                        auto* edit = modal->findChild<QLineEdit*>("peditPassword");
                        edit->setText(QString::fromStdString(typed));
                        QTest::keyClick(edit, Qt::Key_Return);
                    });
                    return false;
                }
            frame = user.Main()->findChild<QWidget*>("SynchronizeFrame");
            return frame && frame->isVisible() && QApplication::activeModalWidget() == nullptr;
        })) << user.DescribeModal();
        EXPECT_FALSE(user.Gui([&] { return frame->isWindow(); })) << "a window of its own";
        // A pane of the main window's split, beside the local window.
        EXPECT_GE(user.Gui([&] { return frame->width(); }), user.Gui([&] { return user.Main()->width(); }) * 2 / 5);
        ASSERT_TRUE(user.WaitFor([&] {
            QAction* all = frame->findChild<QAction*>("actionSynchronizeAll");
            return all && all->isEnabled();
        }));
        user.Shot(user.Main(), "quick_sync_in_main_window");
        // In that half pane every command of its toolbar shows, none behind
        // the toolbar's extension button; each names itself in its tip.
        std::string unseen = user.Gui([&] {
            auto* bar = frame->findChild<QToolBar*>("SynchronizeToolBar");
            if (bar == nullptr)
                return std::string("no toolbar");
            std::string names;
            for (QAction* action : bar->actions()) {
                QWidget* button = action->isSeparator() ? nullptr : bar->widgetForAction(action);
                if (!action->isSeparator() &&
                    (!button || !button->isVisible() || !bar->rect().contains(button->geometry()) ||
                     action->toolTip().isEmpty()))
                    names += action->text().toStdString() + "; ";
            }
            return names + " in a toolbar " + std::to_string(bar->width()) + " wide";
        });
        EXPECT_EQ(unseen.find("; "), std::string::npos) << unseen;
        // Pictures alone must tell the commands apart.
        std::string alike = user.Gui([&] {
            std::vector<QAction*> commands;
            for (QAction* action : frame->findChild<QToolBar*>("SynchronizeToolBar")->actions())
                if (!action->isSeparator())
                    commands.push_back(action);
            std::string pairs;
            for (size_t a = 0; a < commands.size(); ++a)
                for (size_t b = a + 1; b < commands.size(); ++b)
                    if (commands[a]->icon().pixmap(16, 16).toImage() == commands[b]->icon().pixmap(16, 16).toImage())
                        pairs += commands[a]->text().toStdString() + " and " + commands[b]->text().toStdString() + "; ";
            return pairs;
        });
        EXPECT_EQ(alike, "") << "show the same picture";
        user.Shot(user.Gui([&] { return frame->findChild<QToolBar*>("SynchronizeToolBar"); }), "quick_sync_toolbar");

        user.Post([frame] { frame->findChild<QAction*>("actionSynchronizeAll")->trigger(); });
        // Every question is noted; the replace question is answered with Return.
        auto ended = [&] {
            return twtest::ReadFileContents(local.File("a.txt")) == "remote a\n" &&
                   twtest::ReadFileContents(remote + "/b.txt") == "local b\n";
        };
        user.WaitFor(
            [&] {
                QWidget* modal = QApplication::activeModalWidget();
                if (modal && !modal->property("tw_seen").toBool()) {
                    modal->setProperty("tw_seen", true);
                    questions.push_back(user.DescribeModal() + "|" + LabelTexts(user, modal));
                    if (auto* yes = modal->findChild<QDialogButtonBox*>("pbtnbox"))
                        questions.back() += yes->button(QDialogButtonBox::Yes) &&
                                                    yes->button(QDialogButtonBox::Yes)->isDefault()
                                                ? "|Yes is the default"
                                                : "|Yes is not the default";
                    twtest::SaveScreenshot(modal, "quick_sync_question");
                    QTimer::singleShot(0, modal, [modal] { QTest::keyClick(modal, Qt::Key_Return); });
                }
                return ended();
            },
            30000);
        EXPECT_TRUE(ended()) << twtest::ReadFileContents(local.File("a.txt"));
        ASSERT_EQ(questions.size(), 1u) << ::testing::PrintToString(questions);
        EXPECT_EQ(questions[0].find("ConfirmOverwriteDialog"), 0u) << questions[0];
        EXPECT_NE(questions[0].find("a.txt"), std::string::npos) << questions[0];
        EXPECT_NE(questions[0].find("10 bytes"), std::string::npos) << "the existing file's size: " << questions[0];
        EXPECT_NE(questions[0].find("|Yes is the default"), std::string::npos) << questions[0];

        // The session window lists the uploaded file without a refresh.
        QWidget* session = user.SessionWindow();
        user.Activate(session);
        QAbstractItemView* list = user.FileList(session);
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(user.WaitFor([&] { return user.ShowsRow(list, "b.txt"); }, 10000))
            << "the session window still shows the listing from before the synchronize";
        user.Shot(user.Main(), "quick_sync_session_after");
        user.Post([frame] { frame->close(); });
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(passwords, 1) << "the synchronize logged in again";
    twtest::RunProcess({"rm", "-rf", remote});
}

// With two session windows open, the one the user is in is offered, with
// its current folder, whichever was opened first.
TEST_F(QuickSyncWindowOnX, DISABLED_ItOffersTheActiveSessionWindowAndItsFolder)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    const std::vector<std::string> folders = twtest::MakeFirstAndSecondFolders(sshd, "quick-sync", files);
    twtest::PortageRun run("");
    std::vector<std::string> offered;
    int pickerRows = 0;
    int status = run.Run([&](WindowUser& user) {
        user.Gui([] { GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true); });
        ASSERT_TRUE(user.ConnectFirstAndSecond(sshd, folders));
        QWidget* properties = OpenQuickSynchronize(user);
        ASSERT_NE(properties, nullptr);
        user.Shot(properties, "quick_sync_active_session");
        offered.push_back(user.Gui([&] {
            return properties->findChild<QLineEdit*>("peditSessionPath")->text().toStdString() + "|" +
                   properties->findChild<QLineEdit*>("peditRemotePath")->text().toStdString();
        }));
        // The session picker ("...") lists more than a few rows at once.
        user.Post([properties] { properties->findChild<QAbstractButton*>("pbtnSessionPathBrowse")->click(); });
        QWidget* picker = user.WaitModal("ConnectDialogClass");
        ASSERT_NE(picker, nullptr);
        user.Shot(picker, "quick_sync_session_picker");
        pickerRows = user.Gui([&] {
            auto* tree = picker->findChild<QTreeView*>();
            int rowHeight = tree ? std::max(1, tree->sizeHintForRow(0)) : 1;
            return tree ? tree->viewport()->height() / rowHeight : 0;
        });
        user.Key(picker, Qt::Key_Escape);
        ASSERT_NE(user.WaitModal("SynchronizeSessionPropertiesDialog"), nullptr);
        user.Key(properties, Qt::Key_Escape);
        ASSERT_TRUE(user.WaitGone());
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(offered, (std::vector<std::string>{"second|" + folders[1]}));
    EXPECT_GE(pickerRows, 8);
    for (const std::string& folder : folders)
        twtest::RunProcess({"rm", "-rf", folder});
}

TEST(QuickSyncWindow, UnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("QuickSyncWindowOnX.DISABLED_*",
                                    {"quick_sync_properties", "quick_sync_in_main_window", "quick_sync_toolbar", "quick_sync_question",
                                     "quick_sync_session_after", "quick_sync_active_session",
                                     "quick_sync_session_picker"});
}

}  // namespace
