// Login, session channels and packet channels against a real sshd over the
// real transport and socket layer.
#include <gtest/gtest.h>

#include <functional>

#include <QTimer>

#include "ssh/channels/connection_service.h"
#include "ssh/channels/packet_channel.h"
#include "ssh/auth/userauth_service.h"
#include "recording_channel_sink.h"
#include "recording_session.h"
#include "scripted_auth_ui.h"
#include "sshd_login.h"
#include "ssh_test_helpers.h"
#include "support/at_scope_end.h"
#include "support/sshd_peer.h"
#include "transport_harness.h"

using namespace SSH2;
using sshtest::AuthScript;
using sshtest::Connection;
using sshtest::Wide;
using sshtest::ClientRun;
using sshtest::RecordingSession;
using sshtest::ScriptedHostKeyPrompt;
using sshtest::SessionOwner;
using sshtest::SessionRun;

namespace {

// Pipes the data through the sha256sum tool. Its output is 64 hex digits followed by a file name
// column, so the cut keeps the digest alone; shorter output comes back as it is.
std::string Sha256(const std::string& data)
{
    twtest::ProcessResult result = twtest::RunProcess({"sha256sum"}, data);
    return result.output.substr(0, 64);
}

TEST(SshdLogin, WrongPasswordReachesThePromptThenARetryRunsACommand)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("no password user (not running as root)");
    AuthScript script;
    script.user = Wide(sshd.user());
    // The answers are used in order: the first prompt gets the wrong password, and the second
    // prompt, which comes after the server's refusal, gets the right one.
    script.passwords = {L"not-the-password", Wide(sshd.password())};
    Connection c(sshd, script);
    ASSERT_TRUE(c.WaitForLogin()) << c.sink->disconnectText << c.Lines() << sshd.Log();
    // One status per prompt: 0 for the first, as nothing has failed yet, then the error code that
    // tells the user the previous password was refused.
    EXPECT_EQ(script.passwordStatuses, (std::vector<uint32_t>{0, 0xE1100020}));
    for (const char* line :
         {"SENT : USERAUTH_REQUEST [none]", "SENT : USERAUTH_REQUEST [password]", "RECV : AUTH_SUCCESS"})
        EXPECT_TRUE(c.sink->HasLine(line)) << line << "\n" << c.Lines();
    // The answers themselves never reach the log.
    EXPECT_FALSE(c.sink->HasLine(sshd.password())) << c.Lines();

    SessionRun s;
    // Output and exit status are checked separately: "ok" has to arrive as data and 3 as the exit
    // status, while the channel itself still closes with code 0.
    s.owner->command = "printf ok; exit 3";
    ASSERT_TRUE(s.RunOn(c)) << c.Lines();
    EXPECT_EQ(s.session->output, "ok");
    EXPECT_EQ(s.owner->exitStatuses, std::vector<uint32_t>{3});
    EXPECT_EQ(s.owner->closeCode, 0u);
}

TEST(SshdLogin, KeyboardInteractiveAnswersPamAndShowsTheBanner)
{
    twtest::SshdOptions options;
    options.banner = "Tarnwick test banner\n";
    twtest::SshdPeer sshd(options);
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("no password user (not running as root)");
    AuthScript script;
    script.methods = "keyboard-interactive";
    script.user = Wide(sshd.user());
    script.answers = {Wide(sshd.password())};
    Connection c(sshd, script);
    ASSERT_TRUE(c.WaitForLogin()) << c.sink->disconnectText << c.Lines() << sshd.Log();
    EXPECT_EQ(script.banners, std::vector<std::string>{"Tarnwick test banner\n"});
    ASSERT_FALSE(script.promptTexts.empty());
    // Leaving out the first letter lets the check match both "Password" and "password", as the
    // wording comes from the server's PAM setup.
    EXPECT_NE(script.promptTexts[0].find(L"assword"), std::wstring::npos);
    EXPECT_EQ(script.accepted, 1);
    EXPECT_TRUE(c.sink->HasLine("SENT : SSH_MSG_USERAUTH_INFO_RESPONSE[keyboard-interactive]"));
}

