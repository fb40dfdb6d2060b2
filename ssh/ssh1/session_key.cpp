/*
 * Turns the server's public key message into numbers and builds the client's reply to it.
 * ParseServerKeys fills a ServerKeys, MakeSessionId hashes that, EncryptSessionKey needs both the
 * keys and the id, and SessionKeyMessage packs the result with the chosen cipher and the cookie.
 * The reading functions share a cursor, pos, which they move only past bytes that are there.
 * Failures come back as false, and no state is kept between calls.
 */
#include "ssh/ssh1/session_key.h"

#include <crypto++/integer.h>
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/md5.h>

#include <memory>
#include <sstream>

#include "config/crypto/random_source.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/transport_errors.h"

namespace SSH1 {

namespace {

// PKCS#1 type 2 needs 00 02, eight non-zero bytes and 00 around the value.
const size_t kPkcsOverhead = 11;

// pos must not exceed data.size(), because the subtraction is unsigned and would wrap. The readers
// keep this by testing the remaining length before each move.
bool GetUInt32(const Bytes& data, size_t& pos, uint32_t& v)
{
    if (data.size() - pos < 4)
        return false;
    v = (uint32_t(data[pos]) << 24) | (uint32_t(data[pos + 1]) << 16) | (uint32_t(data[pos + 2]) << 8) | data[pos + 3];
    pos += 4;
    return true;
}

bool GetKey(const Bytes& data, size_t& pos, RsaNumbers& key)
{
    return GetUInt32(data, pos, key.bits) && GetMpint(data, pos, key.exponent) && GetMpint(data, pos, key.modulus);
}

// A value made only of zeros becomes empty, which PutMpint then writes as a bit count of 0.
void StripZeros(Bytes& v)
{
    size_t n = 0;
    while (n < v.size() && v[n] == 0)
        ++n;
    v.erase(v.begin(), v.begin() + n);
}

// Raw RSA of `block` (as long as the modulus) into the same length.
bool RawRsa(const RsaNumbers& key, const Bytes& block, Bytes& out)
{
    const CryptoPP::Integer n(key.modulus.data(), key.modulus.size());
    const CryptoPP::Integer e(key.exponent.data(), key.exponent.size());
    const CryptoPP::Integer m(block.data(), block.size());
    // A block not below the modulus could not be recovered by the key's owner, since the result is
    // only known modulo n.
    if (n.IsZero() || e.IsZero() || m >= n)
        return false;
    out.assign(key.modulus.size(), 0);
    // Encode fills the whole length with leading zeros where needed, so the result always has the
    // size of the modulus.
    a_exp_b_mod_c(m, e, n).Encode(out.data(), out.size());
    return true;
}

bool PkcsBlock(size_t length, const unsigned char* value, size_t valueLength, IRandomSource& random, Bytes& block)
{
    if (length < valueLength + kPkcsOverhead)
        return false;
    block.assign(length, 0);
    // The padding has to be free of zeros because the first zero after it marks where the value
    // starts. For length 128 and a 32-byte value, 93 random bytes take positions 2 to 94, the zero
    // is at 95 and the value at 96 to 127.
    if (!random.GetNonZeroBytes(block.data() + 2, uint32_t(length - valueLength - 3)))
        return false;
    block[0] = 0x00;
    block[1] = 0x02;
    block[length - valueLength - 1] = 0x00;
    std::copy(value, value + valueLength, block.begin() + long(length - valueLength));
    return true;
}

}  // namespace

void PutMpint(Bytes& out, const Bytes& value)
{
    Bytes v = value;
    StripZeros(v);
    uint16_t bits = uint16_t(v.size() * 8);
    // The count excludes the zero bits at the top. For 01 00 01 it starts at 24 and drops by 7 to
    // 17, giving 00 11 01 00 01. The loop ends because StripZeros left a non-zero first byte.
    if (!v.empty())
        for (unsigned char top = v[0]; !(top & 0x80); top <<= 1)
            --bits;
    out.push_back(static_cast<unsigned char>(bits >> 8));
    out.push_back(static_cast<unsigned char>(bits));
    out.insert(out.end(), v.begin(), v.end());
}

bool GetMpint(const Bytes& data, size_t& pos, Bytes& value)
{
    if (data.size() - pos < 2)
        return false;
    // Rounds the bit count up to whole bytes: 17 bits take (17 + 7) / 8 = 3 bytes.
    const size_t bytes = ((size_t(data[pos]) << 8 | data[pos + 1]) + 7) / 8;
    pos += 2;
    if (data.size() - pos < bytes)
        return false;
    value.assign(data.begin() + long(pos), data.begin() + long(pos + bytes));
    pos += bytes;
    return true;
}

bool ParseServerKeys(const Bytes& data, ServerKeys& keys)
{
    size_t pos = 0;
    if (data.size() < 8)
        return false;
    std::copy(data.begin(), data.begin() + 8, keys.cookie);
    pos = 8;
    if (!GetKey(data, pos, keys.serverKey) || !GetKey(data, pos, keys.hostKey))
        return false;
    return GetUInt32(data, pos, keys.protocolFlags) && GetUInt32(data, pos, keys.cipherMask) &&
           GetUInt32(data, pos, keys.authMask);
}

// The client's order decides; the server's mask only rules names out.
unsigned char ChooseCipher(const std::string& clientList, uint32_t serverMask)
{
    std::istringstream names(clientList);
    std::string name;
    while (std::getline(names, name, ',')) {
        const unsigned char number = CipherNumberOf(name);
        // The unknown number is tested first, so it is never used as a shift count.
        if (number == kCipherNotChosen || !(serverMask >> number & 1))
            continue;
        // A name this build cannot run (IDEA) would only fail later.
        std::unique_ptr<SSH2::Cipher> cipher(SSH2::CreateCipherBySSH1Number(number));
        if (cipher)
            return number;
    }
    return kCipherNotChosen;
}

bool MakeSessionId(const ServerKeys& keys, unsigned char sessionId[16])
{
    try {
        CryptoPP::Weak::MD5 md5;
        md5.Update(keys.hostKey.modulus.data(), keys.hostKey.modulus.size());
        md5.Update(keys.serverKey.modulus.data(), keys.serverKey.modulus.size());
        md5.Update(keys.cookie, sizeof keys.cookie);
        md5.Final(sessionId);
        return true;
    } catch (const CryptoPP::Exception&) {
        return false;
    }
}

bool EncryptSessionKey(const ServerKeys& keys, const unsigned char sessionKey[32],
                       const unsigned char sessionId[16], IRandomSource& random, Bytes& encrypted,
                       VReportMessageParams& error)
{
    // The shorter modulus goes inside. With 96 and 128 bytes the outer block needs 96 + 11 = 107
    // and fits; with 120 and 128 it would need 131, and PkcsBlock refuses.
    const bool serverFirst = keys.serverKey.modulus.size() < keys.hostKey.modulus.size();
    const RsaNumbers& first = serverFirst ? keys.serverKey : keys.hostKey;
    const RsaNumbers& second = serverFirst ? keys.hostKey : keys.serverKey;

    unsigned char value[32];
    // Only the first 16 bytes are mixed with the session id; the other 16 are sent as they are.
    for (int i = 0; i < 32; ++i)
        value[i] = static_cast<unsigned char>(sessionKey[i] ^ (i < 16 ? sessionId[i] : 0));

    Bytes block1, inner, block2;
    // Keys of (nearly) equal length cannot nest: the inner result would not
    // fit the outer padding, and a server could not undo it.
    if (!PkcsBlock(first.modulus.size(), value, sizeof value, random, block1) || !RawRsa(first, block1, inner) ||
        !PkcsBlock(second.modulus.size(), inner.data(), inner.size(), random, block2) ||
        !RawRsa(second, block2, encrypted)) {
        error = SSH2::MakeSshError(SSH2::kErrHostKeyUnusable);
        return false;
    }
    return true;
}

Bytes SessionKeyMessage(unsigned char cipher, const unsigned char cookie[8], const Bytes& encrypted)
{
    Bytes out(1, cipher);
    out.insert(out.end(), cookie, cookie + 8);
    // The bit count is that of the whole block, leading zero bytes included.
    const size_t bits = encrypted.size() * 8;
    out.push_back(static_cast<unsigned char>(bits >> 8));
    out.push_back(static_cast<unsigned char>(bits));
    out.insert(out.end(), encrypted.begin(), encrypted.end());
    // Screen number in X11 requests (1), and the originator of forwarded
    // connections in port opens (2), which the reverse-forward filter needs.
    out.insert(out.end(), {0, 0, 0, 3});
    return out;
}

}  // namespace SSH1
