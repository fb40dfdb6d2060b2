// What the program's windows show, as a user opens them from its menus:
// the folder tree shows the start folder it selects; About names the release the log names and shows its banner; the connect
// dialog's edit commands have pictures of their own and what it stores of
// its size is all defined bytes; a folder of one file says "1 entry"; the
// key wizard's texts wrap as sentences and the public key file it writes
// ends its line. Against sshd: the New Host Key question wraps as
// sentences; the Name column, a file being named, the queue's View entry,
// tabs to one host and Open Bookmark's tree, in a 1,100-pixel window.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>
#include <QWizard>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../../options/key_tool_support.h"
#include "tests/widgets/widgets/picture_check.h"
#include "options/key_tools/key_gen_wizard.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "window_user.h"

namespace {

using twtest::WindowUser;

class WindowLooksOnX : public ::testing::Test {};

// The alpha mask of an icon at 16 pixels: its shape, whatever its colours.
QImage Shape(const QIcon& icon)
{
    QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage mask(image.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            mask.setPixel(x, y, qAlpha(image.pixel(x, y)) > 64 ? 0xFFFFFF : 0);
    return mask;
}

// The bytes of a binary value of Global.ini ("B:" name, then lines of hex).
std::vector<int> StoredBytes(const std::string& global, const std::string& name)
{
    std::ifstream in(global);
    std::vector<int> bytes;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("B:\"" + name + "\"=", 0) == 0) {
            inside = true;
            continue;
        }
        if (inside && !line.empty() && line[0] == ' ') {
            std::istringstream hex(line);
            for (std::string byte; hex >> byte;)
                bytes.push_back(std::stoi(byte, nullptr, 16));
        } else if (inside) {
            break;
        }
    }
    return bytes;
}

// A sentence the message table breaks for the terminal, wrapped as one.
bool BreaksInside(const std::string& text, const std::string& before, const std::string& after)
{
    return text.find(before + "\n" + after) != std::string::npos ||
           text.find(before + " \n" + after) != std::string::npos;
}

