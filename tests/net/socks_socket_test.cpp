/*
 * Tests VSocksSocket against two kinds of lower layer. The scripted tests put it over a
 * ScriptedSocket, feed proxy replies in chosen pieces and compare the bytes it wrote; the
 * DanteTest cases send real connections through a dante proxy on loopback, mostly to a socat echo.
 * In both, a FakeFirewall supplies the proxy type, address and credentials, and a RecordingSink
 * collects the completions that the tests count and wait for. A scripted exchange begins with
 * ConnectByName, since the replies fed afterwards answer what that call wrote.
 */
#include "net/socks_socket.h"

#include <gtest/gtest.h>

#include "net/net_status.h"
#include "net/select_socket.h"
#include "net_test_util.h"
#include "support/dante_peer.h"
#include "support/socat_peer.h"

using nettest::FakeFirewall;
using nettest::RecordingSink;
using nettest::ScriptedSocket;

namespace {

// Takes integers because SOCKS messages are full of zero bytes, at which a plain string literal
// would end: Bytes({5, 0}) is two bytes long, and 0xFF becomes one byte.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += char(v);
    return s;
}

// Holds one socket under test between a scripted lower socket and a recording sink. The same sink
// receives connection and listen events, so a test looks for both in one place.
struct Scripted {
    explicit Scripted(const char* type, const std::string& user = "u", const std::string& password = "p")
    {
        nettest::StartRuntime();
        VUnknownPointer<FakeFirewall> fw(new FakeFirewall(type, "proxy", 1080));
        fw->user = user;
        fw->password = password;
        lower = new ScriptedSocket();
        socket = new VSocksSocket(fw, lower);
        // Gives up the local reference at once; everything the tests do afterwards has to work
        // without it.
        fw.Reset();
        sink = new RecordingSink();
        socket->SetSink(sink);
        socket->SetListenSink(sink);
    }
    ~Scripted()
    {
        // Close comes first and the lower socket's sink is cleared next, so nothing from below is
        // reported while the references are dropped one after another.
        socket->Close();
        lower->SetSink(nullptr);
        socket.Reset();
        lower.Reset();
        sink.Reset();
    }
    VUnknownPointer<ScriptedSocket> lower;
    VUnknownPointer<VSocksSocket> socket;
    VUnknownPointer<RecordingSink> sink;
};

TEST(SocksSocket, Socks5ReplySplitAnywhereIsHandledOnce)
{
    // 05 00 00 03, a 9-byte name, the port; split after byte 4 and inside the name.
    std::string reply = Bytes({5, 0, 0, 3, 9}) + "bound.tld" + Bytes({0, 22}) + "DATA";
    // The reply arrives in three pieces. With a = 3 they are 05 00 00 03, then 09 "bou", then
    // "nd.tld" with the port and "DATA". The first cut falls just before the length byte, so the
    // socket cannot yet know how long the reply will be.
    for (size_t a = 1; a < 6; a++) {
        Scripted t("SOCKSv5");
        t.socket->ConnectByName(3, "target.tarnwick.example", 22, nullptr);
        // Choosing method 0 (no authentication) is what releases the connect request, so both
        // messages are in `written` by the next check.
        ASSERT_TRUE(t.lower->Feed(Bytes({5, 0})));
        // The greeting offers one method, 0. The request is command 1 with address type 3, a name,
        // prefixed by its length 23; port 22 goes high byte first as 00 16.
        EXPECT_EQ(Bytes({5, 1, 0}) + Bytes({5, 1, 0, 3, 23}) + "target.tarnwick.example" + Bytes({0, 22}),
                  t.lower->written);
        ASSERT_TRUE(t.lower->Feed(reply.substr(0, 4)));
        ASSERT_TRUE(t.lower->Feed(reply.substr(4, a + 1)));
        ASSERT_TRUE(t.lower->Feed(reply.substr(5 + a)));
        // Exactly one completion: a parser that starts over on each piece could report none, or
        // several.
        ASSERT_EQ(1, t.sink->Count("connect")) << a;
        EXPECT_EQ(0u, t.sink->ConnectStatus());
        EXPECT_EQ(3u, t.sink->First("connect")->cookie);
        IInternetAddress* peer = nullptr;
        EXPECT_EQ(kStatusNoPeerThroughFirewall, t.socket->GetPeerAddress(&peer)) << "target given by name";
        // "DATA" came in the same piece as the end of the reply. It belongs to the caller, so the
        // socket has to keep it until this first Read.
        VUnknownPointer<IBuffer> in(new VBasicBuffer(64));
        t.socket->Read(0, in);
        in.Reset();
        ASSERT_TRUE(t.sink->WaitFor("read"));
        EXPECT_EQ("DATA", t.sink->First("read")->data);
    }
}

