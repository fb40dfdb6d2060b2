// One context record for the digests the system computes without the
// cryptographic library: MD4, MD5 and SHA-1 (one-time passwords) and
// UMAC-64 tags (the SSH MAC).
#pragma once

#include <cstddef>
#include <cstdint>

struct DigestContext {
    enum Kind { kMd4 = 1, kMd5 = 2, kSha1 = 3, kUmac64 = 4 };
    enum { kMd4Size = 16, kMd5Size = 16, kSha1Size = 20, kUmac64Size = 8,
           kUmacKeyLength = 16, kUmacNonceLength = 8 };

    // Each returns 0 on success and -1 on failure.

    // Kinds 1-3 start unstarted (Reset before the first Update); kind 4
    // needs the 16-byte key and starts keyed. On failure *out is null.
    static int Create(DigestContext** out, int kind, const uint8_t* key);
    static int Delete(DigestContext* ctx);     // null is ignored
    static int Reset(DigestContext* ctx);
    static int Update(DigestContext* ctx, const void* data, size_t length);
    // *length must be at least the kind's digest size and UMAC needs the
    // 8-byte nonce; otherwise nothing is written. On success *length is the
    // digest size and the context starts a new message.
    static int Final(DigestContext* ctx, uint8_t* output, unsigned* length, const uint8_t* nonce);

    // The digest size of a kind, 0 for an unknown kind.
    static unsigned DigestSize(int kind);

    int kind;
    void* state;
};
