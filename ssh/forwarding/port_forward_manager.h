// Every port forward of one SSH connection: local forwards (a listening
// socket here whose connections travel in "direct-tcpip" channels), remote
// forwards (the server listens and opens "forwarded-tcpip" channels back)
// and the agent channels the server opens when agent forwarding is on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/runtime/critical_section.h"
#include "foundation/text/vstring.h"
#include "net/listen_socket.h"
#include "ssh/channels/port_forward_item.h"
#include "ssh/forwarding/forwarding_interfaces.h"

namespace SSH2 {

namespace Interface {
class PortForwardManager : public ITcpChannelSink,
                           public IListenSocketSink,
                           public IPortForwardManager,
                           public IGlobalResponseSink {};
}  // namespace Interface

class PortForwardManager : public VUnknown<Interface::PortForwardManager> {
public:
    // One running local forward: one listening socket.
    struct PortForward {
        VString name;
        VString destHost;
        uint16_t destPort = 0;
        VUnknownPointer<VListenSocket> listener;  // null: the record is free
        bool dynamic = false;
        int64_t itemId = -1;
    };

    // One requested remote forward.
    enum RemoteState {
        kRequested = 3,
        kActive = 4,
        kRefused = 5,
        kCancelWhileRequested = 6,
        kCancelling = 7,
        kCancelled = 8,
    };
    struct RemoteListener {
        VString name;
        VString bindAddress;
        uint16_t port = 0;
        VString destHost;
        uint16_t destPort = 0;
        int state = kRequested;
        VUnknownPointer<IRemoteForwardSink> requestSink;
        VUnknownPointer<IRemoteForwardSink> cancelSink;
    };

    PortForwardManager(IPacketPump* pump, IForwardingConfig* config, IPortForwardManagerClient* client);
    ~PortForwardManager() override;
    PortForwardManager(const PortForwardManager&) = delete;
    PortForwardManager& operator=(const PortForwardManager&) = delete;

    // IPortForwardManager
    void SyncLocalForwards() override;
    void StopLocalForwards() override;
    VReportMessageParams AddLocalForward(const PortForwardItem& item) override;
    VReportMessageParams RemoveLocalForward(const char* name) override;
    bool IsLocalForwardActive(const char* name) override;
    void StartRemoteForwards() override;
    void CancelRemoteForwards() override;
    bool HasRemoteForward(const char* name) override;
    void AddRemoteForward(const PortForwardItem& item, IRemoteForwardSink* sink) override;
    void RemoveRemoteForward(const char* name, IRemoteForwardSink* sink) override;
    ITcpChannel* CreateTcpChannel(const char* type, IPacketPump* pump, IChannel* channel) override;
    bool GetLocalForwardAddress(uint32_t index, IInternetAddress** address) override;

    // ITcpChannelSink
    void OnChannelOpenRequest(ITcpChannel* channel) override;
    void OnConnectFailed(ITcpChannel* channel, uint32_t error, VReportMessageParams& report) override;
    void OnOpenFailed(ITcpChannel* channel, uint32_t code, const wchar_t* description,
                      const char* language) override;

    // IListenSocketSink
    void OnAccept(uint32_t cookie, uint32_t status, ISocket* accepted, IInternetAddress* local,
                  IInternetAddress* peer) override;

    // IGlobalResponseSink; the context is the remote listener's index.
    void OnSuccess(SSHPacket* packet, uint32_t context) override;
    void OnFailure(SSHPacket* packet, uint32_t context) override;

    // The state of the first remote forward of that name, or 0.
    int GetRemoteForwardState(const char* name);

    // Makes the forwards' sockets (listening, connecting to a destination,
    // to the agent), each a new reference; null gives the real ones. For a
    // harness that plays the local programs.
    static void SetSocketMaker(ISocket* (*maker)());

private:
    PortForwardItem FixLocal(const PortForwardItem& item);
    PortForwardItem FixRemote(const PortForwardItem& item);
    std::vector<VString> DefaultBindAddresses(bool ipv6);
    VReportMessageParams StartListener(const PortForwardItem& item, const VString& bind, bool launch);
    void CloseRecord(size_t index);
    bool SendForwardRequest(size_t index, bool cancel);
    // Tells the sink, if any, and lets it go.
    void Finish(VUnknownPointer<IRemoteForwardSink> sink, const VString& name, uint16_t port, uint32_t code);
    void FinishSsh1Cancel(size_t index);
    void AcceptSsh1Forwarded(ITcpChannel* channel, const VString& destHost, uint16_t destPort,
                             const VString& originator);
    void ConnectIfAllowed(ITcpChannel* channel, bool found, const VString& destHost, uint16_t destPort,
                          const VString& originator, uint16_t originatorPort);
    void AcceptForwarded(ITcpChannel* channel);
    void AcceptAgent(ITcpChannel* channel);
    void Refuse(ITcpChannel* channel, VReportMessageParams& report, uint32_t reason);
    void Log(int level, const char* format, ...);
    // Marks `stopping` and waits for `busy` work to end; false, with
    // `deferred` set, when called from inside that work on its thread.
    bool WaitUntilIdle(bool& stopping, const bool& busy, const std::thread::id& thread, bool& deferred);

    VUnknownPointer<IPacketPump> m_pump;
    VUnknownPointer<IForwardingConfig> m_config;
    VUnknownPointer<IPortForwardManagerClient> m_client;
    VUnknownPointer<VCriticalSection> m_lock;
    std::vector<PortForward> m_local;
    std::vector<RemoteListener> m_remote;

    // Stop and cancel wait for a running sync or start to end; from inside
    // one (a callback on the same thread) they are done when it ends.
    std::mutex m_idleMutex;
    std::condition_variable m_idle;
    bool m_syncing = false;
    bool m_starting = false;
    std::thread::id m_syncThread;
    std::thread::id m_startThread;
    bool m_localClosing = false;
    bool m_remoteCancelling = false;
    bool m_stopDeferred = false;
    bool m_cancelDeferred = false;
};

}  // namespace SSH2
