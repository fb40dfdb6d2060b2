// The connection service and the channel processor over a scripted
// transport: ids, routing, opens from both sides, flow control, closing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ssh/channels/channel_processor.h"
#include "ssh/channels/connection_service.h"
#include "ssh/forwarding/forwarding_interfaces.h"
#include "fake_packet_pump.h"
#include "forwarding/forwarding_test_support.h"
#include "recording_channel_sink.h"

using namespace SSH2;
using sshtest::FakePacketPump;
using sshtest::Msg;
using sshtest::RecordingChannelSink;
using sshtest::Sent;

namespace {

// Puts a connection service on a scripted packet pump. Tests play the peer by building a Msg and
// handing it to Deliver, and read what the service sent with Take, which also empties the list.
// Sinks and processors are kept in the fixture's vectors, so the raw pointers that NewSink and
// Open return stay valid until TearDown.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pump = new FakePacketPump;
        service = CreateConnectionService(pump);
        // Connects the two directions: the service sends through the pump, and the pump passes
        // delivered messages to the service.
        pump->SetService(service);
    }
    void TearDown() override
    {
        // As the transport does when it goes: the table lets go.
        service->OnTransportClosed(nullptr);
        sinks.clear();
        processors.clear();
        service.Reset();
        // The pump was given the service in SetUp; that link is undone before the pump itself is
        // released.
        pump->SetService(nullptr);
        pump.Reset();
    }

    // The vector owns the sink and the caller gets a plain pointer. Growth of the vector moves the
    // smart pointers but not the sinks, so earlier results remain usable.
    RecordingChannelSink* NewSink()
    {
        sinks.emplace_back(new RecordingChannelSink);
        return sinks.back();
    }

    // Our open, answered by the peer with `remoteId`.
    IChannelProcessor* Open(RecordingChannelSink* sink, uint32_t window = 0x20000, uint32_t remoteId = 100,
                            uint32_t remoteWindow = 0x100000, uint32_t remoteMax = 0x8000, bool confirm = true)
    {
        IChannelProcessor* p = CreateChannelProcessor(pump);
        processors.emplace_back(p);
        p->SetSink(sink);
        // Gives the sink a way back to its channel, which it needs to close it in answer to the
        // peer's close.
        sink->channel = p;
        p->SendPacket(p->Open("session", window, 0x8000));
        // Without the confirmation the channel stays in its opening state, which the tests of
        // early closes, refusals and transport loss start from.
        if (confirm) {
            Msg m(SSH_MSG_CHANNEL_OPEN_CONFIRMATION);
            // Addressed by our number, followed by the peer's own number, the window it grants us
            // and the largest packet it takes.
            m.U32(p->GetLocalChannelId()).U32(remoteId).U32(remoteWindow).U32(remoteMax);
            EXPECT_TRUE(pump->Deliver(m));
        }
        // Throws away the open message, so the next Take shows just what the test itself caused.
        pump->Take();
        return p;
    }

    // The peer addresses a channel by the number this side gave it, hence the local id.
    void PeerClose(uint32_t localId)
    {
        Msg m(SSH_MSG_CHANNEL_CLOSE);
        m.U32(localId);
        pump->Deliver(m);
    }

    VUnknownPointer<FakePacketPump> pump;
    VUnknownPointer<ConnectionService> service;
    std::vector<VUnknownPointer<RecordingChannelSink>> sinks;
    std::vector<VUnknownPointer<IChannelProcessor>> processors;
};

TEST_F(ConnectionTest, IdsStartAtZeroAndOnlyCleanlyClosedIdsAreReused)
{
    IChannelProcessor* first = Open(NewSink());
    IChannelProcessor* second = Open(NewSink());
    EXPECT_EQ(first->GetLocalChannelId(), 0u);
    EXPECT_EQ(second->GetLocalChannelId(), 1u);

    // Channel 0 closes on both sides: its id is free again.
    first->Close(false);
    // The id is released once both closes have passed: ours was sent by the line above and the
    // peer's arrives here.
    PeerClose(0);
    EXPECT_FALSE(service->HasChannel(0));
    IChannelProcessor* third = Open(NewSink());
    EXPECT_EQ(third->GetLocalChannelId(), 0u);

    // Channel 1 is dropped while the peer can still address it: retired.
    second->Close(true);
    // Id 0 is in use by the third channel and id 1 is retired, so the next one is 2. Reusing 1
    // would let the peer's late messages for the old channel land in the new one.
    IChannelProcessor* fourth = Open(NewSink());
    EXPECT_EQ(fourth->GetLocalChannelId(), 2u);
    Msg late(SSH_MSG_CHANNEL_DATA);
    late.U32(1).Str("late");
    // Data for a retired id is swallowed: the message counts as handled and the connection stays
    // up.
    EXPECT_TRUE(pump->Deliver(late));
    EXPECT_TRUE(pump->disconnects.empty());
}

