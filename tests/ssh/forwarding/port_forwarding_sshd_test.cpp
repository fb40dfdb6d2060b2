// Local, remote and agent forwarding through a real sshd: real listening
// sockets here, socat, Python's HTTP server, curl and ssh-agent as the
// programs at either end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "config/model/config_folder.h"
#include "forwarding_test_support.h"
#include "ssh/forwarding/port_forward_manager.h"
#include "ssh/forwarding/tcp_channel.h"
#include "ssh/settings/ssh2_common_session_config.h"
#include "support/http_peer.h"
#include "support/ssh_agent.h"
#include "support/xvfb_server.h"
#include "support/socat_peer.h"

using namespace SSH2;
using sshtest::ForwardItem;
using sshtest::TcpClientRun;

namespace {

std::string Listening()
{
    return twtest::RunProcess({"ss", "-ltnH"}).output;
}

bool IsListening(int port)
{
    return Listening().find(":" + std::to_string(port) + " ") != std::string::npos;
}

class PortForwarding : public ::testing::Test {
protected:
    void Login(twtest::SshdOptions options = twtest::SshdOptions())
    {
        sshd.reset(new twtest::SshdPeer(options));
        if (!sshd->Start())
            TW_SKIP_WITHOUT_PEER("sshd could not start: " << sshd->why());
        if (sshd->password().empty())
            TW_SKIP_WITHOUT_PEER("no password user (not running as root)");
        script.user = sshtest::Wide(sshd->user());
        script.passwords = {sshtest::Wide(sshd->password())};
        c.reset(new sshtest::Connection(*sshd, script, 3, sshtest::TransportSettings(), false));
        // The connection's sink also hands the channel factories the manager.
        sink = new sshtest::ForwardingAuthSink(script);
        c->run->sink = sink;
        c->sink = sink;
        c->run->Connect();
        ASSERT_TRUE(c->WaitForLogin()) << c->sink->disconnectText << c->Lines() << sshd->Log();
        VUnknownPointer<ConnectionService> connection(GetConnectionService(c->pump));
        ASSERT_NE(connection, nullptr);
        connection->RegisterChannelType("forwarded-tcpip", CreateForwardedTcpipChannel);
        connection->RegisterChannelType(kAgentChannelType, CreateAgentChannel);
        connection->RegisterChannelType("x11", CreateX11Channel);
        connection.Reset();
        IForwardingConfig* settings = forwarding ? forwarding : static_cast<IForwardingConfig*>(config.Get());
        manager = static_cast<PortForwardManager*>(CreatePortForwardManager(c->pump, settings, client));
        sink->source->manager = manager;
    }
    void TearDown() override
    {
        if (manager) {
            manager->CancelRemoteForwards();
            manager->StopLocalForwards();
            sink->source->manager = nullptr;
            manager.Reset();
        }
        c.reset();
        sshd.reset();
        config.Reset();
        client.Reset();
    }
    bool Pump(const std::function<bool()>& until, int timeoutMs = 60000)
    {
        return twtest::PumpUntil(until, timeoutMs);
    }
    std::string Log() const { return c->Lines() + client->All() + sshd->Log(); }

