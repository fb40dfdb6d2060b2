// The session channel's request sequence, replies, exit reports, size
// changes and acknowledgements, over a scripted transport.
#include <gtest/gtest.h>

#include "ssh/channels/connection_service.h"
#include "ssh/ssh_errors.h"
#include "fake_packet_pump.h"
#include "recording_session.h"
#include "transport_test_doubles.h"

using namespace SSH2;
using sshtest::FakePacketPump;
using sshtest::Msg;
using sshtest::RecordingSession;
using sshtest::Sent;
using sshtest::SessionOwner;

namespace {

class SessionChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pump = new FakePacketPump;
        config = new sshtest::PlainTransportConfig(sshtest::TransportSettings());
        pump->config = config;
        service = CreateConnectionService(pump);
        pump->SetService(service);
        owner = new SessionOwner;
        session = new RecordingSession;
    }
    void TearDown() override
    {
        service->OnTransportClosed(nullptr);
        session.Reset();
        owner.Reset();
        service.Reset();
        pump->SetService(nullptr);
        pump.Reset();
        config.Reset();
    }

    // Opens and confirms; returns the requests sent after the confirmation.
    std::vector<std::string> Start()
    {
        EXPECT_TRUE(session->Open(pump, owner, nullptr));
        pump->Take();
        Msg m(SSH_MSG_CHANNEL_OPEN_CONFIRMATION);
        m.U32(0).U32(50).U32(0x100000).U32(0x8000);
        pump->Deliver(m);
        return Requests();
    }
    std::vector<std::string> Requests()
    {
        std::vector<std::string> names;
        for (Sent& s : pump->Take()) {
            if (s.Type() != SSH_MSG_CHANNEL_REQUEST) {
                names.push_back("#" + std::to_string(s.Type()));
                continue;
            }
            EXPECT_EQ(s.U32(), 50u);
            std::string name = s.Str();
            if (name == "window-change") {
                s.Bool();
                uint32_t columns = s.U32(), rows = s.U32();
                name += " " + std::to_string(rows) + "x" + std::to_string(columns);
            }
            names.push_back(name);
        }
        return names;
    }
    void Reply(bool ok)
    {
        Msg m(ok ? SSH_MSG_CHANNEL_SUCCESS : SSH_MSG_CHANNEL_FAILURE);
        m.U32(0);
        pump->Deliver(m);
    }
    void Request(const std::string& name, bool wantReply, const std::string& body)
    {
        Msg m(SSH_MSG_CHANNEL_REQUEST);
        m.U32(0).Str(name).Bool(wantReply).Raw(body);
        pump->Deliver(m);
    }

    VUnknownPointer<FakePacketPump> pump;
    VUnknownPointer<sshtest::PlainTransportConfig> config;
    VUnknownPointer<ConnectionService> service;
    VUnknownPointer<SessionOwner> owner;
    VUnknownPointer<RecordingSession> session;
};

TEST_F(SessionChannelTest, OpenOffersTheSessionWindowAndNamesTheHost)
{
    ASSERT_TRUE(session->Open(pump, owner, nullptr));
    std::vector<Sent> out = pump->Take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].Type(), SSH_MSG_CHANNEL_OPEN);
    EXPECT_EQ(out[0].Str(), "session");
    EXPECT_EQ(out[0].U32(), 0u);
    EXPECT_EQ(out[0].U32(), 0x20000u);
    EXPECT_EQ(out[0].U32(), 0x8000u);
    EXPECT_STREQ(session->GetTargetName(), "127.0.0.1");
    EXPECT_TRUE(pump->HasLine("SEND[0]: SSH_MSG_CHANNEL_OPEN('session')"));

    VUnknownPointer<RecordingSession> other(new RecordingSession);
    pump->config = nullptr;
    EXPECT_FALSE(other->Open(pump, owner, nullptr));
    EXPECT_TRUE(pump->Take().empty());
}

