// The commands of the program's own windows as a user meets them: the
// program runs on a configuration folder of the test's, logs in to a real
// sshd through its connect bar and password prompt, and each command is
// chosen from the menu bar, a context menu, the toolbar, its key or a mouse
// drag. Each case checks what the command did on the server, in the local
// folder, on the clipboard or in the lists; one program run serves a whole
// table of cases, one of them also over FTP to vsftpd. A route of the main
// window whose window has no handler for it fails the first case.
#include "portage/app/gui_app.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_save_lock.h"
#include "config/model/config_library_setup.h"
#include "config/model/global_config.h"
#include "foundation/runtime/resolver.h"
#include "portage/app/window_routing.h"
#include "portage/documents/local_document.h"
#include "portage/documents/remote_document.h"
#include "portage/explorer/explorer_frame.h"
#include "portage/explorer/explorer_tri_frame.h"
#include "portage/mainframe/command_routes.h"
#include "portage/mainframe/main_frame.h"
#include "portage/transfers/transfer_queue_frame.h"
#include "portage/views/debug_view.h"
#include "portage/views/explorer_list_view.h"
#include "portage/views/explorer_tree_view.h"
#include "options/screenshot_support.h"
#include "../explorer/mouse_drag.h"
#include "program_test_support.h"
#include "ssh/settings/ssh2_global_config.h"
#include "support/config_without_passphrase.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"
#include "support/vsftpd_peer.h"
#include "tests/foundation/qt_test_loop.h"
#include "widgets/mdi/client_area.h"
#include "widgets/widget_test_support.h"

