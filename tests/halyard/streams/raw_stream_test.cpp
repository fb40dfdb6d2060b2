#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "halyard/streams/socket_stream.h"
#include "stream_fixture.h"
#include "support/peer.h"
#include "support/socat_peer.h"

namespace {

using Halyard::RawStream;
using twtest::PumpUntil;

using RawStreamTest = twtest::StreamFixture<RawStream, RawConfig>;

TEST_F(RawStreamTest, TypedTextIsEchoedAndSentOnlyAtEnter)
{
    twtest::SocatPeer sink(twtest::SocatPeer::Mode::Record);
    // Each block the host reads is traced: the line must come as one.
    sink.SetTraced(true);
    TW_START_PEER_OR_SKIP(sink);
    Open(sink.port());
    ASSERT_TRUE(WaitReady()) << session->Notes();
    EXPECT_EQ(session->Notes(), "event 8 Raw|event 4 Raw");
    EXPECT_EQ(Send("ls"), 2);
    ASSERT_TRUE(session->WaitFor("ls"));
    EXPECT_EQ(sink.received(), "");
    EXPECT_EQ(Send("\r"), 1);
    ASSERT_TRUE(PumpUntil([&] { return sink.received() == "ls\r\n"; })) << sink.received();
    std::vector<twtest::SocatPeer::TracedBlock> blocks = sink.TracedBlocks();
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks[0].bytes, "ls\r\n") << "the typed text went before its Enter";
    EXPECT_EQ(session->received, "ls\r\n");

    // A paste goes out unchanged and unechoed.
    session->pasting = true;
    EXPECT_EQ(Send("a\rb"), 3);
    ASSERT_TRUE(PumpUntil([&] { return sink.received() == "ls\r\na\rb"; })) << sink.received();
    EXPECT_EQ(session->received, "ls\r\n");
}

TEST_F(RawStreamTest, LargeWritesRespectTheInFlightCapAndArriveWhole)
{
    // A host that reads nothing for a while, so that bytes stay in flight
    // once the socket buffers are full, then takes everything.
    twtest::SocatPeer sink(twtest::SocatPeer::Mode::Exec);
    sink.SetScript("sleep 1500\n");
    TW_START_PEER_OR_SKIP(sink);
    Open(sink.port());
    ASSERT_TRUE(WaitReady()) << session->Notes();
    std::string data(8u << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char((i * 7 + i / 251) & 0xFF);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
    int taken = stream->Write(bytes, 100000);
    EXPECT_EQ(taken, 73728);
    // Fill until the cap holds.
    bool capped = false;
    while (!capped && taken < int(data.size())) {
        int n = stream->Write(bytes + taken, 100000);
        taken += n;
        if (n == 0)
            capped = !PumpUntil([&] { return stream->IsWriteQueueEmpty(); }, 200);
    }
    ASSERT_TRUE(capped) << "the socket buffers took " << taken;
    EXPECT_TRUE(stream->WouldOverflowWriteQueue(0));
    EXPECT_FALSE(stream->IsWriteQueueEmpty());
    EXPECT_EQ(stream->Write(bytes + taken, 1), 0);
    // Once the host reads, written notices bring the rest.
    while (taken < int(data.size())) {
        int n = stream->Write(bytes + taken, int(data.size()) - taken);
        taken += n;
        if (n == 0) {
            ASSERT_TRUE(PumpUntil([&] { return stream->IsWriteQueueEmpty(); }, 20000));
        }
    }
    ASSERT_TRUE(PumpUntil([&] { return sink.received().size() >= data.size(); }, 30000));
    EXPECT_TRUE(sink.received() == data) << "the host's bytes differ";
}

TEST_F(RawStreamTest, EchoedDataComesBackInOrderThenAPeerCloseEndsWithCodeZero)
{
    twtest::SocatPeer echo(twtest::SocatPeer::Mode::Echo);
    TW_START_PEER_OR_SKIP(echo);
    Open(echo.port());
    ASSERT_TRUE(WaitReady()) << session->Notes();
    std::string data;
    for (int i = 0; i < 2000; ++i)
        data += std::to_string(i) + ",";
    ASSERT_EQ(stream->Write(reinterpret_cast<const uint8_t*>(data.data()), int(data.size())), int(data.size()));
    ASSERT_TRUE(session->WaitFor("1999,"));
    EXPECT_EQ(session->received, data);
    echo.Stop();
    ASSERT_TRUE(session->WaitClosed());
    EXPECT_EQ(session->closeCode, 0u);
    EXPECT_EQ(session->Notes(), "event 8 Raw|event 4 Raw|written|data|closed 0");
    EXPECT_EQ(stream->Write(reinterpret_cast<const uint8_t*>("x"), 1), 0);
}

// A closed stream is not reopened: a reconnect gets a new, connecting
// stream of the same kind for the session it names.
TEST_F(RawStreamTest, RecreateGivesANewConnectingStreamForTheNamedSession)
{
    twtest::SocatPeer echo(twtest::SocatPeer::Mode::Echo);
    TW_START_PEER_OR_SKIP(echo);
    Open(echo.port());
    ASSERT_TRUE(WaitReady());
    stream->Close(true);
    twtest::RecordingSession* second = new twtest::RecordingSession(config);
    Halyard::TermStream* again = stream->Recreate(second);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, stream);
    second->stream = again;
    ASSERT_TRUE(PumpUntil([&] { return second->Notes().find("event 4") != std::string::npos; })) << second->Notes();
    ASSERT_EQ(again->Write(reinterpret_cast<const uint8_t*>("again"), 5), 5);
    ASSERT_TRUE(second->WaitFor("again"));
    EXPECT_EQ(session->received, "") << "nothing reaches the first session";
    twtest::EndStream(again, second);
}

TEST_F(RawStreamTest, ARefusedPortEndsWithAnError)
{
    Open(twtest::FreeLoopbackPort());
    ASSERT_TRUE(session->WaitClosed());
    EXPECT_NE(session->closeCode, 0u);
    EXPECT_EQ(session->Notes(), "closed 0");
    // Nothing is sent before the connection is up.
    EXPECT_EQ(Send("x"), 0);
}

}  // namespace
