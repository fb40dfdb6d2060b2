// A stream socket served by the poll thread while another thread asks for
// each next read, as a terminal stream does when its receive buffer makes
// room: the poll that finds no read queued turns read interest off, and a
// read asked for at that moment must still be served. A datagram socket
// closed while the poll thread reads it leaves its port free, and its
// descriptor stays non-blocking to the end of its close.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "foundation/addresses/address_factory.h"
#include "foundation/containers/buffer.h"
#include "halyard/runtime/threaded_selector.h"
#include "net/select_socket.h"

namespace {

using Halyard::VThreadedSelector;

class CountingSink : public VUnknown<IReadFromSocketSink> {
public:
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        void* p = iid == IID_IReadFromSocketSink ? static_cast<IReadFromSocketSink*>(this) : nullptr;
        return AnswerQueryInterface(static_cast<IReadFromSocketSink*>(this), p, out);
    }
    // A datagram is counted and, while `rereadOn` is set, read again, as the
    // TFTP server does.
    void OnReadFrom(uint32_t, uint32_t status, IBuffer*, IInternetAddress*, uint32_t) override
    {
        VUnknownPointer<VSelectSocket> again;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (status == 0)
                ++reads;
            again = rereadOn;
            changed.notify_all();
        }
        if (status == 0 && again)
            again->ReadFrom(0, VUnknownPointer<IBuffer>(new VBasicBuffer(512)));
    }
    void OnRead(uint32_t, uint32_t status, IBuffer* buffer) override
    {
        std::lock_guard<std::mutex> guard(lock);
        if (status != 0 || !buffer || buffer->GetDataLength() == 0)
            failed = true;
        ++reads;
        changed.notify_all();
    }
    void OnWrite(uint32_t, uint32_t, IBuffer*, uint32_t) override {}
    void OnReadOob(uint32_t, uint32_t, IBuffer*) override {}
    void OnWriteOob(uint32_t, uint32_t, IBuffer*, uint32_t) override {}
    void OnConnect(uint32_t, uint32_t status) override
    {
        std::lock_guard<std::mutex> guard(lock);
        connectStatus = int(status);
        connected = true;
        changed.notify_all();
    }
    template <class Pred>
    bool WaitUntil(Pred pred, int ms = 10000)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(ms), pred);
    }

    std::mutex lock;
    std::condition_variable changed;
    bool connected = false;
    int connectStatus = -1;
    bool failed = false;
    int reads = 0;
    VUnknownPointer<VSelectSocket> rereadOn;
};

// Accepts one connection and keeps its send side full until stopped.
class Flooder {
public:
    Flooder()
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_listener, 1) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            int peer = accept(m_listener, nullptr, nullptr);
            if (peer < 0)
                return;
            m_peer = peer;
            char block[16384];
            for (size_t i = 0; i < sizeof block; ++i)
                block[i] = char('a' + i % 26);
            while (!m_stop && send(peer, block, sizeof block, MSG_NOSIGNAL) > 0) {
            }
            close(peer);
        });
    }
    ~Flooder()
    {
        m_stop = true;
        // Ends an accept or a send that is blocked.
        if (m_peer >= 0)
            shutdown(m_peer, SHUT_RDWR);
        shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        close(m_listener);
    }
    uint16_t port = 0;

private:
    int m_listener;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_peer{-1};
    std::thread m_thread;
};

TEST(PollThreadSocket, AReadAskedFromAnotherThreadJustAsThePollFindsNoneQueuedIsServed)
{
    VUnknownPointer<VThreadedSelector> selector(new VThreadedSelector);
    {
        Flooder flood;
        ASSERT_NE(flood.port, 0);
        VUnknownPointer<VSelectSocket> socket(new VSelectSocket(selector));
        VUnknownPointer<CountingSink> sink(new CountingSink);
        socket->SetSink(sink);
        VUnknownPointer<IInternetAddress> address(CreateAddressFromNumericHost("127.0.0.1", flood.port));
        ASSERT_EQ(socket->Create(address), 0u);
        socket->Connect(0, address);
        ASSERT_TRUE(sink->WaitUntil([&] { return sink->connected; }));
        ASSERT_EQ(sink->connectStatus, 0);

        // Each next read is asked for a little after the last one ended, so
        // some land just as the poll thread, finding none queued, turns read
        // interest off while data is still waiting.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pause(0, 40);
        const int kReads = 20000;
        for (int i = 0; i < kReads; ++i) {
            socket->Read(uint32_t(i), VUnknownPointer<IBuffer>(new VBasicBuffer(4096)));
            ASSERT_TRUE(sink->WaitUntil([&] { return sink->reads > i; }))
                << "read " << i << " of " << kReads << " was never served";
            auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(pause(random));
            while (std::chrono::steady_clock::now() < until) {
            }
        }
        EXPECT_FALSE(sink->failed);
        socket->Close();
    }
    selector->Shutdown();
}

