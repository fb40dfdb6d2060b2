// Elliptic-curve Diffie-Hellman key exchange on the NIST prime curves
// (RFC 5656 section 4): public values are uncompressed points carried as
// strings, the shared secret is the X coordinate of the agreed point.
#pragma once

#include "ssh/kex/kex_framework.h"

namespace SSH2 {

class EllipticCurveDiffieHellmanImpl;

class EllipticCurveDiffieHellman : public DiffieHellmanGroup1 {
public:
    // 256, 384 or 521.
    explicit EllipticCurveDiffieHellman(int curveBits);
    ~EllipticCurveDiffieHellman() override;

    unsigned GetPointCapacity() const { return m_pointCapacity; }
    unsigned GetSecretCapacity() const { return m_secretCapacity; }

protected:
    void SetGroup() override {}
    void SendFirstMessage() override;
    void HandleReply(SSHPacket* packet) override;
    void HandleInit(SSHPacket* packet) override;

private:
    // V_C, V_S, I_C, I_S, K_S, Q_C, Q_S, then K and H; false with `error`.
    bool ComputeHash(const SSHPacket* hostKeyBlob, const unsigned char* clientPoint, unsigned clientLength,
                     const unsigned char* serverPoint, unsigned serverLength, const unsigned char* peerPoint,
                     unsigned peerLength, VReportMessageParams* error);

    int m_curveBits;
    unsigned m_pointCapacity;
    unsigned m_secretCapacity;
    EllipticCurveDiffieHellmanImpl* m_ecdh;
    unsigned char* m_ownPoint;
    unsigned m_ownPointLength;
};

// "ecdh-sha2-nistp256" and "ecdh-sha2-nistp384" by name, nistp521 for any
// other.
IKexMethod* CreateEllipticCurveDiffieHellman(IKexTransport* transport, const char* name);

}  // namespace SSH2
