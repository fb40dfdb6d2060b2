// The application connection object against a real sshd: listeners told
// once, users sharing one transport that the last one closes, a session
// channel over it, and channels the server opens that this side did not
// enable refused and logged.
#include <gtest/gtest.h>

#include "connection/prompts/authenticator_ui.h"
#include "connection/session/connection.h"
#include "ssh/channels/connection_service.h"
#include "support/sshd_peer.h"
#include "../foundation/qt_test_loop.h"
#include "../ssh/recording_session.h"
#include "../ssh/transport_test_doubles.h"
#include "connection_test_support.h"

namespace {

using Recorder = sshtest::TransportSinkRecorder;

class ConnectionTest : public ::testing::Test {
protected:
    void Start(twtest::SshdOptions options = twtest::SshdOptions())
    {
        sshd_.reset(new twtest::SshdPeer(options));
        TW_START_PEER_OR_SKIP(*sshd_);
        if (sshd_->password().empty())
            TW_SKIP_WITHOUT_PEER("the password account needs root");
        GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
        config_ = saved_.Load(sshd_->port(), sshd_->user());
        config_->SetPassword(sshd_->password().c_str());
        connection_ = VUnknownPointer<Halyard::Connection>(new Halyard::Connection(config_, "s", nullptr));
        first_ = new Recorder;
        connection_->AddTransportSink(first_.Get());
        ASSERT_TRUE(AttachAuthenticatorUI(connection_->GetTransport(), config_, 1));
        VUnknownPointer<ISocket> socket(config_->CreateSocket(config_, nullptr));
        connection_->Connect(socket.Get());
        ASSERT_TRUE(twtest::PumpUntil([&] { return first_->connected || first_->disconnected; }, 30000));
        ASSERT_TRUE(first_->connected) << first_->disconnectText << sshd_->Log();
    }
    void TearDown() override
    {
        if (connection_ && connection_->GetTransport()) {
            connection_->GetTransport()->Close(true);
            twtest::PumpUntil([&] { return first_->disconnected; }, 5000);
        }
        connection_.Reset();
    }
    SSH2::IPacketPump* Pump()
    {
        return QueryHeldInterface<SSH2::IPacketPump>(connection_->GetTransport(), SSH2::IID_IPacketPump);
    }
    // Runs `command` in a session channel; its output.
    std::string Run(const std::string& command, bool x11 = false, bool agent = false)
    {
        VUnknownPointer<sshtest::SessionOwner> owner(new sshtest::SessionOwner);
        VUnknownPointer<sshtest::RecordingSession> session(new sshtest::RecordingSession);
        owner->command = command;
        owner->x11 = x11;
        owner->x11Cookie = std::string(16, '\x5a');
        owner->agent = agent;
        if (!session->Open(Pump(), owner.Get(), nullptr))
            return "not opened";
        twtest::PumpUntil([&] { return owner->closed || first_->disconnected; }, 60000);
        return session->output;
    }

    std::unique_ptr<twtest::SshdPeer> sshd_;
    conntest::SavedSession saved_;
    SFTPConfig* config_ = nullptr;
    VUnknownPointer<Halyard::Connection> connection_;
    VUnknownPointer<Recorder> first_;
};

TEST_F(ConnectionTest, ASessionChannelRunsAndTheLastOfTwoUsersClosesTheTransport)
{
    Start();
    if (IsSkipped() || HasFatalFailure())
        return;
    EXPECT_EQ(Run("printf ok; exit 3"), "ok");

    // A listener that comes later is told at once, and only once.
    VUnknownPointer<Recorder> second(new Recorder);
    connection_->AddTransportSink(second.Get());
    EXPECT_TRUE(second->connected);
    connection_->AddUser();
    EXPECT_EQ(connection_->GetUserCount(), 2);

    EXPECT_TRUE(connection_->ReleaseUser(second.Get(), 0));
    twtest::PumpUntil([] { return false; }, 300);
    EXPECT_FALSE(first_->disconnected);
    EXPECT_FALSE(second->disconnected) << "a released listener hears nothing more";
    EXPECT_EQ(Run("printf still"), "still");

    EXPECT_FALSE(connection_->ReleaseUser(first_.Get(), 0));
    ASSERT_TRUE(twtest::PumpUntil([&] { return first_->disconnected; }, 10000));
    EXPECT_EQ(connection_->GetTransport(), nullptr);
    EXPECT_FALSE(second->disconnected);
    // Nothing is left to close.
    EXPECT_TRUE(connection_->ReleaseUser(first_.Get(), 0));
}

TEST_F(ConnectionTest, X11AndAgentChannelsTheSessionDidNotEnableAreRefusedAndLogged)
{
    twtest::SshdOptions options;
    options.configLines = {"X11Forwarding yes", "X11UseLocalhost yes", "AllowAgentForwarding yes"};
    Start(options);
    if (IsSkipped() || HasFatalFailure())
        return;
    // The session channel asks for both; the SFTP session enables neither,
    // so the server's opens that follow must fail.
    ASSERT_FALSE(config_->IsAgentForwardingEnabled());
    std::string output = Run(
        "ssh-add -l >/dev/null 2>&1; echo agent=$?; "
        "python3 -c 'import os,socket; n=int(os.environ[\"DISPLAY\"].split(\":\")[1].split(\".\")[0]); "
        "s=socket.create_connection((\"127.0.0.1\", 6000 + n)); s.settimeout(10); print(\"x11=%d\" % len(s.recv(1)))'",
        true, true);
    ASSERT_NE(output.find("agent="), std::string::npos) << output;
    EXPECT_EQ(output.find("agent=0"), std::string::npos) << output;
    EXPECT_NE(output.find("x11=0"), std::string::npos) << output << sshd_->Log();
    EXPECT_TRUE(first_->HasLine("Unsupported Channel Open Request: auth-agent@openssh.com")) << output;
    EXPECT_TRUE(first_->HasLine("Unsupported Channel Open Request: x11")) << output;
    // The connection goes on.
    EXPECT_EQ(Run("printf next"), "next");
}

}  // namespace
