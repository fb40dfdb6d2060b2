// The SSH2 transport protocol (RFC 4253) shared by both ends of a
// connection: the binary packet layer over a socket (transport_packet_layer),
// negotiation, NEWKEYS and rekeying (transport_negotiation), and the state
// machine, the messages it handles itself, services and closing
// (transport_states). The end's own parts are the virtual operations at the
// bottom; ClientTransport is the client end.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/containers/buffer.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/debug_output.h"
#include "foundation/runtime/resolver.h"
#include "foundation/runtime/turn_end.h"
#include "foundation/text/string_array.h"
#include "foundation/containers/varray.h"
#include "foundation/containers/vmap.h"
#include "foundation/text/vstring.h"
#include "net/socket.h"
#include "ssh/kex/kex_negotiation.h"
#include "ssh/transport/remote_capabilities.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_interfaces.h"

namespace SSH2 {

class Cipher;
class Compressor;
class Decompressor;
class IKexMethod;
class Mac;

enum TransportState {
    STATE_NOT_CONNECTED = 0,
    STATE_CLOSED = 1,
    STATE_ALMOST_CLOSED = 2,
    STATE_SEND_DISCONNECT = 3,
    STATE_CLOSING = 4,
    STATE_TRANSPORT_STOPPING = 5,
    STATE_EXPECT_KEX_INIT = 6,
    STATE_KEY_EXCHANGE = 7,
    STATE_READY_FOR_NEW_KEYS = 8,
    STATE_NEWKEYS_RECEIVED = 9,
    STATE_EXPECT_NEWKEYS = 10,
    STATE_CONNECTION = 11,
};

const char* GetStateName(int state);
// Whether the state table allows the move.
bool IsStateChangeAllowed(int from, int to);

// SSH message numbers the transport handles itself.
enum : unsigned char {
    SSH_MSG_DISCONNECT = 1,
    SSH_MSG_IGNORE = 2,
    SSH_MSG_UNIMPLEMENTED = 3,
    SSH_MSG_DEBUG = 4,
    SSH_MSG_SERVICE_REQUEST = 5,
    SSH_MSG_SERVICE_ACCEPT = 6,
    SSH_MSG_KEXINIT = 20,
    SSH_MSG_NEWKEYS = 21,
};

namespace Interface {
class Transport : public IDebugOutput,
                  public IDebugControl,
                  public ISocketSink,
                  public IHostnameResolverSink,
                  public ITransport,
                  public IKexTransport,
                  public IRemoteCapabilities,
                  public IPacketPump,
                  public ITurnEndWriter {};
}  // namespace Interface

class Transport : public Interface::Transport {
public:
    // Limits of the packet layer.
    static const int32_t kCompressionPacketSize = 35000;
    static const uint32_t kDefaultBufferSize = 0x8000;
    static const uint32_t kDefaultBufferCount = 6;
    // The identification line, and what may come before it.
    static const unsigned kMaxIdentificationLength = 255;
    static const unsigned kMaxPreIdentLines = 1024;
    static const unsigned kMaxPreIdentBytes = 0x10000;

    // Takes a reference to `lock`, or makes one.
    explicit Transport(VCriticalSection* lock);
    ~Transport() override;
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // The transport's face for `iid`, or null; adds no reference. The
    // QueryInterface of each concrete end answers with it.
    void* FindInterface(const IID& iid);

    // IDebugOutput, IDebugControl
    void PrintV(int level, const char* format, va_list args) override;
    void SetDebugLevel(int level) override;
    int GetDebugLevel() override;

    // ISocketSink
    void OnRead(uint32_t cookie, uint32_t status, IBuffer* buffer) override;
    void OnWrite(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written) override;
    void OnReadOob(uint32_t, uint32_t, IBuffer*) override {}
    void OnWriteOob(uint32_t, uint32_t, IBuffer*, uint32_t) override {}
    void OnConnect(uint32_t cookie, uint32_t status) override;

    // ITurnEndWriter: what the pass queued leaves in one write.
    void OnTurnEnd() override;

    // IHostnameResolverSink
    void OnResolved(intptr_t cookie, IReportMessageParams* status, const ResolvedHost* result) override;

