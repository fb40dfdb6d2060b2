// An SFTP session's socket chain against real peers: sshd reached directly,
// through dante (SOCKS5) and through tinyproxy answers with its banner; a
// failing pre-connect command stops the connection.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "config/model/config_passphrase.h"
#include "config/model/session_config.h"
#include "net/select_socket.h"
#include "protocols/modules/ssh_library_setup.h"
#include "protocols/sftp/sftp_config.h"
#include "support/dante_peer.h"
#include "support/sshd_peer.h"
#include "support/tinyproxy_peer.h"
#include "../config/model/config_folder.h"
#include "../net/net_test_util.h"
#include "protocol_test_support.h"

namespace {

using nettest::RecordingSink;

std::string Hex(int value)
{
    char text[16];
    snprintf(text, sizeof text, "%08x", unsigned(value));
    return text;
}

class SftpSocketChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        nettest::StartRuntime();
        twtest::RegisterFileTransferModules();
        ConfigPassphraseHolder::Instance().Reset();
        SetConfigPassphrase(L"cfg");
        ApplicationHookTable table;
        table.configRoot = &folder_.Root();
        SetApplicationHookTable(table);
    }
    void TearDown() override
    {
        SetApplicationHookTable(ApplicationHookTable());
        ConfigPassphraseHolder::Instance().Reset();
    }

    void PutFirewall(const char* name, const char* type, int port)
    {
        folder_.Put(std::string("Firewalls/") + name + ".ini", std::string("S:\"Firewall Type\"=") + type +
                                                                   "\nS:\"Firewall Address\"=127.0.0.1\n"
                                                                   "D:\"Firewall Port\"=" + Hex(port) + "\n");
    }

    // The session's configuration: sshd's port, through the firewall named.
    SFTPConfig* Session(int sshPort, const char* firewall)
    {
        session_ = new SessionConfig();
        std::unique_ptr<VProfileKey> key(new VProfileKey(folder_.Root(), "Sessions/s", 0));
        key->SetString("Hostname", VString("127.0.0.1"));
        key->SetString("Firewall Name", VString(firewall));
        key->SetDword("[SSH2] Port", uint32_t(sshPort));
        session_->Load(key.get());
        return dynamic_cast<SFTPConfig*>(session_->GetTransferConnectConfig());
    }

    // Connects through the session's chain to the host and port it names;
    // the connect status, and on success the first line read.
    uint32_t Connect(SFTPConfig* config, std::string* banner)
    {
        ISocket* chain = config->CreateSocket(config, nullptr);
        EXPECT_NE(chain, nullptr);
        if (!chain)
            return 0xFFFFFFFF;
        VString host;
        uint16_t port = 0;
        config->GetHostAndPort(&host, &port);
        RecordingSink* sink = new RecordingSink();
        chain->SetSink(sink);
        chain->ConnectByName(0, host.GetString(), port, nullptr);
        uint32_t status = sink->WaitFor("connect", 1, 20000) ? sink->ConnectStatus() : 0xFFFFFFFF;
        if (status == 0)
            *banner = nettest::ReadFirstLine(chain, sink);
        chain->Close();
        chain->Release();
        sink->Release();
        return status;
    }

    twtest::ConfigFolder folder_;
    VUnknownPointer<SessionConfig> session_;
};

TEST_F(SftpSocketChainTest, SshdAnswersDirectlyAndThroughEachProxy)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    twtest::DantePeer dante;
    TW_START_PEER_OR_SKIP(dante);
    twtest::TinyproxyPeer::Options options;
    options.connectPorts = {sshd.port()};
    twtest::TinyproxyPeer tinyproxy(options);
    TW_START_PEER_OR_SKIP(tinyproxy);
    PutFirewall("socks", "SOCKSv5", dante.port());
    PutFirewall("web", "HTTP", tinyproxy.port());

    for (const char* firewall : {"None", "socks", "web"}) {
        SFTPConfig* config = Session(sshd.port(), firewall);
        ASSERT_NE(config, nullptr);
        std::string banner;
        EXPECT_EQ(Connect(config, &banner), 0u) << firewall;
        EXPECT_EQ(banner.rfind("SSH-2.0-", 0), 0u) << firewall << ": " << banner;
    }
}

TEST_F(SftpSocketChainTest, AFailingPreConnectCommandStopsTheConnection)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    twtest::DantePeer dante;
    TW_START_PEER_OR_SKIP(dante);
    PutFirewall("socks", "SOCKSv5", dante.port());
    SFTPConfig* config = Session(sshd.port(), "socks");
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(config->SetPreConnectCommand(0, "exit 3"));
    std::string banner;
    EXPECT_EQ(Connect(config, &banner), 3u << 8) << "the command's exit status";
    EXPECT_TRUE(banner.empty());

    ASSERT_TRUE(config->SetPreConnectCommand(0, "true"));
    EXPECT_EQ(Connect(config, &banner), 0u);
    EXPECT_EQ(banner.rfind("SSH-2.0-", 0), 0u) << banner;
}

}  // namespace
