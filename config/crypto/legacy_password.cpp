#include "config/crypto/legacy_password.h"

#include <crypto++/blowfish.h>

#include <cstring>
#include <vector>

#include "config/crypto/random_source.h"
#include "foundation/text/vunicode_string.h"
#include "foundation/containers/buffer.h"
#include "foundation/text/hex_dump.h"
#include "foundation/runtime/scoped_lock.h"

namespace {

struct KeyAreas {
    uint8_t outer[32];
    uint8_t inner[32];
    bool present = false;
    ~KeyAreas() { explicit_bzero(this, sizeof *this); }
};

KeyAreas& Keys()
{
    static KeyAreas keys;
    return keys;
}

// Made on first use and kept to the end of the process.
VCriticalSection* KeysLock()
{
    static VCriticalSection* lock = new VCriticalSection();
    return lock;
}

// Copies the key areas out for one operation.
bool TakeKeys(uint8_t outer[32], uint8_t inner[32])
{
    ScopedLock guard(KeysLock());
    if (!Keys().present)
        return false;
    memcpy(outer, Keys().outer, 32);
    memcpy(inner, Keys().inner, 32);
    return true;
}



// The legacy form's own padding source, made on first use.
IRandomSource* LegacyRandomSource()
{
    static IRandomSource* source = new VSystemRandomSource;
    return source;
}

}  // namespace

void SetLegacyPasswordKeys(const uint8_t outer[32], const uint8_t inner[32])
{
    ScopedLock guard(KeysLock());
    memcpy(Keys().outer, outer, 32);
    memcpy(Keys().inner, inner, 32);
    Keys().present = true;
}

void ClearLegacyPasswordKeys()
{
    ScopedLock guard(KeysLock());
    explicit_bzero(Keys().outer, 32);
    explicit_bzero(Keys().inner, 32);
    Keys().present = false;
}

bool HaveLegacyPasswordKeys()
{
    ScopedLock guard(KeysLock());
    return Keys().present;
}

// --- the cipher ------------------------------------------------------------

struct VCipherBlowfish::Schedule {
    CryptoPP::BlowfishEncryption encryption;
    CryptoPP::BlowfishDecryption decryption;
};

VCipherBlowfish::VCipherBlowfish() : m_schedule(nullptr), m_keyLength(16), m_littleEndian(false), m_cbc(true)
{
    memset(m_chain, 0, sizeof m_chain);
}

VCipherBlowfish::~VCipherBlowfish()
{
    delete m_schedule;
    explicit_bzero(m_chain, sizeof m_chain);
}

// Block bytes in the object's word order to big-endian words, and back
// (the same swap).
void VCipherBlowfish::ToWords(const uint8_t* in, uint8_t* out) const
{
    if (!m_littleEndian) {
        memcpy(out, in, 8);
        return;
    }
    for (int w = 0; w < 8; w += 4)
        for (int i = 0; i < 4; ++i)
            out[w + i] = in[w + 3 - i];
}

bool VCipherBlowfish::Init(const uint8_t* iv, const uint8_t* key)
{
    if (!key || m_keyLength < 4 || m_keyLength > 56)
        return false;
    delete m_schedule;
    m_schedule = nullptr;
    try {
        m_schedule = new Schedule;
        m_schedule->encryption.SetKey(key, m_keyLength);
        m_schedule->decryption.SetKey(key, m_keyLength);
    } catch (const std::exception&) {
        delete m_schedule;
        m_schedule = nullptr;
        return false;
    }
    uint8_t zero[8] = {0};
    ToWords(iv ? iv : zero, m_chain);
    return true;
}

bool VCipherBlowfish::InitEncrypt(const uint8_t* iv, const uint8_t* key)
{
    return Init(iv, key);
}

bool VCipherBlowfish::InitDecrypt(const uint8_t* iv, const uint8_t* key)
{
    return Init(iv, key);
}