    // ITransport
    void GetLock(ISynchObject** lock) override;
    ITransportSink* GetSink() override { return m_sink; }
    void SetProbeOnly(bool probeOnly) override;
    void Connect(ISocket* socket, ITransportSink* sink, ITransportConfig* config) override;
    void Close(bool force) override;
    void SendIgnore(uint32_t n) override;
    void SendDebug(bool alwaysDisplay, const wchar_t* message, const char* language) override;
    const char* GetRemoteFQDN(IUnknown* callback, intptr_t cookie) override;
    uint32_t GetPeerAddress(IInternetAddress** address) override;
    uint32_t GetLocalAddress(IInternetAddress** address) override;
    uint64_t GetConnectTime() override;
    uint64_t GetBytesSent() override;
    uint64_t GetBytesReceived() override;
    void SetHostKeyVerifier(IUnknown*) override {}
    bool GetNegotiatedCiphers(VString* sending, VString* receiving) override;
    bool GetRemoteIdentification(VString* text) override;
    bool GetRemoteSoftware(VString* product, VString* version) override;
    void SetWriteBufferSize(uint32_t n) override;
    void SetWriteBufferCount(uint32_t n) override;
    void SetReceiveBufferSize(uint32_t n) override;
    void SetReceiveBufferCount(uint32_t n) override;
    void VisitConnection(IConnectionVisitor* visitor) override;
    void SetIdentificationString(const char* text) override;
    void GetPeerKexList(VString* list) override;
    void GetPeerHostKeyAlgorithmList(VString* list) override;
    void GetPeerCipherLists(VString* sending, VString* receiving) override;
    void GetPeerMacLists(VString* sending, VString* receiving) override;
    void GetPeerCompressionLists(VString* sending, VString* receiving) override;
    bool GetNegotiatedKex(VString* name) override;
    bool GetNegotiatedHostKeyAlgorithm(VString* name) override;
    bool GetNegotiatedMacs(VString* sending, VString* receiving) override;
    bool GetNegotiatedCompression(VString* sending, VString* receiving) override;
    void StartRekey() override;
    void SendRequestSuccess() override;
    void SendRequestFailure() override;
    uint64_t GetIdleSeconds() override;
    void* GetKexUserContext() override;
    void RegisterService(const char* name, ServiceFactory factory) override;

    // IKexTransport (GetLock above)
    bool IsServer() override = 0;
    void SendKexPacket(SSHPacket* packet) override;
    void KexComplete() override;
    void SendNewKeys() override;
    void OnHostKeyReceived(PublicKey* key) override = 0;
    ITransportSink* GetTransportSink() override { return m_sink; }
    void KexFilterComplete(const char* name, bool include) override;

    // IRemoteCapabilities
    uint32_t GetFlags() override { return m_capabilityWord; }
    bool GetServerSignatureAlgorithms(VString* list) override;

    // IPacketPump (GetLock and GetTransportSink above)
    void BeginBatch() override;
    void EndBatch() override;
    bool CallBeforeWrite(ITurnEndWriter* writer) override;
    void SendPacket(SSHPacket* packet) override;
    void Disconnect(uint32_t reason, IReportMessageParams* message, IReportMessageParams* detail,
                    bool force) override;
    void ProtocolError(SSHPacket* packet) override;
    Service* GetService() override;
    void SetService(Service* service) override;
    void ServiceStopped() override;
    void StartDelayedCompression() override;
    const SSHBuffer* GetSessionId() override { return m_sessionId; }
    ITransportConfig* GetConfig() override { return m_config; }
    IUnknown* GetHostKeyVerifier() override { return nullptr; }
    int GetProtocolVersion() override { return 2; }
    void ClampPacketSize(uint32_t* size) override;

    int GetState() const { return m_state; }
    const VString& GetOwnIdentification() const { return m_ownIdentification; }
    uint64_t GetRekeyCounter() const { return m_rekeyCounter; }

protected:
    // The end's own parts.
    virtual bool PreIdentLine(const char* line) = 0;
    virtual bool NegotiateKexInit(SSHPacket* packet) = 0;
    virtual void BuildHostKeyAlgorithmList(VString* list) = 0;
    virtual void RequestUserAuth() = 0;
    virtual bool IsServiceAllowed(const char* name) = 0;
    // After the shared part of Connect.
    virtual void ConnectEnd() = 0;