// Fixture for tests that need a logged-in connection. Login starts an sshd and logs in by
// password, and the test then opens its channels on c. The script member outlives the connection
// that reads it, and TearDown takes the connection down before the server.
class SshdSessions : public ::testing::Test {
protected:
    // Over `socket` when one is given (a test's own, counting its writes).
    void Login(twtest::SshdOptions options = twtest::SshdOptions(), VSelectSocket* socket = nullptr)
    {
        sshd = new twtest::SshdPeer(options);
        if (!sshd->Start())
            TW_SKIP_WITHOUT_PEER("sshd could not start: " << sshd->why());
        if (sshd->password().empty())
            TW_SKIP_WITHOUT_PEER("no password user (not running as root)");
        script.user = Wide(sshd->user());
        script.passwords = {Wide(sshd->password())};
        c = new Connection(*sshd, script, 3, sshtest::TransportSettings(), false);
        // Connecting is a step of its own here, so that a test can hand in its own socket; the
        // pointer is null for the tests that don't.
        c->run->Connect(socket);
        ASSERT_TRUE(c->WaitForLogin()) << c->sink->disconnectText << c->Lines() << sshd->Log();
    }
    void TearDown() override
    {
        // The connection was built on *sshd, so it goes first. Both pointers start as null, which
        // makes the deletes harmless when Login got no further.
        delete c;
        delete sshd;
    }
    AuthScript script;
    twtest::SshdPeer* sshd = nullptr;
    Connection* c = nullptr;
};

TEST_F(SshdSessions, TwentyMegabytesEachWayArriveIntact)
{
    Login();
    const size_t kSize = 20 * 1024 * 1024;
    SessionRun down;
    // The remote script makes the random data itself and sends its digest over stderr and the data
    // over stdout. The test can thus check 20971520 bytes it has not seen before, and both streams
    // of the channel are used at once.
    down.owner->command =
        "/usr/bin/python3 -c \"import os,sys,hashlib; d=os.urandom(" + std::to_string(kSize) +
        "); sys.stderr.write(hashlib.sha256(d).hexdigest()); sys.stdout.buffer.write(d)\"";
    ASSERT_TRUE(down.RunOn(*c, 120000)) << c->Lines();
    EXPECT_EQ(down.session->output.size(), kSize);
    // The script writes the bare hex digest without a newline, so the whole of stderr can be
    // compared with the 64 digits from Sha256.
    EXPECT_EQ(Sha256(down.session->output), down.session->errors);
    EXPECT_EQ(down.owner->exitStatuses, std::vector<uint32_t>{0});

    SessionRun up;
    up.owner->command = "sha256sum";
    up.session->input = sshtest::Bytes(kSize, 17);
    // sha256sum prints nothing until its input ends. Without the end-of-file after the data the
    // command would wait until the run times out.
    up.session->eofAfterInput = true;
    ASSERT_TRUE(up.RunOn(*c, 120000)) << c->Lines();
    EXPECT_EQ(up.session->output.substr(0, 64), Sha256(up.session->input));
    EXPECT_EQ(up.owner->exitStatuses, std::vector<uint32_t>{0});
}

TEST_F(SshdSessions, KeepalivesFromTheServerDoNotEndASlowCommand)
{
    twtest::SshdOptions options;
    // sshd asks for a sign of life after each second of silence and gives up after two unanswered
    // requests. A client that ignored them would be cut off after about two seconds, before the
    // four-second sleep is over.
    options.configLines = {"ClientAliveInterval 1", "ClientAliveCountMax 2"};
    Login(options);
    SessionRun s;
    s.owner->command = "sleep 4; printf done";
    ASSERT_TRUE(s.RunOn(*c, 30000)) << c->Lines();
    EXPECT_EQ(s.session->output, "done");
    EXPECT_EQ(s.owner->exitStatuses, std::vector<uint32_t>{0});
    EXPECT_FALSE(c->sink->disconnected);
}

TEST_F(SshdSessions, PtyShellSeesTheWindowChange)
{
    Login();
    SessionRun s;
    s.owner->pty = true;
    // The line is typed into the shell, which may echo it and print a prompt around the answer.
    // The output is therefore searched for the size instead of being compared as a whole.
    s.session->input = "stty size; exit 0\n";
    // 33 by 111 is no usual default, so finding "33 111" (stty prints rows first) shows that the
    // new size reached the remote terminal.
    s.session->resizeRows = 33;
    s.session->resizeColumns = 111;
    ASSERT_TRUE(s.RunOn(*c, 30000)) << c->Lines();
    EXPECT_NE(s.session->output.find("33 111"), std::string::npos) << s.session->output;
    EXPECT_EQ(s.session->started, std::vector<bool>{true});
}

// Opens a session channel through a packet channel, asks for a subsystem
// and, for "sftp", sends SSH_FXP_INIT.
class SubsystemUser : public sshtest::RecordingChannelSink {
public:
    explicit SubsystemUser(std::string name) : subsystem(std::move(name)) {}
    void OnOpenConfirmation() override
    {
        RecordingChannelSink::OnOpenConfirmation();
        SSHPacket* request = new SSHPacket(128, false);
        request->BeginMessage(SSH_MSG_CHANNEL_REQUEST);
        request->PutUInt32(packetChannel->GetRemoteChannelId());
        request->PutCString("subsystem");
        // Asks for a reply. The server's success message is what calls OnRequestSuccess, and the
        // sftp handshake starts from there.
        request->PutBoolean(true);
        request->PutCString(subsystem.c_str());
        packetChannel->SendPacket(request);
    }
    void OnRequestSuccess() override
    {
        RecordingChannelSink::OnRequestSuccess();
        if (subsystem != "sftp")
            return;
        VUnknownPointer<SSHPacket> init(new SSHPacket(64, false));
        // Room for the length field that leads each SFTP packet, written as zero here. The body
        // after it is 5 bytes: one for the type and four for protocol version 3.
        init->PutUInt32(0);
        init->PutByte(1);  // SSH_FXP_INIT
        init->PutUInt32(3);
        packetChannel->QueuePacket(init, nullptr);
    }
    std::string subsystem;
    IPacketChannel* packetChannel = nullptr;  // not referenced
};

