// The interfaces of the SSH2 transport: what its owner, its services and
// its key-exchange methods call, and what it asks of them (the session
// configuration, the host-key prompt, the owner's sink).
#pragma once

#include <cstdint>

#include "foundation/reports/report_message.h"
#include "foundation/base/unknown.h"
#include "foundation/runtime/turn_end.h"
#include "foundation/text/vstring.h"

class IInternetAddress;
class ISocket;
class ISocketSink;
class ISynchObject;
class IString;

namespace SSH2 {

class IKexMethod;
class IPacketPump;
class PublicKey;
class SSHBuffer;
class SSHPacket;

// Interface ids of the transport's faces, asked by its services and methods.
extern const IID IID_IPacketPump;
extern const IID IID_ITransport;
extern const IID IID_IKexTransport;
extern const IID IID_IRemoteCapabilities;
extern const IID IID_IHostKeyVerifier;
// Asked of a log sink that also hears another connection's transport events.
extern const IID IID_ITransportSink;

// Interface ids asked of the session configuration.
extern const IID IID_IDiffieHellmanGroupExchange;
extern const IID IID_IGssapiControl;
extern const IID IID_ITransportConfig;

// The session settings the transport reads. Lists are comma-separated.
class ITransportConfig : public IUnknown {
public:
    virtual void GetHostAndPort(VString* host, uint16_t* port) = 0;
    // Folders separated by ';'.
    virtual void GetHostKeyDatabaseLocations(VString* folders) = 0;
    virtual void GetKexAlgorithms(VString* list) = 0;
    virtual void GetHostKeyAlgorithms(VString* list) = 0;
    virtual bool PreferKnownHostKeys() = 0;
    virtual void DeprecateDss() = 0;
    virtual void GetCipherAlgorithms(VString* first, VString* second) = 0;
    virtual void GetMacAlgorithms(VString* first, VString* second) = 0;
    virtual void GetCompressionAlgorithms(VString* first, VString* second, int* level) = 0;
    virtual bool BeforeHostKeySearch() = 0;
};

// Group-exchange sizes of the session (IID_IDiffieHellmanGroupExchange).
class IDiffieHellmanGroupExchange : public IUnknown {
public:
    virtual void GetSizes(uint32_t* minBits, uint32_t* preferredBits) = 0;
    virtual void ReportPrimeSize(uint32_t bits) = 0;
};

// GSSAPI settings of the session (IID_IGssapiControl).
class IGssapiControl : public IUnknown {
public:
    // 0 none, 1 limited, 2 full.
    virtual int GetDelegationMode() = 0;
    virtual void GetMethod(VString* method) = 0;
    virtual bool GetSpnTemplate(IString* spn) = 0;
};

// What the owner of a transport hears.
class ITransportSink : public IUnknown {
public:
    enum { kDisconnectError = 0, kDisconnectSent = 1, kDisconnectReceived = 2 };
    enum { kMessagePeer = 0, kMessageDebug = 2, kMessageDisplay = 16 };
    enum { kStateConnecting = 1, kStateUserAuth = 2, kStateKeyExchange = 3, kStateReady = 4 };

