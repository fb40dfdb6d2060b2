// The operation queue: parallel and group leaders, retries, job cancels, the
// batched completion drain, local delete items and transfer requests.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "../engine_test_app.h"
#include "engine/base/engine_status.h"
#include "engine/os/local_os.h"
#include "engine/queue/file_operation_queue.h"
#include "engine/queue/queue_item.h"
#include "support/temp_dir.h"

namespace {

using twtest::PumpUntil;
using twtest::UntilQueuedRan;

// The owner's side: what it was told, in order.
class OwnerSink : public IQueueItemSink {
public:
    void OnItemText(FileOperationQueueItem*, const char* text) override { texts.push_back(text); }
    void OnItemStatus(FileOperationQueueItem*, VReportMessageParams*) override {}
    // A log line arrives in pieces; they are joined here so that tests can compare the whole line.
    void OnItemLogText(uint32_t, const LogTextItem* items, unsigned int count, uint32_t) override
    {
        logs.push_back(JoinLogText(items, count).GetString());
    }
    void OnItemProgress(FileOperationQueueItem*, bool, bool) override {}
    uintptr_t QueryItem(bool) override { return 0; }
    void OnTransferBegin() override {}
    void OnTransferEnd() override {}
    // Both lists grow together, so statuses[i] belongs to finished[i]. The pointers own nothing
    // and serve for comparing addresses.
    void OnItemFinished(FileOperationQueueItem* item, uint32_t status) override
    {
        finished.push_back(item);
        statuses.push_back(status);
    }

    std::vector<std::string> texts;
    std::vector<std::string> logs;
    std::vector<FileOperationQueueItem*> finished;
    std::vector<uint32_t> statuses;
};

// An item whose work runs until the test reports its end, as the
// transfer-queue window's items do.
class ScriptedItem : public FileOperationQueueItem {
public:
    ScriptedItem(IQueueItemSink* sink, FileOperationOverrides* job) : FileOperationQueueItem(sink, nullptr, job) {}
    // Returning true without reporting an end leaves the item running in its slot until the test
    // calls Report. An item that is already done, for instance by a cancel, refuses to start and
    // is not counted.
    bool Start() override
    {
        if (IsDone())
            return false;
        ++starts;
        return true;
    }
    // Counts attempts, so a retried item shows more than one.
    int starts = 0;
};

// Drives a real queue by hand. Add puts an item in line, Start schedules a pass, and pumping the
// dispatcher lets that pass start items. Report then plays the end of an item's work, and a later
// event hands the completion to owner_ and frees the slot. Nothing happens between two pumps, so a
// test can look at the queue at each stage.
class QueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One slot is the base setting, so that items run one after another; tests that need more
        // set the number again before they start the queue.
        scope_.Global().SetNumber("Maximum Parallel Transfers", 1);
        queue_.reset(CreateFileOperationQueue());
        ASSERT_TRUE(queue_);
    }
    // The queue goes while the owner and the items still exist. Left to the members' own
    // destruction it would outlive them, since members are destroyed in reverse order of
    // declaration.
    void TearDown() override { queue_.reset(); }

    // The item is kept in items_ as well, so the returned pointer stays valid after the queue has
    // dropped the item. The order of items_ is the order in which they were added.
    ScriptedItem* AddScripted(FileOperationOverrides* job = nullptr)
    {
        VUnknownPointer<ScriptedItem> item(new ScriptedItem(&owner_, job));
        queue_->Add(item);
        items_.push_back(item);
        return item.Get();
    }
    // Until the completions the queue holds for its drain's tick are handed
    // out, and what that queued has run.
    void UntilDelivered()
    {
        EXPECT_TRUE(PumpUntil([&] { return queue_->GetHelper()->GetPendingCompletions() == 0; }))
            << "the queue's held completions delivered";
        UntilQueuedRan();
    }
    int Running()
    {
        // Adds one for each item that is started and not yet done. Only items_ is counted;
        // children of a leader are kept apart and do not show here.
        int n = 0;
        for (auto& item : items_)
            n += item->IsRunning() && !item->IsDone();
        return n;
    }
    void Report(FileOperationQueueItem* item, uint32_t status, bool retry = false)
    {
        // Goes through the queue's helper. The owner is not told inside this call but from a later
        // event, so a test has to pump before it looks at owner_.
        queue_->GetHelper()->OnItemDone(item, status, retry, 0);
    }
    // A running job that hands its files to child items, with an item of
    // another job queued behind it.
    ScriptedItem* StartLeader(ScriptedItem*& waiting)
    {
        // With the single slot of the fixture the leader takes the only place, so the second item
        // cannot start before the leader has ended.
        ScriptedItem* leader = AddScripted();
        waiting = AddScripted();
        queue_->Start();
        EXPECT_TRUE(PumpUntil([&] { return leader->starts == 1; }));
        // The leader is marked only once it runs and holds a slot; its children then share that
        // slot.
        queue_->SetGroupLeader(leader);
        return leader;
    }
    // Adding a child does not start it: the caller has to call Start on the queue afterwards.
    ScriptedItem* AddChild(ScriptedItem* leader)
    {
        VUnknownPointer<ScriptedItem> child(new ScriptedItem(&owner_, nullptr));
        queue_->AddChild(leader, child);
        children_.push_back(child);
        return child.Get();
    }

    // Declared first so that it is destroyed last, after the queue and the items that were made
    // while it was active.
    twtest::EngineAppScope scope_{true};
    std::unique_ptr<FileOperationQueue> queue_;
    OwnerSink owner_;
    std::vector<VUnknownPointer<ScriptedItem>> items_;
    std::vector<VUnknownPointer<ScriptedItem>> children_;
};

