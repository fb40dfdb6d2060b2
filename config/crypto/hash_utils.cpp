#include "config/crypto/hash_utils.h"

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/aes.h>
#include <crypto++/md5.h>
#include <crypto++/modes.h>
#include <crypto++/sha.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "foundation/containers/buffer.h"
#include "foundation/text/utf8_strings.h"
#include "foundation/text/vstring.h"

namespace CryptUtils {

namespace {

const uint32_t kCodeNoRoom = ENOMEM;      // 12
const uint32_t kCodeInvalid = EINVAL;     // 22

}  // namespace

CryptoPP::HashTransformation* NewHashByName(const char* name)
{
    if (!name)
        return nullptr;
    if (strcmp(name, "md5") == 0)
        return new CryptoPP::Weak::MD5;
    if (strcmp(name, "sha1") == 0)
        return new CryptoPP::SHA1;
    if (strcmp(name, "sha224") == 0)
        return new CryptoPP::SHA224;
    if (strcmp(name, "sha256") == 0)
        return new CryptoPP::SHA256;
    if (strcmp(name, "sha384") == 0)
        return new CryptoPP::SHA384;
    if (strcmp(name, "sha512") == 0)
        return new CryptoPP::SHA512;
    return nullptr;
}

Hasher::Hasher(const char* name) : m_hash(NewHashByName(name)), m_error(0)
{
    if (!m_hash)
        m_error.Reset(kCodeInvalid);
}

Hasher::~Hasher() = default;

uint32_t Hasher::GetDigestSize()
{
    return m_hash ? m_hash->DigestSize() : 0;
}

bool Hasher::IsValid(VReportMessageParams& error)
{
    error = m_error;
    return m_hash != nullptr;
}

bool Hasher::Update(const void* data, uint32_t length, VReportMessageParams& error)
{
    if (!m_hash) {
        error = m_error;
        return false;
    }
    try {
        m_hash->Update(static_cast<const CryptoPP::byte*>(data), length);
        return true;
    } catch (const std::exception&) {
        error.Reset(kCodeInvalid);
        return false;
    }
}

uint32_t Hasher::Final(uint8_t* output, uint32_t capacity, VReportMessageParams& error)
{
    if (!m_hash) {
        error = m_error;
        return 0;
    }
    uint32_t size = m_hash->DigestSize();
    if (capacity < size || !output) {
        error.Reset(kCodeNoRoom);
        return size;
    }
    try {
        m_hash->Final(output);
        return size;
    } catch (const std::exception&) {
        error.Reset(kCodeInvalid);
        return 0;
    }
}

// --- ciphers ---------------------------------------------------------------

Cipher::Cipher() : m_pending(nullptr), m_pendingLength(0) {}

Cipher::~Cipher()
{
    if (m_pending) {
        explicit_bzero(m_pending, 256);
        delete[] m_pending;
    }
}

CipherResult Cipher::Encrypt(uint8_t* output, uint32_t capacity, const uint8_t* input, uint32_t length)
{
    return Process(output, capacity, input, length, true);
}

CipherResult Cipher::Decrypt(uint8_t* output, uint32_t capacity, const uint8_t* input, uint32_t length)
{
    return Process(output, capacity, input, length, false);
}

CipherResult Cipher::Process(uint8_t* output, uint32_t capacity, const uint8_t* input, uint32_t length, bool encrypt)
{
    CipherResult result{0, 0, false};
    const uint32_t block = GetBlockSize();
    if (block == 0 || capacity < block)
        return result;
    auto run = [&](uint8_t* out, const uint8_t* in, uint32_t n) {
        return encrypt ? EncryptBlocks(out, in, n) : DecryptBlocks(out, in, n);
    };

    if (m_pendingLength) {
        uint32_t take = block - m_pendingLength;
        if (take > length)
            take = length;
        memcpy(m_pending + m_pendingLength, input, take);
        m_pendingLength += take;
        result.inputTaken = take;
        result.success = true;
        if (m_pendingLength < block)
            return result;
        result.success = run(output, m_pending, block);
        m_pendingLength = 0;
        result.outputWritten = block;
        output += block;
        capacity -= block;
        input += take;
        length -= take;
        if (!result.success)
            return result;
    }

    uint32_t whole;
    if (capacity < length) {
        whole = capacity - capacity % block;
    } else {
        uint32_t rest = length % block;
        whole = length - rest;
        if (rest) {
            if (!m_pending)
                m_pending = new uint8_t[256];    // the block length is one byte wide
            memcpy(m_pending, input + whole, rest);
            m_pendingLength = rest;
            result.inputTaken += rest;
        }
        result.success = true;
    }
    if (whole) {
        result.success = run(output, input, whole);
        result.outputWritten += whole;
        result.inputTaken += whole;
    }
    return result;
}

struct CipherAes::Objects {
    std::unique_ptr<CryptoPP::AES::Encryption> encryption;
    std::unique_ptr<CryptoPP::AES::Decryption> decryption;
    std::unique_ptr<CryptoPP::CipherModeBase> mode;
};

CipherAes::CipherAes(uint32_t keyBits) : m_keyBits(keyBits), m_objects(new Objects) {}

CipherAes::~CipherAes() = default;

bool CipherAes::InitEncrypt(const uint8_t* iv, const uint8_t* key)
{
    try {
        m_objects->mode.reset();
        m_objects->encryption.reset(new CryptoPP::AES::Encryption(key, GetKeyLength()));
        m_objects->mode.reset(new CryptoPP::CBC_Mode_ExternalCipher::Encryption(*m_objects->encryption, iv));
    } catch (const std::exception&) {
        m_objects->mode.reset();
        return false;
    }
    return m_objects->encryption != nullptr;
}

bool CipherAes::InitDecrypt(const uint8_t* iv, const uint8_t* key)
{
    try {
        m_objects->mode.reset();
        m_objects->decryption.reset(new CryptoPP::AES::Decryption(key, GetKeyLength()));
        m_objects->mode.reset(new CryptoPP::CBC_Mode_ExternalCipher::Decryption(*m_objects->decryption, iv));
    } catch (const std::exception&) {
        m_objects->mode.reset();
        return false;
    }
    return m_objects->decryption != nullptr;
}

bool CipherAes::EncryptBlocks(uint8_t* output, const uint8_t* input, uint32_t length)
{
    if (!m_objects->mode || !m_objects->encryption)
        return false;
    m_objects->mode->ProcessData(output, input, length);
    return true;
}

bool CipherAes::DecryptBlocks(uint8_t* output, const uint8_t* input, uint32_t length)
{
    if (!m_objects->mode || !m_objects->decryption)
        return false;
    m_objects->mode->ProcessData(output, input, length);
    return true;
}

}  // namespace CryptUtils