TEST_F(ConnectionTest, DataForAChannelThatNeverExistedDisconnects)
{
    // Hands out ids 0 to 2, so 7 was never in use. That separates this case from a retired id,
    // whose late data is tolerated.
    for (int i = 0; i < 3; i++)
        Open(NewSink());
    Msg m(SSH_MSG_CHANNEL_DATA);
    m.U32(7).Str("x");
    EXPECT_TRUE(pump->Deliver(m));
    ASSERT_EQ(pump->disconnects.size(), 1u);
    // Reason 2 is the SSH protocol error.
    EXPECT_EQ(pump->disconnects[0].reason, 2u);
    EXPECT_EQ(pump->disconnects[0].code, 0xE110003Bu);
    EXPECT_EQ(pump->disconnects[0].text, "Received packet for invalid channel 7.\n");

    // One byte where the four-byte channel number belongs. A message that cannot be read gives
    // another code than one that names an unknown channel.
    Msg shortOne(SSH_MSG_CHANNEL_EOF);
    shortOne.Byte(0);
    pump->Deliver(shortOne);
    ASSERT_EQ(pump->disconnects.size(), 2u);
    EXPECT_EQ(pump->disconnects[1].code, 0xE1100037u);
}

// Factory for channels the peer opens: the new sink is set on the channel and also returned. It
// neither confirms nor refuses, so the service sends no answer on its behalf.
IChannelSink* RecorderFactory(ITransportSink*, IPacketPump*, IChannel* channel)
{
    auto* sink = new RecordingChannelSink;
    channel->SetSink(sink);
    return sink;
}

// A sink that holds its channel, as the forwarding channels do.
class HoldingSink : public RecordingChannelSink {
public:
    HoldingSink() { alive++; }
    ~HoldingSink() override { alive--; }
    VUnknownPointer<IChannel> held;
    // Number of sinks in existence, raised and lowered by the constructor and destructor, so a
    // test can tell whether one was left behind.
    static int alive;
};
int HoldingSink::alive = 0;

IChannelSink* HoldingFactory(ITransportSink*, IPacketPump*, IChannel* channel)
{
    auto* sink = new HoldingSink;
    // The extra reference keeps the channel alive as long as the sink lives, while the channel is
    // given the sink in turn. Whoever abandons such an open has to part the two, or both would
    // stay.
    sink->held = AddRefPointer(channel);
    channel->SetSink(sink);
    return sink;
}

TEST_F(ConnectionTest, AMalformedPeerOpenDisconnectsAndFreesItsChannel)
{
    service->RegisterChannelType("forwarded-tcpip", HoldingFactory);
    Msg m(SSH_MSG_CHANNEL_OPEN);
    // A single byte stands where the peer's channel number, window and packet size should follow,
    // twelve bytes in all. The type can still be read, so the open is malformed after a registered
    // type has been recognised.
    m.Str("forwarded-tcpip").Byte(0);
    EXPECT_TRUE(pump->Deliver(m));
    ASSERT_EQ(pump->disconnects.size(), 1u);
    // No sink may survive the failed open, even though HoldingFactory makes each one hold its
    // channel.
    EXPECT_EQ(HoldingSink::alive, 0);
}