struct SlotCase {
    const char* name;
    int parallel;
};
void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

// The fixture is an ordinary one, so the parameter comes from a second base class.
class QueueSlotTest : public QueueTest, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(QueueSlotTest, StartsNoMoreThanTheSlotsAndTheNextOnEachCompletion)
{
    scope_.Global().SetNumber("Maximum Parallel Transfers", GetParam().parallel);
    // Five items are more than the largest slot count, 3, so some are left waiting in both cases.
    for (int i = 0; i < 5; ++i)
        AddScripted();
    queue_->Start();
    EXPECT_EQ(Running(), 0) << "Start only schedules a pass";
    ASSERT_TRUE(PumpUntil([&] { return Running() == GetParam().parallel; }));
    // Reaching the count is not enough. Whatever is still queued runs first, so that one start too
    // many would show in the next check.
    UntilQueuedRan();
    EXPECT_EQ(Running(), GetParam().parallel);
    EXPECT_EQ(queue_->GetRunningCount(), uint32_t(GetParam().parallel));

    Report(items_[0], kStatusSuccess);
    ASSERT_TRUE(PumpUntil([&] { return owner_.finished.size() == 1; }));
    // Indexes start at zero, so items_[parallel] is the first one left waiting: with three slots,
    // items 0 to 2 run and items_[3] takes the freed place.
    ASSERT_TRUE(PumpUntil([&] { return items_[GetParam().parallel]->starts == 1; }));
    EXPECT_EQ(Running(), GetParam().parallel);
    EXPECT_FALSE(queue_->Contains(items_[0]));
}