namespace {

struct CipherRow {
    const char* name;
    uint32_t algorithm;     // 0xFF: AES
    uint32_t keyBits;
    uint32_t mode;          // 0: CBC
    CryptUtils::Cipher* (*make)(uint32_t keyBits, uint32_t mode);
};

CryptUtils::Cipher* MakeAes(uint32_t keyBits, uint32_t)
{
    return new CryptUtils::CipherAes(keyBits);
}

const CipherRow kCiphers[] = {
    {"aes128-cbc", 0xFF, 128, 0, MakeAes},
    {"aes192-cbc", 0xFF, 192, 0, MakeAes},
    {"aes256-cbc", 0xFF, 256, 0, MakeAes},
};

}  // namespace

CryptUtils::Cipher* CreateCipherByName(const char* name)
{
    if (!name)
        return nullptr;
    for (const CipherRow& row : kCiphers)
        if (strcmp(row.name, name) == 0)
            return row.make(row.keyBits, row.mode);
    return nullptr;
}

CryptUtils::Cipher* CreateCipherForPassphrase(const char* name, const wchar_t* passphrase, bool encrypt)
{
    std::unique_ptr<CryptUtils::Cipher> cipher(CreateCipherByName(name));
    if (!cipher)
        return nullptr;
    uint8_t iv[256] = {0};
    VUnknownPointer<VBasicBuffer> key(new VBasicBuffer(cipher->GetKeyLength(), true));
    bool ok = DeriveKeyFromPassphrase(passphrase, key) && key->GetDataLength() == cipher->GetKeyLength();
    if (ok)
        ok = encrypt ? cipher->InitEncrypt(iv, key->GetData()) : cipher->InitDecrypt(iv, key->GetData());
    return ok ? cipher.release() : nullptr;
}

bool DeriveKeyFromPassphrase(const wchar_t* passphrase, IBuffer* key)
{
    if (!passphrase)
        return false;
    VString utf8("", kStringSecure);
    if (!UnicodeToUtf8(passphrase, wcslen(passphrase), utf8))
        return false;
    return DeriveKeyFromPassphrase(utf8.GetString(), key);
}

bool DeriveKeyFromPassphrase(const char* utf8Passphrase, IBuffer* key)
{
    if (!key)
        return false;
    key->SetDataLength(0);
    if (!utf8Passphrase)
        return false;
    VUnknownPointer<CryptUtils::Hasher> hasher(new CryptUtils::Hasher("sha256"));
    VReportMessageParams error;
    if (!hasher->Update(utf8Passphrase, uint32_t(strlen(utf8Passphrase)), error))
        return false;
    const uint32_t capacity = key->GetCapacity();
    uint8_t digest[32];
    bool ok = true;
    while (ok && key->GetDataLength() < capacity) {
        if (key->GetDataLength() && !hasher->Update(key->GetData(), key->GetDataLength(), error)) {
            ok = false;
            break;
        }
        if (hasher->Final(digest, sizeof digest, error) != sizeof digest) {
            ok = false;
            break;
        }
        uint32_t n = capacity - key->GetDataLength();
        key->Append(digest, n < sizeof digest ? n : uint32_t(sizeof digest), 0);
    }
    explicit_bzero(digest, sizeof digest);
    return ok;
}

bool HashBuffer(const void* data, uint32_t dataLength, const char* name, uint8_t* output, uint32_t* length)
{
    if (!length)
        return false;
    if (!data || !name) {
        *length = 0;
        return false;
    }
    VUnknownPointer<CryptUtils::Hasher> hasher(new CryptUtils::Hasher(name));
    VReportMessageParams error;
    if (!hasher->IsValid(error) || !hasher->Update(data, dataLength, error)) {
        *length = 0;
        return false;
    }
    uint8_t scratch[128];
    uint32_t size = output ? hasher->Final(output, *length, error) : hasher->Final(scratch, sizeof scratch, error);
    if (size == 0) {
        *length = 0;
        return false;
    }
    *length = size;
    return error.GetCode() != 12;
}