TEST_F(WindowLooksOnX, DISABLED_AboutConnectDialogEntriesAndKeyWizard)
{
    // The start folder last of sixty: below the folder tree's pane unless
    // the tree scrolls to it.
    twtest::TempDir local("window-looks-local");
    for (int i = 0; i < 60; i++)
        mkdir(local.File("a" + std::to_string(10 + i)).c_str(), 0755);
    const std::string start = local.File("zz");
    mkdir(start.c_str(), 0755);
    local.Write("zz/only.txt", "one file", 0644);
    twtest::TempDir keys("window-looks-keys");
    twtest::PortageRun run("S:\"Initial Local Folder\"=" + start + "\n");
    std::string publicKey = keys.File("made_key.pub");
    int status = run.Run([&](WindowUser& user) {
        // The local window of a folder with one file.
        QWidget* localWindow = user.LocalWindow();
        ASSERT_NE(localWindow, nullptr);
        QAbstractItemView* list = user.FileList(localWindow);
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(user.WaitFor([&] {
            auto* bar = localWindow->findChild<QStatusBar*>("ExplorerStatusBar");
            return bar && bar->currentMessage() == "1 entry";
        }, 10000)) << user.Gui([&] {
            return localWindow->findChild<QStatusBar*>("ExplorerStatusBar")->currentMessage().toStdString();
        });
        user.Shot(user.Main(), "looks_local_one_entry");
        // The folder tree shows the folder it selects.
        std::string where;
        user.WaitFor([&] {
            auto* tree = localWindow->findChild<QTreeView*>("ExplorerTreeView");
            where = tree ? twtest::CurrentRowOutOfSight(tree, "zz") : "no tree";
            return where.empty();
        }, 5000);
        EXPECT_EQ(where, "") << "the start folder is out of the tree's sight";

        // Help > About.
        ASSERT_TRUE(user.Menu({"&Help", "&About Portage..."}));
        QWidget* about = user.WaitModal("AboutDialog");
        ASSERT_NE(about, nullptr);
        std::string version = user.Gui([&] { return about->findChild<QLabel*>("plabelVersion")->text().toStdString(); });
        EXPECT_NE(version.find("Official Release - June 14, 2016"), std::string::npos) << version;
        EXPECT_TRUE(user.Gui([&] {
            QPixmap banner = about->findChild<QLabel*>("label")->pixmap(Qt::ReturnByValue);
            return !banner.isNull();
        })) << "no banner";
        user.Shot(about, "looks_about");
        user.Key(about, Qt::Key_Escape);
        ASSERT_TRUE(user.WaitGone());

        // File > Connect: the toolbar's edit commands.
        ASSERT_TRUE(user.Menu({"&File", "&Connect..."}));
        QWidget* connect = user.WaitModal("ConnectDialogClass");
        ASSERT_NE(connect, nullptr);
        const std::vector<std::string> edits = {"pactionEditCut", "pactionEditCopy",    "pactionEditPaste",
                                                "pactionDelete",  "pactionEditSession", "pactionFind",
                                                "pactionHelp"};
        std::vector<QImage> shapes;
        for (const std::string& name : edits) {
            QIcon icon = user.Gui([&] {
                QAction* action = connect->findChild<QAction*>(QString::fromStdString(name));
                return action ? action->icon() : QIcon();
            });
            EXPECT_TRUE(twtest::IconShows(icon, QSize(16, 16))) << name << " shows no picture";
            shapes.push_back(Shape(icon));
        }
        for (size_t a = 0; a < shapes.size(); ++a)
            for (size_t b = a + 1; b < shapes.size(); ++b)
                EXPECT_NE(shapes[a], shapes[b]) << edits[a] << " and " << edits[b] << " show the same shape";
        user.Shot(connect, "looks_connect_dialog");
        user.Key(connect, Qt::Key_Escape);
        ASSERT_TRUE(user.WaitGone());

        // Tools > Create Public Key...: the intro reads as sentences, and the
        // key it makes is written with a line end.
        ASSERT_TRUE(user.Menu({"&Tools", "&Create Public Key..."}));
        auto* wizard = static_cast<SSH2::KeyGenWizard*>(user.WaitModal("KeyGenWizardClass"));
        ASSERT_NE(wizard, nullptr);
        std::string intro = user.Gui([&] {
            std::string texts;
            for (QLabel* label : wizard->currentPage()->findChildren<QLabel*>())
                texts += label->text().toStdString() + "|";
            return texts;
        });
        EXPECT_FALSE(BreaksInside(intro, "key pair", "used")) << intro;
        EXPECT_FALSE(BreaksInside(intro, "public", "and private")) << intro;
        user.Shot(wizard, "looks_key_wizard");
        keytools::Choices choices;
        choices.type = "Ed25519";
        choices.passphrase = "secret phrase";
        EXPECT_TRUE(user.Gui([&] {
            if (!keytools::WalkToFinish(wizard, choices))
                return false;
            keytools::ChooseFormat(wizard, 1);
            keytools::Type(wizard->findChild<QLineEdit*>("peditPrivateKeyFilename"), keys.File("made_key"));
            return true;
        }));
        user.Post([wizard] { keytools::PressFinish(wizard); });
        // A question whether the key is to be the global one: no.
        user.WaitFor([&] { return !wizard->isVisible(); }, 20000);
        if (user.Modal() != nullptr && user.WaitBox(2000) != "")
            user.Answer(QMessageBox::No);
        user.WaitGone();
    });
    EXPECT_EQ(status, 0);
    std::string written = twtest::ReadFileContents(publicKey);
    EXPECT_EQ(written.rfind("ssh-ed25519 ", 0), 0u) << written;
    EXPECT_TRUE(!written.empty() && written.back() == '\n') << "the public key file has no final line end";
    // All 44 bytes of the stored dialog size are what the dialog set: the
    // parts it does not use are 0, not what the stack held.
    std::vector<int> size = StoredBytes(run.folder().File("Global.ini"), "Connect Dialog Size");
    ASSERT_EQ(size.size(), 44u);
    for (size_t i = 4; i < 28; ++i)
        EXPECT_EQ(size[i], 0) << "byte " << i;
}

TEST_F(WindowLooksOnX, DISABLED_TheNewHostKeyQuestionWrapsAsSentences)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    twtest::PortageRun run;
    int status = run.Run([&](WindowUser& user) {
        user.Gui([] { GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(false); });
        QLineEdit* bar = user.Gui([&] { return user.Main()->findChild<QLineEdit*>("quickConnectBar"); });
        ASSERT_NE(bar, nullptr);
        user.Type(bar, "sftp://" + sshd.user() + "@127.0.0.1:" + std::to_string(sshd.port()));
        user.Key(bar, Qt::Key_Return);
        QWidget* question = user.WaitModal("NewHostKeyDialog");
        ASSERT_NE(question, nullptr);
        std::string text = user.WaitBox();
        EXPECT_NE(text.find("does not contain an entry for the hostname 127.0.0.1, which resolved to"),
                  std::string::npos)
            << text;
        EXPECT_FALSE(BreaksInside(text, "this message", "more than once")) << text;
        user.Shot(question, "looks_new_host_key");
        user.Key(question, Qt::Key_Escape);
        user.WaitGone();
    });
    EXPECT_EQ(status, 0);
}

// The checked and enabled state of a main-window action.
std::pair<bool, bool> ActionState(WindowUser& user, const char* name)
{
    return user.Gui([&] {
        QAction* action = user.Main()->findChild<QAction*>(name);
        return action ? std::make_pair(action->isChecked(), action->isEnabled()) : std::make_pair(false, false);
    });
}