namespace {

// A queued transfer opens and logs in a connection of its own: at load 50
// that alone has taken more than 30 s.
const int kWaitMs = 90000;

// The options changed as the user's Options dialog leaves them: saved, since
// an announcement of changed options reloads them from the folder.
void SetOptions(const std::function<void(GlobalConfig&)>& change)
{
    // The live configuration object is changed first and saved second, so that the program sees
    // the new value at once and a later reload from the folder reads the same value back.
    change(*GetGlobalConfig());
    EXPECT_TRUE(SaveGlobalConfigUnderLock(true));
}

// The row's icon as the list paints it.
QImage RowIcon(ExplorerListView* list, const std::string& name)
{
    // The name is matched exactly against column 0, and the first matching row gives the icon. It
    // is drawn at 16 by 16 pixels, so that images of different rows can be compared pixel by
    // pixel.
    for (int i = 0; i < list->model()->rowCount(); i++) {
        QModelIndex index = list->model()->index(i, 0);
        if (index.data().toString().toStdString() == name)
            return index.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
    }
    // A null image means that no row has this name. Two null images compare equal, so a caller
    // that compares icons has to check for null first, as the icon case does.
    return QImage();
}

void SaveShot(QWidget* widget, const std::string& name)
{
    // The prefix is part of the names that the Xvfb tests at the end wait for: a shot of
    // "BookmarksDialog" is listed there as "window_commands_BookmarksDialog".
    twtest::SaveScreenshot(widget, "window_commands_" + name);
}

bool Exists(const std::string& path)
{
    // stat follows symbolic links, so a link whose target is missing counts as not there. Any
    // other failure of stat, such as a folder that cannot be searched, also gives false.
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

std::vector<std::string> Rows(ExplorerListView* list)
{
    // The names are read anew from the model on each call, in the order of its rows. A wait can
    // therefore call this again and again and see rows come and go.
    std::vector<std::string> rows;
    for (int i = 0; i < list->model()->rowCount(); i++)
        rows.push_back(list->model()->index(i, 0).data().toString().toStdString());
    return rows;
}

bool HasRow(ExplorerListView* list, const std::string& name)
{
    // The whole name has to match, with case: "b.txt" does not find "b-link" or "B.txt".
    std::vector<std::string> rows = Rows(list);
    return std::find(rows.begin(), rows.end(), name) != rows.end();
}

QRect RowRect(ExplorerListView* list, const std::string& name)
{
    // The rectangle is in viewport coordinates, which is what the mouse helpers take. A row that
    // is scrolled away still has a rectangle, but outside the visible part, so scroll to it before
    // clicking.
    for (int i = 0; i < list->model()->rowCount(); i++)
        if (list->model()->index(i, 0).data().toString().toStdString() == name)
            return list->visualRect(list->model()->index(i, 0));
    // An invalid rectangle means that no such row exists. Focus checks for that before it clicks,
    // since the centre of an empty rectangle would lie near the viewport's corner and hit whatever
    // is there.
    return QRect();
}

std::vector<std::string> SelectedRows(ExplorerListView* list)
{
    // selectedRows gives one index per fully selected row, in the order of the selection and not
    // of the list. Sort the result before comparing it with a list of names, as the upload helper
    // of the type question case does.
    std::vector<std::string> names;
    for (const QModelIndex& index : list->selectionModel()->selectedRows())
        names.push_back(index.data().toString().toStdString());
    return names;
}

// The Size and Date Modified cells of the row, as the list shows them.
std::pair<std::string, std::string> SizeAndDate(ExplorerListView* list, const std::string& name)
{
    // The cells are taken from columns 1 and 3 of the row whose column 0 has the name. They are
    // the displayed texts, so a size of a thousand or more may hold separators and a date has the
    // list's own format.
    for (int i = 0; i < list->model()->rowCount(); i++) {
        QModelIndex index = list->model()->index(i, 0);
        if (index.data().toString().toStdString() == name)
            return {index.sibling(i, 1).data().toString().toStdString(),
                    index.sibling(i, 3).data().toString().toStdString()};
    }
    // Two empty texts stand for a missing row. A wait for a size such as "4" then simply goes on,
    // but a test for "differs from the old cell" needs its own check for empty, because empty
    // differs too.
    return {};
}

// The file's modification time set back to 2001, as an old copy has it.
void Age(const std::string& path)
{
    // Both the access and the modification time become 3 February 2001, 00:00 UTC. Call this after
    // the file is written, since writing sets the time to now again.
    struct timeval old[2] = {{981158400, 0}, {981158400, 0}};
    EXPECT_EQ(utimes(path.c_str(), old), 0) << path;
}

// One entry of a case table. The name becomes the trace shown with a failure and part of the
// screenshot's file name, so it has to be unique and fit for a file name. The function captures
// locals of its table's scope by reference and must run before that scope ends.
struct Case {
    const char* name;
    std::function<void()> run;
};

// Each modal window the program opens, answered by its object name (a
// message box by "box"); the names and box texts are kept in order.
class Dialogs {
public:
    using Answer = std::function<void(QDialog*)>;
    // The handler below runs for each modal window the watch reports. It notes the window, then
    // looks for an answer under its name. Without one, a message box gets Yes, else OK, else is
    // rejected, and any other dialog is rejected. A test that needs a dialog accepted must
    // therefore register an answer for it.
    Dialogs()
        : m_watch([this](QDialog* dialog) {
              auto* box = qobject_cast<QMessageBox*>(dialog);
              // Message boxes share the one key "box", whatever their object name is. Only the
              // text kept in the list tells them apart.
              std::string name = box ? "box" : dialog->objectName().toStdString();
              // The window is noted before it is answered, so that a second window opened by the
              // answer comes after it in the list.
              seen.push_back(box ? "box: " + box->text().toStdString() : name);
              // An entry that holds an empty function counts as no entry, and the default below
              // applies.
              auto answer = answers.find(name);
              if (answer != answers.end() && answer->second)
                  answer->second(dialog);
              else if (box && box->button(QMessageBox::Yes))
                  box->button(QMessageBox::Yes)->click();
              else if (box)
                  box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
              else
                  dialog->reject();
          })
    {
    }
    // The answers by object name. RunCases replaces the whole map before each case, so an answer
    // set in one case does not reach the next. Within a case an entry stays in force until it is
    // overwritten or erased.
    std::map<std::string, Answer> answers;
    // This list only grows during a program run. To look at one stretch of it, remember its size
    // beforehand and take what follows, or compare counts from before and after.
    std::vector<std::string> seen;

    // Types the text into the dialog's edit and presses OK.
    static Answer TypeAndOk(const char* edit, const std::string& text)
    {
        // The text is copied into the answer, but the edit's name is kept as a bare pointer, so
        // pass a literal or a string that outlives the answer.
        return [edit, text](QDialog* dialog) {
            auto* line = dialog->findChild<QLineEdit*>(edit);
            ASSERT_NE(line, nullptr) << edit;
            // The whole text is selected first, so that typing replaces what the dialog proposes.
            // Without this, a proposed path would be left standing in front of or behind the typed
            // one.
            line->setFocus();
            line->selectAll();
            QTest::keyClicks(line, QString::fromStdString(text));
            // The shot is taken while the dialog is still open and already filled in, under its
            // object name. This is where "window_commands_CreateDirectoryDialog" comes from.
            SaveShot(dialog, dialog->objectName().toStdString());
            PressOk(dialog);
        };
    }
    static void PressOk(QDialog* dialog)
    {
        // A dialog without a standard OK button is accepted directly, so that its modal loop ends
        // in that case as well.
        if (!Press(dialog, QDialogButtonBox::Ok))
            dialog->accept();
    }
    // The dialog's button clicked; false when it has none.
    static bool Press(QDialog* dialog, QDialogButtonBox::StandardButton which)
    {
        // The first button box that has the wanted button gets a mouse click in its middle. The
        // result true says that a click was sent, not that the button did anything with it.
        for (auto* buttons : dialog->findChildren<QDialogButtonBox*>())
            if (QPushButton* button = buttons->button(which)) {
                QTest::mouseClick(button, Qt::LeftButton);
                return true;
            }
        return false;
    }

private:
    // Declared after the map and the list on purpose: the watch's handler uses both, so they have
    // to be built before the watch and destroyed after it.
    twtest::ModalWatch m_watch;
};

// The account's folder on the server and the local folder, with the
// program's configuration folder and a stand-in for the desktop's opener.
class WindowCommands : public ::testing::Test {
protected:
    // Prepares the server, the files on both sides, the opener and the configuration folder, but
    // does not start the program. RunProgram reads what is laid out here, so each change to
    // Global.ini has to be made before it is called.
    void SetUp() override
    {
        twtest::App();
        // Nothing else has been set up when a skip happens here, and TearDown still runs. Its two
        // checks for empty strings exist for that.
        if (!sshd.Start())
            TW_SKIP_WITHOUT_PEER("sshd could not start: " << sshd.why());
        if (sshd.password().empty())
            TW_SKIP_WITHOUT_PEER("the password account needs root");
        if (!GetProcessResolver())
            StartProcessResolver();
        // The process id in the folder's name keeps two runs on the same account apart. The first
        // file is "a.txt", which Connect waits for as the sign that the folder is listed.
        remote = twtest::MakeAccountFolder(sshd, "window-commands-" + std::to_string(getpid()), scratch, "a.txt",
                                           "alpha\n");
        ASSERT_FALSE(remote.empty());
        // Each file holds its own name and " text": "b.txt" holds "b.txt text" and a line end. The
        // download and paste cases compare with exactly this, so changing it here means changing
        // them too.
        for (const char* name : {"b.txt", "c.txt", ".hidden"})
            PutRemote(name, std::string(name) + " text\n");
        // The slash in the name makes the folder "sub" as well, which the folder cases enter and
        // which they recognise by "inner.txt".
        PutRemote("sub/inner.txt", "inner\n");
        // The local side gets a file to upload and an empty folder, also named "sub". The address
        // bar, bookmark and tree cases move into that folder.
        local.Write("up.txt", "up text\n", 0644);
        mkdir(local.File("sub").c_str(), 0755);
        // The desktop's opener notes what it was given.
        opened = opener.File("opened");
        // The script adds its arguments as one line to a log file. It needs the execute bits to be
        // found through PATH, and appending rather than overwriting shows a second launch as a
        // second line.
        opener.Write("xdg-open", "#!/bin/sh\necho \"$@\" >> '" + opened + "'\n", 0755);
        // An unset PATH is kept as an empty string, which TearDown takes as nothing to put back.
        savedPath = getenv("PATH") ? getenv("PATH") : "";
        // The folder with the script goes in front of the old PATH, so that this opener is found
        // before the desktop's own, while every other program is still found as before.
        setenv("PATH", (opener.path() + ":" + savedPath).c_str(), 1);
        // The local pane starts in the test's own folder, so the cases may assume that folder at
        // the start of a run. The connect dialog is off because Connect uses the bar of the main
        // window.
        config.Write("Global.ini", "D:\"Show Connect Dialog\"=00000000\nS:\"Initial Local Folder\"=" + local.path() +
                                       "\nD:\"Prompt to Resume on Connect\"=00000000\nD:\"Transfer Type\"=00000002\n" +
                                       // A cut transfer fails at once and leaves its restart record.
                                       "D:\"Retry Attempts\"=00000000\n");
        twtest::SettleWithoutPassphrase(config.path());
    }
    void TearDown() override
    {
        // Empty when SetUp left before it changed PATH, or when there was none to begin with. PATH
        // is then left alone.
        if (!savedPath.empty())
            setenv("PATH", savedPath.c_str(), 1);
        // The check keeps the recursive removal from running with an empty path after a skipped
        // set-up.
        if (!remote.empty())
            twtest::RunProcess({"rm", "-rf", remote});
    }

    // A file of the account's folder, the account's own.
    void PutRemote(const std::string& name, const std::string& contents)
    {
        // The window is left null because writing a file uses only the folder and the owner.
        PutRemoteFile({nullptr, remote, sshd.user(), "sftp"}, name, contents);
    }

    // A session window, its folder on the server and the account owning it.
    struct RemoteSide {
        // Null until the session's window is known. List and Document go through it, so they may
        // be called only after it is set; the FTP case writes its first file before it has a
        // window.
        ExplorerTriFrame* window;
        std::string folder;
        std::string owner;
        ExplorerListView* List() const { return window->GetListView(); }
        // The document is found as a child object of the window, so the pointer is good no longer
        // than the window is.
        RemoteDocument* Document() const { return window->findChild<RemoteDocument*>(); }
        // Told apart in the screenshots' names.
        std::string protocol;
    };
    void PutRemoteFile(const RemoteSide& side, const std::string& name, const std::string& contents)
    {
        // The file is written straight to the disk and not through the program or its connection,
        // so an open list does not know about it until it is refreshed. The name may hold a
        // folder: "sub/inner.txt" first makes "sub".
        std::string path = side.folder + "/" + name;
        std::string folder = path.substr(0, path.rfind('/'));
        twtest::RunProcess({"mkdir", "-p", folder});
        // The unnamed stream is closed at the end of this statement, so the contents are on the
        // disk before the owner is changed.
        std::ofstream(path) << contents;
        // The whole folder is handed over, not just the file, because mkdir -p may have made
        // folders too. The colon after the owner also sets the group to that account's login
        // group. Without this the account could not overwrite or delete what the test process
        // made.
        twtest::RunProcess({"chown", "-R", side.owner + ":", side.folder});
    }

    // Each route that downloads a file over an older, smaller local copy:
    // the local list shows the new size and date without F5.
    void ExpectDownloadsShowTheNewFile(const RemoteSide& side)
    {
        ExplorerListView* list = LocalList();
        // Lets work left over from the case before come to an end. The result is not looked at: if
        // it is still busy, the checks below fail with a better message.
        WaitFor([&] { return !app->IsTransferRunning() && !side.Document()->IsBusy(); });
        // The local copy exists each time, so each download asks. A route whose question is not
        // answered with Yes leaves the old file, and the wait for the new contents then fails.
        dialogs.answers["ConfirmOverwriteDialog"] = [](QDialog* dialog) {
            SaveShot(dialog, "ConfirmOverwriteDialog");
            EXPECT_TRUE(Dialogs::Press(dialog, QDialogButtonBox::Yes));
        };
        ExplorerListView* remoteList = side.List();
        const std::string dragLog = opener.File("xdotool.log");
        struct Route {
            const char* name;
            std::function<void()> download;
        };
        // The routes differ in how the download is queued, while the loop below prepares and
        // checks each of them in the same way. Each route has to give the focus and select for
        // itself, because the loop leaves the local list focused with nothing selected.
        std::vector<Route> routes = {
            {"FileMenuDownload",
             [&] {
                 Focus(side.window, remoteList, {"fresh.txt"});
                 EXPECT_EQ(ChooseFromMenuBar({"&File", "Down&load"}), "");
             }},
            {"CopyThenPasteFromTheListMenus",
             [&] {
                 Focus(side.window, remoteList, {"fresh.txt"});
                 // Taken after Focus, which lets queued events run, so that the point belongs to
                 // the list as it is laid out now.
                 QPoint at = RowRect(remoteList, "fresh.txt").center();
                 EXPECT_EQ(ChooseFromListMenu(remoteList, &at, {"&Copy"}), "");
                 // The paste goes to the folder's own menu of the local list, with no row
                 // selected, so the target is the folder shown and not a folder in it.
                 Focus(Local(), list);
                 EXPECT_EQ(ChooseFromListMenu(list, nullptr, {"&Paste"}), "");
             }},
        };
        // The drag is made by an outside program that moves the real pointer. Where it is not
        // installed the route is left out, and that counts as a failure only where the peers are
        // required.
        if (twtest::HaveProgram("xdotool"))
            routes.push_back({"MouseDragOntoTheLocalList", [&] {
                                  // No row is selected beforehand: the press at the start of the
                                  // drag has to pick up the row itself.
                                  Focus(side.window, remoteList);
                                  QPoint from = RowRect(remoteList, "fresh.txt").center();
                                  QPoint to(list->viewport()->width() / 2, list->viewport()->height() - 10);
                                  EXPECT_EQ(twtest::DragWithTheMouse(remoteList->viewport(), from, list->viewport(),
                                                                     to, dragLog),
                                            0)
                                      << twtest::ReadFileContents(dragLog);
                              }});
        else if (twtest::PeersRequired())
            ADD_FAILURE() << "xdotool is not installed: no mouse drag";
        // The routes get files of 411, 522 and 633 bytes. Since the size differs from route to
        // route, a list that still shows the file of the route before cannot pass.
        size_t size = 300;
        for (const Route& route : routes) {
            SCOPED_TRACE(route.name);
            // Another size each time, under a thousand bytes: no separators.
            const std::string fresh(size += 111, 'n');
            // Both sides are laid out anew for each route: the new file on the server, and locally
            // four bytes dated 2001. What the route before downloaded is overwritten here.
            PutRemoteFile(side, "fresh.txt", fresh);
            local.Write("fresh.txt", "old\n", 0644);
            Age(local.File("fresh.txt"));
            // The session's list is refreshed too, because the file was put on the disk without
            // the program knowing of it.
            Focus(side.window, remoteList);
            EXPECT_EQ(ChooseFromListMenu(remoteList, nullptr, {"Re&fresh"}), "");
            // From the second route on the row is there already, so the part about the busy
            // document is what waits for the new listing.
            ASSERT_TRUE(WaitFor([&] { return HasRow(remoteList, "fresh.txt") && !side.Document()->IsBusy(); }));
            Focus(Local(), list);
            EXPECT_EQ(ChooseFromListMenu(list, nullptr, {"Re&fresh"}), "");
            // The list has to show the old file first, with its size of 4. Otherwise the last
            // check could pass without the list having changed after the download.
            ASSERT_TRUE(WaitFor([&] { return SizeAndDate(list, "fresh.txt").first == "4"; }));
            const std::string oldDate = SizeAndDate(list, "fresh.txt").second;
            // The download itself is checked first by the bytes on the disk, so that a failure
            // after this point lies with the list and not with the transfer.
            route.download();
            ASSERT_TRUE(WaitFor([&] {
                return twtest::ReadFileContents(local.File("fresh.txt")) == fresh && !app->IsTransferRunning();
            }));
            // No F5: the list shows the file that came down.
            std::pair<std::string, std::string> shown;
            // Size and date both have to change. The date is compared only with its old text, here
            // one of 2001, because the exact new text depends on the clock.
            EXPECT_TRUE(WaitFor([&] {
                shown = SizeAndDate(list, "fresh.txt");
                return shown.first == std::to_string(fresh.size()) && shown.second != oldDate;
            })) << shown.first << " " << shown.second << " was " << oldDate;
            // The protocol is part of the name because this method runs once over SFTP and once
            // over FTP, and the second run would replace the first one's pictures.
            SaveShot(main, "fresh_after_" + side.protocol + "_" + route.name);
        }
    }

    // With "Refresh After All Transfers Complete" on, a download and an
    // upload one after the other, either first: once both end, each list
    // shows the file written into its folder.
    void ExpectRefreshAfterAllShowsBothFiles(const RemoteSide& side)
    {
        ExplorerListView* list = LocalList();
        // Both the queue and the session have to be idle, since a transfer left over from before
        // would put off the refresh that this method waits for.
        WaitFor([&] { return !app->IsTransferRunning() && !side.Document()->IsBusy(); });
        // Both transfers write over an older copy, so each asks once. The number of these
        // questions is also how the steps below tell that a transfer was queued.
        dialogs.answers["ConfirmOverwriteDialog"] = [](QDialog* dialog) {
            EXPECT_TRUE(Dialogs::Press(dialog, QDialogButtonBox::Yes));
        };
        ExplorerListView* remoteList = side.List();
        // Saved and not only set, because changed options are read again from the folder. The same
        // two options are put back at the end.
        SetOptions([](GlobalConfig& global) {
            global.SetFlag("Refresh After All Transfers Complete", true);
            // One at a time, the first slow enough for the second to wait
            // behind it: were the first to end before the second is chosen,
            // the lists' refresh would take the second's selection (about 5 s
            // at 64 KB/s).
            global.SetNumber("Bandwidth Limit", 64);
        });
        // What the window held as the menu was chosen, told when the
        // transfer's question does not come.
        std::string chosenWith;
        // Gives the focus, selects the one row and chooses the entry from the File menu. The two
        // sides differ only in the window, the list, the row and the entry.
        auto choose = [&](ChildFrame* frame, ExplorerListView* from, const char* row, const char* entry) {
            Focus(frame, from, {row});
            // Recorded before the menu opens, because the open menu takes the keyboard and what
            // the command was chosen with could no longer be told.
            chosenWith = std::string(entry) + " with " + ::testing::PrintToString(SelectedRows(from)) +
                         " selected, " + (frame->isAncestorOf(QApplication::focusWidget()) ? "the focus in its" : "the focus outside its") +
                         " window";
            EXPECT_EQ(ChooseFromMenuBar({"&File", entry}), "");
        };
        auto download = [&] { choose(side.window, remoteList, "down.bin", "Down&load"); };
        auto upload = [&] { choose(Local(), list, "sent.bin", "&Upload"); };
        struct Order {
            const char* name;
            bool downloadFirst;
        };
        // 300000 bytes at the limit set above take between four and five seconds, the time in
        // which the second transfer has to be chosen.
        const std::string big(300000, 'b');
        // Both orders are tried because the refresh comes after the last transfer: each side has
        // to be right when its own transfer was the first and when it was the last.
        for (const Order& order : {Order{"DownloadThenUpload", true}, Order{"UploadThenDownload", false}}) {
            SCOPED_TRACE(order.name);
            // Old copies on both sides; the first transfer's file is the big one.
            const std::string down = order.downloadFirst ? big : std::string(321, 'd');
            // The small files have 321 and 432 bytes, the big one 300000, and the old copies 4.
            // The new size therefore differs from the old one on both sides in either order.
            const std::string sent = order.downloadFirst ? std::string(432, 's') : big;
            // The new "down.bin" and the old "sent.bin" lie on the server, and the old "down.bin"
            // and the new "sent.bin" lie locally. Each transfer thus has an older file to replace.
            PutRemoteFile(side, "down.bin", down);
            PutRemoteFile(side, "sent.bin", "old\n");
            Age(side.folder + "/sent.bin");
            local.Write("down.bin", "old\n", 0644);
            Age(local.File("down.bin"));
            local.Write("sent.bin", sent, 0644);
            Focus(side.window, remoteList);
            EXPECT_EQ(ChooseFromListMenu(remoteList, nullptr, {"Re&fresh"}), "");
            // Waits for the old size of the file to be replaced, and for the row of the file to be
            // fetched, since the download is chosen by clicking on that row.
            ASSERT_TRUE(WaitFor([&] {
                return SizeAndDate(remoteList, "sent.bin").first == "4" && HasRow(remoteList, "down.bin") &&
                       !side.Document()->IsBusy();
            }));
            Focus(Local(), list);
            EXPECT_EQ(ChooseFromListMenu(list, nullptr, {"Re&fresh"}), "");
            ASSERT_TRUE(WaitFor([&] {
                return SizeAndDate(list, "down.bin").first == "4" && HasRow(list, "sent.bin");
            }));
            // The old cells are kept as shown, size and date together, after both lists are known
            // to show the old files. The last checks compare with them.
            const std::pair<std::string, std::string> oldLocal = SizeAndDate(list, "down.bin");
            const std::pair<std::string, std::string> oldRemote = SizeAndDate(remoteList, "sent.bin");
            // The list of windows keeps growing through the run and the second order adds to it,
            // so the count from before is kept and only the increase is looked at.
            auto asked = [&] { return std::count(dialogs.seen.begin(), dialogs.seen.end(), "ConfirmOverwriteDialog"); };
            const auto askedBefore = asked();
            // The transfer of the big file goes first in either order.
            order.downloadFirst ? download() : upload();
            // Past its question, so that the menu bar is the window's again.
            ASSERT_TRUE(WaitFor([&] {
                // Three things are needed before the second choice: the question was asked, no
                // modal window is left to block the menu bar, and the first transfer is on its
                // way.
                return asked() > askedBefore && QApplication::activeModalWidget() == nullptr && app->IsTransferRunning();
            }));
            order.downloadFirst ? upload() : download();
            // The first question raised the count by one, so more than one above the old count
            // means that the second transfer has asked as well.
            auto askedSecond = [&] { return WaitFor([&] { return asked() > askedBefore + 1; }); };
            bool second = askedSecond();
            // The second try is made only when the first transfer is over. If it is still running,
            // no refresh can have taken the selection, and the missing question is a real failure.
            if (!second && !app->IsTransferRunning()) {
                // The first ended and its refresh took the selection before
                // the menu acted: chosen again, as a user would.
                std::cout << "chosen again, the first time " << chosenWith << std::endl;
                order.downloadFirst ? upload() : download();
                second = askedSecond();
            }
            ASSERT_TRUE(second) << chosenWith << "; the first transfer "
                                << (app->IsTransferRunning() ? "running" : "ended");
            // Both files have to be complete on the disk and the queue idle. Only then is the
            // refresh due, and only then does the check of the lists mean anything.
            ASSERT_TRUE(WaitFor([&] {
                return twtest::ReadFileContents(local.File("down.bin")) == down &&
                       twtest::ReadFileContents(side.folder + "/sent.bin") == sent && !app->IsTransferRunning();
            }));
            // No F5: each list shows the file written into its folder.
            auto fresh = [](const std::pair<std::string, std::string>& shown,
                            const std::pair<std::string, std::string>& old) {
                // A missing row gives empty cells, which would differ from the old ones too, hence
                // the check for empty. Size and date both have to differ.
                return !shown.first.empty() && shown.first != old.first && shown.second != old.second;
            };
            EXPECT_TRUE(WaitFor([&] { return fresh(SizeAndDate(list, "down.bin"), oldLocal); }))
                << "the local list shows " << SizeAndDate(list, "down.bin").first;
            EXPECT_TRUE(WaitFor([&] { return fresh(SizeAndDate(remoteList, "sent.bin"), oldRemote); }))
                << "the session list shows " << SizeAndDate(remoteList, "sent.bin").first;
            SaveShot(main, "refresh_after_all_" + side.protocol + "_" + order.name);
        }
        // The same program run goes on with other cases, which would otherwise run slowed down and
        // with the other kind of refresh.
        SetOptions([](GlobalConfig& global) {
            global.SetNumber("Bandwidth Limit", 0);
            global.SetFlag("Refresh After All Transfers Complete", false);
        });
    }

    // The program from its start to its window closed, with `body` run in
    // its event loop once the session window lists the account's folder.
    void RunProgram(const std::function<void()>& body)
    {
        InitConfigLibrary(1);
        app = VUnknownPointer<GuiApp>(new GuiApp());
        // The program's object is registered before it runs and taken out after Run returns, so
        // that nothing finds it once the test is over.
        SetApp(app);
        // Set once the work in the event loop was reached. Checked after Run, it turns a program
        // that ends early, with no case run, into a failure.
        bool ran = false;
        // Ready once the start-up has opened the local window and routes it.
        twtest::RunWhenReady([this] { return app->GetMainFrame() && LocalOf(app->GetMainFrame()) &&
                                             app->RoutingFor(LocalOf(app->GetMainFrame())); },
                             [this, &ran, body] {
                                 // From here to the end of the run the helpers that go through
                                 // `main` can be used. It is null before and after.
                                 main = app->GetMainFrame();
                                 // A fixed size keeps the layout and the screenshots alike from
                                 // run to run, and the tree case counts on a pane too short for
                                 // its sixty folders.
                                 main->resize(1100, 760);
                                 main->activateWindow();
                                 // Keys and the focus reach only the active window.
                                 EXPECT_TRUE(QTest::qWaitForWindowActive(main));
                                 // The test server's key is new to this fresh configuration
                                 // folder. Accepting it without a question keeps another dialog
                                 // out of the login.
                                 GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
                                 // The cases run only on a listed session, since they use its
                                 // window without checking for null. Connect has already reported
                                 // the failure when it returns false.
                                 if (Connect())
                                     body();
                                 ran = true;
                                 // The queue's last transfer ends before the
                                 // window may close; closing asks about the
                                 // connection: yes.
                                 EXPECT_TRUE(WaitFor([this] { return !app->IsTransferRunning(); }));
                                 // With no answers left, a message box gets the default Yes. An
                                 // answer of No left from a case would keep the window open.
                                 dialogs.answers.clear();
                                 // A refused close would leave the event loop running for ever.
                                 // Leaving it with code 1 ends the run, and the check of Run's
                                 // result fails as well.
                                 if (!main->close()) {
                                     ADD_FAILURE() << "the window stayed: " << ::testing::PrintToString(dialogs.seen);
                                     qApp->exit(1);
                                 }
                             });
        // The program is started as from a command line, with its configuration folder named, so
        // it reads the Global.ini that SetUp wrote and not the user's own settings.
        const char* words[] = {"portage", "/F", config.path().c_str()};
        EXPECT_EQ(app->Run(3, words), 0);
        SetApp(nullptr);
        // Goes with the result of Run: a result of 0 alone does not show that a case was run.
        EXPECT_TRUE(ran);
        main = nullptr;
    }

    // The address typed into the connect bar, the password into the prompt.
    bool Connect()
    {
        // The typed address names the user but no password, so the prompt has to come and is
        // answered here. RunCases sets the same answer again for the connections opened later.
        dialogs.answers["PasswordDialog"] = Dialogs::TypeAndOk("peditPassword", sshd.password());
        auto* bar = main->findChild<QLineEdit*>("quickConnectBar");
        bar->setFocus();
        QTest::keyClicks(bar, QString::fromStdString("sftp://" + sshd.user() + "@127.0.0.1:" +
                                                     std::to_string(sshd.port()) + remote));
        QTest::keyClick(bar, Qt::Key_Return);
        // The window alone is not enough: the row "a.txt" shows that the login worked and that the
        // listing of the right folder has arrived. Session is asked first because SessionList goes
        // through its result.
        bool listed = QTest::qWaitFor([this] { return Session() && HasRow(SessionList(), "a.txt"); }, kWaitMs);
        EXPECT_TRUE(listed) << ::testing::PrintToString(dialogs.seen);
        return listed;
    }

    // The first session window found, or null before one is open. SessionList and SessionDocument
    // use the result unchecked, so they need an open session. A case that opens a second session
    // has to pick out the new window itself.
    ExplorerTriFrame* Session() const
    {
        auto frames = main->findChildren<ExplorerTriFrame*>();
        return frames.isEmpty() ? nullptr : frames.front();
    }
    ExplorerListView* SessionList() const { return Session()->GetListView(); }
    RemoteDocument* SessionDocument() const { return Session()->findChild<RemoteDocument*>(); }
    // Takes the window as an argument because the readiness check of RunProgram needs it before
    // `main` is set. Null while the start-up has no local window yet.
    static ExplorerFrame* LocalOf(MainFrame* window)
    {
        for (ExplorerFrame* frame : window->findChildren<ExplorerFrame*>())
            if (frame->IsLocalWindow())
                return frame;
        return nullptr;
    }
    ExplorerFrame* Local() const { return LocalOf(main); }
    ExplorerListView* LocalList() const { return Local()->GetListView(); }
    // The document is asked of the program and not looked for in the local window, so the folder
    // told is the one the program itself works with.
    FileSystemDocumentBase* LocalDocumentOf() const { return app->GetLocalDocument(); }

    // The window active, the list focused, the rows selected.
    void Focus(ChildFrame* frame, ExplorerListView* list, const std::vector<std::string>& rows = {})
    {
        // The window active, as a user's click makes it.
        main->activateWindow();
        // Qt gives key events and the focus to the active window only, so the steps after this
        // would have no effect on an inactive one.
        EXPECT_TRUE(QTest::qWaitForWindowActive(main));
        frame->Activate();
        list->setFocus();
        // The rows are added below with Ctrl clicks, which switch a row's selection over. Starting
        // from nothing, each named row ends up selected; a row that was still selected, or one
        // named twice, would end up unselected.
        list->clearSelection();
        for (const std::string& row : rows) {
            QRect cell = RowRect(list, row);
            // This stops Focus alone. The caller goes on with an incomplete selection, so in its
            // output look at this failure first.
            ASSERT_TRUE(cell.isValid()) << row;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
        }
        // The area activates the frame from the event loop.
        twtest::UntilQueuedRan();
        // Called last, when the window, the focus and the selection are settled, because the
        // commands' state depends on all three.
        main->RefreshNow();
    }

    // The menu bar's menu opened, and the entries chosen with the mouse;
    // empty, or why not.
    std::string ChooseFromMenuBar(QStringList path)
    {
        // The menu is found by its full text with the ampersand, as in "&File", so a changed
        // access key has to be changed in the cases too.
        QMenu* top = nullptr;
        for (QAction* action : main->menuBar()->actions())
            if (action->text() == path.front())
                top = action->menu();
        if (top == nullptr)
            return "no menu " + path.front().toStdString();
        // What is left are the entries below the top menu, the form in which the choice takes
        // them.
        path.pop_front();
        // The entry at the path's end, to see that the click ran it.
        QAction* entry = nullptr;
        // Goes down through the submenus that the path names. For "Ne&w", "&Folder...", the File
        // menu has no entry with the last name, but it has the submenu "Ne&w", where the entry is
        // then found. The result stays null when the entry does not exist yet, as with one made
        // only when its menu opens.
        for (QMenu* menu = top; menu != nullptr && entry == nullptr;) {
            QMenu* below = nullptr;
            for (QAction* action : menu->actions())
                if (action->text() == path[path.size() - 1])
                    entry = action;
                else if (action->menu() && path.contains(action->text()))
                    below = action->menu();
            menu = below;
        }
        // The same choice is made at most four times. Another round comes only when the entry was
        // seen to turn off while the menu was open.
        for (int tries = 0;; tries++) {
            main->RefreshNow();
            int ran = 0;
            bool turnedOff = false;
            // The receiver of this round's connections. It is destroyed at the end of the round,
            // which cuts them, so that a later run of the entry cannot write to counters that no
            // longer exist.
            QObject guard;
            if (entry) {
                QObject::connect(entry, &QAction::triggered, &guard, [&ran] { ++ran; });
                // Once seen disabled, this stays set for the round, even if the entry is enabled
                // again before the menu closes.
                QObject::connect(entry, &QAction::changed, &guard,
                                 [&turnedOff, entry] { turnedOff |= !entry->isEnabled(); });
            }
            // Made before the menu is opened, so that it is there to act as soon as the menu
            // shows.
            twtest::PopupChoice choice(path);
            top->popup(main->mapToGlobal(QPoint(20, 20)));
            WaitFor([&] { return choice.Done(); });
            if (!choice.Done())
                return "the menu did not open";
            // Three ends meet here: the choice names why it failed, there was no entry to watch
            // and the choice's word is all there is, or the entry ran. In the last case the text
            // is empty, which means success to the caller.
            if (!choice.Failure().empty() || entry == nullptr || ran > 0)
                return choice.Failure();
            // A click on an entry left the menu open.
            while (QWidget* open = QApplication::activePopupWidget())
                open->close();
            // Its window turned busy (a listing the last case began) between
            // the menu's opening and the click: chosen again once idle.
            if (!turnedOff || tries >= 3)
                return "clicked, but the entry did not run";
            // The next round starts when the entry is enabled again. If that does not happen in
            // time, the round is tried all the same and reports the failure.
            WaitFor([&] {
                main->RefreshNow();
                return entry->isEnabled();
            });
        }
    }

    // The context menu as it opened, named after the case.
    void SaveMenuShot(const twtest::PopupChoice& choice)
    {
        // The counter starts anew with each case, so the menus of one case are told apart by
        // "_menu1", "_menu2" and so on at the end of its name.
        std::string name = "window_commands_" + currentCase + "_menu" + std::to_string(++menuShots);
        choice.FirstMenuShot().save(QString::fromStdString(twtest::ScreenshotPath(name)));
    }

    // A right click at the point of the list (null: the menu key with
    // nothing selected, the folder's own menu), and the entries chosen.
    std::string ChooseFromListMenu(ExplorerListView* list, const QPoint* at, const QStringList& path,
                                   std::vector<std::string>* entries = nullptr)
    {
        // The choice has to exist before the menu does, and it is made the same way for the mouse
        // and for the menu key.
        twtest::PopupChoice choice(path);
        if (at) {
            twtest::RightClick(list, *at);
        } else {
            // With a row selected the menu key would bring up that row's menu, so the selection
            // goes first. This also means that a command chosen with no point given never acts on
            // rows selected earlier.
            list->clearSelection();
            // The event says that it comes from the keyboard. The point is given both in the
            // viewport's and in the screen's coordinates, which have to name the same place.
            QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(10, 10), list->viewport()->mapToGlobal(QPoint(10, 10)));
            QApplication::sendEvent(list->viewport(), &key);
        }
        if (!WaitFor([&] { return choice.Done(); }))
            return "no menu opened";
        // Saved before the failure is looked at, so that there is a picture of the menu also when
        // an entry was not found in it.
        SaveMenuShot(choice);
        // The entries are those of the menu that opened first, not those of a submenu on the path.
        if (entries)
            *entries = choice.FirstMenu();
        return choice.Done() ? choice.Failure() : "no menu opened";
    }

    void Key(QWidget* to, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // A shortcut of a disabled action does nothing, so the actions are brought up to date
        // before the key is sent.
        main->RefreshNow();
        QTest::keyClick(to, key, modifiers);
    }

    // The label editor open in the list, or null.
    QLineEdit* Editor(ExplorerListView* list)
    {
        // Only a visible edit counts: an editor that was closed is hidden first and deleted later,
        // so it may still be found among the children for a while.
        for (QLineEdit* editor : list->viewport()->findChildren<QLineEdit*>())
            if (editor->isVisible())
                return editor;
        return nullptr;
    }
    // Why the list shows no editor: whether it or the local list still
    // counts an edit, its current row and its rows.
    std::string NoEditor(ExplorerListView* list)
    {
        // The local list is told as well because an edit still open there can be the reason why
        // another list starts none. The call goes through LocalList, so it needs the local window.
        std::ostringstream out;
        out << "no label editor; editing " << list->IsEditing() << ", the local list editing "
            << LocalList()->IsEditing() << ", current " << list->currentIndex().data().toString().toStdString()
            << ", rows";
        for (int row = 0; row < list->model()->rowCount(); row++)
            out << " " << list->model()->index(row, 0).data().toString().toStdString();
        return out.str();
    }
    void TypeIntoEditor(ExplorerListView* list, const std::string& name)
    {
        // The editor opens from the event loop after the command, so it is waited for and then
        // looked up again.
        ASSERT_TRUE(WaitFor([&] { return Editor(list) != nullptr; })) << NoEditor(list);
        QLineEdit* editor = Editor(list);
        // The editor starts with the old or a proposed name. Selecting it all makes the typed name
        // replace it.
        editor->selectAll();
        QTest::keyClicks(editor, QString::fromStdString(name));
        // Return commits the name and closes the editor, so the pointer must not be used after
        // this.
        QTest::keyClick(editor, Qt::Key_Return);
    }

    // Each case in turn on the one window, with its screenshot; the
    // windows a failed case met are told.
    void RunCases(const std::vector<Case>& cases)
    {
        // The results of the test that is running now. They exist only while it runs, so this
        // method cannot be used outside a test.
        const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Names the menu pictures of this case, whose count starts anew with it.
            currentCase = c.name;
            menuShots = 0;
            // A queued transfer's own connection asks for the password too.
            dialogs.answers = {{"PasswordDialog", Dialogs::TypeAndOk("peditPassword", sshd.password())}};
            // The mark where this case's windows begin. Only those after it are told when the case
            // fails.
            size_t seen = dialogs.seen.size();
            // An expectation that holds adds no part to the result, so a count that has grown
            // after the case means that something in it failed. One failed case does not stop the
            // ones after it.
            int failures = result->total_part_count();
            c.run();
            // Taken after failed cases too, where the picture is needed most.
            twtest::SaveScreenshot(main, std::string("window_commands_") + c.name);
            if (result->total_part_count() > failures)
                ADD_FAILURE() << "windows met: "
                              << ::testing::PrintToString(std::vector<std::string>(dialogs.seen.begin() + long(seen),
                                                                                   dialogs.seen.end()));
        }
    }

