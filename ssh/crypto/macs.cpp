/*
 * Implements the transport's MACs behind one interface and creates them by name from a registry.
 * For each message the caller passes the sequence number and the data, then calls Final to produce
 * the MAC or Verify to check a received one; SetKey comes before the first message. Verify is
 * shared by the HMAC and UMAC classes and calls their Final for the computed value. The base
 * class's m_output and m_pending serve both directions: output not yet handed out, or received
 * bytes not yet complete.
 */
#include "ssh/crypto/macs.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

#include "config/crypto/digest_context.h"
#include "foundation/base/wipe.h"
#include "foundation/containers/varray.h"

namespace SSH2 {

namespace {

// Compares without an early exit, so the time taken does not tell an
// attacker how many leading bytes of a forged MAC were right.
bool EqualInConstantTime(const unsigned char* a, const unsigned char* b, unsigned length)
{
    // Gathers the differing bits of all positions; it stays zero only if both values are equal
    // throughout.
    unsigned char difference = 0;
    for (unsigned i = 0; i < length; i++)
        difference |= a[i] ^ b[i];
    return difference == 0;
}

}  // namespace

Mac::Mac(unsigned macLength, unsigned keyLength, unsigned blockSize)
    : m_macLength(macLength), m_keyLength(keyLength), m_blockSize(blockSize),
      m_output(new unsigned char[macLength ? macLength : 1]()), m_pending(0), m_inbound(0)
{
}

Mac::~Mac()
{
    WipeBytes(m_output, m_macLength);
    delete[] m_output;
}

void Mac::ApplyRemoteCapabilities(unsigned)
{
}

MacResult Mac::Verify(const unsigned char* received, unsigned length)
{
    MacResult result;
    // Here m_pending counts the bytes collected so far. A 20-byte MAC arriving as 12 and then 8
    // bytes gives kIncomplete with count 12, then the comparison with count 8.
    unsigned n = std::min(length, m_macLength - m_pending);
    memcpy(m_output + m_pending, received, n);
    m_pending += n;
    result.count = n;
    if (m_pending < m_macLength) {
        result.status = MacResult::kIncomplete;
        return result;
    }
    // Must be cleared before Final. MacHmac::Final takes a non-zero m_pending for unfinished
    // output and would return the received bytes from m_output, which would then be compared with
    // themselves.
    m_pending = 0;
    // Room for the longest value, the 64 bytes of SHA-512, so that Final delivers in one piece.
    unsigned char computed[64];
    MacResult own = Final(computed, sizeof computed);
    result.status = (own.status == MacResult::kComplete && own.count == m_macLength &&
                     EqualInConstantTime(computed, m_output, m_macLength))
                        ? MacResult::kComplete
                        : MacResult::kFailed;
    WipeBytes(computed, sizeof computed);
    return result;
}

MacHmac::MacHmac(const char* hashName, int outputBits, unsigned keyLength, unsigned blockSize)
    : Mac(outputBits / 8, keyLength, blockSize), m_context(nullptr), m_hashName(hashName), m_digestSize(0),
      m_ready(false)
{
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (hmac)
        m_context = EVP_MAC_CTX_new(hmac);
    // The context holds its own reference to the algorithm, so the fetched one can be dropped at
    // once.
    EVP_MAC_free(hmac);
    // Fetched just to learn the digest size; Restart gives the context the digest by name.
    EVP_MD* md = EVP_MD_fetch(nullptr, hashName, nullptr);
    if (md)
        m_digestSize = unsigned(EVP_MD_get_size(md));
    EVP_MD_free(md);
    // Unkeyed until the key exchange gives one: an empty key meanwhile.
    static const unsigned char kNoKey = 0;
    Restart(&kNoKey, 0);
}

MacHmac::~MacHmac()
{
    EVP_MAC_CTX_free(m_context);
}

// A null key means "start a new message with the key already set"; an empty key therefore needs a
// non-null pointer and length 0. The digest name is passed only along with a key.
bool MacHmac::Restart(const unsigned char* key, unsigned length)
{
    m_ready = false;
    if (!m_context || !m_digestSize)
        return false;
    OSSL_PARAM params[2] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(m_hashName), 0),
        OSSL_PARAM_construct_end(),
    };
    m_ready = EVP_MAC_init(m_context, key, length, key ? params : nullptr) == 1;
    return m_ready;
}

