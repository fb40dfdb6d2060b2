/*
 * Loads, generates, encodes and uses RSA keys on top of Crypto++. The loaders fill plain Integer
 * members and finish in Build, which validates the numbers, creates a verifier or signer with an
 * empty accumulator, and encodes the key's blob. Message bytes then go through Update into the
 * accumulator, and Verify or Sign finishes them. m_hash picks the digest and may be set before or
 * after Build. A private key keeps a public key object beside its own copy of the numbers. Library
 * exceptions end up as a message in m_error and a false or null result.
 */
#include "ssh/keys/rsa_key.h"

#include <crypto++/argnames.h>
#include <crypto++/nbtheory.h>
#include <crypto++/pssr.h>
#include <crypto++/rsa.h>
#include <crypto++/sha.h>

#include <cstring>

#include "ssh/keys/der_codec.h"
#include "ssh/crypto/hashes.h"
#include "ssh/keys/key_crypto.h"
#include "ssh/keys/key_errors.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

namespace {

// RSASS fixes padding and hash at compile time, so each digest is a type of its own and
// NewVerifier and NewSigner have to branch on the number.
template <class Hash>
using Scheme = CryptoPP::RSASS<CryptoPP::PKCS1v15, Hash>;
const char kName[] = "ssh-rsa";

// The digest an algorithm name selects: 1 (SHA-1), 256 or 512; 0 when the
// name is no RSA signature algorithm.
int HashOfAlgorithm(const char* name)
{
    // strcmp needs a real string, so null is answered here as an unknown algorithm.
    if (!name)
        return 0;
    if (strcmp(name, kName) == 0)
        return 1;
    if (strcmp(name, "rsa-sha2-256") == 0)
        return 256;
    return strcmp(name, "rsa-sha2-512") == 0 ? 512 : 0;
}

// The way back from HashOfAlgorithm; a value other than 512 or 256 gives the SHA-1 name.
const char* AlgorithmOfHash(int hash)
{
    return hash == 512 ? "rsa-sha2-512" : hash == 256 ? "rsa-sha2-256" : kName;
}

// Moves a key to the digest `name` picks; `rebuild` makes the built
// signer or verifier anew. False for another key type's name or when the
// library refuses.
template <class Crypto, class Rebuild>
bool SwitchHash(int& current, const char* name, std::unique_ptr<Crypto>& crypto, VReportMessageParams& error,
                Rebuild rebuild)
{
    int hash = HashOfAlgorithm(name);
    if (!hash)
        return false;
    // The same digest keeps the accumulator and the data it has taken. A real switch replaces it,
    // so the algorithm has to be chosen before the first Update of a message.
    if (hash == current)
        return true;
    // Set before the rebuild runs: `current` is the key's m_hash, which the callers' lambdas read
    // to choose the scheme.
    current = hash;
    // Before the key is built the choice is just recorded, and Build uses it later.
    if (!crypto)
        return true;
    try {
        rebuild(*crypto);
    } catch (const CryptoPP::Exception& e) {
        SetCryptoError(error, e.what());
        // Without the crypto object, later Update, Verify and Sign calls return false rather than
        // work with the old digest.
        crypto.reset();
        return false;
    }
    return true;
}

// The caller owns the result. A hash that is neither 512 nor 256 falls to SHA-1, in step with
// AlgorithmOfHash.
CryptoPP::PK_Verifier* NewVerifier(const CryptoPP::RSAFunction& function, int hash)
{
    if (hash == 512)
        return new Scheme<CryptoPP::SHA512>::Verifier(function);
    if (hash == 256)
        return new Scheme<CryptoPP::SHA256>::Verifier(function);
    return new Scheme<CryptoPP::SHA1>::Verifier(function);
}

// Branches like NewVerifier, but needs the invertible function because signing uses the private
// exponent.
CryptoPP::PK_Signer* NewSigner(const CryptoPP::InvertibleRSAFunction& function, int hash)
{
    if (hash == 512)
        return new Scheme<CryptoPP::SHA512>::Signer(function);
    if (hash == 256)
        return new Scheme<CryptoPP::SHA256>::Signer(function);
    return new Scheme<CryptoPP::SHA1>::Signer(function);
}

// Takes a prime candidate when p - 1 is prime to e, as the library's own
// choice does, and asks the sink first: a large key can take minutes, and
// its refusal ends the search at the next candidate.
class StoppablePrimeSelector : public CryptoPP::PrimeSelector {
public:
    StoppablePrimeSelector(const CryptoPP::Integer& e, PrivateKey::GenerationProgressSink* progress)
        : m_e(e), m_progress(progress)
    {
    }
    void SetPercent(int percent) { m_percent = percent; }
    bool IsAcceptable(const CryptoPP::Integer& candidate) const override
    {
        // This throws because returning false would merely move the search on to the next
        // candidate. Generate catches the exception and returns null. Without a sink the search
        // runs to its end.
        if (m_progress && !m_progress->OnProgress(m_percent))
            throw CryptoPP::Exception(CryptoPP::Exception::OTHER_ERROR, "key generation stopped");
        // Generate uses e = 65537, which is prime, so a candidate is refused just when p - 1 is a
        // multiple of 65537. The inverse of e would not exist then.
        return CryptoPP::RelativelyPrime(m_e, candidate - CryptoPP::Integer::One());
    }

private:
    CryptoPP::Integer m_e;
    // Borrowed from the caller of Generate; may be null.
    PrivateKey::GenerationProgressSink* m_progress;
    int m_percent = 0;
};

}  // namespace