// A job whose last request has gone out lets the next item start, and the
// next one's file opens beside the tails' closing ones: up to twice the
// parallel count of files, and no more while a tail still holds its file.
// The early slot is not given back a second time when the tail ends.
TEST_P(QueueSlotTest, AnEarlySlotStartsTheNextItemWhoseFileWaitsAtTwiceTheSlotsAndIsFreedOnce)
{
    const int parallel = GetParam().parallel;
    scope_.Global().SetNumber("Maximum Parallel Transfers", parallel);
    // With three slots this makes eight items: 0 to 2 start at once, 3 to 5 start as those give
    // their slots back early, 6 is the one whose file has to wait and 7 must not start too soon.
    // With one slot there are four, in the same roles.
    for (int i = 0; i < 2 * parallel + 2; ++i)
        AddScripted();
    queue_->Start();
    ASSERT_TRUE(PumpUntil([&] { return Running() == parallel; }));
    for (int i = 0; i < parallel; ++i)
        EXPECT_TRUE(queue_->TakeOpenFile(items_[size_t(i)])) << "no tail yet: the slots keep the count";
    // Each slot in turn goes early: the item after it opens while the tail
    // closes, until twice the slots are open.
    for (int i = 0; i < parallel; ++i) {
        ScriptedItem* next = items_[size_t(parallel + i)];
        queue_->ReleaseSlotEarly(items_[size_t(i)]);
        ASSERT_TRUE(PumpUntil([&] { return next->starts == 1; })) << i;
        // The early item no longer counts and its successor does, so the number stays at the slot
        // count although more items are at work.
        EXPECT_EQ(queue_->GetRunningCount(), uint32_t(parallel));
        EXPECT_TRUE(queue_->TakeOpenFile(next)) << "file " << parallel + i + 1 << " of at most " << 2 * parallel;
    }
    ScriptedItem* beyond = items_[size_t(2 * parallel)];
    ScriptedItem* after = items_[size_t(2 * parallel) + 1];
    // This item gives its slot back but keeps its file. The next item can therefore start, yet
    // finds twice the slot count of files open, six with three slots.
    queue_->ReleaseSlotEarly(items_[size_t(parallel)]);
    ASSERT_TRUE(PumpUntil([&] { return beyond->starts == 1; }));
    EXPECT_FALSE(queue_->TakeOpenFile(beyond)) << "twice the slots are open";
    EXPECT_FALSE(queue_->TakeOpenFile(beyond)) << "asking again opens nothing more";
    // Letting go of the file is separate from the end of the item: item 0 has not been reported
    // yet, but one file fewer is open and the waiting one fits.
    queue_->ReleaseOpenFile(items_[0]);
    EXPECT_TRUE(queue_->TakeOpenFile(beyond)) << "a tail's file was let go";

    Report(items_[0], kStatusSuccess);
    ASSERT_TRUE(PumpUntil([&] { return owner_.finished.size() == 1; }));
    // A check that something did not happen needs the queue to be at rest first, or an extra start
    // could still be on its way.
    UntilDelivered();
    EXPECT_EQ(after->starts, 0) << "the tail's end freed its slot a second time";
    EXPECT_EQ(queue_->GetRunningCount(), uint32_t(parallel));
    // This item still holds a normal slot, so its end does free one and the last item starts.
    Report(beyond, kStatusSuccess);
    ASSERT_TRUE(PumpUntil([&] { return after->starts == 1; }));
}

// The function at the end names each case after its slot count, so results read OneSlot and
// ThreeSlots instead of numbers.
INSTANTIATE_TEST_SUITE_P(Parallel, QueueSlotTest, ::testing::Values(SlotCase{"OneSlot", 1}, SlotCase{"ThreeSlots", 3}),
                         [](const ::testing::TestParamInfo<SlotCase>& info) { return info.param.name; });

TEST_F(QueueTest, DeliversABurstOfCompletionsInBatchesOfAHundredInOrder)
{
    // With more slots than items all 250 run at the same time, so their ends can be reported in
    // one burst.
    scope_.Global().SetNumber("Maximum Parallel Transfers", 300);
    for (int i = 0; i < 250; ++i)
        AddScripted();
    queue_->Start();
    ASSERT_TRUE(PumpUntil([&] { return Running() == 250; }));
    for (auto& item : items_)
        Report(item, kStatusSuccess);
    EXPECT_TRUE(owner_.finished.empty()) << "never inside the reporting call";

    std::vector<size_t> seen;
    // The count is noted as soon as each mark is reached. A batch larger than a hundred would
    // leave a number above the mark in seen, such as 250 in first place, and the comparison below
    // would fail.
    for (size_t want : {100u, 200u, 250u}) {
        ASSERT_TRUE(PumpUntil([&] { return owner_.finished.size() >= want; }));
        seen.push_back(owner_.finished.size());
    }
    EXPECT_EQ(seen, (std::vector<size_t>{100, 200, 250}));
    // Completions must keep the order in which they were reported, across the batch borders too.
    for (size_t i = 0; i < items_.size(); ++i)
        ASSERT_EQ(owner_.finished[i], items_[i].Get()) << i;
    EXPECT_EQ(queue_->GetItemCount(), 0u);
    EXPECT_EQ(queue_->GetRunningCount(), 0u);
}