TEST(PollThreadSocket, ADatagramSocketClosedWhileThePollThreadReadsItLeavesItsPortFree)
{
    VUnknownPointer<VThreadedSelector> selector(new VThreadedSelector);
    std::atomic<int> port{0};
    std::atomic<bool> stop{false};
    // Datagrams all the time, so that a close often meets a read in flight.
    std::thread sender([&] {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        while (!stop) {
            to.sin_port = htons(uint16_t(port.load()));
            if (port.load() != 0)
                sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        close(fd);
    });
    for (int i = 0; i < 300; ++i) {
        VUnknownPointer<VSelectSocket> server(new VSelectSocket(selector));
        VUnknownPointer<CountingSink> sink(new CountingSink);
        sink->rereadOn = server;
        server->SetSink(sink);
        VUnknownPointer<IInternetAddress> local(CreateAddressFromNumericHost("127.0.0.1", uint16_t(port.load())));
        local->SetSocketType(SOCK_DGRAM);
        local->SetProtocol(IPPROTO_UDP);
        ASSERT_EQ(server->Create(local), 0u);
        ASSERT_EQ(server->Bind(0, local), 0u) << "round " << i;
        if (port.load() == 0) {
            VUnknownPointer<IInternetAddress> bound;
            ASSERT_EQ(server->GetLocalAddress(bound.Receive()), 0u);
            port = bound->GetPort();
        }
        server->ReadFrom(0, VUnknownPointer<IBuffer>(new VBasicBuffer(512)));
        ASSERT_TRUE(sink->WaitUntil([&] { return sink->reads >= 3; })) << "round " << i;
        server->Shutdown(SHUT_RDWR);
        server->Close();
        {
            std::lock_guard<std::mutex> guard(sink->lock);
            sink->rereadOn.Reset();
        }

        int probe = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port.load()));
        int bound = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int error = errno;
        close(probe);
        ASSERT_EQ(bound, 0) << "round " << i << ": " << strerror(error);
    }
    stop = true;
    sender.join();
    selector->Shutdown();
}

// A send or read the poll thread starts while the socket is closed must not
// block: the closing thread waits for it.
TEST(PollThreadSocket, ADescriptorBeingClosedStaysNonBlocking)
{
    VUnknownPointer<VThreadedSelector> selector(new VThreadedSelector);
    for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
        SCOPED_TRACE(type == SOCK_DGRAM ? "datagram" : "stream");
        VUnknownPointer<VSelectSocket> socket(new VSelectSocket(selector));
        VUnknownPointer<CountingSink> sink(new CountingSink);
        socket->SetSink(sink);
        VUnknownPointer<IInternetAddress> local(CreateAddressFromNumericHost("127.0.0.1", 0));
        local->SetSocketType(type);
        local->SetProtocol(type == SOCK_DGRAM ? IPPROTO_UDP : IPPROTO_TCP);
        ASSERT_EQ(socket->Create(local), 0u);
        if (type == SOCK_DGRAM) {
            ASSERT_EQ(socket->Bind(0, local), 0u);
            socket->ReadFrom(0, VUnknownPointer<IBuffer>(new VBasicBuffer(512)));
        } else {
            Flooder flood;
            ASSERT_NE(flood.port, 0);
            VUnknownPointer<IInternetAddress> address(CreateAddressFromNumericHost("127.0.0.1", flood.port));
            socket->Connect(0, address);
            ASSERT_TRUE(sink->WaitUntil([&] { return sink->connected; }));
        }
        // A second descriptor of the same open socket shares its flags: what
        // a call the poll thread starts meets once the selector let go of it.
        int same = dup(socket->GetDescriptor());
        ASSERT_GE(same, 0);
        socket->Close();
        int flags = fcntl(same, F_GETFL);
        close(same);
        ASSERT_NE(flags, -1);
        EXPECT_NE(flags & O_NONBLOCK, 0);
    }
    selector->Shutdown();
}

}  // namespace
