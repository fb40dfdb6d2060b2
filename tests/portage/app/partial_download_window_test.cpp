// The program as a user meets it against an sshd whose SFTP server ends a
// file early while still giving its whole size: logged in through the
// connect bar, the file selected in the session window and Download chosen
// from its menu, the download fails part way, and the partial copy in the local
// folder is not dated as the source (a later "older than" rule or
// synchronize would take it for complete).
#include "portage/app/gui_app.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <string>
#include <vector>

#include "config/model/config_library_setup.h"
#include "foundation/runtime/resolver.h"
#include "portage/core/event_sounds.h"
#include "portage/mainframe/main_frame.h"
#include "program_test_support.h"
#include "ssh/settings/ssh2_global_config.h"
#include "support/config_without_passphrase.h"
#include "support/process.h"
#include "support/random_bytes.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"
#include "widgets/widget_test_support.h"

namespace {

// 2u << 20 is 2,097,152 bytes, and the server stops after 400,000, under a fifth of them. The gap
// lets the size checks at the end tell a partial copy from an empty and from a whole one.
const size_t kFileSize = 2u << 20;
const size_t kCutAt = 400000;

// Only the last folder level is made, so TW_BINARY_DIR must exist already. The results of mkdir
// and save are ignored: a folder left by an earlier run is fine, and a picture that can't be
// written doesn't fail the test.
void SaveShot(QWidget* widget, const std::string& name)
{
    std::string folder = std::string(getenv("TW_BINARY_DIR") ? getenv("TW_BINARY_DIR") : ".") + "/screenshots";
    mkdir(folder.c_str(), 0755);
    widget->grab().save(QString::fromStdString(folder + "/" + name + ".png"));
}

// Null until a session window is visible, which the poll reads as "not yet" and tries again on its
// next tick.
QWidget* SessionWindow(QWidget* main)
{
    for (QWidget* child : main->findChildren<QWidget*>("SessionExplorerFrame"))
        if (child->isVisible())
            return child;
    return nullptr;
}

// The visible list of `window` with a row `text`, and that row.
QAbstractItemView* ListShowing(QWidget* window, const QString& text, QModelIndex* row)
{
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        QAbstractItemModel* model = view->model();
        if (!view->isVisible() || model == nullptr)
            continue;
        // Looks at top-level rows and column 0 only. `*row` is written just on a match, so the
        // caller may use it only when the returned view isn't null.
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->data(model->index(r, 0)).toString() == text) {
                *row = model->index(r, 0);
                return view;
            }
    }
    return nullptr;
}

// Notes the sound a transfer's end plays: the sign that it is over.
class SoundNoting : public GuiApp {
public:
    std::vector<int> sounds;
    // Success counts as an end too: a download that wrongly completes then stops the run at once
    // and fails on the list of sounds, not on the time limit.
    bool Ended() const
    {
        for (int kind : sounds)
            if (kind == kSoundError || kind == kSoundTransferComplete)
                return true;
        return false;
    }
    void PlayEventSound(int kind) override
    {
        // Noted before the base class plays it, so the list keeps the order in which the program
        // asked for sounds.
        sounds.push_back(kind);
        GuiApp::PlayEventSound(kind);
    }
};

