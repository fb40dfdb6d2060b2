/*
 * Implements "ssh-dss" keys on Crypto++. The loaders of both classes fill the number members and
 * then call Build, which checks the numbers, makes a verifier or signer with a ready accumulator,
 * and writes the key's blob. A private key sets its public half first, because its Build compares
 * the two, and y is kept only in that half. Update then feeds the accumulator, and Verify or Sign
 * finishes it. Library exceptions raised while building, generating or signing are caught and
 * turned into a report in m_error, with false or null as the answer.
 */
#include "ssh/keys/dsa_key.h"

#include <crypto++/dsa.h>
#include <crypto++/gfpcrypt.h>
#include <crypto++/nbtheory.h>
#include <crypto++/sha.h>

#include <cstring>

#include "ssh/keys/der_codec.h"
#include "ssh/keys/key_crypto.h"
#include "ssh/keys/key_errors.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

namespace {

// Written first in each blob made here and compared on reading, so a blob of another key type is
// refused before its numbers are used.
const char kName[] = "ssh-dss";
// Two 20-byte halves, r and s, which is what a 160-bit q gives. Sign uses it as the size of its
// stack buffer.
const size_t kSignatureLength = 40;

// Rewinds `der` whether or not the element was good. DSAPrivateKey::LoadFromDer relies on this: it
// lets the public key parse the stream and then parses the same stream again from the start.
bool ReadDsaSequence(DerStream& der, DerStream& sequence)
{
    int tag;
    bool constructed;
    unsigned char tagClass;
    // The order matters: tag and constructed are looked at only after ReadElement has answered
    // true.
    bool ok = der.ReadElement(sequence, tag, constructed, tagClass) && tag == DerStream::kTagSequence &&
              constructed;
    der.Rewind();
    return ok;
}

// The library's DSA holds to the four FIPS 186 size pairs, when keys are
// loaded and at every signature, and so refuses keys other tools write (a
// 2048-bit p with a 160-bit q). The same algorithm over plain prime-field
// group parameters takes any size; the group is checked here instead.
struct AnySizeDsaKeys {
    typedef CryptoPP::DL_PublicKey_GFP<CryptoPP::DL_GroupParameters_GFP> PublicKey;
    typedef CryptoPP::DL_PrivateKey_GFP<CryptoPP::DL_GroupParameters_GFP> PrivateKey;
};
// The struct passes itself as the last argument because the library asks that type for
// StaticAlgorithmName.
struct AnySizeDsa
    : public CryptoPP::DL_SS<AnySizeDsaKeys, CryptoPP::DL_Algorithm_GDSA<CryptoPP::Integer>,
                             CryptoPP::DL_SignatureMessageEncodingMethod_DSA, CryptoPP::SHA1, AnySizeDsa> {
    static std::string StaticAlgorithmName() { return "DSA"; }
};

// Throws instead of answering false, so it must be called inside a try block that catches
// CryptoPP::Exception, as both Build methods do.
void CheckGroup(const CryptoPP::Integer& p, const CryptoPP::Integer& q, const CryptoPP::Integer& g)
{
    const unsigned pBits = p.BitCount();
    const unsigned qBits = q.BitCount();
    // The sizes are tested before any arithmetic. A zero q has 0 bits and is refused here, so it
    // does not reach the division below, and the upper limit on p bounds the cost of the
    // exponentiations.
    const bool sizes = pBits >= 1024 && pBits <= 8192 && (qBits == 160 || qBits == 224 || qBits == 256);
    // q must divide p - 1, or there is no subgroup of order q. The primality test is the costliest
    // and comes last, so it runs only when the cheap tests have passed.
    if (!sizes || !p.IsOdd() || !q.IsOdd() || (p - 1) % q != 0 || !CryptoPP::IsPrime(q))
        throw CryptoPP::CryptoMaterial::InvalidMaterial("DSA: the group parameters are not valid");
    // Accepts 2 to p - 2. With q prime, g other than 1 and g^q mod p equal to 1, the order of g is
    // exactly q. The value p - 1 is left out because its order is 2.
    if (g <= CryptoPP::Integer::One() || g >= p - 1 || a_exp_b_mod_c(g, q, p) != CryptoPP::Integer::One())
        throw CryptoPP::CryptoMaterial::InvalidMaterial("DSA: the generator is not valid");
}

// y lies in the subgroup that g generates.
void CheckPublicValue(const CryptoPP::Integer& p, const CryptoPP::Integer& q, const CryptoPP::Integer& y)
{
    // The value 1 would belong to a private exponent of 0, and p - 1 has order 2. For the rest,
    // y^q mod p equal to 1 shows the membership.
    if (y <= CryptoPP::Integer::One() || y >= p - 1 || a_exp_b_mod_c(y, q, p) != CryptoPP::Integer::One())
        throw CryptoPP::CryptoMaterial::InvalidMaterial("DSA: the public key is not valid");
}

}  // namespace

