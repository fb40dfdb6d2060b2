/*
 * Implements ECDSA keys on three NIST curves, with the curve picked by the size given to the
 * constructor. Public loaders end in SetPoint, which decodes and checks the point and has Build
 * write the blob; private loaders end in SetPrivateNumber, with the public half kept beside it in
 * m_public. The verifier and signer are made only by BeginVerify and BeginSignature, so these must
 * come before Update, Verify and Sign. Many methods refuse to work while m_error holds a code, and
 * the two Begin methods clear it. The library deals in r and s as two fixed-width halves, and
 * Verify and Sign convert between that and the SSH layouts.
 */
#include "ssh/keys/ecdsa_key.h"

#include <crypto++/eccrypto.h>
#include <crypto++/oids.h>
#include <crypto++/osrng.h>
#include <crypto++/sha.h>

#include <cstring>

#include "ssh/keys/der_codec.h"
#include "ssh/keys/key_crypto.h"
#include "ssh/keys/key_errors.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

namespace {

// The last column is the width of one coordinate in whole bytes: 521 bits need (521 + 7) / 8 = 66.
// Verify and Sign size their buffers from it.
const EcdsaCurve kCurves[] = {
    {256, "ecdsa-sha2-nistp256", "nistp256", "1.2.840.10045.3.1.7", 32},
    {384, "ecdsa-sha2-nistp384", "nistp384", "1.3.132.0.34", 48},
    {521, "ecdsa-sha2-nistp521", "nistp521", "1.3.132.0.35", 66},
};

// Upper limit, in bytes, for the private number and the public point taken from a DER file.
const uint32_t kMaxDerString = 1024;

typedef CryptoPP::DL_PublicKey_EC<CryptoPP::ECP> EcPublicKey;
typedef CryptoPP::DL_PrivateKey_EC<CryptoPP::ECP> EcPrivateKey;

// Any size other than 256 and 384 yields the 521-bit curve, so an unsupported size has to be
// refused beforehand. SetPoint and Generate do this with FindEcdsaCurve.
CryptoPP::OID CurveOid(int size)
{
    switch (size) {
    case 256: return CryptoPP::ASN1::secp256r1();
    case 384: return CryptoPP::ASN1::secp384r1();
    default: return CryptoPP::ASN1::secp521r1();
    }
}

// Answers for the whole table and not for one key's size. LoadOwnFormat, which needs the exact
// name, compares with m_name itself.
bool IsCurveName(const VString& name)
{
    for (const EcdsaCurve& curve : kCurves)
        if (name == curve.name)
            return true;
    return false;
}

bool IsCurveIdentifier(const VString& identifier)
{
    for (const EcdsaCurve& curve : kCurves)
        if (identifier == curve.identifier)
            return true;
    return false;
}

// Each hash gives a different library type. Returning the common base lets one member hold any of
// them; the caller owns the result.
template <class Hash>
CryptoPP::PK_Verifier* NewVerifier(const EcPublicKey& key)
{
    return new typename CryptoPP::ECDSA<CryptoPP::ECP, Hash>::Verifier(key);
}

template <class Hash>
CryptoPP::PK_Signer* NewSigner(const EcPrivateKey& key)
{
    return new typename CryptoPP::ECDSA<CryptoPP::ECP, Hash>::Signer(key);
}

// The hash goes with the curve size, as RFC 5656 requires for SSH: SHA-256, SHA-384 and, for 521
// bits, SHA-512. Null for another size; otherwise the caller owns the object.
CryptoPP::PK_Verifier* VerifierForSize(int size, const EcPublicKey& key)
{
    switch (size) {
    case 256: return NewVerifier<CryptoPP::SHA256>(key);
    case 384: return NewVerifier<CryptoPP::SHA384>(key);
    case 521: return NewVerifier<CryptoPP::SHA512>(key);
    default: return nullptr;
    }
}

// The pairs of size and hash must stay the same as in VerifierForSize, or this code would not
// verify its own signatures.
CryptoPP::PK_Signer* SignerForSize(int size, const EcPrivateKey& key)
{
    switch (size) {
    case 256: return NewSigner<CryptoPP::SHA256>(key);
    case 384: return NewSigner<CryptoPP::SHA384>(key);
    case 521: return NewSigner<CryptoPP::SHA512>(key);
    default: return nullptr;
    }
}

// An unsigned string: leading zero bytes dropped, the rest right-aligned in
// `width` bytes.
bool PutFixedWidth(unsigned char* out, size_t width, const unsigned char* bytes, uint32_t length)
{
    // An mpint has a leading zero when its top bit is set, so for width 32 a 33-byte value 00 80
    // ... becomes 32 bytes. A 31-byte value gets one zero in front, and an all-zero value ends
    // with length 0 and fills the field with zeros.
    while (length > 0 && *bytes == 0) {
        bytes++;
        length--;
    }
    // Must come before the subtraction below, which is unsigned and would wrap around to a huge
    // count.
    if (length > width)
        return false;
    memset(out, 0, width - length);
    memcpy(out + (width - length), bytes, length);
    return true;
}

}  // namespace

