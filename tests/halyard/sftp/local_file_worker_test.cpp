// The local file's disk work on its worker thread beside the Qt-bound
// dispatcher: jobs in order, requests answered on the dispatcher's thread on
// a later turn and in request order, writes landed before the times are set
// and the file closed, errors given to the request that met them, and a
// transfer cancelled or dropped mid-way leaving no file open.
#include "foundation/runtime/local_file_worker.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/runtime/vevent.h"
#include "halyard/sftp/file_transfer_operation.h"
#include "halyard/sftp/local_file.h"
#include "halyard/sftp/local_file_system.h"
#include "sftp_tab_fixture.h"
#include "tests/foundation/qt_test_loop.h"
#include "tests/support/temp_dir.h"

namespace {

IDeferredProcedureDispatcher* QtDispatcher()
{
    twtest::QtApp();
    if (!GetDeferredProcedureDispatcher())
        CreateDeferredProcedureDispatcher();
    return GetDeferredProcedureDispatcher();
}

// How many of this process's descriptors name `path`.
int OpenDescriptorsOn(const std::string& path)
{
    int n = 0;
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return -1;
    while (dirent* entry = readdir(fds)) {
        char link[4096];
        std::string fd = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t length = readlink(fd.c_str(), link, sizeof(link) - 1);
        if (length > 0 && std::string(link, size_t(length)) == path)
            n++;
    }
    closedir(fds);
    return n;
}

TEST(LocalFileWorker, RunsJobsInQueueOrderOffTheQueuingThread)
{
    // More jobs than the queue holds, so the queuing thread waits for room.
    const int kJobs = int(LocalFileWorker::kMaxQueued) * 3;
    std::vector<int> order;
    std::atomic<int> onCaller(0);
    pthread_t caller = pthread_self();
    {
        VUnknownPointer<LocalFileWorker> worker(new LocalFileWorker);
        for (int i = 0; i < kJobs; i++) {
            ASSERT_TRUE(worker->Queue([&order, &onCaller, caller, i] {
                if (pthread_equal(pthread_self(), caller))
                    onCaller++;
                order.push_back(i);
            }));
        }
        // Going away runs what is still queued.
    }
    ASSERT_EQ(size_t(kJobs), order.size());
    for (int i = 0; i < kJobs; i++)
        ASSERT_EQ(i, order[size_t(i)]);
    EXPECT_EQ(0, onCaller.load());
}

// Jobs gathered during a dispatcher turn go to the thread once the turn is
// over; a hand-over the dispatcher never runs still loses none of them.
struct GatherCase {
    const char* name;
    bool turnRuns;
};
void PrintTo(const GatherCase& c, std::ostream* os) { *os << c.name; }

class WorkerGather : public ::testing::TestWithParam<GatherCase> {};

TEST_P(WorkerGather, EveryJobRunsOnceInOrderAfterTheTurn)
{
    const int kJobs = int(LocalFileWorker::kMaxQueued) * 2 + 5;
    VUnknownPointer<VUnknown<VDeferredProcedureDispatcher>> turn(new VUnknown<VDeferredProcedureDispatcher>());
    std::vector<int> order;
    std::atomic<int> ran(0), onCaller(0);
    pthread_t caller = pthread_self();
    {
        VUnknownPointer<LocalFileWorker> worker(new LocalFileWorker(turn));
        for (int i = 0; i < kJobs; i++)
            ASSERT_TRUE(worker->Queue([&, i] {
                if (pthread_equal(pthread_self(), caller))
                    onCaller++;
                order.push_back(i);
                ran++;
            }));
        // Still inside the turn: nothing has reached the thread.
        usleep(20000);
        EXPECT_EQ(0, ran.load());
        if (GetParam().turnRuns) {
            EXPECT_TRUE(turn->DispatchPending());
            EXPECT_TRUE(twtest::PumpUntil([&] { return ran.load() == kJobs; }, 5000));
        }
    }
    ASSERT_EQ(size_t(kJobs), order.size());
    for (int i = 0; i < kJobs; i++)
        ASSERT_EQ(i, order[size_t(i)]);
    EXPECT_EQ(0, onCaller.load());
    // A hand-over left behind finds nothing more to do.
    turn->DispatchPending();
    EXPECT_EQ(kJobs, ran.load());
}

INSTANTIATE_TEST_SUITE_P(Worker, WorkerGather,
                         ::testing::Values(GatherCase{"turn_ends", true}, GatherCase{"turn_never_runs", false}),
                         [](const ::testing::TestParamInfo<GatherCase>& info) { return info.param.name; });

TEST(LocalFileWorker, EndsItsThreadWhenTheLastReferenceGoesInsideAJob)
{
    VUnknownPointer<VEvent> go(new VEvent);
    std::atomic<pid_t> tid(0);
    VUnknownPointer<LocalFileWorker> worker(new LocalFileWorker);
    ASSERT_TRUE(worker->Queue([inJob = worker, go, &tid]() mutable {
        tid = pid_t(syscall(SYS_gettid));
        go->Wait(VEvent::kInfinite);
        inJob.Reset();
    }));
    worker.Reset();
    go->Set();
    // The worker goes on its own thread; that thread must end rather than
    // wait for itself.
    std::string task;
    EXPECT_TRUE(twtest::PumpUntil(
        [&] {
            task = "/proc/self/task/" + std::to_string(tid.load());
            return tid != 0 && access(task.c_str(), F_OK) != 0;
        },
        5000))
        << task;
}

// Records each answer, whether it came on the dispatcher's thread, and
// whether it came while the test was still inside its call.
class AnswerLog : public VUnknown<IFileSink> {
public:
    struct Answer {
        std::string what;
        uintptr_t cookie;
        uint32_t code;
        int count;
    };
    void OnOpen(IFile*, uintptr_t cookie, IReportMessageParams* r) override { Add("open", cookie, r, 0); }
    void OnRead(IFile*, uintptr_t cookie, IReportMessageParams* r, IBuffer* b) override
    {
        Add("read", cookie, r, b ? int(b->GetDataLength()) : 0);
    }
    void OnWrite(IFile*, uintptr_t cookie, IReportMessageParams* r, IBuffer*, int written) override
    {
        Add("write", cookie, r, written);
    }
    void OnFStat(IFile*, uintptr_t cookie, IReportMessageParams* r, const SSH2::SftpAttributes*) override
    {
        Add("fstat", cookie, r, 0);
    }
    void OnFSetStat(IFile*, uintptr_t cookie, IReportMessageParams* r) override { Add("fsetstat", cookie, r, 0); }
    void OnRequestReceipt(IFile*, uintptr_t cookie, IReportMessageParams* r, IPacket*) override
    {
        Add("request-receipt", cookie, r, 0);
    }
    void OnSendReceipt(IFile*, uintptr_t cookie, IReportMessageParams* r) override
    {
        Add("send-receipt", cookie, r, 0);
    }
    void OnClose(IFile*, uintptr_t cookie, IReportMessageParams* r) override { Add("close", cookie, r, 0); }

