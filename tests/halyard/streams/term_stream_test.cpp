/*
 * Exercises the parts of TermStream that every protocol shares: the queue that carries host output
 * and events from other threads to the session, the bounded receive buffer behind it, and the
 * pending writes. BareStream supplies empty overrides and records what the base tells it, and the
 * recording session notes what arrives. Posted work runs only while the event loop is pumped, so
 * the tests queue, pump and then compare. Checks that something has not happened pump first as
 * well, or they would pass too early. The last tests use TermDataBuffer alone.
 */
#include "halyard/streams/term_stream.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "recording_session.h"

namespace {

using Halyard::TermDataBuffer;
using Halyard::TermStream;
using twtest::PumpUntil;
using twtest::RecordingSession;

// The base with nothing of its own: counts what it is told moved, and
// notes the thread it is destroyed on.
class BareStream : public TermStream {
public:
    // The flag belongs to the caller and must outlive the stream, whose destructor writes to it.
    // It is atomic because that destructor may run on a different thread from the one that reads
    // it.
    explicit BareStream(Halyard::ITermSession* owner, std::atomic<QThread*>* destroyedOn = nullptr)
        : TermStream(owner), destroyedOn_(destroyedOn) {}
    ~BareStream() override
    {
        if (destroyedOn_)
            *destroyedOn_ = QThread::currentThread();
    }
    void Close(bool) override {}
    bool Connect() override { return true; }
    int Write(const uint8_t*, int) override { return 0; }
    // Negative sendTakes accepts everything; otherwise at most that many bytes per call, which
    // imitates a transport that is short of room.
    int Send(const uint8_t* data, int length) override
    {
        int n = sendTakes < 0 ? length : std::min(length, sendTakes);
        sent.append(reinterpret_cast<const char*>(data), size_t(n));
        return n;
    }
    // Adds up the counts, so a test sees the total across notices, however many there were.
    void OnReceivedBytesConsumed(int count) override { consumed += count; }

    int consumed = 0;
    int sendTakes = -1;
    std::string sent;

private:
    std::atomic<QThread*>* destroyedOn_;
};

VUnknownPointer<IBuffer> Bytes(size_t n, char fill)
{
    std::string bytes(n, fill);
    return VUnknownPointer<IBuffer>(new VBasicBuffer(bytes.data(), uint32_t(n)));
}

// Queues from another thread, as the poll thread does.
void QueueFromOtherThread(TermStream* stream, IBuffer* buffer)
{
    // Joining at once keeps the captured references valid and means the data is already queued
    // when this returns.
    std::thread([&] { stream->QueueReceivedData(buffer->GetData(), buffer->GetDataLength(), buffer); }).join();
}

class TermStreamTest : public testing::Test {
protected:
    TermStreamTest()
    {
        twtest::QtApp();
        session = new RecordingSession;
        stream = new BareStream(session);
        session->stream = stream;
    }
    // The stream goes first. The short pump lets work it has queued run while the session still
    // exists, and only then is the session released.
    ~TermStreamTest() override
    {
        stream->Release();
        PumpUntil([] { return false; }, 20);
        session->Release();
    }
    RecordingSession* session;
    BareStream* stream;
};

TEST_F(TermStreamTest, HostOutputMovesOnlyIntoFreeRoomAndTheStreamLearnsExactlyHowMuch)
{
    session->consume = false;
    // 70000 is more than the 65536 the receive buffer holds, so 4464 bytes have to wait in the
    // queue.
    VUnknownPointer<IBuffer> big = Bytes(70000, 'a');
    QueueFromOtherThread(stream, big);
    ASSERT_TRUE(PumpUntil([&] { return stream->consumed > 0; }));
    // The block is split: a full buffer, the rest waits at the head.
    EXPECT_EQ(stream->ReceiveBuffer().Unread(), 65536);
    EXPECT_EQ(stream->consumed, 65536);

    // Consuming 4096 is not enough for a room notice; one more byte is.
    session->Consume(4096);
    // Without this pump the next check would prove nothing, as a notice might still be on its way.
    twtest::UntilQueuedRan();
    EXPECT_EQ(stream->consumed, 65536);
    session->Consume(1);
    // Now 4097 bytes are free and that many move over, which fills the buffer again and leaves 367
    // in the queue.
    ASSERT_TRUE(PumpUntil([&] { return stream->consumed == 65536 + 4097; }));
    EXPECT_EQ(stream->ReceiveBuffer().Unread(), 65536);
    session->consume = true;
    session->Consume(65536);
    ASSERT_TRUE(PumpUntil([&] { return session->received.size() == 70000u; }));
    EXPECT_EQ(stream->consumed, 70000);
}

// What waits in the queue is bounded in bytes; a short read must not keep
// its whole read buffer alive for them, a full one is kept as it is.
TEST_F(TermStreamTest, AShortReadWaitsWithoutItsReadBuffer)
{
    session->consume = false;
    const struct {
        const char* name;
        uint32_t length;
        bool bufferKept;
    } cases[] = {{"a few bytes", 10, false}, {"a quarter less one", 1023, false}, {"a full read", 4096, true}};
    std::string all;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VUnknownPointer<IBuffer> read(new VBasicBuffer(4096));
        // The fill letter depends on how much came before (a, then k, then t), so blocks that
        // arrive out of order would show in the final comparison.
        memset(read->GetData(), 'a' + int(all.size() % 26), c.length);
        read->SetDataLength(c.length);
        all.append(reinterpret_cast<const char*>(read->GetData()), c.length);
        stream->QueueReceivedData(read->GetData(), read->GetDataLength(), read);
        // AddRef returns the new count, so one less is the count before the call. Two means the
        // queue holds the read buffer beside `read`; one means the bytes wait without it.
        const int32_t references = read->AddRef() - 1;
        read->Release();
        EXPECT_EQ(references, c.bufferKept ? 2 : 1);
    }
    session->consume = true;
    session->Consume(65536);
    ASSERT_TRUE(PumpUntil([&] { return session->received.size() == all.size(); })) << session->received.size();
    EXPECT_EQ(session->received, all);
}

