// Sessions reaching their sshd through another saved session used as the
// firewall ("Session:gw"): targets share one login to the gateway sshd,
// which closes after the last of them; a loop of firewall sessions, a
// missing one and one of a protocol that cannot serve connect directly
// with their reports.
#include <gtest/gtest.h>

#include "config/model/product_identity.h"
#include "connection/firewall/firewall_socket.h"
#include "connection/prompts/authenticator_ui.h"
#include "filesystems/sftp_channel.h"
#include "ssh/auth/userauth_service.h"
#include "ssh/channels/port_forward_item.h"
#include "ssh/settings/ssh2_common_session_config.h"
#include "ssh/transport/client_transport.h"
#include "support/sshd_peer.h"
#include "../foundation/qt_test_loop.h"
#include "../ssh/transport_test_doubles.h"
#include "connection_test_support.h"

namespace {

using conntest::Count;
using Recorder = sshtest::TransportSinkRecorder;

// The file client's view of sessions: their transfer side is the active one.
class FileClientProduct {
public:
    // The product id is stored outside this object, so the constructor keeps the old value and the
    // destructor puts it back for the tests that follow.
    FileClientProduct() : m_old(GetStoredProductId()) { SetStoredProductId(kProductFileClient); }
    ~FileClientProduct() { SetStoredProductId(m_old); }

private:
    int m_old;
};

// The log of one target connection's socket chain.
class ChainLog : public VUnknown<SSH2::IDebugOutput> {
public:
    // Each message becomes one line of `text`, whatever its level. The tests look for firewall
    // reports in it by substring.
    void PrintV(int, const char* format, va_list args) override
    {
        VString line;
        line.FormatMessageV(format, args);
        text += line.GetString();
        text += "\n";
    }
    std::string text;
};

// One target session's SSH connection, built as the file client builds it.
struct Target {
    // The session pointer stays the caller's, so the target takes a reference of its own. That
    // reference also keeps `config` usable, which is a plain pointer obtained from the session.
    Target(SessionConfig* session)
        : session(AddRefPointer(session)), config(dynamic_cast<SFTPConfig*>(session->GetTransferConnectConfig())),
          transport(SSH2::CreateClientTransport(nullptr)), sink(new Recorder), log(new ChainLog)
    {
        // The authentication service and the prompts are set up before Connect, so that they are
        // in place when the login needs them.
        transport->RegisterService("ssh-userauth", SSH2::CreateAuthenticationService);
        AttachAuthenticatorUI(transport.Get(), config, 1);
        // The log goes to CreateSocket because the choice of firewall is reported there. Without a
        // socket nothing is connected, and LoggedIn then runs to its time limit and answers false.
        socket = VUnknownPointer<ISocket>(config->CreateSocket(config, log.Get()));
        if (socket)
            transport->Connect(socket.Get(), sink.Get(), config);
    }
    ~Target() { Close(); }
    // The login advances only while the event loop runs, so this pumps until the connection
    // service is there, the transport has ended or 30 seconds are over. The answer is the state at
    // that moment, so a later call tells whether the connection is still up.
    bool LoggedIn()
    {
        SSH2::IPacketPump* pump = QueryHeldInterface<SSH2::IPacketPump>(transport.Get(), SSH2::IID_IPacketPump);
        twtest::PumpUntil([&] { return sink->disconnected || sshtest::HasConnectionService(pump); }, 30000);
        return sshtest::HasConnectionService(pump);
    }
    // Safe to call twice: a test may close a target early and the destructor calls this again. It
    // pumps until the sink hears of the disconnect, for at most five seconds, so the shutdown can
    // run before the objects go.
    void Close()
    {
        if (closed)
            return;
        closed = true;
        transport->Close(true);
        twtest::PumpUntil([&] { return sink->disconnected; }, 5000);
    }

