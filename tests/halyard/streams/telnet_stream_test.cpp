#include "halyard/streams/telnet_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "stream_fixture.h"
#include "support/hex_text.h"
#include "support/peer.h"
#include "support/socat_peer.h"

namespace {

using Halyard::TelnetStream;
using twtest::PumpUntil;
using twtest::SocatPeer;
using twtest::Unhex;

class TelnetStreamTest : public twtest::StreamFixture<TelnetStream> {
protected:
    void Open(int port, bool consume = true)
    {
        StreamFixture::Open(port, consume);
        ASSERT_TRUE(WaitReady()) << session->Notes();
    }
    // Waits until the peer has received `bytes`.
    bool PeerGot(const SocatPeer& peer, const std::string& bytes)
    {
        return PumpUntil([&] { return peer.received().find(bytes) != std::string::npos; });
    }
};

TEST_F(TelnetStreamTest, AgainstTelnetdTheShellSeesTheTerminalTypeAndItsSize)
{
    if (access("/usr/sbin/telnetd", X_OK) != 0)
        TW_SKIP_WITHOUT_PEER("no /usr/sbin/telnetd (inetutils-telnetd)");
    SocatPeer telnetd(SocatPeer::Mode::Exec, 0, "/usr/sbin/telnetd -h -E /bin/bash");
    TW_START_PEER_OR_SKIP(telnetd);
    config->SetTraceLevel(1);
    Open(telnetd.port());
    EXPECT_EQ(std::string(stream->GetProtocolName()), "Telnet: 127.0.0.1");
    ASSERT_TRUE(PumpUntil([&] { return session->local.find("SENT TN_OPT_WINDOW_SIZE") != std::string::npos; }))
        << session->local;
    EXPECT_NE(session->local.find("SENT will TERMINAL TYPE\r\n"), std::string::npos) << session->local;
    EXPECT_NE(session->local.find("SENT TN_OPT_WINDOW_SIZE (rows: 24, cols: 80)\r\n"), std::string::npos);
    // The host echoes and suppresses go-ahead: keys go out one by one.
    ASSERT_TRUE(PumpUntil([&] { return session->local.find("RCVD will ECHO") != std::string::npos; }));
    Send("echo T=$TERM; stty size\r");
    ASSERT_TRUE(session->WaitFor("T=vt100\r\n24 80\r\n")) << session->received;
    stream->SetWindowSize(30, 100);
    Send("stty size\r");
    ASSERT_TRUE(session->WaitFor("30 100\r\n")) << session->received;
    EXPECT_NE(session->local.find("SENT TN_OPT_WINDOW_SIZE (rows: 30, cols: 100)"), std::string::npos);
    Send("exit\r");
    ASSERT_TRUE(session->WaitClosed());
    EXPECT_EQ(session->closeCode, 0u);
}

TEST_F(TelnetStreamTest, OpeningRequestsOnPort23RulesAndLineModeUntilTheHostEchoes)
{
    SocatPeer peer(SocatPeer::Mode::Exec);
    // Answers our requests, then turns echo on once it has seen a line.
    peer.SetScript("expect fffd03fffb18\n"
                   "send fffb03fffd18\n"
                   "expect 6c730d0a\n"
                   "send fffb01\n");
    TW_START_PEER_OR_SKIP(peer);
    config->SetFlag(TelnetConfig::kSendSgaAll, true);
    Open(peer.port());
    ASSERT_TRUE(PeerGot(peer, Unhex("fffd03fffb18")));
    // Before the host echoes, typed text is edited locally and sent whole.
    Send("l");
    Send("s");
    // A keep-alive goes at once: nothing typed may come before it.
    stream->SendKeepAlive();
    ASSERT_TRUE(PeerGot(peer, Unhex("fff1"))) << "the keep-alive never reached the host";
    EXPECT_EQ(peer.received(), Unhex("fffd03fffb18fff1"));
    Send("\r");
    ASSERT_TRUE(PeerGot(peer, "ls\r\n"));
    EXPECT_EQ(session->received, "ls\r\n") << "the local echo";
    ASSERT_TRUE(PeerGot(peer, Unhex("fffd01")));
    Send("x");
    ASSERT_TRUE(PeerGot(peer, Unhex("fffd01") + "x"));
    EXPECT_EQ(peer.received(), Unhex("fffd03fffb18fff1") + "ls\r\n" + Unhex("fffd01") + "x")
        << "no answer to the answers of our own requests";
}

TEST_F(TelnetStreamTest, DataIsEscapedAndHostCommandsStrippedAcrossReads)
{
    SocatPeer peer(SocatPeer::Mode::Exec);
    // IAC IAC split over two sends, CR NUL split too, an ENVIRON
    // sub-negotiation, an urgent byte and TTYPE and LFLOW requests.
    peer.SetScript("send fffb01fffb03\n"
                   "sleep 50\n"
                   "send 61ff\n"
                   "sleep 50\n"
                   "send ff620d\n"
                   "sleep 50\n"
                   "send 0063fffa2401fff0\n"
                   "urgent 64\n"
                   "send fffd18fffa1801fff0fffd21fffa2101fff0\n"
                   "send 65\n");
    TW_START_PEER_OR_SKIP(peer);
    Open(peer.port());
    ASSERT_TRUE(session->WaitFor("e")) << session->received;
    EXPECT_EQ(session->received, "a" + Unhex("ff") + "b\rcde");
    ASSERT_TRUE(PeerGot(peer, Unhex("fffa1800") + "vt100" + Unhex("fff0")));
    // Off while the stream is made, then the host's to say.
    ASSERT_TRUE(PumpUntil([&] { return session->localFlow; }));
    EXPECT_EQ(session->Notes().substr(0, 9), "lflow off");
    std::string typed = "a\rb" + Unhex("ff") + "c\r\n";
    EXPECT_EQ(Send(typed), 7);
    std::string wire = Unhex("610d0062ffff63") + "\r\n";
    ASSERT_TRUE(PeerGot(peer, wire)) << twtest::Hex(peer.received());
    EXPECT_EQ(twtest::Hex(peer.received()),
              twtest::Hex(Unhex("fffd01fffd03fffb18fffa1800") + "vt100" + Unhex("fff0fffb21") + wire));
}

TEST_F(TelnetStreamTest, AuthenticationIsAnsweredWithNullAndTraced)
{
    SocatPeer peer(SocatPeer::Mode::Exec);
    peer.SetScript("send fffd25fffa250102000000fff0\n");
    TW_START_PEER_OR_SKIP(peer);
    config->SetTraceLevel(1);
    Open(peer.port());
    ASSERT_TRUE(PeerGot(peer, Unhex("fffa25000000fff0")));
    ASSERT_TRUE(PumpUntil([&] {
        return session->local.find("SENT Authenticate IS NULL [didn't support any requested auth methods]\r\n") !=
               std::string::npos;
    })) << session->local;
    EXPECT_NE(session->local.find("RCVD Authenticate SEND Kerberos v5\r\n"), std::string::npos);
}

// The peer's step that sends `mib` MiB of `unit` (hex of 4 bytes) as fast as
// it is read. A host held back has sent less than half of it: the socket
// buffers between, which the kernel may grow to a few MiB, hold no more.
std::string Flood(const std::string& unit, int mib)
{
    std::string chunk;
    for (int i = 0; i < 1024; ++i)
        chunk += unit;
    return "flood " + std::to_string(mib * 256) + " " + chunk + "\n";
}

// What the peer has sent once a host not held back would have sent on.
long SentAfterAPause(SocatPeer& peer)
{
    twtest::PumpFor(500);
    return std::stol("0" + twtest::ReadFileContents(peer.receivedPath() + ".sent"));
}

TEST_F(TelnetStreamTest, AFullQueueParksTheLoopAndHoldsTheHostBack)
{
    SocatPeer peer(SocatPeer::Mode::Exec);
    // "ab" IAC IAC, far more than the socket buffers hold.
    const int mib = 8;
    peer.SetScript(Flood("6162ffff", mib));
    TW_START_PEER_OR_SKIP(peer);
    Open(peer.port(), false);
    ASSERT_TRUE(PumpUntil([&] { return stream->ReceiveBuffer().Unread() == 65536 && stream->IsReceiveQueueFull(); }))
        << stream->ReceiveBuffer().Unread();
    EXPECT_LT(SentAfterAPause(peer), long(mib) << 19) << "the host was not held back";
    EXPECT_EQ(stream->ReceiveBuffer().Unread(), 65536);
    // Queued beyond the session's buffer: the bound and at most the one read parsed past it.
    int queued = stream->ReceiveBuffer().FreeRoom() - stream->ReceiveRoomEstimate();
    EXPECT_GE(queued, TelnetStream::kReceiveQueueBound);
    EXPECT_LE(queued, TelnetStream::kReceiveQueueBound + TelnetStream::kTelnetReadSize);
    // Room made: everything arrives, in order, IAC IAC undone.
    session->consume = true;
    session->Consume(65536);
    const size_t all = size_t(mib) * 3 << 18;   // three bytes of every four
    ASSERT_TRUE(PumpUntil([&] { return session->received.size() >= all; }, 120000)) << session->received.size();
    EXPECT_EQ(session->received.size(), all);
    bool ordered = true;
    for (size_t i = 0; i < session->received.size() && ordered; i += 3)
        ordered = session->received.compare(i, 3, "ab\xff") == 0;
    EXPECT_TRUE(ordered);
}

// In record mode a record goes on at its end: a host that never ends one is
// held back once the bound is parsed, instead of its bytes piling up.
TEST_F(TelnetStreamTest, InRecordModeARecordWithoutEndHoldsTheHostBack)
{
    SocatPeer peer(SocatPeer::Mode::Exec);
    // "ab" and no end of record.
    const int mib = 16;
    peer.SetScript("send fffb19fffd19\nexpect fffd19\nexpect fffb19\n" + Flood("61626162", mib));
    TW_START_PEER_OR_SKIP(peer);
    terminalType = "IBM-3278-2";
    Open(peer.port());
    ASSERT_TRUE(PumpUntil([&] { return stream->PendingRecordBytes() >= size_t(TelnetStream::kRecordBound); }, 20000))
        << stream->PendingRecordBytes();
    EXPECT_LT(SentAfterAPause(peer), long(mib) << 19) << "the host was not held back";
    EXPECT_LE(stream->PendingRecordBytes(), size_t(TelnetStream::kRecordBound + TelnetStream::kTelnetReadSize));
    EXPECT_TRUE(session->received.empty()) << "a record went on before its end";
}

TEST_F(TelnetStreamTest, InRecordModeAWriteLargerThanTheSendRoomGoesAsOneRecord)
{
    SocatPeer peer(SocatPeer::Mode::Exec);
    peer.SetScript("send fffb19fffd19\n");
    TW_START_PEER_OR_SKIP(peer);
    terminalType = "IBM-3278-2";
    Open(peer.port());
    ASSERT_TRUE(PeerGot(peer, Unhex("fffd19"))) << twtest::Hex(peer.received());
    ASSERT_TRUE(PeerGot(peer, Unhex("fffb19"))) << twtest::Hex(peer.received());
    const size_t answers = peer.received().size();
    // More than the bytes a stream keeps in flight.
    std::string record(200000, 'x');
    record[1000] = char(0xFF);
    EXPECT_EQ(stream->Write(reinterpret_cast<const uint8_t*>(record.data()), int(record.size())),
              int(record.size()));
    std::string wire = record.substr(0, 1000) + Unhex("ffff") + record.substr(1001) + Unhex("ffef");
    ASSERT_TRUE(PumpUntil([&] { return peer.received().size() >= answers + wire.size(); }, 20000))
        << peer.received().size();
    EXPECT_EQ(peer.received().substr(answers), wire) << "one record, one end mark";
}

TEST_F(TelnetStreamTest, AResetPeerEndsTheStreamWithAnError)
{
    SocatPeer peer(SocatPeer::Mode::Exec);
    peer.SetScript("expect 78\nreset\n");
    TW_START_PEER_OR_SKIP(peer);
    Open(peer.port());
    Send("x\r");
    ASSERT_TRUE(session->WaitClosed());
    EXPECT_NE(session->closeCode, 0u);
    EXPECT_EQ(session->Notes().substr(session->Notes().rfind('|') + 1), "closed 0");
}

}  // namespace