TEST_F(SshdSessions, PacketChannelsCarrySubsystemPackets)
{
    twtest::SshdOptions options;
    // The greeter first prints a line of plain text, as a login script might, and then a 9-byte
    // packet: length 5, type 2, version 3. The channel has to pass over the text and deliver the
    // packet first.
    options.scripts = {{"greeter",
                        "#!/usr/bin/python3\nimport sys\n"
                        "sys.stdout.buffer.write(b'Welcome\\r\\n\\x00\\x00\\x00\\x05\\x02\\x00\\x00\\x00\\x03')\n"
                        "sys.stdout.flush()\n"}};
    options.subsystems = {{"tw-greeter", "{dir}/greeter"}};
    Login(options);
    struct Case {
        const char* subsystem;
        // Built with explicit lengths in the table, since the bytes contain zeros that would end a
        // C string. For sftp just the top byte of the length is compared, as the server chooses
        // the rest of its reply.
        std::string firstPacket;  // length field and type
    } cases[] = {
        {"sftp", std::string("\0", 1)},
        {"tw-greeter", std::string("\0\0\0\x05\x02\0\0\0\x03", 9)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.subsystem);
        VUnknownPointer<SubsystemUser> user(new SubsystemUser(k.subsystem));
        VUnknownPointer<IPacketChannel> channel(CreatePacketChannel(c->pump, nullptr));
        // Has to be set before the open is sent: OnOpenConfirmation uses this pointer to send the
        // subsystem request.
        user->packetChannel = channel;
        channel->SetSink(user);
        channel->SendPacket(channel->Open("session", 0x20000, 0x8000));
        ASSERT_TRUE(twtest::PumpUntil([&] { return !user->packets.empty(); }, 20000)) << c->Lines();
        const std::string& packet = user->packets[0];
        EXPECT_EQ(packet.substr(0, k.firstPacket.size()), k.firstPacket);
        if (std::string(k.subsystem) == "sftp") {
            ASSERT_GE(packet.size(), 5u);
            EXPECT_EQ(packet[4], 2) << "SSH_FXP_VERSION";
        }
        channel->Close(false);
        // 0xFFFFFFFF is the close code of a sink that has not heard of a close yet. Waiting for it
        // to change lets this channel finish before the next case opens one on the same
        // connection.
        twtest::PumpUntil([&] { return user->closeCode != 0xFFFFFFFF; }, 10000);
        channel.Reset();
    }
}

// Hears each packet after it is recorded.
class AnsweringUser : public SubsystemUser {
public:
    AnsweringUser() : SubsystemUser("sftp") {}
    void OnPacket(SSHPacket* packet) override
    {
        SubsystemUser::OnPacket(packet);
        if (onPacket)
            onPacket();
    }
    std::function<void()> onPacket;
};

// Builds an SFTP request to resolve "." under the given id. The caller receives the only reference
// and holds it in a VUnknownPointer while queueing. The server repeats the id in its reply, which
// ties each answer to its request.
SSHPacket* RealpathRequest(uint32_t id)
{
    SSHPacket* request = new SSHPacket(64, false);
    request->PutUInt32(0);
    request->PutByte(16);  // SSH_FXP_REALPATH
    request->PutUInt32(id);
    request->PutCString(".");
    return request;
}