TEST_F(TermStreamTest, ACloseNeverOvertakesHostOutputQueuedBeforeIt)
{
    session->consume = false;
    // 65536 bytes fill the buffer and 34464 stay queued, so the close posted last has host output
    // ahead of it.
    VUnknownPointer<IBuffer> big = Bytes(100000, 'b');
    std::thread([&] {
        stream->PostEvent(Halyard::kEventConnected, "Raw", VReportMessageParams());
        stream->PostEncryptionState(false);
        stream->QueueReceivedData(big->GetData(), big->GetDataLength(), big);
        stream->PostBinaryMode(true);
        stream->PostWritten();
        stream->PostClosed(VReportMessageParams(), Halyard::kCloseNoAutoReconnect);
    }).join();
    EXPECT_TRUE(PumpUntil([&] { return session->Notes().find("written") != std::string::npos; }))
        << "the events before the close\n" << session->Notes();
    twtest::UntilQueuedRan();
    // The buffer is full and the rest waits: so does the close.
    EXPECT_FALSE(session->closed);
    // Binary mode and the written notice were posted after the data and still arrive while part of
    // it waits; only the close is held back.
    EXPECT_EQ(session->Notes(), "event 8 Raw|plain|binary on|written");
    session->consume = true;
    session->Consume(65536);
    ASSERT_TRUE(session->WaitClosed());
    EXPECT_EQ(session->received.size(), 100000u);
    EXPECT_EQ(session->Notes(), "event 8 Raw|plain|binary on|written|data|closed 1");
}

TEST_F(TermStreamTest, DiscardingDropsReceiveBlocksOnlyAndCanKeepDropping)
{
    session->consume = false;
    VUnknownPointer<IBuffer> big = Bytes(70000, 'c');
    QueueFromOtherThread(stream, big);
    ASSERT_TRUE(PumpUntil([&] { return stream->consumed > 0; }));
    VUnknownPointer<IBuffer> local(new VBasicBuffer("[LOCAL] : hello\r\n", 17));
    // The last argument marks the block as not coming from the host, so discarding leaves it
    // alone.
    stream->QueueReceivedData(local->GetData(), local->GetDataLength(), local, false);

    stream->DiscardReceived(true);
    // Both places are emptied: the 65536 bytes already in the buffer and the 4464 still queued.
    EXPECT_EQ(stream->ReceiveBuffer().Unread(), 0);
    // Skipped bytes still reopen the peer's flow.
    EXPECT_EQ(stream->consumed, 70000);
    EXPECT_EQ(session->local, "[LOCAL] : hello\r\n");

    session->consume = true;
    VUnknownPointer<IBuffer> more = Bytes(10, 'd');
    QueueFromOtherThread(stream, more);
    // Queued behind the host bytes as a marker: once the local text reaches 34 characters, twice
    // 17, the ten bytes before it have been dealt with and the empty `received` means they were
    // dropped.
    stream->QueueReceivedData(local->GetData(), local->GetDataLength(), local, false);
    ASSERT_TRUE(PumpUntil([&] { return session->local.size() == 34u; }));
    EXPECT_EQ(session->received, "");

    stream->DiscardReceived(false);
    QueueFromOtherThread(stream, more);
    ASSERT_TRUE(session->WaitFor("dddddddddd"));
}

