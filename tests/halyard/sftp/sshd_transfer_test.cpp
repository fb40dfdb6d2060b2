// Transfers, scans and recursive deletes of the SFTP tab against sshd's
// SFTP server, logged in as the test user over the real transport: large
// files both ways, a server killed mid-transfer, put -r with update and
// move, rm -r with and without force, and one outcome on error paths.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filesystems/sftp_channel.h"
#include "filesystems/sftp_file_system.h"
#include "foundation/qt_test_loop.h"
#include "foundation/runtime/debug_output.h"
#include "foundation/runtime/dispatcher.h"
#include "halyard/sftp/file_transfer_operation.h"
#include "halyard/sftp/local_file_system.h"
#include "halyard/sftp/recursive_operation.h"
#include "halyard/sftp/scanner.h"
#include "halyard/sftp/simple_file_system_operation.h"
#include "halyard/sftp/sftp_codes.h"
#include "sftp_tab_fixture.h"
#include "ssh/sshd_login.h"
#include "ssh/transport/remote_capabilities.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "tests/support/temp_dir.h"

namespace {

using sftptab::Recorder;

// Holds no state and gives one fixed answer. The channel gets the address of the fixture's
// instance, so that instance has to outlive the channel.
class Capabilities : public SSH2::IRemoteCapabilities {
public:
    uint32_t GetFlags() override { return SSH2::kCapUnknownSftpExtensions; }
};

// Counts the reports about the remote file system. Connect waits for either counter, so a refused
// connection ends its wait at once; TearDown waits for the second one.
class OwnerSink : public VUnknown<IFileSystemStatusSink> {
public:
    void OnConnected(IFileSystem*, uint32_t) override { connected++; }
    void OnDisconnected(IFileSystem*, IReportMessageParams*, uint32_t) override { disconnected++; }
    int connected = 0;
    int disconnected = 0;
};

// A failed ASSERT or a skip inside Connect returns from Connect alone, so the test body has to
// check and return itself. That needs a macro: a function could not return for its caller.
#define CONNECT_OR_STOP(...)                    \
    do {                                        \
        Connect(__VA_ARGS__);                   \
        if (IsSkipped() || HasFatalFailure())   \
            return;                             \
    } while (0)

// One login and one transfer queue per test. The server runs on this machine, so both sides of a
// transfer lie in `dir`, and a test checks a remote result by reading the disk directly. The usual
// path is Connect, then Transfer or Scan to build an operation, then Run, then the events kept in
// the recorder.
class SshdTransfer : public ::testing::Test {
protected:
    // Logs in to a new sshd whose "sftp" subsystem is `subsystem` (empty:
    // the built-in one) and opens the SFTP file system.
    void Connect(const std::string& subsystem = "")
    {
        // The server runs as the test user: it must reach the folder.
        chmod(dir.path().c_str(), 0777);
        twtest::SshdOptions options;
        // internal-sftp is served by sshd itself, without a program of its own. A test that has to
        // find and kill the SFTP server passes a program's path instead.
        options.subsystems = {{"sftp", subsystem.empty() ? "internal-sftp" : subsystem}};
        sshd = new twtest::SshdPeer(options);
        if (!sshd->Start())
            TW_SKIP_WITHOUT_PEER("sshd could not start: " << sshd->why());
        if (sshd->password().empty())
            TW_SKIP_WITHOUT_PEER("no password user (not running as root)");
        script.user = sshtest::Wide(sshd->user());
        script.passwords = {sshtest::Wide(sshd->password())};
        connection = new sshtest::Connection(*sshd, script);
        // A failure here or further down leaves the later members null, which is why TearDown
        // tests `queue` and `remote` before using them.
        ASSERT_TRUE(connection->WaitForLogin()) << connection->Lines() << sshd->Log();
        debug = new VRecordingDebugOutput(0);
        channel = new SSH2::SftpChannel(&caps, debug);
        dispatcher = GetDeferredProcedureDispatcher();
        remote = new SftpFileSystem(dispatcher, channel, true);
        owner = new OwnerSink;
        // The owner is attached before the channel opens, so a report that comes while it opens is
        // counted too.
        remote->Connect(owner, nullptr, 1);
        channel->Open(connection->pump);
        ASSERT_TRUE(twtest::PumpUntil([&] { return owner->connected || owner->disconnected; }, 20000));
        ASSERT_EQ(1, owner->connected);
        local = new LocalFileSystem(dispatcher, nullptr);
        recorder = new Recorder;
        queue = new TransferQueue;
        queue->SetSink(recorder);
    }
    // Also runs after a skip or a failure partway through Connect, so any tail of the members may
    // still be null.
    void TearDown() override
    {
        // Detached first, so that what the shutdown below sets off is not reported to the
        // recorder.
        if (queue)
            queue->SetSink(nullptr);
        if (remote) {
            remote->Close();
            // Ends at once when the server has already gone, since the count is then above zero.
            // Running out of time is not a failure here.
            twtest::PumpUntil([&] { return owner->disconnected > 0; }, 5000);
            remote->RemoveSink(owner);
        }
        // Lets callbacks that are already queued run while the objects they may refer to still
        // exist.
        twtest::PumpFor(20);
        // Users go before what they use: the queue, then the file systems, the channel, the
        // connection whose pump the channel was opened on, and last the server.
        queue.Reset();
        remote.Reset();
        local.Reset();
        channel.Reset();
        delete connection;
        delete sshd;
        // What the test user made is removed with the folder (we are root).
    }
    // Queues the operations and pumps until the queue is idle.
    void Run(const std::vector<ITransferOperation*>& ops, int timeoutMs = 120000,
             const std::function<bool()>& between = nullptr)
    {
        // Taken before anything is added, because the recorder keeps the events of earlier runs.
        // In a second run the count may start at 1, and the wait is then for 2.
        size_t idle = recorder->Count("idle");
        for (ITransferOperation* op : ops)
            queue->Add(op);
        bool done = twtest::PumpUntil(
            [&] {
                // Called on every poll, so a test can act in the middle of a transfer. Returning
                // true puts off the check for idle until the next poll.
                if (between && between())
                    return false;
                return recorder->Count("idle") > idle;
            },
            timeoutMs);
        ASSERT_TRUE(done) << recorder->Dump();
    }
    // Builds a transfer without queueing it. The caller holds the reference and can set further
    // options before Run.
    VUnknownPointer<FileTransferOperation> Transfer(IFileSystem* from, const std::string& source, IFileSystem* to,
                                                    const std::string& destination)
    {
        VUnknownPointer<FileTransferOperation> op(new FileTransferOperation(nullptr, nullptr));
        op->SetPaths(VString(source.c_str()), VString(destination.c_str()));
        op->SetSourceFileSystem(from);
        op->SetDestinationFileSystem(to);
        struct stat st;
        // Reads the local disk even when the source is the remote side, as both are on this
        // machine. A source that does not exist leaves the operation without attributes, which the
        // missing-source case below relies on.
        if (stat(source.c_str(), &st) == 0) {
            SSH2::SftpAttributes attributes(6);
            attributes.FromLocalStat(st);
            op->SetAttributes(attributes);
        }
        return op;
    }
    // Builds a scan without queueing it. `options` is a set of Scanner flags joined with |.
    VUnknownPointer<Scanner> Scan(IFileSystem* from, const std::string& source, IFileSystem* to,
                                  const std::string& destination, uint32_t options)
    {
        VUnknownPointer<Scanner> scanner(new Scanner(nullptr, nullptr));
        scanner->SetSource(from, VString(source.c_str()));
        scanner->SetDestination(to, VString(destination.c_str()));
        scanner->SetOptions(options);
        return scanner;
    }
    // The names the queue started, in order, from the first `from` on.
    std::vector<std::string> Started(size_t from = 0)
    {
        std::vector<std::string> out;
        for (const sftptab::OutcomeEvent& e : recorder->events)
            if (e.what == "starting")
                out.push_back(e.name);
        // The start is clamped to the number of names: with 3 names, a `from` of 5 gives an empty
        // list instead of an iterator past the end.
        return std::vector<std::string>(out.begin() + std::min(from, out.size()), out.end());
    }
    std::vector<std::string> Outcomes(const char* what)
    {
        std::vector<std::string> out;
        // An event with a text becomes "name: text" and one without is the name alone, so a test
        // can compare whole strings.
        for (const sftptab::OutcomeEvent& e : recorder->events)
            if (e.what == what)
                out.push_back(e.name + (e.text.empty() ? "" : ": " + e.text));
        return out;
    }
    // A small tree with the awkward shapes: an empty folder, an empty file, a file of one byte,
    // one of exactly 32768 bytes, one of 100001 (three times 32768 and 1697 more), and a read-only
    // file.
    void Tree(const std::string& root)
    {
        mkdir(root.c_str(), 0755);
        mkdir((root + "/a").c_str(), 0755);
        mkdir((root + "/a/b").c_str(), 0755);
        mkdir((root + "/empty").c_str(), 0755);
        sftptab::WriteAll(root + "/zero", "");
        sftptab::WriteAll(root + "/one", "1");
        sftptab::WriteAll(root + "/a/block", sftptab::Pattern(32768, 2));
        sftptab::WriteAll(root + "/a/b/odd", sftptab::Pattern(100001, 3));
        sftptab::WriteAll(root + "/a/b/readonly", "keep", 0444);
        // Points at a folder outside the tree, so a scan that followed the link would copy files
        // that do not belong to it.
        symlink("/etc", (root + "/a/link").c_str());
    }

