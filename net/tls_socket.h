// The TLS layer of a socket chain: an ISocket over a lower ISocket whose
// sink it is. Received blocks go to the TLS context for the handshake or
// for decryption, whatever the context produces goes to the lower socket.
// The owner sees plain reads and writes, a connect completion that comes
// only after the handshake, and the TLS controls of ISslSocket.
//
// After a TLS shutdown (ours or the peer's) the socket carries clear text,
// which is how an FTP control connection goes on after CCC.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>

#include "foundation/containers/buffer_sequencer.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/deferred_procedure.h"
#include "foundation/runtime/scoped_lock.h"
#include "net/socket.h"
#include "net/tls_context.h"

extern const IID IID_ISocketCredentials;
extern const IID IID_ISslSocket;

const uint32_t kStatusSocketNotReady = 0xE104004Du;     // "... because the socket is not ready."
const uint32_t kStatusSocketWriteFailed = 0xE104004Cu;  // "The socket write operation failed."
const uint32_t kStatusTlsNegotiation = 0xE1040051u;     // "Failed to complete SSL negotiation."
const uint32_t kStatusBadParameter = 0xE10C0005u;       // "The parameter is incorrect."

class ISslSocketSink : public IUnknown {
public:
    // Our close-notify was sent (mode 1) or the shutdown could not run.
    virtual void OnSslShutdown(uint32_t cookie, uint32_t status) = 0;
    // The peer ended the TLS session; clear text follows.
    virtual void OnPeerShutdown() = 0;
};

class ISslSocket : public IUnknown {
public:
    virtual void StartHandshake(uint32_t cookie) = 0;
    virtual bool Renegotiate() = 0;
    // Mode 1 sends the close-notify; any other mode only ends the session here.
    virtual void Shutdown(uint32_t cookie, int mode) = 0;
    virtual void SetSslSink(ISslSocketSink* sink) = 0;
    virtual bool IsEncrypted() = 0;
};

namespace Interface {
class NullSocketSink : public ISocketSink, public IShutdownSocketSink {};
class VSslSocket : public ISocket, public ISocketSink, public IDeferredProcedure, public ISslSocket {};
}  // namespace Interface

// The sink of a socket nobody listens to.
class NullSocketSink : public VUnknown<Interface::NullSocketSink> {
public:
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        void* p = iid == IID_IShutdownSocketSink ? static_cast<IShutdownSocketSink*>(this) : nullptr;
        return AnswerQueryInterface(this, p, out);
    }
    void OnRead(uint32_t, uint32_t, IBuffer*) override {}
    void OnWrite(uint32_t, uint32_t, IBuffer*, uint32_t) override {}
    void OnReadOob(uint32_t, uint32_t, IBuffer*) override {}
    void OnWriteOob(uint32_t, uint32_t, IBuffer*, uint32_t) override {}
    void OnConnect(uint32_t, uint32_t) override {}
    void OnShutdown(uint32_t) override {}
};

// The process's one instance (no reference added).
NullSocketSink* GetNullSocketSink();

class VSslSocket : public VUnknown<Interface::VSslSocket> {
public:
    // Becomes the lower socket's sink. `flags` are the context's.
    VSslSocket(ISocket* lower, bool server, const char* targetHost, VCertificate* certificate, uint32_t flags);
    ~VSslSocket() override;
    VSslSocket(const VSslSocket&) = delete;
    VSslSocket& operator=(const VSslSocket&) = delete;

    // ISocketCredentials (the context's) and ISslSocket.
    uint32_t QueryInterface(const IID& iid, void** out) override;

    // ISocket
    void Read(uint32_t cookie, IBuffer* buffer) override;
    void Write(uint32_t cookie, IBuffer* buffer) override;
    void Close() override;
    void SetSink(ISocketSink* sink) override;
    void SetListenSink(IListenSocketSink* sink) override;
    uint32_t Create(IInternetAddress* templateAddress) override;
    uint32_t Bind(uint32_t cookie, IInternetAddress* address) override;
    uint32_t Listen(int backlog) override;
    void Accept(uint32_t cookie) override;
    void Connect(uint32_t cookie, IInternetAddress* address) override;
    void ConnectToHost(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink* observer) override;
    void ConnectByName(uint32_t cookie, const char* host, uint16_t port, IHostnameResolverSink* observer) override;
    uint32_t Shutdown(int how) override;
    uint32_t SetInheritable(bool inherit) override;
    uint32_t SetOption(int option, const void* value, socklen_t length, int level) override;
    uint32_t GetOption(int option, void* value, socklen_t* length, int level) override;
    uint32_t GetPeerAddress(IInternetAddress** address) override;
    uint32_t GetLocalAddress(IInternetAddress** address) override;
    void ReadOob(uint32_t cookie, IBuffer* buffer) override;
    void WriteOob(uint32_t cookie, IBuffer* buffer) override;
    void WriteTo(uint32_t cookie, IInternetAddress* destination, IBuffer* buffer) override;
    void ReadFrom(uint32_t cookie, IBuffer* buffer) override;

