// File operations on a site whose files are the local disk: recursive
// deletes that never follow links, folders made with their parents, files
// that already exist, permission changes under a mask, renames, listings,
// and a cancel of a call that never answers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../../config/model/test_protocols.h"
#include "../engine_test_app.h"
#include "../fake_connection.h"
#include "file_operation_recorders.h"
#include "engine/base/engine_status.h"
#include "engine/operations/file_operation.h"
#include "engine/os/local_os.h"
#include "engine/queue/file_operation_queue.h"
#include "engine/queue/queue_item.h"
#include "engine/session/session_cache.h"
#include "support/temp_dir.h"

namespace {

using twtest::LocalSiteConnection;
using twtest::PumpUntil;

using twtest::OwnerSink;
using twtest::ResultSink;

// Fixture for one session whose connections are made by LocalSiteConnection, so that requests act
// on files under dir_. A test starts a request through Op(), pumps events in Wait() until the sink
// counts a completion, then checks both the sink and the disk. op_ and sink_ last for the whole
// test, so a second request needs a cleared sink.
class FileOperationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::RegisterFileClientProtocols();
        // The name must match the transfer protocol set on the config below, as that is how the
        // session comes to use the local disk.
        RegisterConnectionFactory("SFTP", LocalSiteConnection::Create);
        // These values are static and outlive a test; without the reset, a stall or a count from
        // one test would carry over into the next.
        LocalSiteConnection::PermissionCalls() = 0;
        LocalSiteConnection::Stalled() = false;
        VUnknownPointer<SessionConfig> config(new SessionConfig);
        config->SetSessionPath("Work/site");
        config->SetTransferProtocolName("SFTP");
        VReportMessageParams errors;
        ASSERT_TRUE(GetSessionCache()->AddSession(config, &id_, &errors)) << errors.GetText();
        session_ = VUnknownPointer<Session>(GetSessionCache()->Find(id_));
        ASSERT_TRUE(session_);
    }
    void TearDown() override
    {
        // The operation goes first, while the session it was built on and the sink it reports to
        // still exist. Left to the destructor, sink_ would go before op_, as it is declared after
        // it.
        op_.reset();
        session_.Reset();
        // Uses are counted, so one release may not be enough: the loop runs until the count is
        // zero, also after a test that stopped halfway.
        while (GetSessionCache()->GetUseCount(id_) > 0)
            GetSessionCache()->Release(id_);
        RegisterConnectionFactory("SFTP", nullptr);
        twtest::UnregisterProtocols();
    }

    // Makes the operation on first use and hands out the same one afterwards, so that
    // Op().Cancel() reaches the run that an earlier Op().Delete() started.
    FileOperation& Op()
    {
        if (!op_) {
            op_.reset(new FileOperation(session_, nullptr));
            EXPECT_EQ(op_->Attach(&sink_), kStatusSuccess);
        }
        return *op_;
    }
    static VUnknownPointer<FileAttributes> Entry(const std::string& path) { return twtest::ListedEntry(path); }
    std::string MakeFile(const std::string& name, mode_t mode = 0644)
    {
        std::string path = dir_.File(name);
        FILE* file = fopen(path.c_str(), "w");
        EXPECT_TRUE(file) << path;
        if (file)
            fclose(file);
        // The mode fopen gives a new file depends on the umask; chmod sets the exact bits that the
        // permission tests compare.
        chmod(path.c_str(), mode);
        return path;
    }
    std::string MakeFolder(const std::string& name)
    {
        std::string path = dir_.File(name);
        EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << path;
        return path;
    }
    // lstat looks at the link itself, so a link to nothing still counts as existing.
    static bool Exists(const std::string& path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }
    // Returns at once if the sink still holds an earlier completion. A timeout fails the test but
    // leaves only this helper, so the caller's next lines still run.
    void Wait() { ASSERT_TRUE(PumpUntil([&] { return sink_.completions > 0; })); }

    // Declared first and so destroyed last, after the session and the operation that work under
    // it.
    twtest::EngineAppScope scope_{true};
    twtest::TempDir dir_{"fileop"};
    uint32_t id_ = 0;
    VUnknownPointer<Session> session_;
    std::unique_ptr<FileOperation> op_;
    ResultSink sink_;
};

