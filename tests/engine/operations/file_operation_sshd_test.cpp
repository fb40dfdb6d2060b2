// File operations and queued items against a live sshd over SFTP and SCP,
// the way the user's operations run them: a recursive delete that removes
// a link and not the folder it leads to, folders made with their parents
// and the end of one under a parent that is no folder, one operation
// running a second request, a file that exists, a mode change that leaves files with the mode alone,
// one and three items at a time on one login, a cancel while the server's
// process is stopped, and the same log lines for every consumer whether or
// not the lines it drops are produced.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "../engine_test_app.h"
#include "../sshd_site.h"
#include "engine/base/engine_status.h"
#include "engine/operations/file_operation.h"
#include "engine/queue/file_operation_queue.h"
#include "engine/queue/queue_item.h"
#include "engine/session/session_cache.h"
#include "file_operation_recorders.h"
#include "support/case_names.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using twtest::ListedEntry;
using twtest::PumpUntil;

struct Protocol {
    const char* name;
    const char* protocol;
};
void PrintTo(const Protocol& p, std::ostream* os) { *os << p.name; }
const Protocol kProtocols[] = {{"sftp", "SFTP"}, {"scp", "SCP"}};

const int kRunMs = 120000;
// A run that loops or waits for nothing is given up on after this.
const int kHangMs = 15000;

class FileOperationSshdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!site_.Start())
            TW_SKIP_WITHOUT_PEER(site_.why());
        // The login account works in the test's folder.
        chmod(dir_.path().c_str(), 0777);
    }
    void TearDown() override
    {
        op_.reset();
        session_.Reset();
    }

    void UseSession(const char* protocol)
    {
        id_ = site_.AddSession(protocol);
        ASSERT_NE(id_, 0u);
        session_ = VUnknownPointer<Session>(GetSessionCache()->Find(id_));
        ASSERT_TRUE(session_);
    }
    // A fresh operation on the session, reporting to a fresh sink.
    FileOperation& Op()
    {
        op_.reset(new FileOperation(session_, nullptr));
        sink_ = twtest::ResultSink();
        EXPECT_EQ(op_->Attach(&sink_), kStatusSuccess);
        return *op_;
    }
    // The run's result; 0xEEEEEEEE when it never ended.
    uint32_t Wait(int ms = kRunMs)
    {
        if (!PumpUntil([&] { return sink_.completions > 0; }, ms))
            return 0xEEEEEEEE;
        return sink_.result;
    }
    std::string MakeFile(const std::string& name, mode_t mode = 0644, const std::string& contents = "")
    {
        std::string path = dir_.Write(name, contents, mode);
        site_.Own(path);
        return path;
    }
    std::string MakeFolder(const std::string& name)
    {
        std::string path = dir_.File(name);
        EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << path;
        site_.Own(path);
        return path;
    }
    static bool Exists(const std::string& path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }
    std::string Log() const
    {
        std::string all;
        for (const std::string& line : sink_.logs)
            all += line + "\n";
        return all;
    }

    twtest::EngineAppScope scope_;
    twtest::TempDir dir_{"fileop-sshd"};
    twtest::SshdSite site_{scope_};
    uint32_t id_ = 0;
    VUnknownPointer<Session> session_;
    twtest::ResultSink sink_;
    std::unique_ptr<FileOperation> op_;
};

class FileOperationSshdModes : public FileOperationSshdTest, public ::testing::WithParamInterface<Protocol> {
protected:
    void SetUp() override
    {
        FileOperationSshdTest::SetUp();
        if (!HasFatalFailure() && !IsSkipped())
            UseSession(GetParam().protocol);
    }
};