    // The index of the tree's node with that text, searched depth first.
    static QModelIndex FindNode(QAbstractItemModel* model, const QString& text, const QModelIndex& parent = {})
    {
        // A node is compared before its children, and its children are searched before its next
        // sibling. Only rows that the model already has are seen. With a common name such as
        // "sub", give the parent to search under, since the first match may belong to another
        // folder.
        for (int row = 0; row < model->rowCount(parent); row++) {
            QModelIndex index = model->index(row, 0, parent);
            if (index.data().toString() == text)
                return index;
            QModelIndex below = FindNode(model, text, index);
            if (below.isValid())
                return below;
        }
        return QModelIndex();
    }

    // The toolbar's button of the action, clicked.
    void ClickToolbar(const char* action)
    {
        // The buttons follow the commands' state, so this is brought up to date before the button
        // is checked and clicked.
        main->RefreshNow();
        auto* bar = main->findChild<QToolBar*>("mainToolBar");
        // Null when there is no toolbar or when the action has no button on it, and both end in
        // the assertion below.
        QWidget* button = bar ? bar->widgetForAction(main->Action(action)) : nullptr;
        ASSERT_NE(button, nullptr) << action;
        // A disabled button would swallow the click, and the case would fail much later with
        // nothing to explain it.
        ASSERT_TRUE(button->isEnabled()) << action;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The path typed into the local window's address box, over its text.
    QLineEdit* TypeAddress(const std::string& path)
    {
        // Leaves the text typed but not yet confirmed, so that the caller can choose between
        // Return and End. Null, with a failure added, when the window has no address box.
        auto* address = Local()->findChild<QComboBox*>("AddressBar");
        if (address == nullptr) {
            ADD_FAILURE() << "no address box";
            return nullptr;
        }
        Local()->Activate();
        address->lineEdit()->setFocus();
        address->lineEdit()->selectAll();
        // Typed key by key and not set in one go, because the completion acts on typing.
        QTest::keyClicks(address->lineEdit(), QString::fromStdString(path));
        return address->lineEdit();
    }

    // The clipboard belongs to the whole application, so a case has to check it right after its
    // own command.
    std::string Clipboard() const { return QApplication::clipboard()->text().toStdString(); }
    // The session's folder as its document has it. It can already be the new one while the listing
    // is still under way, which is why the cases often wait for a row or an idle document as well.
    std::string SessionFolder() const { return SessionDocument()->GetCurrentFolderPath().GetString(); }
    std::string LocalFolder() const { return LocalDocumentOf()->GetCurrentFolderPath().GetString(); }
    // Runs the event loop while it asks again and again, so the program goes on working during the
    // wait. It returns as soon as the condition holds and gives false after the limit. Some calls
    // ignore the result because a later check covers it.
    bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, kWaitMs); }

    // The toolkit first: the dialog watch's timer needs it.
    bool toolkit = (twtest::App(), true);
    // Each test of the fixture has a server of its own. Its log therefore holds the logins of that
    // one program run, which the connection cases count.
    twtest::SshdPeer sshd;
    // Started only by the case that opens an FTP session beside the SFTP one.
    twtest::VsftpdPeer vsftpd;
    twtest::TempDir scratch{"window-commands-files"};
    twtest::TempDir local{"window-commands-local"};
    twtest::TempDir config{"window-commands-config"};
    // Holds the opener's script, what the script noted, and the log of the mouse drags.
    twtest::TempDir opener{"window-commands-opener"};
    std::string remote;
    std::string opened;
    // The PATH from before SetUp, put back by TearDown.
    std::string savedPath;
    VUnknownPointer<GuiApp> app;
    // Set while the event loop runs the cases, null otherwise. The window belongs to the program,
    // not to the fixture.
    MainFrame* main = nullptr;
    Dialogs dialogs;
    std::string currentCase;
    int menuShots = 0;
};


