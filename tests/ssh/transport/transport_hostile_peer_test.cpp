// The client transport against scripted hostile servers on loopback: each
// misbehaviour ends the connection with its own message, and nothing hangs.
#include <gtest/gtest.h>

#include <ostream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ssh/library_settings.h"
#include "ssh/ssh_errors.h"
#include "support/peer.h"
#include "support/sshd_peer.h"
#include "transport_harness.h"
#include "support/case_names.h"

namespace {

using sshtest::ClientRun;
using sshtest::ScriptedHostKeyPrompt;
using sshtest::TransportSettings;

// Listens on a loopback port, accepts one client, writes `script`, then
// drains what the client sends until it closes.
class ScriptedServer {
public:
    explicit ScriptedServer(std::string script) : ScriptedServer(std::vector<std::string>{std::move(script)}) {}
    // Each piece in a write of its own, a moment after the one before; an
    // empty piece after the first ends the server's sending there.
    explicit ScriptedServer(std::vector<std::string> pieces) : m_pieces(std::move(pieces))
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, (sockaddr*)&address, sizeof address);
        listen(m_listen, 1);
        socklen_t length = sizeof address;
        getsockname(m_listen, (sockaddr*)&address, &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~ScriptedServer()
    {
        m_stop = true;
        m_thread.join();
        close(m_listen);
    }
    uint16_t port() const { return m_port; }

private:
    void Run()
    {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            return;
        int fd = accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        bool hangUp = false;
        for (size_t i = 0; i < m_pieces.size() && !hangUp; ++i) {
            if (i)
                usleep(50000);
            const std::string& piece = m_pieces[i];
            hangUp = i && piece.empty();
            size_t sent = 0;
            while (sent < piece.size()) {
                ssize_t n = write(fd, piece.data() + sent, piece.size() - sent);
                if (n <= 0)
                    break;
                sent += (size_t)n;
            }
        }
        // Only our sending side: closing with unread bytes would reset.
        if (hangUp)
            shutdown(fd, SHUT_WR);
        char buffer[4096];
        while (!m_stop) {
            pollfd q{fd, POLLIN, 0};
            if (poll(&q, 1, 50) <= 0)
                continue;
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                m_clientClosed = true;
                break;
            }
            std::lock_guard<std::mutex> guard(m_mutex);
            m_received.append(buffer, (size_t)n);
        }
        close(fd);
    }

public:
    // What the client has sent so far.
    std::string Received()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_received;
    }
    // The client's end closed: Received() holds all it ever sent.
    bool ClientClosed() const { return m_clientClosed; }

private:

    std::vector<std::string> m_pieces;
    std::mutex m_mutex;
    std::string m_received;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_clientClosed{false};
};

// An unencrypted binary packet (block size 8, no MAC).
std::string PlainPacket(const std::string& payload)
{
    size_t padding = 8 - (payload.size() + 5) % 8;
    if (padding < 4)
        padding += 8;
    uint32_t length = (uint32_t)(payload.size() + padding + 1);
    std::string packet;
    for (int shift = 24; shift >= 0; shift -= 8)
        packet += (char)(length >> shift);
    packet += (char)padding;
    packet += payload;
    packet += std::string(padding, '\0');
    return packet;
}

std::string SshString(const std::string& s)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += (char)(s.size() >> shift);
    return out + s;
}

// A binary packet with the given header fields and `body` after them, for
// headers the transport must refuse.
std::string RawPacket(uint32_t length, unsigned char padding, const std::string& body)
{
    std::string packet;
    for (int shift = 24; shift >= 0; shift -= 8)
        packet += (char)(length >> shift);
    packet += (char)padding;
    return packet + body;
}

// A server KEXINIT offering `kex` and `hostKeys` with our other choices,
// announcing that its guessed first key-exchange packet follows.
std::string GuessingKexInit(const std::string& kex, const std::string& hostKeys)
{
    std::string payload = "\x14" + std::string(16, 'c') + SshString(kex) + SshString(hostKeys);
    for (const char* list : {"aes128-ctr", "aes128-ctr", "hmac-sha1", "hmac-sha1", "none", "none", "", ""})
        payload += SshString(list);
    payload += std::string("\x01\0\0\0\0", 5);
    return PlainPacket(payload);
}

