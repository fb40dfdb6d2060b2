/*
 * Runs the select-based socket against live loopback peers and checks which callbacks reach its
 * sink, in what order and with what cookie and status. The fixture pairs a fresh socket with a
 * recording sink; a test makes its requests, pumps with WaitFor or PumpUntil, then compares the
 * recorded events. A check made straight after a call, with no pumping between, shows that the
 * callback came inside that call. The cookie given to a request comes back in its event, which is
 * how completions are matched to requests and their order is proved.
 */
#include "net/select_socket.h"

#include <gtest/gtest.h>

#include <errno.h>

#include "foundation/addresses/address_factory.h"
#include "net/net_status.h"
#include "net_test_util.h"
#include "support/socat_peer.h"
#include "support/started_program.h"

using nettest::BufferOf;
using nettest::RecordingSink;

namespace {

class SelectSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        nettest::StartRuntime();
        socket = NewSelectSocket();
        sink = new RecordingSink();
        socket->SetSink(sink);
    }
    void TearDown() override
    {
        // Close completes whatever is still queued into the sink, so it runs while the fixture
        // still holds its sink reference. Dropping the sink first would leave those last callbacks
        // relying on the socket's own hold.
        socket->Close();
        socket.Reset();
        sink.Reset();
    }
    void QueueRead(uint32_t cookie, uint32_t size = 65536)
    {
        // The local reference ends with this method while the read completes later, so from then
        // on the buffer lives by the socket's hold on it.
        VUnknownPointer<IBuffer> b(new VBasicBuffer(size));
        socket->Read(cookie, b);
    }
    VUnknownPointer<VSelectSocket> socket;
    VUnknownPointer<RecordingSink> sink;
};

// Each host gets its own socket and sink, so a case starts with no events or received bytes left
// from the one before.
TEST_F(SelectSocketTest, EchoByAddressAndName)
{
    twtest::SocatPeer socat;
    TW_START_PEER_OR_SKIP(socat);
    nettest::LocalServer v6("::1");
    struct Case {
        const char* host;
        uint16_t port;
    };
    std::vector<Case> cases = {{"127.0.0.1", uint16_t(socat.port())}, {"localhost", uint16_t(socat.port())}};
    // A machine without IPv6 loopback cannot run this server, and then the case is left out rather
    // than failed.
    if (v6.ok())
        cases.push_back({"::1", v6.port});
    for (const Case& c : cases) {
        VUnknownPointer<VSelectSocket> s(NewSelectSocket());
        VUnknownPointer<RecordingSink> r(new RecordingSink());
        s->SetSink(r);
        s->ConnectToHost(5, c.host, c.port, nullptr);
        ASSERT_TRUE(r->WaitFor("connect")) << c.host;
        ASSERT_EQ(0u, r->ConnectStatus()) << c.host;
        EXPECT_EQ(5u, r->First("connect")->cookie);
        VUnknownPointer<IBuffer> out(BufferOf(std::string("hello ") + c.host));
        s->Write(1, out);
        out.Reset();
        r->onRead = [&](uint32_t, uint32_t status, IBuffer* b) {
            if (status == 0 && b->GetDataLength() > 0 && r->received.size() < 6 + strlen(c.host)) {
                VUnknownPointer<IBuffer> more(new VBasicBuffer(100));
                s->Read(2, more);
            }
        };
        VUnknownPointer<IBuffer> in(new VBasicBuffer(100));
        s->Read(2, in);
        in.Reset();
        EXPECT_TRUE(twtest::PumpUntil([&] { return r->received.size() >= 6 + strlen(c.host); })) << c.host;
        EXPECT_EQ(std::string("hello ") + c.host, r->received);
        // The handler captures loop locals by reference, and Close completes queued reads through
        // the sink, so it is removed before the socket is closed.
        r->onRead = nullptr;
        s->Close();
        s.Reset();
    }
}