// Defined here so that the header needs only the library's Integer. The verifier is made from the
// key and the accumulator from the verifier, so a new key needs all three replaced together.
struct DSAPublicKey::Crypto {
    AnySizeDsa::PublicKey key;
    std::unique_ptr<AnySizeDsa::Verifier> verifier;
    std::unique_ptr<CryptoPP::PK_MessageAccumulator> accumulator;
};

// The signing counterpart. Sign empties the accumulator and puts a new one in its place.
struct DSAPrivateKey::Crypto {
    AnySizeDsa::PrivateKey key;
    std::unique_ptr<AnySizeDsa::Signer> signer;
    std::unique_ptr<CryptoPP::PK_MessageAccumulator> accumulator;
};

// ---- Public key

DSAPublicKey::DSAPublicKey() {}

// Must stay in this file: deleting the unique_ptr to Crypto needs the complete type, which the
// header only declares.
DSAPublicKey::~DSAPublicKey() {}

// Null and keys whose AsDSA answers null are unequal. All four numbers count, so the same y in
// another group is a different key.
bool DSAPublicKey::Equals(PublicKey* other)
{
    if (other == this)
        return true;
    DSAPublicKey* dsa = other ? other->AsDSA() : nullptr;
    return dsa && dsa->m_p == m_p && dsa->m_q == m_q && dsa->m_g == m_g && dsa->m_y == m_y;
}

// The constant matches 4 + 7 bytes for the name with its length field plus 5 bytes for each of the
// four numbers: a length field and a possible leading zero byte. That is 11 + 20 = 31.
int DSAPublicKey::GetBlobSizeHint()
{
    return IntegerLength(m_p) + IntegerLength(m_q) + IntegerLength(m_g) + IntegerLength(m_y) + 31;
}

// The common end of all the ways to fill a public key. The new Crypto is assembled in a local and
// moved into the member only when each step has passed, so an exception leaves the former m_crypto
// in place.
bool DSAPublicKey::Build()
{
    try {
        std::unique_ptr<Crypto> crypto(new Crypto);
        // The group comes first because CheckPublicValue computes modulo p and relies on q being a
        // sensible order.
        CheckGroup(m_p, m_q, m_g);
        CheckPublicValue(m_p, m_q, m_y);
        crypto->key.Initialize(m_p, m_q, m_g, m_y);
        crypto->verifier.reset(new AnySizeDsa::Verifier(crypto->key));
        // Made at once, so that Update has an accumulator without BeginVerify having to create
        // one.
        crypto->accumulator.reset(crypto->verifier->NewVerificationAccumulator());
        m_crypto = std::move(crypto);
    } catch (const CryptoPP::Exception& e) {
        SetCryptoError(m_error, e.what());
        return false;
    }
    std::unique_ptr<SSHPacket> blob(new SSHPacket(GetBlobSizeHint(), false));
    SSHPacketNoThrowGuard guard(*blob);
    if (!blob->PutCString(kName) || !blob->PutMpint(m_p) || !blob->PutMpint(m_q) || !blob->PutMpint(m_g) ||
        !blob->PutMpint(m_y)) {
        m_error = MakeInternalError("cryptopp/DSAPublicKey", 246);
        return false;
    }
    guard.Release();
    m_blob = std::move(blob);
    return true;
}

// DSAPrivateKey::Build uses this to test that the two halves belong together, group included.
bool DSAPublicKey::HasNumbers(const CryptoPP::Integer& p, const CryptoPP::Integer& q,
                              const CryptoPP::Integer& g, const CryptoPP::Integer& y) const
{
    return m_p == p && m_q == q && m_g == g && m_y == y;
}

