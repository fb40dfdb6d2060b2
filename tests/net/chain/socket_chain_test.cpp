/*
 * Builds socket chains with BuildSocketChain and connects through them to a local sshd, directly,
 * through SOCKS and HTTP proxies, and after a pre-connect command. Run does the shared work: it
 * builds the chain, connects, reads sshd's identification line to prove that data flows, and takes
 * the chain down again. A recording log lets the proxy tests check that no password was printed.
 * The last test makes no connection and looks only at which socket a session firewall hook puts on
 * top.
 */
#include "net/chain/socket_chain.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "config/model/config_passphrase.h"
#include "net/proxy_socket.h"
#include "net/select_socket.h"
#include "../net_test_util.h"
#include "support/dante_peer.h"
#include "support/sshd_peer.h"
#include "support/tinyproxy_peer.h"

using nettest::RecordingSink;

namespace {

class RecordingLog : public VUnknown<SSH2::IDebugOutput> {
public:
    void PrintV(int, const char* format, va_list args) override
    {
        // vsnprintf cuts a longer line at 1023 characters and still ends it with a null, so a
        // secret beyond that point would not be seen by ExpectNoLogLineHolds.
        char line[1024];
        vsnprintf(line, sizeof line, format, args);
        lines.push_back(line);
    }
    std::vector<std::string> lines;
};

class SocketChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        nettest::StartRuntime();
        // The passphrase holder is one object for the process. It is reset before and after each
        // test so that a passphrase set in one does not reach the next.
        ConfigPassphraseHolder::Instance().Reset();
        log_ = new RecordingLog();
    }
    void TearDown() override
    {
        log_.Reset();
        ConfigPassphraseHolder::Instance().Reset();
    }

    // Returns a new entry that the caller has to own; the tests put it in a VUnknownPointer that
    // outlives the chain. Tests that pass a password call SetConfigPassphrase first, since the
    // password goes into the entry's stored form.
    FirewallConfig* Entry(const char* type, int port, const std::string& user = "", const std::string& password = "")
    {
        FirewallConfig* firewall = new FirewallConfig("proxy");
        firewall->SetType(type);
        firewall->SetHost("127.0.0.1");
        firewall->SetPort(uint16_t(port));
        firewall->SetStoredUserName(user.c_str());
        if (!password.empty()) {
            EXPECT_TRUE(firewall->SetStoredPassword(password.c_str()));
        }
        return firewall;
    }

    // Connects through the chain to the target port; answers the connect
    // status, and on success expects sshd's identification line. With a
    // configuration, the chain is built from it instead of the settings.
    uint32_t Run(SocketChainSettings settings, uint16_t targetPort, IConnectConfig* config = nullptr)
    {
        VUnknownPointer<VSelectSocket> base(NewSelectSocket());
        VUnknownPointer<ISocket> chain;
        VReportMessageParams report;
        if (config)
            EXPECT_TRUE(BuildSocketChain(config, nullptr, base, nullptr, nullptr, log_, nullptr, chain.Receive(), report));
        else
            EXPECT_TRUE(BuildSocketChain(base, settings, log_, nullptr, chain.Receive(), report));
        VUnknownPointer<RecordingSink> sink(new RecordingSink());
        chain->SetSink(sink);
        chain->ConnectByName(0, "127.0.0.1", targetPort, nullptr);
        // 0xFFFFFFFF marks a connect that was not reported within 20 seconds, which keeps it apart
        // from success and from a command's exit status.
        uint32_t status = sink->WaitFor("connect", 1, 20000) ? sink->ConnectStatus() : 0xFFFFFFFF;
        if (status == 0) {
            // The identification line may arrive in pieces, so each read without a newline so far
            // starts another. An error or an empty read ends the sequence. The lambda refers to
            // locals of this function and is therefore removed before they go away.
            sink->onRead = [&](uint32_t, uint32_t s, IBuffer* b) {
                if (s == 0 && b->GetDataLength() > 0 && sink->received.find('\n') == std::string::npos) {
                    VUnknownPointer<IBuffer> more(new VBasicBuffer(256));
                    chain->Read(0, more);
                }
            };
            VUnknownPointer<IBuffer> in(new VBasicBuffer(256));
            chain->Read(0, in);
            in.Reset();
            EXPECT_TRUE(twtest::PumpUntil([&] { return sink->received.find('\n') != std::string::npos; }));
            EXPECT_EQ(sink->received.rfind("SSH-2.0-", 0), 0u) << sink->received;
            sink->onRead = nullptr;
        }
        // Closing comes before the references are dropped, because lower sockets hold the upper
        // ones as sinks.
        chain->Close();
        chain.Reset();
        base.Reset();
        sink.Reset();
        return status;
    }

    void ExpectNoLogLineHolds(const std::string& secret)
    {
        for (const std::string& line : log_->lines)
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }

    VUnknownPointer<RecordingLog> log_;
};