// Every route of the main window reaches a handler of the object it names:
// in the local window, and in the session window with its list, its tree
// and its log pane focused in turn.
void ExpectEveryRouteHandled(GuiApp& app, ChildFrame* frame)
{
    ASSERT_NE(frame, nullptr);
    // The object that hands out the handlers for this window. Null would mean that the program
    // never connected the window to its commands.
    IRoutedWindow* routed = app.RoutingFor(frame);
    ASSERT_NE(routed, nullptr) << frame->objectName().toStdString();
    EditState edit = frame->GetEditState();
    // All edit states are switched on, so that Cut, Paste and the others resolve to a target
    // whatever is selected or on the clipboard at the moment.
    edit.canCut = edit.canCopy = edit.canPaste = edit.canSelectAll = edit.canInvertSelection = true;
    for (const CommandRoute& route : CommandRoutes()) {
        // A route with no target here is not meant for this window in its present focus, so it has
        // no handler to look for.
        QObject* target = ResolveRoute(route, frame, routed, edit).target;
        if (target == nullptr)
            continue;
        // Only a session window has the PGP option.
        if (route.command == kRouteUsePgp && frame->IsLocalWindow())
            continue;
        bool editOnly = route.command == kRouteCut || route.command == kRoutePaste ||
                        route.command == kRouteInvertSelection;
        // The log pane takes only Copy and Select All.
        if (editOnly && target->inherits("DebugView"))
            continue;
        // The handler is only tested for being there and is not called, so no command runs from
        // this check.
        EXPECT_TRUE(bool(routed->GetRouteHandler(route, target)))
            << route.action << " has no handler on " << target->metaObject()->className();
    }
}

