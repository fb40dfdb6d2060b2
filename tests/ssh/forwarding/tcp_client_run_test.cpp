// The local client of the forwarding tests must not outlive a test whose
// peer never answers: destroying it unblocks its thread and fails the test.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "forwarding_test_support.h"

namespace {

// A listener that never accepts: connects complete in its backlog and
// nothing is ever read or answered.
int g_silentPort = 0;

int ListenSilently()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0)
        return -1;
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    g_silentPort = ntohs(address.sin_port);
    return fd;
}

TEST(TcpClientRun, ARunCutOffBeforeItsPeerAnswersFailsTheTestInsteadOfWaiting)
{
    int listener = ListenSilently();
    ASSERT_GE(listener, 0);
    // Blocked reading only, and blocked writing too (more than the
    // socket buffers hold).
    static const size_t kSizes[] = {5, 32u << 20};
    for (size_t size : kSizes) {
        SCOPED_TRACE(size);
        static std::string input;
        input.assign(size, 'x');
        EXPECT_NONFATAL_FAILURE(
            {
                sshtest::TcpClientRun run("127.0.0.1", g_silentPort, input);
                usleep(200000);  // connected, its data sent or stuck
            },
            "cut off after receiving 0 of " + std::to_string(size) + " bytes");
    }
    close(listener);
}

}  // namespace
