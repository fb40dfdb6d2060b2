// The harness starts real servers and tears them down.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "support/agent_peer.h"
#include "support/process.h"
#include "support/socat_peer.h"
#include "support/sshd_peer.h"
#include "support/peer.h"
#include "support/vsftpd_peer.h"

namespace twtest {
namespace {

// Reads a byte at a time so that nothing after the newline is consumed and the next call starts on
// the next line. A carriage return stays in the result; a closed connection gives an empty string,
// and 512 bytes is the limit.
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

    // Copied before Stop, so the checks that follow do not rely on what a stopped peer reports.
    int port = sshd.port();
    std::string dir = sshd.dir().path();
    sshd.Stop();
    EXPECT_LT(ConnectTcp("127.0.0.1", port), 0) << "sshd still listening after Stop";
    EXPECT_EQ(access(dir.c_str(), F_OK), 0) << "folder stays until the peer is destroyed";
}

TEST(SshdPeer, ForcedOptionsReachTheServerAndItsLog) {
    // The option travels to sshd as -o. The client reads no configuration of the machine's and, in
    // batch mode, fails instead of asking for a password, so success means the key was accepted.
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
    // sshpass -e takes the password from SSHPASS. Public keys are turned off, so the login cannot
    // succeed through a key and hide a wrong password.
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
    // TCP may return the echo in pieces of any size, so reading goes on until everything is back
    // or the connection ends.
    while (got.size() < sent.size()) {
        ssize_t r = read(fd, buf, sizeof buf);
        if (r <= 0) break;
        got.append(buf, static_cast<size_t>(r));
    }
    close(fd);
    EXPECT_EQ(got, sent);
}

// A reader slower than the writer fills the echo's internal pipe; the echo
// must still give back every byte instead of blocking on its own pipe.
TEST(SocatPeer, EchoesEveryByteToAReaderThatFallsBehind) {
    SocatPeer echo;
    TW_START_PEER_OR_SKIP(echo);
    // Whether the pipe is caught nearly full is a matter of timing: each
    // connection is another chance.
    for (int connection = 0; connection < 4; ++connection) {
        SCOPED_TRACE(connection);
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        // Set before connect, so that the small window holds from the start of the connection;
        // that is why the socket is made by hand here.
        int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        // A stuck echo makes recv fail after five seconds, which ends the loop with too few bytes
        // instead of hanging the test.
        timeval stuck{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &stuck, sizeof stuck);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(echo.port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << strerror(errno);
        std::string sent(4 << 20, '\0');
        // i * 7 alone repeats every 256 bytes, so a lost 4096-byte block would leave the bytes
        // after it looking right. The second term shifts the pattern every 4099 bytes: offset 0
        // gives 0, but offset 8192 gives 1.
        for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 4099);
        // Small pieces, so that the echo reads both small and large blocks.
        std::thread writer([&] {
            // 4194304 bytes go out as 4194 pieces of 1000 and a last one of 304.
            for (size_t at = 0; at < sent.size(); at += 1000)
                if (send(fd, sent.data() + at, std::min<size_t>(1000, sent.size() - at), MSG_NOSIGNAL) <= 0) return;
            // Closes the sending half alone: the echo sees the end of its input and can finish,
            // while the reader below still receives what is under way.
            shutdown(fd, SHUT_WR);
        });
        std::string got;
        char buf[4096];
        for (;;) {
            ssize_t r = recv(fd, buf, sizeof buf, 0);
            if (r <= 0) break;
            got.append(buf, static_cast<size_t>(r));
            // This pause makes the reader slower than the writer, so data backs up into the echo's
            // pipe.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        shutdown(fd, SHUT_RDWR);  // ends a writer that a stuck echo holds up
        writer.join();
        close(fd);
        EXPECT_EQ(got.size(), sent.size());
        // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 4 MB.
        EXPECT_TRUE(got == sent) << "the echo differs";
    }
}

TEST(SocatPeer, RecordsWhatItReceives) {
    SocatPeer sink(SocatPeer::Mode::Record);
    TW_START_PEER_OR_SKIP(sink);
    int fd = ConnectTcp(sink.host(), sink.port());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "abc\n", 4), 4);
    close(fd);
    // socat writes the file in its own time after the connection closes, so allow it about two
    // seconds.
    for (int i = 0; i < 200 && sink.received() != "abc\n"; ++i) usleep(10000);
    EXPECT_EQ(sink.received(), "abc\n");
}