TEST_F(ConnectionTest, PeerOpensAreRoutedByTypeAndRefusedWithTheirReasons)
{
    // The closing case has to come last, because Stop is not undone between cases. It uses the
    // registered type x11, so the refusal can be put down to the closing alone.
    struct Case {
        const char* type;
        bool closing;
        uint32_t reason;
        const char* text;
    } cases[] = {
        {"x11", false, 0, nullptr},
        {"forwarded-tcpip", false, 3,
         "Rejecting channel open request for unknown or\nunsupported channel type forwarded-tcpip."},
        {"x11", true, 1, "The operation could not be completed because the connection is closing."},
    };
    service->RegisterChannelType("x11", RecorderFactory);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        if (c.closing) {
            // Stop is expected to finish at once, although the x11 open of the first case was
            // neither confirmed nor refused by its sink.
            EXPECT_TRUE(service->Stop());
        }
        Msg m(SSH_MSG_CHANNEL_OPEN);
        m.Str(c.type).U32(42).U32(1000).U32(0x8000);
        EXPECT_TRUE(pump->Deliver(m));
        std::vector<Sent> out = pump->Take();
        if (!c.reason) {
            // Answering an accepted open is the sink's business, and the recorder sends nothing.
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].Type(), SSH_MSG_CHANNEL_OPEN_FAILURE);
        // Each read moves on through the message, so these checks must follow the order of the
        // fields: channel number, reason, description, language. The number is 42, the peer's own,
        // as the refused open has no other that the peer knows.
        EXPECT_EQ(out[0].U32(), 42u);
        EXPECT_EQ(out[0].U32(), c.reason);
        // Description and language go out even to a peer not known to
        // send them itself.
        EXPECT_EQ(out[0].Str(), c.text);
        EXPECT_EQ(out[0].Str(), "en");
        EXPECT_TRUE(out[0].AtEnd());
    }
}

TEST_F(ConnectionTest, GlobalRequestsAreRefusedOnlyWhenAReplyIsWanted)
{
    for (bool wantReply : {true, false}) {
        Msg m(SSH_MSG_GLOBAL_REQUEST);
        // The trailing number stands for data that belongs to the request. The service refuses the
        // request whether or not it knows what follows the reply flag.
        m.Str("keepalive@openssh.com").Bool(wantReply).U32(5);
        EXPECT_TRUE(pump->Deliver(m));
        std::vector<Sent> out = pump->Take();
        // Replies to global requests carry no id and are matched by order alone. An answer nobody
        // asked for would be taken for the answer to another request.
        ASSERT_EQ(out.size(), wantReply ? 1u : 0u);
        if (wantReply) {
            EXPECT_EQ(out[0].Type(), SSH_MSG_REQUEST_FAILURE);
            EXPECT_TRUE(out[0].AtEnd());
        }
    }
    // A late authentication message is swallowed quietly.
    Msg late(52);
    late.Str("leftover");
    EXPECT_TRUE(pump->Deliver(late));
    EXPECT_TRUE(pump->Take().empty());
    EXPECT_TRUE(pump->disconnects.empty());
}

// Writes down each reply with the context number given when the request was sent, so "no 1" means
// that the request with context 1 failed.
class ReplyRecorder : public VUnknown<IGlobalResponseSink> {
public:
    void OnSuccess(SSHPacket*, uint32_t context) override { replies.push_back("ok " + std::to_string(context)); }
    void OnFailure(SSHPacket*, uint32_t context) override { replies.push_back("no " + std::to_string(context)); }
    std::vector<std::string> replies;
};

TEST_F(ConnectionTest, RepliesGoToRequestersInOrderAndWaitingOnesHoldTheClose)
{
    VUnknownPointer<ReplyRecorder> a(new ReplyRecorder);
    VUnknownPointer<ReplyRecorder> b(new ReplyRecorder);
    // Sends two requests, a's before b's. The order matters, since replies are handed out first
    // come, first served.
    for (auto [r, context] : {std::pair<ReplyRecorder*, uint32_t>{a, 1}, {b, 2}}) {
        SSHPacket* p = new SSHPacket(64, false);
        p->BeginMessage(SSH_MSG_GLOBAL_REQUEST);
        service->SendGlobalRequest(p, r, context);
    }
    // Two replies are still due, so the service cannot stop yet. The first reply leaves one
    // waiting and the count at 0; the second completes the stop.
    EXPECT_FALSE(service->Stop());
    Msg fail(SSH_MSG_REQUEST_FAILURE);
    pump->Deliver(fail);
    EXPECT_EQ(pump->stopped, 0);
    Msg ok(SSH_MSG_REQUEST_SUCCESS);
    pump->Deliver(ok);
    EXPECT_EQ(a->replies, std::vector<std::string>{"no 1"});
    EXPECT_EQ(b->replies, std::vector<std::string>{"ok 2"});
    EXPECT_EQ(pump->stopped, 1);
    // Nobody waits any more: a stray reply is ignored.
    Msg stray(SSH_MSG_REQUEST_SUCCESS);
    // With the queue of requesters empty the reply has no receiver. It still counts as handled.
    EXPECT_TRUE(pump->Deliver(stray));
    a.Reset();
}