// The members are overwritten before Build checks them, so after a false answer they hold the
// refused numbers.
bool DSAPublicKey::SetNumbers(const CryptoPP::Integer& p, const CryptoPP::Integer& q,
                              const CryptoPP::Integer& g, const CryptoPP::Integer& y)
{
    m_p = p;
    m_q = q;
    m_g = g;
    m_y = y;
    return Build();
}

// Reads the name and then p, q, g and y. Whatever follows y is left alone, which is why a private
// blob, where x comes next, can be given to it as well.
bool DSAPublicKey::LoadBlob(SSHPacket& packet)
{
    SSHPacketNoThrowGuard guard(packet);
    VString name;
    if (!packet.GetString(name) || name != kName) {
        m_error = MakeSshError(kErrSignatureMalformed);
        return false;
    }
    bool ok = packet.GetMpint(m_p) && packet.GetMpint(m_q) && packet.GetMpint(m_g) && packet.GetMpint(m_y);
    // Back to the start whether or not the numbers could be read, so that the caller can read the
    // same packet again.
    packet.SetReadPosition(0);
    if (!ok) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    return Build();
}

// Takes the private key's SEQUENCE: version 0, then p, q, g, y and x. The public half stops after
// y and leaves x unread.
bool DSAPublicKey::LoadFromDer(DerStream& der)
{
    DerStream sequence;
    if (!ReadDsaSequence(der, sequence))
        return false;
    uint32_t version = 1;
    if (!sequence.ReadSmallInteger(version) || version != 0 || !sequence.ReadInteger(m_p) ||
        !sequence.ReadInteger(m_q) || !sequence.ReadInteger(m_g) || !sequence.ReadInteger(m_y)) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    return Build();
}

// Verify refuses to run while m_error holds a code, so an earlier failure has to be cleared here.
// The accumulator comes from Build and is not made here.
bool DSAPublicKey::BeginVerify()
{
    m_error = VReportMessageParams();
    return true;
}

bool DSAPublicKey::Update(const void* data, uint32_t length)
{
    // Before a successful Build there is no m_crypto, and the answer is false without a report.
    return m_crypto && UpdateAccumulator(m_crypto->accumulator.get(), data, length, m_error);
}

bool DSAPublicKey::Verify(SSHPacket& signature)
{
    // An error recorded since BeginVerify also stops the verification, so a failed step in between
    // cannot end in a true answer here.
    if (m_error.GetCode() != 0 || !m_crypto)
        return false;
    const unsigned char* bytes;
    uint32_t length;
    if (!ParseSignatureBlob(signature, kName, "x509v3-sign-dss", bytes, length, m_error))
        return false;
    // The expected length follows q: 2 * 20 = 40 bytes for 160 bits, 2 * 32 = 64 for 256 bits. It
    // is compared first because the verifier is to read exactly that many bytes.
    if (length != m_crypto->verifier->SignatureLength()) {
        m_error = MakeSshError(kErrSignatureMalformed);
        return false;
    }
    return VerifyAccumulated(*m_crypto->verifier, m_crypto->accumulator, bytes, length, m_error);
}

// ---- Private key

DSAPrivateKey::DSAPrivateKey() {}

DSAPrivateKey::~DSAPrivateKey() {}

// Counts x where the public key counts y, which fits the layout that Build writes.
int DSAPrivateKey::GetBlobSizeHint()
{
    return IntegerLength(m_p) + IntegerLength(m_q) + IntegerLength(m_g) + IntegerLength(m_x) + 31;
}

