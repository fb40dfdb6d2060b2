// A tool's own SSH2 connection: it logs in to a real sshd with the
// application's prompts, hears the transport on the main thread, and turns
// messages and disconnections into its status reports.
#include <gtest/gtest.h>

#include "connection/session/ssh2_client.h"
#include "support/sshd_peer.h"
#include "../foundation/qt_test_loop.h"
#include "connection_test_support.h"

namespace {

struct Status {
    int level;
    uint32_t code;
    std::string text;
};

class RecordingClient : public VUnknown<SSH2::Client> {
public:
    void OnConnected() override
    {
        connected = true;
        SSH2::Client::OnConnected();
    }
    void OnDisconnected(IReportMessageParams* report, int who) override
    {
        disconnected = true;
        SSH2::Client::OnDisconnected(report, who);
    }
    void OnStateChange(int) override {}
    void ReportStatus(int level, const VReportMessageParams& report) override
    {
        VReportMessageParams copy(report);
        statuses.push_back({level, copy.GetCode(), copy.GetCode() ? copy.GetText() : ""});
    }
    bool connected = false, disconnected = false;
    std::vector<Status> statuses;
};

TEST(Ssh2Client, LogsInReportsAtLevelTwoAndEndsCleanly)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("the password account needs root");
    conntest::SavedSession saved;
    GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
    SFTPConfig* config = saved.Load(sshd.port(), sshd.user());
    config->SetPassword(sshd.password().c_str());

    VUnknownPointer<RecordingClient> client(new RecordingClient);
    VUnknownPointer<ISocket> socket(config->CreateSocket(config, nullptr));
    ASSERT_TRUE(client->Connect(socket.Get(), static_cast<IAuthenticationConfig*>(config)));
    auto serviceRuns = [&] { return sshtest::HasConnectionService(client->GetPacketPump()); };
    ASSERT_TRUE(twtest::PumpUntil([&] { return client->disconnected || serviceRuns(); }, 30000)) << sshd.Log();
    ASSERT_TRUE(serviceRuns());
    EXPECT_TRUE(client->connected);
    // The transport's debug lines arrive as local information.
    bool local = false;
    for (const Status& s : client->statuses)
        local |= s.level == 2 && s.code == 0x61120013u;
    EXPECT_TRUE(local);

    client->Disconnect();
    ASSERT_TRUE(twtest::PumpUntil([&] { return client->disconnected; }, 10000));
    ASSERT_FALSE(client->statuses.empty());
    EXPECT_EQ(client->statuses.back().level, 3);
    EXPECT_EQ(client->statuses.back().code, 0u) << client->statuses.back().text;
    EXPECT_EQ(client->GetTransport(), nullptr);
}

TEST(Ssh2Client, WithoutAuthenticationSettingsNothingStarts)
{
    VUnknownPointer<RecordingClient> client(new RecordingClient);
    VUnknownPointer<VReportMessageParams> notAConfiguration(new VReportMessageParams);
    EXPECT_FALSE(client->Connect(nullptr, notAConfiguration.Get()));
    EXPECT_NE(client->GetTransport(), nullptr);
}

struct MessageCase {
    const char* name;
    uint32_t code;
    int flags;
    bool reported;
    int level;
    uint32_t statusCode;
    const char* text;
};
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class Ssh2ClientMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(Ssh2ClientMessages, BecomeTheirStatus)
{
    const MessageCase& c = GetParam();
    VReportMessageParams report(c.code);
    report.AddArgument("hello");
    int level = 0;
    VReportMessageParams status;
    ASSERT_EQ(SSH2::Client::MessageStatus(&report, c.flags, level, status), c.reported);
    if (!c.reported)
        return;
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(status.GetCode(), c.statusCode);
    EXPECT_EQ(std::string(status.GetText()), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ssh2ClientMessages,
    ::testing::Values(MessageCase{"from_remote", 0x61120013, 0x10, true, 2, 0x61120011, "[FROM REMOTE] : [LOCAL] : hello\n\n"},
                      MessageCase{"to_remote", 0x61120013, 1, true, 2, 0x61120012, "[TO REMOTE] : [LOCAL] : hello\n\n"},
                      MessageCase{"local", 0x61120013, 2, true, 2, 0x61120013, "[LOCAL] : [LOCAL] : hello\n\n"},
                      MessageCase{"error_unchanged", 0x61120013, 3, true, 3, 0x61120013, "[LOCAL] : hello\n"},
                      MessageCase{"closed_with_channels", 0xE110004F, 2, false, 0, 0, ""}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

struct DisconnectCase {
    const char* name;
    uint32_t code;
    int who;
    uint32_t statusCode;
};
void PrintTo(const DisconnectCase& c, std::ostream* os) { *os << c.name; }

class Ssh2ClientDisconnects : public ::testing::TestWithParam<DisconnectCase> {};

TEST_P(Ssh2ClientDisconnects, BecomeTheirStatus)
{
    const DisconnectCase& c = GetParam();
    VReportMessageParams report(c.code);
    report.AddArgument("why");
    VReportMessageParams status = SSH2::Client::DisconnectStatus(&report, c.who);
    EXPECT_EQ(status.GetCode(), c.statusCode);
    if (c.statusCode == 0xE1120006u || c.statusCode == 0xE1120005u) {
        // The reason on one line, however many lines its own text has.
        EXPECT_NE(std::string(status.GetText()).find(report.GetOneLineText()), std::string::npos) << status.GetText();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Ssh2ClientDisconnects,
                         ::testing::Values(DisconnectCase{"clean", 0, 2, 0}, DisconnectCase{"cancelled", 0xE110003A, 1, 0},
                                           DisconnectCase{"server_error", 0x61120013, 2, 0xE1120006},
                                           DisconnectCase{"client_reason", 0x61120013, 1, 0xE1120005},
                                           DisconnectCase{"kex_failed", 0xE1100040, 2, 0xE1100040},
                                           DisconnectCase{"local_error", 0x61120013, 0, 0x61120013},
                                           DisconnectCase{"server_multiline", 0xE1100069, 2, 0xE1120006},
                                           DisconnectCase{"client_multiline", 0xE1100069, 1, 0xE1120005}),
                         [](const ::testing::TestParamInfo<DisconnectCase>& info) { return std::string(info.param.name); });

}  // namespace