uint32_t VCipherBlowfish::EncryptBlocks(uint8_t* output, uint32_t outputLength, const uint8_t* input,
                                        uint32_t inputLength)
{
    if (!m_schedule)
        return 0;
    uint32_t n = (outputLength < inputLength ? outputLength : inputLength) / 8 * 8;
    uint8_t block[8];
    for (uint32_t off = 0; off < n; off += 8) {
        ToWords(input + off, block);
        if (m_cbc)
            for (int i = 0; i < 8; ++i)
                block[i] ^= m_chain[i];
        m_schedule->encryption.ProcessBlock(block);
        if (m_cbc)
            memcpy(m_chain, block, 8);
        ToWords(block, output + off);
    }
    explicit_bzero(block, sizeof block);
    return n;
}

uint32_t VCipherBlowfish::DecryptBlocks(uint8_t* output, uint32_t outputLength, const uint8_t* input,
                                        uint32_t inputLength)
{
    if (!m_schedule)
        return 0;
    uint32_t n = (outputLength < inputLength ? outputLength : inputLength) / 8 * 8;
    uint8_t cipher[8], block[8];
    for (uint32_t off = 0; off < n; off += 8) {
        ToWords(input + off, cipher);
        memcpy(block, cipher, 8);
        m_schedule->decryption.ProcessBlock(block);
        if (m_cbc) {
            for (int i = 0; i < 8; ++i)
                block[i] ^= m_chain[i];
            memcpy(m_chain, cipher, 8);
        }
        ToWords(block, output + off);
    }
    explicit_bzero(block, sizeof block);
    return n;
}

// --- the stored text -------------------------------------------------------

VBlowfishString::VBlowfishString() : VString("", kStringSecure), m_encoded("", kStringSecure), m_variant(0) {}

VBlowfishString::~VBlowfishString() = default;

void VBlowfishString::SetText(const char* text)
{
    VString::operator=(text ? text : "");
}

void VBlowfishString::SetRandomSource(IRandomSource* source)
{
    m_random = AddRefPointer(source);
}

void VBlowfishString::SetVariant(int variant)
{
    m_variant = variant;
}

void VBlowfishString::ConfigureCiphers(VCipherBlowfish& inner, VCipherBlowfish& outer) const
{
    for (VCipherBlowfish* c : {&inner, &outer}) {
        if (m_variant == 1) {
            c->SetLittleEndian(true);
            c->SetCbc(false);
            c->SetKeyBits(256);
        } else if (m_variant == 2) {
            c->SetLittleEndian(true);
        }
    }
}

bool VBlowfishString::KeyCiphers(VCipherBlowfish& inner, VCipherBlowfish& outer, bool encrypt) const
{
    uint8_t outerKey[32], innerKey[32];
    if (!TakeKeys(outerKey, innerKey))
        return false;
    ConfigureCiphers(inner, outer);
    const uint8_t iv[8] = {0};
    bool ok = encrypt ? inner.InitEncrypt(iv, innerKey) && outer.InitEncrypt(iv, outerKey)
                      : inner.InitDecrypt(iv, innerKey) && outer.InitDecrypt(iv, outerKey);
    explicit_bzero(outerKey, sizeof outerKey);
    explicit_bzero(innerKey, sizeof innerKey);
    return ok;
}