// Run under Xvfb by the test at the end.
TEST_F(WindowCommands, DISABLED_TheSessionWindowsCommandsReachTheServer)
{
    RunProgram([this] {
        // Fetched once for the whole table: the session window stays open through the run, so both
        // pointers stay good.
        RemoteDocument* document = SessionDocument();
        ExplorerListView* list = SessionList();
        const std::string port = std::to_string(sshd.port());
        // The order matters, since cases build on what the ones before leave behind. The file made
        // as "fresh.txt" is the one renamed next, and changing into "sub" gives the folder from
        // which the Back and Forward steps start.
        std::vector<Case> cases = {
            {"EveryRouteHasItsHandler",
             [&] {
                 ExpectEveryRouteHandled(*app, Local());
                 // The focus decides which object a route goes to, so the session window is
                 // checked once for each of its views. A view that does not exist is passed over.
                 for (QWidget* view : std::vector<QWidget*>{list, Session()->GetTreeView(), Session()->GetLogView()}) {
                     if (view == nullptr)
                         continue;
                     Session()->Activate();
                     view->setFocus();
                     // The window is activated from the event loop, so the queued events have to
                     // run before the routes are resolved.
                     twtest::UntilQueuedRan();
                     ExpectEveryRouteHandled(*app, Session());
                 }
             }},
            {"NewFolderFromTheFileMenu",
             [&] {
                 Focus(Session(), list);
                 // Set before the menu is opened, because the dialog comes up as soon as the entry
                 // is clicked.
                 dialogs.answers["CreateDirectoryDialog"] = Dialogs::TypeAndOk("peditNewDirectory", "made");
                 EXPECT_EQ(ChooseFromMenuBar({"&File", "Ne&w", "&Folder..."}), "");
                 // The row shows that the list was refreshed by the command itself. The look at
                 // the disk then shows that the folder really exists and is not just a row.
                 EXPECT_TRUE(WaitFor([&] { return HasRow(list, "made"); }));
                 EXPECT_TRUE(Exists(remote + "/made"));
             }},
            {"NewFileFromTheFileMenu",
             [&] {
                 // The new folder of the case before has the session listed again, and a command
                 // chosen during that could find its entry disabled.
                 WaitFor([&] { return !document->IsBusy(); });
                 Focus(Session(), list);
                 EXPECT_EQ(ChooseFromMenuBar({"&File", "Ne&w", "Fil&e"}), "");
                 // A new file is named in the list's label editor, with no dialog. The server is
                 // looked at only after the name is confirmed.
                 TypeIntoEditor(list, "fresh.txt");
                 EXPECT_TRUE(WaitFor([&] { return Exists(remote + "/fresh.txt"); }));
                 EXPECT_TRUE(WaitFor([&] { return HasRow(list, "fresh.txt"); }));
             }},
            {"RenameFromTheFileMenu",
             [&] {
                 // Needs the "fresh.txt" of the case before.
                 Focus(Session(), list, {"fresh.txt"});
                 EXPECT_EQ(ChooseFromMenuBar({"&File", "Rena&me"}), "");
                 TypeIntoEditor(list, "renamed.txt");
                 EXPECT_TRUE(WaitFor([&] { return Exists(remote + "/renamed.txt"); }));
                 // No wait is needed here: the new name has been seen, and a rename takes the old
                 // one away in the same step. A copy under the new name would fail this.
                 EXPECT_FALSE(Exists(remote + "/fresh.txt"));
             }},
            {"PropertiesFromTheFileMenu",
             [&] {
                 WaitFor([&] { return !document->IsBusy(); });
                 Focus(Session(), list, {"a.txt"});
                 // The permissions are typed as octal digits: "600" leaves reading and writing to
                 // the owner alone.
                 dialogs.answers["RemoteFilePropertiesDialog"] = Dialogs::TypeAndOk("peditPermissionsEdit", "600");
                 EXPECT_EQ(ChooseFromMenuBar({"&File", "Proper&ties"}), "");
                 struct stat status {};
                 // The server changes the mode after the dialog has closed, so it is asked until
                 // the nine permission bits are 0600. The mask drops the file type, which st_mode
                 // also holds.
                 EXPECT_TRUE(WaitFor([&] {
                     return stat((remote + "/a.txt").c_str(), &status) == 0 && (status.st_mode & 0777) == 0600;
                 })) << std::oct << status.st_mode;
             }},
            {"FoldersFilesAndLinksShowTheirOwnIcons",
             [&] {
                 WaitFor([&] { return !document->IsBusy(); });
                 // The links are relative, so they lead to the neighbours in the same folder: one
                 // to a file and one to a folder. They are made on the disk, so the list needs the
                 // refresh below.
                 ASSERT_EQ(symlink("b.txt", (remote + "/b-link").c_str()), 0);
                 ASSERT_EQ(symlink("sub", (remote + "/sub-link").c_str()), 0);
                 Focus(Session(), list);
                 EXPECT_EQ(ChooseFromListMenu(list, nullptr, {"Re&fresh"}), "");
                 ASSERT_TRUE(WaitFor([&] { return HasRow(list, "b-link") && HasRow(list, "sub-link"); }));
                 QImage folder = RowIcon(list, "sub"), file = RowIcon(list, "b.txt");
                 QImage fileLink = RowIcon(list, "b-link"), folderLink = RowIcon(list, "sub-link");
                 for (const QImage& icon : {folder, file, fileLink, folderLink})
                     EXPECT_FALSE(icon.isNull());
                 // A listing does not say where a link leads, so both links
                 // may share the one link icon, but neither looks plain.
                 EXPECT_NE(folder, file);
                 // Each link is compared with both plain icons, so four comparisons in all. The
                 // two links are not compared with each other.
                 for (const QImage& link : {fileLink, folderLink}) {
                     EXPECT_NE(link, file) << "a link shows as a plain file";
                     EXPECT_NE(link, folder) << "a link shows as a plain folder";
                 }
                 SaveShot(list, "icons");
             }},
            {"ChangeDirectoryWithCtrlG",
             [&] {
                 WaitFor([&] { return !document->IsBusy(); });
                 Focus(Session(), list);
                 // A relative name, taken from the folder the session shows, which is the
                 // account's folder at this point.
                 dialogs.answers["ChangeDirectoryDialog"] = Dialogs::TypeAndOk("peditNewDirectory", "sub");
                 Key(list, Qt::Key_G, Qt::ControlModifier);
                 EXPECT_TRUE(WaitFor([&] { return HasRow(list, "inner.txt"); }));
                 EXPECT_EQ(SessionFolder(), remote + "/sub");
             }},
            {"BackForwardRootAndHomeFromTheFolderMenu",
             [&] {
                 // The walk starts in "sub", where the case before ended. Back goes to the
                 // account's folder, the refresh stays there, Forward returns to "sub", Root goes
                 // to "/" and Home ends in the account's folder. Each step needs the one before
                 // it, so the order cannot be changed.
                 struct Step {
                     QStringList entries;
                     std::string folder;
                 };
                 // A refresh on the way keeps Forward.
                 for (const Step& step : {Step{{"&Go To", "&Back"}, remote}, Step{{"Re&fresh"}, remote},
                                          Step{{"&Go To", "&Forward"}, remote + "/sub"},
                                          Step{{"&Go To", "&Root"}, "/"}, Step{{"&Go To", "&Home"}, remote}}) {
                     WaitFor([&] { return !document->IsBusy(); });
                     Focus(Session(), list);
                     EXPECT_EQ(ChooseFromListMenu(list, nullptr, step.entries), "") << step.entries.back().toStdString();
                     // The path alone is not enough: the next step needs an idle document, or its
                     // menu entry would be disabled.
                     EXPECT_TRUE(WaitFor([&] { return SessionFolder() == step.folder && !document->IsBusy(); }))
                         << step.entries.back().toStdString() << " went to " << SessionFolder();
                 }
             }},
            {"OpenAFolderFromTheFileMenuThenBackspaceGoesUp",
             [&] {
                 // Starts from the account's folder, where the Home step before this left the
                 // session.
                 Focus(Session(), list, {"sub"});
                 EXPECT_EQ(ChooseFromMenuBar({"&File", "&Open"}), "");
                 EXPECT_TRUE(WaitFor([&] { return SessionFolder() == remote + "/sub" && !document->IsBusy(); }));
                 Focus(Session(), list);
                 // The key goes to the list, which therefore needs the focus again after the
                 // folder was opened.
                 Key(list, Qt::Key_Backspace);
                 EXPECT_TRUE(WaitFor([&] { return SessionFolder() == remote && HasRow(list, "a.txt"); }));
             }},
            {"CopyUrlAndCopyPathFromTheEditMenu",
             [&] {
                 Focus(Session(), list, {"b.txt"});
                 EXPECT_EQ(ChooseFromMenuBar({"&Edit", "C&opy URL"}), "");
                 // The address names the user and the port but not the password, although the
                 // login used one. The path keeps its leading slash right after the port.
                 EXPECT_EQ(Clipboard(), "sftp://" + sshd.user() + "@127.0.0.1:" + port + remote + "/b.txt");
                 EXPECT_EQ(ChooseFromMenuBar({"&Edit", "Copy Pat&h"}), "");
                 // The same row is still selected, so the second command needs no new selection.
                 // It gives the bare path on the server, without the host.
                 EXPECT_EQ(Clipboard(), remote + "/b.txt");
             }},
            {"SetInitialDirectoryFromTheEditMenuIsWhereHomeGoes",
             [&] {
                 // Home has led to the account's folder until now. With "sub" selected, the
                 // command makes that the place Home goes to for this session.
                 Focus(Session(), list, {"sub"});
                 EXPECT_EQ(ChooseFromMenuBar({"&Edit", "&Set Initial Directory"}), "");
                 Focus(Session(), list);
                 EXPECT_EQ(ChooseFromListMenu(list, nullptr, {"&Go To", "&Home"}), "");
                 EXPECT_TRUE(WaitFor([&] { return SessionFolder() == remote + "/sub" && !document->IsBusy(); }));
                 // Goes back to the account's folder, because the cases after this one select
                 // files that lie there.
                 Focus(Session(), list);
                 EXPECT_EQ(ChooseFromListMenu(list, nullptr, {"&Go To", "&Back"}), "");
                 EXPECT_TRUE(WaitFor([&] { return SessionFolder() == remote && HasRow(list, "b.txt"); }));
             }},
            {"RefreshFromTheFolderMenu",
             [&] {
                 // Written to the disk behind the program's back, so the list cannot know of it
                 // yet. The check before the refresh makes sure of that; without it the case would
                 // prove nothing.
                 PutRemote("late.txt", "late\n");
                 Focus(Session(), list);
                 EXPECT_FALSE(HasRow(list, "late.txt"));
                 EXPECT_EQ(ChooseFromListMenu(list, nullptr, {"Re&fresh"}), "");
                 EXPECT_TRUE(WaitFor([&] { return HasRow(list, "late.txt"); }));
             }},
            {"DotFilesFromTheViewMenu",
             [&] {
                 Focus(Session(), list);
                 // The option is switched over, so the result is compared with the state found at
                 // the start and not with a fixed one.
                 bool shown = HasRow(list, ".hidden");
                 EXPECT_EQ(ChooseFromMenuBar({"&View", "Dot File&s"}), "");
                 EXPECT_TRUE(WaitFor([&] { return HasRow(list, ".hidden") != shown; }));
                 main->RefreshNow();
                 // The action's tick is brought up to date by the refresh before this, and it has
                 // to agree with what the list now shows.
                 EXPECT_EQ(main->Action("actionViewDotFiles")->isChecked(), !shown);
             }},
            {"DownloadFromTheFileMenu",
             [&] {
                 WaitFor([&] { return !document->IsBusy(); });
                 Focus(Session(), list, {"b.txt"});
                 EXPECT_EQ(ChooseFromMenuBar({"&File", "Down&load"}), "");
                 // No target was named, so the file has to arrive in the folder that the local
                 // pane shows.
                 EXPECT_TRUE(WaitFor([&] { return twtest::ReadFileContents(local.File("b.txt")) == "b.txt text\n"; }));
             }},
            {"ManualDownloadFromTheFileMenu",
             [&] {
                 Focus(Session(), list, {"c.txt"});
                 std::string from;
                 dialogs.answers["DownloadDialog"] = [&](QDialog* dialog) {
                     // The proposed source is read before the target is typed, since the dialog is
                     // gone after OK. The answer made by TypeAndOk is called at once on this
                     // dialog.
                     from = dialog->findChild<QLineEdit*>("peditFrom")->text().toStdString();
                     Dialogs::TypeAndOk("peditTo", local.File("manual.txt"))(dialog);
                 };
                 EXPECT_EQ(ChooseFromMenuBar({"&File", "M&anual Download..."}), "");
                 // The dialog has to start from the selected row, with its full path on the
                 // server.
                 EXPECT_EQ(from, remote + "/c.txt");
                 EXPECT_TRUE(
                     WaitFor([&] { return twtest::ReadFileContents(local.File("manual.txt")) == "c.txt text\n"; }));
             }},
            {"ManualUploadFromTheFileMenu",
             [&] {
                 Focus(Session(), list);
                 dialogs.answers["UploadDialog"] = [&](QDialog* dialog) {
                     // The source is set directly and only the target is typed. The target has
                     // another name than the source, so the file can have come there only by the
                     // path in the dialog.
                     dialog->findChild<QLineEdit*>("peditFrom")->setText(QString::fromStdString(local.File("up.txt")));
                     Dialogs::TypeAndOk("peditTo", remote + "/sent.txt")(dialog);
                 };
                 EXPECT_EQ(ChooseFromMenuBar({"&File", "Ma&nual Upload..."}), "");
                 EXPECT_TRUE(WaitFor([&] { return twtest::ReadFileContents(remote + "/sent.txt") == "up text\n"; }));
             }},
        };
        RunCases(cases);
    });
}