void MacHmac::SetKeyWithLength(const unsigned char* key, unsigned length)
{
    // Remembered, so a later SetKey reads the same number of bytes.
    m_keyLength = length;
    m_pending = 0;
    static const unsigned char kNoKey = 0;
    Restart(key ? key : &kNoKey, key ? length : 0);
}

void MacHmac::UpdateSequence(uint32_t n)
{
    // Big-endian whatever the host: 258 becomes 00 00 01 02. These bytes are part of the
    // authenticated data and come before the packet.
    const unsigned char bytes[4] = {(unsigned char)(n >> 24), (unsigned char)(n >> 16),
                                    (unsigned char)(n >> 8), (unsigned char)n};
    Update(bytes, 4);
}

void MacHmac::Update(const void* data, unsigned length)
{
    // A failed update makes this message's Final fail instead of yielding a MAC over partial data.
    if (m_ready && EVP_MAC_update(m_context, static_cast<const unsigned char*>(data), length) != 1)
        m_ready = false;
}

MacResult MacHmac::Final(unsigned char* out, unsigned capacity)
{
    MacResult result;
    // Zero means no output is waiting, so a new value is computed; otherwise the call continues
    // with the rest of the previous one.
    if (m_pending == 0) {
        unsigned char value[EVP_MAX_MD_SIZE];
        size_t n = 0;
        // Evaluated before Restart, which overwrites m_ready.
        bool ok = m_ready && EVP_MAC_final(m_context, value, &n, sizeof value) == 1;
        // The same key again for the next message.
        Restart(nullptr, 0);
        if (!ok || n < m_macLength) {
            WipeBytes(value, sizeof value);
            return result;
        }
        // With enough room the value bypasses m_output. Verify depends on this, since the received
        // MAC is still stored there.
        if (capacity >= m_macLength) {
            memcpy(out, value, m_macLength);
            WipeBytes(value, sizeof value);
            result.status = MacResult::kComplete;
            result.count = m_macLength;
            return result;
        }
        // Too little room: the value is parked and handed out over several calls. With 20 bytes
        // and a capacity of 8, the calls return 8, 8 and 4 bytes from offsets 0, 8 and 16.
        memcpy(m_output, value, m_macLength);
        WipeBytes(value, sizeof value);
        m_pending = m_macLength;
    }
    unsigned n = std::min(capacity, m_pending);
    memcpy(out, m_output + (m_macLength - m_pending), n);
    m_pending -= n;
    result.count = n;
    result.status = m_pending == 0 ? MacResult::kComplete : MacResult::kIncomplete;
    return result;
}

MacMD5::MacMD5(int bits) : MacHmac("md5", bits, 16, 64) {}

MacSha1::MacSha1(int bits) : MacHmac("sha1", bits, 20, 64) {}

void MacSha1::ApplyRemoteCapabilities(unsigned flags)
{
    // Takes effect at the next SetKey, which reads m_keyLength, so it has to be called before the
    // key is set.
    if (!(flags & 0x80))
        m_keyLength = 16;
}

// SHA-2-384 keeps a 64-byte key, as the 512-bit form does.
MacSha2::MacSha2(int bits)
    : MacHmac(bits == 256 ? "sha256" : bits == 384 ? "sha384" : "sha512", bits,
              bits == 256 ? 32 : 64, bits == 256 ? 64 : 128)
{
}

MacUmac::MacUmac() : Mac(8, 16, 64), m_context(nullptr), m_nonce() {}

MacUmac::~MacUmac()
{
    DigestContext::Delete(m_context);
}

