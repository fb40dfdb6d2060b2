// The socket sink the FTP engine shares between its control and data code.
#pragma once

#include <cstdint>

#include "filesystems/ftp/ftp.h"
#include "net/listen_socket.h"
#include "net/tls_socket.h"

enum FtpLinkRole { kFtpControlRole, kFtpDataRole, kFtpListenRole };

const uint32_t kFtpReadSize = 65536;

// The sink of one socket of the engine. The engine detaches it before it
// lets the socket go, so a late completion reaches nobody.
namespace Interface {
class FtpSocketLink : public ISocketSink, public IListenSocketSink, public ISslSocketSink {};
}  // namespace Interface

class FtpSocketLink : public VUnknown<Interface::FtpSocketLink> {
public:
    FtpSocketLink(FTP* owner, int role) : m_owner(owner), m_role(role) {}
    void Detach() { m_owner = nullptr; }
    int role() const { return m_role; }

    void OnRead(uint32_t, uint32_t status, IBuffer* buffer) override
    {
        if (m_owner)
            m_owner->OnSocketRead(this, status, buffer);
    }
    void OnWrite(uint32_t, uint32_t status, IBuffer* buffer, uint32_t written) override
    {
        if (m_owner)
            m_owner->OnSocketWrite(this, status, buffer, written);
    }
    void OnReadOob(uint32_t, uint32_t, IBuffer*) override {}
    void OnWriteOob(uint32_t, uint32_t, IBuffer*, uint32_t) override {}
    void OnConnect(uint32_t, uint32_t status) override
    {
        if (m_owner)
            m_owner->OnSocketConnect(this, status);
    }
    void OnAccept(uint32_t, uint32_t status, ISocket* accepted, IInternetAddress*, IInternetAddress* peer) override
    {
        if (m_owner)
            m_owner->OnSocketAccept(status, accepted, peer);
    }
    void OnSslShutdown(uint32_t, uint32_t status) override
    {
        if (m_owner)
            m_owner->OnSslShutdown(this, status);
    }
    void OnPeerShutdown() override
    {
        if (m_owner)
            m_owner->OnPeerShutdown(this);
    }

private:
    FTP* m_owner;
    int m_role;
};
