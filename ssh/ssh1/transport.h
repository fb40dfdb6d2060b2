// The SSH protocol 1.5 packet layer of the client: the identification
// exchange, SSH1 binary packets through the packet codec, batched socket
// writes, a ring of receive buffers, DISCONNECT/IGNORE/DEBUG, the state
// machine and the end-of-connection statistics. The key exchange belongs
// to the derived ClientTransport; services run on top through the same
// IPacketPump face as over SSH2.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/containers/varray.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/debug_output.h"
#include "foundation/runtime/resolver.h"
#include "foundation/text/vstring.h"
#include "net/socket.h"
#include "ssh/ssh1/identification.h"
#include "ssh/ssh1/packet_codec.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_interfaces.h"

namespace SSH1 {

// The values do not follow the life of a connection: the closing states 1 to 4 are numbered below
// the set-up states 5 and 6, so a larger number does not mean a later stage. Compare states by
// name rather than by order.
enum TransportState {
    STATE_NOT_CONNECTED = 0,
    STATE_CLOSED = 1,
    STATE_SEND_DISCONNECT = 2,
    STATE_CLOSING = 3,
    STATE_TRANSPORT_STOPPING = 4,
    STATE_EXPECT_IDENTIFIER = 5,
    STATE_EXPECT_SERVER_KEY = 6,
    STATE_CONNECTION = 7,
};

const char* GetStateName(int state);
// It sees only the two states and no transport, so a rule that depends on other connection data
// has to be checked by the caller.
bool IsStateChangeAllowed(int from, int to);

// SSH 1.5 message numbers.
enum Message : unsigned char {
    // The enum is based on unsigned char because the message number takes one byte on the wire.
    // CMSG numbers travel from client to server, SMSG numbers from server to client, and plain MSG
    // numbers either way.
    SSH_MSG_DISCONNECT = 1,
    SSH_SMSG_PUBLIC_KEY = 2,
    SSH_CMSG_SESSION_KEY = 3,
    SSH_CMSG_USER = 4,
    SSH_CMSG_AUTH_RSA = 6,
    SSH_SMSG_AUTH_RSA_CHALLENGE = 7,
    SSH_CMSG_AUTH_RSA_RESPONSE = 8,
    SSH_CMSG_AUTH_PASSWORD = 9,
    SSH_CMSG_REQUEST_PTY = 10,
    SSH_SMSG_SUCCESS = 14,
    SSH_SMSG_FAILURE = 15,
    SSH_CMSG_STDIN_DATA = 16,
    SSH_SMSG_STDOUT_DATA = 17,
    SSH_SMSG_STDERR_DATA = 18,
    SSH_CMSG_EOF = 19,
    SSH_SMSG_EXITSTATUS = 20,
    SSH_MSG_CHANNEL_OPEN_CONFIRMATION = 21,
    SSH_MSG_CHANNEL_OPEN_FAILURE = 22,
    SSH_MSG_CHANNEL_DATA = 23,
    SSH_MSG_CHANNEL_CLOSE = 24,
    SSH_MSG_CHANNEL_CLOSE_CONFIRMATION = 25,
    SSH_SMSG_X11_OPEN = 27,
    SSH_CMSG_PORT_FORWARD_REQUEST = 28,
    SSH_MSG_PORT_OPEN = 29,
    // The list is not strictly sorted, as 31 stands before 30, and it has gaps, such as 5. Use the
    // explicit values and don't count positions.
    SSH_SMSG_AGENT_OPEN = 31,
    SSH_CMSG_AGENT_REQUEST_FORWARDING = 30,
    SSH_MSG_IGNORE = 32,
    SSH_CMSG_EXIT_CONFIRMATION = 33,
    SSH_CMSG_X11_REQUEST_FORWARDING = 34,
    SSH_MSG_DEBUG = 36,
    SSH_CMSG_REQUEST_COMPRESSION = 37,
    SSH_CMSG_MAX_PACKET_SIZE = 38,
    SSH_CMSG_AUTH_TIS = 39,
    SSH_SMSG_AUTH_TIS_CHALLENGE = 40,
    SSH_CMSG_AUTH_TIS_RESPONSE = 41,
    SSH_CMSG_GSSAPI_REQUEST = 88,
};

// Receive flow control, asked for by the SSH1 channel processor.
class IPacketFlowControl {
public:
    // The interface does not derive from IUnknown, so it has no AddRef or Release. A holder must
    // keep the transport alive through one of its counted interfaces for as long as it uses this
    // pointer.
    virtual ~IPacketFlowControl() {}
    virtual void SuspendReceive() = 0;
    virtual void ResumeReceive() = 0;
};

class ICompressionControl {
public:
    // Starting is the only operation offered. There is no call that turns compression off again.
    virtual ~ICompressionControl() {}
    virtual void StartCompression() = 0;
};
// Both are answered by the SSH1 transport's QueryInterface.
extern const IID IID_IPacketFlowControl;
extern const IID IID_ICompressionControl;

// Optional face of the session configuration (IID_ISessionSettings).
class ISessionSettings : public IUnknown {
public:
    // The session's "Max Packet Size".
    virtual uint32_t GetMaxPacketSize() = 0;
};
extern const IID IID_ISessionSettings;
// 0x8000 is 32768 bytes, or 32 KiB.
const uint32_t kDefaultMaxPacketSize = 0x8000;
uint32_t GetMaxPacketSize(SSH2::ITransportConfig* config);

namespace Interface {
// Adds no members and only gathers the eight faces into one base. Methods with the same signature
// in two of them, such as GetLock, are met by a single override in the derived class.
class Transport : public SSH2::IDebugOutput,
                  public SSH2::IDebugControl,
                  public ISocketSink,
                  public IHostnameResolverSink,
                  public SSH2::ITransport,
                  public SSH2::IPacketPump,
                  public IPacketFlowControl,
                  public ICompressionControl {};
}  // namespace Interface

// Abstract: a derived class must supply the five pure virtual hooks in the protected part before
// an object can be made.
class Transport : public Interface::Transport {
public:
    explicit Transport(VCriticalSection* lock);
    ~Transport() override;
    // A copy would share the socket and the lock while having its own cipher, ring and counter
    // state, and the two would soon disagree about the same byte stream.
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    void* FindInterface(const IID& iid);