TEST(SocksSocket, RepliesAndTheirStatuses)
{
    struct Case {
        const char* type;
        std::string greetingReply;  // empty for SOCKS 4
        // Empty where the greeting reply alone already settles the outcome.
        std::string reply;
        uint32_t status;
    };
    // A SOCKS 4 reply may begin with 0 or 4 but not 5; code 90 grants, while 91 and 93 have
    // statuses of their own. For SOCKS 5, code 2 has a specific status and 9, outside the defined
    // codes, falls back to the general one. Address type 4 is refused even with code 0; its 18
    // zero bytes are a 16-byte address and the port. Method 0xFF means the proxy accepts none of
    // those offered.
    const Case cases[] = {
        {"SOCKSv4", "", Bytes({0, 90, 0, 22, 10, 0, 0, 1}), 0},
        {"SOCKSv4", "", Bytes({4, 90, 0, 22, 10, 0, 0, 1}), 0},
        {"SOCKSv4", "", Bytes({5, 90, 0, 22, 10, 0, 0, 1}), kStatusSocksVersion},
        {"SOCKSv4", "", Bytes({0, 91, 0, 0, 0, 0, 0, 0}), kStatusSocks4Failure},
        {"SOCKSv4", "", Bytes({0, 93, 0, 0, 0, 0, 0, 0}), kStatusSocks4UserId},
        {"SOCKSv5", Bytes({5, 0}), Bytes({5, 2, 0, 1, 0, 0, 0, 0, 0, 0}), 0xE1040026},
        {"SOCKSv5", Bytes({5, 0}), Bytes({5, 9, 0, 1, 0, 0, 0, 0, 0, 0}), kStatusSocksFailed},
        {"SOCKSv5", Bytes({5, 0}), Bytes({5, 0, 0, 4}) + std::string(18, '\0'), kStatusSocksAddressFormat},
        {"SOCKSv5", Bytes({5, 0xFF}), "", kStatusSocksMethod},
        {"SOCKSv5", Bytes({4, 0}), "", kStatusSocksVersion},
        {"SOCKSv5_USERPASS", Bytes({5, 2}), Bytes({1, 1}), kStatusSocksCredentials},
    };
    for (const Case& c : cases) {
        Scripted t(c.type, "user", "pw");
        t.socket->ConnectByName(0, "10.0.0.1", 22, nullptr);
        // One byte at a time, so each reply also passes through all of its incomplete states.
        if (!c.greetingReply.empty())
            t.lower->FeedBytewise(c.greetingReply);
        if (!c.reply.empty())
            t.lower->FeedBytewise(c.reply);
        ASSERT_EQ(1, t.sink->Count("connect")) << c.type << " " << c.status;
        EXPECT_EQ(c.status, t.sink->ConnectStatus()) << c.type;
        // The target was a literal address, so it can be reported as the peer, unlike the name in
        // the test above.
        if (c.status == 0) {
            VUnknownPointer<IInternetAddress> peer;
            ASSERT_EQ(0u, t.socket->GetPeerAddress(peer.Receive()));
            EXPECT_STREQ("10.0.0.1:22", peer->ToText(true).GetString());
        }
    }
    Scripted withPassword("SOCKSv5_USERPASS", "user", "pw");
    withPassword.socket->ConnectByName(0, "10.0.0.1", 22, nullptr);
    withPassword.lower->Feed(Bytes({5, 2}));
    // With credentials the greeting offers two methods, 0 and 2. Once the proxy picks 2, the name
    // and password follow, each behind a length byte; the connect request is not written until the
    // proxy has accepted them.
    EXPECT_EQ(Bytes({5, 2, 0, 2}) + Bytes({1, 4}) + "user" + Bytes({2}) + "pw", withPassword.lower->written);
}

