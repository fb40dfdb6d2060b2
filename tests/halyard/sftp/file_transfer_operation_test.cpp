// File transfers between two local disks through the queue: content of
// many sizes with one or many reads in flight, preserved times and modes,
// the overwrite and move rules, and one outcome on every failing path.
#include "halyard/sftp/file_transfer_operation.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "foundation/runtime/deferred_call.h"
#include "halyard/sftp/local_file.h"
#include "halyard/sftp/local_file_system.h"
#include "halyard/sftp/sftp_codes.h"
#include "sftp_tab_fixture.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_dir.h"

namespace {

using sftptab::Recorder;
using sftptab::StepDispatcher;

// Runs file transfers between two local file systems that share one hand-driven dispatcher, so
// asynchronous steps happen only when a test lets them. Make prepares an operation for a pair of
// paths, Run queues it and steps the dispatcher until the queue reports idle, and the recorder, as
// the queue's sink, keeps the events that the tests check. Run expects exactly one idle event and
// one outcome, so a test that calls it again must clear the recorded events first. FailingDisk
// takes the place of the source to make reads fail at a chosen point.
class LocalTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        dispatcher = new StepDispatcher;
        source = new LocalFileSystem(dispatcher, nullptr);
        destination = new LocalFileSystem(dispatcher, nullptr);
        recorder = new Recorder;
        queue = new TransferQueue;
        queue->SetSink(recorder);
    }
    void TearDown() override
    {
        // Calls still posted run while the fixture's objects and the sink are in place; only then
        // is the sink detached.
        dispatcher->RunAll();
        queue->SetSink(nullptr);
    }
    VUnknownPointer<FileTransferOperation> Make(const std::string& from, const std::string& to)
    {
        VUnknownPointer<FileTransferOperation> op(new FileTransferOperation(nullptr, nullptr));
        op->SetPaths(VString(from.c_str()), VString(to.c_str()));
        op->SetSourceFileSystem(source);
        op->SetDestinationFileSystem(destination);
        struct stat st;
        // A source that cannot be examined gets no attributes and no error here, so the transfer
        // itself has to report the failure.
        if (stat(from.c_str(), &st) == 0) {
            SSH2::SftpAttributes attributes(6);
            attributes.FromLocalStat(st);
            op->SetAttributes(attributes);
        }
        return op;
    }
    // Queues the operation and runs the dispatcher until the queue is idle.
    void Run(ITransferOperation* op, const std::function<void()>& between = nullptr)
    {
        queue->Add(op);
        // The limit keeps a transfer that never settles from hanging the test. An idle event left
        // from an earlier run would end the loop before its first step.
        for (int i = 0; i < 100000 && !recorder->Count("idle"); i++) {
            if (between)
                between();
            // A hook gets its turn before each call, and RunAll then receives 8 instead of 0. When
            // RunAll returns false the loop stops, and a queue short of idle fails the checks
            // below with its events printed.
            if (!dispatcher->RunAll(between ? 8 : 0))
                break;
        }
        // ASSERT macros return from the enclosing function without a value, so Run has to stay
        // void.
        ASSERT_EQ(1u, recorder->Count("idle")) << recorder->Dump();
        ASSERT_EQ(1u, recorder->Outcomes().size()) << recorder->Dump();
        EXPECT_TRUE(queue->IsIdle());
    }
    // Takes the first outcome without checking that there is one, so it belongs after a Run that
    // recorded it.
    std::string Outcome() { return recorder->Outcomes()[0].what; }

    // Declared first and so destroyed last, after the pointers below have let go of their objects.
    twtest::TempDir dir{"sftp-transfer"};
    VUnknownPointer<StepDispatcher> dispatcher;
    VUnknownPointer<LocalFileSystem> source;
    VUnknownPointer<LocalFileSystem> destination;
    VUnknownPointer<Recorder> recorder;
    VUnknownPointer<TransferQueue> queue;
};

struct SizeCase {
    const char* name;
    size_t size;
    // Passed to SetMaxOutstandingRequests: 1 holds the copy to a single request in flight, and the
    // rows without "single" in their name pass 0.
    uint32_t outstanding;
};

// GoogleTest finds this overload by argument type and prints the name in place of the raw bytes of
// the struct.
void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class LocalCopySizes : public LocalTransfer, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(LocalCopySizes, ContentArrivesWhole)
{
    const SizeCase& c = GetParam();
    std::string content = sftptab::Pattern(c.size, unsigned(c.size));
    sftptab::WriteAll(dir.File("in"), content);
    VUnknownPointer<FileTransferOperation> op = Make(dir.File("in"), dir.File("out"));
    op->SetMaxOutstandingRequests(c.outstanding);
    Run(op);
    EXPECT_EQ("complete", Outcome()) << recorder->Dump();
    // Comparing digests keeps a failure message short even for ten mebibytes.
    EXPECT_EQ(sftptab::Sha256Hex(content), sftptab::Sha256Hex(sftptab::ReadAll(dir.File("out"))));
    EXPECT_EQ(uint64_t(c.size), op->GetBytesDone());
    EXPECT_EQ(uint64_t(c.size), op->GetBytesTotal());
    // An empty file has no bytes to report, so its progress value is not checked.
    if (c.size) {
        EXPECT_EQ(uint64_t(c.size), recorder->lastDone);
    }
}

