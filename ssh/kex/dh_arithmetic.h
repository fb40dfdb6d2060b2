// Diffie-Hellman over a safe-prime group and elliptic-curve Diffie-Hellman
// over the NIST prime curves, in big-endian byte strings. Each state holds
// one ephemeral private key between generating its own public value and
// agreeing with the peer's. Failures go to the caller's error record.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/reports/report_message.h"

namespace SSH2 {

class DiffieHellmanImpl {
public:
    // p and g as big-endian magnitudes; the subgroup order is (p-1)/2.
    DiffieHellmanImpl(const unsigned char* p, unsigned pLength, const unsigned char* g, unsigned gLength);
    ~DiffieHellmanImpl();
    DiffieHellmanImpl(const DiffieHellmanImpl&) = delete;
    DiffieHellmanImpl& operator=(const DiffieHellmanImpl&) = delete;

    // Writes g^x mod p, left-padded to the length of p.
    bool GenerateKeyPair(unsigned char* out, unsigned* outLength, unsigned capacity,
                         VReportMessageParams* errors);
    // Writes y^x mod p, left-padded to the length of p. y must lie strictly
    // between 1 and p-1: the two ends give away the shared value.
    bool Agree(unsigned char* out, unsigned* outLength, unsigned capacity, const unsigned char* peer,
               unsigned peerLength, VReportMessageParams* errors);

    unsigned GetPublicKeyLength() const { return m_pLength; }
    bool IsValid() const { return m_valid; }

private:
    // The group and the private key, which is zeroed when freed.
    struct Numbers;
    std::unique_ptr<Numbers> m_numbers;
    unsigned m_pLength;
    bool m_valid;
};

class EllipticCurveDiffieHellmanImpl {
public:
    // 256, 384 or 521 (any other size is nistp521).
    explicit EllipticCurveDiffieHellmanImpl(int curveBits);
    ~EllipticCurveDiffieHellmanImpl();
    EllipticCurveDiffieHellmanImpl(const EllipticCurveDiffieHellmanImpl&) = delete;
    EllipticCurveDiffieHellmanImpl& operator=(const EllipticCurveDiffieHellmanImpl&) = delete;

    // Writes the uncompressed point 04 || X || Y.
    bool GenerateKeyPair(unsigned char* out, unsigned* outLength, unsigned capacity,
                         VReportMessageParams* errors);
    // The peer point must be an uncompressed point on the curve; writes the
    // X coordinate of the shared point.
    bool Agree(unsigned char* out, unsigned* outLength, unsigned capacity, const unsigned char* peer,
               unsigned peerLength, VReportMessageParams* errors);

    unsigned GetPublicKeyLength() const;
    unsigned GetAgreedValueLength() const;

private:
    // The curve and the private key, which is zeroed when freed.
    struct Domain;
    std::unique_ptr<Domain> m_domain;
};

}  // namespace SSH2