TEST(SocksSocket, SettingsThatCannotWorkNeverReachTheProxy)
{
    struct Case {
        std::string user, password;
        bool cancel;
        uint32_t status;
    };
    // Name and password each travel behind a single length byte, so 255 is the longest that fits:
    // 256 and 300 cannot be expressed. An empty name is refused too, and a cancelled password
    // prompt has its own status.
    const Case cases[] = {
        {"", "pw", false, kStatusSocksCredentials},
        {std::string(256, 'u'), "pw", false, kStatusSocksCredentials},
        {"user", std::string(300, 'p'), false, kStatusSocksCredentials},
        {"user", "pw", true, kStatusFirewallCancelled},
    };
    for (const Case& c : cases) {
        nettest::StartRuntime();
        VUnknownPointer<FakeFirewall> fw(new FakeFirewall("SOCKSv5_USERPASS", "proxy", 1080));
        fw->user = c.user;
        fw->password = c.password;
        fw->cancelPassword = c.cancel;
        VUnknownPointer<ScriptedSocket> lower(new ScriptedSocket());
        VUnknownPointer<VSocksSocket> socket(new VSocksSocket(fw, lower));
        fw.Reset();
        VUnknownPointer<RecordingSink> sink(new RecordingSink());
        socket->SetSink(sink);
        // Create returns the status directly, while ConnectByName delivers the same one through
        // the sink.
        EXPECT_EQ(c.status, socket->Create(nullptr));
        socket->ConnectByName(0, "example", 22, nullptr);
        ASSERT_TRUE(sink->WaitFor("connect"));
        EXPECT_EQ(c.status, sink->ConnectStatus());
        // An empty connectedTo shows that the refusal came before any attempt to reach the proxy.
        EXPECT_TRUE(lower->connectedTo.empty());
        lower->SetSink(nullptr);
        socket.Reset();
        lower.Reset();
    }
}

TEST(SocksSocket, DataDuringTheExchangeIsRefused)
{
    Scripted t("SOCKSv5");
    t.socket->ConnectByName(0, "example", 22, nullptr);
    // The proxy has answered nothing yet, so this Read must complete with an error instead of
    // waiting and later taking proxy bytes for data.
    VUnknownPointer<IBuffer> b(new VBasicBuffer(16));
    t.socket->Read(5, b);
    b.Reset();
    ASSERT_TRUE(t.sink->WaitFor("read"));
    EXPECT_EQ(kStatusNotConnectedText, t.sink->First("read")->status);
    // The refused Read must not disturb the exchange: the remaining replies still lead to a
    // successful connect.
    t.lower->Feed(Bytes({5, 0}));
    t.lower->Feed(Bytes({5, 0, 0, 1, 1, 2, 3, 4, 0, 1}));
    EXPECT_EQ(0u, t.sink->ConnectStatus());
}

// Through dante on loopback to a socat echo.
class DanteTest : public ::testing::Test {
protected:
    void SetUp() override { nettest::StartRuntime(); }

    // Connects through the proxy; returns the connect status and, on
    // success, checks that bytes come back through the echo.
    uint32_t Run(const char* type, int proxyPort, const char* host, uint16_t port, const std::string& user = "",
                 const std::string& password = "")
    {
        VUnknownPointer<FakeFirewall> fw(new FakeFirewall(type, "127.0.0.1", uint16_t(proxyPort)));
        fw->user = user;
        fw->password = password;
        VUnknownPointer<VSelectSocket> bottom(NewSelectSocket());
        VUnknownPointer<VSocksSocket> socket(new VSocksSocket(fw, bottom));
        fw.Reset();
        VUnknownPointer<RecordingSink> sink(new RecordingSink());
        socket->SetSink(sink);
        socket->ConnectByName(0, host, port, nullptr);
        // A timeout becomes 0xFFFFFFFF, so it cannot pass for the success value 0.
        uint32_t status = sink->WaitFor("connect", 1, 15000) ? sink->ConnectStatus() : 0xFFFFFFFF;
        if (status == 0) {
            VUnknownPointer<IBuffer> out(nettest::BufferOf("ping through socks"));
            socket->Write(0, out);
            out.Reset();
            // The echo may come back in pieces, so each successful, non-empty read asks for more
            // until the 18 bytes of the text are there. An error or an empty read ends the chain.
            sink->onRead = [&](uint32_t, uint32_t s, IBuffer* b) {
                if (s == 0 && b->GetDataLength() > 0 && sink->received.size() < 18) {
                    VUnknownPointer<IBuffer> more(new VBasicBuffer(64));
                    socket->Read(0, more);
                }
            };
            VUnknownPointer<IBuffer> in(new VBasicBuffer(64));
            socket->Read(0, in);
            in.Reset();
            EXPECT_TRUE(twtest::PumpUntil([&] { return sink->received.size() >= 18; })) << type << " " << host;
            EXPECT_EQ("ping through socks", sink->received);
            // The callback refers to this function's locals, so it is removed before they are
            // released.
            sink->onRead = nullptr;
        }
        socket->Close();
        socket.Reset();
        bottom.Reset();
        sink.Reset();
        return status;
    }
};