// Empty once the window's folder tree shows the folder `name` as its
// current row, in sight; else where its current row is.
std::string TreeOutOfSight(WindowUser& user, QWidget* window, const std::string& name)
{
    std::string where;
    user.WaitFor([&] {
        where = user.Gui([&] {
            auto* tree = window->findChild<QTreeView*>("ExplorerTreeView");
            return tree ? twtest::CurrentRowOutOfSight(tree, name) : std::string("no tree");
        });
        return where.empty();
    }, 10000);
    return where;
}

// In a 1,100-pixel window against two sshds: the local list's Name column
// holds a usual name; a file being named shows a file's icon; the queue's
// View entry is ticked and usable once its copy is done; tabs to one host
// name the port; Open Bookmark takes the folder tree along.
TEST_F(WindowLooksOnX, DISABLED_NamesIconsTabsAndTheTreeFollowWhatTheUserDoes)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    twtest::SshdPeer other;
    TW_START_PEER_OR_SKIP(other);
    twtest::TempDir files("window-looks-files");
    const std::string remote =
        twtest::MakeAccountFolder(sshd, "looks-" + std::to_string(getpid()), files, "fetched.txt", "fetched\n");
    ASSERT_FALSE(remote.empty());
    ASSERT_FALSE(twtest::MakeAccountFolder(sshd, "looks-" + std::to_string(getpid()) + "/inner", files, "deep.txt",
                                           "deep\n")
                     .empty());
    const std::string remoteName = remote.substr(remote.rfind('/') + 1);
    twtest::TempDir local("window-looks-names");
    local.Write("a file with a longer name.txt", "x", 0644);
    mkdir(local.File("sub").c_str(), 0755);
    local.Write("sub/below.txt", "below", 0644);
    twtest::TempDir far("window-looks-far");
    mkdir(far.File("one").c_str(), 0755);
    mkdir(far.File("one/two").c_str(), 0755);
    far.Write("one/two/far.txt", "far", 0644);
    twtest::PortageRun run("D:\"Transfer Type\"=00000002\n"
                           "S:\"Initial Local Folder\"=" +
                           local.path() + "\n" + "Z:\"Portage Bookmarks\"=00000002\n " + far.File("one/two") +
                           "\n " + local.path() + "\n");
    int status = run.Run([&](WindowUser& user) {
        user.Gui([&] {
            GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
            user.Main()->resize(1100, 750);
        });
        QWidget* localWindow = user.LocalWindow();
        ASSERT_NE(localWindow, nullptr);
        QAbstractItemView* list = user.FileList(localWindow);
        ASSERT_NE(list, nullptr);
        const std::string usual = "New Document.txt";
        EXPECT_TRUE(user.WaitFor([&] {
            auto* tree = qobject_cast<QTreeView*>(list);
            return tree && tree->header()->sectionSize(0) >=
                               tree->fontMetrics().horizontalAdvance(QString::fromStdString(usual)) + 24;
        }, 10000)) << "the Name column is "
                   << user.Gui([&] { return qobject_cast<QTreeView*>(list)->header()->sectionSize(0); })
                   << " pixels wide in a list of " << user.Gui([&] { return list->viewport()->width(); });

        // File > New > File: the row being named is a file, not a folder.
        user.Activate(localWindow);
        user.Gui([&] { list->setFocus(); });
        ASSERT_TRUE(user.Menu({"&File", "Ne&w", "&File"}));
        ASSERT_TRUE(user.WaitFor([&] { return user.ShowsRow(list, usual); }, 10000)) << "no row being named";
        bool folderIcon = user.Gui([&] {
            QModelIndex row = WindowUser::RowIndex(list, usual);
            QModelIndex parent = WindowUser::RowIndex(list, "..");
            QIcon named = row.data(Qt::DecorationRole).value<QIcon>();
            QIcon folder = parent.data(Qt::DecorationRole).value<QIcon>();
            return named.isNull() || Shape(named) == Shape(folder);
        });
        EXPECT_FALSE(folderIcon) << "the file being named shows a folder's icon";
        user.Shot(user.Main(), "looks_new_file_named");
        user.Key(QApplication::focusWidget() ? QApplication::focusWidget() : list, Qt::Key_Escape);
        EXPECT_TRUE(user.WaitFor([&] { return !user.ShowsRow(list, usual); }, 10000)) << "the row stays";

        // File > Open Bookmark of a folder the tree has not shown yet, then
        // of the start folder from "sub" below it: the folder tree goes
        // along with the list each time.
        ASSERT_TRUE(user.Menu({"&File", "Open &Bookmark", far.File("one/two")}));
        ASSERT_TRUE(user.WaitFor([&] { return user.ShowsRow(list, "far.txt"); }, 20000))
            << "the bookmark of a far folder was not opened";
        EXPECT_EQ(TreeOutOfSight(user, localWindow, "two"), "") << "the local folder tree did not follow";
        ASSERT_TRUE(user.Menu({"&File", "Open &Bookmark", local.path()}));
        ASSERT_TRUE(user.WaitFor([&] { return user.ShowsRow(list, "sub"); }, 20000)) << "not back at the start";
        ASSERT_TRUE(user.DoubleClickRow(list, "sub"));
        ASSERT_TRUE(user.WaitFor([&] { return user.ShowsRow(list, "below.txt"); }, 20000)) << "never in sub";
        ASSERT_TRUE(user.Menu({"&File", "Open &Bookmark", local.path()}));
        ASSERT_TRUE(user.WaitFor([&] { return user.ShowsRow(list, "a file with a longer name.txt"); }, 20000))
            << "the local bookmark was not opened";
        const std::string localName = local.path().substr(local.path().rfind('/') + 1);
        EXPECT_EQ(TreeOutOfSight(user, localWindow, localName), "") << "the local folder tree did not follow";

        ASSERT_TRUE(user.Connect("sftp://" + sshd.user() + "@127.0.0.1:" + std::to_string(sshd.port()) + remote,
                                 sshd.password(), "fetched.txt"));
        QWidget* first = user.SessionWindow();
        ASSERT_NE(first, nullptr);
        // A copy through the queue: once done, View > Transfer Queue is
        // ticked and can be used.
        ASSERT_TRUE(user.CopyIntoLocal({"fetched.txt"}));
        EXPECT_TRUE(user.WaitFor([&] { return twtest::ReadFileContents(local.File("fetched.txt")) == "fetched\n"; }))
            << "the copy never arrived";
        EXPECT_TRUE(user.WaitFor([&] { return ActionState(user, "actionViewTransferQueue") == std::make_pair(true, true); },
                                 20000))
            << "View > Transfer Queue: checked " << ActionState(user, "actionViewTransferQueue").first << ", enabled "
            << ActionState(user, "actionViewTransferQueue").second;
        EXPECT_TRUE(user.MenuItemEnabled({"&View", "Transfer Queue"}));
        user.Shot(user.Main(), "looks_queue_entry_after_copy");

        // A second session to the host on another port: the tabs tell
        // them apart.
        // The root folder has no "..": its "home" says the new window is listed.
        ASSERT_TRUE(user.Connect("sftp://" + other.user() + "@127.0.0.1:" + std::to_string(other.port()) + "/",
                                 other.password(), "home"));
        std::vector<std::string> titles = user.Gui([&] {
            std::vector<std::string> out;
            for (QWidget* session : user.Main()->findChildren<QWidget*>("SessionExplorerFrame"))
                out.push_back(session->windowTitle().toStdString());
            std::sort(out.begin(), out.end());
            return out;
        });
        EXPECT_EQ(titles, (std::vector<std::string>{"127.0.0.1", "127.0.0.1:" + std::to_string(other.port())}));
        user.Shot(user.Main(), "looks_two_tabs_one_host");

        // File > Add Bookmark marks the session's folder; after a step
        // into "inner", File > Open Bookmark goes back, the tree with the
        // list.
        user.Activate(first);
        QAbstractItemView* remoteList = user.FileList(first);
        ASSERT_NE(remoteList, nullptr);
        ASSERT_TRUE(user.ClickRow(remoteList, "fetched.txt"));
        ASSERT_TRUE(user.Menu({"&File", "Add Bookmark"}));
        ASSERT_TRUE(user.DoubleClickRow(remoteList, "inner"));
        ASSERT_TRUE(user.WaitFor([&] { return user.ShowsRow(remoteList, "deep.txt"); }, 20000)) << "never in inner";
        ASSERT_TRUE(user.Menu({"&File", "Open &Bookmark", remote}));
        ASSERT_TRUE(user.WaitFor([&] { return user.ShowsRow(remoteList, "fetched.txt"); }, 20000))
            << "the bookmark was not opened";
        EXPECT_EQ(TreeOutOfSight(user, first, remoteName), "") << "the session's folder tree did not follow";
        user.Shot(user.Main(), "looks_bookmark_tree");
    });
    EXPECT_EQ(status, 0);
    twtest::RunProcess({"rm", "-rf", remote});
}

TEST(WindowLooks, UnderXvfb)
{
    twtest::RunScreenshotsUnderXvfb("WindowLooksOnX.DISABLED_*",
                                    {"looks_local_one_entry", "looks_about", "looks_connect_dialog",
                                     "looks_key_wizard", "looks_new_host_key", "looks_new_file_named",
                                     "looks_two_tabs_one_host", "looks_queue_entry_after_copy",
                                     "looks_bookmark_tree"});
}

}  // namespace
