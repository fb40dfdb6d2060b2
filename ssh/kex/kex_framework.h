// Key-exchange methods: the interface the transport drives, the registry
// of methods by name, and the common Diffie-Hellman implementation (RFC 4253
// section 8) that carries the exchange hash, the key derivation and the
// host-key signature step for every method.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/deferred_procedure.h"
#include "foundation/reports/report_message.h"
#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_interfaces.h"

namespace SSH2 {

class Cipher;
class DiffieHellmanImpl;
class IDebugOutput;
class IRemoteCapabilities;
class Mac;
class PrivateKey;
class PublicKey;

class IKexMethod : public IUnknown {
public:
    enum { kAvailable = 0, kUnavailable = 1, kPending = 2 };

    virtual bool SetConfiguration(ITransportConfig* config) = 0;
    virtual int CheckAvailability() = 0;
    virtual bool AllowsNullHostKey() = 0;
    virtual void SetHostKeyAlgorithm(const char* name) = 0;
    virtual void SetServerVersion(const char* text) = 0;
    virtual void SetClientVersion(const char* text) = 0;
    virtual void SetServerKexInit(SSHPacket* packet) = 0;
    virtual void SetClientKexInit(SSHPacket* packet) = 0;
    virtual void Start() = 0;
    // False when the message is not the method's.
    virtual bool HandleMessage(SSHPacket* packet) = 0;
    // Null before it is computed.
    virtual const SSHBuffer* GetExchangeHash() = 0;
    virtual void* GetUserContext() = 0;
    // New objects owned by the caller; null for an unknown name.
    virtual Cipher* CreateSendCipher(const char* name, const SSHBuffer* sessionId) = 0;
    virtual Cipher* CreateReceiveCipher(const char* name, const SSHBuffer* sessionId) = 0;
    virtual Mac* CreateSendMac(const char* name, const SSHBuffer* sessionId) = 0;
    virtual Mac* CreateReceiveMac(const char* name, const SSHBuffer* sessionId) = 0;
    virtual void SendNewKeys() = 0;
    virtual void RejectHostKey() = 0;
    virtual bool IsAwaitingDssReply() = 0;
};

typedef IKexMethod* (*KexMethodFactory)(IKexTransport* transport, const char* name);

void RegisterKexMethod(const char* name, KexMethodFactory factory);
// The first entry of exactly that name, or null.
IKexMethod* CreateKexMethod(const char* name, IKexTransport* transport);
void ClearKexMethods();
// Group exchange (SHA-256, SHA-1), groups 14 and 1, ECDH on the three
// NIST curves, in this order.
void RegisterBuiltinKexMethods();

namespace Interface {
class DiffieHellmanGroup1 : public IKexMethod, public IDeferredProcedure {};
}  // namespace Interface

// diffie-hellman-group1-sha1, and the base of every other method.
class DiffieHellmanGroup1 : public VUnknown<Interface::DiffieHellmanGroup1> {
public:
    DiffieHellmanGroup1();
    ~DiffieHellmanGroup1() override;
    DiffieHellmanGroup1(const DiffieHellmanGroup1&) = delete;
    DiffieHellmanGroup1& operator=(const DiffieHellmanGroup1&) = delete;

    bool SetConfiguration(ITransportConfig* config) override;
    int CheckAvailability() override;
    bool AllowsNullHostKey() override { return false; }
    void SetHostKeyAlgorithm(const char* name) override;
    void SetServerVersion(const char* text) override;
    void SetClientVersion(const char* text) override;
    void SetServerKexInit(SSHPacket* packet) override;
    void SetClientKexInit(SSHPacket* packet) override;
    void Start() override;
    bool HandleMessage(SSHPacket* packet) override;
    const SSHBuffer* GetExchangeHash() override;
    void* GetUserContext() override { return nullptr; }
    Cipher* CreateSendCipher(const char* name, const SSHBuffer* sessionId) override;
    Cipher* CreateReceiveCipher(const char* name, const SSHBuffer* sessionId) override;
    Mac* CreateSendMac(const char* name, const SSHBuffer* sessionId) override;
    Mac* CreateReceiveMac(const char* name, const SSHBuffer* sessionId) override;
    void SendNewKeys() override;
    void RejectHostKey() override;
    bool IsAwaitingDssReply() override;

    // Runs the server's handler of a client's first message kept by
    // HandleMessage (the argument is unused).
    void Execute(uintptr_t argument) override;

    void SetTransport(IKexTransport* transport);
    // RFC 4253 section 7.2: `length` bytes for `letter` into out.
    bool DeriveKey(SSHPacket& out, unsigned length, char letter, const SSHBuffer* sessionId);

    const SSHBuffer* GetSharedSecret() const { return m_sharedSecret; }
    const char* GetHashName() const { return m_hashName.GetString(); }

protected:
    // The fixed group of the method (RFC 2409 group 2 here).
    virtual void SetGroup();
    // The client's first message; the fixed groups send KEXDH_INIT.
    virtual void SendFirstMessage();
    virtual void HandleReply(SSHPacket* packet);
    virtual void HandleInit(SSHPacket* packet);