TEST_F(FileOperationTest, ARecursiveDeleteRemovesALinkNotTheFolderItLeadsTo)
{
    std::string outside = MakeFolder("outside");
    std::string precious = MakeFile("outside/precious.txt");
    std::string tree = MakeFolder("tree");
    MakeFolder("tree/sub");
    MakeFile("tree/sub/deep.txt");
    MakeFile("tree/top.txt");
    // The link sits inside the tree and leads out of it: a delete that followed it would take
    // precious.txt along.
    ASSERT_EQ(symlink(outside.c_str(), dir_.File("tree/escape").c_str()), 0);

    ASSERT_EQ(Op().Delete({Entry(tree)}), kEngineOperationStarted);
    Wait();
    EXPECT_EQ(sink_.kind, "delete");
    // A run over a list of items ends with this code when all went well; creating a single folder
    // or file ends with kStatusSuccess instead.
    EXPECT_EQ(sink_.result, kEngineNoMoreEntries);
    EXPECT_FALSE(Exists(tree));
    EXPECT_TRUE(Exists(precious));

    // Every file's line stands before its folder's.
    auto position = [&](const std::string& path) {
        return twtest::OperationLinePosition(sink_.logs, "Deleted file system item: " + path);
    };
    // Presence is checked before order: a missing line has a negative position, which would pass
    // the less-than checks below.
    for (const char* name : {"tree/sub/deep.txt", "tree/top.txt", "tree/escape", "tree/sub", "tree"})
        EXPECT_GE(position(dir_.File(name)), 0) << name;
    EXPECT_LT(position(dir_.File("tree/sub/deep.txt")), position(dir_.File("tree/sub")));
    EXPECT_LT(position(dir_.File("tree/sub")), position(dir_.File("tree")));
    EXPECT_LT(position(dir_.File("tree/top.txt")), position(dir_.File("tree")));
    EXPECT_LT(position(dir_.File("tree/escape")), position(dir_.File("tree")));
}