    // A reference to ourselves, for the length of calls that may drop the last other one.
    VUnknownPointer<ITransport> HoldSelf() { return AddRefPointer(static_cast<ITransport*>(this)); }

    bool SetState(int state);
    void Log(int level, const char* format, ...);
    // Disconnect with a message of the library's table.
    void DisconnectWith(uint32_t reason, uint32_t code, const char* insert = nullptr);
    void DisconnectWithDetail(uint32_t reason, uint32_t code, VReportMessageParams& detail);
    // Closing the transport (error null: the state decides).
    void CloseTransport(bool force, IReportMessageParams* error);
    void BeginClose(bool force);

    // Negotiation and keys (transport_negotiation.cpp).
    void SendKexInit();
    void RunKexFilters();
    void FinishKexFilter();
    void SendOwnKexInit();
    bool HandleKexInit(SSHPacket* packet);
    bool HandleNewKeys(SSHPacket* packet);
    bool HandleExtInfo(SSHPacket* packet);
    void ChangeSendKeys();
    bool ChangeReceiveKeys();
    void TestRekey();

    // Packet layer (transport_packet_layer.cpp).
    void StartReads();
    // Calls at once the writers this thread's pass holds before its writes
    // (the channels' flushes), batching what they send us, so that the
    // batch's write carries it.
    void CallBeforeWriters();
    void Pump();
    // 1 added bytes, 0 nothing, <0 failed (error set).
    int FillWriteBuffer(VReportMessageParams& error);
    bool TakePaddingBytes(unsigned char* out, unsigned n);
    bool SealPacket(VUnknownPointer<SSHPacket>& packet, VReportMessageParams& error);
    void WriteCurrentBuffer();
    // True when the buffer was written or queued through the socket's
    // immediate write, which it then no longer needs.
    bool WriteNowIfIdle(ISocket* socket, IBuffer* buffer);
    // A write's end, under the lock: its bytes counted, its buffer kept for the next.
    void NoteWriteDone(IBuffer* buffer, uint32_t written);
    bool FlushTest();
    void ProcessBuffer(IBuffer* buffer);
    bool StartIncomingPacket(const unsigned char* data, uint32_t length, uint32_t& used,
                             const unsigned char* whole, uint32_t wholeLength);
    bool ContinueIncomingPacket(const unsigned char* data, uint32_t length, uint32_t& used);
    bool Decompress(const unsigned char* data, uint32_t length);
    // The largest packet_length accepted from the peer.
    uint32_t MaxReceivePacketLength();
    // An empty packet of at least `capacity` bytes: the spare, or a new one.
    VUnknownPointer<SSHPacket> TakeReceivePacket(int32_t capacity);
    // 1 complete, 0 wait for more, -1 failed.
    int FinishIncomingPacket(const unsigned char* data, uint32_t length, uint32_t& used);
    void QueueIdentification();
    // Consumes identification bytes; returns the bytes used, or -1 when
    // the transport is closing.
    int ReadIdentification(const unsigned char* data, uint32_t length);
    void AcceptIdentification();

    // Dispatch and the messages of the transport (transport_states.cpp).
    void Dispatch(SSHPacket* packet);
    bool HandleDisconnect(SSHPacket* packet);
    bool HandleIgnore(SSHPacket* packet);
    bool HandleUnimplemented(SSHPacket* packet);
    bool HandleDebug(SSHPacket* packet);
    bool HandleServiceRequest(SSHPacket* packet);
    bool HandleServiceAccept(SSHPacket* packet);
    void SendUnimplemented(uint32_t sequence);
    void SendServiceAccept(const char* name);
    Service* CreateService(const char* name, bool logTransportMap);
    void TouchActivity();

    struct RingEntry {
        int state = 0;  // 0 idle, 1 read pending, 2 data received, 3 end of stream
        uint32_t status = 0;
        VUnknownPointer<IBuffer> buffer;
    };
    enum { kIdle = 0, kReadPending = 1, kDataReceived = 2, kEndOfStream = 3 };