// Also serves as the test for a supported size. The result points into the static table, so it
// stays valid and must not be freed.
const EcdsaCurve* FindEcdsaCurve(int size)
{
    for (const EcdsaCurve& curve : kCurves)
        if (curve.size == size)
            return &curve;
    return nullptr;
}

// SetPoint fills only the key. The verifier and accumulator stay null until BeginVerify, and
// Verify tests for that.
struct ECDSAPublicKey::Crypto {
    EcPublicKey key;
    std::unique_ptr<CryptoPP::PK_Verifier> verifier;
    std::unique_ptr<CryptoPP::PK_MessageAccumulator> accumulator;
};

// Likewise, SetPrivateNumber fills only the key, and BeginSignature adds the other two.
struct ECDSAPrivateKey::Crypto {
    EcPrivateKey key;
    std::unique_ptr<CryptoPP::PK_Signer> signer;
    std::unique_ptr<CryptoPP::PK_MessageAccumulator> accumulator;
};

// ---- Public key

ECDSAPublicKey::ECDSAPublicKey(int size) : m_size(size)
{
    // An unsupported size leaves the names unset and reports nothing here; SetPoint refuses such a
    // key later.
    const EcdsaCurve* curve = FindEcdsaCurve(size);
    if (curve) {
        m_name = curve->name;
        m_identifier = curve->identifier;
    }
}

ECDSAPublicKey::~ECDSAPublicKey() {}

// For 256 bits this gives 2 * 32 + 41 = 105. The blob takes 23 bytes for the name, 12 for the
// identifier and 4 + 65 for the point, 104 in all.
int ECDSAPublicKey::GetBlobSizeHint()
{
    const EcdsaCurve* curve = FindEcdsaCurve(m_size);
    if (m_error.GetCode() != 0 || !curve)
        return 0;
    return 2 * curve->fieldBytes + 41;
}

// Takes any encoding DecodePoint understands, and stores the point again in uncompressed form.
// Blob and DER therefore look the same whichever encoding was loaded.
bool ECDSAPublicKey::SetPoint(const unsigned char* point, uint32_t length)
{
    if (!FindEcdsaCurve(m_size)) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    try {
        std::unique_ptr<Crypto> crypto(new Crypto);
        // The curve has to be set before GetCurve is used, since decoding depends on its field and
        // coefficients.
        crypto->key.AccessGroupParameters().Initialize(CurveOid(m_size));
        const CryptoPP::ECP& curve = crypto->key.GetGroupParameters().GetCurve();
        CryptoPP::ECP::Point q;
        if (!curve.DecodePoint(q, point, length))
            throw CryptoPP::InvalidArgument("ECDSA: the public point cannot be decoded");
        crypto->key.SetPublicElement(q);
        // NullRNG throws when random bytes are drawn from it. That works because the check at
        // level 0 draws none; a higher level may need a real generator.
        if (!crypto->key.Validate(CryptoPP::NullRNG(), 0))
            throw CryptoPP::CryptoMaterial::InvalidMaterial("ECDSA: the public key is not valid");
        // False asks for the uncompressed form: one marker byte and two coordinates, so 1 + 2 * 32
        // = 65 bytes for 256 bits.
        std::vector<unsigned char> encoded(curve.EncodedPointSize(false));
        curve.EncodePoint(encoded.data(), q, false);
        // The members change only after the point has passed, so a refused point leaves the former
        // point and m_crypto as they were.
        m_point = VString(reinterpret_cast<const char*>(encoded.data()), (int)encoded.size(), kStringNormal);
        m_crypto = std::move(crypto);
    } catch (const CryptoPP::Exception& e) {
        SetCryptoError(m_error, e.what());
        return false;
    }
    return Build();
}