TEST_F(TermStreamTest, TheLastReleaseOnAnotherThreadDeletesOnTheSessionsThread)
{
    std::atomic<QThread*> destroyedOn{nullptr};
    BareStream* other = new BareStream(session, &destroyedOn);
    std::thread([&] { other->Release(); }).join();
    // Nothing has pumped since the release, so the stream must still exist: deletion is handed to
    // the session's thread and not done on the releasing one.
    EXPECT_EQ(destroyedOn.load(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return destroyedOn.load() != nullptr; }));
    EXPECT_EQ(destroyedOn.load(), QThread::currentThread());
}

TEST_F(TermStreamTest, PendingWritesFlushOnTheWrittenNoticeUntilDrained)
{
    // Three bytes a call means seven bytes take three sends: abc, def and g. The flush and the two
    // written notices provide the occasions.
    stream->sendTakes = 3;
    stream->QueueWrite(reinterpret_cast<const uint8_t*>("abcdefg"), 7);
    stream->FlushWrites();
    EXPECT_FALSE(stream->WouldOverflowWriteQueue(4096));
    EXPECT_TRUE(stream->WouldOverflowWriteQueue(4097));
    stream->PostWritten();
    stream->PostWritten();
    ASSERT_TRUE(PumpUntil([&] { return session->written == 2; }));
    EXPECT_EQ(stream->sent, "abcdefg");
    // One more notice with nothing pending must not send any byte twice.
    stream->PostWritten();
    ASSERT_TRUE(PumpUntil([&] { return session->written == 3; }));
    EXPECT_EQ(stream->sent, "abcdefg");
}

TEST_F(TermStreamTest, TracesAreShownOnlyAtTheirLevel)
{
    // No configuration: trace level 0, nothing shown.
    stream->Trace(1, "RCVD %1!hs!", "x");
    // Lets a trace that was queued by mistake arrive before the text is compared.
    twtest::UntilQueuedRan();
    EXPECT_EQ(session->local, "");
}

struct BufferCase {
    const char* name;
    std::string input;
    int readFirst;
    std::string expected;
};
void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

class TermDataBufferTest : public testing::TestWithParam<BufferCase> {};

TEST_P(TermDataBufferTest, StripBackspaceCancelKeepsTheRest)
{
    TermDataBuffer buffer;
    buffer.Append(GetParam().input.data(), int(GetParam().input.size()));
    // Reading into null just drops bytes. In AfterRead this moves the read position past the x, so
    // stripping has to work from there and not from the start of the storage.
    buffer.Read(nullptr, GetParam().readFirst);
    buffer.StripBackspaceCancel();
    std::string rest(size_t(buffer.Unread()), '\0');
    buffer.Read(&rest[0], int(rest.size()));
    EXPECT_EQ(rest, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TermDataBufferTest,
                         testing::Values(BufferCase{"Plain", std::string("a\bb\x18", 4), 0, "ab"},
                                         BufferCase{"AfterRead", std::string("xa\bb", 4), 1, "ab"},
                                         BufferCase{"NothingLeft", std::string("\b\x18", 2), 0, ""}),
                         [](const testing::TestParamInfo<BufferCase>& info) { return info.param.name; });

TEST(TermDataBuffer, GrowsByDoublingAndKeepsUnreadBytesInOrder)
{
    TermDataBuffer buffer;
    std::string first(60000, 'x');
    buffer.Append(first.data(), int(first.size()));
    buffer.Read(nullptr, 59998);
    std::string second(70000, 'y');
    // Two bytes were still unread, so 70002 have to fit: too many for 65536, and one doubling to
    // 131072 is enough.
    buffer.Append(second.data(), int(second.size()));
    EXPECT_EQ(buffer.Capacity(), 131072);
    EXPECT_EQ(buffer.Unread(), 70002);
    buffer.InsertAtFront("ab", 2);
    uint8_t byte = 0;
    ASSERT_TRUE(buffer.PeekAt(0, &byte));
    EXPECT_EQ(byte, 'a');
    ASSERT_TRUE(buffer.PeekAt(2, &byte));
    EXPECT_EQ(byte, 'x');
    // The two inserted bytes make 70004 unread, so the last valid index is 70003.
    EXPECT_FALSE(buffer.PeekAt(70004, &byte));
    // The limit only hides what lies beyond the first three bytes; RestoreEnd brings all 70004
    // back.
    buffer.LimitEnd(3);
    EXPECT_EQ(buffer.Unread(), 3);
    buffer.RestoreEnd();
    EXPECT_EQ(buffer.Unread(), 70004);
    buffer.Clear();
    EXPECT_EQ(buffer.Unread(), 0);
}

}  // namespace
