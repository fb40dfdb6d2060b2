// The global FTP and TLS options as the FTP connection uses them against a
// live vsftpd: passive connections send PASV, active ones offer a PORT
// inside the global port range (read from vsftpd's protocol log), and an
// explicit-TLS session asking for the global certificate presents it to a
// server that requires one.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "engine/base/engine_status.h"
#include "ftp_connection_fixture.h"
#include "net/tls_context.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/tls_server_peer.h"
#include "support/vsftpd_peer.h"

namespace {

bool TcpPortFree(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return free;
}

// The first of `count` ports in a row that nothing holds now.
int FreePortRun(int count)
{
    for (int base = 40000 + (getpid() % 500) * 20; base < 64000; base += count)
        for (int i = 0; i < count && TcpPortFree(base + i); ++i)
            if (i == count - 1)
                return base;
    return 0;
}

// The data-connection commands of vsftpd's protocol log, in order.
std::vector<std::string> DataCommands(const std::string& log)
{
    static const std::regex command("FTP command: Client \"[^\"]*\", \"((PASV|EPSV|PORT|EPRT)[^\"]*)\"");
    std::vector<std::string> found;
    for (std::sregex_iterator it(log.begin(), log.end(), command), end; it != end; ++it)
        found.push_back((*it)[1]);
    return found;
}

// The port of "PORT h1,h2,h3,h4,p1,p2"; -1 for anything else.
int PortOf(const std::string& command)
{
    std::smatch parts;
    static const std::regex port("PORT \\d+,\\d+,\\d+,\\d+,(\\d+),(\\d+)");
    if (!std::regex_match(command, parts, port))
        return -1;
    return std::stoi(parts[1]) * 256 + std::stoi(parts[2]);
}

class FtpGlobalOptionsTest : public ftptest::ConnectionFixture {
protected:
    void TearDown() override
    {
        ConnectionFixture::TearDown();
        SetTrustedRootsPath(nullptr);
    }
    // One listing of the account's home, entries read to the end.
    uint32_t List()
    {
        uint32_t status = Await("read-directory", connection_->ReadDirectory(0, ""));
        if (status != 0)
            return status;
        bool ended = twtest::PumpUntil(
            [&] {
                FileAttributes* probe = nullptr;
                uint32_t next = connection_->GetNextEntry(&probe);
                if (probe)
                    probe->Release();
                return next == kEngineNoMoreEntries;
            },
            15000);
        return ended ? 0 : 1;
    }
};

TEST_F(FtpGlobalOptionsTest, PassiveSendsPasvAndActiveOffersPortsInsideTheRange)
{
    struct {
        const char* name;
        int connectionType;
        bool limitRange;
    } cases[] = {
        {"passive", 2, true},
        {"active_in_range", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        twtest::VsftpdPeer peer;
        peer.LogProtocol();
        TW_START_PEER_OR_SKIP(peer);
        const int first = FreePortRun(10);
        ASSERT_NE(first, 0) << "no ten free ports in a row";
        scope_.Global().SetNumber("Data Connection Type", c.connectionType);
        scope_.Global().SetFlag("FTP Enable Port Range", c.limitRange);
        scope_.Global().SetNumber("FTP Port Range Minimum", first);
        scope_.Global().SetNumber("FTP Port Range Maximum", first + 9);
        AddSession(peer.host(), peer.port(), peer.user(), peer.password());
        ASSERT_EQ(OpenConnection(), 0u) << Log() << peer.Log();
        // Two listings: the second may not reuse the first one's port.
        ASSERT_EQ(List(), 0u) << Log();
        ASSERT_EQ(List(), 0u) << Log();
        CloseConnection();
        std::vector<std::string> commands = DataCommands(twtest::ReadFileContents(peer.transferLogPath()));
        ASSERT_EQ(commands.size(), 2u) << twtest::ReadFileContents(peer.transferLogPath());
        for (const std::string& command : commands) {
            if (c.connectionType == 2) {
                EXPECT_EQ(command, "PASV");
                continue;
            }
            int port = PortOf(command);
            EXPECT_GE(port, first) << command;
            EXPECT_LE(port, first + 9) << command;
        }
        if (c.connectionType == 1) {
            EXPECT_NE(commands[0], commands[1]) << "each listing takes the next port";
        }
    }
}

TEST_F(FtpGlobalOptionsTest, TheGlobalCertificateLogsInWhereTheServerRequiresOne)
{
    twtest::TestCertificates certs;
    ASSERT_TRUE(certs.MakeSigned("client", "/CN=portage-client", "")) << certs.why();
    ASSERT_TRUE(certs.MakeSigned("stranger", "/CN=stranger", "")) << certs.why();
    twtest::TempDir files("ftp-client-cert");
    const std::string bundle = files.File("client.p12");
    ASSERT_TRUE(certs.ExportPkcs12("client", bundle, "")) << certs.why();
    struct {
        const char* name;
        std::string certificate;   // the global "Certificate Path"
        bool loggedIn;
    } cases[] = {
        {"the empty-password bundle", bundle, true},
        {"no certificate", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        twtest::VsftpdPeer peer(twtest::FtpsMode::kExplicit);
        peer.RequireClientCertificate(certs.CaCert());
        peer.LogProtocol();
        TW_START_PEER_OR_SKIP(peer);
        twtest::TempDir roots("ftp-roots");
        std::string why;
        ASSERT_TRUE(peer.MakeTrustedRoots(roots.path() + "/trusted", why)) << why;
        SetTrustedRootsPath((roots.path() + "/trusted").c_str());
        scope_.Global().SetText("Certificate Path", c.certificate.c_str());
        // A refusal ends the connect instead of being tried again.
        scope_.Global().SetNumber("Retry Attempts", 0);
        AddSession(peer.host(), peer.port(), peer.user(), peer.password(), nullptr, "FTP/SSL (explicit)");
        uint32_t status = OpenConnection();
        if (c.loggedIn) {
            EXPECT_EQ(status, 0u) << Log() << peer.Log();
            EXPECT_TRUE(connection_->IsEncrypted());
            EXPECT_EQ(List(), 0u) << Log();
        } else {
            EXPECT_NE(status, 0u) << Log();
            EXPECT_TRUE(Logged("The TLS negotiation of the control connection failed.")) << Log();
        }
        CloseConnection();
    }
}

}  // namespace
