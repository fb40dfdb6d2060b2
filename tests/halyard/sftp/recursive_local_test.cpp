// Scans and recursive deletes on the local disk: the walk stays inside its
// tree (links are removed or skipped, never followed), the order of the
// work, force on read-only entries, and cancelling.
#include "halyard/sftp/recursive_operation.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/runtime/deferred_call.h"
#include "halyard/sftp/local_file_system.h"
#include "halyard/sftp/scanner.h"
#include "halyard/sftp/sftp_codes.h"
#include "sftp_tab_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using sftptab::Recorder;
using sftptab::StepDispatcher;

// Tests queue an operation over real files and drive it by hand: the file systems get the
// StepDispatcher for their work, Run executes that work piece by piece, and the queue reports
// outcomes to the Recorder. The checks then read the recorded events for the order and the disk
// for the result. Events pile up during a test, so they have to be cleared before Run is used a
// second time.
class LocalWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        dispatcher = new StepDispatcher;
        fs = new LocalFileSystem(dispatcher, nullptr);
        other = new LocalFileSystem(dispatcher, nullptr);
        recorder = new Recorder;
        queue = new TransferQueue;
        queue->SetSink(recorder);
        root = dir.File("root");
        mkdir(root.c_str(), 0755);
        mkdir((root + "/a").c_str(), 0755);
        mkdir((root + "/a/b").c_str(), 0755);
        sftptab::WriteAll(root + "/a/b/file", "x", 0444);
        mkdir(dir.File("outside").c_str(), 0755);
        sftptab::WriteAll(dir.File("outside/precious"), "keep");
        symlink(dir.File("outside").c_str(), (root + "/a/to-outside").c_str());
    }
    void TearDown() override
    {
        dispatcher->RunAll();
        queue->SetSink(nullptr);
    }
    // Runs op until the queue reports idle. A nonzero cancelAfter calls CancelAll once that many
    // passes are done: with 2, passes 0 and 1 run, and pass 2 cancels before it runs its own step.
    // Zero means no cancel. The ASSERT at the end leaves only Run, so the calling test goes on
    // after a failure.
    void Run(ITransferOperation* op, size_t cancelAfter = 0)
    {
        queue->Add(op);
        // The bound of 10000 stops a walk that does not settle. A pass that finds nothing to run
        // also ends the loop, and the check below then fails if idle was not reached.
        for (size_t i = 0; i < 10000 && !recorder->Count("idle"); i++) {
            if (cancelAfter && i == cancelAfter)
                queue->CancelAll(false);
            if (!dispatcher->RunAll(1))
                break;
        }
        ASSERT_EQ(1u, recorder->Count("idle")) << recorder->Dump();
    }
    VUnknownPointer<RecursiveOperation> Remover(bool force)
    {
        VUnknownPointer<DeleteOperator> remover(new DeleteOperator(nullptr));
        remover->SetForce(force);
        VUnknownPointer<RecursiveOperation> op(new RecursiveOperation(remover));
        op->SetRoot(fs, VString(root.c_str()));
        return op;
    }
    // Names of completed operations in the order they finished. The walk reports an outcome of its
    // own through the same queue; it is told apart by pointer, not by name.
    std::vector<std::string> Completed(ITransferOperation* except)
    {
        std::vector<std::string> out;
        for (const sftptab::OutcomeEvent& e : recorder->events)
            if (e.what == "complete" && e.operation.Get() != except)
                out.push_back(e.name);
        return out;
    }

    // Declared first and so destroyed last, after the queue and the file systems below have
    // dropped their references.
    twtest::TempDir dir{"sftp-walk"};
    std::string root;
    VUnknownPointer<StepDispatcher> dispatcher;
    VUnknownPointer<LocalFileSystem> fs;
    VUnknownPointer<LocalFileSystem> other;
    VUnknownPointer<Recorder> recorder;
    VUnknownPointer<TransferQueue> queue;
};

TEST_F(LocalWalk, RemoveRecursiveStaysInsideTheTree)
{
    VUnknownPointer<RecursiveOperation> op = Remover(true);
    Run(op);
    ASSERT_FALSE(recorder->Outcomes().empty());
    EXPECT_EQ("complete", recorder->Outcomes().back().what) << recorder->Dump();
    EXPECT_EQ(op.Get(), recorder->Outcomes().back().operation.Get());
    EXPECT_FALSE(sftptab::Exists(root));
    // The link went as a link; what it named is untouched.
    EXPECT_EQ("keep", sftptab::ReadAll(dir.File("outside/precious")));
    std::vector<std::string> done = Completed(op);
    // A missing name gets done.size(), larger than the index of anything found, so a child that
    // was not removed fails its comparison. A name listed twice gives its first position.
    auto at = [&](const std::string& name) { return std::find(done.begin(), done.end(), name) - done.begin(); };
    EXPECT_LT(at(root + "/a/b/file"), at(root + "/a/b")) << recorder->Dump();
    EXPECT_LT(at(root + "/a/b"), at(root + "/a"));
    EXPECT_LT(at(root + "/a/to-outside"), at(root + "/a"));
    // A folder can be removed only once it is empty, so the root has to come last.
    EXPECT_EQ(root, done.back());
    // Force made the read-only file writable first (two operations on it),
    // and left the writable folders alone.
    EXPECT_EQ(2, std::count(done.begin(), done.end(), root + "/a/b/file"));
    EXPECT_EQ(1, std::count(done.begin(), done.end(), root + "/a/b"));
}

