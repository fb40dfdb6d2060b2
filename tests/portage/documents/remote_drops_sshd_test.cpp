// Drops onto a session window against sshd, made as a drag makes them: the
// data object the source fills is dropped on the target. Files arrive
// identical; a window's own folders refuse what would go into itself; data
// of a closed window or of another program is refused with its message and
// nothing is written.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QPoint>
#include <QUrl>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "../../engine/transfer/transfer_harness.h"
#include "engine/ftp/ftp_connection.h"
#include "portage/dragdrop/drop_data.h"
#include "quiet_local_document.h"
#include "remote_transfers_fixture.h"
#include "support/process.h"
#include "support/vsftpd_peer.h"

namespace {

// Detach gives up the reference that PathItem's result held and the new pointer takes it over, so
// the count stays balanced without an AddRef here. Compare Cached, which has to add one.
VUnknownPointer<FileAttributes> LocalItem(const std::string& path, uint32_t bits = 0)
{
    return VUnknownPointer<FileAttributes>(static_cast<FileAttributes*>(twtest::PathItem(path, bits).Detach()));
}

// The base fixture's `document` is the window things are dragged from, and `other` is a second,
// independent window that serves as the drop target. Both work on the same server tree, so a test
// can check source and result by reading the files directly.
class RemoteDropsTest : public twtest::RemoteTransfersTest {
protected:
    // A second window of the server, in `folder`, listed.
    void OpenOther(const std::string& folder)
    {
        VUnknownPointer<SessionConfig> config = site.NewSessionConfig("SFTP");
        config->SetSessionName("other");
        // The start folder belongs to the SFTP part of the config, hence the cast. It must be set
        // before the document is built from the config and opened.
        dynamic_cast<SFTPConfig*>(config->GetTransferConnectConfig())->SetInitialDirectory(folder.c_str());
        other = std::make_unique<twtest::ScriptedRemoteDocument>(nullptr, remoteTemplate, config.Get(), app);
        other->SetFrame(&otherFrame);
        // The view is attached before the session opens, because the wait below relies on it
        // having recorded the end of the listing.
        otherView = std::make_unique<twtest::RecordingView>(other.get());
        ASSERT_TRUE(other->OnNewDocument());
        ASSERT_TRUE(other->OpenSessionWindow("other"));
        // Both conditions are needed: the listing has ended and no operation is still running, so
        // a drop made right after this does not meet a busy window.
        ASSERT_TRUE(twtest::PumpUntil([&] { return other->GetOperation() == 0 && otherView->ListingEnded(); },
                                      60000));
    }
    // Finds an entry of the source window's listing by name. An unknown name gives an empty
    // pointer, which the tests check with ASSERT_TRUE before they use it.
    VUnknownPointer<FileAttributes> Cached(const char* name)
    {
        FileObjectList found = Selected(name);
        if (found.empty())
            return VUnknownPointer<FileAttributes>();
        FileSystemObject* object = found.front().Get();
        // The returned pointer takes over one reference, while `found` releases its own when the
        // function ends. Without this AddRef the object would be released once too often.
        object->AddRef();
        return VUnknownPointer<FileAttributes>(static_cast<FileAttributes*>(object));
    }
    // Goes from the dependent object to the one it depends on: the view was built on `other`, and
    // `other` goes before the base fixture takes down what both windows share.
    void TearDown() override
    {
        otherView.reset();
        other.reset();
        RemoteTransfersTest::TearDown();
    }

