// The transfer queue: one operation at a time in the order added, holding,
// removing, cancelling, and when the owner hears that it ran dry.
#include "halyard/sftp/transfer_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sftp_tab_fixture.h"

namespace {

// An operation that runs until the test ends it.
class ManualOperation : public VUnknown<ITransferOperation> {
public:
    ManualOperation(const char* name, std::vector<std::string>* log) : m_name(name), m_log(log) {}
    void SetSink(ITransferOperationSink* sink) override { m_sink = AddRefPointer(sink); }
    void SetQueue(ITransferQueue* queue) override { m_queue = AddRefPointer(queue); }
    void SetMessage(const VReportMessageParams&) override {}
    void Start() override { m_log->push_back("start " + m_name); }
    void Cancel() override
    {
        m_log->push_back("cancel " + m_name);
        End(true);
    }
    uint64_t GetBytesDone() override { return 0; }
    uint64_t GetBytesTotal() override { return 0; }
    VString GetName() override { return VString(m_name.c_str()); }
    bool GetStatusMessage(IReportMessageParams**) override { return false; }

    void End(bool cancelled = false)
    {
        VUnknownPointer<ITransferOperationSink> sink = std::move(m_sink);
        VUnknownPointer<ITransferQueue> queue = std::move(m_queue);
        if (sink)
            cancelled ? sink->OnCancelled(this) : sink->OnComplete(this);
        if (queue)
            queue->Remove(this);
    }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
    VUnknownPointer<ITransferOperationSink> m_sink;
    VUnknownPointer<ITransferQueue> m_queue;
};

class Queue : public ::testing::Test {
protected:
    void SetUp() override
    {
        recorder = new sftptab::Recorder;
        queue = new TransferQueue;
        queue->SetSink(recorder);
        for (const char* name : {"a", "b", "c"})
            ops.push_back(VUnknownPointer<ManualOperation>(new ManualOperation(name, &log)));
    }
    void TearDown() override { queue->SetSink(nullptr); }

    std::vector<std::string> log;
    VUnknownPointer<sftptab::Recorder> recorder;
    VUnknownPointer<TransferQueue> queue;
    std::vector<VUnknownPointer<ManualOperation>> ops;
};

TEST_F(Queue, RunsOneAtATimeInOrder)
{
    for (auto& op : ops)
        queue->Add(op);
    EXPECT_EQ(std::vector<std::string>{"start a"}, log);
    EXPECT_FALSE(queue->IsIdle());
    // Ending an operation that is not running starts nothing new.
    queue->Remove(ops[2]);
    EXPECT_EQ(1u, log.size());
    ops[0]->End();
    EXPECT_EQ((std::vector<std::string>{"start a", "start b"}), log);
    EXPECT_EQ(0u, recorder->Count("idle"));
    ops[1]->End();
    ops[2]->End();
    EXPECT_EQ((std::vector<std::string>{"start a", "start b", "start c"}), log);
    EXPECT_EQ(1u, recorder->Count("idle"));
    EXPECT_EQ(3u, recorder->Count("starting"));
    EXPECT_TRUE(queue->IsIdle());
}

TEST_F(Queue, HoldKeepsAddedOperationsWaiting)
{
    queue->Hold();
    queue->Add(ops[0]);
    queue->Add(ops[1]);
    EXPECT_TRUE(log.empty());
    queue->Resume();
    EXPECT_EQ(std::vector<std::string>{"start a"}, log);
    ops[0]->End();
    ops[1]->End();
    EXPECT_EQ(1u, recorder->Count("idle"));
}

TEST_F(Queue, Cancelling)
{
    for (auto& op : ops)
        queue->Add(op);
    queue->CancelAll(false);
    // The pending two are dropped unstarted; the running one reports and the queue runs dry.
    EXPECT_EQ((std::vector<std::string>{"start a", "cancel a"}), log);
    EXPECT_EQ(1u, recorder->Count("cancelled"));
    EXPECT_EQ(1u, recorder->Count("idle"));
    EXPECT_TRUE(queue->IsIdle());

    // Cancelling the current one only: the queue goes on with the next.
    log.clear();
    queue->Add(ops[1]);
    queue->Add(ops[2]);
    queue->CancelCurrent(false);
    EXPECT_EQ((std::vector<std::string>{"start b", "cancel b", "start c"}), log);

    // On an empty queue a notifying cancel reports idle at once.
    ops[2]->End();
    size_t idle = recorder->Count("idle");
    queue->CancelCurrent(true);
    EXPECT_EQ(idle + 1, recorder->Count("idle"));
    // Without notification a quiet queue stays silent.
    queue->CancelCurrent(false);
    EXPECT_EQ(idle + 1, recorder->Count("idle"));
}

}  // namespace