TEST_F(LocalWalk, RemoveOfAnEmptyFolderAndOfNothing)
{
    std::string empty = dir.File("empty");
    mkdir(empty.c_str(), 0755);
    VUnknownPointer<RecursiveOperation> op = Remover(false);
    op->SetRoot(fs, VString(empty.c_str()));
    Run(op);
    EXPECT_EQ(std::vector<std::string>{empty}, Completed(op));
    EXPECT_EQ("complete", recorder->Outcomes().back().what);
    EXPECT_FALSE(sftptab::Exists(empty));

    // A folder that cannot be listed: its error is the outcome.
    recorder->events.clear();
    op = Remover(false);
    op->SetRoot(fs, VString(dir.File("none").c_str()));
    // Run is not used here, so the wait looks for a change in the idle count, which is taken
    // before the operation is queued.
    size_t idle = recorder->Count("idle");
    queue->Add(op);
    for (int i = 0; i < 100 && recorder->Count("idle") == idle; i++)
        dispatcher->RunAll();
    ASSERT_FALSE(recorder->Outcomes().empty());
    EXPECT_EQ("failed", recorder->Outcomes().back().what);
    // The folder was not created, and the errno from the disk must arrive unchanged as the
    // outcome's code.
    EXPECT_EQ(uint32_t(ENOENT), recorder->Outcomes().back().code) << recorder->Dump();
}

TEST_F(LocalWalk, CancelDuringTheWalk)
{
    VUnknownPointer<RecursiveOperation> op = Remover(false);
    Run(op, 2);
    ASSERT_FALSE(recorder->Outcomes().empty()) << recorder->Dump();
    EXPECT_EQ("cancelled", recorder->Outcomes().back().what) << recorder->Dump();
    // Cancelling must end the walk exactly once: apart from starting, no second event such as
    // complete or failed may carry this operation.
    EXPECT_EQ(1u, std::count_if(recorder->events.begin(), recorder->events.end(), [&](const sftptab::OutcomeEvent& e) {
                  return e.operation.Get() == op.Get() && e.what != "starting";
              }));
    EXPECT_TRUE(sftptab::Exists(root));
}