// The function stays beside the verifier so that SetSignatureAlgorithm can make a new verifier
// without validating the numbers again.
struct RSAPublicKey::Crypto {
    CryptoPP::RSAFunction function;
    std::unique_ptr<CryptoPP::PK_Verifier> verifier;
    // Holds the running hash between Update calls. It belongs to one digest, so a new verifier
    // needs a new accumulator.
    std::unique_ptr<CryptoPP::PK_MessageAccumulator> accumulator;
};

struct RSAPrivateKey::Crypto {
    CryptoPP::InvertibleRSAFunction function;
    std::unique_ptr<CryptoPP::PK_Signer> signer;
    std::unique_ptr<CryptoPP::PK_MessageAccumulator> accumulator;
};

// ---- Public key

RSAPublicKey::RSAPublicKey() {}

RSAPublicKey::~RSAPublicKey() {}

// Compares the numbers alone: two keys set to different signature algorithms are still equal. Null
// or a key of another type gives false.
bool RSAPublicKey::Equals(PublicKey* other)
{
    RSAPublicKey* rsa = other ? other->AsRSA() : nullptr;
    return rsa && rsa->m_e == m_e && rsa->m_n == m_n;
}

int RSAPublicKey::GetBlobSizeHint()
{
    // 21 is 4 + 7 for the name string and 5 for each of the two numbers: a 4-byte length and a
    // possible leading zero byte.
    return IntegerLength(m_e) + IntegerLength(m_n) + 21;
}

// Works from m_n and m_e, so these must be set first. The crypto object is filled as a local and
// moved into m_crypto once validation and construction have succeeded.
bool RSAPublicKey::Build()
{
    try {
        std::unique_ptr<Crypto> crypto(new Crypto);
        crypto->function.Initialize(m_n, m_e);
        // Level 0 makes the cheap checks, such as n and e being odd. They draw no random numbers,
        // so the null generator will do.
        if (!crypto->function.Validate(CryptoPP::NullRNG(), 0))
            throw CryptoPP::CryptoMaterial::InvalidMaterial("RSA: the public key is not valid");
        crypto->verifier.reset(NewVerifier(crypto->function, m_hash));
        crypto->accumulator.reset(crypto->verifier->NewVerificationAccumulator());
        m_crypto = std::move(crypto);
    } catch (const CryptoPP::Exception& e) {
        SetCryptoError(m_error, e.what());
        return false;
    }
    std::unique_ptr<SSHPacket> blob(new SSHPacket(GetBlobSizeHint(), false));
    SSHPacketNoThrowGuard guard(*blob);
    // The exponent goes before the modulus, as RFC 4253 has it. The private layouts in this file
    // put the modulus first, so the two orders must not be mixed up.
    if (!blob->PutCString(kName) || !blob->PutMpint(m_e) || !blob->PutMpint(m_n)) {
        m_error = MakeInternalError("cryptopp/RSAPublicKey", 312);
        return false;
    }
    guard.Release();
    m_blob = std::move(blob);
    return true;
}