    struct Waiter {
        VUnknownPointer<IUnknown> callback;
        intptr_t cookie;
    };

    VUnknownPointer<VCriticalSection> m_lock;
    // Written under the lock; the read path checks it without, to stop early.
    std::atomic<int> m_state;
    // Written under m_lock; read without it, being asked about for every packet logged.
    std::atomic<int> m_debugLevel;
    VUnknownPointer<ITransportSink> m_sink;
    VUnknownPointer<ISocket> m_socket;
    VUnknownPointer<ITransportConfig> m_config;
    VUnknownPointer<Service> m_service;
    VUnknownPointer<IKexMethod> m_kex;
    uint32_t m_capabilityWord;
    RemoteCapabilities m_remote;
    VMap<VString, ServiceFactory> m_serviceMap;

    VString m_ownIdentification;
    VString m_peerIdentification;
    VString m_replacementIdentification;
    bool m_identificationReceived;
    VString m_identLine;
    unsigned m_preIdentLines;
    unsigned m_preIdentBytes;

    VString m_remoteName;
    bool m_remoteNameResolved;
    bool m_lookupPending;
    VArray<Waiter> m_waiters;

    uint64_t m_connectTime;
    uint64_t m_lastActivity;
    uint64_t m_closeTime;
    int m_disconnectKind;
    VReportMessageParams m_disconnectMessage;
    bool m_probeOnly;

    uint32_t m_writeBufferSize, m_writeBufferCount, m_receiveBufferSize, m_receiveBufferCount;

    // Packet layer.
    VArray<RingEntry> m_ring;
    unsigned m_currentEntry;
    VUnknownPointer<IBuffer> m_writeBuffer;
    uint16_t m_writesOutstanding;
    uint32_t m_writeLimit;
    int32_t m_batch;
    bool m_pumping;
    VList<SSHPacket*> m_normalQueue;
    VList<SSHPacket*> m_kexQueue;
    bool m_hold;
    VUnknownPointer<SSHPacket> m_sending;
    int32_t m_sendEncrypted;
    int32_t m_sendPaddingDone;
    int32_t m_sendMacDone;
    unsigned char m_sendMacValue[64];
    // Random bytes for the packets' padding, drawn from the shared source
    // a block at a time rather than once per packet.
    unsigned char m_paddingPool[1024];
    unsigned m_paddingLeft;
    unsigned m_sendMacLength;
    uint32_t m_sendSequence;
    Cipher* m_sendCipher;
    Mac* m_sendMac;
    Compressor* m_compressor;
    VUnknownPointer<SSHPacket> m_compressionPacket;
    VUnknownPointer<SSHPacket> m_receiving;
    // The last received packet's block, kept while no handler holds it.
    VUnknownPointer<SSHPacket> m_spareReceive;
    uint32_t m_receivePacketLength;
    unsigned char m_receivePadding;
    uint32_t m_receiveProcessed;
    bool m_receiveDecompressing;
    unsigned m_receiveMacDone;
    uint32_t m_receiveSequence;
    Cipher* m_receiveCipher;
    Mac* m_receiveMac;
    Decompressor* m_decompressor;
    uint64_t m_bytesSent, m_bytesReceived, m_rekeyCounter;
    uint32_t m_writeError;

    // Negotiation.
    KexNegotiation m_negotiation;
    VUnknownPointer<SSHPacket> m_ownKexInit;
    VString m_kexList;
    VArray<VString> m_filterNames;
    VArray<VUnknownPointer<IKexMethod>> m_filterMethods;
    VArray<VString> m_pendingFilterNames;
    int m_pendingFilters;
    VUnknownPointer<SSHPacket> m_heldPeerKexInit;
    bool m_nullHostKey;
    bool m_ignoreNext;
    VUnknownPointer<SSHPacket> m_sessionId;
    bool m_sentNewKeysPending;
    // From the server's EXT_INFO.
    bool m_hasServerSigAlgs = false;
    VString m_serverSigAlgs;
};

// 100-ns units since 1601 now.
uint64_t CurrentFileTime();

}  // namespace SSH2
