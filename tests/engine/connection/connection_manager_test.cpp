// Which connection manager a protocol name makes, and the managers' edges.
#include <gtest/gtest.h>

#include "engine/connection/connection_manager.h"
#include "engine/sftp/ssh2_connection_manager.h"
#include "engine/session/session.h"

namespace {

// Each row states the two cast results it expects. The match ignores case, as "SFTP" and "sftp"
// show, but takes the whole name: "FTPS" finds neither manager although it starts with "FTP".
TEST(ConnectionManagers, TheProtocolNameChoosesTheManager)
{
    // A stand-in session pointer: the managers only keep it.
    Session* session = reinterpret_cast<Session*>(0x1000);
    struct Case {
        const char* name;
        bool ssh;
        bool tcp;
    } cases[] = {
        {"SFTP", true, false},       {"sftp", true, false},
        {"SCP", true, false},        {"FTP", false, true},
        {"ftp/ssl (implicit)", false, true}, {"FTP/SSL (explicit)", false, true},
        {"FTPS", false, false},      {"None", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        NetworkConnectionManager* manager = CreateConnectionManager(c.name, session);
        // A dynamic_cast of a null pointer gives null, so the rows with both flags false also hold
        // when no manager is made at all.
        EXPECT_EQ(dynamic_cast<SSH2ConnectionManager*>(manager) != nullptr, c.ssh) << c.name;
        EXPECT_EQ(dynamic_cast<TCPConnectionManager*>(manager) != nullptr, c.tcp) << c.name;
        // The release works on the caller's own variable, which has to read null afterwards.
        ReleaseConnectionManager(manager);
        EXPECT_EQ(manager, nullptr) << c.name;
    }
    EXPECT_EQ(CreateConnectionManager("SFTP", nullptr), nullptr) << "an SSH2 manager needs its session";
    EXPECT_EQ(CreateConnectionManager(nullptr, session), nullptr);
}

TEST(ConnectionManagers, ReleasingNothingDoesNothing)
{
    // Unlike "SFTP", "FTP" yields a manager without a session; what needs one is the data socket,
    // which comes back null below.
    NetworkConnectionManager* manager = CreateConnectionManager("FTP", nullptr);
    ASSERT_NE(manager, nullptr);
    manager->ReleaseSocket(nullptr);
    EXPECT_EQ(manager->CreateDataSocket(nullptr), nullptr) << "no session, no configuration";
    ReleaseConnectionManager(manager);
    NetworkConnectionManager* none = nullptr;
    ReleaseConnectionManager(none);
}

}  // namespace