struct HostileCase {
    const char* name;
    std::string script;
    uint32_t code;       // what the owner is told
    const char* logged;  // a debug line that must be there, or ""
};

std::vector<HostileCase> HostileCases()
{
    std::string ident = "SSH-2.0-OpenSSH_9.2\r\n";
    std::string manyLines;
    for (int i = 0; i < 2000; ++i)
        manyLines += "line\n";
    std::string disconnect = std::string("\x01", 1) + std::string("\0\0\0\x0c", 4) +
                             SshString("too many connections") + SshString("en");
    return {
        {"BannerThenOldProtocol", "Welcome\r\nto the host\nSSH-1.5-Old\r\n", 0xE110001E, "PRE-IDENT: Welcome"},
        {"OverlongIdentification", "SSH-2.0-" + std::string(300, 'x') + "\r\n", 0xE1100058, ""},
        {"EndlessBanner", manyLines, 0xE1100058, "PRE-IDENT: line"},
        {"GarbageAfterIdentification", ident + std::string(64, '\xff'), 0xE110004A,
         "RAW ENCRYPTED PACKET DUMP"},
        {"DisconnectWithReason", ident + PlainPacket(disconnect), 0xE1100033, "RECV: Disconnect packet (reason: 12"},
        // Headers: padding below 4, padding not below the length, a length
        // one block over the client's limit of eight 35000-byte packets (a
        // well-formed header: its size is the reason).
        {"PaddingOfThree", ident + RawPacket(12, 3, std::string(11, '\x02')), 0xE110004A, "RAW ENCRYPTED PACKET DUMP"},
        {"PaddingAsLongAsThePacket", ident + RawPacket(12, 12, std::string(11, '\x02')), 0xE110004A,
         "RAW ENCRYPTED PACKET DUMP"},
        {"LengthOverTheLimit", ident + RawPacket(280004, 4, std::string(64, '\x02')), 0xE1100131,
         "RAW ENCRYPTED PACKET DUMP"},
        {"NoMessageType", ident + RawPacket(12, 11, std::string(11, '\0')), 0xE1100037, ""},
        {"PeerSaysUnimplemented", ident + PlainPacket(std::string("\x03\0\0\0\x07", 5)), 0xE110003D,
         "RECV: SSH_MSG_UNIMPLEMENTED"},
        {"ShortUnimplemented", ident + PlainPacket(std::string("\x03\0", 2)), 0xE1100037, ""},
        {"NewKeysBeforeKeyExchange", ident + PlainPacket("\x15"), 0xE1100042, "RECV : NEWKEYS"},
        // CR LF and a bare LF both end a banner line; the old Cisco line
        // is read as version 2.0.
        {"CiscoTwoNinetyNine", "first\nsecond\r\nSSH-2.99-Cisco-1.25\r\n" + PlainPacket(disconnect), 0xE1100033,
         "RECV : Remote Identifier (altered)  = 'SSH-2.0-Cisco-1.25'"},
        {"NoVersionPart", "SSH-\r\n", 0xE1100058, "RECV : Remote Identifier = 'SSH-'"},
        {"VersionOneNinetyNineIsTwo", "SSH-1.99-OpenSSH_9.2\n" + PlainPacket(disconnect), 0xE1100033, ""},
        // A wrong guess skips the next key-exchange message, so the broken
        // reply is never read; a right guess reads it.
        {"WrongGuessSkipsTheNextKexMessage",
         ident + GuessingKexInit("diffie-hellman-group14-sha1,ecdh-sha2-nistp256", "ssh-ed25519") +
             PlainPacket("\x1fjunk") + PlainPacket(disconnect),
         0xE1100033, "RECV : Read kexinit"},
        {"RightGuessReadsTheNextKexMessage",
         ident + GuessingKexInit("ecdh-sha2-nistp256,diffie-hellman-group14-sha1", "ssh-ed25519") +
             PlainPacket("\x1fjunk") + PlainPacket(disconnect),
         0xE1100037, "RECV : SSH_MSG_KEX_ECDH_REPLY"},
        {"TruncatedKexInit", ident + PlainPacket("\x14" + std::string(16, 'c') + SshString("ecdh-sha2-nistp256")),
         0xE1100037, "RECV : Read kexinit"},
    };
}

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostilePeer : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostilePeer, EndsWithItsMessage)
{
    const HostileCase& c = GetParam();
    ScriptedServer server(c.script);
    TransportSettings settings;
    settings.port = server.port();
    sshtest::CurrentLogin() = {"nobody", ""};
    ClientRun run(settings, ScriptedHostKeyPrompt::kAccept);
    run.Connect();
    ASSERT_TRUE(run.WaitForEnd(10000)) << run.Lines();
    EXPECT_EQ(c.code, run.sink->disconnectCode) << run.sink->disconnectText << "\n" << run.Lines();
    // Every state change is logged, the last one into STATE_CLOSED.
    std::string lastChange;
    for (const std::string& line : run.sink->debugLines)
        if (line.find("Changing state from ") == 0)
            lastChange = line;
    EXPECT_EQ(" to STATE_CLOSED", lastChange.substr(lastChange.find(" to "))) << run.Lines();
    if (*c.logged) {
        EXPECT_TRUE(run.sink->HasLine(c.logged)) << run.Lines();
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, HostilePeer, ::testing::ValuesIn(HostileCases()),
                         twtest::NameOfCase());

TEST(HostilePeer, DisconnectReasonBeyondTheTableIsUnknown)
{
    std::string payload = std::string("\x01", 1) + std::string("\0\0\0\x14", 4) + SshString("bye") + SshString("");
    ScriptedServer server("SSH-2.0-OpenSSH_9.2\r\n" + PlainPacket(payload));
    TransportSettings settings;
    settings.port = server.port();
    ClientRun run(settings, ScriptedHostKeyPrompt::kAccept);
    run.Connect();
    ASSERT_TRUE(run.WaitForEnd(10000));
    EXPECT_EQ(0xE1100027u, run.sink->disconnectCode);
    EXPECT_EQ(SSH2::ITransportSink::kDisconnectReceived, run.sink->disconnectKind);
    EXPECT_NE(std::string::npos, run.sink->disconnectText.find("Received unknown disconnect code 20."));
    EXPECT_NE(std::string::npos, run.sink->disconnectText.find("bye"));
}

// Before the peer's identification there is no packet to carry a
// DISCONNECT: only our own identification line goes out.
TEST(HostilePeer, DisconnectBeforeThePeersIdentificationSendsNothing)
{
    ScriptedServer server("");
    TransportSettings settings;
    settings.port = server.port();
    ClientRun run(settings, ScriptedHostKeyPrompt::kAccept);
    run.Connect();
    ASSERT_TRUE(twtest::PumpUntil([&] { return server.Received().find("\r\n") != std::string::npos; }, 10000));
    VReportMessageParams message = SSH2::MakeSshError(0xE1100032);
    message.AddArgument("leaving");
    QueryHeldInterface<SSH2::IPacketPump>(run.transport, SSH2::IID_IPacketPump)->Disconnect(11, &message, nullptr, false);
    ASSERT_TRUE(run.WaitForEnd(10000)) << run.Lines();
    EXPECT_EQ(0xE1100032u, run.sink->disconnectCode);
    EXPECT_EQ(SSH2::ITransportSink::kDisconnectSent, run.sink->disconnectKind);
    EXPECT_TRUE(twtest::PumpUntil([&] { return server.ClientClosed(); }, 10000)) << "the client's close at the server";
    std::string sent = server.Received();
    EXPECT_EQ(sent.find("\r\n") + 2, sent.size()) << sent;
    EXPECT_EQ(0u, sent.find("SSH-2.0-")) << sent;
}

// An identification line and a packet, each cut across two reads, are
// joined.
TEST(HostilePeer, LinesAndPacketsCutAcrossReadsAreJoined)
{
    std::string payload = std::string("\x01\0\0\0\x0c", 5) + SshString("too many connections") + SshString("en");
    std::string packet = PlainPacket(payload);
    ScriptedServer server(std::vector<std::string>{"SSH-2.0-Open", "SSH_9.2\r\n" + packet.substr(0, 3),
                                                   packet.substr(3, 10), packet.substr(13)});
    TransportSettings settings;
    settings.port = server.port();
    ClientRun run(settings, ScriptedHostKeyPrompt::kAccept);
    run.Connect();
    ASSERT_TRUE(run.WaitForEnd(10000)) << run.Lines();
    EXPECT_TRUE(run.sink->HasLine("RECV : Remote Identifier = 'SSH-2.0-OpenSSH_9.2'")) << run.Lines();
    EXPECT_EQ(0xE1100033u, run.sink->disconnectCode) << run.Lines();
    EXPECT_NE(std::string::npos, run.sink->disconnectText.find("too many connections"));
}

// With every configured method filtered out our KEXINIT offers none, and
// the server's offer then has no method in common.
TEST(HostilePeer, KexListWithEveryMethodFilteredOutIsSentEmpty)
{
    ScriptedServer server("SSH-2.0-OpenSSH_9.2\r\n" + GuessingKexInit("ecdh-sha2-nistp256", "ssh-ed25519"));
    TransportSettings settings;
    settings.port = server.port();
    settings.kex = "no-such-kex@tarnwick.example";
    ClientRun run(settings, ScriptedHostKeyPrompt::kAccept);
    run.Connect();
    ASSERT_TRUE(run.WaitForEnd(10000)) << run.Lines();
    EXPECT_EQ(0xE1100040u, run.sink->disconnectCode) << run.sink->disconnectText << run.Lines();
    EXPECT_TRUE(run.sink->HasLine("SEND [KEX] : ")) << run.Lines();
    // Our KEXINIT after the line: length, padding length, type 20, cookie,
    // then the kex name-list's length.
    twtest::PumpUntil([&] {
        std::string seen = server.Received();
        size_t line = seen.find("\r\n");
        return line != std::string::npos && seen.size() >= line + 2 + 26;
    }, 30000);
    std::string sent = server.Received();
    size_t packet = sent.find("\r\n") + 2;
    ASSERT_GE(sent.size(), packet + 26);
    EXPECT_EQ(20, sent[packet + 5]);
    EXPECT_EQ(std::string(4, '\0'), sent.substr(packet + 22, 4));
}

// A probe reads the server's offer and ends without an error.
TEST(HostilePeer, ProbeEndsQuietlyAfterTheServersOffer)
{
    ScriptedServer server("SSH-2.0-OpenSSH_9.2\r\n" +
                          GuessingKexInit("curve25519-sha256,ecdh-sha2-nistp256", "ssh-ed25519,rsa-sha2-512"));
    TransportSettings settings;
    settings.port = server.port();
    ClientRun run(settings, ScriptedHostKeyPrompt::kAccept);
    run.transport->SetProbeOnly(true);
    run.Connect();
    ASSERT_TRUE(run.WaitForEnd(10000)) << run.Lines();
    EXPECT_EQ(0u, run.sink->disconnectCode) << run.sink->disconnectText;
    EXPECT_EQ(SSH2::ITransportSink::kDisconnectError, run.sink->disconnectKind);
    EXPECT_FALSE(run.sink->HasLine("SEND : SSH_MSG_KEX_ECDH_INIT")) << run.Lines();
    VString kex, hostKeys, product, version;
    run.transport->GetPeerKexList(&kex);
    run.transport->GetPeerHostKeyAlgorithmList(&hostKeys);
    EXPECT_STREQ("curve25519-sha256,ecdh-sha2-nistp256", kex.GetString());
    EXPECT_STREQ("ssh-ed25519,rsa-sha2-512", hostKeys.GetString());
    ASSERT_TRUE(run.transport->GetRemoteSoftware(&product, &version));
    EXPECT_STREQ("OpenSSH", product.GetString());
}

// The server hanging up during the key exchange is reported as the end of
// the connection, not as a clean close.
TEST(HostilePeer, HangUpDuringTheKeyExchangeIsConnectionClosed)
{
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
    } cases[] = {
        {"after the identification", {"SSH-2.0-OpenSSH_9.2\r\n", ""}},
        {"after the offer",
         {"SSH-2.0-OpenSSH_9.2\r\n" + GuessingKexInit("ecdh-sha2-nistp256", "ssh-ed25519"), ""}},
    };
    for (const Case& c : cases) {
        ScriptedServer server(c.pieces);
        TransportSettings settings;
        settings.port = server.port();
        ClientRun run(settings, ScriptedHostKeyPrompt::kAccept);
        run.Connect();
        ASSERT_TRUE(run.WaitForEnd(10000)) << c.name << "\n" << run.Lines();
        EXPECT_EQ(0xE11000EBu, run.sink->disconnectCode) << c.name << ": " << run.sink->disconnectText;
        EXPECT_TRUE(run.sink->HasLine("RECV: TCP/IP close")) << c.name;
        EXPECT_FALSE(run.config->dssDeprecated) << c.name;
    }
}