TEST_F(QueueTest, RetriesAFailureUntilItsTenthAttempt)
{
    ScriptedItem* item = AddScripted();
    queue_->Start();
    const uint32_t failure = 0xE0000001;
    // Each of the first nine failures brings another start, and the tenth does not. The owner must
    // hear nothing before that, so the list is checked to be empty ahead of each report.
    for (int attempt = 1; attempt <= 10; ++attempt) {
        ASSERT_TRUE(PumpUntil([&] { return item->starts == attempt; })) << attempt;
        EXPECT_TRUE(owner_.finished.empty()) << attempt;
        Report(item, failure, true);
    }
    ASSERT_TRUE(PumpUntil([&] { return owner_.finished.size() == 1; }));
    EXPECT_EQ(owner_.statuses[0], failure);
    // Runs what is left in the queue, so that an eleventh start would be seen.
    UntilQueuedRan();
    EXPECT_EQ(item->starts, 10);
    EXPECT_FALSE(queue_->Contains(item)) << "no further attempt waits";
}

TEST_F(QueueTest, AFailureWithoutRetryFinishesAtOnce)
{
    ScriptedItem* item = AddScripted();
    queue_->Start();
    ASSERT_TRUE(PumpUntil([&] { return item->starts == 1; }));
    // Without the retry mark the first failure is final, and its number reaches the owner
    // unchanged.
    Report(item, 2, false);
    ASSERT_TRUE(PumpUntil([&] { return owner_.finished.size() == 1; }));
    EXPECT_EQ(owner_.statuses[0], 2u);
    EXPECT_EQ(item->starts, 1);
}

TEST_F(QueueTest, CancellingOneItemOfAJobCancelsTheJobRunningOrWaiting)
{
    // Items that are given the same object belong to one job. With a single slot the first of them
    // runs while the other two wait.
    VUnknownPointer<FileOperationOverrides> job(new FileOperationOverrides);
    ScriptedItem* first = AddScripted(job);
    AddScripted(job);
    AddScripted(job);
    ScriptedItem* other = AddScripted();
    queue_->Start();
    ASSERT_TRUE(PumpUntil([&] { return first->starts == 1; }));
    // The cancel is made on a waiting item but applies to its whole job. The two waiting items can
    // be finished at once; the running one still has work going on and has to be ended by its own
    // report.
    EXPECT_FALSE(items_[1]->Cancel()) << "a waiting item";
    ASSERT_TRUE(PumpUntil([&] { return owner_.finished.size() >= 2; }));
    UntilDelivered();
    EXPECT_EQ(owner_.finished.size(), 2u) << "the running one is not ended for it";
    // The running one stops when its own end arrives.
    Report(first, kEngineCancelled);
    ASSERT_TRUE(PumpUntil([&] { return owner_.finished.size() == 3; }));
    for (uint32_t status : owner_.statuses)
        EXPECT_EQ(status, kEngineCancelled);
    // The text can come at any place among the others, so it is searched for instead of compared
    // by position.
    EXPECT_NE(std::find(owner_.texts.begin(), owner_.texts.end(), "Transfer operation stopped."),
              owner_.texts.end());
    // The item of the other job must not be cancelled along with them: it takes the slot that the
    // cancelled job held.
    ASSERT_TRUE(PumpUntil([&] { return other->starts == 1; })) << "another job goes on";
}

TEST_F(QueueTest, CancellingAnItemWithoutAJobLeavesTheOtherJoblessItems)
{
    ScriptedItem* first = AddScripted();
    ScriptedItem* second = AddScripted();
    ScriptedItem* third = AddScripted();
    // A null job must not be read as one job shared by these three items, or this cancel would
    // take the first and the third with it.
    EXPECT_FALSE(second->Cancel());
    queue_->Start();
    ASSERT_TRUE(PumpUntil([&] { return owner_.finished.size() == 1; }));
    EXPECT_EQ(owner_.finished[0], second);
    ASSERT_TRUE(PumpUntil([&] { return first->starts == 1; }));
    Report(first, kStatusSuccess);
    ASSERT_TRUE(PumpUntil([&] { return third->starts == 1; }));
    Report(third, kStatusSuccess);
    ASSERT_TRUE(PumpUntil([&] { return owner_.finished.size() == 3; }));
    // The cancelled item comes first although it was added second, because it has no work to wait
    // for.
    EXPECT_EQ(owner_.statuses, (std::vector<uint32_t>{kEngineCancelled, kStatusSuccess, kStatusSuccess}));
}

