// The harness starts real servers and tears them down.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/agent_peer.h"
#include "support/process.h"
#include "support/socat_peer.h"
#include "support/sshd_peer.h"
#include "support/peer.h"

namespace twtest {
namespace {

std::string ReadLine(int fd) {
    std::string line;
    char c;
    while (line.size() < 512 && read(fd, &c, 1) == 1) {
        if (c == '\n') break;
        line += c;
    }
    return line;
}

TEST(SshdPeer, SendsBannerAndStops) {
    SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    int fd = ConnectTcp(sshd.host(), sshd.port());
    ASSERT_GE(fd, 0);
    std::string banner = ReadLine(fd);
    close(fd);
    EXPECT_EQ(banner.rfind("SSH-2.0-OpenSSH_", 0), 0u) << banner;

    int port = sshd.port();
    std::string dir = sshd.dir().path();
    sshd.Stop();
    EXPECT_LT(ConnectTcp("127.0.0.1", port), 0) << "sshd still listening after Stop";
    EXPECT_EQ(access(dir.c_str(), F_OK), 0) << "folder stays until the peer is destroyed";
}

TEST(SshdPeer, ForcedOptionsReachTheServerAndItsLog) {
    SshdOptions options;
    options.options = {"Ciphers=aes256-ctr"};
    SshdPeer sshd(options);
    TW_START_PEER_OR_SKIP(sshd);
    ASSERT_FALSE(sshd.user().empty());

    // A real client negotiates; the only cipher sshd allows must be chosen.
    ProcessResult r = RunProcess({"ssh", "-F", "/dev/null", "-p", std::to_string(sshd.port()),
                                  "-i", sshd.clientKeyPath(), "-o", "BatchMode=yes",
                                  "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                                  sshd.user() + "@" + sshd.host(), "echo", "hello"});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.output, "hello\n");
    EXPECT_TRUE(sshd.LogContains("cipher: aes256-ctr")) << sshd.Log();
}

TEST(SshdPeer, PasswordUserLogsIn) {
    SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (!HaveProgram("sshpass")) TW_SKIP_WITHOUT_PEER("sshpass is not installed");
    ProcessResult r = RunProcess({"sshpass", "-e", "ssh", "-F", "/dev/null", "-p", std::to_string(sshd.port()),
                                  "-o", "PreferredAuthentications=password", "-o", "PubkeyAuthentication=no",
                                  "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                                  sshd.user() + "@" + sshd.host(), "id", "-un"},
                                 "", {{"SSHPASS", sshd.password()}});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.output, sshd.user() + "\n");
}

TEST(SocatPeer, EchoesBytes) {
    SocatPeer echo;
    TW_START_PEER_OR_SKIP(echo);
    int fd = ConnectTcp(echo.host(), echo.port());
    ASSERT_GE(fd, 0);
    std::string sent(10000, '\0');
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7);
    ASSERT_EQ(write(fd, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    std::string got;
    char buf[4096];
    while (got.size() < sent.size()) {
        ssize_t r = read(fd, buf, sizeof buf);
        if (r <= 0) break;
        got.append(buf, static_cast<size_t>(r));
    }
    close(fd);
    EXPECT_EQ(got, sent);
}

TEST(SocatPeer, RecordsWhatItReceives) {
    SocatPeer sink(SocatPeer::Mode::Record);
    TW_START_PEER_OR_SKIP(sink);
    int fd = ConnectTcp(sink.host(), sink.port());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "abc\n", 4), 4);
    close(fd);
    for (int i = 0; i < 200 && sink.received() != "abc\n"; ++i) usleep(10000);
    EXPECT_EQ(sink.received(), "abc\n");
}

TEST(AgentPeer, HoldsAddedKeysAndRemovesItsSocket) {
    std::string socket;
    {
        AgentPeer agent;
        TW_START_PEER_OR_SKIP(agent);
        socket = agent.socketPath();
        EXPECT_NE(agent.List().find("no identities"), std::string::npos) << agent.List();
        TempDir dir("tw-agent-smoke");
        std::string key = dir.File("id");
        ASSERT_EQ(RunProcess({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "smoke", "-f", key}).exitCode, 0);
        ASSERT_TRUE(agent.Add(key));
        EXPECT_NE(agent.List().find("smoke (ED25519)"), std::string::npos) << agent.List();
    }
    EXPECT_NE(access(socket.c_str(), F_OK), 0);
}

TEST(Peer, MissingServerSaysWhy) {
    struct Missing : Peer {
        Missing() : Peer("missing") {}
        bool Prepare(int, Launch& l) override {
            l.argv = {"/nonexistent/server"};
            return true;
        }
    } peer;
    EXPECT_FALSE(peer.Start());
    EXPECT_NE(peer.why().find("not installed"), std::string::npos) << peer.why();
}

}  // namespace
}  // namespace twtest