TEST_F(FileOperationTest, CreatesAFolderWithItsMissingParents)
{
    MakeFolder("a");
    // Only a exists, so the run has to make a/b before a/b/c can succeed.
    std::string target = dir_.File("a/b/c");
    ASSERT_EQ(Op().CreateDirectory(nullptr, target.c_str(), "", FileOperation::kCreateParents),
              kEngineOperationStarted);
    Wait();
    EXPECT_EQ(sink_.result, kStatusSuccess);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(FileOperationTest, WithoutTheParentsFlagAMissingParentIsTheFailure)
{
    MakeFolder("a");
    std::string target = dir_.File("a/b/c");
    Op().CreateDirectory(nullptr, target.c_str(), "", 0);
    Wait();
    // 2 is ENOENT, the system's code for the missing a/b.
    EXPECT_EQ(sink_.result, 2u);
    EXPECT_FALSE(Exists(dir_.File("a/b")));
}

TEST_F(FileOperationTest, CreatingAFileThatExistsGivesItsCodeAndLeavesIt)
{
    std::string path = MakeFile("kept.txt");
    FILE* file = fopen(path.c_str(), "w");
    fputs("contents", file);
    fclose(file);
    Op().CreateFile(dir_.path().c_str(), "kept.txt", "");
    Wait();
    // 17 is EEXIST.
    EXPECT_EQ(sink_.result, 17u);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // "contents" is 8 bytes long; a create that truncated the file would leave 0.
    EXPECT_EQ(st.st_size, 8);

    // Without a fresh sink, completions would still be 1 and Wait() would return at once with the
    // old result 17.
    sink_ = ResultSink();
    Op().Attach(&sink_);
    Op().CreateFile(dir_.path().c_str(), "new.txt", "");
    Wait();
    EXPECT_EQ(sink_.result, kStatusSuccess);
    EXPECT_TRUE(Exists(dir_.File("new.txt")));
}

TEST_F(FileOperationTest, AModeChangeUnderAMaskSendsNothingForFilesThatHaveIt)
{
    std::string same = MakeFile("same.txt", 0644);
    std::string other = MakeFile("other.txt", 0600);
    // Under the mask 0777, same.txt already has 0644 and needs no call, while other.txt has 0600
    // and needs one. That makes the count of 1 below.
    ASSERT_EQ(Op().SetPermissions({Entry(same), Entry(other)}, 0644, 0777, false), kEngineOperationStarted);
    Wait();
    EXPECT_EQ(sink_.result, kEngineNoMoreEntries);
    EXPECT_EQ(LocalSiteConnection::PermissionCalls(), 1);
    struct stat st;
    ASSERT_EQ(stat(other.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(FileOperationTest, RenamesWithinTheItemsFolder)
{
    std::string from = MakeFile("old.txt");
    Op().Rename({Entry(from)}, "new.txt");
    Wait();
    EXPECT_EQ(sink_.result, kEngineNoMoreEntries);
    EXPECT_FALSE(Exists(from));
    EXPECT_TRUE(Exists(dir_.File("new.txt")));
}

TEST_F(FileOperationTest, ADotEntryCannotBeRenamed)
{
    VUnknownPointer<FileAttributes> dot = Entry(MakeFolder("x"));
    // The folder x is real and only the entry's name is changed, so the name is what the rename is
    // refused for.
    dot->SetName("..");
    Op().Rename({dot}, "y");
    Wait();
    EXPECT_EQ(sink_.result, 0xE10C0020u);
}

TEST_F(FileOperationTest, ListsAFolderAndOnlyRecursesWhenAsked)
{
    std::string top = MakeFolder("top");
    MakeFile("top/one.txt");
    MakeFolder("top/inner");
    MakeFile("top/inner/two.txt");

    Op().List({Entry(top)}, 0);
    Wait();
    EXPECT_EQ(sink_.result, kEngineNoMoreEntries);
    // A folder's entries come in no fixed order, so the names are sorted before they are compared.
    std::sort(sink_.listed.begin(), sink_.listed.end());
    EXPECT_EQ(sink_.listed, (std::vector<std::string>{"inner", "one.txt"}));

    sink_ = ResultSink();
    Op().Attach(&sink_);
    Op().List({Entry(top)}, FileOperation::kListRecursive);
    Wait();
    std::sort(sink_.listed.begin(), sink_.listed.end());
    // The recursive run still lists inner itself and adds its content by bare name, without the
    // folder's path.
    EXPECT_EQ(sink_.listed, (std::vector<std::string>{"inner", "one.txt", "two.txt"}));
}

TEST_F(FileOperationTest, ResolvingLinksTellsFoldersFromFilesAndKeepsTheLinksPlace)
{
    std::string folder = MakeFolder("real");
    std::string file = MakeFile("plain.txt");
    ASSERT_EQ(symlink(folder.c_str(), dir_.File("to-folder").c_str()), 0);
    ASSERT_EQ(symlink(file.c_str(), dir_.File("to-file").c_str()), 0);
    ASSERT_EQ(symlink(dir_.File("gone").c_str(), dir_.File("dangling").c_str()), 0);

    Op().ResolveLinks({Entry(dir_.File("to-folder")), Entry(dir_.File("to-file")), Entry(dir_.File("dangling"))},
                      0);
    Wait();
    EXPECT_EQ(sink_.kind, "resolve");
    // One failing item sets the run's result, 2 (ENOENT), yet all three entries are still
    // reported.
    EXPECT_EQ(sink_.result, 2u) << "the dangling link's failure";
    ASSERT_EQ(sink_.resolved.size(), 3u);
    EXPECT_TRUE(sink_.resolved[0]->IsDirectory());
    // The type comes from the target, but name and parent stay the link's: the entry is to-folder,
    // not real.
    EXPECT_STREQ(sink_.resolved[0]->GetName(), "to-folder");
    EXPECT_STREQ(sink_.resolved[0]->GetParentPath(), dir_.path().c_str());
    EXPECT_FALSE(sink_.resolved[1]->IsDirectory());
    EXPECT_STREQ(sink_.resolved[1]->GetName(), "to-file");

    sink_ = ResultSink();
    Op().Attach(&sink_);
    // With this flag the same dangling link is no failure: it comes back marked as a regular file.
    Op().ResolveLinks({Entry(dir_.File("dangling"))}, FileOperation::kResolveMark);
    Wait();
    EXPECT_EQ(sink_.result, kEngineNoMoreEntries) << "marking reports success";
    ASSERT_EQ(sink_.resolved.size(), 1u);
    EXPECT_NE(sink_.resolved[0]->GetAttributeBits() & FileAttributes::kRegularFile, 0u);
}

TEST_F(FileOperationTest, ACallThatNeverAnswersEndsCancelledAfterTheGraceTime)
{
    std::string path = MakeFile("hung.txt");
    LocalSiteConnection::Stalled() = true;
    // SetUp does not zero this counter, so the test waits for it to rise above its present value.
    int stalled = LocalSiteConnection::StalledCalls();
    Op().Delete({Entry(path)});
    // The cancel has to meet a call already in progress, not a request still waiting to start.
    ASSERT_TRUE(PumpUntil([&] { return LocalSiteConnection::StalledCalls() > stalled; })) << "the delete's call";
    // Lets work already queued run, so that a completion sent too early would show in the check
    // below.
    twtest::UntilQueuedRan();
    EXPECT_EQ(sink_.completions, 0);
    ASSERT_EQ(Op().Cancel(), kStatusSuccess);
    ASSERT_TRUE(PumpUntil([&] { return sink_.completions > 0; }, 5000));
    EXPECT_EQ(sink_.result, kEngineCancelled);
    EXPECT_EQ(GetSessionCache()->GetConnectionCount(id_), 0) << "the stalled connection is closed";
}

TEST_F(FileOperationTest, AQueuedRemoteDeleteReportsThroughItsItem)
{
    std::string tree = MakeFolder("queued");
    MakeFile("queued/a.txt");
    std::unique_ptr<FileOperationQueue> queue(CreateFileOperationQueue());
    ASSERT_TRUE(queue);
    OwnerSink owner;
    FileObjectList sources{VUnknownPointer<FileSystemObject>(Entry(tree))};
    VUnknownPointer<FileOperationQueueItem> item(new FileOperationQueueItem(&owner, nullptr, nullptr));
    item->SetTransferRequest(new TransferRequest(id_, sources, 0, FileObjectList(), 0));
    item->SetKind(FileOperationQueueItem::kDelete);
    queue->Add(item);
    queue->Start();
    ASSERT_TRUE(PumpUntil([&] { return !owner.statuses.empty(); }));
    // The item reports plain success to its owner, where a direct delete ends with
    // kEngineNoMoreEntries.
    EXPECT_EQ(owner.statuses[0], kStatusSuccess);
    EXPECT_FALSE(Exists(tree));
    EXPECT_EQ(owner.texts, (std::vector<std::string>{"Deleting file...", "File delete completed."}));
    // Two entries are deleted, a.txt and its folder, and two lines arrive.
    EXPECT_EQ(owner.logs.size(), 2u);
    // The use that remains is the fixture's own, which TearDown releases.
    EXPECT_EQ(GetSessionCache()->GetUseCount(id_), 1) << "the item let its use go";
}

}  // namespace

namespace {

// An entry as a command line names it: a path without type information.
VUnknownPointer<FileAttributes> Untyped(const std::string& path)
{
    VUnknownPointer<FileAttributes> entry(new FileAttributes);
    // Splits at the last slash: "/a/b.txt" gives the parent "/a" and the name "b.txt". The path
    // must contain a slash.
    size_t slash = path.rfind('/');
    entry->SetParentPath(path.substr(0, slash).c_str(), -1);
    entry->SetName(path.substr(slash + 1).c_str());
    return entry;
}

TEST_F(FileOperationTest, UntypedEntriesAreEnteredFirstElseDeletedAsFiles)
{
    std::string folder = MakeFolder("folder");
    MakeFile("folder/inner.txt");
    std::string file = MakeFile("plain.txt");

    // Neither entry says what it is. The folder holds a file and must be emptied before it can go;
    // the plain file cannot be entered and has to be deleted as it is.
    ASSERT_EQ(Op().Delete({Untyped(folder), Untyped(file)}), kEngineOperationStarted);
    Wait();
    EXPECT_EQ(sink_.result, kEngineNoMoreEntries);
    EXPECT_FALSE(Exists(folder));
    EXPECT_FALSE(Exists(file));
}

TEST_F(FileOperationTest, AWildcardDeleteRemovesOnlyTheMatchingEntriesOfItsFolder)
{
    MakeFolder("logs");
    std::string first = MakeFile("logs/a.log");
    std::string second = MakeFile("logs/b.log");
    std::string kept = MakeFile("logs/keep.txt");

    // The split leaves the pattern "*.log" as the name and logs as the parent, so matching stays
    // within that folder: keep.txt and the folder itself remain.
    ASSERT_EQ(Op().Delete({Untyped(dir_.File("logs/*.log"))}), kEngineOperationStarted);
    Wait();
    EXPECT_EQ(sink_.result, kEngineNoMoreEntries);
    EXPECT_FALSE(Exists(first));
    EXPECT_FALSE(Exists(second));
    EXPECT_TRUE(Exists(kept));
    EXPECT_TRUE(Exists(dir_.File("logs")));
}

TEST_F(FileOperationTest, AListWithoutItemsReportsTheSiteRoots)
{
    // An empty list of items is a valid request that starts and completes like any other.
    ASSERT_EQ(Op().List({}, 0), kEngineOperationStarted);
    Wait();
    EXPECT_EQ(sink_.kind, "list");
    EXPECT_EQ(sink_.result, kEngineNoMoreEntries);
    EXPECT_FALSE(sink_.listed.empty());
}

}  // namespace

namespace {

// An application that turns down every request for a host name and counts how often it was asked.
class RefusingHostApp : public twtest::EngineTestApp {
public:
    bool PromptForHostname(SessionConfig* config) override
    {
        ++asked;
        // False is the refusal, given whenever there is a config to fill in.
        return config == nullptr;
    }
    int asked = 0;
};

TEST_F(FileOperationTest, ARefusedHostNameCancelsBeforeConnecting)
{
    // The fixture's config sets no host name, so the application is asked for one.
    VUnknownPointer<RefusingHostApp> app(new RefusingHostApp);
    SetApp(app);
    std::string file = MakeFile("kept.txt");
    uint32_t status = Op().Delete({Entry(file)});
    // The refusal may come back from Delete itself or as the result of a started run; both count,
    // and status ends up holding whichever it was.
    if (status == kEngineOperationStarted) {
        Wait();
        status = sink_.result;
    }
    // The fixture's application is put back before TearDown and before app is released. A timeout
    // in Wait() does not skip this, as its assertion leaves only the helper.
    SetApp(&scope_.App());
    EXPECT_EQ(status, kEngineCancelled);
    // Exactly one question: a refusal is final and not asked again.
    EXPECT_EQ(app->asked, 1);
    EXPECT_TRUE(Exists(file));
}

}  // namespace