TEST_F(QueueTest, AChildOfAGroupLeaderRunsInItsLeadersSlot)
{
    ScriptedItem* waiting = nullptr;
    ScriptedItem* leader = StartLeader(waiting);
    // The helper can only record a failure, not stop the test. Without this line the test would go
    // on with a leader that never started.
    ASSERT_FALSE(HasFailure());
    // With null the question is about an item without a leader, which needs a slot of the queue.
    // With a leader it is about a child, which needs the leader's own slot, and that one is free.
    EXPECT_FALSE(queue_->CanStartItem(nullptr));
    EXPECT_TRUE(queue_->CanStartItem(leader));

    ScriptedItem* child = AddChild(leader);
    ScriptedItem* second = AddChild(leader);
    queue_->Start();
    ASSERT_TRUE(PumpUntil([&] { return child->starts + second->starts == 1; }));
    // The wait above accepts either child as the first. Running the rest shows that exactly one
    // has started and which one.
    UntilQueuedRan();
    EXPECT_EQ(second->starts, 1) << "the newest child stands first";
    EXPECT_EQ(child->starts, 0) << "the leader's slot is taken";
    EXPECT_EQ(waiting->starts, 0);
    EXPECT_FALSE(queue_->CanStartItem(leader));

    Report(second, kStatusSuccess);
    ASSERT_TRUE(PumpUntil([&] { return child->starts == 1; }));
    EXPECT_EQ(waiting->starts, 0);
    Report(child, kStatusSuccess);
    // The end of the children is not enough for the waiting item: the queue's slot belongs to the
    // leader and is freed only when the leader itself has ended.
    Report(leader, kStatusSuccess);
    ASSERT_TRUE(PumpUntil([&] { return waiting->starts == 1; }));
}

// A job's file whose last request has gone out hands the leader's slot to
// the job's next file; its end gives nothing back a second time, and the
// leader's own slot stays taken for other jobs throughout.
TEST_F(QueueTest, AChildsEarlySlotGoesToTheNextChildOfItsLeaderOnce)
{
    ScriptedItem* waiting = nullptr;
    ScriptedItem* leader = StartLeader(waiting);
    ASSERT_FALSE(HasFailure());
    ScriptedItem* first = AddChild(leader);
    queue_->Start();
    ASSERT_TRUE(PumpUntil([&] { return first->starts == 1; }));
    EXPECT_FALSE(queue_->CanStartItem(leader));

    queue_->ReleaseSlotEarly(first);
    // The early release frees the place inside the leader's slot only. The question with null
    // below still gets no, since the leader holds the queue's slot.
    EXPECT_TRUE(queue_->CanStartItem(leader)) << "the child gave its slot back early";
    EXPECT_FALSE(queue_->CanStartItem(nullptr));
    ScriptedItem* second = AddChild(leader);
    ScriptedItem* third = AddChild(leader);
    queue_->Start();
    ASSERT_TRUE(PumpUntil([&] { return second->starts + third->starts == 1; }));
    // Either child may have been started, so the roles are taken from what happened rather than
    // from the order of adding.
    ScriptedItem* next = third->starts ? third : second;
    ScriptedItem* later = next == third ? second : third;

    Report(first, kStatusSuccess);
    ASSERT_TRUE(PumpUntil([&] { return owner_.finished.size() == 1; }));
    UntilDelivered();
    // The place that the first child gave back is in use by the next one. Were it freed again now,
    // two children would run in a slot meant for one.
    EXPECT_EQ(later->starts, 0) << "the early child's end freed the leader's slot a second time";
    EXPECT_EQ(waiting->starts, 0);
    // The running child uses its leader's slot and is not counted on its own, so the leader alone
    // makes up the 1.
    EXPECT_EQ(queue_->GetRunningCount(), 1u);
    Report(next, kStatusSuccess);
    ASSERT_TRUE(PumpUntil([&] { return later->starts == 1; }));
    Report(later, kStatusSuccess);
    Report(leader, kStatusSuccess);
    ASSERT_TRUE(PumpUntil([&] { return waiting->starts == 1; }));
}