// Only writes the blob. The names and m_point must be in place already, which is why SetPoint
// calls it last.
bool ECDSAPublicKey::Build()
{
    std::unique_ptr<SSHPacket> blob(new SSHPacket(GetBlobSizeHint(), false));
    SSHPacketNoThrowGuard guard(*blob);
    if (!blob->PutString(m_name) || !blob->PutString(m_identifier) || !blob->PutString(m_point)) {
        m_error = MakeInternalError("cryptopp/ECDSAPublicKey", 301);
        return false;
    }
    guard.Release();
    m_blob = std::move(blob);
    return true;
}

// Reads name, identifier and point. The position goes back to the start after the point has been
// read, so the packet can be read again.
bool ECDSAPublicKey::LoadBlob(SSHPacket& packet)
{
    if (m_error.GetCode() != 0)
        return false;
    SSHPacketNoThrowGuard guard(packet);
    VString name, identifier;
    if (!packet.GetString(name) || !IsCurveName(name) || !packet.GetString(identifier) ||
        !IsCurveIdentifier(identifier)) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    m_name = name;
    m_identifier = identifier;
    uint32_t n;
    const char* q;
    // q points into the packet's own memory and is not a copy, so the packet must outlive the
    // SetPoint call below.
    bool ok = packet.GetUInt32(n) && packet.GetBytesPointer(q, (int32_t)n);
    packet.SetReadPosition(0);
    // A length of 0x80000000 or more turns negative in the cast. It is refused here whatever
    // GetBytesPointer answered, because SetPoint would take it as a huge unsigned length.
    if (!ok || (int32_t)n < 0) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    return SetPoint(reinterpret_cast<const unsigned char*>(q), n);
}

// Expects the SEC1 layout: version 1, the private number as OCTET STRING, [0] with the curve's
// object identifier and [1] with the point as BIT STRING. SEC1 makes the last two optional, but
// here both must be present.
bool ECDSAPublicKey::LoadFromDer(DerStream& der)
{
    if (m_error.GetCode() != 0)
        return false;
    DerStream sequence, octets, oidElement, keyElement, bits;
    int tag;
    bool constructed;
    unsigned char tagClass;
    bool ok = der.ReadElement(sequence, tag, constructed, tagClass);
    // Rewound even on failure, because ECDSAPrivateKey::LoadFromDer parses the same stream again
    // afterwards.
    der.Rewind();
    uint32_t version = 0;
    VString oid;
    ok = ok && tag == DerStream::kTagSequence && constructed && sequence.ReadSmallInteger(version) &&
         version == 1 && sequence.ReadOctetString(octets) && octets.GetRemaining() <= kMaxDerString &&
         sequence.ReadElement(oidElement, tag, constructed, tagClass) && tag == 0 &&
         tagClass == DerStream::kClassContext && oidElement.ReadObjectIdText(oid) &&
         sequence.ReadElement(keyElement, tag, constructed, tagClass) && tag == 1 &&
         tagClass == DerStream::kClassContext && keyElement.ReadBitString(bits) &&
         bits.GetRemaining() <= kMaxDerString && bits.GetRemaining() > 0;
    if (!ok) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    const unsigned char* point = bits.GetPointer();
    uint32_t length = bits.GetRemaining();
    // ReadBitString leaves the unused-bits byte in front, and 0 means whole bytes. For 256 bits,
    // 66 bytes shrink to the 65 of the point. Reading point[0] is allowed because empty content
    // was refused above.
    if (point[0] == 0) {
        point++;
        length--;
    }
    return SetPoint(point, length);
}