// The length is ignored, as Create takes the key pointer alone.
void MacUmac::SetKeyWithLength(const unsigned char* key, unsigned)
{
    DigestContext::Delete(m_context);
    m_context = nullptr;
    m_pending = 0;
    memset(m_nonce, 0, sizeof m_nonce);
    DigestContext* context = nullptr;
    if (DigestContext::Create(&context, DigestContext::kUmac64, key) == 0)
        m_context = context;
    else
        DigestContext::Delete(context);
}

void MacUmac::UpdateSequence(uint32_t n)
{
    // The sequence number is the nonce, not part of the data: four zero bytes, then the number in
    // big-endian order. Final reads it, so it may be set before or after Update.
    memset(m_nonce, 0, 4);
    m_nonce[4] = (unsigned char)(n >> 24);
    m_nonce[5] = (unsigned char)(n >> 16);
    m_nonce[6] = (unsigned char)(n >> 8);
    m_nonce[7] = (unsigned char)n;
}

void MacUmac::Update(const void* data, unsigned length)
{
    if (m_context)
        DigestContext::Update(m_context, data, length);
}

MacResult MacUmac::Final(unsigned char* out, unsigned capacity)
{
    MacResult result;
    // Unlike the HMAC form, this one does not deliver in pieces: a capacity below 8 fails.
    if (!m_context || capacity < 8)
        return result;
    unsigned length = capacity;
    if (DigestContext::Final(m_context, out, &length, m_nonce) != 0)
        return result;
    result.status = MacResult::kComplete;
    result.count = 8;
    return result;
}

// With a MAC length of 0, Final and Verify report kComplete and a count of 0.
MacNone::MacNone() : Mac(0, 0, 64) {}

MacResult MacNone::Final(unsigned char*, unsigned)
{
    MacResult result;
    result.status = MacResult::kComplete;
    return result;
}

MacResult MacNone::Verify(const unsigned char*, unsigned)
{
    MacResult result;
    result.status = MacResult::kComplete;
    return result;
}

namespace {

struct MacRow {
    const char* name;
    int bits;
    MacFactory factory;
};

VArray<MacRow>& Registry()
{
    static VArray<MacRow> registry;
    return registry;
}

Mac* NewSha1(int bits) { return new MacSha1(bits); }
Mac* NewSha2(int bits) { return new MacSha2(bits); }
Mac* NewMD5(int bits) { return new MacMD5(bits); }
Mac* NewUmac(int) { return new MacUmac(); }
Mac* NewNone(int) { return new MacNone(); }

}  // namespace

void RegisterMac(const char* name, MacFactory factory, int bits)
{
    Registry().Add(MacRow{name, bits, factory});
}

void RegisterBuiltinMacs()
{
    RegisterMac("hmac-sha1", NewSha1, 160);
    RegisterMac("hmac-sha2-512", NewSha2, 512);
    RegisterMac("hmac-sha2-384", NewSha2, 384);
    RegisterMac("hmac-sha2-256", NewSha2, 256);
    RegisterMac("none", NewNone, 0);
    // Same hash as hmac-sha1, but 96 bits keep the first 12 of its 20 bytes.
    RegisterMac("hmac-sha1-96", NewSha1, 96);
    RegisterMac("hmac-md5", NewMD5, 128);
    RegisterMac("hmac-md5-96", NewMD5, 96);
    RegisterMac("umac-64@openssh.com", NewUmac, 64);
}

void ClearMacRegistry()
{
    Registry().RemoveAll();
}

Mac* CreateMac(const char* name, int inbound)
{
    if (!name)
        return nullptr;
    Mac* mac = nullptr;
    for (const MacRow& row : Registry()) {
        // The first row with the name wins; the caller must delete the object.
        if (!mac && strcmp(row.name, name) == 0)
            mac = row.factory(row.bits);
    }
    if (mac)
        mac->SetInbound(inbound);
    return mac;
}

}  // namespace SSH2