    // ISocketSink: completions of the lower socket.
    void OnRead(uint32_t cookie, uint32_t status, IBuffer* buffer) override;
    void OnWrite(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written) override;
    void OnReadOob(uint32_t, uint32_t, IBuffer*) override {}
    void OnWriteOob(uint32_t, uint32_t, IBuffer*, uint32_t) override {}
    void OnConnect(uint32_t cookie, uint32_t status) override;

    // IDeferredProcedure: argument 1 posts the first lower reads.
    void Execute(uintptr_t argument) override;

    // ISslSocket
    void StartHandshake(uint32_t cookie) override;
    bool Renegotiate() override;
    void Shutdown(uint32_t cookie, int mode) override;
    void SetSslSink(ISslSocketSink* sink) override;
    bool IsEncrypted() override;

private:
    enum WriteKind { kHandshakeOutput = 0, kUserData = 1, kCloseNotifyReport = 2, kCloseNotifyClose = 3 };
    struct Request {
        VUnknownPointer<IBuffer> buffer;  // null: the handshake request
        uint32_t cookie;
    };
    struct WriteTag {
        uint32_t cookie;
        WriteKind kind;
        VUnknownPointer<IBuffer> buffer;   // the user's buffer (kind 1)
        uint32_t wireLength;   // bytes handed to the lower socket
    };
    struct ShutdownRecord {
        VUnknownPointer<ISocket> lower;
        VUnknownPointer<IShutdownSocketSink> sink;
        int how;
    };
    class VOnShutdownSslSocketDpc;

    void ProcessLoop(ScopedLock& lock);
    // Feeds the current block (or nothing) to one handshake step; 0 or the
    // context's status.
    uint32_t HandshakeStep(ScopedLock& lock, bool withInput);
    void PostLowerRead(ScopedLock& lock, VBufferSequencer::BufferDesc* desc);
    void WriteLower(ScopedLock& lock, WriteKind kind, IBuffer* wire, uint32_t cookie, IBuffer* user);
    void LowerWriteDone(ScopedLock& lock, const WriteTag& tag, uint32_t status, uint32_t written);
    void ReportFailure(ScopedLock& lock, uint32_t status);
    void DeliverRead(ScopedLock& lock, uint32_t cookie, uint32_t status, VUnknownPointer<IBuffer> buffer);
    void DeliverConnect(ScopedLock& lock, uint32_t cookie, uint32_t status);
    // Takes the lower socket out and closes it.
    void CloseLower(ScopedLock& lock);
    void QueueSelf(uintptr_t argument);
    uint32_t BlockLength() const;
    void StartShutdown(ScopedLock& lock, uint32_t cookie, int mode);

    VUnknownPointer<ISocket> m_lower;
    VUnknownPointer<ISocketSink> m_sink;
    VUnknownPointer<ISslSocketSink> m_sslSink;
    VString m_targetHost;
    VUnknownPointer<VSslUserContext> m_context;
    bool m_server;
    bool m_tlsEnded;
    bool m_processing;
    bool m_readsPosted;
    bool m_closing;
    bool m_shutdownRequested;
    std::unique_ptr<ShutdownRecord> m_shutdownRecord;
    VUnknownPointer<ISynchObject> m_lock;
    std::deque<Request> m_requests;
    VBufferSequencer m_sequencer;
    VBufferSequencer::BufferDesc* m_current;
    uint32_t m_offset;
    std::map<uint32_t, VBufferSequencer::BufferDesc*> m_reads;
    std::map<uint32_t, WriteTag> m_writes;
    uint32_t m_nextLowerCookie;
};
