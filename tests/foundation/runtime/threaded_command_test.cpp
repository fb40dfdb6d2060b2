/*
 * Runs shell commands through VThreadedCommand and checks the record that comes back to a sink on
 * the main thread. A test passes Run a heap-allocated record naming the sink; the command fills in
 * the status and the cancelled flag, and the sink copies them out and deletes the record.
 * Completions arrive only while the loop is pumped, so a test can still act between Run and
 * WaitFor. Statuses are in the form wait() gives: the exit code times 256, or the number of the
 * signal that ended the shell.
 */
#include "foundation/runtime/threaded_command.h"

#include <gtest/gtest.h>

#include <QThread>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "foundation/runtime/dispatcher.h"
#include "foundation/qt_test_loop.h"

namespace {

using Clock = std::chrono::steady_clock;

// Callers extend the record with fields of their own.
struct TaggedInfo : VThreadedCommand::CompletionInfo {
    explicit TaggedInfo(int tag) : tag(tag) {}
    int tag;
};

struct Completion {
    int tag;
    int status;
    bool cancelled;
    bool onMainThread;
};

class RecordingSink : public VUnknown<IThreadedCommandSink> {
public:
    void OnCommandComplete(VThreadedCommand::CompletionInfo* info) override
    {
        // Valid because the records in these tests all come from NewInfo, which makes a
        // TaggedInfo.
        TaggedInfo* tagged = static_cast<TaggedInfo*>(info);
        done.push_back(Completion{tagged->tag, info->status, info->cancelled,
                                  QThread::currentThread() == QCoreApplication::instance()->thread()});
        delete info;  // the sink owns it now
    }
    std::vector<Completion> done;
};

class ThreadedCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::UntilQueuedRan();
        dispatcher_ = CreateMsgDeferredProcedureDispatcher(nullptr);
        ASSERT_NE(nullptr, dispatcher_);
        sink_ = new RecordingSink;
        output_ = new VRecordingDebugOutput(1);
    }
    void TearDown() override
    {
        sink_.Reset();
        output_.Reset();
        dispatcher_.Reset();
    }
    // The caller hands the record on to Run and must not delete it: RecordingSink does so on
    // completion.
    TaggedInfo* NewInfo(int tag)
    {
        TaggedInfo* info = new TaggedInfo(tag);
        info->sink = AddRefPointer<IThreadedCommandSink>(sink_);
        return info;
    }
    // Counts all completions since the fixture was set up, not just new ones. Returns false when
    // the time runs out.
    bool WaitFor(size_t n, int timeoutMs = 20000)
    {
        return twtest::PumpUntil([&] { return sink_->done.size() >= n; }, timeoutMs);
    }
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        for (const VString& line : output_->GetLines())
            lines.push_back(line.GetString());
        return lines;
    }

    VUnknownPointer<VMsgDeferredProcedureDispatcher> dispatcher_;
    VUnknownPointer<RecordingSink> sink_;
    VUnknownPointer<VRecordingDebugOutput> output_;
};

