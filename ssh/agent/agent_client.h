// The client side of the ssh-agent protocol, over the Unix-domain socket
// named by SSH_AUTH_SOCK: lists the agent's identities, has it sign SSH2
// authentication data and answer SSH1 RSA challenges, adds and removes
// identities. One request at a time; each completes through exactly one
// call of the sink's operation for its kind.
#pragma once

#include <cstdint>

#include "foundation/base/unknown.h"

namespace SSH2 {

class IDebugOutput;
class PrivateKey;
class PublicKey;
class RSAPublicKey;
class SSHPacket;

// Status codes of the agent client.
const uint32_t kAgentOperationFailed = 0xE11000A1;
const uint32_t kAgentKeyNotFound = 0xE11000A2;
// The end of an identity list, not an error.
const uint32_t kAgentEndOfList = 0xE10C0002;

class IAgentSink : public IUnknown {
public:
    virtual void OnConnected(uint32_t status) = 0;
    virtual void OnIdentityAdded(uint32_t status) = 0;
    virtual void OnIdentityRemoved(uint32_t status) = 0;
    // The key belongs to the client and is gone when the call returns;
    // null with kAgentEndOfList after the last one.
    virtual void OnIdentity(uint32_t status, PublicKey* key) = 0;
    // The reply packet of the Sign request with the signature appended.
    virtual void OnSignature(uint32_t status, SSHPacket* reply) = 0;
    virtual void OnSsh1Response(uint32_t status, SSHPacket* reply) = 0;
    virtual void OnUnsupported(uint32_t status) = 0;
};

// Sink operations that a user of only a few completions leaves alone.
class AgentSinkDefaults : public IAgentSink {
public:
    void OnConnected(uint32_t) override {}
    void OnIdentityAdded(uint32_t) override {}
    void OnIdentityRemoved(uint32_t) override {}
    void OnIdentity(uint32_t, PublicKey*) override {}
    void OnSignature(uint32_t, SSHPacket*) override {}
    void OnSsh1Response(uint32_t, SSHPacket*) override {}
    void OnUnsupported(uint32_t) override {}
};

class IAgent : public IUnknown {
public:
    virtual void Connect() = 0;
    // The agent keeps its own copy of the key; ssh1 adds it as an SSH1 RSA
    // identity.
    virtual void AddIdentity(PrivateKey* key, bool ssh1) = 0;
    virtual void RemoveIdentity(PublicKey* key, bool ssh1) = 0;
    virtual void RequestIdentities(bool ssh1) = 0;
    // The signature is appended as a string to `reply` (held until the
    // completion).
    virtual void Sign(PublicKey* key, const unsigned char* data, uint32_t length, SSHPacket* reply) = 0;
    // The 16 response bytes are appended to `reply`.
    virtual void Ssh1Challenge(RSAPublicKey* key, const unsigned char* sessionId, const unsigned char* challenge,
                               uint32_t challengeLength, SSHPacket* reply) = 0;
    virtual void Unsupported() = 0;
    // Null is allowed.
    virtual void SetSink(IAgentSink* sink) = 0;
    virtual void Disconnect() = 0;
};

// A client that logs to `output` (may be null); one reference for the
// caller. Null when SSH_AUTH_SOCK is not set.
IAgent* CreateAgentClient(IDebugOutput* output);
// Whether SSH_AUTH_SOCK names an agent (which may still not answer).
bool HasAgentSocket();

}  // namespace SSH2

#include "net/socket.h"

namespace SSH2 {

namespace Interface {
class AgentClient : public IAgent, public ISocketSink {};
}  // namespace Interface

class AgentClient : public VUnknown<Interface::AgentClient> {
public:
    explicit AgentClient(IDebugOutput* output);
    ~AgentClient() override;
    AgentClient(const AgentClient&) = delete;
    AgentClient& operator=(const AgentClient&) = delete;

    // IAgent
    void Connect() override;
    void AddIdentity(PrivateKey* key, bool ssh1) override;
    void RemoveIdentity(PublicKey* key, bool ssh1) override;
    void RequestIdentities(bool ssh1) override;
    void Sign(PublicKey* key, const unsigned char* data, uint32_t length, SSHPacket* reply) override;
    void Ssh1Challenge(RSAPublicKey* key, const unsigned char* sessionId, const unsigned char* challenge,
                       uint32_t challengeLength, SSHPacket* reply) override;
    void Unsupported() override;
    void SetSink(IAgentSink* sink) override;
    void Disconnect() override;

    // ISocketSink
    void OnRead(uint32_t cookie, uint32_t status, IBuffer* buffer) override;
    void OnWrite(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written) override;
    void OnReadOob(uint32_t, uint32_t, IBuffer*) override {}
    void OnWriteOob(uint32_t, uint32_t, IBuffer*, uint32_t) override {}
    void OnConnect(uint32_t cookie, uint32_t status) override;

    // The longest reply taken from an agent; OpenSSH's agent never sends more.
    static const uint32_t kMaxReplyLength = 256 * 1024;

    enum Kind { kNone, kConnect, kAdd, kRemove, kList, kSign, kSsh1Challenge, kUnsupported };

    // Makes the socket to the agent (a new reference); null gives the real
    // one. For a harness that plays the agent.
    static void SetSocketMaker(ISocket* (*maker)());

    // Reads `data` as bytes from the agent while a request of `kind` waits
    // (`reply` as a Sign or SSH1 challenge would hold): the reply reader
    // without a connection, for checking it on its own.
    void ReadReply(Kind kind, SSHPacket* reply, const unsigned char* data, uint32_t length);

private:

    // Completes a pending request first, then records `kind`.
    void BeginRequest(Kind kind);
    void Complete(uint32_t status);
    void Send(SSHPacket* message);
    void Dispatch(SSHPacket& reply);
    void ReadSsh2Identities(SSHPacket& reply);
    void ReadSsh1Identities(SSHPacket& reply);
    void Fail(const char* format, uint32_t value);
    void Log(const char* format, ...);
    // The sink with a reference, or null.
    IAgentSink* TakeSink();

    VUnknownPointer<ISocket> m_socket;
    VUnknownPointer<IAgentSink> m_sink;
    VUnknownPointer<IDebugOutput> m_output;
    VUnknownPointer<SSHPacket> m_receive;
    VUnknownPointer<SSHPacket> m_reply;
    VUnknownPointer<IBuffer> m_readBuffer;
    bool m_connected;
    Kind m_pending;
};

}  // namespace SSH2
