// UMAC-64 (RFC 4418): a two-stream universal hash masked by an AES-128
// pad, computed without the cryptographic library; the SSH transport uses
// it as a per-packet MAC with a 16-byte key, an 8-byte nonce and an 8-byte
// tag.
#pragma once

#include <cstddef>
#include <cstdint>

#include "config/crypto/aes128.h"

class UmacContext {
public:
    enum { kKeyLength = 16, kNonceLength = 8, kTagLength = 8 };

    // Derives every internal key from the 16-byte user key. Null when the
    // allocation fails. The block is 16-byte aligned; free it with Destroy.
    static UmacContext* Create(const uint8_t key[kKeyLength]);
    void Destroy();

    bool Update(const void* data, size_t length);
    // Completes the tag of the message so far under `nonce` and starts a
    // new message.
    bool Final(uint8_t tag[kTagLength], const uint8_t nonce[kNonceLength]);
    // Discards the hashed data; the keys and the pad cache stay.
    void Reset();

private:
    enum { kStreams = 2, kChunk = 1024, kNhBlock = 64 };

    UmacContext() = default;
    void HashNh(const uint8_t* data, size_t length);
    void EndChunk();
    void PolyFeed(const uint64_t l1[kStreams]);
    void PolyFinish(int stream, uint64_t* high, uint64_t* low) const;
    uint32_t InnerProduct(int stream, uint64_t high, uint64_t low) const;

    // NH key words for both streams: stream s starts 4 words further on.
    uint32_t m_nhKey[(kChunk + 16) / 4];
    uint64_t m_polyKey64[kStreams];
    unsigned __int128 m_polyKey128[kStreams];
    uint64_t m_ipKey[kStreams][8];       // reduced mod 2^36 - 5
    uint32_t m_ipTrans[kStreams];

    uint64_t m_nhSum[kStreams];          // NH of the current chunk so far
    uint8_t m_nhBuffer[kNhBlock];
    uint32_t m_nhBuffered;               // bytes waiting in m_nhBuffer
    uint32_t m_chunkBytes;               // bytes of the current chunk taken in
    uint64_t m_messageBytes;

    uint64_t m_polyCount;                // L1 outputs fed to the polynomial
    uint64_t m_polyAccum64[kStreams];
    unsigned __int128 m_polyAccum128[kStreams];
    uint64_t m_polyHalf[kStreams];       // first half of a 16-byte word
    bool m_polyHalfHeld;

    Aes128Key m_prfKey;
    uint8_t m_prfNonce[kNonceLength];    // lowest bit cleared
    uint8_t m_prfOutput[16];
};
