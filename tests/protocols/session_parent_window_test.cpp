// The window a session's connection prompts appear over.
#include <gtest/gtest.h>

#include <QWidget>

#include "config/model/session_config.h"
#include "foundation/base/parentable.h"
#include "protocol_test_support.h"
#include "../widgets/widget_test_support.h"

namespace {

QWidget* ParentOf(IConnectConfig* config)
{
    IParentable* parentable = QueryHeldInterface<IParentable>(config, IID_IParentable);
    return parentable ? parentable->GetParent() : nullptr;
}

TEST(SessionParentWindow, ReachesEachSideThatHoldsOne)
{
    twtest::App();
    twtest::RegisterFileTransferModules();
    twtest::RegisterTerminalModules();
    VUnknownPointer<SessionConfig> session(new SessionConfig());
    session->SetTransferProtocolName("SFTP");
    session->SetTerminalProtocolName("Telnet");
    IConnectConfig* transfer = session->GetTransferConnectConfig();
    ASSERT_NE(transfer, nullptr);
    // Telnet asks nothing and holds no parent.
    EXPECT_EQ(QueryHeldInterface<IParentable>(session->GetTerminalConnectConfig(), IID_IParentable), nullptr);

    QWidget window;
    session->SetParentWindow(&window);
    EXPECT_EQ(ParentOf(transfer), &window);
    session->SetParentWindow(nullptr);
    EXPECT_EQ(ParentOf(transfer), nullptr);
}

}  // namespace
