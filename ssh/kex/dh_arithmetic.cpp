/*
 * Wraps the Crypto++ key agreement classes in two small state objects. GenerateKeyPair draws a
 * private key from the shared random source, keeps it in the object and writes the public value;
 * Agree later combines that key with the peer's value, so it fails while no key has been
 * generated. Both methods zero *outLength on entry and set it only on success, and they turn
 * Crypto++ exceptions into a false return with an error record. The objects take no locks, so
 * callers must serialize the calls.
 */
#include "ssh/kex/dh_arithmetic.h"

#include <cryptopp/asn.h>
#include <cryptopp/dh.h>
#include <cryptopp/eccrypto.h>
#include <cryptopp/ecp.h>
#include <cryptopp/integer.h>
#include <cryptopp/oids.h>

#include <cstring>

#include "config/crypto/random_source.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/transport_errors.h"

namespace SSH2 {

namespace {

// Put into internal errors next to the source line, so that a report tells which check failed.
const char kDhSource[] = "cryptopp/DiffieHellmanImpl";
const char kEcdhSource[] = "cryptopp/EllipticCurveDiffieHellmanImpl";

// errors may be null; the caller then learns of the failure only from the false return.
void SetError(VReportMessageParams* errors, uint32_t code)
{
    if (errors)
        *errors = MakeSshError(code);
}

void SetInternalError(VReportMessageParams* errors, const char* source, int line)
{
    if (!errors)
        return;
    *errors = MakeSshError(kErrKeyExchangeUnexpected);
    errors->AddArgument(source);
    errors->AddFormattedArgument("%1!d!", (uint32_t)line);
}

void SetException(VReportMessageParams* errors, const char* what)
{
    if (errors)
        SetCryptoError(*errors, what);
}

}  // namespace

struct DiffieHellmanImpl::Numbers {
    CryptoPP::Integer p, g;  // Integer blocks are zeroed when freed
    CryptoPP::SecByteBlock privateKey;
};

DiffieHellmanImpl::DiffieHellmanImpl(const unsigned char* p, unsigned pLength, const unsigned char* g,
                                     unsigned gLength)
    : m_numbers(new Numbers), m_pLength(0), m_valid(false)
{
    try {
        m_numbers->p.Decode(p, pLength);
        m_numbers->g.Decode(g, gLength);
        // ByteCount ignores leading zeros, so a p given as 00 and 128 more bytes has length 128.
        // This length, not pLength, governs the capacity tests and the padding.
        m_pLength = m_numbers->p.ByteCount();
        // Means only that p is non-zero. A decoding failure leaves m_valid false instead of
        // throwing out of the constructor.
        m_valid = m_pLength > 0;
    } catch (const CryptoPP::Exception&) {
        m_numbers->p = CryptoPP::Integer::Zero();
        m_numbers->g = CryptoPP::Integer::Zero();
    }
}

// Defined here because unique_ptr can delete Numbers only where that type is complete.
DiffieHellmanImpl::~DiffieHellmanImpl() = default;

bool DiffieHellmanImpl::GenerateKeyPair(unsigned char* out, unsigned* outLength, unsigned capacity,
                                        VReportMessageParams* errors)
{
    *outLength = 0;
    if (capacity < m_pLength) {
        SetError(errors, kErrKexBufferTooSmall);
        return false;
    }
    VUnknownPointer<IRandomSource> source(GetSharedRandomSource());
    if (!source) {
        SetError(errors, kErrRandomSourceFailed);
        return false;
    }
    bool ok = false;
    try {
        // For a safe prime p = 2q + 1, so p = 23 gives q = 11.
        CryptoPP::Integer q = (m_numbers->p - 1) >> 1;
        CryptoPP::DH dh(m_numbers->p, q, m_numbers->g);
        // Replaces the key of an earlier call, so Agree belongs to the public value written last.
        m_numbers->privateKey.CleanNew(dh.PrivateKeyLength());
        CryptoPP::SecByteBlock publicKey(dh.PublicKeyLength());
        dh.GenerateKeyPair(*GetCryptoRandomGenerator(source), m_numbers->privateKey, publicKey);
        if (publicKey.size() > capacity) {
            SetError(errors, kErrKexBufferTooSmall);
        } else {
            memcpy(out, publicKey.data(), publicKey.size());
            *outLength = (unsigned)publicKey.size();
            ok = true;
        }
    } catch (const CryptoPP::Exception& e) {
        SetException(errors, e.what());
    }
    return ok;
}

bool DiffieHellmanImpl::Agree(unsigned char* out, unsigned* outLength, unsigned capacity,
                              const unsigned char* peer, unsigned peerLength, VReportMessageParams* errors)
{
    *outLength = 0;
    // The padded buffer below has m_pLength bytes, so a longer value is refused even when the
    // excess is leading zeros.
    if (peerLength > m_pLength) {
        SetInternalError(errors, kDhSource, __LINE__);
        return false;
    }
    if (capacity < m_pLength) {
        SetError(errors, kErrKexBufferTooSmall);
        return false;
    }
    if (m_numbers->privateKey.empty()) {
        SetInternalError(errors, kDhSource, __LINE__);
        return false;
    }
    try {
        CryptoPP::Integer y(peer, peerLength);
        // With p = 23 this admits 2 to 21. The values 1 and 22 have only 1 and 22 as powers,
        // whatever the private key is.
        if (y <= CryptoPP::Integer::One() || y >= m_numbers->p - 1) {
            SetInternalError(errors, kDhSource, __LINE__);
            return false;
        }
        CryptoPP::Integer q = (m_numbers->p - 1) >> 1;
        CryptoPP::DH dh(m_numbers->p, q, m_numbers->g);
        CryptoPP::SecByteBlock padded(m_pLength);
        // The library reads a fixed number of bytes through the pointer, so a short y needs
        // leading zeros: 127 bytes under a 128-byte p gain one 00.
        y.Encode(padded, padded.size());
        CryptoPP::SecByteBlock agreed(dh.AgreedValueLength());
        // The range test above is the check: group-exchange generators need
        // not lie in the order-q subgroup the library's validation expects.
        if (!dh.Agree(agreed, m_numbers->privateKey, padded, false) || agreed.size() > capacity) {
            SetInternalError(errors, kDhSource, __LINE__);
            return false;
        }
        // Leading zeros of the agreed value are kept; turning it into an mpint is left to the
        // caller.
        memcpy(out, agreed.data(), agreed.size());
        *outLength = (unsigned)agreed.size();
        return true;
    } catch (const CryptoPP::Exception& e) {
        SetException(errors, e.what());
        return false;
    }
}

struct EllipticCurveDiffieHellmanImpl::Domain {
    explicit Domain(const CryptoPP::OID& curve) : ecdh(curve) {}
    CryptoPP::ECDH<CryptoPP::ECP>::Domain ecdh;
    CryptoPP::SecByteBlock privateKey;
};

namespace {

CryptoPP::OID CurveForBits(int bits)
{
    if (bits == 256)
        return CryptoPP::ASN1::secp256r1();
    if (bits == 384)
        return CryptoPP::ASN1::secp384r1();
    return CryptoPP::ASN1::secp521r1();
}

}  // namespace

EllipticCurveDiffieHellmanImpl::EllipticCurveDiffieHellmanImpl(int curveBits)
    : m_domain(new Domain(CurveForBits(curveBits)))
{
}

EllipticCurveDiffieHellmanImpl::~EllipticCurveDiffieHellmanImpl() = default;

// One format byte and two coordinates: 65, 97 or 133 bytes for 256, 384 and 521 bits. P-521
// coordinates take 66 bytes each.
unsigned EllipticCurveDiffieHellmanImpl::GetPublicKeyLength() const
{
    return m_domain->ecdh.PublicKeyLength();
}

// One coordinate: 32, 48 or 66 bytes.
unsigned EllipticCurveDiffieHellmanImpl::GetAgreedValueLength() const
{
    return m_domain->ecdh.AgreedValueLength();
}

bool EllipticCurveDiffieHellmanImpl::GenerateKeyPair(unsigned char* out, unsigned* outLength,
                                                     unsigned capacity, VReportMessageParams* errors)
{
    *outLength = 0;
    unsigned publicLength = GetPublicKeyLength();
    if (capacity < publicLength) {
        SetError(errors, kErrKexBufferTooSmall);
        return false;
    }
    VUnknownPointer<IRandomSource> source(GetSharedRandomSource());
    if (!source) {
        SetError(errors, kErrRandomSourceFailed);
        return false;
    }
    bool ok = false;
    try {
        m_domain->privateKey.CleanNew(m_domain->ecdh.PrivateKeyLength());
        // The library writes straight into out and knows nothing of capacity, which is why the
        // size is tested before this.
        m_domain->ecdh.GenerateKeyPair(*GetCryptoRandomGenerator(source), m_domain->privateKey, out);
        *outLength = publicLength;
        ok = true;
    } catch (const CryptoPP::Exception& e) {
        SetException(errors, e.what());
    }
    return ok;
}

bool EllipticCurveDiffieHellmanImpl::Agree(unsigned char* out, unsigned* outLength, unsigned capacity,
                                           const unsigned char* peer, unsigned peerLength,
                                           VReportMessageParams* errors)
{
    *outLength = 0;
    unsigned agreedLength = GetAgreedValueLength();
    if (capacity < agreedLength) {
        SetError(errors, kErrKexBufferTooSmall);
        return false;
    }
    // Length and first byte together admit only the uncompressed form. The length is compared
    // first so that peer[0] is not read from an empty value.
    if (m_domain->privateKey.empty() || peerLength != GetPublicKeyLength() || peer[0] != 0x04) {
        SetInternalError(errors, kEcdhSource, __LINE__);
        return false;
    }
    try {
        // Validation of the peer's point: on the curve, not the identity.
        if (!m_domain->ecdh.Agree(out, m_domain->privateKey, peer, true)) {
            // A rejected point comes back as false, not as an exception, so it needs its own error
            // here.
            SetInternalError(errors, kEcdhSource, __LINE__);
            return false;
        }
        *outLength = agreedLength;
        return true;
    } catch (const CryptoPP::Exception& e) {
        SetException(errors, e.what());
        return false;
    }
}

}  // namespace SSH2