// A program run of its own, on fresh folders, so nothing from the session window's cases is there.
// As in that run, later cases use what earlier ones leave, such as the bookmark that the last two
// share.
TEST_F(WindowCommands, DISABLED_TheLocalWindowsCommandsReachTheDiskAndTheSession)
{
    RunProgram([this] {
        ExplorerListView* list = LocalList();
        // The session window was the last one used: the local pane uploads to it.
        Focus(Session(), SessionList());
        std::vector<Case> cases = {
            {"UploadFromTheFileMenu",
             [&] {
                 // The row selected in the local window is sent to the session used last, into the
                 // folder it shows.
                 Focus(Local(), list, {"up.txt"});
                 EXPECT_EQ(ChooseFromMenuBar({"&File", "&Upload"}), "");
                 EXPECT_TRUE(WaitFor([&] { return twtest::ReadFileContents(remote + "/up.txt") == "up text\n"; }));
             }},
            {"TheMenuOfAFileOffersUploadAndTheCopies",
             [&] {
                 // The upload's end lists the session's folder again first.
                 WaitFor([&] { return !app->IsTransferRunning() && !SessionDocument()->IsBusy(); });
                 Focus(Local(), list, {"up.txt"});
                 std::vector<std::string> entries;
                 // The point is kept and used for both menus below. It stays right as long as the
                 // list does not change in between, which is why the transfer has to be over
                 // first.
                 QPoint at = RowRect(list, "up.txt").center();
                 EXPECT_EQ(ChooseFromListMenu(list, &at, {"Copy &Filename"}, &entries), "");
                 for (const char* offered : {"Uplo&ad", "Copy Pat&h", "Copy &Filename"})
                     EXPECT_TRUE(std::find(entries.begin(), entries.end(), offered) != entries.end())
                         << offered << " in " << ::testing::PrintToString(entries);
                 // The bare name and the full path are two different entries: here "up.txt", and
                 // further down the whole path in the local folder.
                 EXPECT_EQ(Clipboard(), "up.txt");
                 Focus(Local(), list, {"up.txt"});
                 EXPECT_EQ(ChooseFromListMenu(list, &at, {"Copy Pat&h"}), "");
                 EXPECT_EQ(Clipboard(), local.File("up.txt"));
             }},
            {"NewFolderAndNewFileFromTheFolderMenu",
             [&] {
                 Focus(Local(), list);
                 // For the local window the folder is looked for on this machine's disk, and its
                 // row in the local list.
                 dialogs.answers["CreateDirectoryDialog"] = Dialogs::TypeAndOk("peditNewDirectory", "local-made");
                 EXPECT_EQ(ChooseFromListMenu(list, nullptr, {"Ne&w", "&Folder..."}), "");
                 EXPECT_TRUE(WaitFor([&] { return Exists(local.File("local-made")) && HasRow(list, "local-made"); }));
                 Focus(Local(), list);
                 EXPECT_EQ(ChooseFromListMenu(list, nullptr, {"Ne&w", "Fil&e"}), "");
                 TypeIntoEditor(list, "local-new.txt");
                 EXPECT_TRUE(WaitFor([&] { return Exists(local.File("local-new.txt")); }));
             }},
            {"OpenWithFromTheFileMenuRunsTheChosenProgram",
             [&] {
                 // gzip replaces the file it is given by one with ".gz" at the end. That second
                 // file shows that the chosen program was really started, and on the right file.
                 local.Write("packed.txt", "packed text\n", 0644);
                 Focus(Local(), list);
                 EXPECT_EQ(ChooseFromListMenu(list, nullptr, {"Re&fresh"}), "");
                 ASSERT_TRUE(WaitFor([&] { return HasRow(list, "packed.txt"); }));
                 Focus(Local(), list, {"packed.txt"});
                 dialogs.answers["OpenWithDialog"] = [](QDialog* dialog) {
                     auto* programs = dialog->findChild<QTreeWidget*>("ptreeProgramList");
                     // Only the exact name counts, so a program whose name merely contains "gzip"
                     // is not taken. The program's list has to offer it, or the case ends here.
                     QList<QTreeWidgetItem*> gzip = programs->findItems("gzip", Qt::MatchExactly);
                     ASSERT_FALSE(gzip.isEmpty());
                     programs->setCurrentItem(gzip.front());
                     SaveShot(dialog, "OpenWithDialog");
                     Dialogs::PressOk(dialog);
                 };
                 EXPECT_EQ(ChooseFromMenuBar({"&File", "Open Wit&h..."}), "");
                 EXPECT_TRUE(WaitFor([&] { return Exists(local.File("packed.txt.gz")); }));
             }},
            {"CopyWithCtrlCAndPasteWithCtrlV",
             [&] {
                 // The copy is made in the session's list and the paste in the local one, so
                 // together they make a download. The copied rows have to survive the change of
                 // window between the two keys.
                 Focus(Session(), SessionList(), {"b.txt"});
                 Key(SessionList(), Qt::Key_C, Qt::ControlModifier);
                 Focus(Local(), list);
                 Key(list, Qt::Key_V, Qt::ControlModifier);
                 EXPECT_TRUE(WaitFor([&] { return twtest::ReadFileContents(local.File("b.txt")) == "b.txt text\n"; }));
             }},
            {"PasteFromTheEditMenu",
             [&] {
                 // The paste of the case before has to be over, so that the queue is idle when
                 // this one begins.
                 WaitFor([this] { return !app->IsTransferRunning(); });
                 Focus(Session(), SessionList(), {"c.txt"});
                 Key(SessionList(), Qt::Key_C, Qt::ControlModifier);
                 Focus(Local(), list);
                 EXPECT_EQ(ChooseFromMenuBar({"&Edit", "&Paste"}), "");
                 EXPECT_TRUE(WaitFor([&] { return twtest::ReadFileContents(local.File("c.txt")) == "c.txt text\n"; }));
             }},
            {"EnterInTheAddressBarGoesToTheTypedFolderNotItsCompletion",
             [&] {
                 // The history holds sub, so typing its parent completes to it.
                 QLineEdit* address = TypeAddress(local.File("sub"));
                 ASSERT_NE(address, nullptr);
                 // A first visit puts "sub" into the history, which is what the completion draws
                 // on.
                 QTest::keyClick(address, Qt::Key_Return);
                 ASSERT_TRUE(WaitFor([&] { return LocalFolder() == local.File("sub"); })) << LocalFolder();
                 TypeAddress(local.path());
                 // Read before Return is pressed, because the box shows the new folder afterwards.
                 // It is used only in the failure's message.
                 const std::string shown = address->text().toStdString();
                 SaveShot(main, "address_completion");
                 QTest::keyClick(address, Qt::Key_Return);
                 EXPECT_TRUE(WaitFor([&] { return LocalFolder() == local.path(); }))
                     << LocalFolder() << " after the box showed " << shown;
                 // The completion taken with End goes to it.
                 TypeAddress(local.File("s"));
                 // End takes the proposed rest of the text: from the typed "s" the box goes on to
                 // "sub", and Return then confirms the whole.
                 QTest::keyClick(address, Qt::Key_End);
                 QTest::keyClick(address, Qt::Key_Return);
                 EXPECT_TRUE(WaitFor([&] { return LocalFolder() == local.File("sub"); })) << LocalFolder();
                 // Goes back to the local folder by its absolute path, since the bookmark case
                 // expects to start there.
                 dialogs.answers["ChangeDirectoryDialog"] = Dialogs::TypeAndOk("peditNewDirectory", local.path());
                 Focus(Local(), list);
                 Key(list, Qt::Key_G, Qt::ControlModifier);
                 EXPECT_TRUE(WaitFor([&] { return LocalFolder() == local.path(); })) << LocalFolder();
             }},
            {"AddBookmarkWithCtrlBThenOpenItFromTheFileMenu",
             [&] {
                 Focus(Local(), list);
                 Key(list, Qt::Key_B, Qt::ControlModifier);
                 // Read from the live options right after the key, with no wait: the bookmark has
                 // to be there when the key has been handled.
                 VStringArray marks = GetGlobalConfig()->GetList("Portage Bookmarks");
                 // The configuration folder is new, so the list was empty and this bookmark is the
                 // only one. The assertion also guards the access to the first element below.
                 ASSERT_EQ(marks.GetCount(), 1u);
                 EXPECT_EQ(std::string(marks[0].GetString()), local.path());
                 dialogs.answers["ChangeDirectoryDialog"] = Dialogs::TypeAndOk("peditNewDirectory", "sub");
                 Key(list, Qt::Key_G, Qt::ControlModifier);
                 // The local folder changes within the handling of the key and its dialog, so no
                 // wait is needed here, unlike with the session's folder.
                 EXPECT_EQ(LocalFolder(), local.File("sub"));
                 // The bookmark's entry has the path itself as its text. It is below "Open
                 // &Bookmark", so the path of entries goes through that submenu.
                 EXPECT_EQ(ChooseFromMenuBar({"&File", "Open &Bookmark", QString::fromStdString(local.path())}), "");
                 EXPECT_EQ(LocalFolder(), local.path());
             }},
            {"ManageBookmarksWithCtrlShiftOOpensOne",
             [&] {
                 Focus(Local(), list);
                 dialogs.answers["ChangeDirectoryDialog"] = Dialogs::TypeAndOk("peditNewDirectory", "sub");
                 Key(list, Qt::Key_G, Qt::ControlModifier);
                 // The window has to be somewhere else first. If it were still in the bookmarked
                 // folder, opening the bookmark would prove nothing.
                 ASSERT_EQ(LocalFolder(), local.File("sub"));
                 std::vector<std::string> listed;
                 // Notes all entries of the list, then opens the first one. The bookmark comes
                 // from the case before, so this case cannot run without it.
                 dialogs.answers["BookmarksDialog"] = [&](QDialog* dialog) {
                     auto* marks = dialog->findChild<QTreeWidget*>("ptreeBookmarksList");
                     for (int i = 0; i < marks->topLevelItemCount(); i++)
                         listed.push_back(marks->topLevelItem(i)->text(0).toStdString());
                     marks->setCurrentItem(marks->topLevelItem(0));
                     SaveShot(dialog, "BookmarksDialog");
                     auto* buttons = dialog->findChild<QDialogButtonBox*>("pbtnbox");
                     // The button is Open and not OK, so the box is looked up by name and asked
                     // for that button directly.
                     QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
                 };
                 Key(list, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
                 // Compared after the dialog is gone: exactly one bookmark, with the folder's path
                 // as its text.
                 EXPECT_EQ(listed, std::vector<std::string>{local.path()});
                 EXPECT_EQ(LocalFolder(), local.path());
             }},
        };
        RunCases(cases);
    });
}

// The local window's folder tree, help and view commands, in a program run
// of their own: each run stays within its time on a loaded machine.
TEST_F(WindowCommands, DISABLED_TheLocalWindowsTreeHelpAndViewCommands)
{
    RunProgram([this] {
        ExplorerListView* list = LocalList();
        // The session window becomes the last one used, so that an upload from the local window
        // has it as its target.
        Focus(Session(), SessionList());
        std::vector<Case> cases = {
            {"SetInitialDirectoryFromTheEditMenuIsWhereHomeGoes",
             [&] {
                 // The folder is written to the option that Global.ini set at the start, so Home
                 // and the option have to agree afterwards.
                 Focus(Local(), list, {"sub"});
                 EXPECT_EQ(ChooseFromMenuBar({"&Edit", "&Set Initial Directory"}), "");
                 EXPECT_EQ(std::string(GetGlobalConfig()->GetText("Initial Local Folder").GetString()),
                           local.File("sub"));
                 Focus(Local(), list);
                 EXPECT_EQ(ChooseFromListMenu(list, nullptr, {"&Go To", "&Home"}), "");
                 EXPECT_EQ(LocalFolder(), local.File("sub"));
                 // Back returns to the folder the run started in, where the next cases expect the
                 // window.
                 Focus(Local(), list);
                 EXPECT_EQ(ChooseFromListMenu(list, nullptr, {"&Go To", "&Back"}), "");
                 EXPECT_EQ(LocalFolder(), local.path());
             }},
            {"FolderInBrowserFromTheFolderMenu",
             [&] {
                 Focus(Local(), list);
                 EXPECT_EQ(ChooseFromListMenu(list, nullptr, {"&Go To", "F&older in Browser"}), "");
                 // The opener's note has to be exactly the path and one line end, as echo writes
                 // it. A second launch or another argument would make the text differ.
                 EXPECT_TRUE(WaitFor([&] { return twtest::ReadFileContents(opened) == local.path() + "\n"; }))
                     << twtest::ReadFileContents(opened);
             }},
            {"TheFolderTreeHasAMenu",
             [&] {
                 ExplorerTreeView* tree = Local()->GetTreeView();
                 ASSERT_NE(tree, nullptr);
                 // The local folder's own "sub", not one of another folder.
                 std::string name = local.path().substr(local.path().rfind('/') + 1);
                 // Two searches, one inside the other: first the node named like the last part of
                 // the local folder's path, then "sub" below that node.
                 QModelIndex folder = FindNode(tree->model(), QString::fromStdString(name));
                 ASSERT_TRUE(folder.isValid()) << name;
                 QModelIndex sub = FindNode(tree->model(), "sub", folder);
                 ASSERT_TRUE(sub.isValid());
                 Local()->Activate();
                 tree->setFocus();
                 std::vector<std::string> entries;
                 twtest::PopupChoice choice({"Copy Pat&h"});
                 // The menu is opened on the node "sub", which is not the folder that the window
                 // shows. The path copied at the end therefore shows that the menu acts on the
                 // node under the pointer.
                 twtest::RightClick(tree, tree->visualRect(sub).center());
                 EXPECT_TRUE(WaitFor([&] { return choice.Done(); }));
                 SaveMenuShot(choice);
                 EXPECT_EQ(choice.Failure(), "");
                 EXPECT_TRUE(std::find(choice.FirstMenu().begin(), choice.FirstMenu().end(), "Ne&w") !=
                             choice.FirstMenu().end())
                     << ::testing::PrintToString(choice.FirstMenu());
                 EXPECT_EQ(Clipboard(), local.File("sub"));
             }},
            {"TheFolderTreeScrollsToTheFolderTheWindowGoesTo",
             [&] {
                 // Sixty folders side by side: the last ones lie below the
                 // tree's pane once their parent is open.
                 const std::string deep = local.File("deep");
                 // Made on the disk while the window shows the parent folder. The window first
                 // learns of it when the path is typed.
                 mkdir(deep.c_str(), 0755);
                 // The folders are "d10" to "d69". As all names have two digits, sorting by name
                 // gives the same order as sorting by number, and "d69" comes last.
                 for (int i = 0; i < 60; i++)
                     mkdir((deep + "/d" + std::to_string(10 + i)).c_str(), 0755);
                 ExplorerTreeView* tree = Local()->GetTreeView();
                 auto typePath = [&](const std::string& path) {
                     QLineEdit* address = TypeAddress(path);
                     ASSERT_NE(address, nullptr);
                     QTest::keyClick(address, Qt::Key_Return);
                 };
                 // The tree at its top, then the window sent to `folder`:
                 // the tree's selected row is that folder, in sight.
                 auto expectTreeShows = [&](const std::string& how, const std::function<void()>& go,
                                            const std::string& folder) {
                     // Scrolling up first makes sure that a folder seen afterwards came into sight
                     // through the move and not because the tree already stood there.
                     tree->scrollToTop();
                     go();
                     EXPECT_TRUE(WaitFor([&] { return LocalFolder() == folder; })) << how << ": " << LocalFolder();
                     std::string name = folder.substr(folder.rfind('/') + 1);
                     std::string where;
                     // The helper gives an empty text once the row is the current one and can be
                     // seen, else the reason. The last reason is kept in `where` for the message.
                     bool inSight = QTest::qWaitFor(
                         [&] { return (where = twtest::CurrentRowOutOfSight(tree, name)).empty(); }, kWaitMs);
                     SaveShot(main, "tree_" + how);
                     EXPECT_TRUE(inSight) << how << ": the tree's selected folder is out of sight: " << where;
                 };
                 // The parent is shown first. Its sixty children then fill the tree beyond the
                 // pane for the steps after it.
                 expectTreeShows("typed_path", [&] { typePath(deep); }, deep);
                 expectTreeShows("double_click", [&] {
                     Focus(Local(), list);
                     ASSERT_TRUE(WaitFor([&] { return HasRow(list, "d69"); }));
                     // The row may lie below the visible part of the list, and a click at its
                     // place would then miss, so it is scrolled into view before its rectangle is
                     // taken.
                     for (int i = 0; i < list->model()->rowCount(); i++)
                         if (list->model()->index(i, 0).data().toString() == "d69")
                             list->scrollTo(list->model()->index(i, 0));
                     QPoint at = RowRect(list, "d69").center();
                     // A single click first, as a user selects the row, and then the double click
                     // that opens it.
                     QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                     QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                 }, deep + "/d69");
                 // Going to the parent adds a step to the history, so that Back from there leads
                 // to "d69" again, the folder that the next check expects.
                 Focus(Local(), list);
                 EXPECT_EQ(ChooseFromListMenu(list, nullptr, {"&Go To", "&Parent"}), "");
                 ASSERT_TRUE(WaitFor([&] { return LocalFolder() == deep; }));
                 expectTreeShows("go_back", [&] {
                     Focus(Local(), list);
                     EXPECT_EQ(ChooseFromListMenu(list, nullptr, {"&Go To", "&Back"}), "");
                 }, deep + "/d69");
                 // The neighbour "d68" is used because the window already stands in "d69", and a
                 // move to the same folder would show nothing.
                 expectTreeShows("typed_deeper_path", [&] { typePath(deep + "/d68"); }, deep + "/d68");
                 // A smaller window keeps the folder, at the pane's foot, in sight.
                 const QSize size = main->size();
                 // The window loses 160 pixels of height, so a row at the foot of the tree would
                 // be cut off if the tree did not scroll. The old size is put back afterwards for
                 // the cases that follow.
                 main->resize(size.width(), size.height() - 160);
                 std::string where;
                 EXPECT_TRUE(QTest::qWaitFor(
                     [&] { return (where = twtest::CurrentRowOutOfSight(tree, "d68")).empty(); }, kWaitMs))
                     << "in a smaller window: " << where;
                 SaveShot(main, "tree_smaller_window");
                 main->resize(size);
                 // Leaves the deep folder, since the next case writes its files into the local
                 // folder and looks for them in the list.
                 dialogs.answers["ChangeDirectoryDialog"] = Dialogs::TypeAndOk("peditNewDirectory", local.path());
                 Focus(Local(), list);
                 Key(list, Qt::Key_G, Qt::ControlModifier);
                 EXPECT_TRUE(WaitFor([&] { return LocalFolder() == local.path(); })) << LocalFolder();
             }},
            {"AnUnknownTypeIsAskedOnceACopyWithForAll",
             [&] {
                 WaitFor([this] { return !app->IsTransferRunning(); });
                 // Names no file type settles, with bytes a text copy would change.
                 const std::string bytes("one\r\ntwo\r\n\0\x01\xff", 13);
                 // Each file holds the thirteen bytes followed by its own name, so the copy of one
                 // file cannot pass for that of another when the contents are compared.
                 const std::vector<std::string> names = {"t1.qzx", "t2.qzx", "t3.qzx", "t4.qzx"};
                 for (const std::string& name : names)
                     local.Write(name, bytes + name, 0644);
                 Focus(Local(), list);
                 EXPECT_EQ(ChooseFromListMenu(list, nullptr, {"Re&fresh"}), "");
                 ASSERT_TRUE(WaitFor([&] { return HasRow(list, "t4.qzx"); }));
                 // In the automatic mode the type follows from the file's name, and a name that
                 // settles nothing leads to the question. SetUp chose a fixed type, with which no
                 // question would come.
                 SetOptions([](GlobalConfig& global) { global.SetTransferType(kTransferAutomatic); });
                 std::vector<std::string> asked;
                 // Binary; the first question's answer for all of its copy.
                 dialogs.answers["ChooseTransferTypeDialog"] = [&](QDialog* dialog) {
                     // The name is read from the dialog, so that the list tells how often was
                     // asked and also for which file.
                     asked.push_back(dialog->findChild<QLabel*>("plblFilename")->text().toStdString());
                     QTest::mouseClick(dialog->findChild<QRadioButton*>("pradioBinary"), Qt::LeftButton);
                     // The box for all files is ticked at the first question only. A second
                     // question thus shows that this answer held for its own copy and no longer.
                     if (asked.size() == 1)
                         QTest::mouseClick(dialog->findChild<QCheckBox*>("pchkUseForAll"), Qt::LeftButton);
                     SaveShot(dialog, "ChooseTransferTypeDialog" + std::to_string(asked.size()));
                     Dialogs::PressOk(dialog);
                 };
                 // A copy is over once its question came, its files are on the
                 // server and the queue is idle: the files alone, or the queue
                 // idle before its item starts, would end the wait too soon.
                 auto uploaded = [&](size_t count, size_t questions) {
                     // Checks the first `count` names, so a call with 4 also looks again at the
                     // three files of the copy before. The bytes have to be the same, which a copy
                     // in text mode would have changed.
                     return WaitFor([&] {
                         if (asked.size() < questions)
                             return false;
                         for (size_t i = 0; i < count; i++)
                             if (twtest::ReadFileContents(remote + "/" + names[i]) != bytes + names[i])
                                 return false;
                         return !app->IsTransferRunning() && !SessionDocument()->IsBusy();
                     });
                 };
                 // What decided a type without asking: the option, and the log's lines of the files.
                 auto unasked = [&] {
                     // Collects the log lines that name one of the test's files, for the message
                     // only. It reads the whole log, so lines of an earlier copy are in it too.
                     std::string lines;
                     std::istringstream log(Session()->GetLogView()->GetText(-1, -1, -1, -1));
                     for (std::string line; std::getline(log, line);)
                         if (line.find(".qzx") != std::string::npos)
                             lines += line + "\n";
                     return "asked " + ::testing::PrintToString(asked) + ", transfer type " +
                            std::to_string(GetGlobalConfig()->GetTransferType()) + ", remote " +
                            ::testing::PrintToString(Rows(SessionList())) + "\n" + lines;
                 };
                 // The copy is of the rows chosen, no more: another row selected
                 // would go with it, unasked the next time.
                 auto upload = [&](const std::vector<std::string>& rows) {
                     Focus(Local(), list, rows);
                     // The selection is sorted and compared with the wanted rows, which the
                     // callers give in sorted order. When they differ, the upload is not started
                     // and the caller leaves its checks out.
                     std::vector<std::string> selected = SelectedRows(list);
                     std::sort(selected.begin(), selected.end());
                     if (selected != rows) {
                         ADD_FAILURE() << "selected " << ::testing::PrintToString(selected);
                         return false;
                     }
                     EXPECT_EQ(ChooseFromMenuBar({"&File", "&Upload"}), "");
                     return true;
                 };
                 // Three files and one question: the ticked box has to spare the second and the
                 // third.
                 if (upload({"t1.qzx", "t2.qzx", "t3.qzx"})) {
                     EXPECT_TRUE(uploaded(3, 1)) << unasked();
                     EXPECT_EQ(asked.size(), 1u) << unasked();
                 }
                 // The next copy is an operation of its own: asked again.
                 if (asked.size() == 1 && upload({"t4.qzx"})) {
                     EXPECT_TRUE(uploaded(4, 2)) << unasked();
                     EXPECT_EQ(asked.size(), 2u) << unasked();
                     // The element is read only when there are two, since the check before this
                     // does not stop the case.
                     if (asked.size() == 2) {
                         EXPECT_EQ(asked[1], "t4.qzx");
                     }
                 }
                 // The answer refers to the list `asked`, which ends with this case, so it is
                 // taken out before that.
                 dialogs.answers.erase("ChooseTransferTypeDialog");
                 SetOptions([](GlobalConfig& global) { global.SetTransferType(kTransferBinary); });
             }},
            {"HelpTopicsFromTheToolbarSaysWhereTheHelpIsMissing",
             [&] {
                 const std::string help = "/usr/share/doc/prtg/PortageHelp/Portage.htm";
                 // Where the help is installed, the message cannot come and another program would
                 // be started, so the case ends here without a check.
                 if (Exists(help))
                     return;
                 ClickToolbar("actionHelpTopics");
                 // The whole text is compared, with the "box: " that the watch puts in front, so
                 // the path named in the message has to be right too.
                 EXPECT_TRUE(WaitFor([&] {
                     return std::find(dialogs.seen.begin(), dialogs.seen.end(),
                                      "box: The help file " + help + " is not installed.") != dialogs.seen.end();
                 })) << ::testing::PrintToString(dialogs.seen);
             }},
            {"TheViewMenuTicksWhatIsShown",
             [&] {
                 // Opening the menu brings its ticks up to date.
                 QMenu* view = main->Menu("menuView");
                 // The menu is opened directly and nothing is chosen from it. It has to be closed
                 // again below, as an open menu would catch the next case's clicks.
                 view->popup(main->mapToGlobal(QPoint(60, 20)));
                 EXPECT_TRUE(WaitFor([&] { return view->isVisible(); }));
                 twtest::UntilShown(view);
                 SaveShot(view, "ViewMenu");
                 view->close();
                 QAction* queue = main->Action("actionViewTransferQueue");
                 QAction* manager = main->Action("actionViewSessionManager");
                 // The tick is compared with whether the queue can really be seen and not with a
                 // fixed value, so the case does not depend on how the window starts.
                 EXPECT_EQ(queue->isChecked(), main->Queue()->isVisible());
                 EXPECT_TRUE(queue->isEnabled());
                 // The session manager's entry is expected to be neither ticked nor enabled in
                 // this program.
                 EXPECT_FALSE(manager->isChecked());
                 EXPECT_FALSE(manager->isEnabled());
             }},
        };
        RunCases(cases);
    });
}

// What the local window's transfers leave in both lists, in a program run of
// its own: each run stays within its time on a loaded machine.
TEST_F(WindowCommands, DISABLED_TheLocalWindowsTransfersLeaveBothListsAsWritten)
{
    RunProgram([this] {
        ExplorerListView* list = LocalList();
        Focus(Session(), SessionList());
        std::vector<Case> cases = {
            {"ADownloadOverALocalFileShowsItsNewSizeAndDateWhicheverRouteQueuedIt",
             [&] { ExpectDownloadsShowTheNewFile({Session(), remote, sshd.user(), "sftp"}); }},
            {"WithRefreshAfterAllTransfersBothListsShowWhatWasWrittenIntoThem",
             [&] { ExpectRefreshAfterAllShowsBothFiles({Session(), remote, sshd.user(), "sftp"}); }},
            {"AFolderUploadCancelledAtTheTypeQuestionLeavesNothing",
             [&] {
                 // The cases before this one end with a refresh, and the check for an idle queue
                 // below needs a quiet start.
                 WaitFor([this] { return !app->IsTransferRunning() && !SessionDocument()->IsBusy(); });
                 // A folder with a single file whose type no name settles. The upload therefore
                 // has its question to ask before it sends anything.
                 mkdir(local.File("held").c_str(), 0755);
                 local.Write("held/odd.qzx", "odd\n", 0644);
                 Focus(Local(), list);
                 EXPECT_EQ(ChooseFromListMenu(list, nullptr, {"Re&fresh"}), "");
                 ASSERT_TRUE(WaitFor([&] { return HasRow(list, "held"); }));
                 SetOptions([](GlobalConfig& global) { global.SetTransferType(kTransferAutomatic); });
                 std::vector<std::string> asked;
                 // Notes the file and presses Cancel. Nothing else is chosen, so the whole upload
                 // has to end with this answer.
                 dialogs.answers["ChooseTransferTypeDialog"] = [&](QDialog* dialog) {
                     asked.push_back(dialog->findChild<QLabel*>("plblFilename")->text().toStdString());
                     SaveShot(dialog, "ChooseTransferTypeDialog_cancelled");
                     for (auto* buttons : dialog->findChildren<QDialogButtonBox*>())
                         if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel))
                             QTest::mouseClick(cancel, Qt::LeftButton);
                 };
                 Focus(Local(), list, {"held"});
                 EXPECT_EQ(ChooseFromMenuBar({"&File", "&Upload"}), "");
                 // The question has to have come first. The queue is also idle before the upload
                 // starts, and without this part the wait would end too early.
                 EXPECT_TRUE(WaitFor([&] {
                     return !asked.empty() && !app->IsTransferRunning() && !SessionDocument()->IsBusy();
                 }));
                 // Done before the checks below, so that the answer and the option are put back
                 // even if one of them fails. The name in the dialog is the file's alone, without
                 // its folder.
                 dialogs.answers.erase("ChooseTransferTypeDialog");
                 SetOptions([](GlobalConfig& global) { global.SetTransferType(kTransferBinary); });
                 EXPECT_EQ(asked, std::vector<std::string>{"odd.qzx"});
                 EXPECT_FALSE(Exists(remote + "/held")) << "the cancelled upload made its folder on the server";
                 RemoteDocument* document = SessionDocument();
                 // The document must offer no resume, and the session's configuration must name no
                 // restart file. The second would outlive the connection and bring up the prompt
                 // at the next one.
                 EXPECT_FALSE(document->CanRestart()) << "the cancelled upload left a restart record";
                 EXPECT_TRUE(VString(document->GetSession()->GetConfig()->m_restartDataPath).IsEmpty());
                 // The next connection asks nothing and opens no transfer window.
                 auto transferWindows = [] {
                     // Counts the visible windows with that object name over the whole program,
                     // each adding one. Hidden ones may stay around and are not counted.
                     int shown = 0;
                     for (QWidget* widget : QApplication::allWidgets())
                         shown += widget->objectName() == "TransferFrame" && widget->isVisible();
                     return shown;
                 };
                 // The number from before is compared, not zero, because a window that an earlier
                 // transfer left open is no fault of this reconnection.
                 const int windowsBefore = transferWindows();
                 GlobalConfig* global = GetGlobalConfig();
                 // The prompt is off in this fixture, so it has to be switched on here or its
                 // absence below would show nothing. It is changed in the live options only and
                 // not saved.
                 global->SetFlag("Prompt to Resume on Connect", true);
                 // Marks where the windows of the reconnection begin, as the prompt has to be
                 // missing from those.
                 const size_t before = dialogs.seen.size();
                 Focus(Session(), SessionList());
                 // The question whether to close the connection gets the default Yes, since this
                 // case has no answer for message boxes.
                 ClickToolbar("actionFileDisconnect");
                 ASSERT_TRUE(WaitFor([&] { return !document->IsConnected() && !document->IsBusy(); }));
                 ClickToolbar("actionFileReconnect");
                 // The row shows that the session was listed again. The wait after it lets the
                 // connection settle, so that a prompt had its chance to come.
                 EXPECT_TRUE(WaitFor([&] { return document->IsConnected() && HasRow(SessionList(), "a.txt"); }));
                 EXPECT_TRUE(WaitFor([&] { return !document->IsBusy(); }));
                 SaveShot(main, "reconnected_after_cancelled_upload");
                 global->SetFlag("Prompt to Resume on Connect", false);
                 std::vector<std::string> since(dialogs.seen.begin() + long(before), dialogs.seen.end());
                 EXPECT_TRUE(std::find(since.begin(), since.end(), "ResumePromptDialog") == since.end())
                     << ::testing::PrintToString(since);
                 EXPECT_EQ(transferWindows(), windowsBefore);
             }},
            {"OverFtpTheListsShowTheNewFilesToo",
             [&] {
                 // Without the FTP server the case ends quietly, unless the peers are required. It
                 // is started here and not in SetUp, because no other case uses it.
                 if (!vsftpd.Start()) {
                     if (twtest::PeersRequired())
                         ADD_FAILURE() << "vsftpd could not start: " << vsftpd.why();
                     return;
                 }
                 // The folder lies in the FTP account's home and has the process id in its name.
                 // The window is still unknown and is filled in once the session is open.
                 RemoteSide ftp{nullptr, vsftpd.home() + "/window-commands-" + std::to_string(getpid()),
                                vsftpd.user(), "ftp"};
                 PutRemoteFile(ftp, "listed.txt", "listed\n");
                 // The session windows that are open already, so that the new one can be told from
                 // them.
                 const QList<ExplorerTriFrame*> before = main->findChildren<ExplorerTriFrame*>();
                 auto* bar = main->findChild<QLineEdit*>("quickConnectBar");
                 bar->setFocus();
                 // The password is part of the address, so no prompt is needed. The encoded slash
                 // makes the path start at the root and not at the login folder: "/home/f/x" is
                 // typed as "/%2Fhome/f/x".
                 QTest::keyClicks(bar, QString::fromStdString("ftp://" + vsftpd.user() + ":" + vsftpd.password() +
                                                              "@127.0.0.1:" + std::to_string(vsftpd.port()) + "/%2F" +
                                                              ftp.folder.substr(1)));
                 QTest::keyClick(bar, Qt::Key_Return);
                 // The window is looked for anew on each try and noted when it is not among the
                 // old ones. The tests after that are made in this order because the list and the
                 // document are reached through it.
                 ASSERT_TRUE(WaitFor([&] {
                     for (ExplorerTriFrame* frame : main->findChildren<ExplorerTriFrame*>())
                         if (!before.contains(frame))
                             ftp.window = frame;
                     return ftp.window && HasRow(ftp.List(), "listed.txt") && !ftp.Document()->IsBusy();
                 }));
                 ExpectDownloadsShowTheNewFile(ftp);
                 ExpectRefreshAfterAllShowsBothFiles(ftp);
                 // The folder goes only when no transfer uses it any more. TearDown removes just
                 // the SFTP account's folder, so this one is removed here.
                 WaitFor([this] { return !app->IsTransferRunning(); });
                 twtest::RunProcess({"rm", "-rf", ftp.folder});
             }},
        };
        RunCases(cases);
    });
}