// Sizes set before the descriptor exists (a connection by address makes it
// in the connect, one by name after the look-up) reach the connection.
TEST_F(SelectSocketTest, BufferSizesSetBeforeTheDescriptorTakeEffect)
{
    twtest::SocatPeer socat;
    TW_START_PEER_OR_SKIP(socat);
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        VUnknownPointer<VSelectSocket> s(NewSelectSocket());
        VUnknownPointer<RecordingSink> r(new RecordingSink());
        s->SetSink(r);
        // The two sizes differ so that one option applied in place of the other would show: the
        // checks below expect 100000 for receive and 120000 for send.
        int32_t receive = 50000, send = 60000;
        EXPECT_EQ(0u, s->SetOption(SO_RCVBUF, &receive, sizeof receive, SOL_SOCKET));
        EXPECT_EQ(0u, s->SetOption(SO_SNDBUF, &send, sizeof send, SOL_SOCKET));
        s->ConnectToHost(1, host, uint16_t(socat.port()), nullptr);
        ASSERT_TRUE(r->WaitFor("connect"));
        ASSERT_EQ(0u, r->ConnectStatus());
        // The kernel reports twice what was set, its bookkeeping included.
        for (std::pair<int, int32_t> option : {std::make_pair(SO_RCVBUF, receive), std::make_pair(SO_SNDBUF, send)}) {
            // Starting from zero, the doubled size can only come from GetOption filling it in.
            int32_t value = 0;
            socklen_t length = sizeof value;
            ASSERT_EQ(0u, s->GetOption(option.first, &value, &length, SOL_SOCKET));
            EXPECT_EQ(2 * option.second, value) << (option.first == SO_RCVBUF ? "receive" : "send");
        }
        s->Close();
    }
}

// Queues 64 blocks of 65543 bytes, 4194752 in all, without waiting for any to finish, then reads
// the echo back. The bytes must return in order and the write reports must follow the order of the
// calls.
TEST_F(SelectSocketTest, MegabytesOfQueuedWritesComeBackInOrder)
{
    // socat's PIPE echo stalls when both directions are full, so the echo
    // runs in this process here.
    nettest::LocalServer echo("127.0.0.1");
    ASSERT_TRUE(echo.ok());
    socket->ConnectToHost(0, "127.0.0.1", echo.port, nullptr);
    ASSERT_TRUE(sink->WaitFor("connect"));
    ASSERT_EQ(0u, sink->ConnectStatus());
    const int kWrites = 64;
    const uint32_t kSize = 65536 + 7;  // not a multiple of anything the kernel likes
    std::string sent;
    for (int i = 0; i < kWrites; i++) {
        // The letter repeats every 26 blocks, so blocks 0 and 26 are both filled with 'A'. Writing
        // the block number over every 997th byte keeps them distinct, and a swap of the two would
        // still fail the comparison.
        std::string block(kSize, char('A' + i % 26));
        for (uint32_t j = 0; j < kSize; j += 997)
            block[j] = char(i);
        sent += block;
        VUnknownPointer<IBuffer> b(BufferOf(block));
        socket->Write(uint32_t(100 + i), b);
    }
    // Each read that brings data queues its successor, so the four started below stay in flight
    // until everything has arrived.
    sink->onRead = [&](uint32_t, uint32_t status, IBuffer* b) {
        if (status == 0 && b->GetDataLength() > 0 && sink->received.size() < sent.size())
            QueueRead(1);
    };
    // Several reads queued at once complete in order too.
    for (int i = 0; i < 4; i++)
        QueueRead(1);
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink->received.size() >= sent.size(); }, 30000))
        << sink->received.size() << " of " << sent.size() << ", writes done " << sink->Count("write")
        << ", reads " << sink->Count("read") << ", last read status " << sink->events.back().status;
    // Compared as a bool, since EXPECT_EQ would print both multi-megabyte strings on a mismatch.
    EXPECT_TRUE(sink->received == sent);
    std::vector<uint32_t> writeOrder;
    for (const nettest::Event& e : sink->events)
        if (e.what == "write") {
            EXPECT_EQ(0u, e.status);
            // For a write event the recorder keeps the transferred byte count as decimal text, so
            // a fully sent block reads "65543".
            EXPECT_EQ(std::to_string(kSize), e.data);
            writeOrder.push_back(e.cookie);
        }
    // This has to be fatal: the loop below indexes writeOrder up to kWrites and would run past the
    // end if a report were absent.
    ASSERT_EQ(size_t(kWrites), writeOrder.size());
    for (int i = 0; i < kWrites; i++)
        EXPECT_EQ(uint32_t(100 + i), writeOrder[i]);
    // The handler refers to the local sent, which is gone by the time TearDown closes the socket
    // and completes any reads left over.
    sink->onRead = nullptr;
}

