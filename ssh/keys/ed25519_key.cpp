/*
 * Implements Ed25519 keys on top of Crypto++'s Donna routines: plain functions for seeds, key
 * pairs, signing, verifying and SHA-512, then a public and a private key class that call them. Key
 * material arrives through the loaders or Generate, is checked field by field, and ends up as a
 * 32-byte public key or a 64-byte secret. Every route that sets a secret goes through SetSecret
 * and then BuildOwnFormat, so the stored form follows the current secret. Message data is
 * collected by Update and handled in one go by Sign or Verify. The seed device path is shared by
 * the whole process.
 */
#include "ssh/keys/ed25519_key.h"

#include <crypto++/donna.h>
#include <crypto++/sha.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ssh/keys/key_crypto.h"
#include "ssh/keys/key_errors.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

namespace {

const char kName[] = "ssh-ed25519";
const uint32_t kKeyBytes = 32;
// A secret is the 32-byte seed followed by the 32-byte public key, so code here takes the public
// half from offset 32.
const uint32_t kSecretBytes = 64;
const uint32_t kSignatureBytes = 64;
const char* g_seedDevice = "/dev/urandom";

// The group order L, little-endian.
const unsigned char kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                  0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                  0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};

// Compares S with L from the most significant byte down, since both are little-endian. The first
// differing byte decides: a top byte of 0x0f against 0x10 gives true at once, whatever the lower
// bytes hold. Leaving early depends on signature bytes, which are public.
bool ScalarBelowOrder(const unsigned char* s)
{
    for (int i = 31; i >= 0; i--) {
        if (s[i] != kOrder[i])
            return s[i] < kOrder[i];
    }
    // All 32 bytes match, so S equals L and is not reduced.
    return false;
}

}  // namespace

// ---- Routines

const char* SetEd25519SeedDevice(const char* path)
{
    // Keeps the pointer, not a copy, so the string must outlive its use as the device path. The
    // old pointer is returned so that a caller can put it back.
    const char* old = g_seedDevice;
    g_seedDevice = path;
    return old;
}

