/*
 * Runs the elliptic-curve exchange for either side on top of the common method, which supplies
 * Start, message dispatch, the hash prefix, signing and key derivation. A client sends its point
 * in SendFirstMessage and finishes in HandleReply; a server does its whole part in HandleInit.
 * Both go through ComputeHash, which needs a generated key in m_ecdh and leaves the shared secret
 * and exchange hash in the base object. The handlers use m_ecdh under m_lock and drop it after the
 * agreement, so a private key serves one exchange.
 */
#include "ssh/kex/kex_ecdh.h"

#include <cstring>
#include <memory>

#include "foundation/runtime/scoped_lock.h"
#include "ssh/kex/dh_arithmetic.h"
#include "ssh/keys/key_model.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/transport_errors.h"
#include "foundation/base/wipe.h"

namespace SSH2 {

// One factory serves three registered names, so the name has to select the curve. A null name
// gives 521 as well.
IKexMethod* CreateEllipticCurveDiffieHellman(IKexTransport* transport, const char* name)
{
    int bits = 521;
    if (name && !strcmp(name, "ecdh-sha2-nistp256"))
        bits = 256;
    else if (name && !strcmp(name, "ecdh-sha2-nistp384"))
        bits = 384;
    EllipticCurveDiffieHellman* method = new EllipticCurveDiffieHellman(bits);
    method->SetTransport(transport);
    return method;
}

// The capacities are upper bounds. Division rounds down, so 521 / 8 is 65: the point gets 134
// bytes for 133 needed, the secret exactly 66. For 256 bits they are 68 for 65 and 33 for 32.
EllipticCurveDiffieHellman::EllipticCurveDiffieHellman(int curveBits)
    : m_curveBits(curveBits),
      m_pointCapacity(curveBits / 8 * 2 + 4),
      m_secretCapacity(curveBits / 8 + 1),
      m_ecdh(nullptr),
      m_ownPoint(nullptr),
      m_ownPointLength(0)
{
    // Replaces the base class's sha1. The name selects the hash for both the exchange hash and the
    // key derivation.
    m_hashName = curveBits == 256 ? "sha256" : curveBits == 384 ? "sha384" : "sha512";
}

EllipticCurveDiffieHellman::~EllipticCurveDiffieHellman()
{
    delete m_ecdh;
    delete[] m_ownPoint;
}

void EllipticCurveDiffieHellman::SendFirstMessage()
{
    Log("SEND : SSH_MSG_KEX_ECDH_INIT");
    VUnknownPointer<SSHPacket> packet(new SSHPacket((int32_t)m_pointCapacity + 16, false));
    packet->BeginMessage(30);
    VReportMessageParams error;
    bool ok;
    {
        ScopedLock guard(m_lock);
        // A repeated start discards the earlier key and point. The new point stays in m_ownPoint
        // because HandleReply has to hash the same bytes.
        delete m_ecdh;
        m_ecdh = new EllipticCurveDiffieHellmanImpl(m_curveBits);
        delete[] m_ownPoint;
        m_ownPoint = new unsigned char[m_pointCapacity];
        ok = m_ecdh->GenerateKeyPair(m_ownPoint, &m_ownPointLength, m_pointCapacity, &error);
        if (ok) {
            packet->PutStringBytes(m_ownPoint, (int32_t)m_ownPointLength);
            m_firstMessageSent = true;
        }
    }
    // The lock is released by now, so the transport and the pump are not called with it held.
    if (!ok) {
        packet.Reset();
        FailWith(kDisconnectByApplication, error);
        return;
    }
    m_transport->SendKexPacket(packet.Detach());
}

// The caller holds m_lock. Both ends hash the client's point before the server's; peerPoint
// repeats whichever of the two came from the other end.
bool EllipticCurveDiffieHellman::ComputeHash(const SSHPacket* hostKeyBlob, const unsigned char* clientPoint,
                                             unsigned clientLength, const unsigned char* serverPoint,
                                             unsigned serverLength, const unsigned char* peerPoint,
                                             unsigned peerLength, VReportMessageParams* error)
{
    SSHPacket input(4096, true);
    PutHashPrefix(input, hostKeyBlob);
    input.PutStringBytes(clientPoint, (int32_t)clientLength);
    input.PutStringBytes(serverPoint, (int32_t)serverLength);
    std::unique_ptr<unsigned char[]> agreed(new unsigned char[m_secretCapacity + 1]);
    unsigned agreedLength = 0;
    bool ok = m_ecdh->Agree(agreed.get(), &agreedLength, m_secretCapacity + 1, peerPoint, peerLength, error);
    if (!ok)
        return false;
    // Must come before FinishExchangeHash, which appends the stored secret to the input.
    SetSharedSecret(agreed.get(), agreedLength);
    WipeBytes(agreed.get(), m_secretCapacity + 1);
    return FinishExchangeHash(input, error);
}

void EllipticCurveDiffieHellman::HandleReply(SSHPacket* packet)
{
    Log("RECV : SSH_MSG_KEX_ECDH_REPLY");
    {
        ScopedLock guard(m_lock);
        m_firstMessageSent = false;
    }
    if (IsServerSide()) {
        Fail(kDisconnectProtocolError, kErrUnexpectedMessage, "SSH_MSG_KEX_ECDH_REPLY");
        return;
    }
    SSHPacket blob;
    {
        SSHPacketNoThrowGuard noThrow(*packet);
        if (!packet->GetStringAsPacket(blob)) {
            FailMalformed(packet);
            return;
        }
    }
    std::unique_ptr<unsigned char[]> serverPoint(new unsigned char[m_pointCapacity]);
    uint32_t serverLength = 0;
    VReportMessageParams error;
    bool ok;
    {
        SSHPacketNoThrowGuard noThrow(*packet);
        ok = packet->GetStringBounded(serverPoint.get(), serverLength, m_pointCapacity);
    }
    if (ok) {
        ScopedLock guard(m_lock);
        // m_ecdh is null before a first message and after a handled reply, so a repeated reply
        // fails here.
        ok = m_ecdh && ComputeHash(&blob, m_ownPoint, m_ownPointLength, serverPoint.get(), serverLength,
                                   serverPoint.get(), serverLength, &error);
        delete m_ecdh;
        m_ecdh = nullptr;
    }
    if (!ok) {
        FailWith(kDisconnectByApplication, error);
        return;
    }
    // The blob and the point have been read, which leaves the packet at the signature.
    VerifyHostKey(blob, packet);
}

void EllipticCurveDiffieHellman::HandleInit(SSHPacket* packet)
{
    Log("RECV : KEX_ECDH_INIT");
    std::unique_ptr<unsigned char[]> clientPoint(new unsigned char[m_pointCapacity]);
    uint32_t clientLength = 0;
    bool ok = IsServerSide();
    if (ok) {
        SSHPacketNoThrowGuard noThrow(*packet);
        ok = packet->GetStringBounded(clientPoint.get(), clientLength, m_pointCapacity);
    }
    if (!ok) {
        Fail(kDisconnectProtocolError, kErrUnexpectedMessage, "SSH_MSG_KEX_ECDH_INIT");
        return;
    }
    // Every return below has to be preceded by EndBatch.
    m_pump->BeginBatch();
    Log("SEND : KEX_ECDH_REPLY");
    PrivateKey* key = FindHostKey();
    if (!key || !key->GetPublicKeyPart()) {
        Fail(kDisconnectByApplication, kErrHostKeyUnusable);
        m_pump->EndBatch();
        return;
    }
    VUnknownPointer<SSHPacket> reply(new SSHPacket(4096, false));
    reply->BeginMessage(31);
    SSHPacket* blob = key->GetPublicKeyPart()->GetBlob();
    reply->PutPacketAsString(*blob);
    VReportMessageParams error;
    {
        ScopedLock guard(m_lock);
        delete m_ecdh;
        m_ecdh = new EllipticCurveDiffieHellmanImpl(m_curveBits);
        delete[] m_ownPoint;
        m_ownPoint = new unsigned char[m_pointCapacity];
        ok = m_ecdh->GenerateKeyPair(m_ownPoint, &m_ownPointLength, m_pointCapacity, &error);
        if (ok) {
            reply->PutStringBytes(m_ownPoint, (int32_t)m_ownPointLength);
            // The order matters: ComputeHash sets the exchange hash, then SignExchangeHash signs
            // it and appends the signature behind the host key and the server's point.
            ok = ComputeHash(blob, clientPoint.get(), clientLength, m_ownPoint, m_ownPointLength,
                             clientPoint.get(), clientLength, &error) &&
                 SignExchangeHash(key, *reply, &error);
        }
        delete m_ecdh;
        m_ecdh = nullptr;
    }
    if (!ok) {
        reply.Reset();
        FailWith(kDisconnectByApplication, error);
        m_pump->EndBatch();
        return;
    }
    // The reply must go out before NEWKEYS, because whatever follows NEWKEYS is protected with the
    // new keys.
    m_transport->SendKexPacket(reply.Detach());
    m_transport->KexComplete();
    m_transport->SendNewKeys();
    m_pump->EndBatch();
}

}  // namespace SSH2