TEST_F(LocalWalk, ScannerWarnsAndSkips)
{
    struct Case {
        const char* title;
        uint32_t options;
        std::vector<std::string> warnings;
        // Whether a/b/file is expected in the copy. It also selects the target name, copy-r or
        // copy-n, so that the second case does not find files the first one made.
        bool descended;
    };
    // Without kRecursive the folder a is skipped whole, so the link inside it is not met and only
    // one warning comes. Warnings name entries relative to the source root.
    const Case cases[] = {
        {"recursive", Scanner::kRecursive, {"Skipping special file a/to-outside"}, true},
        {"one level", 0, {"Skipping directory a"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        recorder->events.clear();
        std::string target = dir.File(std::string("copy-") + (c.descended ? "r" : "n"));
        VUnknownPointer<Scanner> scanner(new Scanner(nullptr, nullptr));
        scanner->SetSource(fs, VString(root.c_str()));
        scanner->SetDestination(other, VString(target.c_str()));
        scanner->SetOptions(c.options);
        Run(scanner);
        std::vector<std::string> warnings;
        for (const sftptab::OutcomeEvent& e : recorder->events)
            if (e.what == "warning")
                warnings.push_back(e.text);
        EXPECT_EQ(c.warnings, warnings);
        EXPECT_EQ(c.descended, sftptab::Exists(target + "/a/b/file"));
        EXPECT_FALSE(sftptab::Exists(target + "/a/to-outside"));
        EXPECT_TRUE(sftptab::Exists(target));
    }
}

TEST_F(LocalWalk, MoveOfAnEmptyFolderRemovesItAfterMakingTheCopy)
{
    std::string empty = dir.File("lonely");
    mkdir(empty.c_str(), 0755);
    VUnknownPointer<Scanner> scanner(new Scanner(nullptr, nullptr));
    scanner->SetSource(fs, VString(empty.c_str()));
    scanner->SetDestination(other, VString(dir.File("moved").c_str()));
    scanner->SetOptions(Scanner::kRecursive | Scanner::kMove);
    Run(scanner);
    std::vector<std::string> started;
    for (const sftptab::OutcomeEvent& e : recorder->events)
        if (e.what == "starting")
            started.push_back(e.name);
    // The source name stands at both ends: the scan starts under it, the new folder follows, and
    // the removal of the source comes last, when the copy has been made.
    EXPECT_EQ((std::vector<std::string>{empty, dir.File("moved"), empty}), started);
    EXPECT_FALSE(sftptab::Exists(empty));
    EXPECT_TRUE(sftptab::Exists(dir.File("moved")));
}

}  // namespace

namespace {

// A disk whose listings hold names a hostile server could send; files and
// everything else are the real local disk's.
class HostileListing : public LocalFileSystem {
public:
    // Answers through the dispatcher, after the call has returned, with a fixed set of names
    // whatever path is opened. One ReadNext delivers the whole set and its end.
    class Listing : public VUnknown<IDirectory> {
    public:
        explicit Listing(IDeferredProcedureDispatcher* dispatcher) : m_dispatcher(AddRefPointer(dispatcher)) {}
        void SetCookie(int) override {}
        int GetCookie() override { return 0; }
        void SetSink(IDirectorySink* sink) override { m_sink = AddRefPointer(sink); }
        void Open(const char*) override { Post([](Listing* l, IDirectorySink* s) { s->OnOpen(l, nullptr); }); }
        void OpenChangeWatch(const char*, bool, uint32_t, uint32_t) override {}
        void ReadNext() override
        {
            Post([](Listing* l, IDirectorySink* s) {
                // Regular files, and ".." even as a file: none is inside the folder but "ok".
                for (const char* name : {".", "..", "../victim", "sub/../../victim", "ok"}) {
                    SSH2::SftpAttributes attributes(6);
                    attributes.type = SSH2::kSftpTypeRegular;
                    s->OnEntry(l, name, &attributes, true);
                }
                s->OnReadEnd(l, nullptr);
            });
        }
        void ReadChanges() override {}
        void Close() override
        {
            Post([](Listing* l, IDirectorySink* s) {
                // Work that runs after this finds no sink and does nothing. The sink is still
                // valid for OnClose, since Post holds it in a local reference.
                l->m_sink.Reset();
                s->OnClose(l, nullptr);
            });
        }
        bool IsCaseSensitive() override { return true; }

    private:
        // Queues work together with a reference to this object, so the listing lives until the
        // work has run even if its user lets go. The sink is looked up when the work runs, not
        // when it is posted.
        template <class Work>
        void Post(Work work)
        {
            VUnknownPointer<Listing> self = AddRefPointer(this);
            DeferredCall::Post(m_dispatcher, [self, work] {
                VUnknownPointer<IDirectorySink> sink = self->m_sink;
                if (sink)
                    work(self.Get(), sink.Get());
            });
        }
        VUnknownPointer<IDeferredProcedureDispatcher> m_dispatcher;
        VUnknownPointer<IDirectorySink> m_sink;
    };

    explicit HostileListing(IDeferredProcedureDispatcher* dispatcher)
        : LocalFileSystem(dispatcher, nullptr), m_dispatcher(dispatcher)
    {
    }
    IDirectory* CreateDirectory() override { return new Listing(m_dispatcher); }

private:
    // Not counted here, so the dispatcher must outlive this file system; a Listing takes its own
    // reference.
    IDeferredProcedureDispatcher* m_dispatcher;
};

TEST_F(LocalWalk, NamesThatLeaveTheirFolderAreNeverUsed)
{
    std::string src = dir.File("src");
    mkdir(src.c_str(), 0755);
    sftptab::WriteAll(src + "/ok", "fine");
    sftptab::WriteAll(dir.File("victim"), "keep");
    VUnknownPointer<HostileListing> hostile(new HostileListing(dispatcher));

    VUnknownPointer<Scanner> scanner(new Scanner(nullptr, nullptr));
    scanner->SetSource(hostile, VString(src.c_str()));
    scanner->SetDestination(other, VString(dir.File("dst").c_str()));
    // With kMove a name that slipped through would put the victim itself at risk, not just add a
    // wrong copy.
    scanner->SetOptions(Scanner::kRecursive | Scanner::kMove);
    Run(scanner);
    std::vector<std::string> warnings, started;
    for (const sftptab::OutcomeEvent& e : recorder->events) {
        if (e.what == "warning")
            warnings.push_back(e.text);
        if (e.what == "starting")
            started.push_back(e.name);
    }
    EXPECT_EQ((std::vector<std::string>{"Skipping ../victim: its name does not stay inside its folder.",
                                        "Skipping sub/../../victim: its name does not stay inside its folder."}),
              warnings);
    EXPECT_EQ((std::vector<std::string>{src, dir.File("dst"), "ok", src}), started) << recorder->Dump();
    EXPECT_EQ("keep", sftptab::ReadAll(dir.File("victim")));

    // The delete walk passes them over too.
    recorder->events.clear();
    VUnknownPointer<DeleteOperator> remover(new DeleteOperator(nullptr));
    VUnknownPointer<RecursiveOperation> op(new RecursiveOperation(remover));
    sftptab::WriteAll(src + "/ok", "fine");
    op->SetRoot(hostile, VString(src.c_str()));
    Run(op);
    EXPECT_EQ("keep", sftptab::ReadAll(dir.File("victim")));
    EXPECT_FALSE(sftptab::Exists(src + "/ok"));
}

}  // namespace
