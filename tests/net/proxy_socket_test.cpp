#include "net/proxy_socket.h"

#include <gtest/gtest.h>

#include "net/net_status.h"
#include "net/select_socket.h"
#include "net/socks_socket.h"
#include "net_test_util.h"
#include "support/tinyproxy_peer.h"

using nettest::FakeFirewall;
using nettest::RecordingSink;
using nettest::ScriptedSocket;

namespace {

struct Chain {
    Chain(FakeFirewall* settings)
    {
        lower = new ScriptedSocket();
        socket = CreateFirewallSocket(settings, lower);
        sink = new RecordingSink();
        socket->SetSink(sink);
    }
    ~Chain()
    {
        socket->Close();
        socket.Reset();
        lower.Reset();
        sink.Reset();
    }
    VUnknownPointer<ScriptedSocket> lower;
    VUnknownPointer<ISocket> socket;
    VUnknownPointer<RecordingSink> sink;
};

TEST(HttpProxySocket, RepliesWholeAndOneBytePerRead)
{
    nettest::StartRuntime();
    struct Case {
        const char* reply;
        uint32_t status;
    };
    const Case cases[] = {
        {"HTTP/1.0 200 Connection established\r\nProxy-agent: tinyproxy/1.11.1\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\n\r\n", 0},
        {"HTTP/1.1 200\r\n\r\n", 0},  // no reason phrase
        {"HTTP/1.1 200\r\nVia: x y z\r\n\r\n", 0},
        {"HTTP/1.0 407 Proxy Authentication Required\r\n\r\n", kStatusFirewallAuthFailed},
        {"HTTP/1.0 401 Unauthorized\r\n\r\n", kStatusFirewallAuthFailed},
        {"HTTP/1.0 502 Bad Gateway\r\n\r\n", kStatusFirewallPortDenied},
        {"HTTP/1.0 403 Access violation\r\n\r\n", kStatusFirewallUnexpected},
        {"SSH-2.0-OpenSSH\r\n\r\n", kStatusFirewallUnexpected},
        {"HTTP/1.0 2000 OK\r\n\r\n", kStatusFirewallUnexpected},
    };
    for (const Case& c : cases) {
        for (bool bytewise : {false, true}) {
            VUnknownPointer<FakeFirewall> fw(new FakeFirewall("HTTP", "proxy.tarnwick.example", 3128));
            Chain chain(fw);
            fw.Reset();
            chain.socket->ConnectByName(42, "target.tarnwick.example", 22, nullptr);
            EXPECT_EQ("proxy.tarnwick.example:3128", chain.lower->connectedTo);
            EXPECT_EQ("CONNECT target.tarnwick.example:22 HTTP/1.0\r\n\r\n", chain.lower->written);
            std::string reply = std::string(c.reply) + "SSH-2.0-banner\r\n";
            if (bytewise)
                chain.lower->FeedBytewise(reply);
            else
                chain.lower->Feed(reply);
            ASSERT_EQ(1, chain.sink->Count("connect")) << c.reply;
            EXPECT_EQ(42u, chain.sink->First("connect")->cookie);
            EXPECT_EQ(c.status, chain.sink->ConnectStatus()) << c.reply << (bytewise ? " (bytewise)" : "");
            if (c.status != 0 || bytewise)
                continue;
            // The target's first bytes came with the reply: the first read gets them later.
            VUnknownPointer<IBuffer> in(new VBasicBuffer(256));
            chain.socket->Read(7, in);
            in.Reset();
            EXPECT_EQ(0, chain.sink->Count("read")) << "delivered through the dispatcher";
            ASSERT_TRUE(chain.sink->WaitFor("read"));
            EXPECT_EQ("SSH-2.0-banner\r\n", chain.sink->First("read")->data);
            EXPECT_TRUE(chain.lower->reads.empty());
        }
    }
}

TEST(HttpProxySocket, OverlongStatusLineFails)
{
    nettest::StartRuntime();
    VUnknownPointer<FakeFirewall> fw(new FakeFirewall("HTTP", "proxy", 3128));
    Chain chain(fw);
    fw.Reset();
    chain.socket->ConnectByName(0, "target", 22, nullptr);
    std::string line = "HTTP/1.0 200 " + std::string(VHttpProxySocket::kMaxStatusLine, 'x');
    for (size_t i = 0; i < line.size() && chain.sink->Count("connect") == 0; i += 100)
        chain.lower->Feed(line.substr(i, 100));
    EXPECT_EQ(kStatusFirewallUnexpected, chain.sink->ConnectStatus());
}

TEST(ProxySocket, RequestTextsAndRefusals)
{
    nettest::StartRuntime();
    struct Case {
        const char* type;
        const char* command;
        const char* host;
        uint32_t status;
        const char* written;  // null: the proxy is never connected
    };
    const Case cases[] = {
        {"Generic Proxy", "connect %h %p\\n", "example", 0, "connect example 22\n"},
        {"Generic Proxy", "%%h=%H p=%P%", "h", 0, "%h=h p=22%"},
        {"Generic Proxy", "connect %x", "example", kStatusProxyCommandPercent, nullptr},
        {"Generic Proxy", "connect %h\\r\\n", "evil\r\nconnect other", kStatusInvalidString, nullptr},
        {"Generic Proxy", "", "example", kStatusGenericProxyConfig, nullptr},
        {"HTTP", "", "evil\nX: y", kStatusInvalidString, nullptr},
        {"http_basicauth", "", "example", 0,
         "CONNECT example:22 HTTP/1.0\r\nProxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n"},
    };
    for (const Case& c : cases) {
        VUnknownPointer<FakeFirewall> fw(new FakeFirewall(c.type, "proxy", 8080));
        fw->command = c.command;
        fw->user = "user";
        fw->password = "secret";
        Chain chain(fw);
        fw.Reset();
        chain.socket->ConnectByName(1, c.host, 22, nullptr);
        if (c.status != 0) {
            EXPECT_EQ(c.status, chain.sink->ConnectStatus()) << c.type << " " << c.command;
            EXPECT_TRUE(chain.lower->connectedTo.empty()) << c.type << " " << c.command;
        }
        if (c.written)
            EXPECT_EQ(c.written, chain.lower->written) << c.type << " " << c.command;
        else
            EXPECT_TRUE(chain.lower->written.empty());
    }
}

TEST(ProxySocket, GenericPromptKeepsTheBytesBehindIt)
{
    nettest::StartRuntime();
    VUnknownPointer<FakeFirewall> fw(new FakeFirewall("Generic Proxy", "proxy", 23));
    fw->prompt = "login:";
    fw->command = "%h %p\\n";
    Chain chain(fw);
    fw.Reset();
    chain.socket->ConnectByName(0, "example", 22, nullptr);
    chain.lower->FeedBytewise("Welcome\r\nlog");
    EXPECT_TRUE(chain.lower->written.empty());
    chain.lower->Feed("in:SSH-2.0-x");
    EXPECT_EQ("example 22\n", chain.lower->written);
    EXPECT_EQ(0u, chain.sink->ConnectStatus());
    VUnknownPointer<IBuffer> in(new VBasicBuffer(64));
    chain.socket->Read(3, in);
    in.Reset();
    ASSERT_TRUE(chain.sink->WaitFor("read"));
    EXPECT_EQ("SSH-2.0-x", chain.sink->First("read")->data);

    IInternetAddress* peer = nullptr;
    EXPECT_EQ(kStatusNoPeerThroughFirewall, chain.socket->GetPeerAddress(&peer));
}

TEST(ProxySocket, FirewallTypesChooseTheLayer)
{
    nettest::StartRuntime();
    VUnknownPointer<ScriptedSocket> lower(new ScriptedSocket());
    struct Case {
        const char* type;
        const char* kind;
    };
    const Case cases[] = {{"Generic Proxy", "generic"}, {"HTTP", "http"},        {"HTTP_BASICAUTH", "basic"},
                          {"socksv5", "socks"},         {"SOCKSv4", "socks"},    {"SOCKSv5_USERPASS", "socks"},
                          {"None", "none"},             {"Direct", "lower"}};
    for (const Case& c : cases) {
        VUnknownPointer<FakeFirewall> fw(new FakeFirewall(c.type, "proxy", 1080));
        fw->user = fw->password = "x";
        VUnknownPointer<ISocket> s(CreateFirewallSocket(fw, lower));
        std::string kind = !s ? "none"
                           : s == lower ? "lower"
                           : dynamic_cast<VHttpBasicAuthProxySocket*>(s.Get()) ? "basic"
                           : dynamic_cast<VHttpProxySocket*>(s.Get()) ? "http"
                           : dynamic_cast<VGenericProxySocket*>(s.Get()) ? "generic"
                           : dynamic_cast<VSocksSocket*>(s.Get()) ? "socks"
                                                             : "?";
        EXPECT_EQ(c.kind, kind) << c.type;
        s.Reset();
    }
    lower->SetSink(nullptr);  // the last layer made is still its sink
}

TEST(ProxySocket, CancelledCredentialsNeverConnect)
{
    nettest::StartRuntime();
    VUnknownPointer<FakeFirewall> fw(new FakeFirewall("HTTP_BASICAUTH", "proxy", 3128));
    fw->cancelPassword = true;
    Chain chain(fw);
    fw.Reset();
    EXPECT_EQ(kStatusFirewallCancelled, chain.socket->Create(nullptr));
    chain.socket->ConnectByName(0, "example", 22, nullptr);
    EXPECT_EQ(kStatusFirewallCancelled, chain.sink->ConnectStatus());
    EXPECT_TRUE(chain.lower->connectedTo.empty());
}

// Through a real tinyproxy to a target in this process that speaks first.
TEST(ProxySocket, ThroughTinyproxy)
{
    nettest::StartRuntime();
    nettest::LocalServer target("127.0.0.1", "SSH-2.0-target\r\n", false);
    ASSERT_TRUE(target.ok());
    twtest::TinyproxyPeer::Options open;
    open.connectPorts = {target.port};
    twtest::TinyproxyPeer plain(open);
    TW_START_PEER_OR_SKIP(plain);
    twtest::TinyproxyPeer::Options guarded = open;
    guarded.user = "proxyuser";
    guarded.password = "s3cret";
    twtest::TinyproxyPeer withAuth(guarded);
    TW_START_PEER_OR_SKIP(withAuth);
    uint16_t forbidden = uint16_t(twtest::FreeLoopbackPort());

    struct Case {
        const char* name;
        twtest::TinyproxyPeer* proxy;
        const char* type;
        const char* password;
        uint16_t port;
        uint32_t status;
    };
    const Case cases[] = {
        {"plain", &plain, "HTTP", "", target.port, 0},
        {"forbidden port", &plain, "HTTP", "", forbidden, kStatusFirewallUnexpected},
        {"good credentials", &withAuth, "HTTP_BASICAUTH", "s3cret", target.port, 0},
        // tinyproxy answers a wrong password with 401, not 407.
        {"bad credentials", &withAuth, "HTTP_BASICAUTH", "wrong", target.port, kStatusFirewallAuthFailed},
        {"missing credentials", &withAuth, "HTTP", "", target.port, kStatusFirewallAuthFailed},
    };
    for (const Case& c : cases) {
        VUnknownPointer<FakeFirewall> fw(new FakeFirewall(c.type, "127.0.0.1", uint16_t(c.proxy->port())));
        fw->user = "proxyuser";
        fw->password = c.password;
        VUnknownPointer<VSelectSocket> bottom(NewSelectSocket());
        VUnknownPointer<ISocket> socket(CreateFirewallSocket(fw, bottom));
        fw.Reset();
        VUnknownPointer<RecordingSink> sink(new RecordingSink());
        socket->SetSink(sink);
        socket->ConnectByName(0, "127.0.0.1", c.port, nullptr);
        ASSERT_TRUE(sink->WaitFor("connect")) << c.name;
        EXPECT_EQ(c.status, sink->ConnectStatus()) << c.name;
        if (c.status == 0) {
            sink->onRead = [&](uint32_t, uint32_t status, IBuffer*) {
                if (status == 0 && sink->received.size() < 16) {
                    VUnknownPointer<IBuffer> more(new VBasicBuffer(64));
                    socket->Read(0, more);
                }
            };
            VUnknownPointer<IBuffer> in(new VBasicBuffer(64));
            socket->Read(0, in);
            in.Reset();
            EXPECT_TRUE(twtest::PumpUntil([&] { return sink->received.size() >= 16; })) << c.name;
            EXPECT_EQ("SSH-2.0-target\r\n", sink->received) << c.name;
            sink->onRead = nullptr;
        }
        socket->Close();
        socket.Reset();
        bottom.Reset();
    }
}

}  // namespace