// A server that hangs up while we wait for its reply under a DSS host key
// makes the session stop offering DSS.
TEST(HostilePeer, HangUpBeforeTheDssReplyDeprecatesDss)
{
    ScriptedServer server(std::vector<std::string>{
        "SSH-2.0-OpenSSH_9.2\r\n" + GuessingKexInit("ecdh-sha2-nistp256", "ssh-dss"), ""});
    TransportSettings settings;
    settings.port = server.port();
    settings.hostKeys = "ssh-ed25519,ssh-dss";
    ClientRun run(settings, ScriptedHostKeyPrompt::kAccept);
    run.Connect();
    ASSERT_TRUE(run.WaitForEnd(10000)) << run.Lines();
    EXPECT_TRUE(run.sink->HasLine("SEND : SSH_MSG_KEX_ECDH_INIT")) << run.Lines();
    EXPECT_TRUE(run.sink->HasLine("Server closed the connection before sending the DSS host key.")) << run.Lines();
    EXPECT_TRUE(run.sink->HasLine("Modifying the session configuration to deprecate DSS as the host key algorithm."));
    EXPECT_TRUE(run.config->dssDeprecated);
}

// Each packet gets padding bytes of its own: the key exchange's first two
// packets go out in the clear, so their padding can be compared.
TEST(HostilePeer, PacketsDoNotShareTheirPaddingBytes)
{
    // The server stays on the line: a hang-up that reached the client first
    // would end it before its packets were written.
    ScriptedServer server("SSH-2.0-OpenSSH_9.2\r\n" + GuessingKexInit("ecdh-sha2-nistp256", "ssh-ed25519"));
    TransportSettings settings;
    settings.port = server.port();
    ClientRun run(settings, ScriptedHostKeyPrompt::kAccept);
    run.Connect();
    ASSERT_TRUE(twtest::PumpUntil([&] { return run.sink->HasLine("SEND : SSH_MSG_KEX_ECDH_INIT"); }, 30000))
        << run.Lines();
    // The first two whole packets after the version line, as the server has
    // read them so far.
    std::vector<std::string> paddings;
    auto read = [&] {
        paddings.clear();
        std::string sent = server.Received();
        size_t line = sent.find("\r\n");
        if (line == std::string::npos)
            return false;
        for (size_t at = line + 2; paddings.size() < 2 && at + 5 <= sent.size();) {
            uint32_t length = 0;
            for (int i = 0; i < 4; ++i)
                length = length << 8 | (unsigned char)sent[at + i];
            unsigned char padding = (unsigned char)sent[at + 4];
            if (length < padding + 1u || at + 4 + length > sent.size())
                break;
            paddings.push_back(sent.substr(at + 4 + length - padding, padding));
            at += 4 + length;
        }
        return paddings.size() == 2;
    };
    EXPECT_TRUE(twtest::PumpUntil(read, 30000)) << "the server read " << server.Received().size() << " bytes";
    ASSERT_EQ(2u, paddings.size());
    // At least 4 random bytes each (RFC 4253 section 6): an equal first or
    // last four would mean the same bytes were handed out twice.
    for (const std::string& padding : paddings) {
        ASSERT_GE(padding.size(), 4u);
        EXPECT_NE(std::string(4, '\0'), padding.substr(0, 4));
    }
    EXPECT_NE(paddings[0].substr(0, 4), paddings[1].substr(0, 4));
    EXPECT_NE(paddings[0].substr(paddings[0].size() - 4), paddings[1].substr(paddings[1].size() - 4));
}