TEST(AgentPeer, HoldsAddedKeysAndRemovesItsSocket) {
    // Outlives the block below, whose end destroys the agent; the last check needs the path after
    // that.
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
        // The listing shows a key by its comment, here the "smoke" given with -C, and its type.
        EXPECT_NE(agent.List().find("smoke (ED25519)"), std::string::npos) << agent.List();
    }
    EXPECT_NE(access(socket.c_str(), F_OK), 0);
}

TEST(Peer, MissingServerSaysWhy) {
    struct Missing : Peer {
        Missing() : Peer("missing") {}
        bool Prepare(int, Launch& l) override {
            // Prepare itself succeeds, so the failure has to come from launching a program that
            // does not exist.
            l.argv = {"/nonexistent/server"};
            return true;
        }
    } peer;
    EXPECT_FALSE(peer.Start());
    EXPECT_NE(peer.why().find("not installed"), std::string::npos) << peer.why();
}


// A session vsftpd forked, waiting in a passive-mode accept, ends with the
// server: none is left running once the test's peer stopped.
TEST(VsftpdPeer, StopEndsTheSessionsItForked) {
    VsftpdPeer ftp;
    TW_START_PEER_OR_SKIP(ftp);
    int fd = ConnectTcp(ftp.host(), ftp.port());
    ASSERT_GE(fd, 0);
    // Each reply's last line starts with its code and a space.
    auto reply = [fd]() {
        std::string line;
        // Skips the earlier lines of a multi-line reply: "230-Welcome" has a dash at index 3 and
        // is passed over, "230 Done" is returned. An empty line, as after a hangup, ends the loop
        // too.
        do line = ReadLine(fd);
        while (!line.empty() && (line.size() < 4 || line[3] == '-'));
        return line;
    };
    auto send = [fd](const std::string& command) {
        const std::string line = command + "\r\n";
        return write(fd, line.data(), line.size()) == ssize_t(line.size());
    };
    ASSERT_EQ(reply().substr(0, 3), "220");
    ASSERT_TRUE(send("USER " + ftp.user()));
    ASSERT_EQ(reply().substr(0, 3), "331");
    ASSERT_TRUE(send("PASS " + ftp.password()));
    ASSERT_EQ(reply().substr(0, 3), "230");
    ASSERT_TRUE(send("PASV"));
    ASSERT_EQ(reply().substr(0, 3), "227");
    // Collected while the server still runs, since the sessions are found through it.
    std::vector<pid_t> sessions = ftp.SessionProcesses();
    ASSERT_FALSE(sessions.empty());
    // The client's connection stays open until Stop is done, so a session that ended did so
    // because of Stop and not because the client hung up.
    ftp.Stop();
    close(fd);
    for (pid_t session : sessions) {
        // Gone, or a zombie its new parent has yet to reap.
        std::ifstream stat("/proc/" + std::to_string(session) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The process name in parentheses may itself contain spaces or a parenthesis, so the last
        // one is sought. In "42 (vsftpd) S 1" it is at index 10 and the state letter at 12.
        const size_t close = line.rfind(')');
        // A process that is gone has no stat file, which leaves the line empty; that counts as
        // ended, like a zombie.
        const char state = close == std::string::npos || close + 2 >= line.size() ? 'Z' : line[close + 2];
        EXPECT_TRUE(state == 'Z' || state == 'X') << "session " << session << " still runs: " << line;
    }
}

}  // namespace
}  // namespace twtest