// A job hands out its next file only when the last one's completion comes
// back, so its files do not wait for the drain's tick; other items do.
TEST_F(QueueTest, AJobsFilesAreDeliveredAtTheNextEventOtherItemsAtTheTick)
{
    // Two slots let the leader and an ordinary item run side by side, so both kinds of completion
    // can be compared.
    scope_.Global().SetNumber("Maximum Parallel Transfers", 2);
    ScriptedItem* leader = AddScripted();
    ScriptedItem* other = AddScripted();
    queue_->Start();
    ASSERT_TRUE(PumpUntil([&] { return leader->starts == 1 && other->starts == 1; }));
    queue_->SetGroupLeader(leader);
    VUnknownPointer<ScriptedItem> child(new ScriptedItem(&owner_, nullptr));
    queue_->AddChild(leader, child);
    queue_->Start();
    ASSERT_TRUE(PumpUntil([&] { return child->starts == 1; }));

    Report(other, kStatusSuccess);
    // One direct dispatch instead of PumpUntil: it handles the events that are due now and does
    // not wait, so a completion held for the tick must still be missing afterwards.
    DispatchDeferredProcedures(GetDeferredProcedureDispatcher());
    EXPECT_TRUE(owner_.finished.empty()) << "an ordinary completion waits for the tick";
    Report(child, kStatusSuccess);
    EXPECT_TRUE(owner_.finished.empty()) << "never inside the reporting call";
    // The child's completion brings the hand-out forward, and the one held since earlier goes
    // along with it, in the order of reporting.
    DispatchDeferredProcedures(GetDeferredProcedureDispatcher());
    EXPECT_EQ(owner_.finished, (std::vector<FileOperationQueueItem*>{other, child.Get()}))
        << "the waiting completion goes first";
    EXPECT_TRUE(queue_->CanStartItem(leader)) << "the leader's slot is free again";
    // The tick that was planned for the first completion may still come; it must find nothing left
    // to hand out.
    UntilDelivered();
    EXPECT_EQ(owner_.finished.size(), 2u) << "each delivered once";
}

// The one item running has nothing to be gathered with: a console copy
// ends at once, not a tick after its last byte.
TEST_F(QueueTest, TheOnlyItemRunningIsDeliveredAtTheNextEvent)
{
    ScriptedItem* only = AddScripted();
    queue_->Start();
    ASSERT_TRUE(PumpUntil([&] { return only->starts == 1; }));
    Report(only, kStatusSuccess);
    EXPECT_TRUE(owner_.finished.empty()) << "never inside the reporting call";
    // A single dispatch is enough here, while the ordinary item in the test above had to wait
    // because another item was still running.
    DispatchDeferredProcedures(GetDeferredProcedureDispatcher());
    EXPECT_EQ(owner_.finished, (std::vector<FileOperationQueueItem*>{only}));
    // Lets a later hand-out run as well, which must not tell the owner a second time.
    UntilDelivered();
    EXPECT_EQ(owner_.finished.size(), 1u) << "delivered once";
}