    // Declared first and so destroyed last: the folder is still there while the other members go.
    twtest::TempDir dir{"sftp-tab-sshd"};
    Capabilities caps;
    sshtest::AuthScript script;
    twtest::SshdPeer* sshd = nullptr;
    sshtest::Connection* connection = nullptr;
    IDeferredProcedureDispatcher* dispatcher = nullptr;
    VUnknownPointer<VRecordingDebugOutput> debug;
    VUnknownPointer<SSH2::SftpChannel> channel;
    VUnknownPointer<SftpFileSystem> remote;
    VUnknownPointer<LocalFileSystem> local;
    VUnknownPointer<OwnerSink> owner;
    VUnknownPointer<Recorder> recorder;
    VUnknownPointer<TransferQueue> queue;
};

TEST_F(SshdTransfer, FiftyMegabytesEachWay)
{
    CONNECT_OR_STOP();
    // 50 << 20 is 52,428,800 bytes.
    std::string content = sftptab::Pattern(50u << 20, 7);
    sftptab::WriteAll(dir.File("local"), content);
    VUnknownPointer<FileTransferOperation> up = Transfer(local, dir.File("local"), remote, dir.File("remote"));
    up->SetPreserveTimestamps(true);
    Run({up});
    // The recorder is not cleared between the two runs, so there is one outcome here and two after
    // the download.
    ASSERT_EQ(1u, recorder->Outcomes().size());
    EXPECT_EQ("complete", recorder->Outcomes()[0].what) << recorder->Dump();
    // Comparing digests keeps a failure message short; comparing the contents would print 50 MB
    // strings.
    EXPECT_EQ(sftptab::Sha256Hex(content), sftptab::Sha256Hex(sftptab::ReadAll(dir.File("remote"))));
    EXPECT_EQ(sftptab::StatOf(dir.File("local")).st_mtime, sftptab::StatOf(dir.File("remote")).st_mtime);
    // The remote copy is the test user's.
    EXPECT_NE(sftptab::StatOf(dir.File("local")).st_uid, sftptab::StatOf(dir.File("remote")).st_uid);

    VUnknownPointer<FileTransferOperation> down = Transfer(remote, dir.File("remote"), local, dir.File("back"));
    Run({down});
    ASSERT_EQ(2u, recorder->Outcomes().size());
    EXPECT_EQ("complete", recorder->Outcomes()[1].what) << recorder->Dump();
    EXPECT_EQ(sftptab::Sha256Hex(content), sftptab::Sha256Hex(sftptab::ReadAll(dir.File("back"))));
    EXPECT_EQ(uint64_t(50u << 20), down->GetBytesDone());
}

// The sftp-server processes serving the logins so far.
std::vector<pid_t> SftpServers(const twtest::SshdPeer& sshd)
{
    // Walks down from the session processes through all their descendants. A process can be
    // reached twice, once from the list and once as a child of another, so `found` is searched
    // before adding to it.
    std::vector<pid_t> found, walk = sshd.SessionProcesses();
    while (!walk.empty()) {
        pid_t each = walk.back();
        walk.pop_back();
        for (pid_t child : twtest::ChildProcesses(each))
            walk.push_back(child);
        // argv[0] alone: the program's own path.
        std::string line = twtest::ReadFileContents("/proc/" + std::to_string(each) + "/cmdline").c_str();
        const std::string program = "/usr/lib/openssh/sftp-server";
        // The whole first argument has to match, so a shell that was given this path as an
        // argument is not taken for the server.
        if (line == program && std::find(found.begin(), found.end(), each) == found.end())
            found.push_back(each);
    }
    return found;
}

TEST_F(SshdTransfer, KilledServerGivesOneOutcome)
{
    // Needs the server as a process of its own, so that it can be killed while sshd lives on.
    CONNECT_OR_STOP("/usr/lib/openssh/sftp-server");
    std::vector<pid_t> servers = SftpServers(*sshd);
    ASSERT_EQ(1u, servers.size());
    // 200 MB against the 4 MB mark below: the kill comes once data has really moved and long
    // before the transfer could finish.
    sftptab::WriteAll(dir.File("big"), sftptab::Pattern(200u << 20, 9));
    VUnknownPointer<FileTransferOperation> up = Transfer(local, dir.File("big"), remote, dir.File("copy"));
    bool killed = false;
    Run({up}, 120000, [&] {
        // The flag limits this to one signal, as the process number may belong to something else
        // once the server is gone.
        if (!killed && up->GetBytesDone() > (4u << 20)) {
            kill(servers[0], SIGKILL);
            killed = true;
        }
        return false;
    });
    EXPECT_TRUE(killed);
    EXPECT_TRUE(twtest::PumpUntil([&] { return !recorder->Outcomes().empty(); }, 20000)) << recorder->Dump();
    // A second outcome might still be waiting in the event queue; it has to come out before the
    // outcomes are counted.
    twtest::UntilQueuedRan();
    ASSERT_EQ(1u, recorder->Outcomes().size()) << recorder->Dump();
    // The file system went down under the transfer: that cancels it.
    EXPECT_EQ("cancelled", recorder->Outcomes()[0].what) << recorder->Dump();
    EXPECT_EQ(1u, recorder->Count("idle"));
    EXPECT_TRUE(queue->IsIdle());
    // Shows that the kill hit a transfer still under way and not a finished one.
    EXPECT_LT(up->GetBytesDone(), uint64_t(200u << 20));
}

TEST_F(SshdTransfer, PutRecursiveCopiesTheTreeAndSkipsLinks)
{
    CONNECT_OR_STOP();
    Tree(dir.File("src"));
    VUnknownPointer<Scanner> scanner =
        Scan(local, dir.File("src"), remote, dir.File("dst"),
             Scanner::kRecursive | Scanner::kPreserveTimestamps | Scanner::kPreservePermissions);
    // Only the scan is queued here. The folders and files it finds become operations of their own,
    // and the queue goes idle after those.
    Run({scanner});
    EXPECT_TRUE(Outcomes("failed").empty()) << recorder->Dump();
    EXPECT_EQ(std::vector<std::string>{dir.File("src") + ": Skipping special file a/link"}, Outcomes("warning"));
    // Everything but the link arrived.
    EXPECT_EQ(0, sftptab::Shell("diff -r --no-dereference -x link '" + dir.File("src") + "' '" + dir.File("dst") +
                                "' > /dev/null"));
    EXPECT_FALSE(sftptab::Exists(dir.File("dst/a/link")));
    EXPECT_TRUE(sftptab::Exists(dir.File("dst/empty")));
    // The mask drops the file type and keeps the permission bits.
    EXPECT_EQ(0444u, sftptab::StatOf(dir.File("dst/a/b/readonly")).st_mode & 07777);
    // Folders are made before the files in them are sent.
    std::vector<std::string> started = Started();
    // A name that was not started gets the index past the end, so a missing folder fails the
    // comparison below.
    auto at = [&](const std::string& name) {
        return std::find(started.begin(), started.end(), name) - started.begin();
    };
    // The two kinds of operation are named differently: a new folder by its full destination path,
    // a file by its path below the source.
    EXPECT_LT(at(dir.File("dst/a/b")), at("a/b/odd")) << recorder->Dump();
    EXPECT_EQ(0, at(dir.File("src"))) << "the scan runs first";
}

TEST_F(SshdTransfer, UpdateIfNewerSkipsCopiesOfTheSameSecond)
{
    CONNECT_OR_STOP();
    mkdir(dir.File("src").c_str(), 0755);
    mkdir(dir.File("dst").c_str(), 0777);
    chmod(dir.File("dst").c_str(), 0777);
    struct timeval when[2] = {{1435743000, 0}, {1435743000, 0}};
    // One second less than `when`, the smallest difference that whole seconds can show.
    struct timeval older[2] = {{1435742999, 0}, {1435742999, 0}};
    // "fresh" gets no copy in the destination, so it has to be sent whatever its time.
    for (const char* name : {"same", "older", "fresh"})
        sftptab::WriteAll(dir.File(std::string("src/") + name), std::string("new ") + name);
    for (const char* name : {"same", "older"}) {
        // Writable by all, since the server writes as the test user and not as the owner of this
        // file.
        sftptab::WriteAll(dir.File(std::string("dst/") + name), "old", 0666);
        utimes(dir.File(std::string("src/") + name).c_str(), when);
    }
    utimes(dir.File("dst/same").c_str(), when);
    utimes(dir.File("dst/older").c_str(), older);
    // The temporary pointer lives until the end of this statement, so the scan is held for the
    // whole run.
    Run({Scan(local, dir.File("src"), remote, dir.File("dst"), Scanner::kRecursive | Scanner::kUpdateIfNewer)});
    EXPECT_TRUE(Outcomes("failed").empty()) << recorder->Dump();
    // Equal times do not count as newer. Had the file been sent, it would read "new same".
    EXPECT_EQ("old", sftptab::ReadAll(dir.File("dst/same")));
    EXPECT_EQ("new older", sftptab::ReadAll(dir.File("dst/older")));
    EXPECT_EQ("new fresh", sftptab::ReadAll(dir.File("dst/fresh")));
}

TEST_F(SshdTransfer, MoveRemovesTheFoldersDeepestFirst)
{
    CONNECT_OR_STOP();
    // The source is the remote side, so the test user removes it.
    std::string src = dir.File("src");
    mkdir(src.c_str(), 0777);
    for (const char* sub : {"/a", "/a/b", "/a/b/c"}) {
        mkdir((src + sub).c_str(), 0777);
        sftptab::WriteAll(src + sub + "/f", sub, 0666);
    }
    // Removing an entry takes write permission on the folder that holds it, so the folders are
    // given to the test user. chown needs root, which Connect has made sure of by skipping without
    // a password user.
    sftptab::Shell("chown -R '" + sshd->user() + "' '" + src + "'");
    Run({Scan(remote, src, local, dir.File("dst"), Scanner::kRecursive | Scanner::kMove)});
    EXPECT_TRUE(Outcomes("failed").empty()) << recorder->Dump();
    std::vector<std::string> started = Started();
    // The root and its three subfolders make four removals, and they are the last things started.
    // A folder can go only when it is empty, hence child before parent.
    std::vector<std::string> removals(started.end() - 4, started.end());
    EXPECT_EQ((std::vector<std::string>{src + "/a/b/c", src + "/a/b", src + "/a", src}), removals)
        << recorder->Dump();
    EXPECT_FALSE(sftptab::Exists(src));
    EXPECT_EQ("/a/b/c", sftptab::ReadAll(dir.File("dst/a/b/c/f")));
}

TEST_F(SshdTransfer, RemoveRecursiveOrderAndForce)
{
    CONNECT_OR_STOP();
    struct Case {
        const char* title;
        bool force;
        const char* outcome;
    };
    const Case cases[] = {{"without force", false, "failed"}, {"with force", true, "complete"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        recorder->events.clear();
        // Each case has its own root, because the tree without force is partly left behind.
        std::string root = dir.File(std::string("tree-") + (c.force ? "f" : "n"));
        mkdir(root.c_str(), 0777);
        mkdir((root + "/a").c_str(), 0777);
        mkdir((root + "/a/b").c_str(), 0777);
        // A read-only file does not stop the removal: deleting depends on the permissions of its
        // folder.
        sftptab::WriteAll(root + "/a/b/file", "x", 0444);
        // A folder of the test user's that the user may not write in.
        mkdir((root + "/locked").c_str(), 0777);
        sftptab::WriteAll(root + "/locked/inside", "y", 0666);
        // Give the tree to the test user, so it alone decides what goes.
        sftptab::Shell("chown -R '" + sshd->user() + "' '" + root + "'");
        // Done last, once the file is inside and the owner is set. Without write permission
        // "inside" cannot be deleted, but the test user owns the folder and may change its mode,
        // which is what force makes use of.
        chmod((root + "/locked").c_str(), 0555);
        VUnknownPointer<DeleteOperator> remover(new DeleteOperator(nullptr));
        remover->SetForce(c.force);
        VUnknownPointer<RecursiveOperation> op(new RecursiveOperation(remover));
        op->SetRoot(remote, VString(root.c_str()));
        Run({op});
        std::vector<sftptab::OutcomeEvent> outcomes = recorder->Outcomes();
        ASSERT_FALSE(outcomes.empty());
        // The recursive operation reports its own outcome after those of its inner operations, so
        // the last one is the result of the whole.
        EXPECT_EQ(c.outcome, outcomes.back().what) << recorder->Dump();
        EXPECT_EQ(c.force, !sftptab::Exists(root)) << recorder->Dump();
        // The order of the removals reported by the inner operations.
        std::vector<std::string> removed;
        // The recursive operation itself has to be ruled out before the cast, as it is not a
        // SimpleFileSystemOperation. Changes of attributes made on the way are left out too: they
        // remove nothing.
        for (const sftptab::OutcomeEvent& e : outcomes)
            if (e.operation != op.Get() && e.what == "complete" &&
                static_cast<SimpleFileSystemOperation*>(e.operation.Get())->GetKind() !=
                    SimpleFileSystemOperation::kSetAttributes)
                removed.push_back(e.name);
        auto at = [&](const std::string& name) {
            return std::find(removed.begin(), removed.end(), name) - removed.begin();
        };
        EXPECT_LT(at(root + "/a/b/file"), at(root + "/a/b"));
        EXPECT_LT(at(root + "/a/b"), at(root + "/a"));
        // Without force the locked folder keeps the root from being emptied, so there is no
        // removal of the root to place in the order.
        if (c.force) {
            EXPECT_LT(at(root + "/a"), at(root));
            EXPECT_EQ(root, removed.back());
        }
    }
}

TEST_F(SshdTransfer, ErrorPathsEndInOneOutcome)
{
    CONNECT_OR_STOP();
    mkdir(dir.File("folder").c_str(), 0755);
    sftptab::WriteAll(dir.File("data"), sftptab::Pattern(300000));
    struct Case {
        const char* title;
        bool upload;
        std::string from, to;
        const char* outcome;
    };
    // A folder cannot be read as a file, /dev/full refuses every write for lack of space, and the
    // third source does not exist.
    const Case cases[] = {
        {"a local read error", true, dir.File("folder"), dir.File("r1"), "failed"},
        {"a remote write error", true, dir.File("data"), "/dev/full", "failed"},
        {"a remote source that is missing", false, dir.File("none"), dir.File("r2"), "failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        recorder->events.clear();
        VUnknownPointer<FileTransferOperation> op =
            c.upload ? Transfer(local, c.from, remote, c.to) : Transfer(remote, c.from, local, c.to);
        // /dev/full already exists, so the write error is reached only if overwriting is allowed.
        op->SetOverwrite(true);
        Run({op});
        ASSERT_EQ(1u, recorder->Outcomes().size()) << recorder->Dump();
        EXPECT_EQ(c.outcome, recorder->Outcomes()[0].what) << recorder->Dump();
        EXPECT_EQ(1u, recorder->Count("idle"));
    }
    // A move whose copy fails after the whole source was read keeps the source.
    recorder->events.clear();
    // Small enough to be read to its end before the failed write is known, so having read
    // everything must not count as having copied it.
    sftptab::WriteAll(dir.File("small"), "ten bytes!");
    VUnknownPointer<FileTransferOperation> move = Transfer(local, dir.File("small"), remote, "/dev/full");
    move->SetOverwrite(true);
    move->SetMove(true);
    Run({move});
    ASSERT_EQ(1u, recorder->Outcomes().size()) << recorder->Dump();
    EXPECT_EQ("failed", recorder->Outcomes()[0].what) << recorder->Dump();
    EXPECT_TRUE(sftptab::Exists(dir.File("small")));

    // The connection is still usable afterwards: the tab stays open.
    recorder->events.clear();
    Run({Transfer(local, dir.File("data"), remote, dir.File("after"))});
    EXPECT_EQ("complete", recorder->Outcomes()[0].what) << recorder->Dump();
    // Counted since Connect, so this covers all the failures above.
    EXPECT_EQ(0, owner->disconnected);

    // A cancel during a scan: the scan reports it once, nothing it queued runs.
    recorder->events.clear();
    Tree(dir.File("tree"));
    VUnknownPointer<Scanner> scanner = Scan(local, dir.File("tree"), remote, dir.File("tree-copy"), Scanner::kRecursive);
    // Added directly and not through Run, because the cancel has to come before the event loop is
    // pumped again.
    queue->Add(scanner);
    queue->CancelAll(false);
    ASSERT_TRUE(twtest::PumpUntil([&] { return recorder->Count("idle") > 0; }, 20000)) << recorder->Dump();
    ASSERT_EQ(1u, recorder->Outcomes().size()) << recorder->Dump();
    EXPECT_EQ("cancelled", recorder->Outcomes()[0].what);
    EXPECT_FALSE(sftptab::Exists(dir.File("tree-copy/one")));
}

}  // namespace
