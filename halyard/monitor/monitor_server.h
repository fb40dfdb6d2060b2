// The monitor server: an SSH2 server of one account that lets other SSH2
// clients watch one terminal session and, when allowed, type into it. Each
// accepted connection is a MonitorConnection (monitor_connection.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/addresses/internet_address.h"
#include "foundation/runtime/critical_section.h"
#include "net/listen_socket.h"
#include "ssh/transport/transport_interfaces.h"

namespace Halyard {

class TermStream;
class IMonitorStream;

class MonitorConnection;

// The watched session's side.
class IMonitorServerSink : public IUnknown {
public:
    // Listening, and no client connected.
    virtual void OnMonitorServerIdle() = 0;
    // A client started a shell: mirroring begins.
    virtual void OnMonitorClientAttached() = 0;
    // Fatal: the server stopped. Otherwise a client's connection ended.
    virtual void OnMonitorServerError(IReportMessageParams* message, bool fatal) = 0;
};

namespace Interface {
class MonitorServer : public IListenSocketSink, public SSH2::ITransportConfig {};
}  // namespace Interface

class MonitorServer : public VUnknown<Interface::MonitorServer> {
public:
    static const int kDefaultMaxAuthAttempts = 6;
    static const char* const kDefaultKexAlgorithms;
    // The wait after an address's first failed login; it doubles with each
    // further one, up to 16 times the first.
    static const uint32_t kDefaultFirstDelayMs = 1000;

    MonitorServer(TermStream* stream, IMonitorServerSink* sink);
    ~MonitorServer() override;
    MonitorServer(const MonitorServer&) = delete;
    MonitorServer& operator=(const MonitorServer&) = delete;

    void SetUserName(const char* name);
    void SetPassword(const char* password);
    void SetAllowRemoteInput(bool allow);
    void SetTraceLevel(int level);
    // Failed logins a connection may make before it is disconnected.
    void SetMaxAuthAttempts(int attempts);
    // Weak names in `list` are left out; none left gives the default.
    void SetKexAlgorithms(const char* list);
    void SetFailedLoginDelay(uint32_t firstMs);
    // Listening failures go to the sink; true unless no address was given.
    bool Start(IInternetAddress* address);
    // Stops listening and disconnects every client.
    void Stop();
    // The wildcard address is given as the first local IPv4 address.
    bool GetListenAddress(IInternetAddress** address);
    bool IsListening();
    size_t GetConnectionCount();

    // For the connections.
    // Both must match exactly; an empty configured password matches nothing.
    bool CheckLogin(const char* name, const char* password);
    // Milliseconds before a password from `host` may be checked; the turn is
    // taken. Each turn is followed by OnLoginChecked.
    uint32_t TakeLoginTurn(const VString& host);
    // A failure is shown naming `peer`; a success forgets the host's failures.
    void OnLoginChecked(const VString& host, const VString& peer, const char* user, bool ok);
    int GetTraceLevel() const { return m_traceLevel; }
    int GetMaxAuthAttempts() const { return m_maxAuthAttempts; }
    TermStream* AttachMonitorStream(IMonitorStream* tap);
    void DetachMonitorStream(IMonitorStream* tap);
    void WriteRemoteInput(const uint8_t* data, uint32_t length);
    void OnConnectionClosed(MonitorConnection* connection, IReportMessageParams* reason);
    void ShowLine(const char* format, const char* insert = nullptr);

    // IListenSocketSink
    void OnAccept(uint32_t cookie, uint32_t status, ISocket* accepted, IInternetAddress* local,
                  IInternetAddress* peer) override;

    // SSH2::ITransportConfig
    void GetHostAndPort(VString*, uint16_t*) override {}
    void GetHostKeyDatabaseLocations(VString*) override {}
    void GetKexAlgorithms(VString* list) override;
    void GetHostKeyAlgorithms(VString* list) override;
    bool PreferKnownHostKeys() override { return true; }
    void DeprecateDss() override {}
    void GetCipherAlgorithms(VString* first, VString* second) override;
    void GetMacAlgorithms(VString* first, VString* second) override;
    void GetCompressionAlgorithms(VString* first, VString* second, int* level) override;
    bool BeforeHostKeySearch() override { return false; }

private:
    void StartListening();
    void StopListening();

    struct LoginTurns {
        uint64_t nextMs = 0;
        int strikes = 0;
    };
    static constexpr int kMaxDelayDoublings = 4;
    static constexpr uint64_t kForgetFailuresMs = 10 * 60 * 1000;

    VUnknownPointer<VListenSocket> m_listener;
    VUnknownPointer<IInternetAddress> m_address;
    VCriticalSection m_lock;
    std::vector<VUnknownPointer<MonitorConnection>> m_connections;
    VString m_userName;
    VString m_password;
    VString m_kexAlgorithms;
    bool m_allowRemoteInput;
    int m_traceLevel;
    int m_maxAuthAttempts;
    uint32_t m_firstDelayMs;
    std::map<std::string, LoginTurns> m_loginTurns;
    VUnknownPointer<TermStream> m_stream;
    VUnknownPointer<IMonitorServerSink> m_sink;
};

}  // namespace Halyard
