// The packet channel over a scripted transport: reassembly of received
// packets, cutting queued packets to the window, acknowledgements, EOF.
#include <gtest/gtest.h>

#include <functional>

#include <QTimer>

#include "foundation/containers/buffer.h"
#include "ssh/channels/connection_service.h"
#include "ssh/channels/packet_channel.h"
#include "fake_packet_pump.h"
#include "recording_channel_sink.h"
#include "support/other_thread.h"
#include "tests/foundation/qt_test_loop.h"

using namespace SSH2;
using sshtest::FakePacketPump;
using sshtest::Msg;
using sshtest::RecordingChannelSink;
using sshtest::Sent;

namespace {

std::string Framed(const std::string& body)
{
    uint32_t n = (uint32_t)body.size();
    std::string out = {(char)(n >> 24), (char)(n >> 16), (char)(n >> 8), (char)n};
    return out + body;
}

class Progress : public VUnknown<IQueueProgress> {
public:
    bool ShouldSend() override { return send; }
    void OnSent() override { sent++; }
    bool send = true;
    int sent = 0;
};

class CallingProgress : public VUnknown<IQueueProgress> {
public:
    bool ShouldSend() override
    {
        if (onDecide)
            onDecide();
        return true;
    }
    void OnSent() override
    {
        if (onSent)
            onSent();
    }
    std::function<void()> onDecide, onSent;
};

class PacketChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pump = new FakePacketPump;
        service = CreateConnectionService(pump);
        pump->SetService(service);
        user = new RecordingChannelSink;
    }
    void TearDown() override
    {
        service->OnTransportClosed(nullptr);
        channel.Reset();
        user.Reset();
        service.Reset();
        pump->SetService(nullptr);
        pump.Reset();
    }

    void OpenChannel(uint32_t window, uint32_t remoteWindow, uint32_t remoteMax = 0x8000)
    {
        channel = CreatePacketChannel(pump, nullptr);
        channel->SetSink(user);
        SSHPacket* open = channel->Open("session", window, 0x8000);
        channel->SendPacket(open);
        Msg m(SSH_MSG_CHANNEL_OPEN_CONFIRMATION);
        m.U32(channel->GetLocalChannelId()).U32(77).U32(remoteWindow).U32(remoteMax);
        pump->Deliver(m);
        pump->Take();
    }

    void Receive(const std::string& bytes)
    {
        Msg m(SSH_MSG_CHANNEL_DATA);
        m.U32(channel->GetLocalChannelId()).Str(bytes);
        pump->Deliver(m);
    }

    void Adjust(uint32_t n)
    {
        Msg m(SSH_MSG_CHANNEL_WINDOW_ADJUST);
        m.U32(channel->GetLocalChannelId()).U32(n);
        pump->Deliver(m);
    }

    // The data of the channel data messages sent since the last take.
    std::string TakeData(std::vector<size_t>* pieces)
    {
        std::string wire;
        for (Sent& s : pump->Take()) {
            EXPECT_EQ(s.Type(), SSH_MSG_CHANNEL_DATA);
            EXPECT_EQ(s.U32(), 77u);
            std::string data = s.Str();
            pieces->push_back(data.size());
            wire += data;
        }
        return wire;
    }

    SSHPacket* Request(const std::string& body)
    {
        SSHPacket* p = new SSHPacket(64, false);
        p->PutUInt32(0);
        p->PutRawBytes(body.data(), (int32_t)body.size());
        return p;
    }

    VUnknownPointer<FakePacketPump> pump;
    VUnknownPointer<ConnectionService> service;
    VUnknownPointer<RecordingChannelSink> user;
    VUnknownPointer<IPacketChannel> channel;
};

TEST_F(PacketChannelTest, ReceivedBytesAreReassembledIntoWholePackets)
{
    std::string a = Framed("alpha"), b = Framed(std::string(300, 'b'));
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> packets;
    } cases[] = {
        {"two in one chunk", {a + b}, {a, b}},
        {"one over three chunks", {b.substr(0, 2), b.substr(2, 100), b.substr(102)}, {b}},
        {"text before the first packet", {"Welcome!\r\n" + a}, {a}},
        {"a chunk without any zero byte", {"junk", a}, {a}},
        {"a stray byte before the length", {"\x01" + b}, {b}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenChannel(0x20000, 0x20000);
        for (const std::string& chunk : c.chunks)
            Receive(chunk);
        EXPECT_EQ(user->packets, c.packets);
        user->packets.clear();
        channel->Close(true);
        channel.Reset();
    }
}

