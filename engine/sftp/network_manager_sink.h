// What a connection of an SFTP or SCP session hears from the SSH2
// connection manager and the shared transport it was given.
#pragma once

#include <cstdint>

#include "foundation/base/unknown.h"

class SshcmTransport;

class INetworkConnectionManagerSink : public IUnknown {
public:
    // The SSH2 transport is up and authentication starts.
    virtual void OnTransportConnected(uint32_t status, uint32_t cookie) = 0;
    // Status 0 with the transport (no reference for the receiver), or a
    // failure with null.
    virtual void OnTransportReady(uint32_t status, SshcmTransport* transport, uint32_t cookie) = 0;
    virtual void OnTransportClosed(uint32_t status, uint32_t cookie) = 0;
    virtual void OnLogText(const char* text, uint32_t kind, uint32_t flags, uint32_t cookie) = 0;
    // A connect failed for `reason` (as logged); true asks for a retry
    // after `delaySeconds`.
    virtual bool QueryRetry(uint32_t* delaySeconds, const char* reason) = 0;
    // A retry starts.
    virtual void OnConnecting() = 0;
    // The transport starts a connect, the first or a retry.
    virtual void OnConnectStarted() = 0;
    // The server did not answer the connect; `reason` says so, for the log.
    virtual void OnConnectUnanswered(const char* reason) = 0;

protected:
    ~INetworkConnectionManagerSink() {}
};