// A write put on the wire inside WriteNow never overtakes one still queued
// (nor the rest of one only partly sent), and only queued ones are reported.
TEST_F(SelectSocketTest, ImmediateWritesKeepTheirPlaceBehindQueuedOnes)
{
    nettest::LocalServer echo("127.0.0.1");
    ASSERT_TRUE(echo.ok());
    // A small send buffer: the large write cannot go at once.
    int32_t sendBuffer = 16384;
    ASSERT_EQ(0u, socket->SetOption(SO_SNDBUF, &sendBuffer, sizeof sendBuffer, SOL_SOCKET));
    socket->ConnectToHost(0, "127.0.0.1", echo.port, nullptr);
    ASSERT_TRUE(sink->WaitFor("connect"));
    ASSERT_EQ(0u, sink->ConnectStatus());
    IImmediateWrite* immediate = AsImmediateWrite(static_cast<ISocket*>(socket.Get()));
    ASSERT_NE(nullptr, immediate);
    struct Step {
        bool now;
        uint32_t size;
        bool written;   // WriteNow's answer
        bool settle;    // every write reported before this step
    };
    // Steps 1 to 4 each come back as a write event; 0 and 5 finish inside WriteNow and produce
    // none. If step 2 went out while part of step 1's 1048576 bytes was still queued, its 100
    // bytes would land in the middle of that block and the final comparison would fail.
    const Step steps[] = {
        {true, 100, true, false},        // idle: on the wire in the call
        {true, 1 << 20, false, false},   // partly sent, the rest queued
        {true, 100, false, false},       // behind that rest
        {false, 200, false, false},      // queued as ever
        {true, 300, false, false},       // behind the queued one
        {true, 400, true, true},         // idle again once all were reported
    };
    sink->onRead = [&](uint32_t, uint32_t status, IBuffer* b) {
        if (status == 0 && b->GetDataLength() > 0)
            QueueRead(1);
    };
    QueueRead(1);
    std::string sent;
    std::vector<uint32_t> reported;
    for (uint32_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
        const Step& step = steps[i];
        SCOPED_TRACE(i);
        if (step.settle) {
            // Only step 5 settles, and by then reported holds 1, 2, 3 and 4, so this waits for
            // four write events. Without the wait, whether WriteNow could send at once would
            // depend on timing.
            ASSERT_TRUE(sink->WaitFor("write", int(reported.size())));
        }
        // The letter tells the steps apart, and every 251st byte carries its position count,
        // wrapped to one byte, so a piece lost or moved within the large block shows too.
        std::string block(step.size, char('a' + i));
        for (uint32_t j = 0; j < step.size; j += 251)
            block[j] = char(j / 251);
        sent += block;
        VUnknownPointer<IBuffer> b(BufferOf(block));
        if (step.now)
            EXPECT_EQ(step.written, immediate->WriteNow(i, b));
        else
            socket->Write(i, b);
        // A plain Write counts here as well: its entry has written set to false because its
        // completion is reported through the sink.
        if (!step.written)
            reported.push_back(i);
    }
    ASSERT_TRUE(twtest::PumpUntil([&] { return sink->received.size() >= sent.size(); }, 30000))
        << sink->received.size() << " of " << sent.size();
    EXPECT_TRUE(sink->received == sent);
    std::vector<uint32_t> order;
    for (const nettest::Event& e : sink->events)
        if (e.what == "write") {
            EXPECT_EQ(0u, e.status);
            EXPECT_EQ(std::to_string(steps[e.cookie].size), e.data);
            order.push_back(e.cookie);
        }
    // Expects exactly 1, 2, 3, 4. Step 5 already waited for all of them, so no report can still be
    // on its way.
    EXPECT_EQ(reported, order);
    sink->onRead = nullptr;
}

