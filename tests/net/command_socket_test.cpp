/*
 * Checks that VCommandSocket runs its command first and lets the socket below connect only if that
 * command succeeds. The first test uses real sockets and an echo server and compares the status
 * that reaches the sink. The second puts a scripted socket below, which records whether it was
 * ever asked to connect.
 */
#include "net/command_socket.h"

#include <gtest/gtest.h>

#include "net/net_status.h"
#include "net/select_socket.h"
#include "net_test_util.h"
#include "support/socat_peer.h"

using nettest::RecordingSink;
using nettest::ScriptedSocket;

namespace {

TEST(CommandSocket, ConnectsOnlyAfterTheCommandSucceeds)
{
    nettest::StartRuntime();
    twtest::SocatPeer echo;
    TW_START_PEER_OR_SKIP(echo);
    uint16_t open = uint16_t(echo.port());
    // The port is free, so with a successful command the connect itself is refused, which is errno
    // 111 on Linux.
    uint16_t closed = uint16_t(twtest::FreeLoopbackPort());
    struct Case {
        const char* command;
        uint16_t port;
        // A failed command gives its wait() status: exit 1 is 1 << 8, or 256, and death by signal
        // 9 is plain 9.
        uint32_t status;
    };
    const Case cases[] = {
        {"true", open, 0},
        {"exit 1", open, 256},
        {"kill -9 $$", open, 9},
        {"true", closed, 111},
        // 50 MB on standard output is read and dropped, not left to fill the pipe.
        {"head -c 50000000 /dev/zero | tr '\\0' 'x'", open, 0},
    };
    for (const Case& c : cases) {
        VUnknownPointer<VSelectSocket> bottom(NewSelectSocket());
        VUnknownPointer<VCommandSocket> socket(new VCommandSocket(bottom, GetDeferredProcedureDispatcher(), nullptr, c.command));
        VUnknownPointer<RecordingSink> sink(new RecordingSink());
        socket->SetSink(sink);
        socket->ConnectByName(5, "127.0.0.1", c.port, nullptr);
        ASSERT_TRUE(sink->WaitFor("connect", 1, 60000)) << c.command;
        // The caller passed cookie 5, but the connect is reported with the command socket's own
        // cookie.
        EXPECT_EQ(kCommandSocketCookie, sink->First("connect")->cookie);
        EXPECT_EQ(c.status, sink->ConnectStatus()) << c.command;
        socket->Close();
        socket.Reset();
        bottom.Reset();
    }
}

// A command that fails, and one closed while it runs, make no connection: the
// socket below is never asked to connect, and its status says why.
TEST(CommandSocket, NoConnectionWithoutTheCommandsSuccess)
{
    nettest::StartRuntime();
    const struct {
        const char* name;
        const char* command;
        bool closeAtOnce;
        uint32_t status;
    } cases[] = {
        {"failing command", "exit 3", false, 3u << 8},
        {"closed while the command runs", "sleep 0.2", true, kStatusOperationAborted},
    };
    for (const auto& c : cases) {
        VUnknownPointer<ScriptedSocket> lower(new ScriptedSocket());
        VUnknownPointer<VCommandSocket> socket(
            new VCommandSocket(lower, GetDeferredProcedureDispatcher(), nullptr, c.command));
        VUnknownPointer<RecordingSink> sink(new RecordingSink());
        socket->SetSink(sink);
        socket->ConnectByName(1, "example", 22, nullptr);
        // The command still sleeps at this point, so the close arrives before its result, and the
        // sink must still get one connect report.
        if (c.closeAtOnce)
            socket->Close();
        ASSERT_TRUE(sink->WaitFor("connect")) << c.name;
        EXPECT_EQ(c.status, sink->ConnectStatus()) << c.name;
        EXPECT_TRUE(lower->connectedTo.empty()) << c.name;
        // The close is passed down to the lower socket, but a failing command alone does not close
        // it.
        EXPECT_EQ(lower->closed, c.closeAtOnce) << c.name;
        socket->SetSink(nullptr);
        lower->SetSink(nullptr);
        socket.Reset();
        lower.Reset();
    }
}

}  // namespace