    bool Has(const std::string& what) const
    {
        for (const Answer& a : answers)
            if (a.what == what)
                return true;
        return false;
    }

    std::vector<Answer> answers;
    pthread_t owner = pthread_self();
    bool inCall = false;
    int offThread = 0;
    int duringCall = 0;

private:
    void Add(const char* what, uintptr_t cookie, IReportMessageParams* r, int count)
    {
        if (!pthread_equal(pthread_self(), owner))
            offThread++;
        if (inCall)
            duringCall++;
        answers.push_back({what, cookie, r ? r->GetCode() : 0u, count});
    }
};

class WorkerFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs = new LocalFileSystem(QtDispatcher(), nullptr);
        file = VUnknownPointer<IFile>(fs->CreateFile());
        log = new AnswerLog;
        file->SetSink(log);
    }
    void TearDown() override
    {
        if (file)
            file->SetSink(nullptr);
    }
    template <class Calls>
    void Call(Calls call)
    {
        log->inCall = true;
        call();
        log->inCall = false;
    }
    bool WaitFor(const char* what) { return twtest::PumpUntil([&] { return log->Has(what); }, 20000); }
    VUnknownPointer<IBuffer> Block(const std::string& bytes)
    {
        VUnknownPointer<IBuffer> buffer(new VBasicBuffer(uint32_t(bytes.size())));
        memcpy(buffer->GetData(), bytes.data(), bytes.size());
        buffer->SetDataLength(uint32_t(bytes.size()));
        return buffer;
    }

    twtest::TempDir dir{"sftp-worker"};
    VUnknownPointer<LocalFileSystem> fs;
    VUnknownPointer<IFile> file;
    VUnknownPointer<AnswerLog> log;
};