bool RSAPublicKey::SetNumbers(const CryptoPP::Integer& n, const CryptoPP::Integer& e)
{
    m_n = n;
    m_e = e;
    return Build();
}

bool RSAPublicKey::LoadBlob(SSHPacket& packet)
{
    SSHPacketNoThrowGuard guard(packet);
    VString name;
    bool ok = packet.GetString(name) && name == kName && packet.GetMpint(m_e) && packet.GetMpint(m_n);
    // Goes back to offset 0 on success and failure alike, so that the caller can read the blob
    // again.
    packet.SetReadPosition(0);
    if (!ok) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    return Build();
}

// Reads just the front of a private blob: name, modulus, exponent. The numbers come in the
// opposite order to LoadBlob, and the read position is not put back here.
bool RSAPublicKey::LoadPublicPartOfPrivateBlob(SSHPacket& packet)
{
    SSHPacketNoThrowGuard guard(packet);
    VString name;
    if (!packet.GetString(name) || name != kName || !packet.GetMpint(m_n) || !packet.GetMpint(m_e)) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    return Build();
}

// Takes the public numbers from a private key's DER sequence, which starts with version 0, n and
// e. The private numbers after them are left unread.
bool RSAPublicKey::LoadFromDer(DerStream& der)
{
    DerStream sequence;
    int tag;
    bool constructed;
    unsigned char tagClass;
    bool ok = der.ReadElement(sequence, tag, constructed, tagClass);
    // Rewound whether or not the read worked, because RSAPrivateKey::LoadFromDer reads the same
    // element again after this call.
    der.Rewind();
    uint32_t version = 1;
    ok = ok && tag == DerStream::kTagSequence && constructed && sequence.ReadSmallInteger(version) &&
         version == 0 && sequence.ReadInteger(m_n) && sequence.ReadInteger(m_e);
    if (!ok) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    return Build();
}

bool RSAPublicKey::BeginVerify()
{
    // Verify refuses while an error is set, so one left by an earlier message has to go first. The
    // accumulator is not touched here.
    m_error = VReportMessageParams();
    return true;
}

bool RSAPublicKey::Update(const void* data, uint32_t length)
{
    return m_crypto && UpdateAccumulator(m_crypto->accumulator.get(), data, length, m_error);
}

bool RSAPublicKey::Verify(SSHPacket& signature)
{
    // An Update that failed leaves its error in m_error; the hash then lacks data, and no
    // signature is compared with it.
    if (m_error.GetCode() != 0 || !m_crypto)
        return false;
    const unsigned char* bytes;
    uint32_t length;
    // A SHA-2 key answers to its own name only: a SHA-1 signature in its
    // place does not verify.
    if (!ParseSignatureBlob(signature, AlgorithmOfHash(m_hash), m_hash == 1 ? "x509v3-sign-rsa" : "", bytes, length,
                            m_error))
        return false;
    return VerifyAccumulated(*m_crypto->verifier, m_crypto->accumulator, bytes, length, m_error);
}

bool RSAPublicKey::SetSignatureAlgorithm(const char* name)
{
    return SwitchHash(m_hash, name, m_crypto, m_error, [this](Crypto& crypto) {
        crypto.verifier.reset(NewVerifier(crypto.function, m_hash));
        crypto.accumulator.reset(crypto.verifier->NewVerificationAccumulator());
    });
}

const char* RSAPublicKey::GetSignatureAlgorithm() { return AlgorithmOfHash(m_hash); }

bool RSAPublicKey::SetFromAdapter(IAdapter* adapter)
{
    if (!adapter)
        return false;
    try {
        // Decode takes the bytes as unsigned, so a set top bit does not make the number negative.
        // Zero-length input decodes to 0, which the validation in Build refuses.
        m_e.Decode(adapter->GetExponent(), adapter->GetExponentLength());
        m_n.Decode(adapter->GetModulus(), adapter->GetModulusLength());
    } catch (const CryptoPP::Exception& e) {
        SetCryptoError(m_error, e.what());
        return false;
    }
    return Build();
}