    sshtest::AuthScript script;
    std::unique_ptr<twtest::SshdPeer> sshd;
    std::unique_ptr<sshtest::Connection> c;
    sshtest::ForwardingAuthSink* sink = nullptr;
    VUnknownPointer<sshtest::TestForwardingConfig> config{new sshtest::TestForwardingConfig};
    // Used instead of `config` when set (not held).
    IForwardingConfig* forwarding = nullptr;
    VUnknownPointer<sshtest::RecordingForwardClient> client{new sshtest::RecordingForwardClient};
    VUnknownPointer<PortForwardManager> manager;
};

TEST_F(PortForwarding, LocalForwardEchoesTenMegabytesOnBothLoopbackAddressesThroughAHalfClose)
{
    twtest::SocatPeer echo;
    TW_START_PEER_OR_SKIP(echo);
    Login();
    config->window = 0x100000;
    int port = twtest::FreeLoopbackPort();
    config->local = {ForwardItem("echo", "", (uint16_t)port, "127.0.0.1", (uint16_t)echo.port())};
    manager->SyncLocalForwards();
    ASSERT_TRUE(manager->IsLocalForwardActive("echo")) << Log();
    EXPECT_TRUE(client->errors.empty()) << Log();

    for (const char* host : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(host);
        std::string data = sshtest::Bytes(10 * 1024 * 1024, 5);
        TcpClientRun run(host, port, data);
        ASSERT_TRUE(Pump([&] { return run.done.load(); }, 120000)) << Log();
        ASSERT_FALSE(run.connectFailed) << Listening();
        EXPECT_EQ(run.output.size(), data.size());
        EXPECT_TRUE(run.output == data) << "echo differs";
    }
    ASSERT_GE(client->infos.size(), 2u);
    EXPECT_EQ(client->infos[0].code, 0x6110009Bu);
    EXPECT_NE(client->infos[0].text.find(std::to_string(echo.port())), std::string::npos) << client->All();
    // Forwarded bytes never reach the debug log.
    EXPECT_FALSE(sink->HasLine(std::string(sshtest::Bytes(16, 5)))) << "data in the log";

    // A configuration without the forward closes its listeners.
    config->local.clear();
    manager->SyncLocalForwards();
    EXPECT_FALSE(manager->IsLocalForwardActive("echo"));
    EXPECT_LT(twtest::ConnectTcp("127.0.0.1", port), 0);
}

// The window and packet size a "direct-tcpip" open offered, as sshd logged
// the n-th one; empty when it did not.
std::string OfferedInOpen(const std::string& log, int n)
{
    size_t at = 0;
    for (int i = 0; i <= n; i++) {
        at = log.find("ctype direct-tcpip", at);
        if (at == std::string::npos)
            return "";
        at += 1;
    }
    size_t win = log.find(" win ", at);
    size_t end = log.find_first_of("\r\n", win);
    return win == std::string::npos ? "" : log.substr(win + 1, end - win - 1);
}

TEST_F(PortForwarding, ChannelTuningOfASavedSessionAtZeroUsesTheChannelDefaults)
{
    twtest::SocatPeer echo;
    TW_START_PEER_OR_SKIP(echo);
    struct Row {
        const char* label;
        std::string keys;
        const char* offered;
    } rows[] = {
        {"none stored", "", "win 32768 max 8192"},
        {"all four stored as 0",
         twtest::Dword("Port Forward Receive Window", 0) + twtest::Dword("Port Forward Max Packet", 0) +
             twtest::Dword("Port Forward Buffer Count", 0) + twtest::Dword("Port Forward Buffer Size", 0),
         "win 32768 max 8192"},
        {"own values", twtest::Dword("Port Forward Receive Window", 0x10000) +
                           twtest::Dword("Port Forward Max Packet", 16384) +
                           twtest::Dword("Port Forward Buffer Count", 5) +
                           twtest::Dword("Port Forward Buffer Size", 4096),
         "win 65536 max 16384"},
        {"packet size beyond 16 bits", twtest::Dword("Port Forward Max Packet", 0x10000), "win 32768 max 35000"},
    };
    twtest::ConfigFolder folder;
    VUnknownPointer<SSH2CommonSessionConfig> session(
        static_cast<SSH2CommonSessionConfig*>(CreateSSH2CommonSessionConfig(false)));
    folder.Put("Sessions/t.ini", rows[0].keys);
    session->Load(folder.Session("t").get());
    forwarding = session.Get();
    Login();
    int port = twtest::FreeLoopbackPort();
    session->GetPortForwardTable().Entries().Add(
        ForwardItem("echo", "", (uint16_t)port, "127.0.0.1", (uint16_t)echo.port()));
    manager->SyncLocalForwards();
    ASSERT_TRUE(manager->IsLocalForwardActive("echo")) << Log();

    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        folder.Put("Sessions/t.ini", row.keys);
        session->Load(folder.Session("t").get());
        session->GetPortForwardTable().Entries().Add(
            ForwardItem("echo", "", (uint16_t)port, "127.0.0.1", (uint16_t)echo.port()));
        // Data passes both ways, whatever buffers the settings give.
        std::string data = sshtest::Bytes(256 * 1024, 7);
        TcpClientRun run("127.0.0.1", port, data);
        ASSERT_TRUE(Pump([&] { return run.done.load(); }, 60000)) << Log();
        EXPECT_TRUE(run.output == data) << run.output.size();
        ASSERT_TRUE(Pump([&] { return !OfferedInOpen(sshd->Log(), n).empty(); }, 10000)) << sshd->Log();
        EXPECT_EQ(OfferedInOpen(sshd->Log(), n), row.offered);
        n++;
    }
}