// Our identification line from the library's product identity, or the
// line the owner put in its place.
TEST(HostilePeer, OwnIdentificationLineComesFromTheProductIdentity)
{
    struct Case {
        const char* name;
        const char* version;
        const char* comment;
        const char* replacement;
        const char* line;
    } cases[] = {
        {"Tarnwick", "4.1", "", "", "SSH-2.0-Tarnwick_4.1"},
        {"", "4.1", "", "", "SSH-2.0-4.1"},
        {"Tarnwick", "", "", "", "SSH-2.0-Tarnwick"},
        {"Tarnwick", "4.1", "beta", "", "SSH-2.0-Tarnwick_4.1 beta"},
        {"Tarnwick", "4.1", "", "SSH-2.0-Other_1.0", "SSH-2.0-Other_1.0"},
    };
    sshtest::StartTransportRuntime();
    VString savedName, savedVersion, savedComment;
    SSH2::GetProductIdentity(&savedName, &savedVersion, &savedComment);
    for (const Case& c : cases) {
        SSH2::SetProductIdentityWithComment(c.name, c.version, c.comment);
        ScriptedServer server("");
        TransportSettings settings;
        settings.port = server.port();
        ClientRun run(settings, ScriptedHostKeyPrompt::kAccept);
        if (*c.replacement)
            run.transport->SetIdentificationString(c.replacement);
        run.Connect();
        EXPECT_TRUE(twtest::PumpUntil([&] { return server.Received().find("\r\n") != std::string::npos; }, 10000));
        std::string sent = server.Received();
        EXPECT_EQ(std::string(c.line) + "\r\n", sent.substr(0, sent.find("\r\n") + 2));
    }
    SSH2::SetProductIdentityWithComment(savedName.GetString(), savedVersion.GetString(), savedComment.GetString());
}

