/*
 * Drives a QtSelector over real descriptors on the Qt event loop and counts the read and write
 * callbacks it makes. Recorder is the selectable handed to Register, and its hooks let a test call
 * back into the selector from inside a callback. Checks that nothing more arrives share one
 * pattern: pump until the expected call has come, let the queued work run, then compare the count.
 * Registered descriptors are unregistered, and the queue run once more, before they are closed.
 */
#include "foundation/runtime/qt_selector.h"

#include <gtest/gtest.h>

#include <ostream>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "foundation/qt_test_loop.h"
#include "support/socat_peer.h"
#include "support/case_names.h"

namespace {

// Counts callbacks; optional hooks run inside them.
class Recorder : public VUnknown<ISelectable> {
public:
    void OnCanRead(int fd) override
    {
        // Counted before the hook runs, so a hook that unregisters or re-registers has its own
        // call included.
        reads++;
        if (onRead)
            onRead(fd);
    }
    void OnCanWrite(int fd) override
    {
        writes++;
        if (onWrite)
            onWrite(fd);
    }
    void OnException(int) override {}

    int reads = 0;
    int writes = 0;
    // With no hook set the data stays in the socket, which keeps it readable.
    std::function<void(int)> onRead;
    std::function<void(int)> onWrite;
};

// Reads until read() returns 0 or fails, so the descriptor must be non-blocking: on a blocking one
// the last call would wait for more data. Register sets that mode.
std::string Drain(int fd)
{
    std::string got;
    char buf[512];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        got.append(buf, n);
    return got;
}

class QtSelectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twtest::QtApp();
        ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, pair_));
        rec_ = new Recorder;
    }
    void TearDown() override
    {
        // Also runs after tests that have unregistered the descriptor themselves, so a repeated
        // Unregister has to be harmless.
        selector_.Unregister(pair_[0]);
        // Its notifiers go by deferred deletion, before the descriptors close.
        twtest::UntilQueuedRan();
        close(pair_[0]);
        close(pair_[1]);
        rec_.Reset();
    }

    QtSelector selector_;
    // If socketpair fails, TearDown still runs, and close(-1) merely fails where close(0) would
    // shut standard input.
    int pair_[2] = {-1, -1};
    VUnknownPointer<Recorder> rec_;
};

TEST_F(QtSelectorTest, RegisterMakesNonBlockingAndRefusesClosedDescriptor)
{
    // A new socketpair is blocking, so the flag seen after Register can only have come from it.
    EXPECT_EQ(0, fcntl(pair_[0], F_GETFL) & O_NONBLOCK);
    ASSERT_TRUE(selector_.Register(pair_[0], rec_));
    EXPECT_NE(0, fcntl(pair_[0], F_GETFL) & O_NONBLOCK);

    int closed = dup(pair_[1]);
    close(closed);
    EXPECT_FALSE(selector_.Register(closed, rec_));
    selector_.EnableRead(closed, true);  // ignored, not registered
    EXPECT_EQ(2, selector_.RunOnce());
}

TEST_F(QtSelectorTest, FreshSocketReportsWritableThenWriteCanBeDisabled)
{
    // An idle stream socket is writable at once and stays so. Without this the reports would go
    // on; disabling from inside the first one must leave the count at 1.
    rec_->onWrite = [&](int fd) { selector_.EnableWrite(fd, false); };
    ASSERT_TRUE(selector_.Register(pair_[0], rec_));
    ASSERT_TRUE(twtest::PumpUntil([&] { return rec_->writes > 0; })) << "the first writable report";
    twtest::UntilQueuedRan();
    EXPECT_EQ(1, rec_->writes);
}

TEST_F(QtSelectorTest, SecondRegistrationReplacesTheSelectable)
{
    VUnknownPointer<Recorder> second(new Recorder);
    ASSERT_TRUE(selector_.Register(pair_[0], rec_));
    ASSERT_TRUE(selector_.Register(pair_[0], second));
    // Only write reports are turned off. Reading is never enabled here, yet the byte is reported:
    // Register alone starts the watch for reads.
    selector_.EnableWrite(pair_[0], false);
    ASSERT_EQ(1, write(pair_[1], "x", 1));
    // Setting the hook after the write loses nothing, since callbacks come only once the loop is
    // pumped.
    second->onRead = [](int fd) { Drain(fd); };
    ASSERT_TRUE(twtest::PumpUntil([&] { return second->reads > 0; }));
    EXPECT_EQ(0, rec_->reads);
    selector_.Unregister(pair_[0]);
}

// The owed zero-interval re-notifications, counted over a socketpair and
// over a TCP connection to a real echo peer.
struct RenotifyCase {
    const char* name;
    int enableOn;       // EnableRead(on) calls before data arrives
    bool cancelAfter;   // then EnableRead(off) and one EnableRead(on)
    // Without a cancel this is 1 + enableOn, so two calls give 3. With one, the off drops what was
    // owed and the single on after it owes one again, giving 2 whatever enableOn is.
    int expectedReads;  // notifier's call plus one per owed re-notification
};

void PrintTo(const RenotifyCase& c, std::ostream* os) { *os << c.name; }

class RenotifyTest : public ::testing::TestWithParam<RenotifyCase> {};

