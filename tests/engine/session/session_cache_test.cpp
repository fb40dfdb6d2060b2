// The session cache: ids and the refused "None" protocol, the pool's order
// and size limit, busy sessions, the use count, and id 0.
#include <gtest/gtest.h>

#include <vector>

#include "../config/model/test_protocols.h"
#include "engine/base/engine_status.h"
#include "engine/session/session_cache.h"
#include "engine_test_app.h"
#include "connection_sink_recorder.h"
#include "fake_connection.h"

namespace {

using twtest::FakeConnection;

class SessionCacheTest : public ::testing::Test {
protected:
    void SetUp() override { twtest::RegisterFileClientProtocols(); }
    void TearDown() override
    {
        // The cache leaves its sessions to the process's end; a test ends them.
        for (uint32_t id = 1; id < 10; ++id)
            while (cache_.GetUseCount(id) > 0)
                cache_.Release(id);
        twtest::UnregisterProtocols();
    }

    VUnknownPointer<SessionConfig> Config(const char* protocol)
    {
        VUnknownPointer<SessionConfig> config(new SessionConfig);
        config->SetSessionPath("Work/host");
        if (protocol)
            config->SetTransferProtocolName(protocol);
        return config;
    }
    // A new connection counted as open for the session.
    Connection* Open(uint32_t id)
    {
        Session* session = cache_.Find(id);
        Connection* connection = new FakeConnection;
        connection->Initialize(session, nullptr);
        session->Release();
        cache_.ConnectionOpened(id);
        return connection;
    }

    twtest::EngineAppScope scope_;
    twtest::FakeConnections factories_;
    SessionCache cache_;
};

TEST_F(SessionCacheTest, IdsCountFromOneAndARefusedSessionTakesNone)
{
    uint32_t id = 0;
    VReportMessageParams errors;
    ASSERT_TRUE(cache_.AddSession(Config("SFTP"), &id, &errors));
    EXPECT_EQ(id, 1u);
    ASSERT_TRUE(cache_.AddSession(Config("FTP"), &id, &errors));
    EXPECT_EQ(id, 2u);

    EXPECT_FALSE(cache_.AddSession(Config("None"), &id, &errors)) << "protocol \"None\"";
    EXPECT_EQ(id, 3u) << "announced";
    EXPECT_EQ(errors.GetCode(), 0xE13D002Eu);
    ASSERT_GE(errors.GetArguments().GetCount(), 2u);
    EXPECT_STREQ(errors.GetArguments()[0].GetString(), "None");
    EXPECT_STREQ(errors.GetArguments()[1].GetString(), "host") << "the name without its folders";

    ASSERT_TRUE(cache_.AddSession(Config("SFTP"), &id, &errors));
    EXPECT_EQ(id, 3u) << "the failed attempt did not take it";
    Session* session = cache_.Find(3);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->GetId(), 3u);
    EXPECT_TRUE(session->IsSftp());
    EXPECT_NE(session->GetConnectionManager(), nullptr);
    session->Release();
}

TEST_F(SessionCacheTest, ThePoolHandsOutTheLastReturnedFirstAndHoldsEight)
{
    uint32_t id = 0;
    ASSERT_TRUE(cache_.AddSession(Config("SFTP"), &id, nullptr));
    std::vector<Connection*> returned;
    for (int i = 0; i < 9; ++i) {
        Connection* connection = Open(id);
        returned.push_back(connection);
        connection->AddRef();   // the test's own, to compare later
        cache_.ReturnConnection(id, connection);
        EXPECT_EQ(connection, nullptr);
    }
    EXPECT_EQ(FakeConnection::Disconnects(), 1) << "the ninth is disconnected, not pooled";
    EXPECT_EQ(cache_.GetConnectionCount(id), 8);

    for (int i = 7; i >= 0; --i) {
        Connection* taken = cache_.TakePooledConnection(id);
        EXPECT_EQ(taken, returned[size_t(i)]) << i;
        cache_.ReturnConnection(0, taken);   // id 0: closed
    }
    EXPECT_EQ(cache_.TakePooledConnection(id), nullptr);
    for (Connection* connection : returned)
        connection->Release();
}

