// The connection manager of SFTP and SCP sessions: the first SSH2 transport
// of a session is shared by every later connection unless the server
// forbids it; requests made while it is still connecting wait in a queue.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/connection/connection_manager.h"

class INetworkConnectionManagerSink;
class SshcmTransport;

extern const IID IID_SSH2ConnectionManager;

class SSH2ConnectionManager : public VUnknown<NetworkConnectionManager> {
public:
    explicit SSH2ConnectionManager(Session* session);
    ~SSH2ConnectionManager() override;
    SSH2ConnectionManager(const SSH2ConnectionManager&) = delete;
    SSH2ConnectionManager& operator=(const SSH2ConnectionManager&) = delete;

    // Answers IID_SSH2ConnectionManager.
    uint32_t QueryInterface(const IID& iid, void** out) override;

    bool IsValid() override { return m_session != nullptr; }
    // Every transport is shut down; they stay listed until they finish.
    void CloseAll() override;
    ISocket* CreateDataSocket(SSH2::IDebugOutput*) override { return nullptr; }
    void ReleaseSocket(ISocket*) override {}

    // True with a ready transport (a reference for the caller) and status 0.
    // False with status 11 when the answer comes later through
    // OnTransportReady, or with the failure.
    bool GetTransport(SshcmTransport** out, INetworkConnectionManagerSink* sink, uint32_t cookie, uint32_t* status);
    // The first transport's outcome: serves the waiting requests.
    void OnFirstTransportResult(uint32_t status, bool mayShare);
    void RemoveTransport(SshcmTransport* transport);
    // Drops the sink's waiting requests and its use of every transport.
    void CancelRequests(INetworkConnectionManagerSink* sink);

    size_t GetTransportCount() const { return m_transports.size(); }

private:
    struct Pending {
        VUnknownPointer<INetworkConnectionManagerSink> sink;
        uint32_t cookie;
    };
    typedef std::vector<VUnknownPointer<SshcmTransport>> TransportList;

    TransportList m_transports;   // the first is shared
    std::vector<Pending> m_pending;
    bool m_firstResultKnown;
    bool m_mayShare;
};