TEST_F(ConnectionTest, StopClosesOpenChannelsAndFinishesAfterTheLastClose)
{
    RecordingChannelSink* sink = NewSink();
    sink->closeOnClose = true;
    IChannelProcessor* p = Open(sink);
    // False means the stop is still under way: the open channel has been sent its close and the
    // peer's close is awaited.
    EXPECT_FALSE(service->Stop());
    std::vector<Sent> out = pump->Take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Type(), SSH_MSG_CHANNEL_CLOSE);
    EXPECT_EQ(pump->stopped, 0);
    PeerClose(p->GetLocalChannelId());
    // The peer's close was the last thing outstanding, so the service now reports to the pump that
    // it has stopped.
    EXPECT_EQ(pump->stopped, 1);
}

TEST_F(ConnectionTest, SendDataIsCutToTheWindowAndThePeersPacketSize)
{
    IChannelProcessor* p = Open(NewSink(), 0x20000, 9, 40000, 32768);
    std::string data(100000, 'd');
    // The result is how many bytes were taken. Of the 100000 offered, the peer's window allows
    // 40000; the rest stays with the caller.
    EXPECT_EQ(p->SendData(data.data(), (uint32_t)data.size()), 40000u);
    std::vector<Sent> out = pump->Take();
    ASSERT_EQ(out.size(), 2u);
    // Each packet carries at most 50 bytes less than the peer's limit: 32768 - 50 = 32718. The
    // second takes what is left of the window, 40000 - 32718 = 7282.
    size_t sizes[] = {32718, 7282};
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(out[i].Type(), SSH_MSG_CHANNEL_DATA);
        EXPECT_EQ(out[i].U32(), 9u);
        EXPECT_EQ(out[i].Str().size(), sizes[i]);
    }
    // The window is used up, so nothing is taken and nothing is queued for later.
    EXPECT_EQ(p->SendData("x", 1), 0u);
    Msg adjust(SSH_MSG_CHANNEL_WINDOW_ADJUST);
    adjust.U32(p->GetLocalChannelId()).U32(10);
    pump->Deliver(adjust);
    // The adjustment is added to what is left, here 0 + 10, and the sink is told that it can send
    // again.
    EXPECT_EQ(p->GetRemoteWindow(), 10u);
    EXPECT_EQ(sinks[0]->events.back(), "window");

    // Type 0 is plain data; a failure without a wanted reply sends nothing.
    p->SendExtendedData(0, "ab", 2);
    p->SendFailure(false);
    out = pump->Take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Type(), SSH_MSG_CHANNEL_DATA);
}

TEST_F(ConnectionTest, DataBeyondTheLocalWindowIsTruncatedAndReported)
{
    class Owner : public VUnknown<ITransportSink> {
    public:
        void OnConnected() override {}
        void OnDisconnected(IReportMessageParams*, int) override {}
        void OnMessage(IReportMessageParams* m, int flags) override
        {
            codes.push_back(m->GetCode());
            // The parameter hides the member of the same name, so the member has to be reached
            // through this.
            this->flags = flags;
        }
        void OnStateChange(int) override {}
        std::vector<uint32_t> codes;
        int flags = 0;
    } owner;
    pump->transportSink = &owner;
    RecordingChannelSink* sink = NewSink();
    IChannelProcessor* p = Open(sink, 600);
    Msg m(SSH_MSG_CHANNEL_DATA);
    m.U32(p->GetLocalChannelId()).Str(std::string(1000, 'z'));
    pump->Deliver(m);
    // 1000 bytes arrive for a window of 600: the sink gets the first 600, the other 400 are
    // dropped, and the window ends at 0. The owner is told with a message and the connection goes
    // on.
    EXPECT_EQ(sink->data.size(), 600u);
    EXPECT_EQ(p->GetLocalWindow(), 0u);
    EXPECT_EQ(owner.codes, std::vector<uint32_t>{0xA1100017});
    EXPECT_EQ(owner.flags, 3);
    EXPECT_TRUE(pump->HasLine("RECV[0]: Data overflowed channel window: dropped 400 bytes of channel data"));
    // The owner lives on this function's stack, while the pump lasts until TearDown. The pointer
    // has to be cleared before the test body ends.
    pump->transportSink = nullptr;
}

