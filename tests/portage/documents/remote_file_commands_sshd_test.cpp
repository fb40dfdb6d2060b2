// A session window's file commands against sshd: each changes the server's
// files as the dialog said, shows the folder again, and says in a box what
// failed. The clipboard texts name the item so the connect bar finds it.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/engine_status.h"
#include "foundation/addresses/connection_url.h"
#include "../../engine/ftp/ftp_connection_fixture.h"
#include "config/model/connect_config.h"
#include "sshd_document_fixture.h"
#include "support/case_names.h"

namespace {

// Test bodies pass hand-built items to the document's commands, wait for the listing that follows,
// then check the files on disk directly, so a result doesn't rest on the window's view alone.
class RemoteFileCommandsTest : public twtest::SshdDocumentTest {
protected:
    // An entry of the browsed tree as the listing would give it.
    VUnknownPointer<FileAttributes> Entry(const std::string& name, uint32_t bits, const std::string& in = "")
    {
        // Built from a name and type bits alone, so a test can also ask for an item the server
        // doesn't have, such as gone.txt. An empty parent means the root of the browsed tree.
        VUnknownPointer<FileAttributes> entry(new FileAttributes);
        std::string parent = in.empty() ? tree : in;
        entry->SetParentPath(parent.c_str(), -1);
        entry->SetName(name.c_str());
        entry->SetAttributeBits(bits);
        return entry;
    }
    bool Exists(const std::string& path) const
    {
        // lstat looks at the link itself, so a link whose target is gone still exists. The delete
        // test needs this: to-folder outlives the folder it led into, and stat would report it
        // missing.
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }
    unsigned Mode(const std::string& path) const
    {
        // Unlike Exists, this follows links. The mask drops the file type bits, and a missing path
        // gives 0, which fails a comparison with a real mode.
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
    }
    void OpenTree()
    {
        Open("SFTP", tree);
        ASSERT_TRUE(WaitListed()) << view->LastStatus();
    }
};

TEST_F(RemoteFileCommandsTest, RenameAndDeleteChangeTheServerAndListTheFolderAgain)
{
    START_OR_SKIP();
    OpenTree();
    // The mark is a position in the view's recorded hints. Taken before the command, it keeps the
    // listing from OpenTree from satisfying the wait below.
    size_t from = Mark();
    ASSERT_EQ(document->Rename(&frame, Entry("a b.txt", FileAttributes::kRegularFile), "renamed.txt"),
              kEngineOperationStarted);
    // Checked before the test pumps events again, while the rename still holds the document. The
    // delete below relies on that same moment.
    EXPECT_EQ(document->GetOperation(), RemoteDocument::kStepRename);
    // Refused while the rename runs, without a question.
    EXPECT_EQ(document->Delete(&frame, {Entry("sub", FileAttributes::kFolder)}), kEngineFailure);
    // Each question records its folder here, so an empty list proves the refusal came before
    // asking.
    EXPECT_TRUE(document->deleteFolders.empty());
    ASSERT_TRUE(WaitListed(from));
    EXPECT_FALSE(Exists(tree + "/a b.txt"));
    EXPECT_EQ(twtest::ReadFileContents(tree + "/renamed.txt"), "blank");
    std::vector<std::string> rows = view->Rows(from);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "renamed.txt"), rows.end());

    // The question names the current folder; No leaves the tree.
    document->deleteAnswers = {false};
    EXPECT_EQ(document->Delete(&frame, {Entry("sub", FileAttributes::kFolder)}), 0u);
    // One entry, not two: the delete refused during the rename added none.
    ASSERT_EQ(document->deleteFolders.size(), 1u);
    EXPECT_EQ(document->deleteFolders[0], tree);
    EXPECT_TRUE(Exists(tree + "/sub/inner/deep.txt"));

    from = Mark();
    document->deleteAnswers = {true};
    ASSERT_EQ(document->Delete(&frame, {Entry("sub", FileAttributes::kFolder)}), kEngineOperationStarted);
    ASSERT_TRUE(WaitListed(from));
    EXPECT_FALSE(Exists(tree + "/sub"));
    EXPECT_EQ(view->Sequence({5}, from), std::vector<std::string>{"5"});
    // The streamed text is evaluated only when the check fails, so boxes[0] isn't read from an
    // empty list.
    EXPECT_TRUE(document->boxes.empty()) << document->boxes[0];
    // The link that led into it is a link, never followed.
    EXPECT_TRUE(Exists(tree + "/to-folder"));
}