// The common end of all the ways to fill a private key. m_public has to be set before the call,
// since the check of the pair is skipped when there is no DSA public key to compare with.
bool DSAPrivateKey::Build()
{
    try {
        ScopedRandom random;
        std::unique_ptr<Crypto> crypto(new Crypto);
        CheckGroup(m_p, m_q, m_g);
        // x runs from 1 to q - 1. Exponents of g repeat with period q, so a larger x would only be
        // another spelling of a smaller one.
        if (m_x <= CryptoPP::Integer::Zero() || m_x >= m_q)
            throw CryptoPP::CryptoMaterial::InvalidMaterial("DSA: the private key is not valid");
        // The public key the file gave must be this private key's.
        DSAPublicKey* dsa = m_public ? m_public->AsDSA() : nullptr;
        // In toy numbers, p = 23, q = 11, g = 4 and x = 3 give y = 64 mod 23 = 18, and a public
        // key with any other y is refused. p, q and g are compared too, so a public key from
        // another group is refused as well.
        if (dsa && !dsa->HasNumbers(m_p, m_q, m_g, a_exp_b_mod_c(m_g, m_x, m_p)))
            throw CryptoPP::CryptoMaterial::InvalidMaterial("DSA: the public key does not belong to the private key");
        crypto->key.Initialize(m_p, m_q, m_g, m_x);
        crypto->signer.reset(new AnySizeDsa::Signer(crypto->key));
        crypto->accumulator.reset(crypto->signer->NewSignatureAccumulator(random.Generator()));
        m_crypto = std::move(crypto);
    } catch (const CryptoPP::Exception& e) {
        SetCryptoError(m_error, e.what());
        return false;
    }
    // The 32 extra bytes leave room for the random bytes put after x. Packets in this file that
    // carry x are created with true as the last argument, and the public blob with false.
    std::unique_ptr<SSHPacket> own(new SSHPacket(GetBlobSizeHint() + 32, true));
    SSHPacketNoThrowGuard guard(*own);
    if (!own->PutCString(kName) || !own->PutMpint(m_p) || !own->PutMpint(m_q) || !own->PutMpint(m_g) ||
        !own->PutMpint(m_x) || !own->PutRandomBytes(-1)) {
        m_error = MakeInternalError("cryptopp/DSAPrivateKey", 563);
        return false;
    }
    guard.Release();
    m_ownFormat = std::move(own);
    return true;
}

// The progress sink is ignored. The returned key stays owned by this object and is replaced by the
// next Generate or load.
PublicKey* DSAPrivateKey::Generate(int bits, GenerationProgressSink*)
{
    // Rounds up to whole bytes: 1020 leaves a remainder of 4, so 8 - 4 = 4 is added and 1024 is
    // used.
    if (bits % 8)
        bits += 8 - bits % 8;
    std::unique_ptr<DSAPublicKey> publicKey(new DSAPublicKey());
    publicKey->SetOptions(GetOptions());
    CryptoPP::Integer y;
    try {
        ScopedRandom random;
        // The library's own DSA type makes the group and x. Only the numbers are taken from it;
        // signing goes through AnySizeDsa, which Build sets up.
        CryptoPP::DSA::PrivateKey key;
        key.GenerateRandomWithKeySize(random.Generator(), (unsigned)bits);
        m_p = key.GetGroupParameters().GetModulus();
        m_q = key.GetGroupParameters().GetSubgroupOrder();
        m_g = key.GetGroupParameters().GetGenerator();
        m_x = key.GetPrivateExponent();
        y = a_exp_b_mod_c(m_g, m_x, m_p);
    } catch (const CryptoPP::Exception& e) {
        SetCryptoError(m_error, e.what());
        return nullptr;
    }
    if (!publicKey->SetNumbers(m_p, m_q, m_g, y)) {
        m_error = *publicKey->GetLastError();
        return nullptr;
    }
    // Set before Build so that the pair is compared, and taken away again if Build fails.
    m_public = std::move(publicKey);
    if (!Build()) {
        m_public.reset();
        return nullptr;
    }
    // These cached encodings belong to the former numbers. Left in place, GetDer and
    // GetPrivateBlob would go on handing out the old key.
    m_der.reset();
    m_privateBlob.reset();
    return m_public.get();
}

// Parses the stream twice: first through the public key, which checks the group and y, then here
// for x as well.
bool DSAPrivateKey::LoadFromDer(DerStream& der)
{
    std::unique_ptr<DSAPublicKey> publicKey(new DSAPublicKey());
    publicKey->SetOptions(kDefaultKeyOptions);
    if (!publicKey->LoadFromDer(der)) {
        m_error = *publicKey->GetLastError();
        return false;
    }
    m_public = std::move(publicKey);
    DerStream sequence;
    uint32_t version = 1;
    CryptoPP::Integer y;
    if (!ReadDsaSequence(der, sequence) || !sequence.ReadSmallInteger(version) || version != 0 ||
        !sequence.ReadInteger(m_p) || !sequence.ReadInteger(m_q) || !sequence.ReadInteger(m_g) ||
        !sequence.ReadInteger(y) || !sequence.ReadInteger(m_x)) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    return Build();
}