TEST_F(ConnectionTest, CloseWhileOpeningIsSentRightAfterTheConfirmation)
{
    RecordingChannelSink* sink = NewSink();
    IChannelProcessor* p = Open(sink, 0x20000, 5, 1000, 0x8000, false);
    p->Close(false);
    // A close must name the peer's channel number, which is not known before the confirmation.
    // Until then the request to close is only remembered.
    EXPECT_TRUE(pump->Take().empty());
    Msg m(SSH_MSG_CHANNEL_OPEN_CONFIRMATION);
    m.U32(p->GetLocalChannelId()).U32(5).U32(1000).U32(0x8000);
    pump->Deliver(m);
    // The sink still hears of the confirmation, although the close had already been asked for.
    EXPECT_EQ(sink->events, std::vector<std::string>{"confirmed"});
    std::vector<Sent> out = pump->Take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Type(), SSH_MSG_CHANNEL_CLOSE);
    // Number 5 was learned from the confirmation just delivered.
    EXPECT_EQ(out[0].U32(), 5u);
}

TEST_F(ConnectionTest, OpenFailuresMapReasonsAndDefaultTheirTexts)
{
    // Reasons 1, 3 and 4 have codes of their own. Any other tried here, 7 and 2, gets the general
    // 0xE110004C.
    struct Case {
        uint32_t reason;
        bool withText;
        uint32_t code;
        const char* text;
    } cases[] = {
        {1, true, 0xE110004B, "no way"},
        {3, true, 0xE110004D, "no way"},
        {4, true, 0xE110004E, "no way"},
        {7, true, 0xE110004C, "no way"},
        {2, false, 0xE110004C, "No server detail available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        RecordingChannelSink* sink = NewSink();
        IChannelProcessor* p = Open(sink, 0x20000, 5, 1000, 0x8000, false);
        Msg m(SSH_MSG_CHANNEL_OPEN_FAILURE);
        m.U32(p->GetLocalChannelId()).U32(c.reason);
        // The message may end right after the reason. The sink then gets a default text and the
        // language "en" in place of the missing fields.
        if (c.withText)
            m.Str(c.text).Str("en");
        pump->Deliver(m);
        EXPECT_EQ(sink->failureCode, c.code);
        EXPECT_EQ(sink->failureText, c.text);
        EXPECT_EQ(sink->failureLanguage, "en");
        // A refused id is free for the next channel.
        EXPECT_FALSE(service->HasChannel(p->GetLocalChannelId()));
    }
    EXPECT_TRUE(pump->disconnects.empty());
}

TEST_F(ConnectionTest, OpenFailureForAnOpenChannelDisconnectsAndLeavesTheChannel)
{
    RecordingChannelSink* sink = NewSink();
    IChannelProcessor* p = Open(sink);
    Msg m(SSH_MSG_CHANNEL_OPEN_FAILURE);
    // A refusal fits only a channel that is still opening. This one is confirmed, so the message
    // breaks the protocol whatever reason it gives.
    m.U32(p->GetLocalChannelId()).U32(2).Str("late").Str("en");
    pump->Deliver(m);
    ASSERT_EQ(pump->disconnects.size(), 1u);
    EXPECT_EQ(pump->disconnects[0].code, 0xE1100037u);
    // Still 0: the sink is not told of a failure, and the channel stays in the table and open.
    EXPECT_EQ(sink->failureCode, 0u);
    EXPECT_TRUE(service->HasChannel(p->GetLocalChannelId()));
    EXPECT_TRUE(p->IsOpen());
}

TEST_F(ConnectionTest, PeerCloseReachesTheSinkWhichClosesAndFreesTheId)
{
    RecordingChannelSink* sink = NewSink();
    sink->closeOnClose = true;
    IChannelProcessor* p = Open(sink);
    PeerClose(p->GetLocalChannelId());
    EXPECT_EQ(sink->events.back(), "close");
    EXPECT_EQ(sink->closeCode, 0u);
    std::vector<Sent> out = pump->Take();
    // One close goes out, sent by the sink in answer to the peer's. With both closes done, id 0 is
    // free for the open below.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Type(), SSH_MSG_CHANNEL_CLOSE);
    EXPECT_EQ(Open(NewSink())->GetLocalChannelId(), 0u);
}

TEST_F(ConnectionTest, TransportDownEndsOpeningAndOpenChannels)
{
    // Code 0 is an orderly end and the other a failure. An open channel is closed with a different
    // code for each, while a channel still opening gets the same open failure both times.
    for (uint32_t code : {0u, 0xE1100030u}) {
        SCOPED_TRACE(code);
        RecordingChannelSink* open = NewSink();
        RecordingChannelSink* opening = NewSink();
        Open(open);
        Open(opening, 0x20000, 5, 1000, 0x8000, false);
        VReportMessageParams reason(code);
        service->OnTransportClosed(&reason);
        EXPECT_EQ(open->closeCode, code ? 0xE1100050u : 0xE110004Fu);
        EXPECT_EQ(opening->failureCode, 0xE110004Cu);
        EXPECT_FALSE(service->HasChannel(0));
    }
}

// A user that opens again from its close (an SCP listing after a failed
// command) hears of the end too, instead of waiting for good.
TEST_F(ConnectionTest, AChannelOpenedWhileTheTransportGoesDownIsEndedToo)
{
    RecordingChannelSink* first = NewSink();
    RecordingChannelSink* late = NewSink();
    Open(first);
    // Runs inside OnTransportClosed, while the service is ending its channels, and adds a new one
    // to the table at that moment. The open is left unconfirmed, so its sink has to hear a failure
    // and not a close.
    first->onClose = [&] { Open(late, 0x20000, 6, 1000, 0x8000, false); };
    VReportMessageParams reason(0xE1100030u);
    service->OnTransportClosed(&reason);
    EXPECT_EQ(first->closeCode, 0xE1100050u);
    EXPECT_EQ(late->failureCode, 0xE110004Cu);
    EXPECT_FALSE(service->HasChannel(0));
    // Both ids are checked, so that neither the first channel nor the one opened during the
    // shutdown stays in the table.
    EXPECT_FALSE(service->HasChannel(1));
}

TEST_F(ConnectionTest, RequestsEofAndRepliesReachTheSink)
{
    RecordingChannelSink* sink = NewSink();
    IChannelProcessor* p = Open(sink);
    uint32_t id = p->GetLocalChannelId();
    Msg request(SSH_MSG_CHANNEL_REQUEST);
    request.U32(id).Str("exit-status").Bool(false).U32(3);
    Msg success(SSH_MSG_CHANNEL_SUCCESS), failure(SSH_MSG_CHANNEL_FAILURE), eof(SSH_MSG_CHANNEL_EOF);
    success.U32(id);
    failure.U32(id);
    eof.U32(id);
    Msg ext(SSH_MSG_CHANNEL_EXTENDED_DATA);
    ext.U32(id).U32(1).Str("err");
    // Delivered in the order in which the events are expected below; extended data of type 1 is
    // the remote stderr.
    for (Msg* m : {&request, &success, &failure, &ext, &eof})
        EXPECT_TRUE(pump->Deliver(*m));
    EXPECT_EQ(sink->events, (std::vector<std::string>{"confirmed", "request exit-status", "request-success",
                                                       "request-failure", "extended 1", "eof"}));
    EXPECT_EQ(sink->extended, "err");
    p->SendEof();
    p->SendEof();
    // The second SendEof sends nothing, as the end of data is announced once per channel.
    EXPECT_EQ(pump->Take().size(), 1u);
}

// The transport's sink of an application connection: it hands the
// channel-type factories the forwarding settings.
class ForwardingOwner : public VUnknown<ITransportSink> {
public:
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        // The forwarding settings live in a separate object, so the query is answered with that
        // object and not with the owner. Other interfaces go to the base class.
        if (iid == IID_IPortForwardManagerSource)
            return AnswerQueryInterface(source.Get(), static_cast<IPortForwardManagerSource*>(source.Get()), out);
        return VUnknown<ITransportSink>::QueryInterface(iid, out);
    }
    void OnConnected() override {}
    void OnDisconnected(IReportMessageParams*, int) override {}
    void OnMessage(IReportMessageParams*, int) override {}
    void OnStateChange(int) override {}
    VUnknownPointer<sshtest::ForwardingSource> source{new sshtest::ForwardingSource};
};