TEST_F(RemoteFileCommandsTest, AStoppedDeleteEndsWithoutABox)
{
    START_OR_SKIP();
    OpenTree();
    document->deleteAnswers = {true};
    ASSERT_EQ(document->Delete(&frame, {Entry("thousand", FileAttributes::kFolder)}), kEngineOperationStarted);
    EXPECT_TRUE(document->CanStop());
    // Stop follows the start with no wait in between. How much of the folder is already gone is
    // left open, so the test checks nothing about its contents.
    document->Stop();
    // Waits for idle rather than for a listing, since what is promised here is only that the
    // operation ends.
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(document->boxes.empty()) << document->boxes[0];
    EXPECT_FALSE(document->CanStop());
    // Idle again: the next command runs.
    size_t from = Mark();
    // This file lies outside the folder being deleted, so the rename can succeed however far the
    // delete got.
    ASSERT_EQ(document->Rename(&frame, Entry("a b.txt", FileAttributes::kRegularFile), "after.txt"),
              kEngineOperationStarted);
    ASSERT_TRUE(WaitListed(from));
    EXPECT_EQ(twtest::ReadFileContents(tree + "/after.txt"), "blank");
}

TEST_F(RemoteFileCommandsTest, ANewFolderTakesTheDirectoryPermissionsAndANewFileTheNameOnce)
{
    START_OR_SKIP();
    // The text is read as octal digits: "750" must give mode 0750, that is rwxr-x---, and not
    // decimal 750.
    scope.Global().SetText("Directory Permissions", "750");
    OpenTree();
    size_t from = Mark();
    // One answer for two calls: the first MakeDirectory uses it up, and the second finds none,
    // which counts as a cancelled dialog.
    document->folderNames = {"made"};
    ASSERT_EQ(document->MakeDirectory(&frame, nullptr), kEngineOperationStarted);
    ASSERT_TRUE(WaitListed(from));
    EXPECT_EQ(Mode(tree + "/made"), 0750u);
    std::vector<std::string> rows = view->Rows(from);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "made"), rows.end());
    // Cancelled: nothing asked of the server.
    EXPECT_EQ(document->MakeDirectory(&frame, nullptr), 0u);
    EXPECT_EQ(document->GetOperation(), 0);

    from = Mark();
    ASSERT_EQ(document->CreateFile(&frame, "fresh.txt"), kEngineOperationStarted);
    ASSERT_TRUE(WaitListed(from));
    EXPECT_TRUE(Exists(tree + "/fresh.txt"));
    EXPECT_TRUE(document->boxes.empty());

    // The name is taken: the box, the row again with the name, the file kept.
    QSignalSpy again(document.get(), &RemoteDocument::NewFileRequested);
    // A taken name still returns started, because the clash only shows once the operation runs.
    // The failure therefore arrives later, through the box and the signal.
    ASSERT_EQ(document->CreateFile(&frame, "a b.txt"), kEngineOperationStarted);
    ASSERT_TRUE(WaitIdle());
    // The signal gets its own wait, so the test doesn't depend on whether it comes before or after
    // the document turns idle.
    ASSERT_TRUE(twtest::PumpUntil([&] { return again.count() > 0; }, 5000));
    ASSERT_EQ(document->boxes.size(), 1u);
    // rfind with position 0 is a starts-with test. The rest of the text may vary.
    EXPECT_EQ(document->boxes[0].rfind("Failed to create file.\n", 0), 0u) << document->boxes[0];
    EXPECT_EQ(again.at(0).at(0).toString().toStdString(), "a b.txt");
    // The old content shows that the failed create did not truncate the existing file.
    EXPECT_EQ(twtest::ReadFileContents(tree + "/a b.txt"), "blank");
    EXPECT_EQ(document->GetOperation(), 0);
}

TEST_F(RemoteFileCommandsTest, PropertiesReadTheItemAndChangeItsMode)
{
    START_OR_SKIP();
    // Set on disk before the listing. The entry passed below carries only the regular-file bit, so
    // this mode can't come from it.
    chmod((tree + "/a b.txt").c_str(), 0604);
    OpenTree();
    ItemList one{Entry("a b.txt", FileAttributes::kRegularFile)};
    ASSERT_TRUE(document->CanShowProperties(one, false));
    EXPECT_FALSE(document->CanShowProperties(one, true)) << "not with the list's parent row";
    size_t from = Mark();
    // The first number is the mode the file must end up with, 0640.
    document->modeAnswers = {{0640, 0777}};
    document->ShowProperties(&frame, one);
    // ShowProperties returns nothing to check, so the recorded item is the sign that the dialog
    // ran. The mode is recorded in decimal: 0604 reads as "a b.txt 388".
    ASSERT_TRUE(twtest::PumpUntil([&] { return !document->propertyItems.empty(); }, 60000));
    // The dialog saw the mode the server has, not the listing's.
    EXPECT_EQ(document->propertyItems[0], "a b.txt " + std::to_string(0604));
    ASSERT_TRUE(WaitListed(from));
    EXPECT_EQ(Mode(tree + "/a b.txt"), 0640u);
    EXPECT_TRUE(document->boxes.empty());

    // A failure is told with the server's reason; the document is idle again.
    document->modeAnswers = {{0600, 0777}};
    document->ShowProperties(&frame, {Entry("gone.txt", FileAttributes::kRegularFile)});
    ASSERT_TRUE(twtest::PumpUntil([&] { return !document->boxes.empty(); }, 60000));
    EXPECT_EQ(document->boxes[0].rfind("Change permissions operation failed.\n", 0), 0u) << document->boxes[0];
    EXPECT_EQ(document->GetOperation(), 0);
}