    // IDebugOutput, IDebugControl
    void PrintV(int level, const char* format, va_list args) override;
    void SetDebugLevel(int level) override;
    int GetDebugLevel() override;

    // ISocketSink
    void OnRead(uint32_t cookie, uint32_t status, IBuffer* buffer) override;
    void OnWrite(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written) override;
    // Out-of-band traffic is dropped without effect. The empty bodies exist because the socket
    // sink interface asks for them.
    void OnReadOob(uint32_t, uint32_t, IBuffer*) override {}
    void OnWriteOob(uint32_t, uint32_t, IBuffer*, uint32_t) override {}
    void OnConnect(uint32_t cookie, uint32_t status) override;

    // IHostnameResolverSink
    void OnResolved(intptr_t cookie, IReportMessageParams* status, const ResolvedHost* result) override;

    // ITransport
    void GetLock(ISynchObject** lock) override;
    // No reference is added for the caller here. Whoever keeps the pointer beyond the time m_sink
    // holds it must take a reference of its own.
    SSH2::ITransportSink* GetSink() override { return m_sink; }
    void SetProbeOnly(bool) override {}
    void Connect(ISocket* socket, SSH2::ITransportSink* sink, SSH2::ITransportConfig* config) override;
    void Close(bool force) override;
    void SendIgnore(uint32_t n) override;
    void SendDebug(bool alwaysDisplay, const wchar_t* message, const char* language) override;
    const char* GetRemoteFQDN(IUnknown* callback, intptr_t cookie) override;
    uint32_t GetPeerAddress(IInternetAddress** address) override;
    uint32_t GetLocalAddress(IInternetAddress** address) override;
    uint64_t GetConnectTime() override;
    uint64_t GetBytesSent() override;
    uint64_t GetBytesReceived() override;
    bool GetNegotiatedCiphers(VString* sending, VString* receiving) override;
    bool GetRemoteIdentification(VString* text) override;
    bool GetRemoteSoftware(VString* product, VString* version) override;
    void SetWriteBufferSize(uint32_t n) override;
    void SetWriteBufferCount(uint32_t n) override;
    void SetReceiveBufferSize(uint32_t n) override;
    void SetReceiveBufferCount(uint32_t n) override;
    void VisitConnection(SSH2::IConnectionVisitor* visitor) override;
    void SetIdentificationString(const char* text) override;
    // SSH2 negotiation has no SSH1 counterpart.
    void GetPeerKexList(VString* list) override { *list = ""; }
    void GetPeerHostKeyAlgorithmList(VString* list) override { *list = ""; }
    // The assignment runs from right to left, so receiving is emptied first and then sending. Both
    // pointers are dereferenced, so neither may be null.
    void GetPeerCipherLists(VString* sending, VString* receiving) override { *sending = *receiving = ""; }
    void GetPeerMacLists(VString* sending, VString* receiving) override { *sending = *receiving = ""; }
    void GetPeerCompressionLists(VString* sending, VString* receiving) override { *sending = *receiving = ""; }
    // The string is emptied even though the result is false, so a caller that ignores the result
    // does not read old text.
    bool GetNegotiatedKex(VString* name) override { *name = ""; return false; }
    bool GetNegotiatedHostKeyAlgorithm(VString* name) override { *name = ""; return false; }
    bool GetNegotiatedMacs(VString* sending, VString* receiving) override { *sending = *receiving = ""; return false; }
    bool GetNegotiatedCompression(VString* sending, VString* receiving) override;
    void StartRekey() override {}
    void SendRequestSuccess() override {}
    void SendRequestFailure() override {}
    // Idle time is not measured here, so a caller cannot tell a quiet connection from a busy one
    // by this value.
    uint64_t GetIdleSeconds() override { return 0; }
    void* GetKexUserContext() override { return nullptr; }
    // Registrations are ignored, so a factory passed in is never called. A service is attached
    // with SetService instead.
    void RegisterService(const char*, SSH2::ServiceFactory) override {}

