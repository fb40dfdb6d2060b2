// What the private-key file formats share: passphrases in the local narrow
// encoding, digests by hash name, the digest-chain key derivation of the
// system's own formats, and the ".pub" companion of OpenSSH key files.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"

namespace SSH2 {

class KeyStore;
class PublicKey;

// The passphrase in the local narrow encoding, in a secure string (empty
// for null).
VString NarrowPassphrase(const wchar_t* passphrase);

// Digest of the concatenated parts by hash name ("md5", "sha1"...); the
// digest size, 0 when the hasher cannot be made.
struct DigestPart {
    const void* data;
    unsigned length;
};
unsigned DigestParts(const char* hashName, const DigestPart* parts, unsigned count,
                     unsigned char* out, unsigned capacity);

// D1 = H(passphrase), D2 = H(D1), D3 = H(D1 D2), ... cut to `length` bytes.
bool DeriveDigestChainKey(const char* hashName, const VString& passphrase,
                          unsigned char* key, unsigned length);

// Bytes from the library's random source; false when it cannot be
// seeded (callers report 0xE1100066).
bool GetRandomBytes(unsigned char* out, unsigned length);

// Upper-case hexadecimal, two digits a byte; and back, false unless the
// text is exactly two hexadecimal digits per byte of `length`.
VString HexUpper(const unsigned char* bytes, unsigned length);
bool ParseHexBytes(const VString& text, unsigned char* out, unsigned length);

// The one public key of the file at path + ".pub", in any public-key
// format. Null (no error anywhere) when the companion is missing or holds
// other than exactly one key. A companion may belong to another key: the
// caller compares it with what the private-key file holds before use.
PublicKey* ReadCompanionPublicKey(const char* path);
// Sets the companion's attributes (its comment) on the store.
void TakeCompanionAttributes(PublicKey* companion, KeyStore* store);
// The warning, through the library's report sink, for a companion that
// belongs to another key.
void ReportForeignCompanion(const char* path);

}  // namespace SSH2