// IGNORE is skipped, DEBUG reaches the owner with control characters made
// blanks and with the display flag only when the peer asked for it.
TEST(HostilePeer, DebugAndIgnoreMessagesBeforeTheDisconnect)
{
    std::string ignore = std::string("\x02", 1) + SshString("padding");
    std::string shown = std::string("\x04\x01", 2) + SshString("look\x07 here\x1b[2J caf\xc3\xa9 \xc4\x80") + SshString("en");
    std::string quiet = std::string("\x04\x00", 2) + SshString("quiet") + SshString("");
    std::string bye = std::string("\x01\0\0\0\x0b", 5) + SshString("done") + SshString("");
    ScriptedServer server("SSH-2.0-OpenSSH_9.2\r\n" + PlainPacket(ignore) + PlainPacket(shown) +
                          PlainPacket(quiet) + PlainPacket(bye));
    TransportSettings settings;
    settings.port = server.port();
    ClientRun run(settings, ScriptedHostKeyPrompt::kAccept);
    run.Connect();
    ASSERT_TRUE(run.WaitForEnd(10000)) << run.Lines();
    EXPECT_EQ(0xE1100032u, run.sink->disconnectCode) << run.Lines();
    EXPECT_TRUE(run.sink->HasLine("RECV: SSH_MSG_IGNORE")) << run.Lines();
    ASSERT_EQ(2u, run.sink->peerMessages.size());
    EXPECT_EQ("look  here [2J", run.sink->peerMessages[0].substr(0, 14));
    EXPECT_EQ(std::string::npos, run.sink->peerMessages[0].find_first_of("\x07\x1b"));
    // Latin-1 letters go too; characters above them stay.
    EXPECT_NE(std::string::npos, run.sink->peerMessages[0].find(" caf \xc4\x80")) << run.sink->peerMessages[0];
    EXPECT_EQ(SSH2::ITransportSink::kMessageDisplay, run.sink->peerFlags[0]);
    EXPECT_EQ("quiet", run.sink->peerMessages[1].substr(0, 5));
    EXPECT_EQ(SSH2::ITransportSink::kMessagePeer, run.sink->peerFlags[1]);
    // The closing statistics carry the byte counters.
    std::string statistics = "Connected for 0 seconds, " + std::to_string(run.transport->GetBytesSent()) +
                             " bytes sent, " + std::to_string(run.transport->GetBytesReceived()) +
                             " bytes received";
    EXPECT_TRUE(run.sink->HasLine(statistics)) << statistics << "\n" << run.Lines();
    EXPECT_GT(run.transport->GetBytesReceived(), 100u);
}