// What one pass of the loop sends, on the transport itself and as a packet
// channel's gathered requests, leaves in one write: sent from a posted call,
// or in answer to a received packet, while the transport batches its answers.
TEST_F(SshdSessions, APassWritesTheTransportsAndAChannelsPacketsTogether)
{
    // Records the length of each write, so the growth of its list between two moments is the
    // number of writes made in between.
    VUnknownPointer<sshtest::WriteCountingSocket> socket(new sshtest::WriteCountingSocket);
    Login(twtest::SshdOptions(), socket);
    enum From { kPostedCall, kAnswer };
    struct Case {
        const char* name;
        From from;
    } cases[] = {
        {"from a posted call", kPostedCall},
        {"in answer to a reply", kAnswer},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VUnknownPointer<AnsweringUser> user(new AnsweringUser);
        VUnknownPointer<IPacketChannel> channel(CreatePacketChannel(c->pump, nullptr));
        user->packetChannel = channel;
        channel->SetSink(user);
        channel->SendPacket(channel->Open("session", 0x20000, 0x8000));
        ASSERT_TRUE(twtest::PumpUntil([&] { return !user->packets.empty(); }, 20000)) << c->Lines();
        const uint32_t kFirstId = 10, kRequests = 3;
        // Starts at 99 so that the check for 0 writes cannot pass unless send has really run.
        size_t before = 0, writesInTheCall = 99;
        bool sent = false;
        auto send = [&] {
            before = socket->lengths.size();
            // Goes out on the transport itself and not through the channel, so the single write
            // expected later has to join packets from both sources.
            c->run->transport->SendIgnore(100);
            for (uint32_t id = kFirstId; id < kFirstId + kRequests; id++) {
                VUnknownPointer<SSHPacket> request(RealpathRequest(id));
                channel->QueuePacket(request, nullptr);
            }
            writesInTheCall = socket->lengths.size() - before;
            sent = true;
        };
        // Index of the first reply that counts. packets[0] is the answer to SSH_FXP_INIT, so the
        // three replies are at 1 to 3 when sent from a posted call.
        size_t firstReply = 1;
        // Let go of before what it holds, also when the case ends early.
        twtest::AtScopeEnd unhook([&] { user->onPacket = nullptr; });
        if (k.from == kPostedCall) {
            QTimer::singleShot(0, send);
        } else {
            user->onPacket = [&] {
                user->onPacket = nullptr;
                send();
            };
            // A request with id 9, whose answer sets off the hook. That answer takes packets[1],
            // so the counted replies move to 2 to 4.
            VUnknownPointer<SSHPacket> first(RealpathRequest(kFirstId - 1));
            channel->QueuePacket(first, nullptr);
            firstReply = 2;
        }
        ASSERT_TRUE(twtest::PumpUntil([&] { return sent && user->packets.size() == firstReply + kRequests; }, 20000))
            << c->Lines();
        // Nothing may be written while send is still running; the packets leave when the pass of
        // the loop ends.
        EXPECT_EQ(writesInTheCall, 0u);
        EXPECT_EQ(socket->lengths.size() - before, 1u);
        for (uint32_t i = 0; i < kRequests; i++) {
            const std::string& reply = user->packets[firstReply + i];
            // Nine bytes cover the length (0 to 3), the type (4) and the id (5 to 8). The ids 10
            // to 12 fit in the last byte, so comparing reply[8] is enough.
            ASSERT_GE(reply.size(), 9u);
            EXPECT_EQ(reply[4], 104) << "SSH_FXP_NAME";
            EXPECT_EQ((unsigned char)reply[8], kFirstId + i);
        }
        channel->Close(false);
        twtest::PumpUntil([&] { return user->closeCode != 0xFFFFFFFF; }, 10000);
        channel.Reset();
    }
}

}  // namespace

namespace {

TEST_F(SshdSessions, ForcedCommandRunsInPlaceOfTheRequestedOne)
{
    twtest::SshdOptions options;
    // sshd puts the command the client asked for in SSH_ORIGINAL_COMMAND. Printing it behind
    // "forced:" shows that the script ran and that the request still reached the server; exit
    // status 7 comes from the script too.
    options.scripts = {{"forced", "#!/bin/sh\nprintf 'forced:%s' \"$SSH_ORIGINAL_COMMAND\"\nexit 7\n"}};
    options.forceCommand = "{dir}/forced";
    Login(options);
    SessionRun s;
    s.owner->command = "echo asked";
    ASSERT_TRUE(s.RunOn(*c, 30000)) << c->Lines();
    EXPECT_EQ(s.session->output, "forced:echo asked");
    EXPECT_EQ(s.owner->exitStatuses, std::vector<uint32_t>{7});
}

TEST_F(SshdSessions, OrderlyCloseEndsOpenChannelsFirst)
{
    Login();
    SessionRun s;
    // Sleeps longer than either 20-second wait below, so the channel cannot end because its
    // command finished.
    s.owner->command = "sleep 30";
    ASSERT_TRUE(s.session->Open(c->pump, s.owner, nullptr));
    ASSERT_TRUE(twtest::PumpUntil([&] { return !s.session->started.empty(); }, 20000)) << c->Lines();
    c->run->transport->Close(false);
    ASSERT_TRUE(twtest::PumpUntil([&] { return c->sink->disconnected; }, 20000)) << c->Lines();
    // Looked at once the disconnect has been reported: by then the session's owner must already
    // have heard that its channel closed.
    EXPECT_TRUE(s.owner->closed);
    EXPECT_TRUE(c->sink->HasLine("SEND[0]: channel close")) << c->Lines();
}

}  // namespace