TEST_F(PortForwarding, StopFromInsideASyncCallbackEndsTheForwardsOnceTheSyncIsDone)
{
    Login();
    PortForwardItem first = ForwardItem("first", "127.0.0.1", 0, "127.0.0.1", 22);
    first.application = "viewer";
    config->local = {first, ForwardItem("second", "127.0.0.1", 0, "127.0.0.1", 22)};
    // The launch callback runs inside the sync on this thread: a stop there
    // must not wait for the sync that is calling it.
    config->onLaunch = [&] { manager->StopLocalForwards(); };
    manager->SyncLocalForwards();
    EXPECT_EQ(config->launched, std::vector<std::string>{"viewer"});
    EXPECT_FALSE(manager->IsLocalForwardActive("first"));
    EXPECT_FALSE(manager->IsLocalForwardActive("second")) << "the sync stopped early";

    // Afterwards the manager syncs again.
    config->onLaunch = nullptr;
    manager->SyncLocalForwards();
    EXPECT_TRUE(manager->IsLocalForwardActive("first"));
    EXPECT_TRUE(manager->IsLocalForwardActive("second"));
}

TEST_F(PortForwarding, LocalForwardFailuresReportTheirOwnCodes)
{
    twtest::SocatPeer echo;
    TW_START_PEER_OR_SKIP(echo);
    Login();
    struct Case {
        const char* what;
        PortForwardItem item;
        uint32_t code;
        const char* text;
    };
    PortForwardItem noDestPort = ForwardItem("nodest", "127.0.0.1", 0, "127.0.0.1", 0);
    noDestPort.autoPort = 0;
    Case cases[] = {
        {"port in use", ForwardItem("busy", "127.0.0.1", (uint16_t)echo.port(), "127.0.0.1", 22), 0xE1100096,
         "already using local address 127.0.0.1:"},
        {"name as bind address", ForwardItem("named", "localhost", 0, "127.0.0.1", 22), 0xE1100097,
         "The address type is not supported."},
        {"no destination port", noDestPort, 0xE1100095, "Invalid service name (0)"},
    };
    for (Case& one : cases) {
        SCOPED_TRACE(one.what);
        VReportMessageParams result = manager->AddLocalForward(one.item);
        EXPECT_EQ(result.GetCode(), one.code);
        EXPECT_NE(std::string(result.GetText()).find(one.text), std::string::npos) << result.GetText();
        EXPECT_FALSE(manager->IsLocalForwardActive(one.item.name.GetString()));
    }
}

