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
    uint16_t closed = uint16_t(twtest::FreeLoopbackPort());
    struct Case {
        const char* command;
        uint16_t port;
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
        EXPECT_EQ(kCommandSocketCookie, sink->First("connect")->cookie);
        EXPECT_EQ(c.status, sink->ConnectStatus()) << c.command;
        socket->Close();
        socket.Reset();
        bottom.Reset();
    }
}

TEST(CommandSocket, FailingCommandMakesNoConnection)
{
    nettest::StartRuntime();
    VUnknownPointer<ScriptedSocket> lower(new ScriptedSocket());
    VUnknownPointer<VCommandSocket> socket(new VCommandSocket(lower, GetDeferredProcedureDispatcher(), nullptr, "exit 3"));
    VUnknownPointer<RecordingSink> sink(new RecordingSink());
    socket->SetSink(sink);
    socket->ConnectByName(1, "example", 22, nullptr);
    ASSERT_TRUE(sink->WaitFor("connect"));
    EXPECT_EQ(3u << 8, sink->ConnectStatus());
    EXPECT_TRUE(lower->connectedTo.empty());
    socket->SetSink(nullptr);
    socket.Reset();
    lower.Reset();
}

TEST(CommandSocket, CloseWhileTheCommandRuns)
{
    nettest::StartRuntime();
    VUnknownPointer<ScriptedSocket> lower(new ScriptedSocket());
    VUnknownPointer<VCommandSocket> socket(new VCommandSocket(lower, GetDeferredProcedureDispatcher(), nullptr, "sleep 0.2"));
    VUnknownPointer<RecordingSink> sink(new RecordingSink());
    socket->SetSink(sink);
    socket->ConnectByName(1, "example", 22, nullptr);
    socket->Close();
    ASSERT_TRUE(sink->WaitFor("connect"));
    EXPECT_EQ(kStatusOperationAborted, sink->ConnectStatus());
    EXPECT_TRUE(lower->connectedTo.empty());
    EXPECT_TRUE(lower->closed);
    lower->SetSink(nullptr);
    socket.Reset();
    lower.Reset();
}

}  // namespace