// The sizes sit on both sides of the 16384-byte block, where an error of one byte would show; ten
// mebibytes are 640 such blocks. Names become part of the test names, so they must be unique and
// use only letters, digits and underscores.
const SizeCase kSizes[] = {
    {"empty", 0, 0},           {"one_byte", 1, 0},          {"block_less_one", 16383, 0},
    {"one_block", 16384, 0},   {"block_and_one", 16385, 0}, {"ten_mib", 10u << 20, 0},
    {"empty_single", 0, 1},    {"one_byte_single", 1, 1},   {"block_and_one_single", 16385, 1},
    {"ten_mib_single", 10u << 20, 1},
};
INSTANTIATE_TEST_SUITE_P(Sizes, LocalCopySizes, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

TEST_F(LocalTransfer, PreservedTimesAndPermissions)
{
    struct Case {
        const char* title;
        bool times;
        bool permissions;
    };
    const Case cases[] = {{"both", true, true}, {"times only", true, false}, {"neither", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        recorder->events.clear();
        // Each title gives a new pair of files, so no destination exists beforehand and the
        // overwrite rule stays out of play.
        std::string in = dir.File(std::string("in-") + c.title), out = dir.File(std::string("out-") + c.title);
        // 0604 is a mode that a new file is unlikely to get by itself: 0666 under a umask of 022
        // gives 0644.
        sftptab::WriteAll(in, sftptab::Pattern(40000), 0604);
        struct timeval times[2] = {{1435743000, 0}, {1435743000, 0}};   // 2015-07-01 09:30 UTC
        ASSERT_EQ(0, utimes(in.c_str(), times));
        // Make reads the attributes from disk, so it has to come after utimes for the operation to
        // carry the old time.
        VUnknownPointer<FileTransferOperation> op = Make(in, out);
        op->SetPreserveTimestamps(c.times);
        op->SetPreservePermissions(c.permissions);
        Run(op);
        EXPECT_EQ("complete", Outcome()) << recorder->Dump();
        struct stat st = sftptab::StatOf(out);
        // Without preservation the copy carries the time it was written, far more than a day after
        // the source's.
        if (c.times)
            EXPECT_EQ(1435743000, st.st_mtime);
        else
            EXPECT_GT(st.st_mtime, 1435743000 + 86400);
        // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
        if (c.permissions)
            EXPECT_EQ(0604u, st.st_mode & 07777);
        else
            EXPECT_NE(0604u, st.st_mode & 07777);
    }
}

TEST_F(LocalTransfer, ExistingDestinationNeedsOverwrite)
{
    sftptab::WriteAll(dir.File("in"), "new content");
    sftptab::WriteAll(dir.File("out"), "old");
    VUnknownPointer<FileTransferOperation> op = Make(dir.File("in"), dir.File("out"));
    Run(op);
    EXPECT_EQ("failed", Outcome());
    // The code is the plain errno value, and the checks below show that a refused copy leaves both
    // files as they were.
    EXPECT_EQ(uint32_t(EEXIST), recorder->Outcomes()[0].code);
    EXPECT_EQ("old", sftptab::ReadAll(dir.File("out")));
    EXPECT_TRUE(sftptab::Exists(dir.File("in")));

    recorder->events.clear();
    // The second attempt uses a new operation on the same paths, so the overwrite setting is the
    // only difference.
    op = Make(dir.File("in"), dir.File("out"));
    op->SetOverwrite(true);
    Run(op);
    EXPECT_EQ("complete", Outcome());
    EXPECT_EQ("new content", sftptab::ReadAll(dir.File("out")));
}

// A file system tells its status sinks of every connect: a server that
// says hello again in the middle of a transfer (the sftp_tab target's
// "second-version-during-upload") must not open a side a second time.
TEST_F(LocalTransfer, AFileSystemConnectedAgainOpensNoSideTwice)
{
    std::string content = sftptab::Pattern(100000);
    sftptab::WriteAll(dir.File("in"), content);
    VUnknownPointer<FileTransferOperation> op = Make(dir.File("in"), dir.File("out"));
    int hellos = 0;
    Run(op, [&] {
        // The hook runs before the dispatcher's steps, so the first announcement arrives before
        // any step of this run. Up to six rounds repeat it for both sides, covering the opening of
        // the files as well as the copying.
        if (hellos++ < 6) {
            op->OnConnected(destination, 0);
            op->OnConnected(source, 0);
        }
    });
    EXPECT_EQ("complete", Outcome()) << recorder->Dump();
    EXPECT_EQ(content, sftptab::ReadAll(dir.File("out")));
}

TEST_F(LocalTransfer, MoveRemovesTheSourceOnlyAfterAWholeCopy)
{
    std::string content = sftptab::Pattern(100000);
    sftptab::WriteAll(dir.File("in"), content);
    VUnknownPointer<FileTransferOperation> op = Make(dir.File("in"), dir.File("out"));
    op->SetMove(true);
    Run(op);
    EXPECT_EQ("complete", Outcome()) << recorder->Dump();
    EXPECT_FALSE(sftptab::Exists(dir.File("in")));
    EXPECT_EQ(content, sftptab::ReadAll(dir.File("out")));

    // The copy fails: the source stays.
    recorder->events.clear();
    sftptab::WriteAll(dir.File("again"), content);
    // The destination is the file left by the first move and overwrite is not set, so this copy is
    // refused.
    op = Make(dir.File("again"), dir.File("out"));
    op->SetMove(true);
    Run(op);
    EXPECT_EQ("failed", Outcome());
    EXPECT_TRUE(sftptab::Exists(dir.File("again")));
}

TEST_F(LocalTransfer, FailuresAndCancelsEndInOneOutcome)
{
    mkdir(dir.File("folder").c_str(), 0755);
    // Big enough, at 4194304 bytes, that the copy is still under way when the cancel comes in
    // round 20.
    sftptab::WriteAll(dir.File("big"), sftptab::Pattern(4u << 20));
    struct Case {
        const char* title;
        std::string from, to;
        const char* outcome;
        uint32_t code;
        bool cancelMidway;
        // Whether a file remains at the destination path. A source that fails on its first read
        // leaves one, because the destination has been created by then; a cancelled copy also
        // leaves its partial file.
        bool destinationLeft;
    };
    const Case cases[] = {
        {"missing source", dir.File("none"), dir.File("o1"), "failed", ENOENT, false, false},
        {"source that cannot be read", dir.File("folder"), dir.File("o2"), "failed", EISDIR, false, true},
        {"destination folder missing", dir.File("big"), dir.File("none/o3"), "failed", ENOENT, false, false},
        {"cancelled midway", dir.File("big"), dir.File("o4"), "cancelled", 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        recorder->events.clear();
        VUnknownPointer<FileTransferOperation> op = Make(c.from, c.to);
        // One request at a time spreads the copy over many rounds, which gives the cancel a middle
        // to land in.
        op->SetMaxOutstandingRequests(1);
        int rounds = 0;
        Run(op, [&] {
            // The counter advances only in the cancel case, and testing for equality makes the
            // cancel happen once.
            if (c.cancelMidway && ++rounds == 20)
                queue->CancelCurrent(false);
        });
        // Outcome returns a std::string, so this compares the text and not the pointers.
        EXPECT_EQ(c.outcome, Outcome()) << recorder->Dump();
        EXPECT_EQ(c.code, recorder->Outcomes()[0].code) << recorder->Outcomes()[0].text;
        EXPECT_EQ(c.destinationLeft, sftptab::Exists(c.to));
    }
}

// A local disk whose files fail as a device would: after `goodReads` reads
// every read reports that the device cannot be read; or no file at all.
class FailingDisk : public LocalFileSystem {
public:
    // Passes the first reads to the real file and answers the later ones itself. For that it keeps
    // its own references to the dispatcher and the sink.
    class File : public LocalFile {
    public:
        File(IDeferredProcedureDispatcher* dispatcher, int goodReads)
            : LocalFile(dispatcher, nullptr), m_dispatcher(AddRefPointer(dispatcher)), m_left(goodReads)
        {
        }
        void SetSink(IFileSink* sink) override
        {
            m_sink = AddRefPointer(sink);
            // The base class needs the sink too, since it reports the reads that succeed.
            LocalFile::SetSink(sink);
        }
        void Read(uintptr_t cookie, IBuffer* buffer, uint64_t offset, uint32_t length) override
        {
            // With goodReads at 3, the counter reads 3, 2 and 1 for the reads that pass. The
            // fourth sees 0 and fails, and so do later ones as the counter goes negative.
            if (m_left-- > 0) {
                LocalFile::Read(cookie, buffer, offset, length);
                return;
            }
            // The posted call runs after Read has returned, so it holds references that keep the
            // buffer and the file alive until then.
            VUnknownPointer<IBuffer> held = AddRefPointer(buffer);
            VUnknownPointer<File> self = AddRefPointer(this);
            // Posting the answer keeps the sink from being called back while its own call to Read
            // is still on the stack.
            DeferredCall::Post(m_dispatcher, [self, held, cookie] {
                VUnknownPointer<IReportMessageParams> error(new VReportMessageParams(kFsErrCannotRead));
                // No data comes with the error, so whatever the buffer held before cannot be taken
                // for file content.
                held->SetDataLength(0);
                // The sink is looked up when the call runs, not when it is posted, so one cleared
                // in between is not called.
                if (self->m_sink)
                    self->m_sink->OnRead(self, cookie, error, held);
            });
        }

    private:
        VUnknownPointer<IDeferredProcedureDispatcher> m_dispatcher;
        VUnknownPointer<IFileSink> m_sink;
        int m_left;
    };

    FailingDisk(IDeferredProcedureDispatcher* dispatcher, int goodReads)
        : LocalFileSystem(dispatcher, nullptr), m_dispatcher(dispatcher), m_goodReads(goodReads)
    {
    }
    // A negative count stands for a disk that cannot make a file; 0 would make a file whose first
    // read already fails.
    IFile* CreateFile() override { return m_goodReads < 0 ? nullptr : new File(m_dispatcher, m_goodReads); }

private:
    // Borrowed: the fixture holds the dispatcher for longer than a test holds its disk.
    IDeferredProcedureDispatcher* m_dispatcher;
    int m_goodReads;
};

TEST_F(LocalTransfer, DeviceFailuresEndTheTransferAlone)
{
    sftptab::WriteAll(dir.File("in"), sftptab::Pattern(200000));
    struct timeval old[2] = {{1435743000, 0}, {1435743000, 0}};
    // The old time makes a wrongly stamped partial copy visible, because a file written during the
    // test has a much later one.
    utimes(dir.File("in").c_str(), old);
    struct Case {
        const char* title;
        int goodReads;   // -1: the disk makes no file
        uint32_t code;
    };
    const Case cases[] = {
        {"no file to read from", -1, kErrSourceNotOpened},
        {"the device fails after some data", 3, kFsErrCannotRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        recorder->events.clear();
        VUnknownPointer<FailingDisk> disk(new FailingDisk(dispatcher, c.goodReads));
        VUnknownPointer<FileTransferOperation> op = Make(dir.File("in"), dir.File(std::string("out-") + c.title));
        // Replaces only the source that Make set; the attributes still come from the real file,
        // and the destination stays an ordinary local disk.
        op->SetSourceFileSystem(disk);
        op->SetMaxOutstandingRequests(1);
        // Move and time preservation are on so that a finishing step run after the failure would
        // show, as a deleted source or a copied time.
        op->SetMove(true);
        op->SetPreserveTimestamps(true);
        Run(op);
        // One outcome, the failure itself; no cancel follows it.
        EXPECT_EQ("failed", Outcome()) << recorder->Dump();
        EXPECT_EQ(c.code, recorder->Outcomes()[0].code);
        EXPECT_EQ(0u, recorder->Count("cancelled"));
        // The source stays, and a partial copy does not pass for a whole one
        // by the source's time.
        EXPECT_TRUE(sftptab::Exists(dir.File("in")));
        std::string out = dir.File(std::string("out-") + c.title);
        // The destination may never have been created, for instance when there is no source file
        // to read, so the times are compared only if it exists.
        if (sftptab::Exists(out)) {
            EXPECT_NE(sftptab::StatOf(dir.File("in")).st_mtime, sftptab::StatOf(out).st_mtime);
        }
    }
}

TEST_F(LocalTransfer, StatusMessageNamesBothSides)
{
    // This operation is never queued; the message is built from the paths and name alone.
    VUnknownPointer<FileTransferOperation> op(new FileTransferOperation(nullptr, nullptr));
    op->SetDestinationFileSystem(destination);
    op->SetPaths(VString("/src/dir"), VString("/dst/dir"), VString("f.txt"));
    IReportMessageParams* message = nullptr;
    // Without a message set there is nothing to report, and the call says so by returning false.
    EXPECT_FALSE(op->GetStatusMessage(&message));
    op->SetMessage(VReportMessageParams(kMsgDownloading));
    // The pointer is used below, so the test has to stop here if no message was produced.
    ASSERT_TRUE(op->GetStatusMessage(&message));
    VUnknownPointer<IReportMessageParams> held(message);
    // The name is joined to the source folder with a slash: "/src/dir" and "f.txt" give
    // "/src/dir/f.txt".
    EXPECT_STREQ("Downloading f.txt from /src/dir/f.txt", held->GetOneLineTextTrimmed());
    EXPECT_STREQ("f.txt", op->GetName().GetString());
}

}  // namespace