TEST_F(ThreadedCommandTest, ExitStatusAndDebugLines)
{
    struct Case {
        const char* command;
        int status;
        const char* finished;
    };
    // An exit code sits in the second byte, so 3 becomes 3 * 256 = 768, or 0x300. In the last case
    // $$ is the shell running the command, so it dies of the signal itself and the status is the
    // bare 9.
    const Case cases[] = {
        {"sh -c 'exit 0'", 0, "Shell command finished with exit code 0x00000000 \n"},
        {"sh -c 'exit 3'", 768, "Shell command finished with exit code 0x00000300 \n"},
        {"exit 1", 256, "Shell command finished with exit code 0x00000100 \n"},
        {"kill -9 $$", 9, "Shell command finished with exit code 0x00000009 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        VUnknownPointer<VThreadedCommand> command(new VThreadedCommand(dispatcher_, output_));
        // The sink and the debug output are shared by all the cases, so each one is checked
        // against the counts from before it ran.
        size_t n = sink_->done.size();
        size_t lines = Lines().size();
        command->Run(c.command, NewInfo((int)n));
        command.Reset();  // the info keeps it alive
        ASSERT_TRUE(WaitFor(n + 1));
        const Completion& done = sink_->done.back();
        EXPECT_EQ(c.status, done.status);
        EXPECT_FALSE(done.cancelled);
        EXPECT_TRUE(done.onMainThread);
        std::vector<std::string> all = Lines();
        // One line at the start and one at the end, with nothing in between.
        ASSERT_EQ(lines + 2, all.size());
        EXPECT_EQ(std::string("Shell command starting: ") + c.command + " \n", all[lines]);
        EXPECT_EQ(c.finished, all[lines + 1]);
    }
}

TEST_F(ThreadedCommandTest, NoDebugOutputWritesNothing)
{
    VUnknownPointer<VThreadedCommand> command(new VThreadedCommand(dispatcher_, nullptr));
    command->Run("true", NewInfo(0));
    command.Reset();
    ASSERT_TRUE(WaitFor(1));
    EXPECT_EQ(0, sink_->done[0].status);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(ThreadedCommandTest, OutputLargerThanAPipeDoesNotBlock)
{
    VUnknownPointer<VThreadedCommand> command(new VThreadedCommand(dispatcher_, nullptr));
    // Far more than a pipe holds. If the output went to a pipe that nobody emptied, head would
    // block and the wait would time out. The status is that of echo, the last command.
    command->Run("head -c 8000000 /dev/zero; echo done", NewInfo(0));
    command.Reset();
    ASSERT_TRUE(WaitFor(1));
    EXPECT_EQ(0, sink_->done[0].status);
}

TEST_F(ThreadedCommandTest, CancelledCommandRunsToItsEndAndCanRunAgain)
{
    VUnknownPointer<VThreadedCommand> command(new VThreadedCommand(dispatcher_, nullptr));
    Clock::time_point start = Clock::now();
    command->Run("sleep 0.3; exit 4", NewInfo(0));
    // Only marks the run as cancelled: the shell still sleeps to its end and its exit code, 4, is
    // still reported.
    command->Cancel();
    ASSERT_TRUE(WaitFor(1));
    // A little under the 300 ms of the sleep, to allow for timer granularity.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(280));
    EXPECT_TRUE(sink_->done[0].cancelled);
    EXPECT_EQ(4 * 256, sink_->done[0].status);

    command->Run("exit 0", NewInfo(1));  // Run clears the flag
    command.Reset();
    ASSERT_TRUE(WaitFor(2));
    EXPECT_FALSE(sink_->done[1].cancelled);
}

TEST_F(ThreadedCommandTest, TwoCommandsCompleteIndependently)
{
    VUnknownPointer<VThreadedCommand> slow(new VThreadedCommand(dispatcher_, nullptr));
    VUnknownPointer<VThreadedCommand> fast(new VThreadedCommand(dispatcher_, nullptr));
    // Started first but finishing last: if the two ran one after the other, tag 1 would arrive
    // before tag 2.
    slow->Run("sleep 0.4; exit 1", NewInfo(1));
    fast->Run("exit 2", NewInfo(2));
    slow.Reset();
    fast.Reset();
    ASSERT_TRUE(WaitFor(2));
    EXPECT_EQ(2, sink_->done[0].tag);
    EXPECT_EQ(512, sink_->done[0].status);
    EXPECT_EQ(1, sink_->done[1].tag);
    EXPECT_EQ(256, sink_->done[1].status);
}

// Takes the place of thread creation and, like pthread_create, returns the error number as its
// result.
int RefuseThread(pthread_t*, void* (*)(void*), void*)
{
    return EAGAIN;
}

TEST_F(ThreadedCommandTest, WithoutAThreadTheCommandRunsHereAndCompletesLater)
{
    VThreadedCommand::ThreadCreator previous = VThreadedCommand::SetThreadCreator(&RefuseThread);
    VUnknownPointer<VThreadedCommand> command(new VThreadedCommand(dispatcher_, nullptr));
    command->Run("exit 5", NewInfo(0));
    // The creator is static, shared by all commands, so it is put back before a failing assertion
    // could leave the test early.
    VThreadedCommand::SetThreadCreator(previous);
    EXPECT_TRUE(sink_->done.empty());  // not before Run has returned
    command.Reset();
    ASSERT_TRUE(WaitFor(1));
    EXPECT_EQ(5 * 256, sink_->done[0].status);
    // The command ran inside Run, on this thread, yet its completion still went through the loop,
    // so a sink is not called while its caller is in Run.
    EXPECT_TRUE(sink_->done[0].onMainThread);
}

}  // namespace