// Queued as the user's delete runs, on a session whose listings resolve
// links: the link goes, the folder it leads to stays with its file, and
// every entry's line stands before its folder's.
TEST_P(FileOperationSshdModes, ARecursiveDeleteRemovesALinkNotTheFolderItLeadsTo)
{
    session_->GetConfig()->m_resolveLinks = 1;
    std::string outside = MakeFolder("outside");
    std::string precious = MakeFile("outside/precious.txt", 0644, "keep me");
    std::string tree = MakeFolder("tree");
    MakeFolder("tree/sub");
    MakeFile("tree/sub/deep.txt");
    MakeFile("tree/top.txt");
    std::string link = dir_.File("tree/escape");
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    site_.Own(link);

    std::unique_ptr<FileOperationQueue> queue(CreateFileOperationQueue());
    ASSERT_TRUE(queue);
    twtest::OwnerSink owner;
    FileObjectList sources{VUnknownPointer<FileSystemObject>(ListedEntry(tree))};
    VUnknownPointer<FileOperationQueueItem> item(new FileOperationQueueItem(&owner, nullptr, nullptr));
    item->SetTransferRequest(new TransferRequest(id_, sources, 0, FileObjectList(), 0));
    item->SetKind(FileOperationQueueItem::kDelete);
    queue->Add(item);
    queue->Start();
    ASSERT_TRUE(PumpUntil([&] { return !owner.statuses.empty(); }, kRunMs));
    std::string log;
    for (const std::string& line : owner.logs)
        log += line + "\n";
    EXPECT_EQ(owner.statuses[0], kStatusSuccess) << log;
    EXPECT_FALSE(Exists(tree)) << log;
    EXPECT_TRUE(Exists(outside));
    EXPECT_EQ(twtest::ReadFileContents(precious), "keep me");

    auto position = [&](const char* name) {
        return twtest::OperationLinePosition(owner.logs, "Deleted file system item: " + dir_.File(name));
    };
    for (const char* name : {"tree/sub/deep.txt", "tree/top.txt", "tree/escape", "tree/sub", "tree"})
        EXPECT_GE(position(name), 0) << name << "\n" << log;
    EXPECT_LT(position("tree/sub/deep.txt"), position("tree/sub")) << log;
    for (const char* name : {"tree/sub", "tree/top.txt", "tree/escape"})
        EXPECT_LT(position(name), position("tree")) << name << "\n" << log;
}

TEST_P(FileOperationSshdModes, CreatesAFolderWithItsMissingParentsAndNamesAnExistingOne)
{
    MakeFolder("a");
    std::string target = dir_.File("a/b/c");
    ASSERT_EQ(Op().CreateDirectory(nullptr, target.c_str(), "", FileOperation::kCreateParents),
              kEngineOperationStarted);
    EXPECT_EQ(Wait(), kStatusSuccess) << Log();
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    Op().CreateDirectory(nullptr, target.c_str(), "", FileOperation::kCreateParents);
    EXPECT_EQ(Wait(), 17u) << "the folder exists\n" << Log();
}

