// The server side of a SOCKS 4 or SOCKS 5 negotiation, without a socket of
// its own: the owner feeds it the client's bytes, sends what it produces,
// and answers the request it reports.
#pragma once

#include <cstdint>

#include "foundation/containers/packet.h"
#include "foundation/reports/report_message.h"
#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"

class IInternetAddress;

class ISocksServerControl : public IUnknown {
public:
    virtual void ConnectRequest(const VString& host, uint16_t port) = 0;
    virtual void BindRequest(const VString& host, uint16_t port) = 0;
    virtual void UdpAssociateRequest(const VString& host, uint16_t port) = 0;
    // The owner's methods, most preferred first.
    virtual void GetAuthMethods(const uint8_t** methods, uint32_t* count) = 0;
};

class VSocksServer : public VUnknown<IUnknown> {
public:
    enum State {
        kGreeting = 0,
        kSubNegotiation = 1,
        kRequest = 2,
        kConnectRequested = 3,
        kBindRequested = 4,
        kUdpRequested = 6,
        kComplete = 7,
    };

    VSocksServer();
    ~VSocksServer() override;
    VSocksServer(const VSocksServer&) = delete;
    VSocksServer& operator=(const VSocksServer&) = delete;

    void SetOwner(ISocksServerControl* owner);
    // False only on a protocol error (see GetError); true when more bytes
    // are needed. *done is set once the negotiation is complete.
    bool ProcessInput(IBuffer* block, bool* done);
    // Code 0 for success, an RFC 1928 reply code otherwise.
    void SendReply(uint8_t code, IInternetAddress* bound);
    // The reply bytes not yet taken, as one block with a reference.
    bool TakeOutput(IBuffer** block);
    // Bytes that arrived behind the request.
    bool TakeRemainingInput(IBuffer** block);
    bool IsNegotiating() const { return m_state <= kRequest; }
    VReportMessageParams& GetError() { return m_error; }
    void SetIPv6Enabled(bool enabled) { m_ipv6Enabled = enabled; }
    void Close();

    int GetState() const { return m_state; }

private:
    bool ParseGreeting();
    bool ParseSocks4Request();
    bool ParseSocks5Request();
    bool SubNegotiate();
    void SetError(uint32_t code);
    void DiscardInput();
    void WriteSocks5Reply(uint8_t code, IInternetAddress* bound);
    void ReleaseOwnerAndInput();

    VUnknownPointer<ISocksServerControl> m_owner;
    VUnknownPointer<VPacket> m_input;
    VUnknownPointer<VPacket> m_output;
    VReportMessageParams m_error;
    bool m_ipv6Enabled;
    int m_state;
    uint8_t m_version;
    uint8_t m_method;
    uint8_t m_command;
};