// A 10 ms timer drives the program while Run blocks. `step` goes 0 (type the address), 1 (wait for
// the file's row), 5 (choose in its menu), 2 (wait for the ending sound), 3 (close the window);
// note that 5 comes between 1 and 2.
TEST(GuiAppSshPartialDownload, AFileEndedEarlyIsNotDatedAsTheSource)
{
    twtest::App();
    twtest::SshdOptions options;
    options.subsystems = {{"sftp", twtest::ScriptedSftpServerCommand("--eof-at " + std::to_string(kCutAt))}};
    twtest::SshdPeer sshd(options);
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    if (!GetProcessResolver())
        StartProcessResolver();
    twtest::TempDir files("gui-partial-files");
    const std::string remote = twtest::MakeAccountFolder(sshd, "gui-partial-" + std::to_string(getpid()), files,
                                                         "big.bin", twtest::RandomBytes(kFileSize, 31));
    ASSERT_FALSE(remote.empty());
    // A day old, to the minute.
    const time_t stamp = (time(nullptr) - 86400) / 60 * 60;
    // Access and modification time are both set, to a whole minute: at time 1,000,000 the stamp is
    // 913,600 / 60 * 60 = 913,560. A copy that keeps its own date is about a day newer, so the two
    // can't be confused.
    struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (remote + "/big.bin").c_str(), times, 0), 0);

    twtest::TempDir local("gui-partial-local");
    twtest::TempDir folder("gui-partial-config");
    // The local folder named here is where `copy` is looked for after the run, so both must come
    // from `local`.
    folder.Write("Global.ini", "D:\"Show Connect Dialog\"=00000000\nS:\"Initial Local Folder\"=" + local.path() + "\n");
    InitConfigLibrary(1);
    VUnknownPointer<SoundNoting> app(new SoundNoting());
    SetApp(app);
    // `remote` follows the port with nothing between, so it has to begin with a slash.
    const std::string typed = "sftp://" + sshd.user() + "@127.0.0.1:" + std::to_string(sshd.port()) + remote;
    const std::string copy = local.File("big.bin");

    std::vector<std::string> met;
    int step = 0;
    int ticks = 0;
    int ended = 0;
    // The handler holds the test's local variables by reference, so the timer must be gone before
    // they are; it is deleted right after Run.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [&] {
        MainFrame* main = app->GetMainFrame();
        if (main == nullptr)
            return;
        // Ticks count only while the main window exists. Step 3 is exempt, so that the limit
        // reports once and not on each later tick.
        if (++ticks > 9000 && step != 3) {   // a minute and a half
            ADD_FAILURE() << "stopped at step " << step;
            SaveShot(main, "gui_partial_download_stopped");
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            step = 3;
            // Closing may open a question that waits in an event loop of its own. Started from
            // inside this handler it would keep the timer from firing again, and nobody would
            // answer it.
            QTimer::singleShot(0, main, [main] { main->close(); });
            return;
        }
        if (step == 0 && app->GetLocalDocument() == nullptr)
            return;
        if (step == 0) {
            main->resize(900, 650);
            // Set before the address is entered, so that no question about the host key gets into
            // `met` ahead of the password prompt.
            GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
            auto* bar = main->findChild<QLineEdit*>("quickConnectBar");
            ASSERT_NE(bar, nullptr);
            bar->setFocus();
            QTest::keyClicks(bar, QString::fromStdString(typed));
            QTest::keyClick(bar, Qt::Key_Return);
            step = 1;
            return;
        }
        // Comes before the later steps, since a modal window blocks the ones below it. The
        // property marks a window as answered; without it the next tick, 10 ms on, would type into
        // it again.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (modal->property("tw_seen").toBool())
                return;
            modal->setProperty("tw_seen", true);
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                met.push_back("box: " + box->text().toStdString());
                SaveShot(box, "gui_partial_download_box");
                // The close asks about the open connection: yes; anything
                // else is acknowledged.
                if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                    QTest::mouseClick(yes, Qt::LeftButton);
                else
                    QTest::keyClick(box, Qt::Key_Return);
                return;
            }
            met.push_back(modal->objectName().toStdString());
            if (modal->objectName() == "PasswordDialog") {
                auto* edit = modal->findChild<QLineEdit*>("peditPassword");
                ASSERT_NE(edit, nullptr);
                edit->setFocus();
                QTest::keyClicks(edit, QString::fromStdString(sshd.password()));
                QTest::keyClick(edit, Qt::Key_Return);
                return;
            }
            if (modal->objectName() == "ChooseTransferTypeDialog") {
                // Binary, as offered.
                SaveShot(modal, "gui_partial_download_type");
                QTest::keyClick(modal, Qt::Key_Return);
                return;
            }
            // Any other dialog is dismissed, but its name stays in `met`, where it fails the
            // comparison if it came among the first two.
            QTest::keyClick(modal, Qt::Key_Escape);
            return;
        }
        QWidget* session = SessionWindow(main);
        QModelIndex row;
        QAbstractItemView* list = session ? ListShowing(session, "big.bin", &row) : nullptr;
        if (step == 1 && list) {
            // The user clicks the file and opens its menu with the menu key.
            list->setFocus();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(row).center());
            // Posted, not sent, so that the menu opens after this handler has returned and a later
            // tick can find it as the active popup. Qt owns and deletes a posted event.
            QCoreApplication::postEvent(list, new QContextMenuEvent(QContextMenuEvent::Keyboard, QPoint()));
            step = 5;
            return;
        }
        if (step == 5) {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || menu->objectName() != "ExplorerListMenu")
                return;
            for (QAction* entry : menu->actions()) {
                if (entry->text() != "Down&load")
                    continue;
                EXPECT_TRUE(entry->isEnabled());
                SaveShot(menu, "gui_partial_download_menu");
                menu->setActiveAction(entry);
                // Changed before the key press, because the entry may act at once and the state
                // must already say that a transfer is awaited.
                step = 2;
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
            ADD_FAILURE() << "the file's menu has no Download";
            menu->close();
            step = 3;
            QTimer::singleShot(0, main, [main] { main->close(); });
            return;
        }
        if (step == 2 && app->Ended()) {
            SaveShot(main, "gui_partial_download_ended");
            step = 3;
            // The closing attempts are counted from this tick, and the first is made in this same
            // pass.
            ended = ticks;
        }
        // The queue lets go of its failed item a moment after its sound.
        if (step == 3 && (ticks - ended) % 100 == 0 && (ticks - ended) / 100 < 5) {
            // With `ended` at 700, closes are tried at ticks 700, 800, 900, 1000 and 1100, about a
            // second apart. A tick on which a modal window is up returns earlier and makes no
            // attempt.
            QTimer::singleShot(0, main, [main] { main->close(); });
        }
    });
    poll->start(10);
    GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(false);
    twtest::SettleWithoutPassphrase(folder.path());
    const char* words[] = {"portage", "/F", folder.path().c_str()};
    EXPECT_EQ(app->Run(3, words), 0);
    delete poll;
    // `app` still holds the object, so its sounds can be read below.
    SetApp(nullptr);

    EXPECT_EQ(app->sounds, (std::vector<int>{kSoundConnect, kSoundError})) << ::testing::PrintToString(met);
    // Logged in, the type chosen; no box but the close's own question.
    ASSERT_GE(met.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(met.begin(), met.begin() + 2),
              (std::vector<std::string>{"PasswordDialog", "ChooseTransferTypeDialog"}));
    // rfind at position 0 asks whether the text starts with "box: ". "PasswordDialog" doesn't and
    // passes; a box passes only with exactly this question.
    for (const std::string& seen : met)
        EXPECT_TRUE(seen.rfind("box: ", 0) != 0 || seen == "box: Do you want to close the connection for 127.0.0.1?")
            << seen;
    struct stat info {};
    ASSERT_EQ(stat(copy.c_str(), &info), 0) << ::testing::PrintToString(met);
    // Some bytes must have arrived: with no data written, the date check would say nothing about a
    // partial copy.
    EXPECT_GT(info.st_size, 0);
    EXPECT_LT(info.st_size, off_t(kFileSize));
    EXPECT_NE(info.st_mtime, stamp) << "the partial copy is dated as the source";
    twtest::RunProcess({"rm", "-rf", remote});
}

}  // namespace