    // Members are destroyed from last to first, so the session outlives the transport and the
    // socket made from its configuration.
    VUnknownPointer<SessionConfig> session;
    SFTPConfig* config;
    VUnknownPointer<SSH2::ITransport> transport;
    VUnknownPointer<Recorder> sink;
    VUnknownPointer<ChainLog> log;
    VUnknownPointer<ISocket> socket;
    bool closed = false;
};

class FirewallSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two sshd processes run: the gateway with a host key set of its own, and the target.
        // Forwarding must be allowed on the gateway, since the targets travel through it in
        // forwarded channels.
        twtest::SshdOptions gateway;
        gateway.hostKeySet = "gateway_";
        gateway.configLines = {"AllowTcpForwarding yes"};
        gateway_.reset(new twtest::SshdPeer(gateway));
        TW_START_PEER_OR_SKIP(*gateway_);
        TW_START_PEER_OR_SKIP(target_);
        // The saved sessions log in by password only, so there is nothing to test without an
        // account that has one.
        if (target_.password().empty())
            TW_SKIP_WITHOUT_PEER("the password account needs root");
        // SavedSession's constructor turned this off. It is turned on here, after the members are
        // built, so that no host key question holds up a login.
        GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
        // The sessions refer to the gateway by the name "gw". A test that needs a different
        // gateway stores it again under the same name.
        saved_.Store("gw", gateway_->port(), gateway_->user(), gateway_->password());
    }
    // The shared gateway connection ends through the event loop after its last user has gone.
    // Waiting here, while the sshd peers still exist, keeps it out of the next test's counts.
    void TearDown() override { twtest::PumpUntil([] { return GetSharedFirewallConnectionCount() == 0; }, 5000); }

    std::string GatewayLog() const { return gateway_ ? gateway_->Log() : std::string(); }
    // The log covers the gateway's whole run, so this is a running total that does not fall when a
    // connection ends.
    int GatewayLogins() const { return Count(GatewayLog(), "Accepted password for"); }

    // The order matters: the product id is switched before the other members are built and
    // restored after they are destroyed.
    FileClientProduct product_;
    std::unique_ptr<twtest::SshdPeer> gateway_;
    twtest::SshdPeer target_;
    conntest::SavedSession saved_;
};

TEST_F(FirewallSocketTest, TwoTargetsShareOneGatewayLoginThatEndsAfterTheLastOfThem)
{
    // Both sessions differ only in name, so two targets with the same firewall meet at one
    // gateway.
    saved_.Store("t1", target_.port(), target_.user(), target_.password(), "Session:gw");
    saved_.Store("t2", target_.port(), target_.user(), target_.password(), "Session:gw");
    VUnknownPointer<SessionConfig> s1(saved_.Find("t1")), s2(saved_.Find("t2"));
    ASSERT_TRUE(s1 && s2);

    Target first(s1.Get());
    ASSERT_TRUE(first.LoggedIn()) << first.sink->disconnectText << first.log->text << GatewayLog();
    EXPECT_NE(first.log->text.find("Initializing Firewall[Session:gw]: 127.0.0.1:" + std::to_string(gateway_->port())),
              std::string::npos)
        << first.log->text;
    Target second(s2.Get());
    ASSERT_TRUE(second.LoggedIn()) << second.sink->disconnectText << second.log->text;

    EXPECT_EQ(GatewayLogins(), 1) << GatewayLog();
    // Two counts are kept apart here: one shared connection, and two targets using it.
    EXPECT_EQ(GetSharedFirewallConnectionCount(), 1u);
    EXPECT_EQ(GetSharedFirewallUserCount("gw"), 2);
    // Both came to the target through the gateway's forward, not directly.
    // sshd logs a login after it answered it: the line may come a moment later.
    EXPECT_TRUE(twtest::PumpUntil([&] { return Count(target_.Log(), "Accepted password for") == 2; }, 5000))
        << target_.Log();
    // The gateway logs this for a forwarded channel it is asked to open. Two targets with one
    // channel each give 2.
    EXPECT_EQ(Count(GatewayLog(), "server_request_direct_tcpip"), 2) << GatewayLog();

    first.Close();
    // The 300 ms give the gateway connection time to end by mistake. Without them the checks below
    // could pass simply because nothing had happened yet.
    twtest::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(GetSharedFirewallUserCount("gw"), 1);
    EXPECT_TRUE(second.LoggedIn()) << "the gateway stays up for the second target";
    EXPECT_EQ(Count(GatewayLog(), "Closing connection to"), 0) << GatewayLog();

    second.Close();
    // The last user is gone, so the connection leaves the shared list and the gateway logs one
    // close. Both come after Close returns, so each is waited for.
    EXPECT_TRUE(twtest::PumpUntil([] { return GetSharedFirewallConnectionCount() == 0; }, 10000));
    EXPECT_TRUE(twtest::PumpUntil([&] { return Count(GatewayLog(), "Closing connection to") == 1; }, 10000))
        << GatewayLog();

    // A later target makes a new gateway connection.
    Target third(s1.Get());
    ASSERT_TRUE(third.LoggedIn()) << third.sink->disconnectText << third.log->text;
    // The first login is still in the log, so a fresh connection brings the total from 1 to 2.
    EXPECT_EQ(GatewayLogins(), 2);
}

