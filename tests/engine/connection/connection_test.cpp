// The connection base: the sink history, the listing hand-out, the idle
// timer on a controlled clock (none when the time-out is 0 or less), the
// polled folder watches, and the listing line of the protocol log.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "connection_sink_recorder.h"
#include "engine/base/engine_status.h"
#include "engine/connection/local_connection.h"
#include "engine_test_app.h"
#include "foundation/time/time_functions.h"
#include "support/case_names.h"

namespace {

using twtest::SinkRecorder;

// The base's behaviour on a clock the test moves.
class ClockedConnection : public LocalConnection {
public:
    // Seconds, as the time-out and watch interval tests count them. Time stands still until a test
    // adds to this.
    int64_t clock = 1000;
    int idleTimeouts = 0;

    void OnIdleTimeout() override { ++idleTimeouts; }
    // The listing fields, as a remote connection fills them.
    void Deliver(const char* name, bool complete)
    {
        // A null name adds no entry, so a test can complete a listing that is still empty.
        if (name) {
            VUnknownPointer<FileAttributes> entry(new FileAttributes);
            entry->SetName(name);
            m_listing.push_back(std::move(entry));
        }
        // Assigned on each call, so delivering with false opens again a listing that was complete.
        m_listingComplete = complete;
    }
    bool IdleTimerRunning() const { return m_idleTimer != 0; }
    // A close with nothing to close, as the remote connections answer it.
    uint32_t CloseLater() { return m_helper->PostCloseFile() ? kStatusPending : kEngineFailure; }
    // A reconnect scheduled on the general timer.
    bool Schedule() { return ScheduleReconnect(); }
    bool ReconnectPending() const { return m_reconnectPending != 0; }
    int reconnects = 0;
    // Only counts, so a tick that did reach this point would show in the test without a real
    // reconnect being tried.
    void Reconnect() override { ++reconnects; }

protected:
    int64_t Now() const override { return clock; }
};

// Keeps the changes reported to it, and answers whether it wants polling from a flag that the test
// flips midway.
class WatchRecorder : public VUnknown<IConnectionWatchSink> {
public:
    struct Change {
        uint32_t handle, kind, cookie;
        bool paths;
    };
    bool polling = true;
    std::vector<Change> changes;

    void OnWatchStarted(uint32_t, uint32_t, VReportMessageParams*) override {}
    void OnDirectoryChanged(uint32_t handle, uint32_t kind, const char* path, const char* second, uint32_t cookie,
                            uintptr_t) override
    {
        // The two path pointers are folded into one flag, true when either was given, so nothing
        // is kept that could dangle after the call.
        changes.push_back({handle, kind, cookie, path != nullptr || second != nullptr});
    }
    bool WantsPolling() override { return polling; }
};

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection_ = VUnknownPointer<ClockedConnection>(new ClockedConnection);
        ASSERT_TRUE(connection_->Initialize(nullptr, nullptr));
    }

    // Declared before the connection because members are destroyed in reverse order: the
    // connection is let go while the engine app still exists.
    twtest::EngineAppScope scope_;
    VUnknownPointer<ClockedConnection> connection_;
};