TEST_F(RemoteFileCommandsTest, ALinkToAFolderResolvesToAFolderAndOpens)
{
    START_OR_SKIP();
    OpenTree();
    size_t from = Mark();
    ASSERT_TRUE(document->ResolveLink(&frame, Entry("to-folder", FileAttributes::kLink)));
    ASSERT_TRUE(WaitListed(from));
    bool changed = false;
    // Starts at the mark so that hints from the first listing don't count.
    for (size_t i = from; i < view->hints.size(); i++)
        if (view->hints[i].hint == kHintItemsChanged && view->hints[i].item == "to-folder")
            changed = true;
    EXPECT_TRUE(changed);
    // Opened: the listing shows what the folder holds.
    EXPECT_EQ(view->Rows(from), std::vector<std::string>{"inner"});
    EXPECT_TRUE(document->boxes.empty());
}

TEST_F(RemoteFileCommandsTest, CopiedUrlsNameTheSessionsSchemeAndOpenTheSameFile)
{
    START_OR_SKIP();
    OpenTree();
    // The temporary pointer from Entry lives until the end of the statement, so the raw pointer is
    // valid for the call but must not be kept in a variable.
    document->CopyUrl(&frame, Entry("a b.txt", FileAttributes::kRegularFile).Get());
    document->CopyPath(&frame, Entry("a b.txt", FileAttributes::kRegularFile).Get());
    document->CopyName(&frame, Entry("a b.txt", FileAttributes::kRegularFile).Get());
    // The order of the three calls fixes the indexes: 0 is the URL, 1 the path, 2 the name.
    ASSERT_EQ(document->clipboard.size(), 3u);
    EXPECT_EQ(document->clipboard[1], tree + "/a b.txt");
    EXPECT_EQ(document->clipboard[2], "a b.txt");

    const std::string& url = document->clipboard[0];
    EXPECT_EQ(url.rfind("sftp://", 0), 0u) << url;
    EXPECT_EQ(url.find(' '), std::string::npos) << url;
    ConnectionUrl parsed;
    VReportMessageParams error;
    // Decoding turns %20 back into a space, which the path comparison below depends on.
    ASSERT_TRUE(parsed.ParseSessionUrl(url.c_str(), error, kUrlDecodeEscapes)) << url << error.GetText();
    EXPECT_EQ(parsed.GetScheme(), kUrlSchemeSftp);
    EXPECT_EQ(std::string(parsed.GetHost().GetString()), site.peer().host());
    EXPECT_EQ(parsed.GetPort(), uint16_t(site.peer().port()));
    EXPECT_EQ(std::string(parsed.GetUser().GetString()), site.peer().user());
    // The parsed path comes without its leading slash: for /x/a%20b.txt it is "x/a b.txt", so the
    // slash is put back before comparing.
    EXPECT_EQ("/" + std::string(parsed.GetPath().GetString()), tree + "/a b.txt");
}

using twtest::Texts;

