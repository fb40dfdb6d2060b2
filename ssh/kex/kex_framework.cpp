/*
 * Keeps the table of key exchange methods and implements the flow they share. A new method is
 * given its transport, both version strings, both KEXINIT packets and a host key algorithm, and is
 * then started. A client sends its value and finishes in HandleReply; a server answers in
 * HandleInit. Either way the result is m_sharedSecret and m_exchangeHash, from which the cipher
 * and MAC creators at the end derive their keys, so those come after the exchange. m_lock guards
 * this state, and packets are sent outside it.
 */
#include "ssh/kex/kex_framework.h"

#include <cstring>
#include <memory>

#include "foundation/runtime/debug_output.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/containers/varray.h"
#include "ssh/crypto/ciphers.h"
#include "ssh/kex/dh_arithmetic.h"
#include "ssh/crypto/hashes.h"
#include "ssh/kex/kex_ecdh.h"
#include "ssh/kex/kex_group_exchange.h"
#include "ssh/keys/key_model.h"
#include "ssh/library_startup.h"
#include "ssh/library_settings.h"
#include "ssh/crypto/macs.h"
#include "ssh/transport/remote_capabilities.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/transport_errors.h"
#include "foundation/base/wipe.h"

namespace SSH2 {

// ---- Registry

namespace {

struct KexEntry {
    VString name;
    KexMethodFactory factory = nullptr;
};

// Built on first use, so registration also works from static initialisers that run early.
VArray<KexEntry>& KexRegistry()
{
    static VArray<KexEntry> registry;
    return registry;
}

IKexMethod* CreateGroup1(IKexTransport* transport, const char*)
{
    DiffieHellmanGroup1* method = new DiffieHellmanGroup1();
    method->SetTransport(transport);
    return method;
}

IKexMethod* CreateGroup14(IKexTransport* transport, const char*)
{
    DiffieHellmanGroup14* method = new DiffieHellmanGroup14();
    method->SetTransport(transport);
    return method;
}

}  // namespace

// Appends without looking for duplicates. Lookup stops at the first usable match, so registering a
// name again has no effect until ClearKexMethods has run.
void RegisterKexMethod(const char* name, KexMethodFactory factory)
{
    KexEntry entry;
    entry.name = name;
    entry.factory = factory;
    KexRegistry().Add(entry);
}

IKexMethod* CreateKexMethod(const char* name, IKexTransport* transport)
{
    VArray<KexEntry>& registry = KexRegistry();
    // An entry with a null factory is passed over and a later one of the same name can serve. The
    // factory gets the name because some factories stand behind several names.
    for (unsigned i = 0; i < registry.GetCount(); ++i)
        if (registry[i].name == name && registry[i].factory)
            return registry[i].factory(transport, name);
    return nullptr;
}

void ClearKexMethods()
{
    KexRegistry().RemoveAll();
}

void RegisterBuiltinKexMethods()
{
    RegisterKexMethod("diffie-hellman-group-exchange-sha256", CreateGroupExchange);
    RegisterKexMethod("diffie-hellman-group-exchange-sha1", CreateGroupExchange);
    RegisterKexMethod("diffie-hellman-group14-sha1", CreateGroup14);
    RegisterKexMethod("diffie-hellman-group1-sha1", CreateGroup1);
    RegisterKexMethod("ecdh-sha2-nistp256", CreateEllipticCurveDiffieHellman);
    RegisterKexMethod("ecdh-sha2-nistp384", CreateEllipticCurveDiffieHellman);
    RegisterKexMethod("ecdh-sha2-nistp521", CreateEllipticCurveDiffieHellman);
}

// Digest length in bytes, with SHA-1's 20 for any name not listed. A new hash has to be added here
// too, or FinishExchangeHash would cut its digest to 20 bytes.
unsigned KexHashLength(const char* hashName)
{
    if (!strcmp(hashName, "sha256"))
        return 32;
    if (!strcmp(hashName, "sha384"))
        return 48;
    if (!strcmp(hashName, "sha512"))
        return 64;
    return 20;
}

// ---- The common method

DiffieHellmanGroup1::DiffieHellmanGroup1()
    : m_pump(nullptr),
      m_debug(nullptr),
      m_capabilities(nullptr),
      m_lock(new VCriticalSection()),
      m_firstMessageSent(false),
      m_hashName("sha1"),
      m_groupExchange(0),
      m_initMessage(30),
      m_replyMessage(31),
      m_min(0),
      m_preferred(0),
      m_max(0),
      m_pLength(0),
      m_gLength(0),
      m_eLength(0)
{
}

DiffieHellmanGroup1::~DiffieHellmanGroup1()
{
}

// Has to run before Start: without a transport IsServerSide reports a client. The debug and
// capability interfaces may be absent; Log then prints nothing and PeerCapabilities returns the
// default flags.
void DiffieHellmanGroup1::SetTransport(IKexTransport* transport)
{
    m_transport = AddRefPointer(transport);
    m_pump = QueryHeldInterface<IPacketPump>(transport, IID_IPacketPump);
    m_debug = QueryHeldInterface<IDebugOutput>(transport, IID_IDebugOutput);
    m_capabilities = QueryHeldInterface<IRemoteCapabilities>(transport, IID_IRemoteCapabilities);
}

bool DiffieHellmanGroup1::SetConfiguration(ITransportConfig* config)
{
    ScopedLock guard(m_lock);
    m_config = AddRefPointer(config);
    return true;
}

// A server needs a cached host key to sign with, while a client needs nothing in advance.
int DiffieHellmanGroup1::CheckAvailability()
{
    if (!IsServerSide())
        return kAvailable;
    return HasCachedKeys() ? kAvailable : kUnavailable;
}

// VerifyHostKey later loads the server's blob into the key object made here, so this name decides
// how the blob and signature are read.
void DiffieHellmanGroup1::SetHostKeyAlgorithm(const char* name)
{
    ScopedLock guard(m_lock);
    m_hostKeyAlgorithm = name;
    m_hostKey.reset(CreatePublicKey(name));
}

// The text enters the exchange hash byte for byte, so it must equal what was sent, without the CR
// LF. Null counts as empty.
void DiffieHellmanGroup1::SetServerVersion(const char* text)
{
    ScopedLock guard(m_lock);
    m_serverVersion = text ? text : "";
}

void DiffieHellmanGroup1::SetClientVersion(const char* text)
{
    ScopedLock guard(m_lock);
    m_clientVersion = text ? text : "";
}

// The packet is held by reference until PutHashPrefix reads it, so its payload must stay as it was
// on the wire.
void DiffieHellmanGroup1::SetServerKexInit(SSHPacket* packet)
{
    ScopedLock guard(m_lock);
    m_serverKexInit = AddRefPointer(packet);
}

void DiffieHellmanGroup1::SetClientKexInit(SSHPacket* packet)
{
    ScopedLock guard(m_lock);
    m_clientKexInit = AddRefPointer(packet);
}

bool DiffieHellmanGroup1::IsServerSide()
{
    return m_transport && m_transport->IsServer();
}

uint32_t DiffieHellmanGroup1::PeerCapabilities()
{
    return m_capabilities ? m_capabilities->GetFlags() : kDefaultRemoteCapabilities;
}

void DiffieHellmanGroup1::Log(const char* line)
{
    if (m_debug)
        m_debug->Print(1, "%1!hs!", line);
}

void DiffieHellmanGroup1::Fail(uint32_t reason, uint32_t code, const char* insert)
{
    VReportMessageParams error = MakeSshError(code);
    if (insert)
        error.AddArgument(insert);
    FailWith(reason, error);
}

void DiffieHellmanGroup1::FailWith(uint32_t reason, VReportMessageParams& error)
{
    if (m_pump)
        m_pump->Disconnect(reason, &error, nullptr, false);
}

void DiffieHellmanGroup1::FailMalformed(SSHPacket* packet)
{
    Fail(kDisconnectProtocolError, kErrInvalidPacketStructure);
    if (packet && m_debug)
        packet->LogText(m_debug);
}

// Copies both numbers, so the caller's arrays may go away afterwards. A zero length still
// allocates one byte, which keeps the pointers non-null. It takes no lock; Start holds m_lock
// around SetGroup.
void DiffieHellmanGroup1::SetGroupBytes(const unsigned char* p, unsigned pLength, const unsigned char* g,
                                        unsigned gLength)
{
    m_p.reset(new unsigned char[pLength ? pLength : 1]);
    memcpy(m_p.get(), p, pLength);
    m_pLength = pLength;
    m_g.reset(new unsigned char[gLength ? gLength : 1]);
    memcpy(m_g.get(), g, gLength);
    m_gLength = gLength;
}

void DiffieHellmanGroup1::Start()
{
    {
        ScopedLock guard(m_lock);
        // The group comes first because the client's first message is computed from it. A server
        // stops after this step and waits for the client.
        SetGroup();
    }
    if (!IsServerSide())
        SendFirstMessage();
}

void DiffieHellmanGroup1::SendFirstMessage()
{
    SendInit();
}

void DiffieHellmanGroup1::SendInit()
{
    Log("SEND : KEXDH_INIT");
    // The 64 spare bytes cover the message type, the mpint's 4-byte length and a possible leading
    // zero.
    VUnknownPointer<SSHPacket> packet(new SSHPacket(m_pLength + 64, false));
    packet->BeginMessage(m_initMessage);
    VReportMessageParams error;
    bool ok;
    {
        ScopedLock guard(m_lock);
        ok = PutClientValue(packet, &error);
    }
    if (!ok) {
        packet.Reset();
        FailWith(kDisconnectByApplication, error);
        return;
    }
    m_transport->SendKexPacket(packet.Detach());
}

// True means that the type belongs to this method, even when handling it ended in a disconnect.
// The side is not looked at here; each handler refuses a message meant for the other side.
bool DiffieHellmanGroup1::HandleMessage(SSHPacket* packet)
{
    unsigned char type = 0;
    if (!packet->GetMessageType(type))
        return false;
    if (type == m_replyMessage) {
        HandleReply(packet);
        return true;
    }
    if (type == m_initMessage) {
        HandleInit(packet);
        return true;
    }
    return false;
}

// Handles an init packet that was set aside in m_pendingInit. It is taken out under the lock and
// processed outside it, and an empty slot is no error.
void DiffieHellmanGroup1::Execute(uintptr_t)
{
    VUnknownPointer<SSHPacket> packet;
    {
        ScopedLock guard(m_lock);
        packet = std::move(m_pendingInit);
    }
    if (!packet)
        return;
    try {
        HandleInit(packet);
    } catch (const SSHPacketError&) {
        // HandleMessage leaves a packet error to its caller; this path reports it itself.
        if (m_pump)
            m_pump->ProtocolError(packet);
    }
}

// Client items precede server items whichever side this is, because both ends must hash identical
// bytes. A missing item is written as a zero length, which keeps the layout of the rest.
void DiffieHellmanGroup1::PutHashPrefix(SSHPacket& input, const SSHPacket* hostKeyBlob)
{
    input.PutCString(m_clientVersion.c_str());
    input.PutCString(m_serverVersion.c_str());
    // The KEXINIT payloads, from the message type on.
    SSHPacket* kexInits[2] = {m_clientKexInit, m_serverKexInit};
    // Offset 5 skips the 4-byte packet length and the padding length byte.
    for (SSHPacket* kexInit : kexInits) {
        // Sealing adds the padding to our own packet; the header says how
        // much of it is payload.
        if (kexInit && kexInit->GetPayloadLength() > 0)
            input.PutStringBytes(kexInit->GetPointerAt(5), kexInit->GetPayloadLength());
        else
            input.PutUInt32(0);
    }
    if (hostKeyBlob)
        input.PutStringBytes(hostKeyBlob->GetSpan().data, hostKeyBlob->GetSpan().length);
    else
        input.PutUInt32(0);
}

// The hash has to mirror the request. A request in the older form carries only the preferred size,
// so min and max are left out when they are zero; p and g follow in both forms.
void DiffieHellmanGroup1::PutGroupExchangeFields(SSHPacket& input)
{
    if (!m_groupExchange)
        return;
    if (m_min)
        input.PutUInt32(m_min);
    input.PutUInt32(m_preferred);
    if (m_max)
        input.PutUInt32(m_max);
    input.PutMpintBytes(m_p.get(), (int32_t)m_pLength);
    input.PutMpintBytes(m_g.get(), (int32_t)m_gLength);
}

// Stores the secret as the contents of an mpint. Leading zeros are skipped by moving the read
// position, not the bytes: 00 12 is stored as 00 00 12 and read from the 12, while 80 is stored as
// 00 80 and read from the 00.
void DiffieHellmanGroup1::SetSharedSecret(const unsigned char* agreed, unsigned length)
{
    m_sharedSecret = new SSHPacket((int32_t)length + 1, true);
    m_sharedSecret->PutByte(0);
    m_sharedSecret->PutRawBytes(agreed, (int32_t)length);
    // Keep one 0x00 only before a first byte with its top bit set.
    int32_t skip = 0;
    const unsigned char* bytes = m_sharedSecret->GetPointerAt(0);
    // The buffer holds length + 1 bytes and skip is below length, so bytes[skip + 1] is at most
    // the last one.
    while (skip < (int32_t)length && bytes[skip] == 0 && !(bytes[skip + 1] & 0x80))
        ++skip;
    m_sharedSecret->SetReadPosition(skip);
}

// Adds K as the last hash input, so the other fields must already be in place and SetSharedSecret
// must have run. A string of K's mpint bytes has the same encoding as an mpint.
bool DiffieHellmanGroup1::FinishExchangeHash(SSHPacket& input, VReportMessageParams* error)
{
    input.PutStringBytes(m_sharedSecret->ReadPointer(), m_sharedSecret->Remaining());
    VUnknownPointer<IHasher> hasher(CreateHasher(m_hashName.GetString(), error));
    if (!hasher)
        return false;
    unsigned hashLength = KexHashLength(m_hashName.GetString());
    // Dropped before hashing, so that a failure from here on cannot leave an earlier exchange's
    // hash to be signed or verified.
    m_exchangeHash.Reset();
    VUnknownPointer<SSHPacket> hash(new SSHPacket(64, false));
    unsigned char digest[64];
    unsigned n = 0;
    if (hasher->Update(input.GetSpan().data, (unsigned)input.GetSpan().length, error))
        n = hasher->Final(digest, sizeof digest, error);
    // Zero means that hashing failed. A digest shorter than the table's length is refused too,
    // since hashLength bytes are copied from it.
    if (n == 0 || n < hashLength)
        return false;
    hash->PutRawBytes(digest, (int32_t)hashLength);
    m_exchangeHash = std::move(hash);
    return true;
}

// The caller holds m_lock. The private key stays in m_dh until the reply arrives, and m_e keeps
// the public value because it is hashed then. Calling it again replaces both.
bool DiffieHellmanGroup1::PutClientValue(SSHPacket* packet, VReportMessageParams* error)
{
    m_dh.reset(new DiffieHellmanImpl(m_p.get(), m_pLength, m_g.get(), m_gLength));
    m_e.reset(new unsigned char[m_pLength + 1]);
    m_eLength = 0;
    unsigned length = 0;
    bool ok = m_dh->GenerateKeyPair(m_e.get(), &length, m_pLength + 1, error);
    m_eLength = length;
    if (ok) {
        packet->PutMpintBytes(m_e.get(), (int32_t)m_eLength);
        m_firstMessageSent = true;
    }
    return ok;
}

// The caller holds m_lock. The hash input is assembled before f has been checked and is simply
// discarded when Agree refuses f.
bool DiffieHellmanGroup1::AgreeWithServerValue(const SSHPacket* hostKeyBlob, const unsigned char* f, uint32_t fLength,
                                               VReportMessageParams* error)
{
    SSHPacket input(4096, true);
    PutHashPrefix(input, hostKeyBlob);
    PutGroupExchangeFields(input);
    input.PutMpintBytes(m_e.get(), (int32_t)m_eLength);
    input.PutMpintBytes(f, (int32_t)fLength);
    std::unique_ptr<unsigned char[]> agreed(new unsigned char[m_pLength + 1]);
    unsigned agreedLength = 0;
    bool ok = m_dh && m_dh->Agree(agreed.get(), &agreedLength, m_pLength + 1, f, fLength, error);
    if (ok) {
        SetSharedSecret(agreed.get(), agreedLength);
        WipeBytes(agreed.get(), m_pLength + 1);
    }
    // Dropped on success and failure alike, so a private key answers at most one reply; a second
    // one finds m_dh null and fails.
    m_dh.reset();
    return ok && FinishExchangeHash(input, error);
}

// The server's counterpart: it generates and agrees in one call, so the private key lives only in
// the local dh. The caller has already written the host key to the reply, f follows it here, and
// the signature is added afterwards.
bool DiffieHellmanGroup1::AgreeWithClientValue(const SSHPacket* hostKeyBlob, const unsigned char* e, uint32_t eLength,
                                               SSHPacket* reply, VReportMessageParams* error)
{
    DiffieHellmanImpl dh(m_p.get(), m_pLength, m_g.get(), m_gLength);
    std::unique_ptr<unsigned char[]> f(new unsigned char[m_pLength + 1]);
    std::unique_ptr<unsigned char[]> agreed(new unsigned char[m_pLength + 1]);
    unsigned fLength = 0, agreedLength = 0;
    // Generation must come first, as Agree fails without a private key.
    if (!dh.GenerateKeyPair(f.get(), &fLength, m_pLength + 1, error) ||
        !dh.Agree(agreed.get(), &agreedLength, m_pLength + 1, e, eLength, error))
        return false;
    SSHPacket input(4096, true);
    PutHashPrefix(input, hostKeyBlob);
    PutGroupExchangeFields(input);
    input.PutMpintBytes(e, (int32_t)eLength);
    input.PutMpintBytes(f.get(), (int32_t)fLength);
    reply->PutMpintBytes(f.get(), (int32_t)fLength);
    SetSharedSecret(agreed.get(), agreedLength);
    WipeBytes(agreed.get(), m_pLength + 1);
    return FinishExchangeHash(input, error);
}

const SSHBuffer* DiffieHellmanGroup1::GetExchangeHash()
{
    return m_exchangeHash;
}

void DiffieHellmanGroup1::HandleReply(SSHPacket* packet)
{
    Log("RECV : KEXDH_REPLY");
    {
        ScopedLock guard(m_lock);
        // Cleared before the packet is examined, so IsAwaitingDssReply turns false even for a
        // reply that is then rejected.
        m_firstMessageSent = false;
    }
    if (IsServerSide()) {
        Fail(kDisconnectProtocolError, kErrUnexpectedMessage, "SSH_MSG_KEXDH_REPLY");
        return;
    }
    SSHPacket blob;
    SSHPacketNoThrowGuard noThrow(*packet);
    std::unique_ptr<unsigned char[]> f(new unsigned char[m_pLength + 1]);
    uint32_t fLength = 0;
    // The host key blob precedes f in the message, so the reads cannot be swapped. The last
    // argument limits f to the length of p.
    if (!packet->GetStringAsPacket(blob) || !packet->GetStringInto(f.get(), fLength, m_pLength)) {
        FailMalformed(packet);
        return;
    }
    // Parsing is over, and VerifyHostKey sets its own guard on the packet.
    noThrow.Release();

    VReportMessageParams error;
    bool ok;
    {
        ScopedLock guard(m_lock);
        ok = AgreeWithServerValue(&blob, f.get(), fLength, &error);
    }
    if (!ok) {
        FailWith(kDisconnectByApplication, error);
        return;
    }
    VerifyHostKey(blob, packet);
}

// Checks that the server holds its host key: the signature must cover the exchange hash computed
// on this side. The reply has to stand at the signature, with the blob and the server's value
// already read.
void DiffieHellmanGroup1::VerifyHostKey(SSHPacket& blob, SSHPacket* reply)
{
    PublicKey* key = m_hostKey.get();
    if (!key) {
        Fail(kDisconnectHostKeyNotVerifiable, kErrHostKeyUnusable);
        return;
    }
    bool ok;
    {
        SSHPacketNoThrowGuard noThrowBlob(blob);
        SSHPacketNoThrowGuard noThrowReply(*reply);
        key->SetOptions(PeerCapabilities());
        ok = key->LoadBlob(blob) && key->BeginVerify() &&
             key->Update(m_exchangeHash->GetPointerAt(0), (uint32_t)m_exchangeHash->GetLength()) &&
             key->Verify(*reply);
    }
    if (!ok) {
        // One error code of the key is reported as a failed verification; other failures, such as
        // a blob that does not load, count as an unusable key.
        bool badSignature = key->GetLastError()->GetCode() == 0xE110006F;
        Fail(kDisconnectHostKeyNotVerifiable, badSignature ? kErrHostKeyFailedToVerify : kErrHostKeyUnusable);
        return;
    }
    // Unlike the server path, this one does not send NEWKEYS. It passes the key on, and
    // SendNewKeys and RejectHostKey serve the two possible outcomes.
    m_transport->KexComplete();
    m_transport->OnHostKeyReceived(key);
}

PrivateKey* DiffieHellmanGroup1::FindHostKey()
{
    return FindCachedKey(m_hostKeyAlgorithm.GetString());
}

// Needs the hash left by FinishExchangeHash and appends the signature as the reply's last field.
// On failure the key's own error text is added to the report.
bool DiffieHellmanGroup1::SignExchangeHash(PrivateKey* key, SSHPacket& reply, VReportMessageParams* error)
{
    key->SetOptions(PeerCapabilities());
    SSHPacketNoThrowGuard noThrow(reply);
    bool ok = key->BeginSignature() &&
              key->Update(m_exchangeHash->GetPointerAt(0), (uint32_t)m_exchangeHash->GetLength()) &&
              key->Sign(reply);
    if (!ok && error) {
        *error = MakeSshError(kErrHostKeyUnusable);
        error->AddTextArgument(key->GetLastError()->GetText());
    }
    return ok;
}

void DiffieHellmanGroup1::HandleInit(SSHPacket* packet)
{
    Log("RECV : KEXDH_INIT");
    if (!IsServerSide()) {
        Fail(kDisconnectProtocolError, kErrUnexpectedMessage, "SSH_MSG_KEXDH_INIT");
        return;
    }
    std::unique_ptr<unsigned char[]> e(new unsigned char[m_pLength + 1]);
    uint32_t eLength = 0;
    {
        SSHPacketNoThrowGuard noThrow(*packet);
        if (!packet->GetStringInto(e.get(), eLength, m_pLength)) {
            FailMalformed(packet);
            return;
        }
    }
    // From here on a return has to close the batch with EndBatch, on the failure paths as well.
    m_pump->BeginBatch();
    Log("SEND : KEXDH_REPLY");
    PrivateKey* key = FindHostKey();
    if (!key || !key->GetPublicKeyPart()) {
        Fail(kDisconnectByApplication, kErrHostKeyUnusable);
        m_pump->EndBatch();
        return;
    }
    VUnknownPointer<SSHPacket> reply(new SSHPacket(4096, false));
    reply->BeginMessage(m_replyMessage);
    SSHPacket* blob = key->GetPublicKeyPart()->GetBlob();
    reply->PutPacketAsString(*blob);

    VReportMessageParams error;
    bool ok;
    {
        ScopedLock guard(m_lock);
        // The short circuit keeps SignExchangeHash from running when no hash was made for this
        // exchange.
        ok = AgreeWithClientValue(blob, e.get(), eLength, reply, &error) && SignExchangeHash(key, *reply, &error);
    }
    if (!ok) {
        reply.Reset();
        FailWith(kDisconnectByApplication, error);
        m_pump->EndBatch();
        return;
    }
    // NEWKEYS comes last because the reply itself still travels under the old keys.
    m_transport->SendKexPacket(reply.Detach());
    m_transport->KexComplete();
    m_transport->SendNewKeys();
    m_pump->EndBatch();
}

// ---- Keys

bool DiffieHellmanGroup1::DeriveKey(SSHPacket& out, unsigned length, char letter, const SSHBuffer* sessionId)
{
    // Follows RFC 4253 section 7.2: the first block is HASH(K, H, letter, session id), and later
    // ones are HASH(K, H, the blocks so far). With SHA-1, 64 bytes take four rounds, reaching 20,
    // 40, 60 and then 64 with 4 bytes of the last digest. A zero length runs no round and
    // succeeds, provided the secret and the hash exist.
    out.SetLength(0);
    if (!out.ReserveExact((int32_t)length))
        return false;
    VUnknownPointer<IHasher> hasher(CreateHasher(m_hashName.GetString(), nullptr));
    if (!hasher)
        return false;
    ScopedLock guard(m_lock);
    if (!m_sharedSecret || !m_exchangeHash)
        return false;
    const unsigned char* k = m_sharedSecret->GetPointerAt(m_sharedSecret->GetReadPosition());
    uint32_t kLength = (uint32_t)m_sharedSecret->Remaining();
    // K is hashed as an mpint: this big-endian length, then the bytes from the read position that
    // SetSharedSecret chose.
    unsigned char prefix[4] = {(unsigned char)(kLength >> 24), (unsigned char)(kLength >> 16),
                               (unsigned char)(kLength >> 8), (unsigned char)kLength};
    SSHBuffer* h = m_exchangeHash;
    unsigned char digest[64];
    bool ok = true;
    bool first = true;
    while (ok && (unsigned)out.GetLength() < length) {
        ok = hasher->Update(prefix, 4, nullptr) && hasher->Update(k, kLength, nullptr) &&
             hasher->Update(h->ReadPointer(), (unsigned)h->Remaining(), nullptr);
        if (ok && first) {
            unsigned char c = (unsigned char)letter;
            ok = hasher->Update(&c, 1, nullptr) &&
                 (!sessionId || hasher->Update(const_cast<SSHBuffer*>(sessionId)->ReadPointer(),
                                               (unsigned)sessionId->Remaining(), nullptr));
        } else if (ok) {
            // out holds only whole digests at this point, since a shortened one fills it and ends
            // the loop.
            ok = hasher->Update(out.GetPointerAt(0), (unsigned)out.GetLength(), nullptr);
        }
        unsigned n = ok ? hasher->Final(digest, sizeof digest, nullptr) : 0;
        ok = n > 0;
        if (ok) {
            // The last digest is cut to what is still missing.
            unsigned take = length - (unsigned)out.GetLength();
            out.PutRawBytes(digest, (int32_t)(take < n ? take : n));
        }
        first = false;
    }
    // The buffer still holds raw key material from the last round.
    WipeBytes(digest, sizeof digest);
    return ok;
}

Cipher* DiffieHellmanGroup1::CreateCipherFor(const char* name, const SSHBuffer* sessionId, bool send)
{
    Cipher* cipher = CreateCipher(name);
    if (!cipher)
        return nullptr;
    bool server = IsServerSide();
    // Client to server is A/C, server to client B/D.
    bool clientToServer = send != server;
    SSHPacket iv(0, true), key(0, true);
    bool ok = DeriveKey(iv, cipher->GetIVSize(), clientToServer ? 'A' : 'B', sessionId) &&
              DeriveKey(key, cipher->GetKeySize(), clientToServer ? 'C' : 'D', sessionId);
    if (ok)
        ok = send ? cipher->InitEncrypt(iv.GetPointerAt(0), key.GetPointerAt(0))
                  : cipher->InitDecrypt(iv.GetPointerAt(0), key.GetPointerAt(0));
    (void)ok;  // a failed initialisation leaves the cipher's own error
    return cipher;
}

Cipher* DiffieHellmanGroup1::CreateSendCipher(const char* name, const SSHBuffer* sessionId)
{
    return CreateCipherFor(name, sessionId, true);
}

Cipher* DiffieHellmanGroup1::CreateReceiveCipher(const char* name, const SSHBuffer* sessionId)
{
    return CreateCipherFor(name, sessionId, false);
}

Mac* DiffieHellmanGroup1::CreateMacFor(const char* name, const SSHBuffer* sessionId, bool send)
{
    Mac* mac = CreateMac(name, send ? 0 : 1);
    if (!mac)
        return nullptr;
    // Applied before the key length is read, so that any effect on the length counts in the
    // derivation.
    mac->ApplyRemoteCapabilities(PeerCapabilities());
    bool clientToServer = send != IsServerSide();
    SSHPacket key(0, true);
    unsigned length = mac->GetKeyLength();
    // A MAC without a key gets an explicit empty one and needs no derivation.
    if (length == 0) {
        mac->SetKeyWithLength(nullptr, 0);
        return mac;
    }
    // The letters follow the cipher's scheme: E from client to server, F the other way.
    if (DeriveKey(key, length, clientToServer ? 'E' : 'F', sessionId))
        mac->SetKey(key.GetPointerAt(0));
    return mac;
}

Mac* DiffieHellmanGroup1::CreateSendMac(const char* name, const SSHBuffer* sessionId)
{
    return CreateMacFor(name, sessionId, true);
}

Mac* DiffieHellmanGroup1::CreateReceiveMac(const char* name, const SSHBuffer* sessionId)
{
    return CreateMacFor(name, sessionId, false);
}

void DiffieHellmanGroup1::SendNewKeys()
{
    if (m_transport)
        m_transport->SendNewKeys();
}

void DiffieHellmanGroup1::RejectHostKey()
{
    Fail(kDisconnectHostKeyNotVerifiable, kErrUserRejectedHostKey);
}

// True from the moment the client's value is written until a reply arrives, and only when the host
// key algorithm is ssh-dss, compared without regard to case.
bool DiffieHellmanGroup1::IsAwaitingDssReply()
{
    ScopedLock guard(m_lock);
    return m_firstMessageSent && m_hostKeyAlgorithm.CompareNoCase("ssh-dss") == 0;
}

}  // namespace SSH2