// Compares the decoded coordinates and not the bytes that were loaded, so a compressed and an
// uncompressed encoding of one point are equal.
bool ECDSAPublicKey::Equals(PublicKey* other)
{
    if (m_error.GetCode() != 0 || !other)
        return false;
    ECDSAPublicKey* ec = other->AsECDSA();
    if (!ec)
        return false;
    if (ec == this)
        return true;
    if (!m_crypto || !ec->m_crypto)
        return false;
    const CryptoPP::ECP::Point& a = m_crypto->key.GetPublicElement();
    const CryptoPP::ECP::Point& b = ec->m_crypto->key.GetPublicElement();
    // The identity has no coordinates that mean anything, so x and y are compared only when
    // neither point is the identity.
    if (a.identity || b.identity)
        return a.identity && b.identity;
    return a.x == b.x && a.y == b.y;
}

// Clears the last error and starts over with a new verifier and accumulator, so data from a
// verification that was not finished is dropped.
bool ECDSAPublicKey::BeginVerify()
{
    m_error = VReportMessageParams();
    if (!m_crypto)
        return false;
    try {
        std::unique_ptr<CryptoPP::PK_Verifier> verifier(VerifierForSize(m_size, m_crypto->key));
        if (!verifier)
            return false;
        m_crypto->accumulator.reset(verifier->NewVerificationAccumulator());
        m_crypto->verifier = std::move(verifier);
    } catch (const CryptoPP::Exception& e) {
        SetCryptoError(m_error, e.what());
        return false;
    }
    return true;
}

bool ECDSAPublicKey::Update(const void* data, uint32_t length)
{
    return m_crypto && UpdateAccumulator(m_crypto->accumulator.get(), data, length, m_error);
}

// Needs BeginVerify first. The signature is a string holding the curve name and an inner string
// with r and s as mpints.
bool ECDSAPublicKey::Verify(SSHPacket& signature)
{
    if (m_error.GetCode() != 0)
        return false;
    const EcdsaCurve* curve = FindEcdsaCurve(m_size);
    if (!curve || !m_crypto || !m_crypto->verifier || !m_crypto->accumulator)
        return false;
    SSHPacketNoThrowGuard guard(signature);
    uint32_t outer, inner, rLength, sLength;
    VString name;
    const char* r;
    const char* s;
    const size_t width = (size_t)curve->fieldBytes;
    // The library wants r and s side by side, each at full width: 2 * 32 = 64 bytes for 256 bits
    // and 2 * 66 = 132 for 521.
    std::vector<unsigned char> rs(2 * width);
    // `outer` and `inner` are the length fields of the enclosing strings, read to get to what lies
    // behind them. r goes into the first half of the buffer and s into the second.
    if (!signature.GetUInt32(outer) || !signature.GetString(name) || !IsCurveName(name) ||
        !signature.GetUInt32(inner) || !signature.GetUInt32(rLength) ||
        !signature.GetBytesPointer(r, (int32_t)rLength) || !signature.GetUInt32(sLength) ||
        !signature.GetBytesPointer(s, (int32_t)sLength) ||
        !PutFixedWidth(rs.data(), width, reinterpret_cast<const unsigned char*>(r), rLength) ||
        !PutFixedWidth(rs.data() + width, width, reinterpret_cast<const unsigned char*>(s), sLength)) {
        m_error = MakeSshError(kErrSignatureMalformed);
        return false;
    }
    return VerifyAccumulated(*m_crypto->verifier, m_crypto->accumulator, rs.data(), rs.size(), m_error);
}

// ---- Private key

ECDSAPrivateKey::ECDSAPrivateKey(int size) : m_size(size)
{
    const EcdsaCurve* curve = FindEcdsaCurve(size);
    if (curve) {
        m_name = curve->name;
        m_identifier = curve->identifier;
    }
}

ECDSAPrivateKey::~ECDSAPrivateKey() {}

// Null when there is no public half or it is not an ECDSA key. GetDer and GetPrivateBlob need it
// for the point.
ECDSAPublicKey* ECDSAPrivateKey::OwnPublic()
{
    return m_public ? m_public->AsECDSA() : nullptr;
}

