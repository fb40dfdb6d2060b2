// A connection for the session tests: the local connection's behaviour,
// with a connect that stays pending and a count of disconnects, registered
// as the connection of the test protocols.
#pragma once

#include "engine/base/engine_status.h"
#include "engine/connection/local_connection.h"
#include "engine/session/session.h"

namespace twtest {

class FakeConnection : public LocalConnection {
public:
    static int& Disconnects()
    {
        static int count = 0;
        return count;
    }
    static int& Made()
    {
        static int count = 0;
        return count;
    }

    FakeConnection() { ++Made(); }
    bool Initialize(Session* session, VReportMessageParams* errors) override
    {
        return Connection::Initialize(session, errors);
    }
    uint32_t Connect() override { return kStatusPending; }
    uint32_t AttachSession(Session* session) override { return Connection::AttachSession(session); }
    uint32_t Disconnect(bool immediate) override
    {
        ++Disconnects();
        return Connection::Disconnect(immediate);
    }
    Session* AttachedSession() const { return m_session; }

    static Connection* Create(Session*) { return new FakeConnection; }
};

// Registers FakeConnection for the protocols the tests use, for a scope.
class FakeConnections {
public:
    FakeConnections()
    {
        FakeConnection::Disconnects() = 0;
        FakeConnection::Made() = 0;
        for (const char* name : {"SFTP", "SCP", "FTP"})
            RegisterConnectionFactory(name, FakeConnection::Create);
    }
    ~FakeConnections()
    {
        for (const char* name : {"SFTP", "SCP", "FTP"})
            RegisterConnectionFactory(name, nullptr);
    }
};

}  // namespace twtest