    virtual void OnConnected() = 0;
    virtual void OnDisconnected(IReportMessageParams* message, int kind) = 0;
    virtual void OnMessage(IReportMessageParams* message, int flags) = 0;
    virtual void OnStateChange(int state) = 0;
};

// The answer to a host-key prompt.
class IHostkeyProcessor : public IUnknown {
public:
    virtual void AcceptHostKey() = 0;
    virtual void AcceptAndSaveHostKey() = 0;
    virtual void RejectHostKey() = 0;
};

// The host-key prompt: shows the message and later calls one of the
// processor's operations on the transport's thread.
class IHostKeyUI : public IUnknown {
public:
    virtual void AskHostKey(IReportMessageParams* message, bool canSave, IHostkeyProcessor* processor) = 0;
    virtual void ReportError(IReportMessageParams* message) = 0;
};

// The object given to SetHostKeyVerifier.
class IHostKeyVerifier : public IUnknown {
public:
    // With a reference for the caller.
    virtual IHostKeyUI* GetHostKeyUI() = 0;
};

// A service on top of the transport ("ssh-userauth", "ssh-connection").
class Service : public IUnknown {
public:
    virtual void Start() = 0;
    // True when it has finished at once.
    virtual bool Stop() = 0;
    virtual void OnTransportClosed(IReportMessageParams* error) = 0;
    // True when the message was the service's.
    virtual bool HandleMessage(SSHPacket* packet) = 0;
};

typedef Service* (*ServiceFactory)(const char* name, IPacketPump* pump);

// What services use of the transport.
class IPacketPump : public IUnknown {
public:
    virtual void GetLock(ISynchObject** lock) = 0;
    virtual void BeginBatch() = 0;
    virtual void EndBatch() = 0;
    // Holds `writer` and calls it on this thread just before the pump writes
    // what this thread's pass of its event loop (or its batch) queued, so
    // that what it sends shares the write. False when no loop runs here or
    // the pass is ending: send now.
    virtual bool CallBeforeWrite(ITurnEndWriter* writer)
    {
        return WriteAtTurnEnd(writer, TurnEndPhase::kBeforeWrites);
    }
    // Takes the caller's reference.
    virtual void SendPacket(SSHPacket* packet) = 0;
    virtual void Disconnect(uint32_t reason, IReportMessageParams* message, IReportMessageParams* detail,
                            bool force) = 0;
    virtual void ProtocolError(SSHPacket* packet) = 0;
    // With a reference for the caller, or null.
    virtual Service* GetService() = 0;
    virtual void SetService(Service* service) = 0;
    virtual void ServiceStopped() = 0;
    virtual void StartDelayedCompression() = 0;
    // Null before the first key exchange ends.
    virtual const SSHBuffer* GetSessionId() = 0;
    virtual ITransportSink* GetTransportSink() = 0;
    virtual ITransportConfig* GetConfig() = 0;
    virtual IUnknown* GetHostKeyVerifier() = 0;
    virtual int GetProtocolVersion() = 0;
    virtual void ClampPacketSize(uint32_t* size) = 0;
};

// What key-exchange methods use of the transport.
class IKexTransport : public IUnknown {
public:
    virtual void GetLock(ISynchObject** lock) = 0;
    virtual bool IsServer() = 0;
    // Takes the caller's reference.
    virtual void SendKexPacket(SSHPacket* packet) = 0;
    virtual void KexComplete() = 0;
    virtual void SendNewKeys() = 0;
    virtual void OnHostKeyReceived(PublicKey* key) = 0;
    virtual ITransportSink* GetTransportSink() = 0;
    virtual void KexFilterComplete(const char* name, bool include) = 0;
};

// The first operation of a VisitConnection visitor.
class IConnectionVisitor {
public:
    virtual ~IConnectionVisitor() {}
    virtual void Visit(ISocket** socketHolder, ::ISocketSink* sink) = 0;
};

// The transport as its owner sees it.
class ITransport : public IUnknown {
public:
    virtual void GetLock(ISynchObject** lock) = 0;
    virtual ITransportSink* GetSink() = 0;
    virtual void SetProbeOnly(bool probeOnly) = 0;
    virtual void Connect(ISocket* socket, ITransportSink* sink, ITransportConfig* config) = 0;
    virtual void Close(bool force) = 0;
    virtual void SendIgnore(uint32_t n) = 0;
    virtual void SendDebug(bool alwaysDisplay, const wchar_t* message, const char* language) = 0;
    virtual const char* GetRemoteFQDN(IUnknown* callback, intptr_t cookie) = 0;
    virtual uint32_t GetPeerAddress(IInternetAddress** address) = 0;
    virtual uint32_t GetLocalAddress(IInternetAddress** address) = 0;
    virtual uint64_t GetConnectTime() = 0;
    virtual uint64_t GetBytesSent() = 0;
    virtual uint64_t GetBytesReceived() = 0;
    virtual void SetHostKeyVerifier(IUnknown* verifier) = 0;
    virtual bool GetNegotiatedCiphers(VString* sending, VString* receiving) = 0;
    virtual bool GetRemoteIdentification(VString* text) = 0;
    virtual bool GetRemoteSoftware(VString* product, VString* version) = 0;
    virtual void SetWriteBufferSize(uint32_t n) = 0;
    virtual void SetWriteBufferCount(uint32_t n) = 0;
    virtual void SetReceiveBufferSize(uint32_t n) = 0;
    virtual void SetReceiveBufferCount(uint32_t n) = 0;
    virtual void VisitConnection(IConnectionVisitor* visitor) = 0;
    virtual void SetIdentificationString(const char* text) = 0;
    virtual void GetPeerKexList(VString* list) = 0;
    virtual void GetPeerHostKeyAlgorithmList(VString* list) = 0;
    virtual void GetPeerCipherLists(VString* sending, VString* receiving) = 0;
    virtual void GetPeerMacLists(VString* sending, VString* receiving) = 0;
    virtual void GetPeerCompressionLists(VString* sending, VString* receiving) = 0;
    virtual bool GetNegotiatedKex(VString* name) = 0;
    virtual bool GetNegotiatedHostKeyAlgorithm(VString* name) = 0;
    virtual bool GetNegotiatedMacs(VString* sending, VString* receiving) = 0;
    virtual bool GetNegotiatedCompression(VString* sending, VString* receiving) = 0;
    virtual void StartRekey() = 0;
    virtual void SendRequestSuccess() = 0;
    virtual void SendRequestFailure() = 0;
    virtual uint64_t GetIdleSeconds() = 0;
    virtual void* GetKexUserContext() = 0;
    virtual void RegisterService(const char* name, ServiceFactory factory) = 0;
};

}  // namespace SSH2