TEST_F(SocketChainTest, DirectAndAfterAPreConnectCommand)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    uint16_t port = uint16_t(sshd.port());
    SocketChainSettings direct;
    direct.firewallName = "None";
    EXPECT_EQ(0u, Run(direct, port));

    SocketChainSettings command = direct;
    command.preConnectCommand = "true";
    EXPECT_EQ(0u, Run(command, port));
    command.preConnectCommand = "exit 4";
    // The status is in wait() form, with the exit code in the second byte: exit 4 arrives as 4 <<
    // 8, or 1024.
    EXPECT_EQ(4u << 8, Run(command, port)) << "the command's exit status";
}

TEST_F(SocketChainTest, ThroughDante)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    twtest::DantePeer open;
    TW_START_PEER_OR_SKIP(open);
    twtest::DantePeer::Options guarded;
    guarded.usernameAuth = true;
    twtest::DantePeer withAuth(guarded);
    TW_START_PEER_OR_SKIP(withAuth);
    uint16_t port = uint16_t(sshd.port());
    // Has to come before Entry stores the password of the third case.
    SetConfigPassphrase(L"cfg");

    struct Case {
        const char* name;
        const char* type;
        twtest::DantePeer* proxy;
        bool credentials;
    };
    const Case cases[] = {
        {"socks4", "SOCKSv4", &open, false},
        {"socks5", "SOCKSv5", &open, false},
        {"socks5 user and password", "SOCKSv5_USERPASS", &withAuth, true},
    };
    for (const Case& c : cases) {
        VUnknownPointer<FirewallConfig> firewall(c.credentials
                                                     ? Entry(c.type, c.proxy->port(), withAuth.user(),
                                                             withAuth.password())
                                                     : Entry(c.type, c.proxy->port()));
        SocketChainSettings settings;
        settings.firewallName = "proxy";
        settings.firewall = firewall.Get();
        // The command is set together with the proxy, so each case runs both layers in one chain.
        settings.preConnectCommand = "true";
        EXPECT_EQ(0u, Run(settings, port)) << c.name;
    }
    // An empty string is found in every line, so the search makes sense only for a password that
    // is not empty.
    if (!withAuth.password().empty())
        ExpectNoLogLineHolds(withAuth.password());
}

TEST_F(SocketChainTest, ThroughTinyproxy)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    twtest::TinyproxyPeer::Options options;
    // The proxy is told to allow CONNECT to sshd's port, the target Run uses.
    options.connectPorts = {sshd.port()};
    options.user = "proxyuser";
    options.password = "pr0xy-s3cret";
    twtest::TinyproxyPeer proxy(options);
    TW_START_PEER_OR_SKIP(proxy);
    SetConfigPassphrase(L"cfg");
    VUnknownPointer<FirewallConfig> firewall(Entry("HTTP_BASICAUTH", proxy.port(), "proxyuser", "pr0xy-s3cret"));
    SocketChainSettings settings;
    settings.firewallName = "proxy";
    settings.firewall = firewall.Get();
    EXPECT_EQ(0u, Run(settings, uint16_t(sshd.port())));
    ExpectNoLogLineHolds("pr0xy-s3cret");
}