TEST_F(QueueTest, ABurstOfAJobsFilesStillComesAHundredAtATime)
{
    // The setting also bounds how many children run in one leader's slot, so 300 lets all 150 run
    // together.
    scope_.Global().SetNumber("Maximum Parallel Transfers", 300);
    ScriptedItem* leader = AddScripted();
    queue_->Start();
    ASSERT_TRUE(PumpUntil([&] { return leader->starts == 1; }));
    queue_->SetGroupLeader(leader);
    std::vector<VUnknownPointer<ScriptedItem>> children;
    // The children are kept in a local list in the order in which they will be reported, which
    // need not be the order in which the queue starts them.
    for (int i = 0; i < 150; ++i) {
        children.emplace_back(new ScriptedItem(&owner_, nullptr));
        queue_->AddChild(leader, children.back());
    }
    queue_->Start();
    ASSERT_TRUE(PumpUntil([&] {
        for (auto& child : children)
            if (child->starts != 1)
                return false;
        return true;
    }));
    for (auto& child : children)
        Report(child, kStatusSuccess);
    // Quick delivery does not lift the limit: one dispatch hands out a hundred, and the other 50
    // follow in later events.
    DispatchDeferredProcedures(GetDeferredProcedureDispatcher());
    EXPECT_EQ(owner_.finished.size(), 100u);
    ASSERT_TRUE(PumpUntil([&] { return owner_.finished.size() == 150; }));
    for (size_t i = 0; i < children.size(); ++i)
        ASSERT_EQ(owner_.finished[i], children[i].Get()) << i;
}

TEST_F(QueueTest, CancellingOwnedItemsWithDetachNeverCallsTheOwner)
{
    AddScripted();
    AddScripted();
    OwnerSink otherOwner;
    // An item with another owner in the same queue shows that the cancel picks items by their
    // owner.
    VUnknownPointer<ScriptedItem> foreign(new ScriptedItem(&otherOwner, nullptr));
    queue_->Add(foreign);
    queue_->Start();
    ASSERT_TRUE(PumpUntil([&] { return items_[0]->starts == 1; }));
    EXPECT_FALSE(queue_->CancelOwnedItems(&owner_, true));
    // The running item still has to report its end, since that is what frees the slot for the
    // other owner's item. Its former owner must hear nothing of it.
    Report(items_[0], kEngineCancelled);
    ASSERT_TRUE(PumpUntil([&] { return foreign->starts == 1; }));
    EXPECT_TRUE(owner_.texts.empty());
    EXPECT_TRUE(owner_.finished.empty());
    EXPECT_FALSE(foreign->IsDone());
}

// Local file system items through the real item starts.
class LocalItemTest : public QueueTest {
protected:
    // Queues an item that uses the real Start with one local source and no destination. Nothing
    // runs before the queue is started, so a test can still change the item after this returns, as
    // the rename test does with the new name.
    VUnknownPointer<FileOperationQueueItem> AddItem(int32_t kind, const std::string& path)
    {
        LocalOS os;
        FileObjectList sources;
        sources.emplace_back(os.CreateEntryForPath(path.c_str()));
        // A path may give no entry, as a dangling link does. It is then described by hand: the
        // text before the last slash is the folder, the rest is the name, and the bits mark it as
        // a link. The path has to contain a slash for this.
        if (!sources[0]) {
            VUnknownPointer<FileAttributes> entry(new FileAttributes);
            size_t slash = path.rfind('/');
            entry->SetParentPath(path.substr(0, slash).c_str(), -1);
            entry->SetName(path.substr(slash + 1).c_str());
            entry->SetAttributeBits(FileAttributes::kLink | FileAttributes::kRegularFile);
            sources[0] = VUnknownPointer<FileSystemObject>(entry);
        }
        VUnknownPointer<FileOperationQueueItem> item(new FileOperationQueueItem(&owner_, nullptr, nullptr));
        item->SetTransferRequest(new TransferRequest(0, sources, 0, FileObjectList(), 0));
        item->SetKind(kind);
        queue_->Add(item);
        return item;
    }
    twtest::TempDir dir_{"queue"};
};