bool RSAPublicKey::ExportToAdapter(IAdapter* adapter)
{
    if (!adapter)
        return false;
    try {
        std::vector<unsigned char> n = IntegerBytes(m_n);
        std::vector<unsigned char> e = IntegerBytes(m_e);
        // Both byte vectors end with this block, so the adapter must copy the bytes during the
        // call, as SSH1::RsaAdapter does.
        adapter->SetModulus(n.data(), (uint16_t)n.size());
        adapter->SetExponent(e.data(), (uint16_t)e.size());
    } catch (const CryptoPP::Exception& e) {
        SetCryptoError(m_error, e.what());
        return false;
    }
    return true;
}

// ---- Private key

RSAPrivateKey::RSAPrivateKey() : m_full(true) {}

RSAPrivateKey::~RSAPrivateKey() {}

int RSAPrivateKey::GetBlobSizeHint()
{
    // Beyond the name and the numbers come 4 bytes for the name's length and 5 per number: 4 + 2 *
    // 5 = 14 for the short form, 4 + 8 * 5 = 44 for the full one.
    const int name = (int)strlen(kName);
    if (!m_full)
        return name + IntegerLength(m_n) + IntegerLength(m_d) + 14;
    return name + IntegerLength(m_n) + IntegerLength(m_d) + IntegerLength(m_e) + IntegerLength(m_p) +
           IntegerLength(m_q) + IntegerLength(m_dP) + IntegerLength(m_dQ) + IntegerLength(m_qInv) + 44;
}

// Turns the number members into a signer, an empty accumulator and the own-format blob. The caller
// sets m_full first: true when all eight numbers are filled in, false when just n, e and d are.
bool RSAPrivateKey::Build()
{
    try {
        ScopedRandom random;
        std::unique_ptr<Crypto> crypto(new Crypto);
        if (m_full) {
            // The library checks this only at a costlier level.
            if (m_p * m_q != m_n)
                throw CryptoPP::CryptoMaterial::InvalidMaterial("RSA: the modulus is not the product of the primes");
            crypto->function.Initialize(m_n, m_e, m_d, m_p, m_q, m_dP, m_dQ, m_qInv);
        } else {
            // From n, e and d the library recovers the primes itself, and throws if it cannot.
            // They may come out in either order, so the primes, dP, dQ and qInv are all taken from
            // the function to stay consistent. GetDer and PutPrivateBlob need them.
            crypto->function.Initialize(m_n, m_e, m_d);
            m_p = crypto->function.GetPrime1();
            m_q = crypto->function.GetPrime2();
            m_dP = crypto->function.GetModPrime1PrivateExponent();
            m_dQ = crypto->function.GetModPrime2PrivateExponent();
            m_qInv = crypto->function.GetMultiplicativeInverseOfPrime2ModPrime1();
        }
        if (!crypto->function.Validate(random.Generator(), 0))
            throw CryptoPP::CryptoMaterial::InvalidMaterial("RSA: the private key is not valid");
        crypto->signer.reset(NewSigner(crypto->function, m_hash));
        crypto->accumulator.reset(crypto->signer->NewSignatureAccumulator(random.Generator()));
        m_crypto = std::move(crypto);
    } catch (const CryptoPP::Exception& e) {
        SetCryptoError(m_error, e.what());
        return false;
    }

    const int hint = GetBlobSizeHint();
    std::unique_ptr<SSHPacket> own(new SSHPacket(hint + 32, true));
    SSHPacketNoThrowGuard guard(*own);
    // LoadOwnFormat reads this layout back: the name, then either eight numbers or just n and d.
    // It stops after qInv and does not read the random bytes.
    bool ok = own->PutCString(kName);
    if (m_full) {
        ok = ok && own->PutMpint(m_n) && own->PutMpint(m_e) && own->PutMpint(m_d) && own->PutMpint(m_p) &&
             own->PutMpint(m_q) && own->PutMpint(m_dP) && own->PutMpint(m_dQ) && own->PutMpint(m_qInv) &&
             own->PutRandomBytes(-1);
    } else {
        ok = ok && own->PutMpint(m_n) && own->PutMpint(m_d);
    }
    if (!ok) {
        m_error = MakeInternalError("cryptopp/RSAPrivateKey", 540);
        return false;
    }
    guard.Release();
    m_ownFormat = std::move(own);
    return true;
}