TEST_F(PortForwarding, ADownDestinationAndAFilteredPeerEndTheLocalClientAndAreReported)
{
    twtest::SocatPeer echo;
    TW_START_PEER_OR_SKIP(echo);
    Login();
    int down = twtest::FreeLoopbackPort();
    config->local = {ForwardItem("down", "127.0.0.1", 0, "127.0.0.1", (uint16_t)down),
                     ForwardItem("echo", "127.0.0.1", 0, "127.0.0.1", (uint16_t)echo.port())};
    manager->SyncLocalForwards();
    int ports[2] = {0, 0};
    for (uint32_t i = 0; i < 2; ++i) {
        VUnknownPointer<IInternetAddress> address;
        ASSERT_TRUE(manager->GetLocalForwardAddress(i, address.Receive())) << Log();
        ports[i] = address->GetPort();
    }

    // The server cannot reach the destination and refuses the channel.
    {
        TcpClientRun run("127.0.0.1", ports[0], "hello");
        ASSERT_TRUE(Pump([&] { return run.done.load(); })) << Log();
        EXPECT_EQ(run.output, "");
    }
    ASSERT_TRUE(client->HasError(0xE1100016)) << Log();
    EXPECT_NE(client->errors.back().text.find("Could not start port forwarding from local service"),
              std::string::npos);

    // The filter refuses the peer before anything reaches the server.
    config->allowLocal = [](const char*, uint16_t) { return false; };
    {
        TcpClientRun run("127.0.0.1", ports[1], "hello");
        ASSERT_TRUE(Pump([&] { return run.done.load(); })) << Log();
        EXPECT_EQ(run.output, "");
    }
    ASSERT_TRUE(client->HasError(0xE110009A)) << Log();
    EXPECT_NE(client->errors.back().text.find("from 127.0.0.1:" + std::to_string(ports[1])), std::string::npos)
        << client->All();

    // The session survives both: the next connection goes through.
    config->allowLocal = nullptr;
    TcpClientRun run("127.0.0.1", ports[1], "again");
    ASSERT_TRUE(Pump([&] { return run.done.load(); })) << Log();
    EXPECT_EQ(run.output, "again");
}

TEST_F(PortForwarding, SlowLocalReaderOfFiftyMegabytesHoldsTheServerToTheWindow)
{
    twtest::HttpPeer http;
    TW_START_PEER_OR_SKIP(http);
    std::string body = sshtest::Bytes(50 * 1024 * 1024, 9);
    http.AddFile("big", body);
    Login();
    const uint32_t kWindow = 0x100000;
    config->window = kWindow;
    config->local = {ForwardItem("web", "127.0.0.1", 0, "127.0.0.1", (uint16_t)http.port())};
    manager->SyncLocalForwards();
    VUnknownPointer<IInternetAddress> address;
    ASSERT_TRUE(manager->GetLocalForwardAddress(0, address.Receive())) << Log();
    int port = address->GetPort();
    address.Reset();

    TcpClientRun run("127.0.0.1", port, "GET /big HTTP/1.0\r\n\r\n", 64 * 1024, 4);
    size_t most = 0;
    ASSERT_TRUE(Pump(
        [&] {
            most = std::max(most, TcpChannel::GetQueuedToSockets());
            return run.done.load();
        },
        300000))
        << Log();
    ASSERT_GT(run.output.size(), body.size());
    EXPECT_TRUE(run.output.compare(run.output.size() - body.size(), body.size(), body) == 0) << "body differs";
    // Bytes waiting for the local socket never exceed the receive window.
    EXPECT_LE(most, (size_t)kWindow) << most;
    EXPECT_GT(most, (size_t)0) << "the reader was never slower than the server";
}