TEST_F(SessionCacheTest, ASessionIsBusyWhileItsOnlyConnectionIsInUse)
{
    uint32_t id = 0;
    ASSERT_TRUE(cache_.AddSession(Config("SFTP"), &id, nullptr));
    EXPECT_FALSE(cache_.IsSessionBusy(id));
    Connection* connection = Open(id);
    EXPECT_TRUE(cache_.IsSessionBusy(id));
    twtest::SinkRecorder sink;
    connection->SetSink(&sink, 4);
    cache_.ReturnConnection(id, connection);
    EXPECT_FALSE(cache_.IsSessionBusy(id));

    Connection* again = cache_.GetPooledConnection(id, &sink, 9);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetSink(), &sink);
    EXPECT_EQ(again->GetCookie(), 9u);
    EXPECT_TRUE(cache_.IsSessionBusy(id));
    cache_.ReturnConnection(id, again);
}

TEST_F(SessionCacheTest, TheLastReleaseClosesThePoolAndErasesTheEntry)
{
    uint32_t id = 0;
    ASSERT_TRUE(cache_.AddSession(Config("SFTP"), &id, nullptr));
    cache_.AddUse(id);
    EXPECT_EQ(cache_.GetUseCount(id), 2);
    Connection* connection = Open(id);
    cache_.ReturnConnection(id, connection);

    cache_.Release(id);
    Session* session = cache_.Find(id);
    ASSERT_NE(session, nullptr) << "one use left";
    session->Release();
    EXPECT_EQ(FakeConnection::Disconnects(), 0);

    cache_.Release(id);
    EXPECT_EQ(cache_.Find(id), nullptr);
    EXPECT_EQ(FakeConnection::Disconnects(), 1) << "the pooled connection was closed";
    EXPECT_EQ(cache_.GetUseCount(id), 0);
}

TEST_F(SessionCacheTest, IdZeroIsTheLocalSideAndNeverASession)
{
    EXPECT_EQ(cache_.Find(0), nullptr);
    cache_.AddUse(0);
    EXPECT_EQ(cache_.GetUseCount(0), 0);
    Connection* connection = new FakeConnection;
    cache_.ReturnConnection(0, connection);
    EXPECT_EQ(connection, nullptr);
    EXPECT_EQ(FakeConnection::Disconnects(), 1);
}

TEST_F(SessionCacheTest, SitesOpenFromSavedPathsOnlyWhenKnown)
{
    VStringArray commands;
    VReportMessageParams errors;
    EXPECT_EQ(cache_.AddSavedSession("", nullptr, &errors), false);
    EXPECT_EQ(errors.GetCode(), 0xE13D002Du);
    int type = 7;
    uint32_t bits = 7;
    EXPECT_EQ(cache_.OpenSiteSession("No/Such", false, &type, &bits, commands, &errors), 0u);
    EXPECT_EQ(errors.GetCode(), 0xE13D0030u);
    EXPECT_EQ(type, 7) << "outputs untouched";

    commands.Add("SITE UMASK 022");
    VUnknownPointer<SessionConfig> none(Config("None"));
    EXPECT_EQ(cache_.AddSessionWithCommands(none, commands, &errors), 0u);
    EXPECT_EQ(errors.GetCode(), 0xE13D002Fu);
    VUnknownPointer<SessionConfig> ftp(Config("FTP"));
    uint32_t id = cache_.AddSessionWithCommands(ftp, commands, &errors);
    EXPECT_EQ(id, 1u) << "a missing host name still connects (the user is asked)";
    ASSERT_EQ(ftp->m_postLoginCommands.GetValue().GetCount(), 1u);
}

}  // namespace