TEST_F(WorkerFile, WritesLandInOrderBeforeTheTimesAreSetAndTheFileCloses)
{
    // Each block overlaps the one before, so a write out of order leaves
    // other bytes; a write after the times were set moves the time.
    const int kWrites = int(LocalFileWorker::kMaxQueued) * 4;
    const size_t kStep = 1000, kBlock = 4000;
    std::string path = dir.File("out");
    std::string expected;
    SSH2::SftpAttributes none(6);
    SSH2::SftpAttributes times(6);
    times.SetAccessTime(1000000000);
    times.SetModifyTime(1000000000);
    Call([&] {
        file->Open(path.c_str(), kAccessWrite, int(kCreateAlways), none, 1);
        for (int i = 0; i < kWrites; i++) {
            std::string block = sftptab::Pattern(kBlock, unsigned(i + 1));
            expected.resize(i * kStep);
            expected += block;
            file->Write(uintptr_t(100 + i), Block(block), uint64_t(i) * kStep);
        }
        file->FSetStat(times, 2);
        file->Close(3);
    });
    ASSERT_TRUE(WaitFor("close"));
    ASSERT_EQ(size_t(kWrites) + 3, log->answers.size());
    EXPECT_EQ("open", log->answers[0].what);
    for (int i = 0; i < kWrites; i++) {
        const AnswerLog::Answer& a = log->answers[size_t(i) + 1];
        ASSERT_EQ("write", a.what) << i;
        EXPECT_EQ(uintptr_t(100 + i), a.cookie);
        EXPECT_EQ(0u, a.code);
        EXPECT_EQ(int(kBlock), a.count);
    }
    EXPECT_EQ("fsetstat", log->answers[size_t(kWrites) + 1].what);
    EXPECT_EQ(0u, log->answers[size_t(kWrites) + 1].code);
    EXPECT_EQ("close", log->answers[size_t(kWrites) + 2].what);
    EXPECT_EQ(0, log->offThread);
    EXPECT_EQ(0, log->duringCall);
    EXPECT_FALSE(file->IsOpen());
    EXPECT_EQ(0, OpenDescriptorsOn(path));
    EXPECT_TRUE(sftptab::ReadAll(path) == expected);
    EXPECT_EQ(1000000000, sftptab::StatOf(path).st_mtime);
}