TEST_F(DanteTest, ConnectWithoutAuthentication)
{
    twtest::SocatPeer echo;
    TW_START_PEER_OR_SKIP(echo);
    twtest::DantePeer dante;
    TW_START_PEER_OR_SKIP(dante);
    uint16_t port = uint16_t(echo.port());
    EXPECT_EQ(0u, Run("SOCKSv4", dante.port(), "127.0.0.1", port));
    EXPECT_EQ(0u, Run("SOCKSv4", dante.port(), "localhost", port)) << "name looked up here";
    EXPECT_EQ(0u, Run("SOCKSv5", dante.port(), "localhost", port)) << "name sent to the proxy";
    EXPECT_EQ(0u, Run("SOCKSv5", dante.port(), "127.0.0.1", port));
    // The configuration blocks port 9 on 127.0.0.1.
    EXPECT_EQ(0xE1040026u, Run("SOCKSv5", dante.port(), "127.0.0.1", 9));
    EXPECT_EQ(kStatusSocks4Failure, Run("SOCKSv4", dante.port(), "127.0.0.1", 9));
    // SOCKS 4 resolves the name on this side, so the failure is a lookup status and not a proxy
    // one. A range is accepted because resolvers differ in the error they give for an unknown
    // name.
    uint32_t lookup = Run("SOCKSv4", dante.port(), "no-such-host.invalid", port);
    EXPECT_TRUE(lookup >= 0xE1040001u && lookup <= 0xE1040017u) << std::hex << lookup;
}

TEST_F(DanteTest, UserNameAndPassword)
{
    twtest::SocatPeer echo;
    TW_START_PEER_OR_SKIP(echo);
    twtest::DantePeer::Options options;
    options.usernameAuth = true;
    twtest::DantePeer dante(options);
    TW_START_PEER_OR_SKIP(dante);
    uint16_t port = uint16_t(echo.port());
    EXPECT_EQ(0u, Run("SOCKSv5_USERPASS", dante.port(), "127.0.0.1", port, dante.user(), dante.password()));
    EXPECT_EQ(kStatusSocksCredentials,
              Run("SOCKSv5_USERPASS", dante.port(), "127.0.0.1", port, dante.user(), dante.password() + "x"));
    // This type does not offer the password method, and a proxy that insists on it has nothing to
    // choose.
    EXPECT_EQ(kStatusSocksMethod, Run("SOCKSv5", dante.port(), "127.0.0.1", port));
}

TEST_F(DanteTest, BindReceivesAnIncomingConnection)
{
    twtest::DantePeer dante;
    TW_START_PEER_OR_SKIP(dante);
    VUnknownPointer<FakeFirewall> fw(new FakeFirewall("SOCKSv5", "127.0.0.1", uint16_t(dante.port())));
    VUnknownPointer<VSelectSocket> bottom(NewSelectSocket());
    VUnknownPointer<VSocksSocket> socket(new VSocksSocket(fw, bottom));
    fw.Reset();
    VUnknownPointer<RecordingSink> sink(new RecordingSink());
    socket->SetSink(sink);
    socket->SetListenSink(sink);
    // The accept is posted before the bind, so it is already waiting when the connection comes in.
    socket->Accept(8);
    // Port 0 leaves the choice to the proxy. The port is known only after the bind completes, and
    // GetLocalAddress then gives the address on which the proxy listens.
    EXPECT_EQ(kStatusIoPending, socket->BindByName(4, "127.0.0.1", 0));
    ASSERT_TRUE(sink->WaitFor("bind", 1, 15000));
    ASSERT_EQ(0u, sink->First("bind")->status);
    VUnknownPointer<IInternetAddress> bound;
    ASSERT_EQ(0u, socket->GetLocalAddress(bound.Receive()));
    uint16_t port = bound->GetPort();
    bound.Reset();
    ASSERT_NE(0, port);

    int fd = twtest::ConnectTcp("127.0.0.1", port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sink->WaitFor("accept", 1, 15000));
    EXPECT_EQ(0u, sink->First("accept")->status);
    // SOCKS carries the incoming connection over the connection that asked for the bind, so the
    // accepted socket is the same object and no new one.
    EXPECT_EQ(socket, sink->First("accept")->accepted);
    ASSERT_EQ(5, write(fd, "hello", 5));
    VUnknownPointer<IBuffer> in(new VBasicBuffer(64));
    socket->Read(0, in);
    in.Reset();
    EXPECT_TRUE(twtest::PumpUntil([&] { return sink->received.size() >= 5; }));
    EXPECT_EQ("hello", sink->received);
    close(fd);
    socket->Close();
    socket->SetSink(nullptr);  // the sink holds the accepted socket, which is this one
    socket->SetListenSink(nullptr);
    socket.Reset();
    bottom.Reset();
}

}  // namespace