// Takes the bulk of every packet of type 103 into memory of its own, as the
// SFTP channel takes the data of a DATA reply: a 13-byte head (length,
// type, id, data length), then the data, then what follows it.
class SpanUser : public RecordingChannelSink {
public:
    uint32_t GetSpanHeadLength() override { return 13; }
    unsigned char* GetSpanTarget(const unsigned char* head, uint32_t total, uint32_t* length,
                                 IUnknown** keeper) override
    {
        heads.emplace_back((const char*)head, 13);
        totals.push_back(total);
        if (!take || head[4] != 103)
            return nullptr;
        uint32_t n = (uint32_t(head[9]) << 24) | (uint32_t(head[10]) << 16) | (uint32_t(head[11]) << 8) | head[12];
        VUnknownPointer<VBasicBuffer> memory(new VBasicBuffer(n));
        target = memory;
        *keeper = memory.Detach();
        *length = n;
        return target->GetData();
    }
    void OnSpanPacket(SSHPacket* packet, const unsigned char* span, uint32_t length) override
    {
        EXPECT_EQ(target->GetData(), span);
        packets.push_back(std::string((const char*)packet->GetReadPointer(), packet->GetRemaining()) + "|" +
                          std::string((const char*)span, length));
    }
    bool take = true;
    std::vector<std::string> heads;
    std::vector<uint32_t> totals;
    VUnknownPointer<VBasicBuffer> target;
};

std::string Word(uint32_t n) { return {(char)(n >> 24), (char)(n >> 16), (char)(n >> 8), (char)n}; }