TEST_F(SessionChannelTest, RequestSequenceFollowsTheOwnersWishes)
{
    struct Case {
        const char* name;
        bool pty, x11, agent;
        const char* subsystem;
        const char* command;
        std::vector<std::string> requests;
    } cases[] = {
        {"subsystem only", false, false, false, "sftp", "", {"subsystem"}},
        {"exec", false, false, false, "", "ls", {"exec"}},
        {"everything for a shell", true, true, true, "", "", {"pty-req", "x11-req", "auth-agent-req@openssh.com", "shell"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        owner->pty = c.pty;
        owner->x11 = c.x11;
        owner->agent = c.agent;
        owner->x11Cookie = "\x01\xab";
        owner->subsystem = c.subsystem;
        owner->command = c.command;
        std::vector<std::string> sent = Start();
        for (size_t i = 1; i < c.requests.size(); i++) {
            Reply(true);
            for (auto& r : Requests())
                sent.push_back(r);
        }
        EXPECT_EQ(sent, c.requests);
        Reply(true);
        EXPECT_EQ(session->started, std::vector<bool>{true});
        EXPECT_EQ(session->GetPhase(), SessionChannel::kRunning);
    }
}

TEST_F(SessionChannelTest, RefusedPtyGoesOnRefusedExecCloses)
{
    owner->pty = true;
    Start();
    Reply(false);
    EXPECT_EQ(Requests(), std::vector<std::string>{"shell"});
    Reply(true);
    EXPECT_TRUE(pump->HasLine("RECV[0]: pty request failed"));
    EXPECT_TRUE(pump->HasLine("RECV[0]: shell request succeeded"));
    EXPECT_EQ(session->started, std::vector<bool>{true});

    TearDown();
    SetUp();
    owner->command = "false";
    Start();
    Reply(false);
    EXPECT_EQ(owner->exitStatuses, std::vector<uint32_t>{0xE11000B2});
    EXPECT_EQ(owner->errors, std::vector<uint32_t>{0xE11000B2});
    ASSERT_TRUE(owner->lastError);
    EXPECT_EQ(owner->lastError->GetCode(), 0xE11000B2u);
    EXPECT_EQ(Requests(), std::vector<std::string>{"#97"});
    EXPECT_TRUE(session->started.empty());
}

TEST_F(SessionChannelTest, SizeChangesWaitForTheShellAndNeedAPty)
{
    owner->pty = true;
    Start();
    session->SetWindowSize(30, 100, 0, 0);
    Reply(true);
    EXPECT_EQ(Requests(), std::vector<std::string>{"shell"});
    Reply(true);
    EXPECT_EQ(Requests(), std::vector<std::string>{"window-change 30x100"});
    session->SetWindowSize(40, 120, 0, 0);
    EXPECT_EQ(Requests(), std::vector<std::string>{"window-change 40x120"});
    EXPECT_TRUE(pump->HasLine("SEND[0]: window-change (rows: 40, cols: 120)"));
    owner->pty = false;
    session->SetWindowSize(50, 130, 0, 0);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(SessionChannelTest, ExitReportsAreLoggedAndStatusesReachTheOwner)
{
    owner->command = "true";
    Start();
    Reply(true);
    Request("exit-status", false, std::string("\0\0\0\xff", 4));
    Request("exit-status", false, std::string("\xff\xff\xff\xff", 4));
    Request("exit-signal", false, std::string("\0\0\0\x09", 4) + std::string("\0", 1));
    Request("exit-signal", false,
            std::string("\0\0\0\x04KILL\x01\0\0\0\x05" "bye\x07!\0\0\0\0", 22));
    Request("keepalive@openssh.com", true, "");
    EXPECT_EQ(owner->exitStatuses, (std::vector<uint32_t>{255, 0xFFFFFFFF}));
    // A signal's end is no success: the owner learns it as an error.
    EXPECT_EQ(owner->errors, (std::vector<uint32_t>{kErrEndedBySignal, kErrEndedBySignal}));
    ASSERT_TRUE(owner->lastError);
    EXPECT_NE(std::string(owner->lastError->GetText()).find("signal KILL"), std::string::npos);
    for (const char* line : {"RECV[0]: remote process exit-status: 255",
                             "RECV[0]: remote process exit-status: 0xffffffff",
                             "RECV[0]: remote process exit-signal: 9", "RECV[0]: remote process exit-signal: KILL",
                             "      remote process dumped core", "      bye !",
                             "RECV[0]: Unknown CHANNEL_REQUEST: keepalive@openssh.com", "SEND[0]: CHANNEL_FAILURE"})
        EXPECT_TRUE(pump->HasLine(line)) << line;
    EXPECT_EQ(Requests(), std::vector<std::string>{"#100"});
}

TEST_F(SessionChannelTest, ExitStatusAfterThePeersEofStillReachesTheOwner)
{
    owner->command = "exit 3";
    Start();
    Reply(true);
    Msg eof(SSH_MSG_CHANNEL_EOF);
    eof.U32(0);
    pump->Deliver(eof);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"#96", "#97"}));
    Request("exit-status", false, std::string("\0\0\0\x03", 4));
    Msg close(SSH_MSG_CHANNEL_CLOSE);
    close.U32(0);
    pump->Deliver(close);
    EXPECT_EQ(owner->exitStatuses, std::vector<uint32_t>{3});
    EXPECT_TRUE(owner->closed);
    EXPECT_EQ(owner->closeCode, 0u);
    EXPECT_FALSE(service->HasChannel(0));
}