// Starts at the packet's current position, so the caller must have it at the key name. y is read
// only to get to x behind it; the copy that counts is in m_public.
bool DSAPrivateKey::ReadPrivateBlob(SSHPacket& packet)
{
    SSHPacketNoThrowGuard guard(packet);
    VString name;
    CryptoPP::Integer y;
    return packet.GetString(name) && name == kName && packet.GetMpint(m_p) && packet.GetMpint(m_q) &&
           packet.GetMpint(m_g) && packet.GetMpint(y) && packet.GetMpint(m_x);
}

// The section is read in one pass: check words, key, then comment. The comment has to come last
// because the position left by ReadPrivateBlob is where it starts.
bool DSAPrivateKey::LoadOpenSSHv1(SSHPacket& section, PublicKey* publicKey)
{
    m_public.reset(DuplicatePublicKey(publicKey));
    SSHPacketNoThrowGuard guard(section);
    if (!m_public || !ReadOpenSSHv1CheckWords(section) || !ReadPrivateBlob(section)) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    if (!Build())
        return false;
    return ReadOpenSSHv1Comment(section, *this, m_error);
}

// The private part holds only the name and x, so p, q and g are taken from the public key's blob.
bool DSAPrivateKey::LoadPutty(SSHPacket& privatePart, PublicKey* publicKey)
{
    m_public.reset(DuplicatePublicKey(publicKey));
    if (!m_public || !m_public->GetBlob()) {
        m_error = MakeSshError(kErrPuttyKeyCorrupt);
        return false;
    }
    SSHPacket* blob = m_public->GetBlob();
    // A packet of its own over the blob's bytes, so that reading does not move the position of the
    // blob that m_public hands out.
    SSHPacket reader(blob->GetPointerAt(0), blob->GetLength());
    SSHPacketNoThrowGuard readerGuard(reader);
    SSHPacketNoThrowGuard guard(privatePart);
    VString name, privateName;
    bool ok = reader.GetString(name) && name == kName && reader.GetMpint(m_p) && reader.GetMpint(m_q) &&
              reader.GetMpint(m_g) && privatePart.GetString(privateName) && privateName == kName &&
              privatePart.GetMpint(m_x);
    if (!ok) {
        m_error = MakeSshError(kErrPuttyKeyCorrupt);
        return false;
    }
    return Build();
}

// The public half is loaded first, and ReadPrivateBlob then reads the packet again from the name
// on.
bool DSAPrivateKey::LoadPrivateBlob(SSHPacket& packet)
{
    std::unique_ptr<DSAPublicKey> publicKey(new DSAPublicKey());
    if (!LoadPublicHalfOfPrivateBlob(*publicKey, packet, m_error))
        return false;
    m_public = std::move(publicKey);
    if (!ReadPrivateBlob(packet)) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    return Build();
}

// Reads back what Build stored in m_ownFormat: name, p, q, g and x. The random bytes after x are
// not read, and y comes from the public blob.
bool DSAPrivateKey::LoadOwnFormat(SSHPacket& privatePart, SSHPacket& publicBlob)
{
    m_public.reset(LoadOwnFormatPublicKey(publicBlob, kName, m_error));
    if (!m_public)
        return false;
    SSHPacketNoThrowGuard guard(privatePart);
    VString name;
    bool ok = privatePart.GetString(name) && name == kName && privatePart.GetMpint(m_p) &&
              privatePart.GetMpint(m_q) && privatePart.GetMpint(m_g) && privatePart.GetMpint(m_x);
    if (!ok) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    privatePart.SetReadPosition(0);
    return Build();
}

// The private key has no member for y, so the encoders that need it depend on m_public being a DSA
// key.
bool DSAPrivateKey::ReadPublicY(CryptoPP::Integer& y)
{
    DSAPublicKey* dsa = m_public ? m_public->AsDSA() : nullptr;
    if (!dsa)
        return false;
    y = dsa->GetY();
    return true;
}