TEST_F(FirewallSocketTest, ASftpSessionThroughTheGatewayListsItsHomeFolder)
{
    saved_.Store("t1", target_.port(), target_.user(), target_.password(), "Session:gw");
    VUnknownPointer<SessionConfig> s1(saved_.Find("t1"));
    Target target(s1.Get());
    ASSERT_TRUE(target.LoggedIn()) << target.sink->disconnectText << target.log->text << GatewayLog();

    // The sink records just whether the channel became ready or failed. A close before it is ready
    // counts as a failure, so the wait below ends early instead of running to its limit.
    struct Ready : VUnknown<SSH2::ISftpChannelSink> {
        void OnReady() override { ready = true; }
        void OnError(IReportMessageParams*) override { failed = true; }
        void OnClosed(SSH2::SftpChannel*, IReportMessageParams*) override { failed = true; }
        void OnErrorText(const char*) override {}
        bool ready = false, failed = false;
    };
    VUnknownPointer<Ready> ready(new Ready);
    VUnknownPointer<SSH2::SftpChannel> channel(new SSH2::SftpChannel(nullptr, nullptr));
    channel->AddSink(ready.Get());
    // The channel opens on the target's packet pump, so SFTP runs inside the target's own SSH
    // connection, which in turn runs through the gateway.
    channel->Open(QueryHeldInterface<SSH2::IPacketPump>(target.transport.Get(), SSH2::IID_IPacketPump));
    ASSERT_TRUE(twtest::PumpUntil([&] { return ready->ready || ready->failed; }, 20000));
    EXPECT_TRUE(ready->ready);
    EXPECT_GE(channel->GetVersion(), 3u);
    // The sink is removed before the channel closes, so the expected close is not reported to it
    // as a failure.
    channel->RemoveSink(ready.Get());
    channel->Close(true);
    EXPECT_EQ(GatewayLogins(), 1);
    EXPECT_TRUE(target_.LogContains("subsystem request for sftp")) << target_.Log();
}