TEST_F(SelectSocketTest, RefusedPortReportsToOnConnectOnly)
{
    int port = twtest::FreeLoopbackPort();
    socket->ConnectToHost(3, "127.0.0.1", uint16_t(port), nullptr);
    EXPECT_EQ(0u, sink->events.size()) << "the refusal comes with a readiness event";
    ASSERT_TRUE(sink->WaitFor("connect"));
    EXPECT_EQ(uint32_t(ECONNREFUSED), sink->ConnectStatus());
    EXPECT_EQ(3u, sink->First("connect")->cookie);
    // Lets everything already queued run, so that a second report of the same failure would be
    // counted by the next check.
    twtest::UntilQueuedRan();
    EXPECT_EQ(1u, sink->events.size());
}

TEST_F(SelectSocketTest, ImmediateConnectFailureIsReportedInsideConnect)
{
    VUnknownPointer<IInternetAddress> v4(CreateAddressFromNumericHost("127.0.0.1", 1));
    VUnknownPointer<IInternetAddress> v6(CreateAddressFromNumericHost("::1", 1));
    // Create fixes the descriptor's address family as IPv4 before Connect is given the IPv6
    // address.
    ASSERT_EQ(0u, socket->Create(v4));
    socket->Connect(9, v6);  // an IPv4 descriptor refuses an IPv6 address at once
    // Nothing has been pumped since Connect, so the event can only have been delivered inside that
    // call.
    ASSERT_EQ(1, sink->Count("connect"));
    EXPECT_EQ(9u, sink->First("connect")->cookie);
    EXPECT_NE(0u, sink->ConnectStatus());
}

TEST_F(SelectSocketTest, UnknownHostTellsTheObserverFirst)
{
    struct Observer : public VUnknown<IHostnameResolverSink> {
        void OnResolved(intptr_t, IReportMessageParams* status, const ResolvedHost*) override
        {
            code = status ? status->GetCode() : 0;
            // Sampled during the callback itself; after the wait below both events would exist and
            // their order could no longer be told.
            seenBeforeConnect = sink->Count("connect") == 0;
            called = true;
        }
        RecordingSink* sink = nullptr;
        uint32_t code = 0;
        bool called = false;
        bool seenBeforeConnect = false;
    };
    VUnknownPointer<Observer> observer(new Observer());
    observer->sink = sink;
    // The .invalid domain is reserved and never resolves, so the look-up fails whatever the
    // network offers.
    socket->ConnectByName(4, "no-such-host.invalid", 22, observer);
    ASSERT_TRUE(sink->WaitFor("connect", 1, 20000));
    EXPECT_TRUE(observer->called);
    EXPECT_TRUE(observer->seenBeforeConnect);
    EXPECT_NE(0u, observer->code);
    // The observer sees the resolver's own code. The sink gets the same one, except that
    // kStatusUnexpectedSocketError reaches it as kStatusHostUnreachable.
    EXPECT_EQ(observer->code == kStatusUnexpectedSocketError ? kStatusHostUnreachable : observer->code,
              sink->ConnectStatus());
}

TEST_F(SelectSocketTest, EndOfStreamCompletesEveryQueuedRead)
{
    nettest::LocalServer server("127.0.0.1", "", false);
    ASSERT_TRUE(server.ok());
    socket->ConnectToHost(0, "127.0.0.1", server.port, nullptr);
    ASSERT_TRUE(sink->WaitFor("connect"));
    // The client can see its connect complete before the server has accepted, and Hangup needs an
    // accepted connection to end.
    ASSERT_TRUE(twtest::PumpUntil([&] { return server.accepted == 1; }));
    for (uint32_t i = 1; i <= 3; i++)
        QueueRead(i);
    server.Hangup();
    ASSERT_TRUE(sink->WaitFor("read", 3));
    std::vector<uint32_t> cookies;
    for (const nettest::Event& e : sink->events)
        if (e.what == "read") {
            // End of stream is a successful read of no bytes, not an error, and one hang-up must
            // finish all three waiting reads that way, oldest first.
            EXPECT_EQ(0u, e.status);
            EXPECT_TRUE(e.data.empty());
            cookies.push_back(e.cookie);
        }
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), cookies);
}