// Between the client and sshd: flips the last byte of the first chunk
// from the server that follows the server's (plain) NEWKEYS packet.
class FlippingProxy {
public:
    explicit FlippingProxy(int targetPort) : m_target(targetPort)
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, (sockaddr*)&address, sizeof address);
        listen(m_listen, 1);
        socklen_t length = sizeof address;
        getsockname(m_listen, (sockaddr*)&address, &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~FlippingProxy()
    {
        m_stop = true;
        m_thread.join();
        close(m_listen);
    }
    uint16_t port() const { return m_port; }

private:
    void Run()
    {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            return;
        int client = accept(m_listen, nullptr, nullptr);
        int server = twtest::ConnectTcp("127.0.0.1", m_target);
        std::string seen;
        bool newKeysSeen = false;
        bool flipped = false;
        char buffer[65536];
        while (!m_stop && client >= 0 && server >= 0) {
            pollfd q[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(q, 2, 50) <= 0)
                continue;
            if (q[0].revents) {
                ssize_t n = read(client, buffer, sizeof buffer);
                if (n <= 0 || write(server, buffer, (size_t)n) != n)
                    break;
            }
            if (q[1].revents) {
                ssize_t n = read(server, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                if (newKeysSeen && !flipped) {
                    buffer[n - 1] ^= 0x01;
                    flipped = true;
                }
                if (!newKeysSeen) {
                    // NEWKEYS in the clear: length 12, padding 10, type 21.
                    seen.append(buffer, (size_t)n);
                    newKeysSeen = seen.find(std::string("\0\0\0\x0c\x0a\x15", 6)) != std::string::npos;
                }
                if (write(client, buffer, (size_t)n) != n)
                    break;
            }
        }
        if (client >= 0)
            close(client);
        if (server >= 0)
            close(server);
    }

    int m_target;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

TEST(HostilePeer, FlippedByteAfterNewKeysIsAMacError)
{
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    FlippingProxy proxy(sshd.port());
    TransportSettings settings;
    settings.port = proxy.port();
    sshtest::CurrentLogin() = {sshd.user(), ""};
    ClientRun run(settings, ScriptedHostKeyPrompt::kAccept);
    run.Connect();
    ASSERT_TRUE(run.WaitForEnd(10000)) << run.Lines();
    EXPECT_EQ(0xE110003Cu, run.sink->disconnectCode) << run.sink->disconnectText << "\n" << run.Lines();
    EXPECT_TRUE(run.sink->HasLine("RECV : NEWKEYS"));
}

}  // namespace