// The chain of a session's configuration: its pre-connect command, with
// the passphrase-encrypted value decrypted only here.
TEST_F(SocketChainTest, FromAConnectConfiguration)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    SetConfigPassphrase(L"cfg");
    struct Config : RemoteConnectConfig {
        Config() : RemoteConnectConfig(nullptr) { ReadKeys(nullptr); }
    };
    VUnknownPointer<Config> config(new Config());
    config->SetHostName("127.0.0.1");
    uint16_t port = uint16_t(sshd.port());
    EXPECT_EQ(0u, Run(SocketChainSettings(), port, config.Get()));
    // The same configuration is changed between runs, and each Run builds a new chain from it, so
    // the new command must take effect at once: "exit 5" gives 5 << 8, or 1280, and "true"
    // connects again.
    ASSERT_TRUE(config->SetPreConnectCommand(0, "exit 5"));
    EXPECT_EQ(5u << 8, Run(SocketChainSettings(), port, config.Get()));
    ASSERT_TRUE(config->SetPreConnectCommand(0, "true"));
    EXPECT_EQ(0u, Run(SocketChainSettings(), port, config.Get()));
}

// What the hook answers decides the chain.
TEST_F(SocketChainTest, TheSessionFirewallHookReplacesOrDefers)
{
    // The hook lambda below captures nothing, so what it shares with the test has to be static:
    // the socket it hands out, the call count and the current case.
    static ISocket* made;
    static int calls;
    // An answer of true means that the hook has decided, with its own socket if it set one and
    // otherwise with the base. False falls back to the firewall entry in the settings.
    struct Case {
        const char* name;
        bool answer;
        bool replace;
        const char* expected;   // which socket is the top
    };
    const Case cases[] = {
        {"replaces", true, true, "made"},
        {"base with report", true, false, "base"},
        {"ordinary firewall", false, false, "proxy"},
    };
    for (const Case& c : cases) {
        static const Case* current;
        current = &c;
        VUnknownPointer<VSelectSocket> base(NewSelectSocket());
        made = NewSelectSocket();
        calls = 0;
        VUnknownPointer<FirewallConfig> firewall(Entry("HTTP", 8080));
        SocketChainSettings settings;
        settings.firewallName = "Session:jump";
        settings.firewall = firewall.Get();
        settings.preConnectCommand = "true";
        settings.sessionFirewall = [](void*, const char* name, ISocket*, IConnectConfig*, SSH2::IDebugOutput*,
                                      ISocket** out, VReportMessageParams&) {
            calls++;
            EXPECT_STREQ(name, "Session:jump");
            if (current->replace) {
                // The chain pointer takes over one reference through the out parameter. The test
                // keeps its own, which it needs for the comparison and releases at the end of the
                // loop.
                made->AddRef();
                *out = made;
            }
            return current->answer;
        };
        VUnknownPointer<ISocket> chain;
        VReportMessageParams report;
        ASSERT_TRUE(BuildSocketChain(base, settings, log_, nullptr, chain.Receive(), report)) << c.name;
        EXPECT_EQ(calls, 1);
        // The command is set in each case, yet a command socket on top would give "?". So a
        // decision by the hook must leave no command layer above its socket, and in the ordinary
        // case the proxy must be the top layer.
        std::string top = chain == static_cast<ISocket*>(made)   ? "made"
                          : chain == static_cast<ISocket*>(base) ? "base"
                          : dynamic_cast<VHttpProxySocket*>(chain.Get()) ? "proxy"
                                                                   : "?";
        EXPECT_EQ(top, c.expected) << c.name;
        chain->Close();   // the layers below hold the upper ones as sinks
        chain.Reset();
        made->Release();
    }
}

}  // namespace