TEST_F(SessionChannelTest, ConsumedDataIsAcknowledgedAtHalfTheWindowWhichGrowsToEightMebibytes)
{
    owner->command = "cat";
    Start();
    Reply(true);
    // Each acknowledgement comes once half the current window is consumed
    // and doubles the window, until 8 MiB; then it gives back what was used.
    struct Step {
        uint32_t consumed;
        uint32_t adjust;  // 0: none sent
    };
    const Step steps[] = {
        {40000, 0},
        {30000, 70000 + 0x20000},
        {0x1FFFF, 0},
        {1, 0x20000 + 0x40000},
        {0x40000, 0x40000 + 0x80000},
        {0x80000, 0x80000 + 0x100000},
        {0x100000, 0x100000 + 0x200000},
        {0x200000, 0x200000 + 0x400000},
        {0x3FFFFF, 0},
        {1, 0x400000},
        {0x400000, 0x400000},
    };
    uint32_t granted = 0;
    for (const Step& step : steps) {
        session->ConsumeData(step.consumed);
        granted += step.adjust;
        std::vector<Sent> out = pump->Take();
        if (!step.adjust) {
            EXPECT_TRUE(out.empty()) << step.consumed;
            continue;
        }
        ASSERT_EQ(out.size(), 1u) << step.consumed;
        EXPECT_EQ(out[0].Type(), SSH_MSG_CHANNEL_WINDOW_ADJUST);
        EXPECT_EQ(out[0].U32(), 50u);
        EXPECT_EQ(out[0].U32(), step.adjust) << step.consumed;
    }
    // Nothing arrived here, so the local window is the offer plus every grant.
    EXPECT_EQ(session->GetChannelProcessor()->GetLocalWindow(), 0x20000u + granted);
}

TEST_F(SessionChannelTest, RefusedOpenTellsTheOwnerWhy)
{
    ASSERT_TRUE(session->Open(pump, owner, nullptr));
    Msg m(SSH_MSG_CHANNEL_OPEN_FAILURE);
    m.U32(0).U32(1).Str("sessions disabled").Str("en");
    pump->Deliver(m);
    EXPECT_TRUE(owner->closed);
    EXPECT_EQ(owner->closeCode, 0xE11000B0u);
    EXPECT_EQ(owner->closeText,
              "Could not open channel for terminal session.  Reason: Opening the channel was administratively "
              "prohibited.\nServer error details:\n    sessions disabled\n");
}

}  // namespace