// A parent that is a file or a link to nothing: the folder cannot be made
// however often its parents are, and the run ends with the reason, naming
// the path.
TEST_P(FileOperationSshdModes, AFolderUnderAParentThatIsNoFolderEndsWithTheReason)
{
    MakeFile("plain.txt", 0644, "a file");
    std::string dangling = dir_.File("dangling");
    ASSERT_EQ(symlink(dir_.File("nowhere").c_str(), dangling.c_str()), 0);
    site_.Own(dangling);
    const struct {
        const char* name;
        const char* blocker;
        const char* below;
    } cases[] = {
        {"under_a_file", "plain.txt", "plain.txt/child"},
        {"two_below_a_file", "plain.txt", "plain.txt/mid/child"},
        {"under_a_dangling_link", "dangling", "dangling/child"},
        {"two_below_a_dangling_link", "dangling", "dangling/mid/child"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string target = dir_.File(c.below);
        ASSERT_EQ(Op().CreateDirectory(nullptr, target.c_str(), "", FileOperation::kCreateParents),
                  kEngineOperationStarted);
        uint32_t status = Wait(kHangMs);
        ASSERT_NE(status, 0xEEEEEEEEu) << "the run never ended\n" << Log();
        EXPECT_NE(status, kStatusSuccess);
        EXPECT_NE(status, 17u) << "the folder is not there";
        EXPECT_EQ(sink_.completions, 1);
        VString reason;
        op_->GetErrorText(reason);
        std::string text = reason.GetString();
        EXPECT_NE(text.find(dir_.File(c.blocker)), std::string::npos) << text;
        std::string words = std::regex_replace(text, std::regex(dir_.path() + "[^ :]*"), "");
        EXPECT_GE(words.size(), 10u) << "the server's words come with the path: " << text;
        struct stat st;
        EXPECT_NE(stat(target.c_str(), &st), 0);
    }
    EXPECT_EQ(twtest::ReadFileContents(dir_.File("plain.txt")), "a file");
}

// One operation runs one request after another: each reports to the sink
// it was attached to, on the connection the first left in the pool; once
// closed it refuses the next.
TEST_P(FileOperationSshdModes, OneOperationRunsASecondRequest)
{
    std::string folder = MakeFolder("listed");
    MakeFile("listed/one.txt");
    FileOperation& op = Op();
    ASSERT_EQ(op.List({ListedEntry(folder)}, 0), kEngineOperationStarted);
    ASSERT_EQ(Wait(), kEngineNoMoreEntries) << Log();
    EXPECT_EQ(sink_.listed, std::vector<std::string>{"one.txt"});

    MakeFile("listed/two.txt");
    sink_ = twtest::ResultSink();
    ASSERT_EQ(op.List({ListedEntry(folder)}, 0), kEngineOperationStarted);
    ASSERT_EQ(Wait(kHangMs), kEngineNoMoreEntries) << "the second list never ended\n" << Log();
    std::sort(sink_.listed.begin(), sink_.listed.end());
    EXPECT_EQ(sink_.listed, (std::vector<std::string>{"one.txt", "two.txt"}));

    std::string made = dir_.File("listed/made");
    sink_ = twtest::ResultSink();
    ASSERT_EQ(op.CreateDirectory(nullptr, made.c_str(), "", 0), kEngineOperationStarted);
    EXPECT_EQ(Wait(kHangMs), kStatusSuccess) << Log();
    EXPECT_TRUE(Exists(made));
    EXPECT_EQ(site_.Logins(), 1u) << site_.peer().Log();

    // Closed, it has nobody to tell: a request is refused at once.
    op.Close();
    EXPECT_EQ(op.List({ListedEntry(folder)}, 0), kStatusNotStarted);
}

TEST_P(FileOperationSshdModes, CreatingAFileThatExistsGivesItsCodeAndLeavesIt)
{
    std::string kept = MakeFile("kept.txt", 0644, "contents");
    Op().CreateFile(dir_.path().c_str(), "kept.txt", "");
    EXPECT_EQ(Wait(), 17u) << Log();
    EXPECT_EQ(twtest::ReadFileContents(kept), "contents");

    Op().CreateFile(dir_.path().c_str(), "new.txt", "");
    EXPECT_EQ(Wait(), kStatusSuccess) << Log();
    struct stat st;
    ASSERT_EQ(stat(dir_.File("new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

// A change of mode, even to the mode a file has, stamps its change time:
// an unchanged stamp shows that nothing was sent for it.
TEST_P(FileOperationSshdModes, AModeChangeUnderAMaskSendsNothingForFilesThatHaveIt)
{
    std::string same = MakeFile("same.txt", 0644);
    std::string other = MakeFile("other.txt", 0600);
    struct stat before;
    ASSERT_EQ(stat(same.c_str(), &before), 0);
    ASSERT_EQ(Op().SetPermissions({ListedEntry(same), ListedEntry(other)}, 0644, 0777, false),
              kEngineOperationStarted);
    EXPECT_EQ(Wait(), kEngineNoMoreEntries) << Log();
    struct stat st;
    ASSERT_EQ(stat(other.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(stat(same.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(st.st_ctim.tv_nsec, before.st_ctim.tv_nsec) << "a mode was sent for same.txt";
    EXPECT_GE(twtest::OperationLinePosition(sink_.logs, "Changed permissions on file system item: " + other), 0)
        << Log();
    EXPECT_LT(twtest::OperationLinePosition(sink_.logs, "Changed permissions on file system item: " + same), 0)
        << Log();
}

INSTANTIATE_TEST_SUITE_P(Protocols, FileOperationSshdModes, ::testing::ValuesIn(kProtocols), twtest::NameOfCase());

struct SlotCase {
    const char* name;
    const char* protocol;
    int parallel;
};
void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

class FileOperationSshdSlots : public FileOperationSshdTest, public ::testing::WithParamInterface<SlotCase> {};

// Six queued deletes on one session: never more running than the slots,
// and every connection of the session rides on the one login.
TEST_P(FileOperationSshdSlots, RunNoMoreThanTheSlotsOnOneLogin)
{
    const SlotCase& c = GetParam();
    UseSession(c.protocol);
    ASSERT_FALSE(HasFatalFailure());
    scope_.Global().SetNumber("Maximum Parallel Transfers", c.parallel);
    std::unique_ptr<FileOperationQueue> queue(CreateFileOperationQueue());
    ASSERT_TRUE(queue);
    twtest::OwnerSink owner;
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(MakeFile("f" + std::to_string(i) + ".txt"));
        FileObjectList sources{VUnknownPointer<FileSystemObject>(ListedEntry(files.back()))};
        VUnknownPointer<FileOperationQueueItem> item(new FileOperationQueueItem(&owner, nullptr, nullptr));
        item->SetTransferRequest(new TransferRequest(id_, sources, 0, FileObjectList(), 0));
        item->SetKind(FileOperationQueueItem::kDelete);
        queue->Add(item);
    }
    queue->Start();
    uint32_t most = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            most = std::max(most, queue->GetRunningCount());
            return owner.statuses.size() == files.size();
        },
        kRunMs));
    EXPECT_EQ(most, uint32_t(c.parallel));
    EXPECT_EQ(owner.statuses, std::vector<uint32_t>(files.size(), kStatusSuccess));
    for (const std::string& file : files)
        EXPECT_FALSE(Exists(file)) << file;
    EXPECT_EQ(site_.Logins(), 1u) << site_.peer().Log();
}

const SlotCase kSlotCases[] = {
    {"sftp_one_slot", "SFTP", 1},
    {"sftp_three_slots", "SFTP", 3},
    {"scp_one_slot", "SCP", 1},
    {"scp_three_slots", "SCP", 3},
};
INSTANTIATE_TEST_SUITE_P(Parallel, FileOperationSshdSlots, ::testing::ValuesIn(kSlotCases), twtest::NameOfCase());

class FileOperationSshdStopped : public FileOperationSshdModes {};

// The server's processes for the login are stopped after it connected: the
// delete's call is never answered, and a cancel ends the run cancelled once
// its grace time is out, with the stalled connection closed.
TEST_P(FileOperationSshdStopped, ACancelEndsTheRunAndClosesTheConnection)
{
    std::string folder = MakeFolder("listed");
    std::string file = MakeFile("listed/kept.txt");
    Op().List({ListedEntry(folder)}, 0);
    ASSERT_EQ(Wait(), kEngineNoMoreEntries) << Log();
    ASSERT_EQ(GetSessionCache()->GetConnectionCount(id_), 1) << "the connection waits in the pool";

    std::vector<pid_t> serving = site_.peer().SessionProcesses();
    ASSERT_FALSE(serving.empty());
    twtest::StoppedProcesses stopped(serving);

    Op().Delete({ListedEntry(file)});
    ASSERT_TRUE(PumpUntil([&] { return GetSessionCache()->IsSessionBusy(id_); }))
        << "the delete took the pooled connection\n" << Log();
    twtest::UntilQueuedRan();
    EXPECT_EQ(sink_.completions, 0) << "the server cannot have answered";
    EXPECT_EQ(op_->Cancel(), kStatusSuccess);
    EXPECT_EQ(Wait(), kEngineCancelled) << Log();
    EXPECT_TRUE(Exists(file));
    EXPECT_EQ(GetSessionCache()->GetConnectionCount(id_), 0) << "the stalled connection is closed";
}

INSTANTIATE_TEST_SUITE_P(Protocols, FileOperationSshdStopped, ::testing::ValuesIn(kProtocols), twtest::NameOfCase());

// A consumer of the lines (a transfer window: floor 0; a command-line
// operation's output: floor 1) at a session trace level.
struct KeptLines {
    const char* name;
    uint32_t floor;
    uint32_t traceLevel;
};
void PrintTo(const KeptLines& c, std::ostream* os) { *os << c.name; }
const KeptLines kKeptLines[] = {
    {"window_trace0", 0, 0}, {"window_trace1", 0, 1},   {"window_trace5", 0, 5},
    {"window_trace9", 0, 9}, {"console_trace0", 1, 0}, {"console_trace5", 1, 5},
};

class FileOperationSshdLogLines : public FileOperationSshdTest, public ::testing::WithParamInterface<KeptLines> {
protected:
    // What the consumer keeps of the last run's lines; handle numbers and
    // other figures masked, as they differ from run to run.
    std::vector<std::string> Kept() const
    {
        std::vector<std::string> kept;
        const KeptLines& c = GetParam();
        for (size_t i = 0; i < sink_.logs.size(); ++i) {
            uint32_t level = sink_.logLevels[i].first, traceLevel = sink_.logLevels[i].second;
            if (level <= traceLevel || level <= c.floor)
                kept.push_back(std::regex_replace(sink_.logs[i], std::regex("[0-9A-Fa-f]+"), "#"));
        }
        return kept;
    }
};

// The SFTP channel's own lines come at level 5 and the operation passes
// them on at level 1: a window at trace level 1 shows them, at level 0
// none. The same list runs on the pooled connection with every line
// produced, then with the consumer alive: it keeps the same lines, and no
// line it drops reaches the operation's owner.
TEST_P(FileOperationSshdLogLines, AConsumerKeepsTheSameLinesAndNoOthersArrive)
{
    UseSession("SFTP");
    session_->GetConfig()->m_traceLevel = GetParam().traceLevel;
    std::string folder = MakeFolder("listed");
    MakeFile("listed/one.txt");
    Op().List({ListedEntry(folder)}, 0);
    ASSERT_EQ(Wait(), kEngineNoMoreEntries) << Log();

    Op().List({ListedEntry(folder)}, 0);
    ASSERT_EQ(Wait(), kEngineNoMoreEntries) << Log();
    std::vector<std::string> everyLine = Kept();
    EXPECT_TRUE(std::any_of(sink_.logs.begin(), sink_.logs.end(),
                            [](const std::string& line) { return line.find("SEND : OpenDir") != std::string::npos; }))
        << Log();

    LogConsumerScope consumer(GetParam().floor);
    Op().List({ListedEntry(folder)}, 0);
    ASSERT_EQ(Wait(), kEngineNoMoreEntries) << Log();
    EXPECT_EQ(Kept(), everyLine) << Log();
    EXPECT_EQ(Kept().size(), sink_.logs.size()) << "only kept lines are produced\n" << Log();
}

INSTANTIATE_TEST_SUITE_P(Consumers, FileOperationSshdLogLines, ::testing::ValuesIn(kKeptLines), twtest::NameOfCase());

}  // namespace