TEST_F(LocalItemTest, ADeleteItemRemovesALinkNotItsTarget)
{
    std::string target = dir_.File("target");
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    // The file inside the linked folder is what the test is about: it would be lost if the
    // deletion followed the link.
    std::string kept = target + "/kept.txt";
    FILE* file = fopen(kept.c_str(), "w");
    ASSERT_TRUE(file);
    fclose(file);
    std::string link = dir_.File("link");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    VUnknownPointer<FileOperationQueueItem> item = AddItem(FileOperationQueueItem::kDelete, link);
    queue_->Start();
    ASSERT_TRUE(PumpUntil([&] { return owner_.finished.size() == 1; }));
    EXPECT_EQ(owner_.statuses[0], kStatusSuccess);
    struct stat st;
    EXPECT_NE(lstat(link.c_str(), &st), 0);
    EXPECT_EQ(lstat(kept.c_str(), &st), 0);
    // The whole list is compared, so both the order and the absence of further texts are checked.
    EXPECT_EQ(owner_.texts, (std::vector<std::string>{"Deleting file...", "File delete completed."}));
    ASSERT_EQ(owner_.logs.size(), 1u);
    // The log line ends with a carriage return and a line feed, even on this system.
    EXPECT_EQ(owner_.logs[0], "Deleted file system item: " + link + "\r\n");
}

TEST_F(LocalItemTest, OtherKindsOnTheLocalSideFailWithoutAResultText)
{
    std::string path = dir_.File("file.txt");
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_TRUE(file);
    fclose(file);
    VUnknownPointer<FileOperationQueueItem> item = AddItem(FileOperationQueueItem::kRename, path);
    item->SetNewName("other.txt");
    queue_->Start();
    ASSERT_TRUE(PumpUntil([&] { return owner_.finished.size() == 1; }));
    EXPECT_EQ(owner_.statuses[0], 95u);
    // The opening text is sent before the kind is refused, and no closing text follows; the owner
    // learns the result from the status.
    EXPECT_EQ(owner_.texts, (std::vector<std::string>{"Renaming file..."}));
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    // An item that fails while starting must give its slot back too, or the queue would stand
    // still after a few of them.
    EXPECT_EQ(queue_->GetRunningCount(), 0u);
}

TEST_F(LocalItemTest, AnItemWithoutARequestFailsAsAParameterError)
{
    // No transfer request is set, so the item has nothing to work on. The error still reaches the
    // owner through the normal completion and not as a result of Add or Start.
    VUnknownPointer<FileOperationQueueItem> item(new FileOperationQueueItem(&owner_, nullptr, nullptr));
    item->SetKind(FileOperationQueueItem::kDelete);
    queue_->Add(item);
    queue_->Start();
    ASSERT_TRUE(PumpUntil([&] { return owner_.finished.size() == 1; }));
    EXPECT_EQ(owner_.statuses[0], kEngineBadParameter);
}

TEST(TransferRequestTest, ACopyKeepsItsItemsAfterTheOriginalGoes)
{
    twtest::EngineAppScope scope(true);
    VUnknownPointer<FileAttributes> entry(new FileAttributes);
    entry->SetName("a.txt");
    entry->SetParentPath("/data", -1);
    // The same one-item list is passed for both sides below, which is why one destination is
    // expected in the copy as well.
    FileObjectList sources{VUnknownPointer<FileSystemObject>(entry)};
    std::unique_ptr<TransferRequest> original(new TransferRequest(0, sources, 0, sources, 1));
    // The constructor takes no value for this field or the transfer mode; both start at -1.
    EXPECT_EQ(original->existingFileAction, -1);
    EXPECT_EQ(original->transferMode, -1);
    EXPECT_EQ(original->pgpFlag, 0) << "two local sides never run PGP";
    EXPECT_TRUE(original->pgpCommand.empty());
    ASSERT_EQ(original->sourceItems.size(), 1u);
    EXPECT_NE(original->sourceItems[0].Get(), entry.Get()) << "items are copied";
    original->optionString = "opt";

    // The target starts without items and with a move flag of 0, so the values found later can
    // only have come from CopyFrom.
    TransferRequest copy(0, FileObjectList(), 0, FileObjectList(), 0);
    copy.CopyFrom(*original);
    // The original is destroyed before the copy is read, so the copy has to hold its items and its
    // text by itself.
    original.reset();
    ASSERT_EQ(copy.sourceItems.size(), 1u);
    EXPECT_STREQ(copy.sourceItems[0]->GetName(), "a.txt");
    EXPECT_EQ(copy.destinationItems.size(), 1u);
    EXPECT_EQ(copy.moveFlag, 1);
    EXPECT_STREQ(copy.optionString.GetString(), "opt");
}

}  // namespace