// For a 32-byte number this gives 72: 23 bytes for the name, 12 for the identifier, and 4 + 1 + 32
// for the mpint with a possible leading zero. SetPrivateNumber adds room for the random bytes on
// top.
int ECDSAPrivateKey::GetBlobSizeHint()
{
    if (m_error.GetCode() != 0)
        return 0;
    return IntegerLength(m_d) + 40;
}

// The common last step of Generate and the loaders. `bytes` is an unsigned big-endian number, so
// leading zeros do no harm.
bool ECDSAPrivateKey::SetPrivateNumber(const unsigned char* bytes, uint32_t length)
{
    try {
        ScopedRandom random;
        m_d.Decode(bytes, length);
        std::unique_ptr<Crypto> crypto(new Crypto);
        crypto->key.Initialize(CurveOid(m_size), m_d);
        // Refuses a number outside 1 to n - 1, where n is the order of the curve's base point.
        if (!crypto->key.Validate(random.Generator(), 0))
            throw CryptoPP::CryptoMaterial::InvalidMaterial("ECDSA: the private key is not valid");
        m_crypto = std::move(crypto);
    } catch (const CryptoPP::Exception& e) {
        SetCryptoError(m_error, e.what());
        return false;
    }
    // Name, identifier and number in the order LoadOwnFormat reads them, followed by random bytes
    // that it does not read.
    std::unique_ptr<SSHPacket> own(new SSHPacket(GetBlobSizeHint() + 32, true));
    SSHPacketNoThrowGuard guard(*own);
    if (!own->PutString(m_name) || !own->PutString(m_identifier) || !own->PutMpint(m_d) ||
        !own->PutRandomBytes(-1)) {
        m_error = MakeInternalError("cryptopp/ECDSAPrivateKey", 512);
        return false;
    }
    guard.Release();
    m_ownFormat = std::move(own);
    // Encodings cached for the former number must go, or GetDer and GetPrivateBlob would still
    // return them.
    m_der.reset();
    m_privateBlob.reset();
    return true;
}

// The size is fixed by the constructor, so `bits` must repeat it; anything else answers null. The
// progress sink is ignored, and the returned key stays owned by this object.
PublicKey* ECDSAPrivateKey::Generate(int bits, GenerationProgressSink*)
{
    if (m_error.GetCode() != 0 || !FindEcdsaCurve(bits) || bits != m_size)
        return nullptr;
    std::unique_ptr<ECDSAPublicKey> publicKey(new ECDSAPublicKey(bits));
    publicKey->SetOptions(GetOptions());
    std::vector<unsigned char> d, q;
    try {
        CryptoPP::AutoSeededRandomPool pool;
        // Mixes in 32 bytes from the operating system's non-blocking source before the private
        // number is drawn.
        pool.Reseed(false, 32);
        EcPrivateKey key;
        key.Initialize(pool, CurveOid(m_size));
        d = IntegerBytes(key.GetPrivateExponent());
        const CryptoPP::ECP& curve = key.GetGroupParameters().GetCurve();
        // The public point is the base point multiplied by the private number. It is encoded so
        // that it passes through the same SetPoint checks as a loaded one.
        CryptoPP::ECP::Point point = key.GetGroupParameters().ExponentiateBase(key.GetPrivateExponent());
        q.resize(curve.EncodedPointSize(false));
        curve.EncodePoint(q.data(), point, false);
    } catch (const CryptoPP::Exception& e) {
        SetCryptoError(m_error, e.what());
        return nullptr;
    }
    if (!publicKey->SetPoint(q.data(), (uint32_t)q.size())) {
        m_error = *publicKey->GetLastError();
        return nullptr;
    }
    bool ok = SetPrivateNumber(d.data(), (uint32_t)d.size());
    // The vector is a plain copy of the private number. It is wiped before the result is tested,
    // so a refusal by SetPrivateNumber does not leave it in memory.
    WipeBytes(d);
    if (!ok)
        return nullptr;
    // Set only when both halves have been accepted.
    m_public = std::move(publicKey);
    return m_public.get();
}