TEST_F(WindowCommands, DISABLED_TheConnectionCommandsReachTheServer)
{
    RunProgram([this] {
        RemoteDocument* document = SessionDocument();
        ExplorerListView* list = SessionList();
        // Counts the accepted logins in the server's own log. A count that rises shows a new login
        // on the server, where the program's own state alone could be wrong. Compare it with an
        // earlier count, since the first login is in it already.
        auto accepted = [this] {
            std::string log = sshd.Log();
            size_t count = 0;
            for (size_t at = log.find("Accepted password"); at != std::string::npos;
                 at = log.find("Accepted password", at + 1))
                count++;
            return count;
        };
        std::vector<Case> cases = {
            {"DisconnectFromTheToolbarAsksFirst",
             [&] {
                 Focus(Session(), list);
                 dialogs.answers["box"] = [](QDialog* box) {
                     // The cast is sound because the watch uses the key "box" for message boxes
                     // alone.
                     static_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
                 };
                 ClickToolbar("actionFileDisconnect");
                 EXPECT_TRUE(document->IsConnected()) << "No keeps the connection";
                 // From here on the default answer, Yes, applies again to the same question.
                 dialogs.answers.erase("box");
                 ClickToolbar("actionFileDisconnect");
                 EXPECT_TRUE(WaitFor([&] { return !document->IsConnected(); }));
                 // Counted over the whole run, so the case has to come before any other that
                 // disconnects. The two are the question answered with No and the one answered
                 // with Yes.
                 EXPECT_EQ(std::count(dialogs.seen.begin(), dialogs.seen.end(),
                                      "box: Do you want to close the connection for 127.0.0.1?"),
                           2);
             }},
            {"ReconnectFromTheToolbar",
             [&] {
                 // Taken before the click, so that the login of this reconnection is the one that
                 // raises it.
                 size_t before = accepted();
                 ClickToolbar("actionFileReconnect");
                 EXPECT_TRUE(WaitFor([&] { return document->IsConnected() && HasRow(list, "a.txt"); }));
                 // The log is written by another process and may come a little after the list, so
                 // it is waited for as well.
                 EXPECT_TRUE(WaitFor([&] { return accepted() > before; })) << sshd.Log();
             }},
            {"ReconnectAfterACancelledLogin",
             [&] {
                 Focus(Session(), list);
                 ClickToolbar("actionFileDisconnect");
                 ASSERT_TRUE(WaitFor([&] { return !document->IsConnected() && !document->IsBusy(); }));
                 // The first prompt is cancelled: the connect fails.
                 dialogs.answers["PasswordDialog"] = [](QDialog* prompt) { prompt->reject(); };
                 ClickToolbar("actionFileReconnect");
                 // The failed connection has to come to its end first. While it is under way the
                 // session is not connected either, and the next check would pass too early.
                 EXPECT_TRUE(WaitFor([&] { return !document->IsBusy(); }));
                 EXPECT_FALSE(document->IsConnected());
                 // The right password again, for the second try. That one has to work although the
                 // one before was given up.
                 dialogs.answers["PasswordDialog"] = Dialogs::TypeAndOk("peditPassword", sshd.password());
                 size_t before = accepted();
                 ClickToolbar("actionFileReconnect");
                 EXPECT_TRUE(WaitFor([&] { return document->IsConnected() && HasRow(list, "a.txt"); }));
                 EXPECT_TRUE(WaitFor([&] { return accepted() > before; }));
             }},
            {"ResumeFromTheFileMenuFinishesACutDownload",
             [&] {
                 // Four mebibytes, 4194304 bytes, of random data. With no repeated pattern in it,
                 // a part written at the wrong place or twice shows up when the files are
                 // compared.
                 const size_t size = 4 << 20;
                 twtest::RunProcess({"sh", "-c", "head -c " + std::to_string(size) + " /dev/urandom > '" + remote +
                                                     "/big.bin' && chown " + sshd.user() + ": '" + remote + "/big.bin'"});
                 Focus(Session(), list);
                 EXPECT_EQ(ChooseFromListMenu(list, nullptr, {"Re&fresh"}), "");
                 ASSERT_TRUE(WaitFor([&] { return HasRow(list, "big.bin"); }));
                 // At 512 KB a second the file takes about eight seconds, which leaves time to cut
                 // the transfer in the middle.
                 SetOptions([](GlobalConfig& global) { global.SetNumber("Bandwidth Limit", 512); });
                 Focus(Session(), list, {"big.bin"});
                 EXPECT_EQ(ChooseFromMenuBar({"&File", "Down&load"}), "");
                 struct stat partial {};
                 // Waits until more than an eighth, 524288 bytes, is on the disk. The resume then
                 // has a real part to go on from.
                 ASSERT_TRUE(WaitFor([&] {
                     return stat(local.File("big.bin").c_str(), &partial) == 0 && size_t(partial.st_size) > size / 8;
                 }));
                 // The processes that serve the sessions are killed without a chance to close
                 // properly, as when a line breaks. The resume logs in again afterwards, so the
                 // server itself has to go on taking connections.
                 for (pid_t serving : sshd.SessionProcesses())
                     kill(serving, SIGKILL);
                 // Both are needed: the transfer has ended, and the document knows where to go on.
                 ASSERT_TRUE(WaitFor([&] { return !app->IsTransferRunning() && document->CanRestart(); }))
                     << "the cut download left no restart record";
                 // The rest does not need to be slow, so the limit goes before the resume is
                 // chosen.
                 SetOptions([](GlobalConfig& global) { global.SetNumber("Bandwidth Limit", 0); });
                 Focus(Session(), list);
                 EXPECT_EQ(ChooseFromMenuBar({"&File", "Resume Trans&fer"}), "");
                 // cmp gives 0 only when both files are the same from end to end. A resume from
                 // the wrong place would give the right size but other bytes.
                 EXPECT_TRUE(WaitFor([&] {
                     return twtest::RunProcess({"cmp", remote + "/big.bin", local.File("big.bin")}).exitCode == 0;
                 }));
                 // The finished transfer has to take its record with it, or the program would
                 // offer to resume it once more.
                 EXPECT_FALSE(document->CanRestart());
             }},
        };
        RunCases(cases);
    });
}