// Small reads queued together share the events of one burst, each filled
// in turn; a read queued after the socket sat idle with none queued is
// still woken when data comes.
TEST_F(SelectSocketTest, QueuedSmallReadsSplitABurstAndALateReadStillWakes)
{
    nettest::LocalServer echo("127.0.0.1");
    ASSERT_TRUE(echo.ok());
    socket->ConnectToHost(0, "127.0.0.1", echo.port, nullptr);
    ASSERT_TRUE(sink->WaitFor("connect"));
    ASSERT_EQ(0u, sink->ConnectStatus());
    std::string burst;
    for (int i = 0; i < 40; i++)
        burst += char('a' + i % 26);
    // Five reads of 8 bytes hold exactly the 40 bytes of the burst, so the fifth completes only if
    // the earlier ones were filled.
    for (uint32_t i = 1; i <= 5; i++)
        QueueRead(i, 8);
    IBuffer* out = BufferOf(burst);
    socket->Write(0, out);
    // A raw pointer does not give up the reference BufferOf returned, so it is released by hand
    // once the write is queued.
    out->Release();
    ASSERT_TRUE(sink->WaitFor("read", 5));
    EXPECT_EQ(burst, sink->received);
    std::vector<uint32_t> cookies;
    for (const nettest::Event& e : sink->events)
        if (e.what == "read")
            cookies.push_back(e.cookie);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5}), cookies);

    // Data arrives while nothing is queued; the read asked for afterwards
    // gets it.
    out = BufferOf("late");
    socket->Write(0, out);
    out->Release();
    // The echo has returned 40 + 4 = 44 bytes by now. Running the queued work next gives the
    // socket its chance to notice data while it has no read to fill.
    ASSERT_TRUE(twtest::PumpUntil([&] { return echo.echoed == burst.size() + 4; })) << "the echo of the late data";
    twtest::UntilQueuedRan();
    // Still five, because the late bytes have no read to go into. They must stay readable until
    // read 6 asks for them.
    EXPECT_EQ(5u, sink->Count("read"));
    QueueRead(6, 8);
    ASSERT_TRUE(sink->WaitFor("read", 6));
    EXPECT_EQ(burst + "late", sink->received);
}

TEST_F(SelectSocketTest, CloseCompletesWritesThenReadsThenAccepts)
{
    twtest::SocatPeer socat;
    TW_START_PEER_OR_SKIP(socat);
    socket->ConnectToHost(0, "127.0.0.1", uint16_t(socat.port()), nullptr);
    ASSERT_TRUE(sink->WaitFor("connect"));
    QueueRead(11);
    QueueRead(12);
    VUnknownPointer<IBuffer> b(BufferOf("never sent"));
    socket->Write(21, b);
    b.Reset();
    socket->Close();
    // The connect event plus one write and two reads, counted with no pumping after Close: all
    // three completions come before it returns. Index i + 1 below steps over the connect.
    ASSERT_EQ(4u, sink->events.size());
    const char* order[] = {"write", "read", "read"};
    uint32_t cookies[] = {21, 11, 12};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(order[i], sink->events[i + 1].what);
        EXPECT_EQ(cookies[i], sink->events[i + 1].cookie);
        EXPECT_EQ(kStatusNetNameDeleted, sink->events[i + 1].status);
        // A cancelled read carries no data, while a cancelled write records its byte count, which
        // is "0" because nothing was sent.
        EXPECT_TRUE(sink->events[i + 1].data.empty() || sink->events[i + 1].data == "0");
    }

    // Queued accepts come last.
    VUnknownPointer<VSelectSocket> listener(NewSelectSocket());
    VUnknownPointer<RecordingSink> owner(new RecordingSink());
    VUnknownPointer<IInternetAddress> any(CreateAddressFromNumericHost("127.0.0.1", 0));
    ASSERT_EQ(0u, listener->Create(any));
    // This listener has no ordinary sink, so Bind returns its result directly. With a sink that
    // takes OnBind it returns kStatusIoPending instead, as ImmediateAnswersAndOptions shows.
    ASSERT_EQ(0u, listener->Bind(0, any));
    listener->SetListenSink(owner);
    ASSERT_EQ(0u, listener->Listen(4));
    listener->Accept(31);
    QueueRead(0);
    listener->Close();
    ASSERT_EQ(1, owner->Count("accept"));
    EXPECT_EQ(kStatusNetNameDeleted, owner->First("accept")->status);
    listener.Reset();
}