TEST_F(FirewallSocketTest, ALocalForwardListeningOnTheTargetIsUsedAsItIs)
{
    // The forward listens on this free port of the loopback address and leads from the gateway to
    // the target sshd. The session "t" below names the listening port, not the sshd's.
    int port = twtest::FreeLoopbackPort();
    {
        VUnknownPointer<SessionConfig> gw(saved_.Find("gw"));
        SSH2::PortForwardItem item;
        item.name = "to target";
        item.bindAddress = "127.0.0.1";
        item.listenPort = uint16_t(port);
        item.listenPortText = std::to_string(port).c_str();
        item.useDestHost = 1;
        item.destHost = "127.0.0.1";
        item.destPort = uint16_t(target_.port());
        item.destPortText = std::to_string(target_.port()).c_str();
        dynamic_cast<SFTPConfig*>(gw->GetTransferConnectConfig())->GetCommonConfig()->GetPortForwardTable().AddUnique(item);
        ASSERT_TRUE(saved_.Save(*gw));
    }
    // The target is the forward's own listener: no SOCKS forward is added.
    saved_.Store("t", port, target_.user(), target_.password(), "Session:gw");
    VUnknownPointer<SessionConfig> t(saved_.Find("t"));
    Target target(t.Get());
    ASSERT_TRUE(target.LoggedIn()) << target.sink->disconnectText << target.log->text << GatewayLog();
    EXPECT_EQ(GatewayLogins(), 1);
    // The gateway was asked for the target sshd's port, the far end of the saved forward, which
    // shows that the connection went through it.
    EXPECT_NE(GatewayLog().find("target 127.0.0.1 port " + std::to_string(target_.port())), std::string::npos)
        << GatewayLog();
    // Through SOCKS the gateway would first be asked for the listener itself.
    EXPECT_EQ(Count(GatewayLog(), "server_request_direct_tcpip"), 1) << GatewayLog();
}

TEST_F(FirewallSocketTest, ACancelledGatewayLoginEndsTheWaitingTarget)
{
    // This replaces the "gw" that SetUp stored, so the gateway refuses the saved password and the
    // login has to ask the user.
    saved_.Store("gw", gateway_->port(), gateway_->user(), "not the password");
    saved_.Store("t1", target_.port(), target_.user(), target_.password(), "Session:gw");
    VUnknownPointer<SessionConfig> s1(saved_.Find("t1"));
    // The answerer is made before the target, because the dialog appears while LoggedIn pumps.
    // Closing the dialog stands for the user cancelling.
    conntest::DialogAnswerer cancel([](QWidget* dialog, const std::string&) { dialog->close(); });
    Target target(s1.Get());
    EXPECT_FALSE(target.LoggedIn());
    // LoggedIn also answers false when its time runs out. This check proves that the target was
    // ended and did not merely wait.
    EXPECT_TRUE(target.sink->disconnected);
    EXPECT_FALSE(cancel.seen.empty()) << "the gateway's login asked";
    EXPECT_TRUE(twtest::PumpUntil([] { return GetSharedFirewallConnectionCount() == 0; }, 10000));
    EXPECT_EQ(GatewayLogins(), 0);
    // The target sshd saw no login, so a cancelled gateway does not lead to a direct connection.
    EXPECT_EQ(Count(target_.Log(), "Accepted password for"), 0);
}

// With chains disabled, the table's session is reached with a plain socket:
// its own firewall (and the table entry that matches its own host) count
// for nothing.
TEST_F(FirewallSocketTest, TheDependentSessionTableNamesTheGatewayForTheHost)
{
    // The gateway names a firewall that does not exist. If that name were followed, the log would
    // contain "was not found", which is checked for below.
    saved_.Store("gw", gateway_->port(), gateway_->user(), gateway_->password(), "Session:nowhere");
    // The target has no firewall of its own, so the gateway can only come from the table.
    saved_.Store("a", target_.port(), target_.user(), target_.password(), "None");
    SSH2GlobalConfig& global = *GetSSH2GlobalConfig();
    global.m_dependentSessions.AddEntry("127.0.0.*", "gw");
    global.m_disableDependentChains.SetValue(true);
    {
        VUnknownPointer<SessionConfig> a(saved_.Find("a"));
        Target target(a.Get());
        // The checks in this block are EXPECTs, so a failure still reaches the lines that reset
        // the global settings. An ASSERT would leave the test before them.
        EXPECT_TRUE(target.LoggedIn()) << target.sink->disconnectText << target.log->text << GatewayLog();
        // The label tells where the firewall came from: "DSTable:" for the table, where a
        // session's own setting gives "Session:".
        EXPECT_NE(target.log->text.find("Initializing Firewall[DSTable:gw]"), std::string::npos) << target.log->text;
        EXPECT_EQ(target.log->text.find("was not found"), std::string::npos) << target.log->text;
        EXPECT_EQ(GatewayLogins(), 1) << GatewayLog();
    }
    // The settings are global and would send later tests through "gw". They are reset after the
    // block, when the target is already closed.
    global.m_dependentSessions.RemoveAll();
    global.m_disableDependentChains.SetValue(false);
}