// Returns the new public key, which this object goes on owning, or null with m_error set. A
// refusal by the progress sink ends up as such an error too.
PublicKey* RSAPrivateKey::Generate(int bits, GenerationProgressSink* progress)
{
    std::unique_ptr<RSAPublicKey> publicKey(new RSAPublicKey());
    publicKey->SetOptions(GetOptions());
    try {
        ScopedRandom random;
        const CryptoPP::Integer e(65537);
        StoppablePrimeSelector selector(e, progress);
        // The bit count is that of the product: 2048 gives two primes of 1024 bits.
        const CryptoPP::AlgorithmParameters primes = CryptoPP::MakeParametersForTwoPrimesOfEqualSize(unsigned(bits))(
            CryptoPP::Name::PointerToPrimeSelector(), selector.GetSelectorPointer());
        CryptoPP::Integer p, q;
        p.GenerateRandom(random.Generator(), primes);
        // The sink is told 0 during the search for p and 50 during the search for q.
        selector.SetPercent(50);
        // With equal primes q would have no inverse modulo p, and n would be a square.
        do
            q.GenerateRandom(random.Generator(), primes);
        while (q == p);
        // Small numbers show the steps: p = 11 and q = 17 give LCM(10, 16) = 80, and 65537 % 80 =
        // 17. As 17 * 33 = 561 = 7 * 80 + 1, d is 33. Then dP = 33 % 10 = 3, dQ = 33 % 16 = 1, and
        // qInv = 2 because 17 * 2 = 34 = 3 * 11 + 1.
        const CryptoPP::Integer d = e.InverseMod(CryptoPP::LCM(p - 1, q - 1));
        CryptoPP::InvertibleRSAFunction function;
        function.Initialize(p * q, e, d, p, q, d % (p - 1), d % (q - 1), q.InverseMod(p));
        m_n = function.GetModulus();
        m_e = function.GetPublicExponent();
        m_d = function.GetPrivateExponent();
        m_p = function.GetPrime1();
        m_q = function.GetPrime2();
        m_dP = function.GetModPrime1PrivateExponent();
        m_dQ = function.GetModPrime2PrivateExponent();
        m_qInv = function.GetMultiplicativeInverseOfPrime2ModPrime1();
    } catch (const CryptoPP::Exception& e) {
        SetCryptoError(m_error, e.what());
        return nullptr;
    }
    m_full = true;
    if (!publicKey->SetNumbers(m_n, m_e)) {
        m_error = *publicKey->GetLastError();
        return nullptr;
    }
    if (!Build())
        return nullptr;
    // Replaced last, so a failed generation leaves the earlier public key object in place.
    m_public = std::move(publicKey);
    // These cached encodings hold the previous numbers; GetDer and GetPrivateBlob make them anew
    // on request. Build has already replaced the own-format blob.
    m_der.reset();
    m_privateBlob.reset();
    return m_public.get();
}

bool RSAPrivateKey::LoadFromDer(DerStream& der)
{
    std::unique_ptr<RSAPublicKey> publicKey(new RSAPublicKey());
    publicKey->SetOptions(kDefaultKeyOptions);
    // The public key checks the sequence tag and rewinds the stream, so the second read below
    // starts at the same element and need not test the tag again.
    if (!publicKey->LoadFromDer(der)) {
        m_error = *publicKey->GetLastError();
        return false;
    }
    m_public = std::move(publicKey);
    DerStream sequence;
    int tag;
    bool constructed;
    unsigned char tagClass;
    uint32_t version = 1;
    bool ok = der.ReadElement(sequence, tag, constructed, tagClass);
    der.Rewind();
    ok = ok && sequence.ReadSmallInteger(version) && version == 0 && sequence.ReadInteger(m_n) &&
         sequence.ReadInteger(m_e) && sequence.ReadInteger(m_d) && sequence.ReadInteger(m_p) &&
         sequence.ReadInteger(m_q) && sequence.ReadInteger(m_dP) && sequence.ReadInteger(m_dQ) &&
         sequence.ReadInteger(m_qInv);
    if (!ok) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    m_full = true;
    return Build();
}