    // Declared before `other`, which is given its address, so the frame is also destroyed after
    // it.
    twtest::StandInFrame otherFrame;
    std::unique_ptr<twtest::ScriptedRemoteDocument> other;
    std::unique_ptr<twtest::RecordingView> otherView;
};

// Covers two sources for one target: entries of another session window, then a file list as a
// desktop file manager provides it. The target window shows sub/inner, so a null drop item means
// that folder.
TEST_F(RemoteDropsTest, EntriesOfOneWindowAndDesktopFilesArriveIdenticalInAnother)
{
    START_OR_SKIP();
    Queue(false);
    std::string data(90000, 'x');
    File(tree + "/sub/big.bin", data);
    Open("SFTP", tree + "/sub");
    ASSERT_TRUE(WaitListed());
    OpenOther(tree + "/sub/inner");

    VUnknownPointer<FileAttributes> big = Cached("big.bin");
    ASSERT_TRUE(big);
    QMimeData dragged;
    ASSERT_TRUE(document->FillDragData({big}, &dragged));
    EXPECT_FALSE(dragged.hasUrls()) << "no other program may take them for files";
    bool highlight = true;
    // The results are 1 for copy, 2 for move and 0 for refused. Without a key, entries from
    // another window are copied, Shift turns that into a move, and Shift with Ctrl is accepted as
    // neither.
    EXPECT_EQ(other->GetDropAction(&dragged, Qt::NoModifier, nullptr, highlight), 1);
    EXPECT_EQ(other->GetDropAction(&dragged, Qt::ShiftModifier, nullptr, highlight), 2);
    EXPECT_EQ(other->GetDropAction(&dragged, Qt::ShiftModifier | Qt::ControlModifier, nullptr, highlight), 0);

    // The right button: the other window's menu, Transfer Here.
    other->dropChoices = {{0, -1}};
    // The scripted choice {0, -1} stands for the picked entry, with -1 as the default transfer
    // mode. The call gives 3 when an entry was picked; the tests where nothing is chosen get 1.
    EXPECT_EQ(other->DropWithMenu(&otherFrame, &dragged, nullptr, QPoint(5, 5)), 3);
    ASSERT_EQ(other->dropMenus, std::vector<int>{kDropMenuOtherSession});
    ASSERT_TRUE(WaitTransferred());
    EXPECT_EQ(twtest::ReadFileContents(tree + "/sub/inner/big.bin"), data);
    EXPECT_EQ(twtest::ReadFileContents(tree + "/sub/big.bin"), data) << "a copy leaves the source";

    // From the desktop's file manager: a file URL list, copied in.
    application->sounds.clear();
    // The space in the name makes the path pass through URL encoding and back, so a target that
    // used the encoded text as a file name would fail the check below.
    std::string desktop = local.Write("from desktop.txt", "desk\n", 0644);
    QMimeData uris;
    uris.setUrls({QUrl::fromLocalFile(QString::fromStdString(desktop))});
    EXPECT_EQ(other->GetDropAction(&uris, Qt::NoModifier, nullptr, highlight), 1);
    ASSERT_TRUE(other->Drop(&otherFrame, &uris, nullptr, 0));
    ASSERT_TRUE(WaitTransferred());
    EXPECT_EQ(twtest::ReadFileContents(tree + "/sub/inner/from desktop.txt"), "desk\n");
    EXPECT_TRUE(document->boxes.empty() && other->boxes.empty());
}

// An SFTP window's text file dropped on an FTP window with each entry of the
// menu: binary and the default keep the bytes, ASCII sends the FTP way (CR LF
// on the wire), which vsftpd stores as it came.
TEST_F(RemoteDropsTest, EntriesOfAnSftpWindowArriveInAnFtpWindowAndAsciiSendsCrLf)
{
    START_OR_SKIP();
    twtest::VsftpdPeer ftp;
    if (!ftp.Start())
        TW_SKIP_WITHOUT_PEER(ftp.why());
    Queue(false);
    // The process id in the folder name keeps runs that share the FTP user's home apart. The
    // removal that follows clears what an earlier run with the same id may have left.
    std::string ftpTree = ftp.home() + "/drops-" + std::to_string(getpid());
    twtest::RunProcess({"rm", "-rf", ftpTree});
    mkdir(ftpTree.c_str(), 0755);
    // The folder was made by the user running the test, while the server writes as the FTP user,
    // so ownership has to change before uploads can succeed.
    twtest::RunProcess({"chown", ftp.user(), ftpTree});
    File(tree + "/sub/lines.txt", "one\ntwo\nthree\n");
    Open("SFTP", tree + "/sub");
    ASSERT_TRUE(WaitListed());

    // Done before the config is asked for its FTP connect part. The protocol name also has to be
    // set first, because the host, port and user below are written into the object that
    // GetTransferConnectConfig returns for it.
    RegisterFtpConnections();
    VUnknownPointer<SessionConfig> config(new SessionConfig);
    config->SetSessionName("ftp");
    config->SetTransferProtocolName("FTP");
    IConnectConfig* connect = config->GetTransferConnectConfig();
    ASSERT_NE(connect, nullptr);
    connect->SetHostName("127.0.0.1");
    connect->SetPort(uint16_t(ftp.port()));
    static_cast<RemoteConnectConfig*>(connect)->GetHostPart()->SetUserName(ftp.user().c_str());
    config->SetInitialRemoteDirectory(ftpTree.c_str());
    other = std::make_unique<twtest::ScriptedRemoteDocument>(nullptr, remoteTemplate, config.Get(), app);
    // The password is given to the session and not to the config, so it can only be set once the
    // document exists, and it has to be there before OpenSessionWindow connects.
    other->GetSession()->SetPassword(ftp.password().c_str());
    other->SetFrame(&otherFrame);
    otherView = std::make_unique<twtest::RecordingView>(other.get());
    ASSERT_TRUE(other->OnNewDocument());
    ASSERT_TRUE(other->OpenSessionWindow("ftp"));
    ASSERT_TRUE(twtest::PumpUntil([&] { return other->GetOperation() == 0 && otherView->ListingEnded(); }, 60000))
        << (other->boxes.empty() ? "" : other->boxes[0]);

    EXPECT_FALSE(other->CanRunPublicKeyAssistant()) << "no SSH under FTP";
    VUnknownPointer<FileAttributes> lines = Cached("lines.txt");
    ASSERT_TRUE(lines);
    // One round of the loop: `name` labels a failure, `mode` is the second value of the scripted
    // menu choice, and `arrives` is the exact content expected on the FTP side.
    struct Choice {
        const char* name;
        int32_t mode;
        const char* arrives;
    };
    // The source has 14 bytes. Modes 2 and -1 must store those 14, while mode 1 puts a CR before
    // each of the three LFs and stores 17.
    const Choice choices[] = {{"binary", 2, "one\ntwo\nthree\n"},
                              {"ascii", 1, "one\r\ntwo\r\nthree\r\n"},
                              {"default", -1, "one\ntwo\nthree\n"}};
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.name);
        // Each round starts without the target file. Otherwise a drop that did nothing could pass
        // on the content of an earlier round, as binary and default expect the same bytes.
        twtest::RunProcess({"rm", "-f", ftpTree + "/lines.txt"});
        application->sounds.clear();
        QMimeData dragged;
        ASSERT_TRUE(document->FillDragData({lines}, &dragged));
        other->dropChoices = {{0, choice.mode}};
        EXPECT_EQ(other->DropWithMenu(&otherFrame, &dragged, nullptr, QPoint(5, 5)), 3);
        ASSERT_TRUE(WaitTransferred());
        EXPECT_EQ(twtest::ReadFileContents(ftpTree + "/lines.txt"), choice.arrives);
        // The transfer being over does not mean that the target window is idle, so the next round
        // waits until its operation has ended too.
        ASSERT_TRUE(twtest::PumpUntil([&] { return other->GetOperation() == 0; }, 60000));
    }
    // Checked after all three rounds: the ASCII conversion must affect only what is sent, never
    // the source file.
    EXPECT_EQ(twtest::ReadFileContents(tree + "/sub/lines.txt"), "one\ntwo\nthree\n");
    EXPECT_TRUE(document->boxes.empty() && other->boxes.empty());
    twtest::RunProcess({"rm", "-rf", ftpTree});
}

