// Writes held until the pass of the event loop that asked for them ends.
#include "foundation/runtime/turn_end.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <QTimer>

#include "../qt_test_loop.h"

namespace {

// Counts its calls and also makes a request of its own from inside OnTurnEnd, keeping the answer
// so that a test can look at it once the pass is over.
class CountingWriter : public VUnknown<ITurnEndWriter> {
public:
    void OnTurnEnd() override
    {
        ++calls;
        // A writer that asks while the pass ends writes at once.
        askedWhileEnding = WriteAtTurnEnd(this);
    }
    int calls = 0;
    // Starts as the opposite of the expected value: it turns false only if OnTurnEnd ran and its
    // nested request was refused.
    bool askedWhileEnding = true;
};

}  // namespace

TEST(TurnEnd, WithoutARunningLoopTheCallerWritesAtOnce)
{
    twtest::QtApp();
    VUnknownPointer<CountingWriter> writer(new CountingWriter);
    // False means that nothing is held and the caller has to write by itself, so EndTurnNow below
    // finds no writer to call.
    EXPECT_FALSE(WriteAtTurnEnd(writer.Get()));
    EndTurnNow();
    EXPECT_EQ(writer->calls, 0);
}

TEST(TurnEnd, AWriterAskingTwiceInAPassIsCalledOnceWhenThePassEnds)
{
    twtest::QtApp();
    VUnknownPointer<CountingWriter> writer(new CountingWriter);
    bool held[2] = {false, false};
    // No count can be -1, so the check for 0 also proves that the posted call got as far as this
    // assignment.
    int callsInThePass = -1;
    QTimer::singleShot(0, [&] {
        held[0] = WriteAtTurnEnd(writer.Get());
        held[1] = WriteAtTurnEnd(writer.Get());
        callsInThePass = writer->calls;
    });
    // Waits for the writer, not for the posted call: the writer's turn comes only after that call
    // has returned.
    ASSERT_TRUE(twtest::PumpUntil([&] { return writer->calls > 0; })) << "the pass ended without the writer";
    EXPECT_TRUE(held[0]);
    EXPECT_TRUE(held[1]);
    EXPECT_EQ(callsInThePass, 0);
    // Gives a second call, made by mistake for the second request, the chance to arrive before the
    // count is read.
    twtest::UntilQueuedRan();
    EXPECT_EQ(writer->calls, 1);
    EXPECT_FALSE(writer->askedWhileEnding);
}

// A prompt stops the thread inside the pass: what was held goes first.
TEST(TurnEnd, EndingThePassAtOnceCallsTheHeldWriters)
{
    twtest::QtApp();
    VUnknownPointer<CountingWriter> writer(new CountingWriter);
    int callsAfterEnding = -1;
    bool ran = false;
    QTimer::singleShot(0, [&] {
        WriteAtTurnEnd(writer.Get());
        EndTurnNow();
        // Read before the posted call returns: a 1 here shows that EndTurnNow called the writer
        // itself and did not leave it to the loop.
        callsAfterEnding = writer->calls;
        ran = true;
    });
    ASSERT_TRUE(twtest::PumpUntil([&] { return ran; })) << "the posted call never ran";
    EXPECT_EQ(callsAfterEnding, 1);
    twtest::UntilQueuedRan();
    // Still 1: a writer called early is no longer held when the pass really ends.
    EXPECT_EQ(writer->calls, 1);
}

namespace {

// Notes its name when called; may then ask for another writer.
class NamedWriter : public VUnknown<ITurnEndWriter> {
public:
    NamedWriter(char name, std::string* log) : m_name(name), m_log(log) {}
    void OnTurnEnd() override
    {
        *m_log += m_name;
        // The name is already in the log here, so a nested request that led to a call at once
        // would show up behind it.
        if (then)
            thenHeld = WriteAtTurnEnd(then, thenPhase);
    }
    // A plain pointer without a reference; the test keeps both writers in its own pointers while
    // the pass runs.
    ITurnEndWriter* then = nullptr;
    TurnEndPhase thenPhase = TurnEndPhase::kWrites;
    bool thenHeld = false;

private:
    char m_name;
    std::string* m_log;
};

}  // namespace

// A pass end calls the writers that feed others (F) before those that write
// (W), including the ones asked for while it calls the feeders.
TEST(TurnEnd, FeedersAreCalledBeforeTheWritersTheyFeed)
{
    twtest::QtApp();
    const TurnEndPhase kFeed = TurnEndPhase::kBeforeWrites, kWrite = TurnEndPhase::kWrites;
    struct Ask {
        char who;
        TurnEndPhase phase;
    };
    struct Case {
        const char* name;
        std::vector<Ask> inThePass;  // in this order
        char asker;                  // when called asks for `asked` (0: none)
        Ask asked;
        bool endFeedersInThePass;
        // The log as the posted call returns; `called` is the whole log after the pass end. Ending
        // only the feeders early gives "F" here and "FW" there.
        const char* calledInThePass;
        const char* called;
        bool askedHeld;
    } cases[] = {
        {"a feeder asking after the writer goes first", {{'W', kWrite}, {'F', kFeed}}, 0, {}, false, "", "FW", false},
        {"a writer a feeder asks for is called in the same pass", {{'F', kFeed}}, 'F', {'W', kWrite}, false, "", "FW",
         true},
        {"a feeder asking again as it is called writes at once", {{'F', kFeed}, {'W', kWrite}}, 'F', {'F', kFeed},
         false, "", "FW", false},
        {"a feeder asked for by a writer writes at once", {{'W', kWrite}}, 'W', {'F', kFeed}, false, "", "W", false},
        {"ending the feeders leaves the writers for the pass end", {{'W', kWrite}, {'F', kFeed}}, 0, {}, true, "F",
         "FW", false},
        {"a writer asked for as the feeders end early waits for the pass end", {{'F', kFeed}}, 'F', {'W', kWrite},
         true, "F", "FW", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string log;
        VUnknownPointer<NamedWriter> feeder(new NamedWriter('F', &log)), writer(new NamedWriter('W', &log));
        // Every name but 'F' gives the writer, so the table may use only 'F' and 'W'.
        auto byName = [&](char name) { return name == 'F' ? feeder.Get() : writer.Get(); };
        // Has to be set up before the loop runs. Without an asker `then` stays null and both
        // objects only log their names.
        if (c.asker) {
            byName(c.asker)->then = byName(c.asked.who);
            byName(c.asker)->thenPhase = c.asked.phase;
        }
        // No case expects "?", so a posted call that never ran can't pass for an empty log.
        std::string inThePass = "?";
        bool ran = false;
        QTimer::singleShot(0, [&] {
            for (const Ask& ask : c.inThePass)
                EXPECT_TRUE(WriteAtTurnEnd(byName(ask.who), ask.phase)) << ask.who;
            if (c.endFeedersInThePass)
                EndTurnNow(TurnEndPhase::kBeforeWrites);
            inThePass = log;
            ran = true;
        });
        // Compares lengths, not text: calls in the wrong order still end the wait, and the
        // comparison of the logs below then reports them.
        ASSERT_TRUE(twtest::PumpUntil([&] { return ran && log.size() >= strlen(c.called); }))
            << "called: " << log;
        twtest::UntilQueuedRan();
        EXPECT_EQ(inThePass, c.calledInThePass);
        EXPECT_EQ(log, c.called);
        if (c.asker) {
            EXPECT_EQ(byName(c.asker)->thenHeld, c.askedHeld);
        }
    }
}