struct DirectCase {
    // The name is also the last part of the test's name, where googletest accepts only letters,
    // digits and underscores.
    const char* name;
    const char* firewall;        // of the target "a"
    const char* otherFirewall;   // of the session "b", when saved
    const char* report;
};
// Googletest calls this to print a parameter, so a failure shows the case's name instead of the
// bytes of the struct.
void PrintTo(const DirectCase& c, std::ostream* os) { *os << c.name; }

// The fixture's SetUp runs for these cases too. Its gateway sshd is there to show that nobody logs
// in to it.
class FirewallFallback : public FirewallSocketTest, public ::testing::WithParamInterface<DirectCase> {};

TEST_P(FirewallFallback, ConnectsDirectlyWithTheReport)
{
    const DirectCase& c = GetParam();
    // Only the loop case needs a second session: "a" goes through "b" and "b" through "a". As "b"
    // points at the gateway sshd, a connection through it would be counted below.
    if (c.otherFirewall)
        saved_.Store("b", gateway_->port(), gateway_->user(), gateway_->password(), c.otherFirewall);
    saved_.Store("a", target_.port(), target_.user(), target_.password(), c.firewall);
    VUnknownPointer<SessionConfig> a(saved_.Find("a"));
    ASSERT_TRUE(a);
    Target target(a.Get());
    // The login must succeed in spite of the report: an unusable firewall is logged and the target
    // is then reached directly.
    ASSERT_TRUE(target.LoggedIn()) << target.sink->disconnectText << target.log->text;
    EXPECT_NE(target.log->text.find(c.report), std::string::npos) << target.log->text;
    EXPECT_EQ(GatewayLogins(), 0) << GatewayLog();
    EXPECT_EQ(GetSharedFirewallConnectionCount(), 0u);
}

// The loop text stops before the port, because the target sshd's port is known only at run time.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirewallFallback,
    ::testing::Values(
        DirectCase{"loop", "Session:b", "Session:a", "The session's firewall chain contains a loop on <127.0.0.1>:<"},
        DirectCase{"missing", "Session:nowhere", nullptr, "The firewall 'nowhere' was not found in the database."}),
    [](const ::testing::TestParamInfo<DirectCase>& info) { return std::string(info.param.name); });

TEST(FirewallChain, ALoopIsReportedWithTheCode)
{
    // No sshd is needed here: the ports 2201 and 2202 are only saved and compared, and nothing
    // connects to them.
    FileClientProduct product;
    conntest::SavedSession saved;
    saved.Store("a", 2201, "u", "p", "Session:b");
    saved.Store("b", 2202, "u", "p", "Session:a");
    VUnknownPointer<SessionConfig> a(saved.Find("a")), b(saved.Find("b"));
    VReportMessageParams report;
    EXPECT_EQ(CheckFirewallChain(a->GetTransferConnectConfig(), b.Get(), "127.0.0.1", 2201, {}, report), 1);
    EXPECT_EQ(report.GetCode(), 0xE1120058u);
    std::string text = report.GetText();
    EXPECT_NE(text.find("<127.0.0.1>:<2201>"), std::string::npos) << text;

    // With "None" the chain ends at "b". The session is loaded again because the object read
    // earlier still carries the old firewall name.
    saved.Store("b", 2202, "u", "p", "None");
    b = VUnknownPointer<SessionConfig>(saved.Find("b"));
    // The report is emptied so that nothing of the loop found before goes into the second check.
    report.Reset(0);
    EXPECT_EQ(CheckFirewallChain(a->GetTransferConnectConfig(), b.Get(), "127.0.0.1", 2201, {}, report), 0);
}

}  // namespace