    // IPacketPump (GetLock above)
    void BeginBatch() override;
    void EndBatch() override;
    void SendPacket(SSH2::SSHPacket* packet) override;
    void Disconnect(uint32_t reason, IReportMessageParams* message, IReportMessageParams* detail,
                    bool force) override;
    void ProtocolError(SSH2::SSHPacket* packet) override;
    SSH2::Service* GetService() override;
    void SetService(SSH2::Service* service) override;
    // The service's report that it has stopped ends the connection directly, so it should have
    // sent everything it wants sent before making this call.
    void ServiceStopped() override { CloseNow(); }
    void StartDelayedCompression() override {}
    SSH2::ITransportSink* GetTransportSink() override { return m_sink; }
    SSH2::ITransportConfig* GetConfig() override { return m_config; }
    // Lets a service that runs over either protocol tell SSH1 from SSH2.
    int GetProtocolVersion() override { return 1; }
    // The size is both input and output, so the caller must go on with the value left in the
    // variable and not with its earlier copy.
    void ClampPacketSize(uint32_t* size) override;

    // IPacketFlowControl, ICompressionControl
    void SuspendReceive() override;
    void ResumeReceive() override;
    void StartCompression() override;

    int GetState();

protected:
    // The client's part.
    virtual bool OnPreIdentificationLine(const char* line) = 0;
    // This hook and the next two receive whole packets, while OnPreIdentificationLine receives
    // text, because packets exist only after the identification exchange.
    virtual bool OnPublicKey(SSH2::SSHPacket* packet) = 0;
    virtual bool OnSuccess(SSH2::SSHPacket* packet) = 0;
    virtual bool OnFailure(SSH2::SSHPacket* packet) = 0;
    // After the shared part of Connect.
    virtual void ConnectEnd() = 0;

    // Keeps the object alive across calls that might release the last outside reference. Store the
    // result in a local variable, as a discarded temporary gives its reference back at once. The
    // cast names one base because the class has several.
    VUnknownPointer<SSH2::ITransport> HoldSelf() { return AddRefPointer(static_cast<SSH2::ITransport*>(this)); }

    bool SetState(int state);
    void Log(int level, const char* format, ...);
    void DisconnectWith(uint32_t reason, uint32_t code, const char* insert = nullptr);
    // Keys the receiving cipher now and the sending one once
    // SSH_CMSG_SESSION_KEY has been encrypted; false when the cipher
    // cannot be made (the connection is then being closed).
    bool StartSessionCiphers(unsigned char cipher, const unsigned char sessionKey[32]);
    // The one way the connection ends.
    void Terminate(IReportMessageParams* reason);
    void CloseNow();