// Source and target are the same window here, so the answer depends on the item under the pointer:
// the dragged folder itself, no item, a file, or a different folder.
TEST_F(RemoteDropsTest, AWindowsOwnFoldersRefuseWhatWouldGoIntoItself)
{
    START_OR_SKIP();
    Open("SFTP", tree);
    ASSERT_TRUE(WaitListed());
    VUnknownPointer<FileAttributes> sub = Cached("sub");
    VUnknownPointer<FileAttributes> locked = Cached("locked");
    VUnknownPointer<FileAttributes> file = Cached("a b.txt");
    ASSERT_TRUE(sub && locked && file);
    QMimeData dragged;
    ASSERT_TRUE(document->FillDragData({sub}, &dragged));
    bool highlight = false;
    // `highlight` starts false and must become true although the drop is refused: a folder under
    // the pointer is marked whether or not it accepts the data.
    EXPECT_EQ(document->GetDropAction(&dragged, Qt::NoModifier, sub.Get(), highlight), 0) << "onto itself";
    EXPECT_TRUE(highlight);
    EXPECT_EQ(document->GetDropAction(&dragged, Qt::NoModifier, nullptr, highlight), 0) << "where it is";
    // A file cannot hold the entry, so it stands for the folder it lies in. That is where `sub`
    // already is, which gives the same refusal, and this time without a highlight.
    EXPECT_EQ(document->GetDropAction(&dragged, Qt::NoModifier, file.Get(), highlight), 0) << "a file's folder";
    EXPECT_FALSE(highlight);
    // Alt asks for a move, and `locked` is neither the dragged folder nor its parent, so the
    // answer is 2. Only the action is asked for; nothing is moved.
    EXPECT_EQ(document->GetDropAction(&dragged, Qt::AltModifier, locked.Get(), highlight), 2);
    // Its own menu offers copy and move.
    document->dropChoices.clear();
    // With the list of choices emptied no entry is picked, so the call gives 1 and the test only
    // learns which menu was offered.
    EXPECT_EQ(document->DropWithMenu(&frame, &dragged, locked.Get(), QPoint()), 1);
    EXPECT_EQ(document->dropMenus, std::vector<int>{kDropMenuSameSession});
}