// Returns 0 on success and 1 on failure. After a failure the buffer may be partly filled and must
// not be used as a seed.
int Ed25519CreateSeed(unsigned char seed[32])
{
    int fd = open(g_seedDevice, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    size_t got = 0;
    while (got < 32) {
        ssize_t n = read(fd, seed + got, 32 - got);
        // A signal can interrupt the read before it delivers anything; that is retried and not
        // counted as a failure.
        if (n < 0 && errno == EINTR)
            continue;
        // End of file stops the loop as an error does. A source holding 20 bytes leaves got at 20,
        // and the function returns 1.
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    close(fd);
    return got == 32 ? 0 : 1;
}

void Ed25519CreateKeyPair(unsigned char publicKey[32], unsigned char secretKey[64], const unsigned char seed[32])
{
    CryptoPP::Donna::ed25519_publickey(publicKey, seed);
    // The public key is derived before this copy, and memmove allows the seed to lie inside
    // secretKey already.
    memmove(secretKey, seed, 32);
    memcpy(secretKey + 32, publicKey, 32);
}

// The secret must be in the seed-then-public-key layout, because the public half goes into the
// signature's hash and has to belong to the seed.
void Ed25519Sign(unsigned char signature[64], const unsigned char* message, size_t length,
                 const unsigned char secretKey[64])
{
    CryptoPP::Donna::ed25519_sign(message, length, secretKey, secretKey + 32, signature);
}

// Returns 1 for a valid signature and 0 otherwise, the reverse of Donna's convention, where 0
// means success.
int Ed25519Verify(const unsigned char signature[64], const unsigned char* message, size_t length,
                  const unsigned char publicKey[32])
{
    // Byte 63 is the top byte of S. L has 0x10 there, so a value of 32 or more is already out of
    // range and can be refused before the full comparison.
    if (signature[63] >= 32)
        return 0;
    // S must be reduced (RFC 8032 section 5.1.7), or (R, S + L) would verify too.
    if (!ScalarBelowOrder(signature + 32))
        return 0;
    return CryptoPP::Donna::ed25519_sign_open(message, length, publicKey, signature) == 0 ? 1 : 0;
}

Sha512Context::Sha512Context() {}

Sha512Context::~Sha512Context() {}

// Replaces the hash object, dropping whatever had been added so far. Update and Final call this
// themselves on a fresh context, so finalising without data yields the digest of the empty
// message.
void Sha512Init(Sha512Context& context)
{
    context.hash.reset(new CryptoPP::SHA512);
}

void Sha512Update(Sha512Context& context, const void* data, size_t length)
{
    if (!context.hash)
        Sha512Init(context);
    context.hash->Update(static_cast<const CryptoPP::byte*>(data), length);
}

void Sha512Final(Sha512Context& context, unsigned char digest[64])
{
    if (!context.hash)
        Sha512Init(context);
    // Crypto++ restarts the hash after Final, so the context can take a new message without
    // another Init.
    context.hash->Final(digest);
}

// ---- Public key

EdDSAPublicKey::EdDSAPublicKey() {}

EdDSAPublicKey::~EdDSAPublicKey() {}

// Two objects without a key are not equal, and neither is an object compared with itself while it
// has no key.
bool EdDSAPublicKey::Equals(PublicKey* other)
{
    if (m_error.GetCode() != 0 || !other)
        return false;
    EdDSAPublicKey* ed = other->AsEdDSA();
    if (!ed || m_key.empty() || ed->m_key.empty())
        return false;
    return ed == this || ed->m_key == m_key;
}

// Sets the key once; a second call returns false and leaves the first key in place. The blob is
// finished before either member changes, so m_key and m_blob are filled together or not at all.
bool EdDSAPublicKey::SetKey(const unsigned char* key, uint32_t length)
{
    if (!m_key.empty())
        return false;
    if (length != kKeyBytes) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    std::unique_ptr<SSHPacket> blob(new SSHPacket(GetBlobSizeHint(), false));
    SSHPacketNoThrowGuard guard(*blob);
    if (!blob->PutCString(kName) || !blob->PutStringBytes(key, (int32_t)length)) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    guard.Release();
    m_key.assign(key, key + length);
    m_blob = std::move(blob);
    return true;
}

bool EdDSAPublicKey::LoadBlob(SSHPacket& packet)
{
    if (!m_key.empty())
        return false;
    SSHPacketNoThrowGuard guard(packet);
    VString type;
    uint32_t n;
    const char* key;
    bool ok = packet.GetString(type) && type == kName && packet.GetUInt32(n) &&
              packet.GetBytesPointer(key, (int32_t)n);
    // Rewinds whether or not parsing worked, so the caller can read the packet again from the
    // start. The key pointer still refers to the packet's bytes, which SetKey copies.
    packet.SetReadPosition(0);
    if (!ok || n != kKeyBytes) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    return SetKey(reinterpret_cast<const unsigned char*>(key), n);
}

// Buffers the message because verification takes it whole: the hash begins with R and the public
// key, and R arrives with the signature.
bool EdDSAPublicKey::Update(const void* data, uint32_t length)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    m_data.insert(m_data.end(), p, p + length);
    return true;
}

bool EdDSAPublicKey::Verify(SSHPacket& signature)
{
    SSHPacketNoThrowGuard guard(signature);
    uint32_t length, n;
    VString type;
    const char* bytes;
    // Expects the layout that EdDSAPrivateKey::Sign writes: an outer length, the name, then 64 as
    // the length of the signature bytes.
    if (!signature.GetUInt32(length) || !signature.GetString(type) || type != kName || !signature.GetUInt32(n) ||
        n != kSignatureBytes || !signature.GetBytesPointer(bytes, (int32_t)n)) {
        m_error = MakeSshError(kErrSignatureMalformed);
        return false;
    }
    if (m_key.empty() || !Ed25519Verify(reinterpret_cast<const unsigned char*>(bytes), m_data.data(),
                                        m_data.size(), m_key.data())) {
        m_error = MakeSshError(kErrSignatureInvalid);
        return false;
    }
    m_data.clear();
    return true;
}

// ---- Private key

EdDSAPrivateKey::EdDSAPrivateKey() {}

EdDSAPrivateKey::~EdDSAPrivateKey()
{
    WipeBytes(m_secret);
    WipeBytes(m_data);
}

// Needs 64 readable bytes that don't lie in m_secret, which is wiped before the copy. The cached
// private blob is dropped because it holds the old secret; m_ownFormat is left alone, so callers
// must run BuildOwnFormat next.
void EdDSAPrivateKey::SetSecret(const unsigned char* bytes)
{
    WipeBytes(m_secret);
    m_secret.assign(bytes, bytes + kSecretBytes);
    m_privateBlob.reset();
}

bool EdDSAPrivateKey::BuildOwnFormat()
{
    // The name takes 4 + 11 bytes and the secret 4 + 64, 83 in all, which leaves 32 of the 115 for
    // the random bytes. LoadOwnFormat stops after the secret and ignores them.
    std::unique_ptr<SSHPacket> own(new SSHPacket(115, true));
    SSHPacketNoThrowGuard guard(*own);
    if (!own->PutCString(kName) || !own->PutStringBytes(m_secret.data(), (int32_t)m_secret.size()) ||
        !own->PutRandomBytes(-1)) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    guard.Release();
    m_ownFormat = std::move(own);
    return true;
}

// The bit count is ignored because Ed25519 has a single key size. The new secret is stored once
// the public key object has accepted its half, and the local copies of seed and secret are wiped.
// The returned key stays owned by this object.
PublicKey* EdDSAPrivateKey::Generate(int, GenerationProgressSink*)
{
    unsigned char seed[32];
    if (Ed25519CreateSeed(seed) != 0)
        return nullptr;
    std::vector<unsigned char> secret(kSecretBytes);
    unsigned char publicBytes[32];
    Ed25519CreateKeyPair(publicBytes, secret.data(), seed);
    WipeBytes(seed, sizeof seed);
    std::unique_ptr<EdDSAPublicKey> publicKey(new EdDSAPublicKey());
    publicKey->SetOptions(GetOptions());
    if (!publicKey->SetKey(publicBytes, kKeyBytes)) {
        m_error = *publicKey->GetLastError();
        WipeBytes(secret);
        return nullptr;
    }
    SetSecret(secret.data());
    WipeBytes(secret);
    m_public = std::move(publicKey);
    if (!BuildOwnFormat())
        return nullptr;
    return m_public.get();
}

// The section repeats the public key, which must equal the one passed in; a mismatch fails the
// load before the secret is read. The secret is stored after the comment has parsed too, so a
// truncated section leaves m_secret untouched.
bool EdDSAPrivateKey::LoadOpenSSHv1(SSHPacket& section, PublicKey* publicKey)
{
    m_public.reset(DuplicatePublicKey(publicKey));
    SSHPacketNoThrowGuard guard(section);
    uint32_t n, m;
    VString type, comment;
    const char* key;
    const char* secret;
    bool ok = m_public && ReadOpenSSHv1CheckWords(section) && section.GetString(type) && type == kName &&
              section.GetUInt32(n) && n == kKeyBytes && section.GetBytesPointer(key, (int32_t)n);
    if (ok) {
        EdDSAPublicKey embedded;
        ok = embedded.SetKey(reinterpret_cast<const unsigned char*>(key), n) && embedded.Equals(m_public.get()) &&
             section.GetUInt32(m) && m == kSecretBytes && section.GetBytesPointer(secret, (int32_t)m) &&
             section.GetString(comment);
        if (ok)
            SetSecret(reinterpret_cast<const unsigned char*>(secret));
    }
    if (!ok) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    SetAttribute("Comment", comment.GetString());
    return BuildOwnFormat();
}

// The private part holds just the 32-byte seed, so the other half of the secret is read out of the
// public key's blob. Joining 32 and 32 bytes gives the 64 that SetSecret expects.
bool EdDSAPrivateKey::LoadPutty(SSHPacket& privatePart, PublicKey* publicKey)
{
    m_public.reset(DuplicatePublicKey(publicKey));
    SSHPacketNoThrowGuard guard(privatePart);
    uint32_t n, keyLength;
    VString type, publicType;
    const char* seed;
    const char* key;
    bool ok = m_public && m_public->GetBlob() && privatePart.GetString(type) && type == kName &&
              privatePart.GetUInt32(n) && n == kKeyBytes && privatePart.GetBytesPointer(seed, (int32_t)n);
    if (ok) {
        SSHPacket* blob = m_public->GetBlob();
        SSHPacket reader(blob->GetPointerAt(0), blob->GetLength());
        SSHPacketNoThrowGuard readerGuard(reader);
        ok = reader.GetString(publicType) && publicType == kName && reader.GetUInt32(keyLength) &&
             keyLength == n && reader.GetBytesPointer(key, (int32_t)keyLength);
        if (ok) {
            std::vector<unsigned char> secret(seed, seed + n);
            secret.insert(secret.end(), key, key + keyLength);
            SetSecret(secret.data());
            WipeBytes(secret);
        }
    }
    if (!ok) {
        m_error = MakeSshError(kErrPuttyKeyCorrupt);
        return false;
    }
    return BuildOwnFormat();
}

// Reads name, public key and secret in the order GetPrivateBlob writes them. The new public key is
// held locally until the secret has been read, so a bad packet doesn't replace m_public.
bool EdDSAPrivateKey::LoadPrivateBlob(SSHPacket& packet)
{
    if (m_error.GetCode() != 0)
        return false;
    SSHPacketNoThrowGuard guard(packet);
    VString type;
    uint32_t n, m;
    const char* key;
    const char* secret;
    if (!packet.GetString(type) || type != kName || !packet.GetUInt32(n) || n != kKeyBytes ||
        !packet.GetBytesPointer(key, (int32_t)n)) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    std::unique_ptr<EdDSAPublicKey> publicKey(new EdDSAPublicKey());
    publicKey->SetOptions(kDefaultKeyOptions);
    if (!publicKey->SetKey(reinterpret_cast<const unsigned char*>(key), n)) {
        m_error = *publicKey->GetLastError();
        return false;
    }
    if (!packet.GetUInt32(m) || m != kSecretBytes || !packet.GetBytesPointer(secret, (int32_t)m)) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    m_public = std::move(publicKey);
    SetSecret(reinterpret_cast<const unsigned char*>(secret));
    return BuildOwnFormat();
}

bool EdDSAPrivateKey::LoadOwnFormat(SSHPacket& privatePart, SSHPacket& publicBlob)
{
    m_public.reset(LoadOwnFormatPublicKey(publicBlob, kName, m_error));
    if (!m_public)
        return false;
    SSHPacketNoThrowGuard guard(privatePart);
    VString type;
    uint32_t m;
    const char* secret;
    if (!privatePart.GetString(type) || type != kName || !privatePart.GetUInt32(m) || m != kSecretBytes ||
        !privatePart.GetBytesPointer(secret, (int32_t)m)) {
        m_error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    SetSecret(reinterpret_cast<const unsigned char*>(secret));
    return BuildOwnFormat();
}

// Builds the blob on first use and keeps it until SetSecret drops it, so the pointer must not be
// held across a key change. Gives null while no secret is set.
SSHPacket* EdDSAPrivateKey::GetPrivateBlob()
{
    if (m_privateBlob || m_secret.size() != kSecretBytes)
        return m_privateBlob.get();
    std::unique_ptr<SSHPacket> blob(new SSHPacket(GetBlobSizeHint() + 40, true));
    SSHPacketNoThrowGuard guard(*blob);
    if (!blob->PutCString(kName) || !blob->PutStringBytes(m_secret.data() + 32, 32) ||
        !blob->PutStringBytes(m_secret.data(), (int32_t)kSecretBytes))
        return nullptr;
    guard.Release();
    m_privateBlob = std::move(blob);
    return m_privateBlob.get();
}

// Same layout as GetPrivateBlob, but a fresh packet that the caller takes over. The public blob
// already contains name and key, 4 + 11 + 4 + 32 = 51 bytes, so appending the secret makes 51 + 4
// + 64 = 119.
SSHPacket* EdDSAPrivateKey::NewPrivateBlob()
{
    if (m_error.GetCode() != 0 || !m_public || !m_public->GetBlob() || m_secret.size() != kSecretBytes)
        return nullptr;
    SSHPacket* source = m_public->GetBlob();
    VUnknownPointer<SSHPacket> blob(new SSHPacket(source->GetLength() + 4 + (int32_t)kSecretBytes, true));
    SSHPacketNoThrowGuard guard(*blob);
    if (!blob->PutRawBytes(source->GetPointerAt(0), source->GetLength()) ||
        !blob->PutStringBytes(m_secret.data(), (int32_t)kSecretBytes)) {
        guard.Release();
        return nullptr;
    }
    return blob.Detach();
}

// The message is kept whole because Ed25519 signing hashes it twice, first to derive the nonce and
// then together with R and the public key.
bool EdDSAPrivateKey::Update(const void* data, uint32_t length)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    m_data.insert(m_data.end(), p, p + length);
    return true;
}

bool EdDSAPrivateKey::Sign(SSHPacket& out)
{
    if (m_secret.size() != kSecretBytes)
        return false;
    unsigned char signature[64];
    Ed25519Sign(signature, m_data.data(), m_data.size(), m_secret.data());
    // The buffer is emptied once the signature exists, so the next message starts from nothing.
    WipeBytes(m_data);
    m_data.clear();
    SSHPacketNoThrowGuard guard(out);
    // 83 is the length of what follows: 4 + 11 for the name and 4 + 64 for the signature. It must
    // change if either field does.
    return out.PutUInt32(83) && out.PutCString(kName) && out.PutStringBytes(signature, 64);
}

}  // namespace SSH2