    // Declared before the other fields and therefore destroyed after them, so this reference to
    // the lock lasts while they are torn down.
    VUnknownPointer<VCriticalSection> m_lock;
    int m_state = STATE_NOT_CONNECTED;
    int m_debugLevel = 0;
    VUnknownPointer<SSH2::ITransportSink> m_sink;
    VUnknownPointer<ISocket> m_socket;
    VUnknownPointer<SSH2::ITransportConfig> m_config;
    VUnknownPointer<SSH2::Service> m_service;
    VString m_host;
    // One bit per cipher number, as the server's key message sends it: cipher 3 is offered when
    // the bit 1 << 3, value 8, is set. The authentication mask below works the same way.
    uint32_t m_serverCipherMask = 0;
    uint32_t m_serverAuthMask = 0;
    // A separate marker is needed because 0 is itself a cipher number in SSH1, meaning no
    // encryption.
    unsigned char m_cipher = kCipherNotChosen;
    // 32 bytes are the full 256-bit session key. The array parameter of StartSessionCiphers is
    // really a pointer, so the compiler does not check that a caller passes this many.
    unsigned char m_sessionKey[32] = {};

private:
    struct RingEntry {
        // The initial 0 equals kIdle, so a new entry starts with no read outstanding.
        int state = 0;  // kIdle, kReadPending, kDataReady, kEndOfStream
        uint32_t status = 0;
        VUnknownPointer<IBuffer> buffer;
    };
    enum { kIdle = 0, kReadPending = 1, kDataReady = 2, kEndOfStream = 3 };
    // Holds a counted reference to the callback, so the asker stays alive until its entry is
    // removed.
    struct Waiter {
        VUnknownPointer<IUnknown> callback;
        intptr_t cookie;
    };

    void StartReads();
    // Only a kIdle entry may be given a new read. In the other states its buffer belongs to a
    // pending read, holds bytes not yet processed, or marks the end of the stream.
    void ArmIdleEntries();
    void ProcessRing(uint32_t index);
    // TCP keeps no packet boundaries, so one buffer may hold part of a packet or several. The
    // partial state therefore lives in m_identification and m_reader and not in local variables.
    void ProcessBuffer(const unsigned char* data, uint32_t length);
    // Bytes used; -1 when the buffer's rest is dropped.
    int ReadIdentification(const unsigned char* data, uint32_t length);
    void Dispatch(Packet& packet);
    bool HandleDisconnect(SSH2::SSHPacket* packet);
    void HandleDebug(SSH2::SSHPacket* packet);
    // Encodes into the pending write bytes; false with `error` set.
    bool Encode(SSH2::SSHPacket* packet, VReportMessageParams& error);
    void Flush();
    void FlushLocked(bool force);
    // Takes the same error type that Encode fills in when it returns false.
    void FailSend(const VReportMessageParams& error);

    VString m_ownIdentification;
    VString m_identificationOverride;
    VString m_remoteIdentification;
    IdentificationReader m_identification;
    // Writer and reader are separate because each direction has its own cipher state and changes
    // over to encryption at its own moment.
    PacketWriter m_writer;
    PacketReader m_reader;
    // Filled between keying the receiving side and encoding SSH_CMSG_SESSION_KEY. That message
    // must leave in the clear, since the server learns the key from it. Installing this cipher
    // earlier would make the message unreadable to the server. Null means no change is waiting.
    std::unique_ptr<SSH2::Cipher> m_pendingSendCipher;
    bool m_compressing = false;

    // Each entry keeps its own state, status and buffer, so a finished read can wait for its turn.
    // The bytes must be processed in stream order, or decryption would fail.
    VArray<RingEntry> m_ring;
    unsigned m_nextToProcess = 0;
    unsigned m_nextToArm = 0;
    bool m_processing = false;
    int m_suspended = 0;

    // Bytes here are already encoded and the cipher has moved on, so they must be written in this
    // order and without gaps.
    Bytes m_pendingWrite;
    int32_t m_hold = 0;
    uint16_t m_writesInFlight = 0;
    uint32_t m_writeError = 0;

    // Has no initializer, unlike the counters around it, so it is meaningful only once it has been
    // assigned.
    uint64_t m_connectTime;
    uint64_t m_disconnectTime = 0;
    // 64 bits wide because a 32-bit count would wrap to 0 after 4 GiB.
    uint64_t m_bytesSent = 0, m_bytesReceived = 0;
    int m_closeKind = 0;
    VReportMessageParams m_closeReason;
    // The defaults amount to 3 x 2048 = 6144 bytes for writing and 3 x 4096 = 12288 bytes for
    // receiving.
    uint32_t m_writeBufferSize = 2048, m_writeBufferCount = 3, m_receiveBufferSize = 4096,
             m_receiveBufferCount = 3;

    bool m_remoteNameResolved = false;
    bool m_lookupPending = false;
    // A list, because several callers can ask for the remote name while a single lookup is still
    // running.
    VArray<Waiter> m_waiters;
};

}  // namespace SSH1