// The public key parses the stream first and rewinds it; the second pass fetches the private
// number. That first pass has already tested the SEQUENCE tag, so it is not tested again.
bool ECDSAPrivateKey::LoadFromDer(DerStream& der)
{
    if (m_error.GetCode() != 0)
        return false;
    std::unique_ptr<ECDSAPublicKey> publicKey(new ECDSAPublicKey(m_size));
    publicKey->SetOptions(kDefaultKeyOptions);
    if (!publicKey->LoadFromDer(der)) {
        m_error = *publicKey->GetLastError();
        return false;
    }
    m_public = std::move(publicKey);
    DerStream sequence, octets;
    int tag;
    bool constructed;
    unsigned char tagClass;
    uint32_t version = 0;
    bool ok = der.ReadElement(sequence, tag, constructed, tagClass);
    der.Rewind();
    ok = ok && sequence.ReadSmallInteger(version) && version == 1 && sequence.ReadOctetString(octets) &&
         octets.GetRemaining() <= kMaxDerString;
    if (!ok) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    return SetPrivateNumber(octets.GetPointer(), octets.GetRemaining());
}

// The members change only when both strings were read and known, so a bad packet leaves the key's
// names alone.
bool ECDSAPrivateKey::ReadNames(SSHPacket& packet)
{
    VString name, identifier;
    if (!packet.GetString(name) || !IsCurveName(name) || !packet.GetString(identifier) ||
        !IsCurveIdentifier(identifier))
        return false;
    m_name = name;
    m_identifier = identifier;
    return true;
}

// The section holds check words, names, point, number and comment, in that order. q and d point
// into it, so it must stay unchanged until both have been used.
bool ECDSAPrivateKey::LoadOpenSSHv1(SSHPacket& section, PublicKey* publicKey)
{
    m_public.reset(DuplicatePublicKey(publicKey));
    SSHPacketNoThrowGuard guard(section);
    uint32_t qLength, dLength;
    const char* q;
    const char* d;
    if (!m_public || !ReadOpenSSHv1CheckWords(section) || !ReadNames(section) || !section.GetUInt32(qLength) ||
        !section.GetBytesPointer(q, (int32_t)qLength) || !section.GetUInt32(dLength) ||
        !section.GetBytesPointer(d, (int32_t)dLength)) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    // The section repeats the public point. It is decoded on this key's curve and must equal the
    // public key that was given separately, so two halves from different keys are refused.
    ECDSAPublicKey embedded(m_size);
    if (!embedded.SetPoint(reinterpret_cast<const unsigned char*>(q), qLength) ||
        !embedded.Equals(m_public.get())) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    if (!SetPrivateNumber(reinterpret_cast<const unsigned char*>(d), dLength))
        return false;
    return ReadOpenSSHv1Comment(section, *this, m_error);
}

// The private part has no point, only the names and the number, so the public half comes from
// `publicKey`, which is duplicated and stays the caller's.
bool ECDSAPrivateKey::LoadPutty(SSHPacket& privatePart, PublicKey* publicKey)
{
    m_public.reset(DuplicatePublicKey(publicKey));
    SSHPacketNoThrowGuard guard(privatePart);
    uint32_t dLength;
    const char* d;
    if (!m_public || !ReadNames(privatePart) || !privatePart.GetUInt32(dLength) ||
        !privatePart.GetBytesPointer(d, (int32_t)dLength)) {
        m_error = MakeSshError(kErrPuttyKeyCorrupt);
        return false;
    }
    privatePart.SetReadPosition(0);
    return SetPrivateNumber(reinterpret_cast<const unsigned char*>(d), dLength);
}

