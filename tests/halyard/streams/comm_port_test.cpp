// The descriptor port on a real pseudo-terminal.
#include "halyard/streams/comm_port.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "foundation/containers/buffer.h"

namespace {

class CountingSink : public VUnknown<Halyard::ICommPortSink> {
public:
    void OnReadCompleted(uint32_t, uint32_t, IBuffer*) override {}
    void OnWriteCompleted(uint32_t, uint32_t status, IBuffer*, uint32_t written) override
    {
        if (status == 0)
            bytes += written;
    }
    std::atomic<uint32_t> bytes{0};
};

// Bytes queued before a mode change still go out before it applies: the
// change waits for the write queue, which here drains only as fast as a
// late, slow reader takes the bytes.
TEST(CommPort, AModeChangeWaitsForTheQueuedWrites)
{
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0) << errno;
    termios raw;
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    const uint32_t total = 1u << 20;
    std::atomic<uint32_t> read_{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        char chunk[4096];
        while (!stop && read_ < total) {
            pollfd p{slave, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            ssize_t n = read(slave, chunk, sizeof chunk);
            if (n > 0)
                read_ += uint32_t(n);
        }
    });

    VUnknownPointer<Halyard::CommPort> port(new Halyard::CommPort());
    VUnknownPointer<CountingSink> sink(new CountingSink());
    ASSERT_TRUE(port->Attach(master, sink.Get()));
    std::string data(total / 4, 'x');
    for (int i = 0; i < 4; ++i) {
        VUnknownPointer<IBuffer> buffer(new VBasicBuffer(data.data(), uint32_t(data.size())));
        port->Write(uint32_t(i), buffer.Get());
    }
    EXPECT_TRUE(port->SetTransparent(true));
    // Whatever the reader has not yet taken sits in the terminal's buffers,
    // which hold far less than a megabyte.
    EXPECT_GE(read_.load(), total - (256u << 10)) << "the mode changed before the queue was out";
    EXPECT_TRUE(port->IsTransparent());
    termios now;
    ASSERT_EQ(tcgetattr(slave, &now), 0);
    EXPECT_EQ(now.c_cflag & CSIZE, tcflag_t(CS8));

    stop = true;
    reader.join();
    port->Close();
    close(slave);
}

}  // namespace