TEST_F(PortForwarding, RemoteForwardOnAServerChosenPortReachesALocalWebServerUntilCancelled)
{
    twtest::HttpPeer http;
    TW_START_PEER_OR_SKIP(http);
    http.AddFile("page.txt", "served through the remote forward\n");
    Login();
    VUnknownPointer<sshtest::RecordingForwardSink> result(new sshtest::RecordingForwardSink);
    manager->AddRemoteForward(ForwardItem("web", "127.0.0.1", 0, "127.0.0.1", (uint16_t)http.port()), result);
    ASSERT_TRUE(Pump([&] { return !result->results.empty(); })) << Log();
    ASSERT_EQ(result->results[0].code, 0u) << Log();
    uint16_t port = result->results[0].port;
    ASSERT_NE(port, 0);
    EXPECT_TRUE(sink->HasLine("RECV : tcpip-forward request succeeded: 127.0.0.1:" + std::to_string(port)))
        << c->Lines();
    EXPECT_TRUE(IsListening(port)) << Listening();

    twtest::ProcessResult fetched;
    std::atomic<bool> done{false};
    std::thread curl([&] {
        fetched = twtest::RunProcess(
            {"curl", "-s", "--max-time", "30", "http://127.0.0.1:" + std::to_string(port) + "/page.txt"});
        done = true;
    });
    Pump([&] { return done.load(); });
    curl.join();
    EXPECT_EQ(fetched.output, "served through the remote forward\n") << fetched.errors << Log();

    manager->RemoveRemoteForward("web", result);
    ASSERT_TRUE(Pump([&] { return result->results.size() == 2; })) << Log();
    EXPECT_EQ(result->results[1].code, 0u);
    EXPECT_EQ(manager->GetRemoteForwardState("web"), PortForwardManager::kCancelled);
    EXPECT_TRUE(Pump([&] { return !IsListening(port); }, 10000)) << Listening();
}

TEST_F(PortForwarding, ServerThatPermitsNoListenRefusesTheRemoteForward)
{
    twtest::SshdOptions options;
    options.configLines = {"PermitListen none"};
    Login(options);
    VUnknownPointer<sshtest::RecordingForwardSink> result(new sshtest::RecordingForwardSink);
    manager->AddRemoteForward(ForwardItem("web", "127.0.0.1", 0, "127.0.0.1", 80), result);
    ASSERT_TRUE(Pump([&] { return !result->results.empty(); })) << Log();
    EXPECT_EQ(result->results[0].code, 0xE11000DFu);
    EXPECT_EQ(manager->GetRemoteForwardState("web"), PortForwardManager::kRefused);
    // Cancelling a refused forward sends nothing and succeeds.
    manager->RemoveRemoteForward("web", result);
    ASSERT_EQ(result->results.size(), 2u);
    EXPECT_EQ(result->results[1].code, 0u);
}

TEST_F(PortForwarding, DynamicForwardAnswersSocksClientsAndRefusesWhatItDoesNotOffer)
{
    twtest::HttpPeer http;
    TW_START_PEER_OR_SKIP(http);
    std::string body = sshtest::Bytes(300 * 1024, 3);
    http.AddFile("file", body);
    Login();
    PortForwardItem socks = ForwardItem("socks", "127.0.0.1", 0, "", 0);
    socks.dynamic = 1;
    config->local = {socks};
    manager->SyncLocalForwards();
    VUnknownPointer<IInternetAddress> address;
    ASSERT_TRUE(manager->GetLocalForwardAddress(0, address.Receive())) << Log();
    int port = address->GetPort();
    address.Reset();
    std::string proxy = "127.0.0.1:" + std::to_string(port);

    struct Fetch {
        const char* option;
        const char* host;
    } fetches[] = {{"--socks5-hostname", "localhost"}, {"--socks5", "127.0.0.1"}, {"--socks4", "127.0.0.1"}};
    for (const Fetch& fetch : fetches) {
        SCOPED_TRACE(fetch.option);
        twtest::ProcessResult fetched;
        std::atomic<bool> done{false};
        std::string url = std::string("http://") + fetch.host + ":" + std::to_string(http.port()) + "/file";
        std::thread curl([&] {
            fetched = twtest::RunProcess({"curl", "-s", "--max-time", "30", fetch.option, proxy, url});
            done = true;
        });
        Pump([&] { return done.load(); });
        curl.join();
        EXPECT_EQ(fetched.output.size(), body.size()) << fetched.errors << Log();
        EXPECT_TRUE(fetched.output == body);
    }

    struct Refusal {
        const char* what;
        std::string request;
        std::string reply;
    } refusals[] = {
        {"password method only", std::string("\x05\x01\x02", 3), std::string("\x05\xff", 2)},
        {"BIND", std::string("\x05\x01\x00\x05\x02\x00\x01\x7f\x00\x00\x01\x00\x50", 13),
         std::string("\x05\x00\x05\x07\x00\x01\x00\x00\x00\x00\x00\x00", 12)},
        {"UDP ASSOCIATE", std::string("\x05\x01\x00\x05\x03\x00\x01\x7f\x00\x00\x01\x00\x50", 13),
         std::string("\x05\x00\x05\x07\x00\x01\x00\x00\x00\x00\x00\x00", 12)},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        TcpClientRun run("127.0.0.1", port, refusal.request);
        ASSERT_TRUE(Pump([&] { return run.done.load(); }, 20000)) << "no close" << Log();
        EXPECT_EQ(run.output, refusal.reply);
    }
}