// Agent and X11 forwarding enabled in the settings are not enough: a peer
// may open those channels only after a session channel asked for them.
TEST_F(ConnectionTest, AgentAndX11OpensWaitForThisSidesRequest)
{
    VUnknownPointer<sshtest::TestForwardingConfig> config(new sshtest::TestForwardingConfig);
    VUnknownPointer<sshtest::RecordingForwardClient> client(new sshtest::RecordingForwardClient);
    VUnknownPointer<IPortForwardManager> manager(CreatePortForwardManager(pump, config.Get(), client.Get()));
    VUnknownPointer<sshtest::TestX11Config> x11(new sshtest::TestX11Config);
    VUnknownPointer<ForwardingOwner> owner(new ForwardingOwner);
    owner->source->manager = manager.Get();
    owner->source->agent = true;
    owner->source->x11 = x11.Get();
    // The factories get the transport's sink and ask it for the settings, so the owner must be in
    // place before the first open is delivered.
    pump->transportSink = owner.Get();
    service->RegisterChannelType(kAgentChannelType, CreateAgentChannel);
    service->RegisterChannelType("x11", CreateX11Channel);
    const char* agentSocket = getenv("SSH_AUTH_SOCK");
    // Copied before the variable is removed, as the pointer from getenv need not stay valid after
    // that. With no socket named, the test cannot reach an agent that happens to run on this
    // machine.
    std::string savedSocket = agentSocket ? agentSocket : "";
    unsetenv("SSH_AUTH_SOCK");

    // The open-failure reason the peer's open gets; 0 for none.
    uint32_t next = 50;
    // Delivers an open of the given type under a fresh channel number and looks through everything
    // sent for a refusal. Other messages are passed over.
    auto reasonFor = [&](const char* type) -> uint32_t {
        Msg m(SSH_MSG_CHANNEL_OPEN);
        m.Str(type).U32(next++).U32(1000).U32(0x8000);
        // An x11 open carries the address and port of its originator after the common fields.
        if (!strcmp(type, "x11"))
            m.Str("127.0.0.1").U32(40000);
        EXPECT_TRUE(pump->Deliver(m));
        for (Sent& sent : pump->Take())
            if (sent.Type() == SSH_MSG_CHANNEL_OPEN_FAILURE) {
                // Skips the channel number; the reason comes next.
                sent.U32();
                return sent.U32();
            }
        return 0;
    };
    // Both kinds are enabled in the settings and have factories, yet they are refused as if the
    // type were unknown, since no session has asked for them.
    EXPECT_EQ(reasonFor(kAgentChannelType), SSH_OPEN_UNKNOWN_CHANNEL_TYPE);
    EXPECT_EQ(reasonFor("x11"), SSH_OPEN_UNKNOWN_CHANNEL_TYPE);
    // Records what a session channel's own request would record. The refusal changes from unknown
    // type to failed connect, which shows that the open got past the check.
    service->NoteForwardingRequest(ConnectionService::kRequestedAgent);
    // Asked for: the open reaches the agent, of which there is none here.
    EXPECT_EQ(reasonFor(kAgentChannelType), SSH_OPEN_CONNECT_FAILED);
    EXPECT_EQ(reasonFor("x11"), SSH_OPEN_UNKNOWN_CHANNEL_TYPE) << "asking for the agent allows no X11";

    if (!savedSocket.empty())
        setenv("SSH_AUTH_SOCK", savedSocket.c_str(), 1);
    // Taken out of the settings and stopped while the pump still exists, as the manager was
    // created on it. The pump's pointer to the owner is cleared before the owner is released at
    // the end of the test.
    owner->source->manager = nullptr;
    manager->StopLocalForwards();
    pump->transportSink = nullptr;
}

}  // namespace