// Reads names, point and number in one pass. Going back to position 0 does not affect q and d,
// which still point at the packet's bytes.
bool ECDSAPrivateKey::LoadPrivateBlob(SSHPacket& packet)
{
    if (m_error.GetCode() != 0)
        return false;
    SSHPacketNoThrowGuard guard(packet);
    std::unique_ptr<ECDSAPublicKey> publicKey(new ECDSAPublicKey(m_size));
    publicKey->SetOptions(kDefaultKeyOptions);
    uint32_t qLength, dLength;
    const char* q;
    const char* d;
    bool ok = ReadNames(packet) && packet.GetUInt32(qLength) && packet.GetBytesPointer(q, (int32_t)qLength) &&
              packet.GetUInt32(dLength) && packet.GetBytesPointer(d, (int32_t)dLength);
    packet.SetReadPosition(0);
    if (!ok) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    if (!publicKey->SetPoint(reinterpret_cast<const unsigned char*>(q), qLength)) {
        m_error = *publicKey->GetLastError();
        return false;
    }
    m_public = std::move(publicKey);
    return SetPrivateNumber(reinterpret_cast<const unsigned char*>(d), dLength);
}

// Stricter than ReadNames: the name and identifier must be those of this key's own size, not just
// any in the table.
bool ECDSAPrivateKey::LoadOwnFormat(SSHPacket& privatePart, SSHPacket& publicBlob)
{
    m_public.reset(LoadOwnFormatPublicKey(publicBlob, m_name.GetString(), m_error));
    if (!m_public)
        return false;
    SSHPacketNoThrowGuard guard(privatePart);
    VString name, identifier;
    uint32_t dLength;
    const char* d;
    if (!privatePart.GetString(name) || name != m_name || !privatePart.GetString(identifier) ||
        identifier != m_identifier || !privatePart.GetUInt32(dLength) ||
        !privatePart.GetBytesPointer(d, (int32_t)dLength)) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    privatePart.SetReadPosition(0);
    return SetPrivateNumber(reinterpret_cast<const unsigned char*>(d), dLength);
}

// Writes the same SEC1 layout that LoadFromDer reads, and keeps the result for later calls. The
// pointer stays owned by this object.
DerStream* ECDSAPrivateKey::GetDer()
{
    if (m_error.GetCode() != 0)
        return nullptr;
    ECDSAPublicKey* publicKey = OwnPublic();
    if (m_der || !m_crypto || !publicKey)
        return m_der.get();
    const EcdsaCurve* curve = FindEcdsaCurve(m_size);
    std::vector<unsigned char> d = IntegerBytes(m_d);
    VString point = publicKey->GetEncodedPoint();
    VString bits = VString("", 0, kStringNormal);
    // The unused-bits byte, which WriteBitString leaves to the caller. A 65-byte point gives 66
    // bytes of content.
    bits += '\0';
    bits += point;
    // DER puts a length before its content, so the inner parts are built in streams of their own
    // and wrapped from the inside out. Those that hold the private number are created as secure.
    DerStream items(1024, true), oid(32, false), key(256, false);
    bool ok = items.WriteInteger(1) && items.WriteOctetString(d.data(), (uint32_t)d.size()) &&
              oid.WriteObjectIdText(curve->oid) &&
              items.WriteElement(0, true, DerStream::kClassContext, oid) &&
              key.WriteBitString(bits.GetString(), (uint32_t)bits.GetLength()) &&
              items.WriteElement(1, true, DerStream::kClassContext, key);
    // Wiped before the result is examined, so that the copy is gone on failure too.
    WipeBytes(d);
    std::unique_ptr<DerStream> der(new DerStream(1024, true));
    if (!ok || !der->WriteElement(DerStream::kTagSequence, true, DerStream::kClassUniversal, items))
        return nullptr;
    m_der = std::move(der);
    return m_der.get();
}

// Same fields and order as LoadPrivateBlob reads. Made on the first call and then kept; an error
// in m_error hides even a cached blob.
SSHPacket* ECDSAPrivateKey::GetPrivateBlob()
{
    if (m_error.GetCode() != 0)
        return nullptr;
    ECDSAPublicKey* publicKey = OwnPublic();
    if (m_privateBlob || !m_crypto || !publicKey)
        return m_privateBlob.get();
    std::unique_ptr<SSHPacket> blob(new SSHPacket(1024, true));
    SSHPacketNoThrowGuard guard(*blob);
    if (!blob->PutString(m_name) || !blob->PutString(m_identifier) ||
        !blob->PutString(publicKey->GetEncodedPoint()) || !blob->PutMpint(m_d))
        return nullptr;
    guard.Release();
    m_privateBlob = std::move(blob);
    return m_privateBlob.get();
}