    // Sends the init message carrying e (the fixed groups' first message).
    void SendInit();
    // V_C, V_S, I_C, I_S and K_S (empty when null) into `input`.
    void PutHashPrefix(SSHPacket& input, const SSHPacket* hostKeyBlob);
    // The group-exchange fields, when the flag is set.
    void PutGroupExchangeFields(SSHPacket& input);
    // The agreed value behind a 0x00 byte, leading zeros dropped to the
    // mpint body, kept as K.
    void SetSharedSecret(const unsigned char* agreed, unsigned length);
    // H = HASH(input || mpint K); false with `error` set on failure.
    bool FinishExchangeHash(SSHPacket& input, VReportMessageParams* error);
    // The two ends of the Diffie-Hellman step, with the lock held; false
    // with `error` set. Client: K from the server's f and our private value
    // (dropped afterwards), then H. Server: a key pair of its own, K from the
    // client's e, f appended to `reply`, then H.
    // Client, with the lock held: a new private value and e, appended to
    // `packet`; false with `error` set.
    bool PutClientValue(SSHPacket* packet, VReportMessageParams* error);
    bool AgreeWithServerValue(const SSHPacket* hostKeyBlob, const unsigned char* f, uint32_t fLength,
                              VReportMessageParams* error);
    bool AgreeWithClientValue(const SSHPacket* hostKeyBlob, const unsigned char* e, uint32_t eLength,
                              SSHPacket* reply, VReportMessageParams* error);
    // Client: checks the signature over H with K_S and goes on.
    void VerifyHostKey(SSHPacket& blob, SSHPacket* reply);
    // Server: the cached private key for the negotiated algorithm, or null.
    PrivateKey* FindHostKey();
    // Server: signs H into `reply`; false with `error` set.
    bool SignExchangeHash(PrivateKey* key, SSHPacket& reply, VReportMessageParams* error);
    void SetGroupBytes(const unsigned char* p, unsigned pLength, const unsigned char* g, unsigned gLength);

    // Group exchange (RFC 4419), shared by the plain and the GSSAPI forms.
    // Client: reads p and g from the server's group message and takes them,
    // refusing a prime above kGexMaxBits or below what we asked for. False
    // after failing the exchange.
    bool AcceptOfferedGroup(SSHPacket* packet, IDiffieHellmanGroupExchange* sizes);
    // Server: records the client's range, settles its open ends and takes a
    // prime from the prime file. False after failing the exchange.
    bool ChooseRequestedGroup(uint32_t minBits, uint32_t preferred, uint32_t maxBits);
    // Server: the group message carrying the chosen p and g.
    SSHPacket* NewGroupMessage(unsigned char type);
    // The largest prime a client accepts and a server offers.
    static const uint32_t kGexMaxBits = 8192;

    bool IsServerSide();
    IPacketPump* Pump() { return m_pump; }
    IDebugOutput* Debug() { return m_debug; }
    uint32_t PeerCapabilities();
    void Log(const char* line);
    // Disconnects with the message of `code`, one optional insert.
    void Fail(uint32_t reason, uint32_t code, const char* insert = nullptr);
    void FailWith(uint32_t reason, VReportMessageParams& error);
    void FailMalformed(SSHPacket* packet);

    VUnknownPointer<IKexTransport> m_transport;
    // Other faces of the transport object, held through m_transport.
    IPacketPump* m_pump;
    IDebugOutput* m_debug;
    IRemoteCapabilities* m_capabilities;
    VUnknownPointer<VCriticalSection> m_lock;
    VUnknownPointer<ITransportConfig> m_config;
    VString m_hostKeyAlgorithm;
    std::unique_ptr<PublicKey> m_hostKey;
    std::string m_serverVersion;
    std::string m_clientVersion;
    VUnknownPointer<SSHPacket> m_serverKexInit;
    VUnknownPointer<SSHPacket> m_clientKexInit;
    VUnknownPointer<SSHPacket> m_exchangeHash;
    VUnknownPointer<SSHPacket> m_sharedSecret;
    bool m_firstMessageSent;
    VString m_hashName;
    unsigned char m_groupExchange;
    unsigned char m_initMessage;
    unsigned char m_replyMessage;
    uint32_t m_min, m_preferred, m_max;
    std::unique_ptr<unsigned char[]> m_p;
    unsigned m_pLength;
    std::unique_ptr<unsigned char[]> m_g;
    unsigned m_gLength;
    std::unique_ptr<DiffieHellmanImpl> m_dh;
    std::unique_ptr<unsigned char[]> m_e;
    unsigned m_eLength;
    VUnknownPointer<SSHPacket> m_pendingInit;

private:
    Cipher* CreateCipherFor(const char* name, const SSHBuffer* sessionId, bool send);
    Mac* CreateMacFor(const char* name, const SSHBuffer* sessionId, bool send);
};

// diffie-hellman-group14-sha1: the 2048-bit group of RFC 3526.
class DiffieHellmanGroup14 : public DiffieHellmanGroup1 {
protected:
    void SetGroup() override;
};

// Hash lengths by hash name: 32, 48, 64, else 20.
unsigned KexHashLength(const char* hashName);

}  // namespace SSH2
