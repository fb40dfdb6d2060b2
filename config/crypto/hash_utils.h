// Hashers chosen by name, AES-CBC ciphers chosen from a table, passphrase
// key derivation and one-shot digests, over Crypto++.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/reports/report_message.h"
#include "foundation/base/unknown.h"

class IBuffer;

namespace CryptoPP {
class HashTransformation;
}

namespace CryptUtils {

// A new hash of the library by its exact name ("md5", "sha1", "sha224",
// "sha256", "sha384", "sha512"); null for any other name.
CryptoPP::HashTransformation* NewHashByName(const char* name);

class IHasher : public IUnknown {
public:
    virtual uint32_t GetDigestSize() = 0;
    // The error recorded at construction; true when the name was known.
    virtual bool IsValid(VReportMessageParams& error) = 0;
    virtual bool Update(const void* data, uint32_t length, VReportMessageParams& error) = 0;
    // Writes the digest and starts afresh when the capacity suffices;
    // otherwise records code 12 and writes nothing. Returns the digest
    // length, 0 after a library error (code 22).
    virtual uint32_t Final(uint8_t* output, uint32_t capacity, VReportMessageParams& error) = 0;
};

// Names, compared exactly: "md5", "sha1", "sha224", "sha256", "sha384",
// "sha512". Any other leaves the hasher invalid with code 22.
class Hasher : public VUnknown<IHasher> {
public:
    explicit Hasher(const char* name);
    ~Hasher() override;
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    uint32_t GetDigestSize() override;
    bool IsValid(VReportMessageParams& error) override;
    bool Update(const void* data, uint32_t length, VReportMessageParams& error) override;
    uint32_t Final(uint8_t* output, uint32_t capacity, VReportMessageParams& error) override;

private:
    std::unique_ptr<CryptoPP::HashTransformation> m_hash;
    VReportMessageParams m_error;
};

// Counts of a block-buffered call.
struct CipherResult {
    uint32_t outputWritten;
    uint32_t inputTaken;
    bool success;
};

// A block cipher for one direction of one operation; its owner deletes it.
class Cipher {
public:
    Cipher();
    virtual ~Cipher();
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;

    virtual uint8_t GetBlockSize() = 0;
    virtual uint32_t GetIVLength() = 0;
    virtual uint32_t GetKeyLength() = 0;
    virtual bool InitEncrypt(const uint8_t* iv, const uint8_t* key) = 0;
    virtual bool InitDecrypt(const uint8_t* iv, const uint8_t* key) = 0;
    // length is a whole number of blocks.
    virtual bool EncryptBlocks(uint8_t* output, const uint8_t* input, uint32_t length) = 0;
    virtual bool DecryptBlocks(uint8_t* output, const uint8_t* input, uint32_t length) = 0;

    // Any lengths: a partial block waits for the next call. Nothing is done
    // when the output cannot hold one block.
    CipherResult Encrypt(uint8_t* output, uint32_t capacity, const uint8_t* input, uint32_t length);
    CipherResult Decrypt(uint8_t* output, uint32_t capacity, const uint8_t* input, uint32_t length);

private:
    CipherResult Process(uint8_t* output, uint32_t capacity, const uint8_t* input, uint32_t length, bool encrypt);

    uint8_t* m_pending;
    uint32_t m_pendingLength;
};

// AES in CBC mode with a 128-, 192- or 256-bit key; no padding.
class CipherAes : public Cipher {
public:
    explicit CipherAes(uint32_t keyBits);
    ~CipherAes() override;

    uint8_t GetBlockSize() override { return 16; }
    uint32_t GetIVLength() override { return 16; }
    uint32_t GetKeyLength() override { return m_keyBits / 8; }
    bool InitEncrypt(const uint8_t* iv, const uint8_t* key) override;
    bool InitDecrypt(const uint8_t* iv, const uint8_t* key) override;
    bool EncryptBlocks(uint8_t* output, const uint8_t* input, uint32_t length) override;
    bool DecryptBlocks(uint8_t* output, const uint8_t* input, uint32_t length) override;

private:
    struct Objects;
    uint32_t m_keyBits;
    std::unique_ptr<Objects> m_objects;
};

}  // namespace CryptUtils

// A cipher of the table ("aes128-cbc", "aes192-cbc", "aes256-cbc",
// compared exactly), not yet initialised; null for other names.
CryptUtils::Cipher* CreateCipherByName(const char* name);
// The cipher keyed from the passphrase with a zero IV, for one direction;
// null when it cannot be made.
CryptUtils::Cipher* CreateCipherForPassphrase(const char* name, const wchar_t* passphrase, bool encrypt);

// Fills the key buffer up to its capacity K with SHA-256(passphrase), then
// SHA-256 of the key bytes so far, and so on. The wide form encodes the
// passphrase as UTF-8 first.
bool DeriveKeyFromPassphrase(const wchar_t* passphrase, IBuffer* key);
bool DeriveKeyFromPassphrase(const char* utf8Passphrase, IBuffer* key);

// One-shot digest. *length holds the output capacity and receives the
// digest length (the length needed, with a false result, when the output
// is too small). Without an output only the length is learnt.
bool HashBuffer(const void* data, uint32_t dataLength, const char* name, uint8_t* output, uint32_t* length);