// A program started while the client listens (a viewer, an editor) must not
// keep the port once the client closes it: starting the server again would
// find it taken for as long as that program runs.
TEST_F(SelectSocketTest, AProgramStartedWhileListeningLeavesTheClosedPortFree)
{
    VUnknownPointer<VSelectSocket> listener(NewSelectSocket());
    VUnknownPointer<IInternetAddress> any(CreateAddressFromNumericHost("127.0.0.1", 0));
    ASSERT_EQ(0u, listener->Create(any));
    ASSERT_EQ(0u, listener->Bind(0, any));
    ASSERT_EQ(0u, listener->Listen(4));
    VUnknownPointer<IInternetAddress> bound;
    // Port 0 let the system choose, so the chosen port is read back here to bind the same one
    // again later.
    ASSERT_EQ(0u, listener->GetLocalAddress(bound.Receive()));
    uint16_t port = bound->GetPort();
    ASSERT_NE(0, port);

    // Started between Listen and Close, so a listening descriptor inherited by the program would
    // outlive the Close below and keep the port taken.
    twtest::StartedProgram program;
    ASSERT_TRUE(program.Started());
    listener->Close();
    listener.Reset();

    VUnknownPointer<VSelectSocket> again(NewSelectSocket());
    VUnknownPointer<IInternetAddress> same(CreateAddressFromNumericHost("127.0.0.1", port));
    ASSERT_EQ(0u, again->Create(same));
    // Bind or Listen would report the address in use if any process still held the first listening
    // descriptor.
    EXPECT_EQ(0u, again->Bind(0, same));
    EXPECT_EQ(0u, again->Listen(4));
    again->Close();
}

TEST_F(SelectSocketTest, ImmediateAnswersAndOptions)
{
    VUnknownPointer<IBuffer> b(new VBasicBuffer(16));
    socket->ReadOob(7, b);
    ASSERT_EQ(1, sink->Count("readoob"));
    EXPECT_EQ(kStatusNotImplemented, sink->First("readoob")->status);
    socket->WriteOob(8, b);
    EXPECT_EQ(kStatusNotImplemented, sink->First("writeoob")->status);
    b.Reset();

    int on = 1;
    EXPECT_EQ(0u, socket->SetOption(SO_OOBINLINE, &on, sizeof on, SOL_SOCKET));  // remembered for Create
    VUnknownPointer<IInternetAddress> any(CreateAddressFromNumericHost("127.0.0.1", 0));
    ASSERT_EQ(0u, socket->Create(any));
    int value = 0;
    socklen_t length = sizeof value;
    ASSERT_EQ(0u, socket->GetOption(SO_OOBINLINE, &value, &length, SOL_SOCKET));
    EXPECT_EQ(1, value);

    int32_t zero = 0;
    int64_t wide = 4096;
    // A size of zero is accepted; the next call is refused for its eight-byte length, whatever the
    // value, since the option takes a 32-bit integer.
    EXPECT_EQ(0u, socket->SetOption(SO_SNDBUF, &zero, 4, SOL_SOCKET));
    EXPECT_EQ(kStatusBadOptionLength, socket->SetOption(SO_SNDBUF, &wide, 8, SOL_SOCKET));

    // A made-up non-null value that is never dereferenced: the null seen afterwards proves that
    // the failing call wrote the out parameter.
    IInternetAddress* peer = reinterpret_cast<IInternetAddress*>(1);
    EXPECT_EQ(uint32_t(ENOTCONN), socket->GetPeerAddress(&peer));
    EXPECT_EQ(nullptr, peer);

    // A sink that takes OnBind gets the result there.
    EXPECT_EQ(kStatusIoPending, socket->Bind(6, any));
    // Bind had already delivered its result when it returned: the pending status only says to look
    // for it in OnBind.
    ASSERT_EQ(1, sink->Count("bind"));
    EXPECT_EQ(0u, sink->First("bind")->status);
    VUnknownPointer<IInternetAddress> local;
    ASSERT_EQ(0u, socket->GetLocalAddress(local.Receive()));
    EXPECT_TRUE(local->IsLoopback());
}

}  // namespace