VString VBlowfishString::Encode(const VString& plain)
{
    VString result("", kStringSecure);
    VCipherBlowfish inner, outer;
    if (!KeyCiphers(inner, outer, true))
        return result;
    IRandomSource* random = m_random ? m_random.Get() : LegacyRandomSource();

    const uint32_t n = uint32_t(plain.GetLength());
    const uint32_t innerLength = 8 * ((n + 1) / 8 + 1);
    VWipedBytes innerBlock(innerLength);
    memcpy(innerBlock.data(), plain.GetString(), n);
    innerBlock.data()[n] = 0;
    VWipedBytes outerBlock(innerLength + 8);
    if (!random->GetBytes(innerBlock.data() + n + 1, innerLength - n - 1)
        || !random->GetBytes(outerBlock.data(), 4) || !random->GetBytes(outerBlock.data() + 4 + innerLength, 4))
        return result;
    inner.EncryptBlocks(outerBlock.data() + 4, innerLength, innerBlock.data(), innerLength);
    std::vector<uint8_t> encoded(outerBlock.size());
    outer.EncryptBlocks(encoded.data(), uint32_t(encoded.size()), outerBlock.data(), uint32_t(outerBlock.size()));

    static const char digits[] = "0123456789abcdef";
    char* p = result.GetBuffer(int(2 * encoded.size()));
    for (size_t i = 0; i < encoded.size(); ++i) {
        p[2 * i] = digits[encoded[i] >> 4];
        p[2 * i + 1] = digits[encoded[i] & 15];
    }
    result.SetLength(int(2 * encoded.size()));
    m_encoded = result;
    return result;
}

VString VBlowfishString::Decode(const VString& text)
{
    m_encoded = text;
    VString result("", kStringSecure);
    const char* s = text.GetString();
    size_t length = size_t(text.GetLength());
    if (length == 0)
        return result;
    int form = 0;       // bytes; 2: 16-bit units; 4: 32-bit units
    if (s[0] == 'u' || s[0] == 'l') {
        form = s[0] == 'u' ? 2 : 4;
        ++s;
        --length;
    }
    const size_t n = length / 2;
    if (n < 8 || n % 8 != 0 || n > UINT32_MAX)
        return result;
    VWipedBytes bytes(n);
    for (size_t i = 0; i < n; ++i) {
        int high = HexDigitValue(s[2 * i]), low = HexDigitValue(s[2 * i + 1]);
        if (high < 0 || low < 0)
            return result;
        bytes.data()[i] = uint8_t(high << 4 | low);
    }

    VCipherBlowfish inner, outer;
    if (!KeyCiphers(inner, outer, false))
        return result;
    VWipedBytes outerPlain(n);
    outer.DecryptBlocks(outerPlain.data(), uint32_t(n), bytes.data(), uint32_t(n));
    const uint32_t innerLength = uint32_t(n - 8);
    if (innerLength == 0)
        return result;      // nothing is left inside one block
    VWipedBytes plain(innerLength);
    inner.DecryptBlocks(plain.data(), innerLength, outerPlain.data() + 4, innerLength);

    const uint8_t* p = plain.data();
    if (form == 0) {
        const void* zero = memchr(p, 0, innerLength);
        uint32_t len = zero ? uint32_t(static_cast<const uint8_t*>(zero) - p) : innerLength;
        result.Append(reinterpret_cast<const char*>(p), int(len));
        return result;
    }
    VUnicodeString wide(L"", kStringSecure);
    for (uint32_t off = 0; off + uint32_t(form) <= innerLength; off += uint32_t(form)) {
        uint32_t unit = uint32_t(p[off]) | uint32_t(p[off + 1]) << 8;
        if (form == 4)
            unit |= uint32_t(p[off + 2]) << 16 | uint32_t(p[off + 3]) << 24;
        if (unit == 0)
            break;
        wide.AppendChar(wchar_t(unit));
    }
    result += VString(wide);
    return result;
}

void VBlowfishString::SetEncodedText(const VString& text)
{
    VString plain = Decode(text);
    VString::operator=(plain);
}

VString EncryptBlowfishString(const char* text)
{
    VBlowfishString s;
    return s.Encode(VString(text ? text : "", kStringSecure));
}

VString DecryptBlowfishString(const char* text, int variant)
{
    VBlowfishString s;
    s.SetVariant(variant);
    VString plain = s.Decode(VString(text ? text : "", kStringSecure));
    VString result("", kStringSecure);
    result += plain;
    return result;
}