TEST_F(RemoteFileCommandsTest, BookmarksTakeFoldersOnceAndManageBookmarksOpensTheChosenOne)
{
    START_OR_SKIP();
    OpenTree();
    EXPECT_FALSE(document->CanManageBookmarks()) << "nothing to manage yet";
    ASSERT_TRUE(document->CanAddCurrentBookmark());
    document->OnFileAddBookmark();
    // The second call repeats the same folder and must add nothing.
    document->OnFileAddBookmark();
    VUnknownPointer<FileAttributes> sub = Entry("sub", FileAttributes::kFolder);
    VUnknownPointer<FileAttributes> file = Entry("a b.txt", FileAttributes::kRegularFile);
    EXPECT_TRUE(document->CanAddBookmark(sub.Get()));
    EXPECT_FALSE(document->CanAddBookmark(file.Get()));
    document->AddBookmark(&frame, sub.Get());
    // Goes past CanAddBookmark on purpose: AddBookmark itself must also ignore a file.
    document->AddBookmark(&frame, file.Get());
    EXPECT_EQ(Texts(document->GetBookmarkMenuItems()), (std::vector<std::string>{tree, tree + "/sub"}))
        << "each folder once, no file";
    ASSERT_TRUE(document->CanManageBookmarks());

    // Cancel keeps the list.
    document->OnFileManageBookmarks();
    // No bookmarksDialog is set yet, which acts as Cancel.
    EXPECT_EQ(document->GetBookmarkMenuItems().GetCount(), 2u);

    // The dialog drops the first and opens the other.
    std::vector<std::string> shown;
    // The callback holds shown by reference, so it must not run after this test body ends.
    // Returning true stands for OK.
    document->bookmarksDialog = [&](VStringArray& list, VString& chosen) {
        shown = Texts(list);
        VStringArray kept;
        kept.Add(list[1]);
        list = kept;
        // After the assignment, index 0 is the former second entry, tree + "/sub".
        chosen = list[0];
        return true;
    };
    size_t from = Mark();
    document->OnFileManageBookmarks();
    EXPECT_EQ(shown, (std::vector<std::string>{tree, tree + "/sub"}));
    // The list changes before the command returns, while the folder opens later, hence the wait
    // only after this check.
    EXPECT_EQ(Texts(document->GetBookmarkMenuItems()), std::vector<std::string>{tree + "/sub"});
    ASSERT_TRUE(WaitListed(from));
    EXPECT_EQ(std::string(document->GetCurrentFolderPath().GetString()), tree + "/sub");
    EXPECT_TRUE(document->boxes.empty());
}

struct UrlCase {
    const char* name;
    const char* protocol;
    const char* host;
    const char* user;
    const char* url;
};
// GoogleTest finds this by argument type and prints the case name instead of the struct's raw
// bytes.
void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }

class CopiedUrls : public ::testing::TestWithParam<UrlCase> {
protected:
    CopiedUrls()
    {
        twtest::RegisterFileClientProtocols();
        ftptest::RegisterTlsProtocols();
    }
    // Members are built in this order before the constructor body runs, so the protocols are
    // registered with both in place. They are destroyed in reverse.
    twtest::WidgetsFirst widgets;
    twtest::EngineAppScope scope;
};

// No connection is needed: the URL is made from the session's settings.
TEST_P(CopiedUrls, TheUrlNamesTheSessionsSchemeAndAnAnonymousSessionHoldsNoUser)
{
    const UrlCase& c = GetParam();
    VUnknownPointer<SessionConfig> config(new SessionConfig);
    config->SetSessionPath("Work/url");
    config->SetTransferProtocolName(c.protocol);
    IConnectConfig* connect = config->GetTransferConnectConfig();
    connect->SetHostName(c.host);
    connect->SetPort(2121);
    // The cast is unchecked and holds only while each case names a protocol with a
    // RemoteConnectConfig. A row of another kind needs this line looked at first.
    static_cast<RemoteConnectConfig*>(connect)->GetHostPart()->SetUserName(c.user);
    twtest::ScriptedRemoteDocument document(nullptr, nullptr, config.Get());
    VUnknownPointer<FileAttributes> item(new FileAttributes);
    item->SetParentPath("/pub/new files", -1);
    // The name is UTF-8, and each byte is escaped on its own: \xc3\xa9 becomes %C3%A9. A bare #
    // would start a URL fragment, so it becomes %23. A hex escape swallows hex digits that follow
    // it, so a letter from a to f right after \xa9 would change the byte.
    item->SetName("r\xc3\xa9sum\xc3\xa9 #1.txt");
    document.CopyUrl(nullptr, item.Get());
    ASSERT_EQ(document.clipboard.size(), 1u);
    EXPECT_EQ(document.clipboard[0], c.url);
}

// The anonymous row loses its user, the IPv6 host gets brackets so its colons can't be taken for
// the port's, and the user "a b" is escaped as a%20b. Implicit TLS gives ftps, explicit TLS ftpes.
const UrlCase kUrls[] = {
    {"anonymous_ftp", "FTP", "127.0.0.1", "anonymous", "ftp://127.0.0.1:2121/pub/new%20files/r%C3%A9sum%C3%A9%20%231.txt"},
    {"ftp_user", "FTP", "127.0.0.1", "ann", "ftp://ann@127.0.0.1:2121/pub/new%20files/r%C3%A9sum%C3%A9%20%231.txt"},
    {"implicit_tls", "FTP/SSL (implicit)", "::1", "ann", "ftps://ann@[::1]:2121/pub/new%20files/r%C3%A9sum%C3%A9%20%231.txt"},
    {"explicit_tls", "FTP/SSL (explicit)", "localhost", "a b", "ftpes://a%20b@localhost:2121/pub/new%20files/r%C3%A9sum%C3%A9%20%231.txt"},
};
// Each row becomes a test of its own, so case names must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Sessions, CopiedUrls, ::testing::ValuesIn(kUrls), twtest::NameOfCase());

}  // namespace
