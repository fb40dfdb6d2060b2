#include "config/crypto/encrypted_string.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>

#include "config/crypto/hash_utils.h"
#include "foundation/containers/buffer.h"
#include "config/crypto/random_source.h"
#include "foundation/text/utf8_strings.h"
#include "foundation/text/hex_dump.h"

namespace {

const char kPrefix[] = "02:";
const uint32_t kDigestLength = 32;
const uint32_t kHeader = 4 + kDigestLength;



}  // namespace

bool EncryptBlob(const uint8_t* bytes, uint32_t length, const char* cipherName, const wchar_t* passphrase,
                 IRandomSource* random, VString& out)
{
    if (!bytes)
        return false;
    std::unique_ptr<CryptUtils::Cipher> cipher(CreateCipherForPassphrase(cipherName, passphrase, true));
    if (!cipher)
        return false;
    const uint32_t block = cipher->GetBlockSize();
    uint32_t padding = block - (length + kHeader) % block;
    if (padding < block / 2)
        padding += block;
    const uint64_t total64 = uint64_t(length) + kHeader + padding;
    if (total64 > UINT32_MAX / 2)
        return false;
    const uint32_t total = uint32_t(total64);

    VWipedBytes plain(total);
    uint8_t* p = plain.data();
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(length >> (8 * i));
    memcpy(p + 4, bytes, length);
    uint32_t digestLength = kDigestLength;
    if (!HashBuffer(bytes, length, "sha256", p + 4 + length, &digestLength) || digestLength != kDigestLength)
        return false;
    if (!random)
        random = GetDefaultRandomSource();
    if (!random->GetBytes(p + kHeader + length, padding))
        return false;

    std::vector<uint8_t> encrypted(total);
    CryptUtils::CipherResult r = cipher->Encrypt(encrypted.data(), total, p, total);
    if (!r.success || r.outputWritten != total)
        return false;

    static const char digits[] = "0123456789abcdef";
    VString text(kPrefix);
    char* t = text.GetBuffer(int(3 + 2 * total));
    for (uint32_t i = 0; i < total; ++i) {
        t[3 + 2 * i] = digits[encrypted[i] >> 4];
        t[4 + 2 * i] = digits[encrypted[i] & 15];
    }
    text.SetLength(int(3 + 2 * total));
    out = text;
    return true;
}

bool DecryptBlob(const uint8_t* bytes, uint32_t length, const char* cipherName, const wchar_t* passphrase,
                 VString& out)
{
    std::unique_ptr<CryptUtils::Cipher> cipher(CreateCipherForPassphrase(cipherName, passphrase, false));
    if (!cipher || !bytes)
        return false;
    const uint32_t block = cipher->GetBlockSize();
    if (length < kHeader || length % block != 0 || length < block)
        return false;

    VWipedBytes plain(length);
    uint8_t* p = plain.data();
    CryptUtils::CipherResult r = cipher->Decrypt(p, length, bytes, length);
    if (!r.success || r.outputWritten != length)
        return false;
    uint32_t textLength = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    if (textLength > length - kHeader)
        return false;
    uint8_t digest[kDigestLength];
    uint32_t digestLength = kDigestLength;
    if (!HashBuffer(p + 4, textLength, "sha256", digest, &digestLength) || digestLength != kDigestLength
        || memcmp(digest, p + 4 + textLength, kDigestLength) != 0)
        return false;
    const uint8_t* text = p + 4;
    const void* zero = memchr(text, 0, textLength);
    uint32_t n = zero ? uint32_t(static_cast<const uint8_t*>(zero) - text) : textLength;
    VString result("", kStringSecure);
    result.Append(reinterpret_cast<const char*>(text), int(n));
    out = result;
    return true;
}

bool DecryptEncryptedStringBlob(const char* text, const wchar_t* passphrase, VString& out)
{
    if (!text)
        return false;
    size_t length = strlen(text);
    if (length == 0)
        return true;
    if (length <= 3 || strncmp(text, kPrefix, 3) != 0 || (length - 3) % 2 != 0)
        return false;
    const size_t n = (length - 3) / 2;
    if (n > UINT32_MAX)
        return false;
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        int high = HexDigitValue(text[3 + 2 * i]), low = HexDigitValue(text[4 + 2 * i]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = uint8_t(high << 4 | low);
    }
    return DecryptBlob(bytes.data(), uint32_t(n), "aes256-cbc", passphrase, out);
}

VEncryptedString::VEncryptedString() {}

VEncryptedString::VEncryptedString(const VEncryptedString& other) : VString(other), m_random(other.m_random) {}

VEncryptedString& VEncryptedString::operator=(const VEncryptedString& other)
{
    if (this != &other) {
        VString::operator=(other);
        SetRandomSource(other.m_random);
    }
    return *this;
}

VEncryptedString::~VEncryptedString() = default;

void VEncryptedString::SetEncryptedText(const char* text)
{
    VString::operator=(text ? text : "");
}

void VEncryptedString::SetRandomSource(IRandomSource* source)
{
    m_random = AddRefPointer(source);
}

bool VEncryptedString::EncryptWide(const wchar_t* plain, const wchar_t* passphrase)
{
    if (!plain)
        return false;
    VString utf8("", kStringSecure);
    if (!UnicodeToUtf8(plain, wcslen(plain), utf8))
        return false;
    VString text;
    if (!EncryptBlob(reinterpret_cast<const uint8_t*>(utf8.GetString()), uint32_t(utf8.GetLength()), "aes256-cbc",
                     passphrase, m_random, text))
        return false;
    VString::operator=(text);
    return true;
}

bool VEncryptedString::Encrypt(const char* plain, const wchar_t* passphrase)
{
    if (!plain)
        return false;
    VUnicodeString wide(plain, kStringSecure);
    if (*plain && wide.IsEmpty())
        return false;   // not valid in the locale encoding
    return EncryptWide(wide.GetString(), passphrase);
}

bool VEncryptedString::DecryptTo(VUnicodeString& out, const wchar_t* passphrase) const
{
    VString utf8("", kStringSecure);
    if (!DecryptEncryptedStringBlob(GetString(), passphrase, utf8))
        return false;
    VUnicodeString wide(L"", kStringSecure);
    if (!Utf8ToUnicode(utf8.GetString(), size_t(utf8.GetLength()), wide))
        return false;
    out = wide;
    return true;
}

bool VEncryptedString::DecryptTo(VString& out, const wchar_t* passphrase) const
{
    VUnicodeString wide(L"", kStringSecure);
    if (!DecryptTo(wide, passphrase))
        return false;
    out = VString(wide);
    return true;
}

VUnicodeString VEncryptedString::DecryptWide(const wchar_t* passphrase) const
{
    VUnicodeString out(L"", kStringSecure);
    if (!DecryptTo(out, passphrase))
        out.Empty();
    return out;
}

VString VEncryptedString::Decrypt(const wchar_t* passphrase) const
{
    VString out("", kStringSecure);
    if (!DecryptTo(out, passphrase))
        out.Empty();
    return out;
}