// Reads name, n, e, d, qInv, p, q, the order in which PutPrivateBlob writes them. Sets no error;
// the callers do that.
bool RSAPrivateKey::ReadPrivateBlob(SSHPacket& packet)
{
    SSHPacketNoThrowGuard guard(packet);
    VString name;
    if (!packet.GetString(name) || name != kName || !packet.GetMpint(m_n) || !packet.GetMpint(m_e) ||
        !packet.GetMpint(m_d) || !packet.GetMpint(m_qInv) || !packet.GetMpint(m_p) || !packet.GetMpint(m_q))
        return false;
    // p - 1 and q - 1 are divisors below. A prime of 1 would divide by zero, and the library's
    // exception would not be caught in this method.
    if (m_p <= CryptoPP::Integer::One() || m_q <= CryptoPP::Integer::One())
        return false;
    // The blob does not carry the two reduced exponents, so they are derived from d.
    m_dP = m_d % (m_p - 1);
    m_dQ = m_d % (m_q - 1);
    m_full = true;
    return true;
}

bool RSAPrivateKey::LoadOpenSSHv1(SSHPacket& section, PublicKey* publicKey)
{
    // The duplicate belongs to this key. If it is not an RSA key it is deleted here; otherwise
    // m_public takes it over, as AsRSA returns the same object.
    PublicKey* copy = DuplicatePublicKey(publicKey);
    RSAPublicKey* rsa = copy ? copy->AsRSA() : nullptr;
    if (!rsa) {
        delete copy;
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    m_public.reset(rsa);
    SSHPacketNoThrowGuard guard(section);
    // The order is that of the section: check words, private numbers, comment. Each reader goes on
    // where the one before it stopped.
    if (!ReadOpenSSHv1CheckWords(section) || !ReadPrivateBlob(section)) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    if (!ReadOpenSSHv1Comment(section, *this, m_error))
        return false;
    return Build();
}

bool RSAPrivateKey::LoadPutty(SSHPacket& privatePart, PublicKey* publicKey)
{
    // The short form makes Build derive the primes and the values that depend on them from n, e
    // and d.
    m_full = false;
    PublicKey* copy = DuplicatePublicKey(publicKey);
    RSAPublicKey* rsa = copy ? copy->AsRSA() : nullptr;
    if (!rsa) {
        delete copy;
        m_error = MakeSshError(kErrPuttyKeyCorrupt);
        return false;
    }
    m_public.reset(rsa);
    SSHPacket* blob = rsa->GetBlob();
    // A reader of its own leaves the read position of the public key's stored blob alone.
    SSHPacket reader(blob->GetPointerAt(0), blob->GetLength());
    SSHPacketNoThrowGuard readerGuard(reader);
    SSHPacketNoThrowGuard guard(privatePart);
    VString name, privateName;
    CryptoPP::Integer p, q, unused;
    // n and e come from the public blob, exponent first, and d from the private part. The fourth
    // private number is dropped, but it has to be there.
    bool ok = reader.GetString(name) && name.CompareNoCase(kName) == 0 && reader.GetMpint(m_e) &&
              reader.GetMpint(m_n) && privatePart.GetString(privateName) &&
              privateName.CompareNoCase(kName) == 0 && privatePart.GetMpint(m_d) && privatePart.GetMpint(p) &&
              privatePart.GetMpint(q) && privatePart.GetMpint(unused);
    // The primes are not used, but they must be the modulus's.
    if (!ok || p * q != m_n) {
        m_error = MakeSshError(kErrPuttyKeyCorrupt);
        return false;
    }
    return Build();
}

bool RSAPrivateKey::LoadPrivateBlob(SSHPacket& packet)
{
    std::unique_ptr<RSAPublicKey> publicKey(new RSAPublicKey());
    if (!LoadPublicHalfOfPrivateBlob(*publicKey, packet, m_error))
        return false;
    m_public = std::move(publicKey);
    // ReadPrivateBlob begins at the type name again, so it relies on the packet standing at its
    // start after the public half was read.
    if (!ReadPrivateBlob(packet)) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    return Build();
}

bool RSAPrivateKey::LoadOwnFormat(SSHPacket& privatePart, SSHPacket& publicBlob)
{
    std::unique_ptr<PublicKey> publicKey(LoadOwnFormatPublicKey(publicBlob, kName, m_error));
    if (!publicKey)
        return false;
    RSAPublicKey* rsa = publicKey->AsRSA();
    if (!rsa) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    // Released after the type check, so that a key of another type is still deleted by the
    // unique_ptr. From here m_public is the owner.
    publicKey.release();
    m_public.reset(rsa);

    SSHPacketNoThrowGuard guard(privatePart);
    const int32_t start = privatePart.GetReadPosition();
    VString name;
    if (!privatePart.GetString(name) || name != kName) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    const int32_t afterName = privatePart.GetReadPosition();
    // The full form is tried first. A short blob holds two numbers, so the third read fails and
    // the short form gets its turn.
    if (privatePart.GetMpint(m_n) && privatePart.GetMpint(m_e) && privatePart.GetMpint(m_d) &&
        privatePart.GetMpint(m_p) && privatePart.GetMpint(m_q) && privatePart.GetMpint(m_dP) &&
        privatePart.GetMpint(m_dQ) && privatePart.GetMpint(m_qInv)) {
        m_full = true;
        return Build();
    }
    privatePart.SetReadPosition(start);
    // The failed attempt has put the short form's d into m_e, so both numbers are read again from
    // just after the name.
    privatePart.SetReadPosition(afterName);
    if (privatePart.GetMpint(m_n) && privatePart.GetMpint(m_d)) {
        // The short form has no public exponent; it comes from the public blob.
        m_e = rsa->GetExponent();
        m_full = false;
        return Build();
    }
    m_error = MakeSshError(kErrKeyCorrupt);
    return false;
}

// Encodes on the first call and returns the cached stream after that. The key owns it. Null when
// the key has not been built.
DerStream* RSAPrivateKey::GetDer()
{
    if (m_der || !m_crypto)
        return m_der.get();
    std::unique_ptr<DerStream> der(new DerStream(1024, true));
    const unsigned char zero = 0;
    // The arguments must match the nine elements in order: `uint` takes a pointer and a 32-bit
    // byte count, each `cryptopp:uint` a pointer to an Integer. The leading zero is the version
    // that LoadFromDer asks for.
    if (!der->WriteSequence("uint,cryptopp:uint,cryptopp:uint,cryptopp:uint,cryptopp:uint,cryptopp:uint,"
                            "cryptopp:uint,cryptopp:uint,cryptopp:uint",
                            &zero, (uint32_t)1, &m_n, &m_e, &m_d, &m_p, &m_q, &m_dP, &m_dQ, &m_qInv))
        return nullptr;
    m_der = std::move(der);
    return m_der.get();
}

// Any change of order here has to be made in ReadPrivateBlob and in
// RSAPublicKey::LoadPublicPartOfPrivateBlob as well.
bool RSAPrivateKey::PutPrivateBlob(SSHPacket& packet)
{
    SSHPacketNoThrowGuard guard(packet);
    return packet.PutCString(kName) && packet.PutMpint(m_n) && packet.PutMpint(m_e) && packet.PutMpint(m_d) &&
           packet.PutMpint(m_qInv) && packet.PutMpint(m_p) && packet.PutMpint(m_q);
}

// Made once and kept by the key, so the caller must not free it.
SSHPacket* RSAPrivateKey::GetPrivateBlob()
{
    if (m_privateBlob || !m_crypto)
        return m_privateBlob.get();
    std::unique_ptr<SSHPacket> blob(new SSHPacket(1024, true));
    if (!PutPrivateBlob(*blob))
        return nullptr;
    m_privateBlob = std::move(blob);
    return m_privateBlob.get();
}

// Encodes anew on each call and hands the packet over to the caller.
SSHPacket* RSAPrivateKey::NewPrivateBlob()
{
    if (!m_crypto)
        return nullptr;
    VUnknownPointer<SSHPacket> blob(new SSHPacket(GetBlobSizeHint(), true));
    if (!PutPrivateBlob(*blob))
        return nullptr;
    return blob.Detach();
}

bool RSAPrivateKey::BeginSignature()
{
    // Clears the error only. The empty accumulator comes from Build, from a change of algorithm or
    // from the previous Sign.
    m_error = VReportMessageParams();
    return true;
}

bool RSAPrivateKey::Update(const void* data, uint32_t length)
{
    return m_crypto && UpdateAccumulator(m_crypto->accumulator.get(), data, length, m_error);
}

bool RSAPrivateKey::Sign(SSHPacket& out)
{
    if (!m_crypto)
        return false;
    std::vector<unsigned char> signature;
    try {
        ScopedRandom random;
        const size_t expected = m_crypto->signer->SignatureLength();
        signature.resize(expected);
        // The library's Sign deletes the accumulator it is given, hence release(). The next
        // statement supplies an empty one for the next message.
        size_t produced =
            m_crypto->signer->Sign(random.Generator(), m_crypto->accumulator.release(), signature.data());
        m_crypto->accumulator.reset(m_crypto->signer->NewSignatureAccumulator(random.Generator()));
        if (produced != expected) {
            m_error = MakeInternalError("cryptopp/RSAPrivateKey", 707);
            return false;
        }
    } catch (const CryptoPP::Exception& e) {
        SetCryptoError(m_error, e.what());
        return false;
    }
    SSHPacketNoThrowGuard guard(out);
    return AppendSignature(out, GetOptions(), AlgorithmOfHash(m_hash), signature.data(), (uint32_t)signature.size());
}

bool RSAPrivateKey::SetSignatureAlgorithm(const char* name)
{
    return SwitchHash(m_hash, name, m_crypto, m_error, [this](Crypto& crypto) {
        ScopedRandom random;
        crypto.signer.reset(NewSigner(crypto.function, m_hash));
        crypto.accumulator.reset(crypto.signer->NewSignatureAccumulator(random.Generator()));
    });
}

const char* RSAPrivateKey::GetSignatureAlgorithm() { return AlgorithmOfHash(m_hash); }

// Both buffers must hold as many bytes as the modulus: 128 for a 1024-bit key. No padding is
// checked or removed.
bool RSAPrivateKey::RawDecrypt(unsigned char* out, const unsigned char* in)
{
    if (!m_public || !m_crypto || m_error.GetCode() != 0)
        return false;
    const size_t length = m_n.ByteCount();
    try {
        ScopedRandom random;
        CryptoPP::Integer x(in, length);
        // The library uses the random numbers to blind the private operation.
        CryptoPP::Integer y = m_crypto->function.CalculateInverse(random.Generator(), x);
        // Encode fills the whole length, with zero bytes in front when the result is shorter than
        // the modulus.
        y.Encode(out, length);
    } catch (const CryptoPP::Exception& e) {
        SetCryptoError(m_error, e.what());
        return false;
    }
    m_error = VReportMessageParams();
    return true;
}

// `sessionId` must point to 16 bytes. Nothing is appended to `out` unless the decryption and the
// digest have succeeded.
bool ComputeSSH1ChallengeResponse(PrivateKey* key, const unsigned char* sessionId,
                                  const unsigned char* challenge, uint32_t challengeLength,
                                  SSHPacket& out)
{
    PublicKey* own = key ? key->GetPublicKey() : nullptr;
    RSAPublicKey* publicKey = own ? own->AsRSA() : nullptr;
    if (!publicKey)
        return false;
    // The challenge is a number: short ones are padded on the left to the
    // modulus size that the private operation reads and writes.
    const uint32_t size = (uint32_t)publicKey->GetModulus().ByteCount();
    // The digest reads the last 32 bytes of the block, and a challenge longer than the modulus
    // would make the padding count below wrap around.
    if (size < 32 || challengeLength > size)
        return false;
    std::vector<unsigned char> input(size, 0);
    // With a 128-byte modulus and a 126-byte challenge, the first two bytes stay zero.
    memcpy(input.data() + (size - challengeLength), challenge, challengeLength);
    std::vector<unsigned char> decrypted(size);
    if (!key->RawDecrypt(decrypted.data(), input.data()))
        return false;
    VReportMessageParams error;
    VUnknownPointer<IHasher> md5(CreateHasher("md5", &error));
    if (!md5) {
        WipeBytes(decrypted);
        return false;
    }
    unsigned char digest[16];
    bool ok = md5->Update(decrypted.data() + size - 32, 32, &error) &&
              md5->Update(sessionId, 16, &error) && md5->Final(digest, sizeof digest, &error) == 16;
    md5.Reset();
    // The decrypted block is secret, so it is wiped before the answer is written.
    WipeBytes(decrypted);
    return ok && out.PutRawBytes(digest, 16);
}

}  // namespace SSH2