// Runs one command in a session with agent forwarding asked for.
std::string RunWithAgent(sshtest::Connection& c, const std::string& command)
{
    sshtest::SessionRun s;
    s.owner->agent = true;
    s.owner->command = command;
    if (!s.RunOn(c))
        return "(session did not end)";
    return s.session->output + s.session->errors;
}

TEST_F(PortForwarding, AgentForwardingServesTheRemoteSshAddAndFailsCleanlyWithoutAnAgent)
{
    Login();
    twtest::SshAgent agent;
    if (!agent.Start())
        TW_SKIP_WITHOUT_PEER(agent.why());
    ASSERT_TRUE(agent.AddKey(sshd->clientKeyPath())) << agent.why();
    sink->source->agent = true;

    setenv("SSH_AUTH_SOCK", agent.socketPath().c_str(), 1);
    std::string listed = RunWithAgent(*c, "ssh-add -l");
    EXPECT_NE(listed.find("(ED25519)"), std::string::npos) << listed << Log();

    unsetenv("SSH_AUTH_SOCK");
    // The forwarded socket may close before ssh-add writes: with SIGPIPE left
    // as it is, ssh-add would die of the signal instead of reporting.
    std::string refused = RunWithAgent(*c, "trap '' PIPE; ssh-add -l; echo rc=$?");
    EXPECT_NE(refused.find("rc=1\n"), std::string::npos) << refused;
    EXPECT_NE(refused.find("communication with agent failed"), std::string::npos) << refused;
    EXPECT_TRUE(client->HasError(0xE11000A3)) << Log();

    std::string next = RunWithAgent(*c, "echo next");
    EXPECT_EQ(next, "next\n");
}

TEST_F(PortForwarding, X11ForwardingReachesXvfbWithTheRealCookieAndRefusesAWrongOne)
{
    twtest::XvfbServer xvfb;
    if (!xvfb.Start())
        TW_SKIP_WITHOUT_PEER(xvfb.why());
    twtest::SshdOptions options;
    options.configLines = {"X11Forwarding yes", "X11UseLocalhost yes"};
    Login(options);
    VUnknownPointer<sshtest::TestX11Config> x11(new sshtest::TestX11Config);
    x11->authorityFile = xvfb.authorityFile();
    sink->source->x11 = x11;
    setenv("DISPLAY", xvfb.display().c_str(), 1);

    auto run = [&](const std::string& cookie, const std::string& command) {
        sshtest::SessionRun s;
        s.owner->x11 = true;
        s.owner->x11Cookie = cookie;
        s.owner->command = command;
        if (!s.RunOn(*c))
            return std::string("(session did not end)");
        return s.session->output + s.session->errors;
    };
    std::string shown = run(x11->cookie, "xdpyinfo | head -5");
    EXPECT_NE(shown.find("name of display"), std::string::npos) << shown << Log();

    std::string refused = run("fedcba9876543210", "xdpyinfo; echo rc=$?");
    EXPECT_NE(refused.find("SSH gateway: X11 authentication failed."), std::string::npos) << refused;
    EXPECT_EQ(refused.find("name of display"), std::string::npos) << refused;

    EXPECT_EQ(run(x11->cookie, "echo still here"), "still here\n");
    unsetenv("DISPLAY");
    sink->source->x11 = nullptr;
}

}  // namespace