// Setting a null sink moves the history no further back than one real owner: after a with 1, b
// with 2 and then null, the previous sink is a with cookie 1, not b.
TEST_F(ConnectionTest, ADetachedSinkLeavesTheEarlierOwnerAsPrevious)
{
    SinkRecorder a, b;
    IConnectionSink* previous = nullptr;
    uint32_t cookie = 0;
    EXPECT_FALSE(connection_->GetPreviousSink(&previous, &cookie));
    connection_->SetSink(&a, 1);
    connection_->SetSink(&b, 2);
    connection_->SetSink(nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(connection_->GetSink(), nullptr);
    ASSERT_TRUE(connection_->GetPreviousSink(&previous, &cookie));
    EXPECT_EQ(previous, &a);
    EXPECT_EQ(cookie, 1u);
}

// An empty listing has two answers, decided by the completion flag alone: pending while it is
// open, no more entries once it is complete. An entry that is waiting is handed out even though
// the listing is still open.
TEST_F(ConnectionTest, GetNextEntryWaitsOnAnOpenListingAndEndsOnAComplete)
{
    FileAttributes* entry = nullptr;
    EXPECT_EQ(connection_->GetNextEntry(&entry), kStatusPending);
    connection_->Deliver(nullptr, true);
    EXPECT_EQ(connection_->GetNextEntry(&entry), kEngineNoMoreEntries) << "complete with no entry ever delivered";
    connection_->ClearListing();
    connection_->Deliver("one", false);
    ASSERT_EQ(connection_->GetNextEntry(&entry), kStatusSuccess);
    EXPECT_STREQ(entry->GetName(), "one");
    // The entry comes with a reference that belongs to the caller, who has to release it.
    entry->Release();
    EXPECT_EQ(connection_->GetNextEntry(&entry), kStatusPending);
}

// With a time-out of 10 and a start at 1000, the restart at 1010 has 0 seconds left and still
// arms; at 1011 it is one second over and answers false.
TEST_F(ConnectionTest, TheIdleTimerRunsOutOneSecondAfterTheTimeOut)
{
    scope_.Global().SetNumber("Connection Idle Timeout", 10);
    EXPECT_NE(connection_->StartIdleTimer(), 0u);
    connection_->clock += 10;
    // Stopping does not forget when the idle time began. The restarts below reckon from the start
    // at 1000, otherwise the one at 1011 would still have time left.
    connection_->StopIdleTimer();
    EXPECT_TRUE(connection_->RestartIdleTimer()) << "exactly at the time-out: re-armed with 0 seconds";
    EXPECT_TRUE(connection_->IdleTimerRunning());
    connection_->clock += 1;
    EXPECT_FALSE(connection_->RestartIdleTimer());
    connection_->OnTimer(ConnectionHelper::kGeneralTimer);
    EXPECT_EQ(connection_->idleTimeouts, 1);
}

TEST_F(ConnectionTest, AnIdleTimeOutOfZeroOrLessMeansNone)
{
    for (int timeout : {0, -5}) {
        scope_.Global().SetNumber("Connection Idle Timeout", timeout);
        EXPECT_EQ(connection_->StartIdleTimer(), 0u) << timeout;
        EXPECT_FALSE(connection_->IdleTimerRunning()) << timeout;
        connection_->clock += 100000;
        // True means "not run out", so it is also the answer when no timer is armed, however far
        // the clock has moved.
        EXPECT_TRUE(connection_->RestartIdleTimer()) << timeout;
        // The tick is delivered by hand and the queue then drained, so a time-out raised at once
        // or posted for later would both be counted.
        connection_->OnTimer(ConnectionHelper::kGeneralTimer);
        twtest::UntilQueuedRan();
        EXPECT_EQ(connection_->idleTimeouts, 0) << timeout;
    }
}

TEST_F(ConnectionTest, PolledWatchesReuseRecordsAndReportKindFiveWithoutPaths)
{
    VUnknownPointer<WatchRecorder> watcher(new WatchRecorder);
    uint32_t handle = 0;
    VReportMessageParams errors(0xFFFF);

    scope_.Global().SetNumber("Directory Watch Interval", 0);
    EXPECT_FALSE(connection_->AddDirectoryWatch("/tmp", watcher, 5, &handle, &errors));
    EXPECT_EQ(errors.GetCode(), 0u) << "watching is off: no error";

    // The interval is still 0 here, yet the answer is a bad parameter: the path is checked before
    // watching is found to be off.
    EXPECT_FALSE(connection_->AddDirectoryWatch(nullptr, watcher, 5, &handle, &errors));
    EXPECT_EQ(errors.GetCode(), kEngineBadParameter);

    scope_.Global().SetNumber("Directory Watch Interval", 60);
    ASSERT_TRUE(connection_->AddDirectoryWatch("/tmp", watcher, 5, &handle, &errors));
    // The top bit is set on top of the record's index, so index 0 gives 0x80000000.
    EXPECT_EQ(handle, 0x80000000u);

    // The watch was added at 1000 with an interval of 60: at 1059 it is not due, at 1060 it is.
    connection_->clock += 59;
    connection_->PollDirectoryWatches();
    EXPECT_TRUE(watcher->changes.empty()) << "not due yet";
    connection_->clock += 1;
    connection_->PollDirectoryWatches();
    ASSERT_EQ(watcher->changes.size(), 1u);
    // A polled change carries handle 0, not the one handed out by the add, so a sink must tell its
    // watches apart by the cookie.
    EXPECT_EQ(watcher->changes[0].handle, 0u);
    EXPECT_EQ(watcher->changes[0].kind, 5u);
    // This 5 is the cookie passed to the add; the kind above is also 5, but is the polling's own
    // value.
    EXPECT_EQ(watcher->changes[0].cookie, 5u);
    EXPECT_FALSE(watcher->changes[0].paths);

    // A sink that does not want polling only has its time noted.
    watcher->polling = false;
    connection_->clock += 120;
    connection_->PollDirectoryWatches();
    // The clock is at 1180, two intervals past the last report, so only the sink's refusal holds
    // the change back.
    EXPECT_EQ(watcher->changes.size(), 1u);

    EXPECT_TRUE(connection_->UnwatchDirectory(handle, &errors));
    EXPECT_FALSE(connection_->UnwatchDirectory(handle, &errors)) << "already removed";
    EXPECT_EQ(errors.GetCode(), kEngineBadParameter);
    ASSERT_TRUE(connection_->AddDirectoryWatch("/var", watcher, 6, &handle, &errors));
    // A handle can come back after its watch is removed, so one kept too long may name somebody
    // else's watch.
    EXPECT_EQ(handle, 0x80000000u) << "index 0 reused";
}

// Timers that are only written down: the interval each was started with.
class TimerLog : public VUnknown<ITimerDispatcher> {
public:
    // Answers success without ever ticking, so the caller takes its timer as running and the test
    // sees just the interval asked for.
    bool SetTimer(ITimerDispatcherSink*, unsigned int id, unsigned int intervalMs) override
    {
        started.push_back({id, intervalMs});
        return true;
    }
    bool KillTimer(ITimerDispatcherSink*, unsigned int) override { return true; }
    std::vector<std::pair<unsigned int, unsigned int>> started;
};

class TimerLogApp : public twtest::EngineTestApp {
public:
    // Hands out the same log on each call, with a reference for the caller. The app keeps its own,
    // so the log can still be read once the connection is gone.
    bool CreateTimerDispatcher(ITimerDispatcher** out) override
    {
        *out = AddRefPointer(timers.Get()).Detach();
        return true;
    }
    VUnknownPointer<TimerLog> timers{new TimerLog};
};

struct WatchIntervalCase {
    const char* name;
    int seconds;
    unsigned int timerMs;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const WatchIntervalCase& c, std::ostream* os) { *os << c.name; }

class WatchIntervalTest : public ::testing::TestWithParam<WatchIntervalCase> {};

// The watch timer looks as often as the interval asks, and at least every
// 30 seconds so that a watch added later still keeps its own interval.
TEST_P(WatchIntervalTest, TheWatchTimerFollowsTheGlobalInterval)
{
    twtest::EngineAppScope scope;
    VUnknownPointer<TimerLogApp> app(new TimerLogApp);
    app->GetGlobalConfig()->SetNumber("Directory Watch Interval", GetParam().seconds);
    // Put in place before the connection is made, so that the connection's timers come from the
    // log.
    SetApp(app);
    {
        VUnknownPointer<ClockedConnection> connection(new ClockedConnection);
        ASSERT_TRUE(connection->Initialize(nullptr, nullptr));
        VUnknownPointer<WatchRecorder> watcher(new WatchRecorder);
        uint32_t handle = 0;
        VReportMessageParams errors;
        EXPECT_TRUE(connection->AddDirectoryWatch("/tmp", watcher, 1, &handle, &errors));
        EXPECT_TRUE(connection->UnwatchDirectory(handle, &errors));
    }
    // The inner block has released the connection by now. The scope's app has to return before the
    // local one is destroyed at the end of the test.
    SetApp(&scope.App());
    std::vector<unsigned int> watchTimers;
    for (const auto& started : app->timers->started)
        if (started.first == ConnectionHelper::kWatchTimer)
            watchTimers.push_back(started.second);
    // Comparing the whole list also demands that the watch timer was started just once. 10 seconds
    // give 10000 ms, while 300 seconds would give 300000 and are capped at 30000.
    EXPECT_EQ(watchTimers, std::vector<unsigned int>{GetParam().timerMs});
}

INSTANTIATE_TEST_SUITE_P(Intervals, WatchIntervalTest,
                         ::testing::Values(WatchIntervalCase{"one_second", 1, 1000},
                                           WatchIntervalCase{"ten_seconds", 10, 10000},
                                           WatchIntervalCase{"five_minutes", 300, 30000}),
                         twtest::NameOfCase());

TEST_F(ConnectionTest, ACompletionKnownAtOnceStillArrivesAfterTheCall)
{
    SinkRecorder sink;
    connection_->SetSink(&sink, 8);
    ASSERT_EQ(connection_->CloseLater(), kStatusPending);
    // Pending was answered, so the completion must wait for the event queue; a caller never hears
    // it from inside its own call.
    EXPECT_TRUE(sink.calls.empty());
    ASSERT_TRUE(twtest::PumpUntil([&] { return !sink.calls.empty(); }));
    EXPECT_EQ(sink.Names(), std::vector<std::string>{"close"});
    EXPECT_EQ(sink.calls[0].cookie, 8u);

    // Detached before the event runs: nobody is called.
    ASSERT_EQ(connection_->CloseLater(), kStatusPending);
    connection_->SetSink(nullptr, 0xFFFFFFFFu);
    twtest::UntilQueuedRan();
    // The one call is from the first half. The second event finds its sink detached and is
    // dropped.
    EXPECT_EQ(sink.calls.size(), 1u);
}

// The attempt is counted when it is scheduled, not when it runs: with a limit of 1 the limit is
// reached straight after the first schedule, before any tick. The unlimited flag overrides the
// limit without clearing the count.
TEST_F(ConnectionTest, AScheduledReconnectRunsOnlyWithASessionAndCountsAgainstTheLimit)
{
    scope_.Global().SetRetryAttempts(1);
    scope_.Global().SetRetryDelay(0);
    EXPECT_FALSE(connection_->IsReconnectLimitReached());
    ASSERT_TRUE(connection_->Schedule());
    EXPECT_FALSE(connection_->Schedule()) << "the general timer already runs";
    EXPECT_TRUE(connection_->IsReconnectLimitReached());
    connection_->SetUnlimitedReconnects(true);
    EXPECT_FALSE(connection_->IsReconnectLimitReached());
    // The tick comes, but without a session there is nothing to reconnect.
    ASSERT_TRUE(twtest::PumpUntil([&] { return !connection_->ReconnectPending(); })) << "the reconnect's tick";
    // The tick clears the pending mark even though it does not call Reconnect.
    EXPECT_EQ(connection_->reconnects, 0);
    scope_.Global().SetRetryAttempts(-1);
    connection_->SetUnlimitedReconnects(false);
    EXPECT_FALSE(connection_->IsReconnectLimitReached()) << "a negative limit is none";
}

TEST(ListingLogLine, MissingFieldsAreNamedAndTypesGetTheirLetter)
{
    // Type bits of 0 match no known type and give "?", and each null pointer is replaced by its
    // own placeholder.
    EXPECT_STREQ(FormatListingEntryForLog("name", 0, nullptr, nullptr, nullptr).GetString(),
                 "?<no perms> <no size> <no date/time> name (S)");
    uint64_t size = 42;
    struct Case {
        uint32_t bits;
        char letter;
    };
    for (Case c : {Case{0x80, '-'}, Case{0x10, 'd'}, Case{0x40, 'l'}, Case{0x2000, '?'}}) {
        VString line = FormatListingEntryForLog("f", c.bits, "rw-r--r--", &size, nullptr);
        EXPECT_EQ(line[0], c.letter) << c.bits;
        // Only the first character depends on the type. The size is padded to 8 places, so 42 gets
        // six spaces besides the separating one.
        EXPECT_STREQ(line.GetString() + 1, "rw-r--r--       42 <no date/time> f (S)") << c.bits;
    }
}

// Sizes right-aligned as "%8llu" writes them, and each entry's own time,
// also when the entry before had another one or the same.
TEST(ListingLogLine, SizesAndTimesAreThoseOfPrintfAndStrftime)
{
    // The sizes lie around the width of 8: seven digits get one space, eight get none, and nine or
    // more widen the column instead of being cut. The last is the largest 64-bit value.
    const uint64_t sizes[] = {0, 7, 1234567, 12345678, 123456789, 18446744073709551615ull};
    // The first two are equal neighbours, 0 is the epoch itself, and 4102444799 does not fit in 32
    // signed bits. The first time returns at the end, after others have come between.
    const int64_t times[] = {1420167845, 1420167845, 0, 1420167846, 4102444799LL, 1420167845};
    for (size_t i = 0; i < sizeof times / sizeof times[0]; i++) {
        uint64_t size = sizes[i % (sizeof sizes / sizeof sizes[0])];
        uint64_t ticks = UnixToFileTicks(times[i]);
        char sizeText[32];
        snprintf(sizeText, sizeof sizeText, "%8llu", static_cast<unsigned long long>(size));
        time_t seconds = time_t(times[i]);
        struct tm local;
        char timeText[64];
        // The expected text is in the machine's own time zone, so the line has to show local time
        // and the test holds in any zone.
        ASSERT_TRUE(localtime_r(&seconds, &local));
        ASSERT_GT(strftime(timeText, sizeof timeText, "%a %d-%b-%Y %H:%M:%S", &local), 0u);
        VString line = FormatListingEntryForLog("f", 0x80, "rw-r--r--", &size, &ticks);
        EXPECT_EQ(std::string(line.GetString()), std::string("-rw-r--r-- ") + sizeText + " " + timeText + " f (S)")
            << i;
    }
}

}  // namespace
