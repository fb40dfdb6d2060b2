// The older stored form of passwords, still read when settings are
// upgraded: the hexadecimal digits of two nested Blowfish encryptions with
// random bytes around the inner result.
//
//   inner block (8 x (floor((n + 1) / 8) + 1) bytes):  text, 0, random bytes
//   outer block (inner + 8 bytes):  4 random, the encrypted inner block, 4 random
//
// The inner block is encrypted with the inner key area, the outer with the
// outer key area, both from a zero IV. The two 32-byte key areas are
// installation settings (SetLegacyPasswordKeys); nothing here holds key
// material of its own, and without it texts neither encode nor decode.
// Nothing checks integrity: a wrong variant or key gives garbled text.
#pragma once

#include <cstdint>

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"

class IRandomSource;

// Installs the two key areas (32 bytes each) for the process; they are
// kept only in memory and wiped at exit.
void SetLegacyPasswordKeys(const uint8_t outer[32], const uint8_t inner[32]);
void ClearLegacyPasswordKeys();
bool HaveLegacyPasswordKeys();

// Blowfish (16 rounds, tables from the digits of pi) with a chaining
// register that persists between calls, and two options: little-endian
// words inside each block, and no chaining.
class VCipherBlowfish {
public:
    VCipherBlowfish();
    virtual ~VCipherBlowfish();
    VCipherBlowfish(const VCipherBlowfish&) = delete;
    VCipherBlowfish& operator=(const VCipherBlowfish&) = delete;

    virtual uint32_t GetBlockSize() { return 8; }
    virtual uint32_t GetIVLength() { return 8; }
    virtual uint32_t GetKeyLength() { return m_keyLength; }
    // Loads the IV and keys with the first GetKeyLength() key bytes.
    virtual bool InitEncrypt(const uint8_t* iv, const uint8_t* key);
    virtual bool InitDecrypt(const uint8_t* iv, const uint8_t* key);
    // Whole blocks of min(output, input) bytes; returns the bytes processed.
    virtual uint32_t EncryptBlocks(uint8_t* output, uint32_t outputLength, const uint8_t* input, uint32_t inputLength);
    virtual uint32_t DecryptBlocks(uint8_t* output, uint32_t outputLength, const uint8_t* input, uint32_t inputLength);

    void SetKeyBits(uint32_t bits) { m_keyLength = bits / 8; }
    void SetLittleEndian(bool flag) { m_littleEndian = flag; }
    void SetCbc(bool flag) { m_cbc = flag; }

private:
    struct Schedule;
    bool Init(const uint8_t* iv, const uint8_t* key);
    void ToWords(const uint8_t* in, uint8_t* out) const;

    Schedule* m_schedule;
    uint32_t m_keyLength;
    uint8_t m_chain[8];      // as big-endian words
    bool m_littleEndian;
    bool m_cbc;
};

class VBlowfishString : public VString {
public:
    VBlowfishString();
    virtual ~VBlowfishString();
    VBlowfishString(const VBlowfishString&) = delete;
    VBlowfishString& operator=(const VBlowfishString&) = delete;

    virtual void SetText(const char* text);
    virtual void SetRandomSource(IRandomSource* source);
    // 0: big-endian words, CBC, 16 key bytes; 1: little-endian, no
    // chaining, 32 key bytes; 2: little-endian, CBC, 16 key bytes.
    virtual void SetVariant(int variant);

    // The encoded text (lower-case digits) of `plain`.
    VString Encode(const VString& plain);
    // The plain text of an encoded one ("u" and "l" mark 16- and 32-bit
    // units); empty when it cannot be decoded. Keeps `text` as the encoded
    // text.
    VString Decode(const VString& text);
    // Decode, the result becoming this object's plain text.
    void SetEncodedText(const VString& text);
    void ConfigureCiphers(VCipherBlowfish& inner, VCipherBlowfish& outer) const;

    const VString& GetEncodedText() const { return m_encoded; }

private:
    // Both ciphers set up and keyed; the key material is wiped at once.
    bool KeyCiphers(VCipherBlowfish& inner, VCipherBlowfish& outer, bool encrypt) const;

    VString m_encoded;
    int m_variant;
    VUnknownPointer<IRandomSource> m_random;
};

// Encodes with variant 0; empty without key material.
VString EncryptBlowfishString(const char* text);
// A secure string; empty when the text is empty or cannot be decoded.
VString DecryptBlowfishString(const char* text, int variant);
