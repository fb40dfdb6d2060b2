// Message authentication codes of the SSH transport: HMAC through OpenSSL
// (RFC 2104, RFC 4253 section 6.4), UMAC-64 and "none".
#pragma once

#include <cstdint>

struct DigestContext;
struct evp_mac_ctx_st;

namespace SSH2 {

struct MacResult {
    enum { kFailed = 0, kComplete = 1, kIncomplete = 2 };
    int status = kFailed;
    unsigned count = 0;   // bytes written by Final, bytes taken by Verify
};

// Owned by its creator (no reference count).
class Mac {
public:
    virtual ~Mac();

    virtual void SetKey(const unsigned char* key) { SetKeyWithLength(key, m_keyLength); }
    virtual void SetKeyWithLength(const unsigned char* key, unsigned length) = 0;
    // Adapts to the server's capability flags.
    virtual void ApplyRemoteCapabilities(unsigned flags);
    virtual void UpdateSequence(uint32_t sequenceNumber) = 0;
    virtual void Update(const void* data, unsigned length) = 0;
    // Hands out the MAC, in pieces when capacity is short.
    virtual MacResult Final(unsigned char* out, unsigned capacity) = 0;
    // Collects the received MAC, in pieces if need be, then compares it
    // (in constant time) with the computed one.
    virtual MacResult Verify(const unsigned char* received, unsigned length);
    virtual unsigned GetNominalKeySize() = 0;
    virtual unsigned GetDigestSize() = 0;

    unsigned GetMacLength() const { return m_macLength; }
    unsigned GetKeyLength() const { return m_keyLength; }
    void SetKeyBits(int bits) { m_keyLength = bits / 8; }
    bool IsInbound() const { return m_inbound != 0; }
    void SetInbound(int inbound) { m_inbound = inbound; }

    Mac(const Mac&) = delete;
    Mac& operator=(const Mac&) = delete;

protected:
    Mac(unsigned macLength, unsigned keyLength, unsigned blockSize);

    unsigned m_macLength;
    unsigned m_keyLength;
    unsigned m_blockSize;
    unsigned char* m_output;    // pending Final output or collected MAC
    unsigned m_pending;
    int m_inbound;
};

// HMAC with the named hash; `outputBits` cuts the value (the -96 forms).
class MacHmac : public Mac {
public:
    ~MacHmac() override;
    void SetKeyWithLength(const unsigned char* key, unsigned length) override;
    void UpdateSequence(uint32_t sequenceNumber) override;
    void Update(const void* data, unsigned length) override;
    MacResult Final(unsigned char* out, unsigned capacity) override;
    unsigned GetNominalKeySize() override { return m_digestSize; }
    unsigned GetDigestSize() override { return m_digestSize; }

protected:
    MacHmac(const char* hashName, int outputBits, unsigned keyLength, unsigned blockSize);

private:
    bool Restart(const unsigned char* key, unsigned length);

    // OpenSSL's HMAC: it keeps the keyed inner and outer states, so a packet
    // costs its own bytes and two final blocks.
    ::evp_mac_ctx_st* m_context;
    const char* m_hashName;
    unsigned m_digestSize;
    bool m_ready;
};

class MacMD5 : public MacHmac {
public:
    explicit MacMD5(int bits);
};

class MacSha1 : public MacHmac {
public:
    explicit MacSha1(int bits);
    // Servers without "160 bit keys for SHA1 MAC" derive 16-byte keys.
    void ApplyRemoteCapabilities(unsigned flags) override;
};

class MacSha2 : public MacHmac {
public:
    explicit MacSha2(int bits);
    virtual void SetKeyAgain(const unsigned char* key) { SetKey(key); }
};

class MacUmac : public Mac {
public:
    MacUmac();
    ~MacUmac() override;
    void SetKeyWithLength(const unsigned char* key, unsigned length) override;
    void UpdateSequence(uint32_t sequenceNumber) override;
    void Update(const void* data, unsigned length) override;
    MacResult Final(unsigned char* out, unsigned capacity) override;
    unsigned GetNominalKeySize() override { return 16; }
    unsigned GetDigestSize() override { return 8; }

private:
    DigestContext* m_context;
    unsigned char m_nonce[8];
};

class MacNone : public Mac {
public:
    MacNone();
    void SetKeyWithLength(const unsigned char*, unsigned) override {}
    void UpdateSequence(uint32_t) override {}
    void Update(const void*, unsigned) override {}
    MacResult Final(unsigned char* out, unsigned capacity) override;
    MacResult Verify(const unsigned char* received, unsigned length) override;
    unsigned GetNominalKeySize() override { return 0; }
    unsigned GetDigestSize() override { return 0; }
};

typedef Mac* (*MacFactory)(int bits);

void RegisterMac(const char* name, MacFactory factory, int bits);
// The library's own MACs, in registry order (library start-up).
void RegisterBuiltinMacs();
void ClearMacRegistry();

// A new MAC marked inbound (1) or outbound (0), or null for an unknown name.
Mac* CreateMac(const char* name, int inbound);

}  // namespace SSH2