// The drag data names its source window and does not hold the file contents, so a target has to
// check that the source is in this process and still open. Each half of the test breaks one of
// these conditions.
TEST_F(RemoteDropsTest, DataOfAClosedWindowOrAnotherProgramIsRefusedWithItsMessage)
{
    START_OR_SKIP();
    Open("SFTP", tree);
    ASSERT_TRUE(WaitListed());
    OpenOther(tree + "/sub");
    VUnknownPointer<FileAttributes> file = Cached("a b.txt");
    ASSERT_TRUE(file);
    QMimeData fromClosed;
    ASSERT_TRUE(document->FillDragData({file}, &fromClosed));

    // Another program's list: the same bytes with another writer.
    QByteArray bytes = fromClosed.data("FilePropertyList2");
    // XOR with 1 gives a different value whatever the byte was, and the rest of the list stays
    // well formed. The refusal therefore comes from the writer and not from damaged data.
    bytes[4] = char(bytes[4] ^ 0x01);
    QMimeData foreign;
    foreign.setData("FilePropertyList2", bytes);
    bool highlight = false;
    // Refused while hovering and again at the drop. Only the drop may show a box, which is why
    // exactly one is counted afterwards.
    EXPECT_EQ(other->GetDropAction(&foreign, Qt::NoModifier, nullptr, highlight), 0);
    EXPECT_FALSE(other->Drop(&otherFrame, &foreign, nullptr, 0));
    ASSERT_EQ(other->boxes.size(), 1u);
    EXPECT_EQ(other->boxes[0], "Transferring files between processes is not supported in this version.");

    // The source window closes before its data is dropped.
    pane.reset();
    // The view goes before the document it shows. After this `fromClosed` still holds its bytes,
    // but the window they refer to is gone.
    view.reset();
    document.reset();
    EXPECT_FALSE(other->Drop(&otherFrame, &fromClosed, nullptr, 0));
    ASSERT_EQ(other->boxes.size(), 2u);
    EXPECT_EQ(other->boxes[1], "Invalid data: source session no longer exists.");
    // The condition is never true, so this simply runs the event loop for the whole time. A
    // transfer started by mistake gets the chance to show itself before the checks below.
    twtest::PumpUntil([] { return false; }, 300);
    struct stat st;
    EXPECT_NE(stat((tree + "/sub/a b.txt").c_str(), &st), 0) << "nothing was written";
    EXPECT_TRUE(application->sounds.empty());
}

// The drop menu's kinds are recorded; no entry is chosen.
class LocalWindow : public twtest::QuietLocalDocument {
public:
    using QuietLocalDocument::QuietLocalDocument;
    std::vector<int> dropMenus;
    // What the next boxes return. Tests change it between drops to play the user pressing OK or
    // Cancel.
    int answer = kResultOk;

protected:
    // The base call is kept because it records the text in `boxes`. Its own result is dropped in
    // favour of `answer`.
    int ShowMessage(const char* text, unsigned type) override
    {
        QuietLocalDocument::ShowMessage(text, type);
        return answer;
    }
    // Returning false means that no entry was taken, and the two output values are left as they
    // came. DropWithMenu then gives 1 and starts nothing.
    bool ChooseDropMenu(int kind, const QPoint&, int&, int32_t&) override
    {
        dropMenus.push_back(kind);
        return false;
    }
};