// A user that takes spans gets the bulk of a packet in its own memory, the
// rest in the packet, however the bytes are cut into channel data; packets
// it does not take, and short ones, arrive whole.
TEST_F(PacketChannelTest, AUserMayTakeTheBulkOfAPacketIntoItsOwnMemory)
{
    std::string data1(300, 'd'), data2(50, 'e');
    std::string head1 = Framed(std::string(1, (char)103) + Word(7) + Word(300) + data1 + "\x01").substr(0, 13);
    std::string d1 = Framed(std::string(1, (char)103) + Word(7) + Word(300) + data1 + "\x01");   // a byte after the data
    std::string status = Framed(std::string(1, (char)101) + Word(8) + Word(0) + "ok");
    std::string tiny = Framed("\x66xy");   // shorter than the head
    std::string d2 = Framed(std::string(1, (char)103) + Word(9) + Word(50) + data2);
    std::string stream = d1 + status + tiny + d2;
    const std::vector<std::string> taken = {head1 + "\x01|" + data1, status, tiny, d2.substr(0, 13) + "|" + data2};
    const std::vector<std::string> whole = {d1, status, tiny, d2};
    struct Case {
        const char* name;
        std::vector<size_t> cuts;   // offsets in the stream where a chunk ends
        bool take;
    } cases[] = {
        {"all in one chunk", {}, true},
        {"cut inside the head", {5, 12}, true},
        {"cut right after the head", {13}, true},
        {"cut inside the span", {14, 150, 300}, true},
        {"cut between the span and its last byte", {316}, true},
        {"cut inside the next head", {d1.size() + status.size() + tiny.size() + 7}, true},
        {"one byte at a time", {~size_t(0)}, true},
        {"not taken", {13, 150}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VUnknownPointer<SpanUser> spans(new SpanUser);
        spans->take = c.take;
        user = AddRefPointer<RecordingChannelSink>(spans.Get());
        OpenChannel(0x20000, 0x20000);
        std::vector<size_t> cuts = c.cuts;
        if (cuts.size() == 1 && cuts[0] == ~size_t(0)) {
            cuts.clear();
            for (size_t i = 1; i < stream.size(); i++)
                cuts.push_back(i);
        }
        size_t from = 0;
        for (size_t cut : cuts) {
            Receive(stream.substr(from, cut - from));
            from = cut;
        }
        Receive(stream.substr(from));
        EXPECT_EQ(c.take ? taken : whole, spans->packets);
        // Each longer packet is shown once, by its head.
        ASSERT_EQ(3u, spans->heads.size());
        EXPECT_EQ(head1, spans->heads[0]);
        EXPECT_EQ(uint32_t(d1.size()), spans->totals[0]);
        EXPECT_EQ(uint32_t(d2.size()), spans->totals[2]);
        channel->Close(true);
        channel.Reset();
    }
}

// A channel that closes during a span lets go of the user's memory.
TEST_F(PacketChannelTest, AClosedChannelLetsGoOfASpanUnderWay)
{
    VUnknownPointer<SpanUser> spans(new SpanUser);
    user = AddRefPointer<RecordingChannelSink>(spans.Get());
    OpenChannel(0x20000, 0x20000);
    std::string d = Framed(std::string(1, (char)103) + Word(1) + Word(100) + std::string(100, 'x'));
    Receive(d.substr(0, 40));
    ASSERT_TRUE(spans->target);
    VBasicBuffer* memory = spans->target;
    memory->AddRef();
    EXPECT_GT(memory->Release(), 1u);   // the channel holds it too
    channel->SetSink(nullptr);
    memory->AddRef();
    EXPECT_EQ(1u, memory->Release());   // now only the user
    Receive(d.substr(40));
    EXPECT_TRUE(spans->packets.empty());
    channel->Close(true);
    channel.Reset();
}

namespace {

// Rejects every packet the way a parser does, by throwing.
class ThrowingUser : public RecordingChannelSink {
public:
    void OnPacket(SSHPacket* packet) override
    {
        RecordingChannelSink::OnPacket(packet);
        throw SSHPacketError();
    }
};

int32_t References(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

}  // namespace

TEST_F(PacketChannelTest, ASinkThatThrowsLeavesEveryReferenceAsItWas)
{
    user.Reset();
    user = new ThrowingUser;
    OpenChannel(0x20000, 0x20000);
    int32_t channelBefore = References(channel);
    int32_t userBefore = References(static_cast<IChannelSink*>(user));
    EXPECT_THROW(Receive(Framed("alpha")), SSHPacketError);
    EXPECT_EQ(user->packets.size(), 1u);
    EXPECT_EQ(References(channel), channelBefore);
    EXPECT_EQ(References(static_cast<IChannelSink*>(user)), userBefore);
    // The channel still works after the throw.
    EXPECT_THROW(Receive(Framed("beta")), SSHPacketError);
    EXPECT_EQ(user->packets.size(), 2u);
}

TEST_F(PacketChannelTest, AcknowledgesOnceMoreThanAThirdOfTheWindowIsOwed)
{
    OpenChannel(0x40000000, 0x20000);
    // 357 913 941 is a third of the window: not yet.
    channel->NoteConsumed(357913941);
    EXPECT_TRUE(pump->Take().empty());
    channel->NoteConsumed(1);
    std::vector<Sent> out = pump->Take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Type(), SSH_MSG_CHANNEL_WINDOW_ADJUST);
    EXPECT_EQ(out[0].U32(), 77u);
    EXPECT_EQ(out[0].U32(), 357913942u);
}

TEST_F(PacketChannelTest, APacketLargerThanTheWindowGoesOutInPartsAndIsReportedSentOnce)
{
    OpenChannel(0x20000, 100);
    VUnknownPointer<Progress> progress(new Progress);
    std::string body(250, 'q');
    VUnknownPointer<SSHPacket> p(Request(body));
    channel->QueuePacket(p, progress);
    p.Reset();
    EXPECT_EQ(channel->GetQueuedBytes(), 154);
    std::vector<Sent> out = pump->Take();
    ASSERT_EQ(out.size(), 1u);
    out[0].U32();
    EXPECT_EQ(out[0].Str().size(), 100u);
    EXPECT_EQ(progress->sent, 0);
    Adjust(1000);
    out = pump->Take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(progress->sent, 1);
    EXPECT_EQ(channel->GetQueuedBytes(), 0);

    // A packet its progress refuses is dropped unsent.
    progress->send = false;
    p = Request("never");
    channel->QueuePacket(p, progress);
    p.Reset();
    EXPECT_TRUE(pump->Take().empty());
    EXPECT_EQ(channel->GetQueuedBytes(), 0);
}

// A progress may wait on a thread that queues on the same channel, and so
// takes the transport's lock: neither call may be made with it held. The
// packets still leave in the order they were queued.
TEST_F(PacketChannelTest, ProgressMayWaitOnAThreadThatQueuesMore)
{
    OpenChannel(0x20000, 0x20000);
    twtest::OtherThreadCalls other;
    auto queueFromOtherThread = [&](const std::string& body) {
        return other.Run([this, body] {
            VUnknownPointer<SSHPacket> p(Request(body));
            channel->QueuePacket(p, nullptr);
        });
    };
    VUnknownPointer<CallingProgress> progress(new CallingProgress);
    bool decided = false, sent = false;
    progress->onDecide = [&] { decided = queueFromOtherThread("while deciding"); };
    progress->onSent = [&] { sent = queueFromOtherThread("once sent"); };
    VUnknownPointer<SSHPacket> p(Request("first"));
    channel->QueuePacket(p, progress);
    p.Reset();
    progress->onDecide = nullptr;
    progress->onSent = nullptr;
    progress.Reset();
    EXPECT_TRUE(decided);
    EXPECT_TRUE(sent);
    std::string wire;
    for (Sent& s : pump->Take()) {
        s.U32();
        wire += s.Str();
    }
    EXPECT_EQ(wire, Framed("first") + Framed("while deciding") + Framed("once sent"));
    EXPECT_EQ(channel->GetQueuedBytes(), 0);
}

TEST_F(PacketChannelTest, AChannelClosedWhileAProgressDecidesDropsThePacket)
{
    OpenChannel(0x20000, 0x20000);
    VUnknownPointer<CallingProgress> progress(new CallingProgress);
    progress->onDecide = [this] {
        Msg close(SSH_MSG_CHANNEL_CLOSE);
        close.U32(channel->GetLocalChannelId());
        pump->Deliver(close);
    };
    VUnknownPointer<SSHPacket> p(Request("too late"));
    channel->QueuePacket(p, progress);
    p.Reset();
    progress->onDecide = nullptr;
    progress.Reset();
    EXPECT_EQ(channel->GetQueuedBytes(), 0);
    for (Sent& s : pump->Take())
        EXPECT_NE(s.Type(), SSH_MSG_CHANNEL_DATA);
    EXPECT_EQ(user->events.back(), "close");
}

TEST_F(PacketChannelTest, QueuedPacketsCarryTheirLengthAndArriveWhole)
{
    OpenChannel(0x20000, 30);
    VUnknownPointer<SSHPacket> p(Request(std::string(50, 'x')));
    channel->QueuePacket(p, nullptr);
    p.Reset();
    Adjust(100);
    std::string wire;
    for (Sent& s : pump->Take()) {
        EXPECT_EQ(s.Type(), SSH_MSG_CHANNEL_DATA);
        EXPECT_EQ(s.U32(), 77u);
        wire += s.Str();
    }
    EXPECT_EQ(wire, Framed(std::string(50, 'x')));
}

// A packet queued with room in front goes out as the channel data packet
// itself; what the window or the peer's packet size holds back moves to a
// packet of its own. The peer sees the same bytes as from a copy.
TEST_F(PacketChannelTest, PacketsWithRoomInFrontGoOutInPlace)
{
    struct Case {
        const char* name;
        uint32_t remoteWindow, remoteMax;
        size_t bodySize;
        bool secure;
        std::vector<size_t> pieces;   // data lengths, before and after a large adjust
    } cases[] = {
        {"fits at once", 0x20000, 0x8000, 100, false, {104}},
        {"beyond the peer's packet size", 0x20000, 0x8000, 32781, false, {32718, 67}},
        {"beyond the window until an adjust", 100, 0x8000, 250, true, {100, 154}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenChannel(0x20000, c.remoteWindow, c.remoteMax);
        pump->packetSecure.clear();
        std::string body(c.bodySize, 'p');
        for (size_t i = 0; i < body.size(); i++)
            body[i] = char('a' + i % 26);
        VUnknownPointer<SSHPacket> p(new SSHPacket(kChannelDataHeader + 4 + int32_t(body.size()), c.secure));
        p->SetLength(kChannelDataHeader);
        p->PutUInt32(0);
        p->PutRawBytes(body.data(), int32_t(body.size()));
        p->SetReadPosition(kChannelDataHeader);
        VUnknownPointer<Progress> progress(new Progress);
        channel->QueuePacket(p, progress);
        // The queued packet became the first CHANNEL_DATA packet.
        EXPECT_EQ(p->GetPointerAt(5)[0], SSH_MSG_CHANNEL_DATA);
        EXPECT_EQ(p->GetLength(), kChannelDataHeader + int32_t(c.pieces[0]));
        if (progress->sent == 0)
            Adjust(0x10000);
        EXPECT_EQ(progress->sent, 1);
        EXPECT_EQ(channel->GetQueuedBytes(), 0);
        std::vector<size_t> pieces;
        std::string wire = TakeData(&pieces);
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(wire, Framed(body));
        for (bool secure : pump->packetSecure)
            EXPECT_EQ(secure, c.secure);
        pump->packetSecure.clear();
        channel->Close(true);
        channel.Reset();
    }
}

// What a pass of the loop queues in small packets goes out when the pass
// ends, as few channel data messages as the window and the peer allow; a
// packet whose progress is asked goes at once, behind those before it. The
// transport writes all the pass sent, gathered or not, in one write.
TEST_F(PacketChannelTest, SmallPacketsOfOnePassShareMessagesWhenThePassEnds)
{
    struct Item {
        size_t size;
        bool secure, progress;
    };
    struct Case {
        const char* name;
        uint32_t remoteWindow;
        std::vector<Item> items;
        size_t sentInThePass;          // messages out before the pass ends
        std::vector<size_t> pieces;    // data lengths, before and after a large adjust
        std::vector<size_t> writes;    // messages of each write of the pass
        std::vector<bool> secret = {};    // of each message, where it matters
    } cases[] = {
        {"three requests", 0x20000, {{60, false, false}, {30, false, false}, {20, false, false}}, 0, {122}, {1}},
        {"a packet asked about goes at once with those before it", 0x20000,
         {{60, false, false}, {30, false, false}, {100, false, true}, {20, false, false}}, 2, {98, 104, 24}, {3}},
        {"a secret is not shared with plain bytes", 0x20000,
         {{60, false, false}, {40, true, false}, {40, true, false}, {20, false, false}}, 0, {64, 88, 24}, {3},
         {false, true, false}},
        {"beyond the window until an adjust", 50, {{60, false, false}, {30, false, false}}, 0, {50, 48}, {1}},
        {"a large one goes at once in a message of its own", 0x20000,
         {{30, false, false}, {5000, false, false}, {30, false, false}}, 2, {34, 5004, 34}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenChannel(0x20000, c.remoteWindow);
        pump->packetSecure.clear();
        pump->writes.clear();
        std::string expected;
        std::vector<bool> secrets;
        size_t sentInThePass = 99;
        std::vector<VUnknownPointer<Progress>> progress;
        bool ran = false;
        QTimer::singleShot(0, [&] {
            char fill = 'a';
            for (const Item& item : c.items) {
                std::string body(item.size, fill++);
                expected += Framed(body);
                VUnknownPointer<SSHPacket> p(
                    new SSHPacket(kChannelDataHeader + 4 + int32_t(body.size()) + kChannelDataSealRoom, item.secure));
                p->SetLength(kChannelDataHeader);
                p->PutUInt32(0);
                p->PutRawBytes(body.data(), int32_t(body.size()));
                p->SetReadPosition(kChannelDataHeader);
                VUnknownPointer<Progress> asked(item.progress ? new Progress : nullptr);
                channel->QueuePacket(p, asked);
                if (asked)
                    progress.push_back(asked);
            }
            sentInThePass = pump->sent.size();
            ran = true;
        });
        ASSERT_TRUE(twtest::PumpUntil([&] { return ran; })) << "the posted call never ran";
        twtest::UntilQueuedRan();
        EXPECT_EQ(sentInThePass, c.sentInThePass);
        EXPECT_EQ(pump->writes, c.writes);
        if (channel->GetQueuedBytes() != 0)
            Adjust(0x10000);
        EXPECT_EQ(channel->GetQueuedBytes(), 0);
        for (const VUnknownPointer<Progress>& asked : progress)
            EXPECT_EQ(asked->sent, 1);
        std::vector<size_t> pieces;
        std::string wire = TakeData(&pieces);
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(wire, expected);
        if (!c.secret.empty()) {
            EXPECT_EQ(pump->packetSecure, c.secret);
        }
        pump->packetSecure.clear();
        channel->Close(true);
        channel.Reset();
    }
}

// A thread outside the loop's pass sends at once, even while the loop's
// thread holds a flush of its own for the pass.
TEST_F(PacketChannelTest, AnotherThreadsSmallPacketIsNotLeftToTheLoopsPass)
{
    OpenChannel(0x20000, 0x20000);
    pump->writes.clear();
    twtest::OtherThreadCalls other;
    size_t sentAfterOther = 0;
    std::vector<size_t> writesAfterOther;
    bool ran = false, returned = false;
    QTimer::singleShot(0, [&] {
        VUnknownPointer<SSHPacket> mine(Request("held for the pass"));
        channel->QueuePacket(mine, nullptr);
        returned = other.Run([this] {
            VUnknownPointer<SSHPacket> p(Request("from a thread without a loop"));
            channel->QueuePacket(p, nullptr);
        });
        sentAfterOther = pump->sent.size();
        writesAfterOther = pump->writes;
        ran = true;
    });
    ASSERT_TRUE(twtest::PumpUntil([&] { return ran; })) << "the posted call never ran";
    twtest::UntilQueuedRan();
    EXPECT_TRUE(returned);
    // Both were out before the pass ended, the held one first, and written
    // by the other thread.
    EXPECT_EQ(sentAfterOther, 2u);
    EXPECT_EQ(writesAfterOther, (std::vector<size_t>{1, 1}));
    std::string wire;
    for (Sent& s : pump->Take()) {
        s.U32();
        wire += s.Str();
    }
    EXPECT_EQ(wire, Framed("held for the pass") + Framed("from a thread without a loop"));
}

TEST_F(PacketChannelTest, EofClosesOnlyAfterTheLastQueuedPacket)
{
    OpenChannel(0x20000, 10);
    VUnknownPointer<SSHPacket> p(Request(std::string(40, 'e')));
    channel->QueuePacket(p, nullptr);
    p.Reset();
    pump->Take();
    Msg eof(SSH_MSG_CHANNEL_EOF);
    eof.U32(channel->GetLocalChannelId());
    pump->Deliver(eof);
    EXPECT_TRUE(pump->Take().empty());
    Adjust(1000);
    std::vector<Sent> out = pump->Take();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].Type(), SSH_MSG_CHANNEL_DATA);
    EXPECT_EQ(out[1].Type(), SSH_MSG_CHANNEL_CLOSE);
}

TEST_F(PacketChannelTest, UserHearsTheChannelEventsAndSendDataIsRefused)
{
    OpenChannel(0x20000, 1000);
    EXPECT_EQ(channel->SendData("abc", 3), 0u);
    Msg request(SSH_MSG_CHANNEL_REQUEST);
    request.U32(channel->GetLocalChannelId()).Str("exit-status").Bool(false).U32(0);
    pump->Deliver(request);
    Msg close(SSH_MSG_CHANNEL_CLOSE);
    close.U32(channel->GetLocalChannelId());
    pump->Deliver(close);
    EXPECT_EQ(user->events, (std::vector<std::string>{"confirmed", "request exit-status", "close"}));
    EXPECT_TRUE(channel->IsClosing());
    EXPECT_STREQ(dynamic_cast<IChannelSink*>(channel.Get())->GetTargetName(), "");
}

}  // namespace