// A request that fails on the worker is answered with its own error, and the
// ones after it still run and answer in order.
struct ErrorCase {
    const char* name;
    const char* path;       // empty: a folder of the test
    uint32_t access;
    bool write;
    uint32_t code;          // the error of each data request
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class WorkerFileErrors : public WorkerFile, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(WorkerFileErrors, EachRequestGetsItsOwnError)
{
    const ErrorCase& c = GetParam();
    std::string path = *c.path ? std::string(c.path) : dir.path();
    SSH2::SftpAttributes none(6);
    Call([&] {
        file->Open(path.c_str(), c.access, int(kOpenExisting), none, 1);
        for (uintptr_t i = 0; i < 3; i++) {
            VUnknownPointer<IBuffer> buffer = Block(std::string(512, 'x'));
            if (c.write)
                file->Write(10 + i, buffer, i * 512);
            else
                file->Read(10 + i, buffer, i * 512, 512);
        }
        file->Close(2);
    });
    ASSERT_TRUE(WaitFor("close"));
    ASSERT_EQ(5u, log->answers.size());
    EXPECT_EQ("open", log->answers[0].what);
    EXPECT_EQ(0u, log->answers[0].code);
    for (size_t i = 0; i < 3; i++) {
        const AnswerLog::Answer& a = log->answers[i + 1];
        EXPECT_EQ(c.write ? "write" : "read", a.what);
        EXPECT_EQ(uintptr_t(10 + i), a.cookie);
        EXPECT_EQ(c.code, a.code) << i;
        EXPECT_EQ(0, a.count);
    }
    EXPECT_EQ("close", log->answers[4].what);
    EXPECT_EQ(0, log->offThread);
    EXPECT_EQ(0, log->duringCall);
}

const ErrorCase kErrors[] = {
    {"write_to_a_full_device", "/dev/full", kAccessWrite, true, uint32_t(ENOSPC)},
    {"read_of_a_folder", "", kAccessRead, false, uint32_t(EISDIR)},
};
INSTANTIATE_TEST_SUITE_P(Worker, WorkerFileErrors, ::testing::ValuesIn(kErrors),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// A copy between two local disks stopped mid-way: by Cancel, or by its owner
// letting go of everything as a closing tab does. Queued disk work finishes,
// what reached the copy is the source's bytes, and no file stays open.
struct StopCase {
    const char* name;
    bool dropAll;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class WorkerTransferStopped : public ::testing::TestWithParam<StopCase> {};

// Stops its transfer at the first progress.
class StopAtFirstProgress : public sftptab::Recorder {
public:
    void OnProgress(ITransferOperation* op, uint64_t done, uint64_t total) override
    {
        sftptab::Recorder::OnProgress(op, done, total);
        if (progress == 1 && cancel)
            op->Cancel();
    }
    bool cancel = true;
};

TEST_P(WorkerTransferStopped, NoFileStaysOpenAndTheCopyIsTheSourcesBytes)
{
    const StopCase& c = GetParam();
    twtest::TempDir dir{"sftp-worker-stop"};
    std::string content = sftptab::Pattern(16u << 20, 7);
    std::string from = dir.File("in"), to = dir.File("out");
    sftptab::WriteAll(from, content);
    IDeferredProcedureDispatcher* dispatcher = QtDispatcher();
    VUnknownPointer<LocalFileSystem> source(new LocalFileSystem(dispatcher, nullptr));
    VUnknownPointer<LocalFileSystem> destination(new LocalFileSystem(dispatcher, nullptr));
    VUnknownPointer<StopAtFirstProgress> recorder(new StopAtFirstProgress);
    recorder->cancel = !c.dropAll;
    VUnknownPointer<TransferQueue> queue(new TransferQueue);
    queue->SetSink(recorder);
    VUnknownPointer<FileTransferOperation> op(new FileTransferOperation(nullptr, nullptr));
    op->SetPaths(VString(from.c_str()), VString(to.c_str()));
    op->SetSourceFileSystem(source);
    op->SetDestinationFileSystem(destination);
    queue->Add(op);
    if (c.dropAll) {
        ASSERT_TRUE(twtest::PumpUntil([&] { return recorder->progress > 0; }, 20000));
        queue->SetSink(nullptr);
        queue.Reset();
        op.Reset();
        source.Reset();
        destination.Reset();
        EXPECT_TRUE(twtest::PumpUntil(
            [&] { return OpenDescriptorsOn(from) == 0 && OpenDescriptorsOn(to) == 0; }, 20000));
        twtest::UntilQueuedRan();
    } else {
        ASSERT_TRUE(twtest::PumpUntil([&] { return recorder->Count("idle") > 0; }, 20000)) << recorder->Dump();
        ASSERT_EQ(1u, recorder->Outcomes().size()) << recorder->Dump();
        EXPECT_EQ("cancelled", recorder->Outcomes()[0].what);
        // Nothing arrives after the outcome.
        size_t seen = recorder->events.size();
        twtest::UntilQueuedRan();
        EXPECT_EQ(seen, recorder->events.size()) << recorder->Dump();
        queue->SetSink(nullptr);
        EXPECT_EQ(0, OpenDescriptorsOn(from));
        EXPECT_EQ(0, OpenDescriptorsOn(to));
    }
    if (sftptab::Exists(to)) {
        std::string copied = sftptab::ReadAll(to);
        EXPECT_LE(copied.size(), content.size());
        EXPECT_TRUE(copied == content.substr(0, copied.size()));
    }
}

const StopCase kStops[] = {
    {"cancelled", false},
    {"owner_lets_go", true},
};
INSTANTIATE_TEST_SUITE_P(Worker, WorkerTransferStopped, ::testing::ValuesIn(kStops),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

}  // namespace
