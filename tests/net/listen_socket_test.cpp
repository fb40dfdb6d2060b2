// The listening socket: how many accepts it keeps outstanding, re-arming
// after each accepted connection, a port already taken, and closing while
// accepts are outstanding.
#include "net/listen_socket.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/addresses/address_factory.h"
#include "net/net_status.h"
#include "net_test_util.h"

using nettest::RecordingSink;

namespace {

class ListenSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        nettest::StartRuntime();
        owner = new RecordingSink();
    }
    void TearDown() override { owner.Reset(); }

    VListenSocket* NewListener(uint16_t port = 0)
    {
        VUnknownPointer<IInternetAddress> local(CreateAddressFromNumericHost("127.0.0.1", port));
        return new VListenSocket(owner, local, &NewSelectSocketAsSocket);
    }
    static uint16_t PortOf(VListenSocket* listener)
    {
        VUnknownPointer<IInternetAddress> bound;
        if (!listener->GetLocalAddress(bound.Receive()))
            return 0;
        uint16_t port = bound->GetPort();
        bound.Reset();
        return port;
    }
    // A plain blocking client; the caller closes the descriptor.
    static int ConnectClient(uint16_t port)
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    VUnknownPointer<RecordingSink> owner;
};

TEST_F(ListenSocketTest, BacklogSetsTheOutstandingAcceptsAndCloseCompletesThem)
{
    const struct {
        int backlog;
        uint32_t outstanding;
    } cases[] = {{0, 1}, {1, 1}, {5, 5}, {32, 32}, {33, 32}, {128, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backlog);
        owner->events.clear();
        VUnknownPointer<VListenSocket> listener(NewListener());
        ASSERT_TRUE(listener->Listen(c.backlog));
        EXPECT_EQ(c.outstanding, listener->GetOutstandingAccepts());
        EXPECT_EQ(0, owner->Count("accept"));

        // Every outstanding accept ends with the closing code and no socket;
        // none is posted again.
        listener->Close();
        ASSERT_EQ(int(c.outstanding), owner->Count("accept"));
        for (const nettest::Event& e : owner->events) {
            EXPECT_EQ(kStatusNetNameDeleted, e.status);
            EXPECT_EQ(nullptr, e.accepted);
        }
        EXPECT_EQ(0u, listener->GetOutstandingAccepts());
        ISocket* socket = nullptr;
        EXPECT_FALSE(listener->GetSocket(&socket));
    }
}

TEST_F(ListenSocketTest, AcceptedClientsReachTheOwnerAndAcceptsAreRearmed)
{
    VUnknownPointer<VListenSocket> listener(NewListener());
    ASSERT_TRUE(listener->Listen(128));
    const uint16_t port = PortOf(listener);
    ASSERT_NE(0, port);
    int first = ConnectClient(port);
    int second = ConnectClient(port);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(owner->WaitFor("accept", 2));
    for (const nettest::Event& e : owner->events) {
        EXPECT_EQ(0u, e.status);
        ASSERT_NE(nullptr, e.accepted);
        e.accepted->Close();
    }
    EXPECT_EQ(32u, listener->GetOutstandingAccepts());
    ::close(first);
    ::close(second);
    listener->Close();
    EXPECT_EQ(2 + 32, owner->Count("accept"));
}

TEST_F(ListenSocketTest, PortInUseFailsWithTheBindError)
{
    VUnknownPointer<VListenSocket> holder(NewListener());
    ASSERT_TRUE(holder->Listen(4));
    const uint16_t port = PortOf(holder);

    VUnknownPointer<VListenSocket> second(NewListener(port));
    errno = 0;
    EXPECT_FALSE(second->Listen(4));
    EXPECT_EQ(EADDRINUSE, errno);
    // The failed listener keeps no socket and has nothing outstanding.
    ISocket* socket = nullptr;
    EXPECT_FALSE(second->GetSocket(&socket));
    EXPECT_EQ(nullptr, socket);
    EXPECT_EQ(0u, second->GetOutstandingAccepts());
    EXPECT_EQ(0, owner->Count("accept"));
    second.Reset();

    holder->Close();
}

}  // namespace