// The local window as a drop target and the file clipboard between windows.
class LocalDropsTest : public RemoteDropsTest {
protected:
    void OpenLocal()
    {
        localDocument = std::make_unique<LocalWindow>(nullptr, application->GetLocalTemplate());
        localDocument->SetApp(app);
        localDocument->SetFrame(&localFrame);
        // Work handed to this scheduler is discarded, so nothing the window postpones can run in
        // the middle of a test.
        localDocument->SetScheduler([](int, std::function<void()>) {});
        ASSERT_TRUE(localDocument->OnNewDocument());
        // The option has to be written before Start, which takes the folder from it. The check
        // after Start makes sure that later drops land in the test's own folder.
        scope.Global().SetText("Initial Local Folder", local.path().c_str());
        localDocument->Start(&localFrame);
        ASSERT_EQ(std::string(localDocument->GetCurrentFolderPath().GetString()), local.path());
    }
    void TearDown() override
    {
        localDocument.reset();
        RemoteDropsTest::TearDown();
    }
    twtest::StandInFrame localFrame;
    std::unique_ptr<LocalWindow> localDocument;
};

// Follows files both ways between a session window and a local one: a dragged download, a cut and
// paste that moves, and a copy and paste that uploads.
TEST_F(LocalDropsTest, SessionEntriesDropDownloadAndCutAndPasteMovesBetweenWindows)
{
    START_OR_SKIP();
    Queue(false);
    std::string data(50000, 'r');
    File(tree + "/sub/fetch.bin", data);
    File(tree + "/sub/cut.bin", "cut me");
    Open("SFTP", tree + "/sub");
    ASSERT_TRUE(WaitListed());
    OpenLocal();

    // Dragged to the local window: downloaded, the source kept.
    QMimeData dragged;
    ASSERT_TRUE(document->FillDragData({Cached("fetch.bin")}, &dragged));
    bool highlight = false;
    EXPECT_EQ(localDocument->GetDropAction(&dragged, Qt::NoModifier, nullptr, highlight), 1);
    ASSERT_TRUE(localDocument->Drop(&localFrame, &dragged, nullptr, 0));
    ASSERT_TRUE(WaitTransferred());
    EXPECT_EQ(twtest::ReadFileContents(local.File("fetch.bin")), data);
    EXPECT_EQ(twtest::ReadFileContents(tree + "/sub/fetch.bin"), data);

    // Cut in the session window, Paste in the local one: moved, and the
    // clipboard is empty after.
    application->sounds.clear();
    // The second argument is true for Cut and false for Copy. It decides whether the source
    // disappears after the paste and whether the clipboard still offers the files.
    ASSERT_TRUE(document->CopyToClipboard({Cached("cut.bin")}, true));
    EXPECT_TRUE(CanPasteClipboardFiles());
    ASSERT_TRUE(localDocument->Paste(&localFrame, nullptr));
    ASSERT_TRUE(WaitTransferred());
    EXPECT_EQ(twtest::ReadFileContents(local.File("cut.bin")), "cut me");
    struct stat st;
    EXPECT_NE(stat((tree + "/sub/cut.bin").c_str(), &st), 0) << "gone from the server";
    EXPECT_FALSE(CanPasteClipboardFiles());
    EXPECT_TRUE(localDocument->boxes.empty() && document->boxes.empty());

    // Copy in the local window, Paste twice into the session window.
    application->sounds.clear();
    // The local window fills the clipboard before the target window even exists, so the paste
    // depends only on what the clipboard carries.
    ASSERT_TRUE(localDocument->CopyToClipboard({LocalItem(local.File("fetch.bin"))}, false));
    OpenOther(tree + "/sub/inner");
    ASSERT_TRUE(other->Paste(&otherFrame, nullptr));
    ASSERT_TRUE(WaitTransferred());
    EXPECT_EQ(twtest::ReadFileContents(tree + "/sub/inner/fetch.bin"), data);
    EXPECT_TRUE(CanPasteClipboardFiles()) << "a Copy stays for another Paste";
    EXPECT_EQ(twtest::ReadFileContents(local.File("fetch.bin")), data);
}