void RunRenotify(const RenotifyCase& c, int fd, const std::function<void()>& sendData)
{
    QtSelector selector;
    VUnknownPointer<Recorder> rec(new Recorder);
    std::string got;
    // The owed calls arrive after the socket has been emptied. Drain then returns an empty string,
    // so got stays "ping" while reads goes on counting.
    rec->onRead = [&](int d) { got += Drain(d); };
    ASSERT_TRUE(selector.Register(fd, rec));
    selector.EnableWrite(fd, false);
    for (int i = 0; i < c.enableOn; i++)
        selector.EnableRead(fd, true);
    if (c.cancelAfter) {
        selector.EnableRead(fd, false);
        selector.EnableRead(fd, true);
    }
    sendData();
    ASSERT_TRUE(twtest::PumpUntil([&] { return got == "ping"; })) << "the data";
    // Reaching the count shows that no call is missing; the exact comparison after the queue has
    // run shows that none is extra.
    EXPECT_TRUE(twtest::PumpUntil([&] { return rec->reads >= c.expectedReads; }))
        << "the owed re-notifications, " << rec->reads << " reads";
    twtest::UntilQueuedRan();
    EXPECT_EQ(c.expectedReads, rec->reads) << c.name;
    selector.Unregister(fd);
    twtest::UntilQueuedRan();
}

TEST_P(RenotifyTest, OverSocketPair)
{
    twtest::QtApp();
    int sv[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
    RunRenotify(GetParam(), sv[0], [&] { ASSERT_EQ(4, write(sv[1], "ping", 4)); });
    close(sv[0]);
    close(sv[1]);
}

TEST_P(RenotifyTest, OverTcpToEchoPeer)
{
    twtest::QtApp();
    twtest::SocatPeer peer;
    TW_START_PEER_OR_SKIP(peer);
    int fd = twtest::ConnectTcp(peer.host(), peer.port());
    ASSERT_GE(fd, 0);
    // The same descriptor sends and receives: the peer echoes the four bytes back, and that echo
    // is what gets reported.
    RunRenotify(GetParam(), fd, [&] { ASSERT_EQ(4, write(fd, "ping", 4)); });
    close(fd);
}

// In the last case, an off that cancelled nothing would lead to 1 + 3 + 1 = 5 reads.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenotifyTest,
    ::testing::Values(RenotifyCase{"enabled once", 1, false, 2},
                      RenotifyCase{"enabled twice", 2, false, 3},
                      RenotifyCase{"off cancels what was owed", 3, true, 2}),
    twtest::NameOfCase());

TEST_F(QtSelectorTest, UnregisterInsideCallbackCancelsOwedRenotifications)
{
    ASSERT_TRUE(selector_.Register(pair_[0], rec_));
    selector_.EnableWrite(pair_[0], false);
    selector_.EnableRead(pair_[0], true);
    selector_.EnableRead(pair_[0], true);
    // Two re-notifications are owed when this runs, so a selector that kept them would bring the
    // count to 3.
    rec_->onRead = [&](int fd) {
        Drain(fd);
        selector_.Unregister(fd);
    };
    ASSERT_EQ(1, write(pair_[1], "x", 1));
    ASSERT_TRUE(twtest::PumpUntil([&] { return rec_->reads > 0; }));
    // More data would be reported too, were the descriptor still watched.
    ASSERT_EQ(1, write(pair_[1], "y", 1));
    twtest::UntilQueuedRan();
    EXPECT_EQ(1, rec_->reads);
}

// A descriptor number reused by a new owner before the old owner's
// re-notifications were due: they were the old owner's, and go with it.
TEST_F(QtSelectorTest, ReRegisteredDescriptorGetsNoneOfTheOldOwnersRenotifications)
{
    VUnknownPointer<Recorder> next(new Recorder);
    ASSERT_TRUE(selector_.Register(pair_[0], rec_));
    selector_.EnableWrite(pair_[0], false);
    selector_.EnableRead(pair_[0], true);
    selector_.EnableRead(pair_[0], true);
    // The byte is drained before next is registered, so any read next gets before the second write
    // could only be one owed to rec_.
    rec_->onRead = [&](int fd) {
        Drain(fd);
        selector_.Unregister(fd);
        ASSERT_TRUE(selector_.Register(fd, next));
        selector_.EnableWrite(fd, false);
    };
    ASSERT_EQ(1, write(pair_[1], "x", 1));
    ASSERT_TRUE(twtest::PumpUntil([&] { return rec_->reads > 0; })) << "the old owner's read";
    twtest::UntilQueuedRan();
    EXPECT_EQ(1, rec_->reads);
    EXPECT_EQ(0, next->reads);
    // The new owner still hears of data of its own.
    next->onRead = [](int fd) { Drain(fd); };
    ASSERT_EQ(1, write(pair_[1], "y", 1));
    EXPECT_TRUE(twtest::PumpUntil([&] { return next->reads > 0; }));
}

TEST_F(QtSelectorTest, LevelTriggeredUntilDrained)
{
    ASSERT_TRUE(selector_.Register(pair_[0], rec_));
    selector_.EnableWrite(pair_[0], false);
    ASSERT_EQ(1, write(pair_[1], "x", 1));
    // No hook drains the socket, so one byte is reported again on later turns of the loop.
    ASSERT_TRUE(twtest::PumpUntil([&] { return rec_->reads >= 3; }));
    // Remembered so that the wait below needs a further call, one made with the draining hook in
    // place.
    int undrained = rec_->reads;
    rec_->onRead = [](int fd) { Drain(fd); };
    ASSERT_TRUE(twtest::PumpUntil([&] { return rec_->reads > undrained; })) << "the read that drains";
    twtest::UntilQueuedRan();
    // The first run of the queue lets a report already under way finish; the count must then hold
    // still over a second one.
    int settled = rec_->reads;
    twtest::UntilQueuedRan();
    EXPECT_EQ(settled, rec_->reads);
}

}  // namespace
