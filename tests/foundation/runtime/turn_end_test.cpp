// Writes held until the pass of the event loop that asked for them ends.
#include "foundation/runtime/turn_end.h"

#include <gtest/gtest.h>

#include <QTimer>

#include "../qt_test_loop.h"

namespace {

class CountingWriter : public VUnknown<ITurnEndWriter> {
public:
    void OnTurnEnd() override
    {
        ++calls;
        // A writer that asks while the pass ends writes at once.
        askedWhileEnding = WriteAtTurnEnd(this);
    }
    int calls = 0;
    bool askedWhileEnding = true;
};

}  // namespace

TEST(TurnEnd, WithoutARunningLoopTheCallerWritesAtOnce)
{
    twtest::QtApp();
    VUnknownPointer<CountingWriter> writer(new CountingWriter);
    EXPECT_FALSE(WriteAtTurnEnd(writer.Get()));
    EndTurnNow();
    EXPECT_EQ(writer->calls, 0);
}

TEST(TurnEnd, AWriterAskingTwiceInAPassIsCalledOnceWhenThePassEnds)
{
    twtest::QtApp();
    VUnknownPointer<CountingWriter> writer(new CountingWriter);
    bool held[2] = {false, false};
    int callsInThePass = -1;
    QTimer::singleShot(0, [&] {
        held[0] = WriteAtTurnEnd(writer.Get());
        held[1] = WriteAtTurnEnd(writer.Get());
        callsInThePass = writer->calls;
    });
    ASSERT_TRUE(twtest::PumpUntil([&] { return writer->calls > 0; })) << "the pass ended without the writer";
    EXPECT_TRUE(held[0]);
    EXPECT_TRUE(held[1]);
    EXPECT_EQ(callsInThePass, 0);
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
        callsAfterEnding = writer->calls;
        ran = true;
    });
    ASSERT_TRUE(twtest::PumpUntil([&] { return ran; })) << "the posted call never ran";
    EXPECT_EQ(callsAfterEnding, 1);
    twtest::UntilQueuedRan();
    EXPECT_EQ(writer->calls, 1);
}