// On a real X server, as on a desktop, a menu that closes leaves its window
// active, so that what a command opens next has the keys.
TEST(WindowCommandsUnderXvfb, SessionWindow)
{
    // Starts the one test that the filter names, under its full name with the DISABLED_ prefix.
    // The names after it are the pictures expected from the run: those of RunCases carry a case's
    // name, those of TypeAndOk a dialog's.
    twtest::RunScreenshotsUnderXvfb("WindowCommands.DISABLED_TheSessionWindowsCommandsReachTheServer",
                                    {"window_commands_NewFolderFromTheFileMenu", "window_commands_CreateDirectoryDialog",
                                     "window_commands_ManualUploadFromTheFileMenu"});
}

TEST(WindowCommandsUnderXvfb, LocalWindow)
{
    // The pictures come from an early case, from a dialog near the table's end and from the middle
    // of the address case. A renamed case or shot has to be renamed here too.
    twtest::RunScreenshotsUnderXvfb("WindowCommands.DISABLED_TheLocalWindowsCommandsReachTheDiskAndTheSession",
                                    {"window_commands_UploadFromTheFileMenu", "window_commands_BookmarksDialog",
                                     "window_commands_address_completion"});
}

TEST(WindowCommandsUnderXvfb, LocalWindowTreeHelpAndView)
{
    // The one picture named is that of the table's last case, which RunCases takes after all the
    // others have run.
    twtest::RunScreenshotsUnderXvfb("WindowCommands.DISABLED_TheLocalWindowsTreeHelpAndViewCommands",
                                    {"window_commands_TheViewMenuTicksWhatIsShown"});
}

TEST(WindowCommandsUnderXvfb, LocalWindowTransfers)
{
    // The picture is taken inside the case of the cancelled upload, after its reconnection, so it
    // does not depend on the FTP server that the last case needs.
    twtest::RunScreenshotsUnderXvfb("WindowCommands.DISABLED_TheLocalWindowsTransfersLeaveBothListsAsWritten",
                                    {"window_commands_reconnected_after_cancelled_upload"});
}

TEST(WindowCommandsUnderXvfb, Connection)
{
    // Both names are those of cases in the table, the second being its last, so the pictures are
    // there once the run has got to its end.
    twtest::RunScreenshotsUnderXvfb("WindowCommands.DISABLED_TheConnectionCommandsReachTheServer",
                                    {"window_commands_ReconnectFromTheToolbar",
                                     "window_commands_ResumeFromTheFileMenuFinishesACutDownload"});
}

}  // namespace