// Encoded on the first call and kept; the pointer stays owned by this object. Null before a
// successful Build.
DerStream* DSAPrivateKey::GetDer()
{
    if (m_der || !m_crypto)
        return m_der.get();
    CryptoPP::Integer y;
    if (!ReadPublicY(y))
        return nullptr;
    std::unique_ptr<DerStream> der(new DerStream(1024, true));
    const unsigned char zero = 0;
    // The words and arguments must match one for one: the first "uint" takes a pointer and a
    // length and becomes version 0, and the five others take one Integer pointer each. The cast
    // matters because a variadic argument is not converted to the type the callee reads.
    if (!der->WriteSequence("uint,cryptopp:uint,cryptopp:uint,cryptopp:uint,cryptopp:uint,cryptopp:uint", &zero,
                            (uint32_t)1, &m_p, &m_q, &m_g, &y, &m_x))
        return nullptr;
    m_der = std::move(der);
    return m_der.get();
}

// Any error still held in m_error hides the blob, even one already cached. The field order is the
// one ReadPrivateBlob expects.
SSHPacket* DSAPrivateKey::GetPrivateBlob()
{
    if (m_error.GetCode() != 0)
        return nullptr;
    if (m_privateBlob || !m_crypto)
        return m_privateBlob.get();
    CryptoPP::Integer y;
    if (!ReadPublicY(y))
        return nullptr;
    std::unique_ptr<SSHPacket> blob(new SSHPacket(1024, true));
    SSHPacketNoThrowGuard guard(*blob);
    if (!blob->PutCString(kName) || !blob->PutMpint(m_p) || !blob->PutMpint(m_q) || !blob->PutMpint(m_g) ||
        !blob->PutMpint(y) || !blob->PutMpint(m_x))
        return nullptr;
    guard.Release();
    m_privateBlob = std::move(blob);
    return m_privateBlob.get();
}

// Unlike GetPrivateBlob, this makes a new packet on each call and keeps none; Detach passes it to
// the caller, who must release it.
SSHPacket* DSAPrivateKey::NewPrivateBlob()
{
    CryptoPP::Integer y;
    if (!m_crypto || !ReadPublicY(y))
        return nullptr;
    VUnknownPointer<SSHPacket> blob(new SSHPacket(GetBlobSizeHint(), true));
    SSHPacketNoThrowGuard guard(*blob);
    if (!blob->PutCString(kName) || !blob->PutMpint(m_p) || !blob->PutMpint(m_q) || !blob->PutMpint(m_g) ||
        !blob->PutMpint(y) || !blob->PutMpint(m_x)) {
        guard.Release();
        m_error = MakeInternalError("cryptopp/DSAPrivateKey", 669);
        return nullptr;
    }
    return blob.Detach();
}

bool DSAPrivateKey::BeginSignature()
{
    m_error = VReportMessageParams();
    return true;
}

bool DSAPrivateKey::Update(const void* data, uint32_t length)
{
    return m_crypto && UpdateAccumulator(m_crypto->accumulator.get(), data, length, m_error);
}

bool DSAPrivateKey::Sign(SSHPacket& out)
{
    if (!m_crypto)
        return false;
    // Tested before signing because the buffer below has room for 40 bytes only. A 224-bit q would
    // give 2 * 28 = 56.
    if (m_crypto->signer->SignatureLength() != kSignatureLength) {
        m_error = MakeInternalError("cryptopp/DSAPrivateKey", 688);
        return false;
    }
    unsigned char signature[kSignatureLength];
    try {
        ScopedRandom random;
        // The library's Sign takes ownership of the accumulator and deletes it, hence release()
        // and not get(). The next line supplies a fresh one for the next signature.
        m_crypto->signer->Sign(random.Generator(), m_crypto->accumulator.release(), signature);
        m_crypto->accumulator.reset(m_crypto->signer->NewSignatureAccumulator(random.Generator()));
    } catch (const CryptoPP::Exception& e) {
        SetCryptoError(m_error, e.what());
        return false;
    }
    SSHPacketNoThrowGuard guard(out);
    return AppendSignature(out, GetOptions(), kName, signature, kSignatureLength);
}

}  // namespace SSH2
