// Where a session's connections get their network links. SSH protocols
// share SSH2 transports through SSH2ConnectionManager (engine/sftp); FTP protocols open a
// socket chain per control or data connection through TCPConnectionManager.
// The session owns one manager, made from its protocol name.
#pragma once

#include "foundation/base/unknown.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/debug_output.h"
#include "net/socket.h"

class IConnectConfig;
class Session;

class NetworkConnectionManager : public IUnknown {
public:
    virtual bool IsValid() = 0;
    // Ends every link the manager shares.
    virtual void CloseAll() = 0;
    // A socket chain for the session's transfer configuration (one
    // reference), or null after the reason was reported. `log` receives the
    // chain's log lines.
    virtual ISocket* CreateDataSocket(SSH2::IDebugOutput* log) = 0;
    virtual void ReleaseSocket(ISocket* socket) = 0;

    Session* GetSession() const { return m_session; }

protected:
    explicit NetworkConnectionManager(Session* session) : m_session(session) {}

    Session* m_session;   // not a reference: the session owns the manager
};

class TCPConnectionManager : public VUnknown<NetworkConnectionManager> {
public:
    explicit TCPConnectionManager(Session* session) : VUnknown<NetworkConnectionManager>(session) {}
    bool IsValid() override { return true; }
    void CloseAll() override {}
    ISocket* CreateDataSocket(SSH2::IDebugOutput* log) override;
    void ReleaseSocket(ISocket* socket) override;
};

// By protocol name, letter case ignored: "SFTP" and "SCP" an SSH2 manager,
// the FTP names a TCP one; null for any other name or an invalid manager.
NetworkConnectionManager* CreateConnectionManager(const char* protocol, Session* session);
// CloseAll, release, and the pointer cleared.
void ReleaseConnectionManager(NetworkConnectionManager*& manager);

// The socket chain of a connect configuration (one reference), or null
// after reporting the reason on topic 101.
ISocket* CreateSocketForConfig(IConnectConfig* config, SSH2::IDebugOutput* log);