// The public blob is already name, identifier and point, so copying it without a length in front
// and adding the number gives the layout of GetPrivateBlob. The packet is new on each call and
// belongs to the caller.
SSHPacket* ECDSAPrivateKey::NewPrivateBlob()
{
    if (m_error.GetCode() != 0 || !m_public || !m_public->GetBlob() || !m_crypto)
        return nullptr;
    SSHPacket* source = m_public->GetBlob();
    VUnknownPointer<SSHPacket> blob(new SSHPacket(GetBlobSizeHint() + source->GetLength(), true));
    SSHPacketNoThrowGuard guard(*blob);
    if (!blob->PutRawBytes(source->GetPointerAt(0), source->GetLength()) || !blob->PutMpint(m_d)) {
        guard.Release();
        return nullptr;
    }
    return blob.Detach();
}

bool ECDSAPrivateKey::BeginSignature()
{
    m_error = VReportMessageParams();
    if (!m_crypto || !FindEcdsaCurve(m_size))
        return false;
    // The signer is kept between signatures, since Sign leaves a fresh accumulator behind. Only
    // the first call has to make them.
    if (m_crypto->signer)
        return true;
    try {
        ScopedRandom random;
        std::unique_ptr<CryptoPP::PK_Signer> signer(SignerForSize(m_size, m_crypto->key));
        m_crypto->accumulator.reset(signer->NewSignatureAccumulator(random.Generator()));
        m_crypto->signer = std::move(signer);
    } catch (const CryptoPP::Exception& e) {
        SetCryptoError(m_error, e.what());
        return false;
    }
    return true;
}

bool ECDSAPrivateKey::Update(const void* data, uint32_t length)
{
    return m_crypto && UpdateAccumulator(m_crypto->accumulator.get(), data, length, m_error);
}

// Needs BeginSignature first, which makes the signer and the accumulator tested here.
bool ECDSAPrivateKey::Sign(SSHPacket& out)
{
    const EcdsaCurve* curve = FindEcdsaCurve(m_size);
    if (!curve || !m_crypto || !m_crypto->signer || !m_crypto->accumulator)
        return false;
    const size_t width = (size_t)curve->fieldBytes;
    std::vector<unsigned char> rs(2 * width);
    try {
        ScopedRandom random;
        // The library deletes the accumulator it is given, hence release(); the next line makes
        // the one for the following signature.
        size_t n = m_crypto->signer->Sign(random.Generator(), m_crypto->accumulator.release(), rs.data());
        m_crypto->accumulator.reset(m_crypto->signer->NewSignatureAccumulator(random.Generator()));
        // The result must fill both halves exactly, since s is taken from offset `width` below.
        if (n != rs.size()) {
            m_error = MakeInternalError("cryptopp/ECDSAPrivateKey", 760);
            return false;
        }
    } catch (const CryptoPP::Exception& e) {
        SetCryptoError(m_error, e.what());
        return false;
    }
    SSHPacketNoThrowGuard guard(out);
    // Without the option, only r and s go out as one string, for 256 bits 4 + 64 = 68 bytes and no
    // name. With it, the output has the nested layout that Verify reads.
    if (!(GetOptions() & kOptionNamedSignatures))
        return out.PutStringBytes(rs.data(), (int32_t)rs.size());
    // The extra bytes cover length fields and leading zeros. For 256 bits, two mpints take at most
    // 2 * (4 + 33) = 74 of 80 bytes, and the name and that string 23 + 4 + 74 = 101 of 128.
    SSHPacket numbers((int32_t)rs.size() + 16, false);
    SSHPacket named((int32_t)rs.size() + 64, false);
    return numbers.PutMpintBytes(rs.data(), (int32_t)width) &&
           numbers.PutMpintBytes(rs.data() + width, (int32_t)width) && named.PutString(m_name) &&
           named.PutPacketAsString(numbers) && out.PutPacketAsString(named);
}

}  // namespace SSH2