TEST_F(LocalDropsTest, AnUnresolvedLinkIsSkippedAfterTheQuestionAndCancelTakesNothing)
{
    START_OR_SKIP();
    Queue(false);
    Open("SFTP", tree);
    ASSERT_TRUE(WaitListed());
    OpenLocal();
    // As the list has it before the link is resolved.
    VUnknownPointer<FileAttributes> link = Cached("to-file");
    ASSERT_TRUE(link);
    link->SetAttributeBits(FileAttributes::kLink);
    QMimeData dragged;
    // The link travels with an ordinary file so that the two answers can be told apart: Cancel
    // must hold back both, OK only the link.
    ASSERT_TRUE(document->FillDragData({link, Cached("a b.txt")}, &dragged));

    localDocument->answer = kResultCancel;
    EXPECT_FALSE(localDocument->Drop(&localFrame, &dragged, nullptr, 0));
    ASSERT_EQ(localDocument->boxes.size(), 1u);
    EXPECT_EQ(localDocument->boxes[0], "Cannot transfer an unresolved link.\n\nUnresolved links will be skipped.\n");
    twtest::PumpUntil([] { return false; }, 300);
    struct stat st;
    EXPECT_NE(stat(local.File("a b.txt").c_str(), &st), 0) << "Cancel takes nothing";

    localDocument->answer = kResultOk;
    // The same drag data is dropped a second time, so a cancelled drop must not have used it up.
    ASSERT_TRUE(localDocument->Drop(&localFrame, &dragged, nullptr, 0));
    ASSERT_TRUE(WaitTransferred());
    EXPECT_EQ(twtest::ReadFileContents(local.File("a b.txt")), "blank");
    // lstat looks at the link itself. With stat, a link that was created but points nowhere would
    // look as if it had been skipped.
    EXPECT_NE(lstat(local.File("to-file").c_str(), &st), 0) << "the link was skipped";
}

TEST_F(LocalDropsTest, TheRightButtonOffersTheDownloadMenuAndLocalFilesMoveByRename)
{
    START_OR_SKIP();
    Open("SFTP", tree);
    ASSERT_TRUE(WaitListed());
    OpenLocal();
    QMimeData dragged;
    ASSERT_TRUE(document->FillDragData({Cached("a b.txt")}, &dragged));
    EXPECT_EQ(localDocument->DropWithMenu(&localFrame, &dragged, nullptr, QPoint()), 1) << "no entry chosen";
    EXPECT_EQ(localDocument->dropMenus, std::vector<int>{kDropMenuDownload});

    // Local files onto a sub-folder, moved: renamed, keeping mode and inode.
    mkdir(local.File("into").c_str(), 0755);
    std::string file = local.Write("m.txt", "moved", 0640);
    // The inode is noted before the move, because it is what tells a rename from a copy followed
    // by a delete.
    struct stat before;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    QMimeData files;
    FillLocalDragData({file}, &files);
    bool highlight = false;
    EXPECT_EQ(localDocument->GetDropAction(&files, Qt::NoModifier, nullptr, highlight), 0) << "its own folder";
    // The folder bit is passed by hand to make the item count as a folder, and so as a place to
    // drop into.
    VUnknownPointer<FileAttributes> into = LocalItem(local.File("into"), FileAttributes::kFolder);
    EXPECT_EQ(localDocument->GetDropAction(&files, Qt::ShiftModifier, into.Get(), highlight), 2);
    EXPECT_TRUE(highlight);
    // The last argument is 1 for this move, where the copying drops pass 0. The result is checked
    // at once, without waiting for a transfer.
    ASSERT_TRUE(localDocument->Drop(&localFrame, &files, into.Get(), 1));
    struct stat after;
    ASSERT_EQ(stat(local.File("into/m.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // The mask removes the file type bits from st_mode and leaves the permissions, which must
    // still be the 0640 given at creation.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_NE(stat(file.c_str(), &before), 0);
}

}  // namespace
