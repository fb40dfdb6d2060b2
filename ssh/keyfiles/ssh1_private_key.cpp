/*
 * Loads and saves SSH1 RSA keys in three layouts, told apart by their first text line. Loading
 * picks the layout, compares the CRC for the two own ones and has Parse split the rest into public
 * numbers and a private part kept as read. GetPrivateKey decrypts that part once and keeps the
 * result in m_decrypted, after which the passphrase is ignored. Saving takes the numbers from the
 * key's blobs, builds the file in memory and writes it through ReplacingKeyFile. Both save methods
 * need the "ModBitSize" attribute, which Parse sets.
 */
#include "ssh/keyfiles/ssh1_private_key.h"

#include <crypto++/integer.h>
#include <crypto++/misc.h>

#include <cstring>
#include <string>

#include "foundation/containers/buffer.h"
#include "foundation/text/istring.h"
#include "foundation/text/number_parse.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/vfile.h"
#include "ssh/crypto/ciphers.h"
#include "ssh/crypto/crc32.h"
#include "ssh/keys/key_crypto.h"
#include "ssh/keys/key_errors.h"
#include "ssh/keyfiles/private_key_errors.h"
#include "ssh/keyfiles/private_key_file_common.h"
#include "ssh/keys/rsa_adapter.h"
#include "ssh/keys/rsa_key.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

namespace {

const char kCommonText[] = "SSH PRIVATE KEY FILE FORMAT 1.1\n";
const char kOwn10Text[] = "TARNWICK SSH PRIVATE KEY FILE FORMAT 1.0\n";
const char kOwn11Text[] = "TARNWICK SSH PRIVATE KEY FILE FORMAT 1.1\n";
// Starts the private part of the own 1.1 variant before encryption, so that decrypting with a
// wrong key shows up as eight bytes that do not match.
const char kOwnMagic[] = "TARNWIK1";
const int kSSH1TripleDes = 3;

// A byte reader over the file that never throws.
struct Reader {
    const unsigned char* data;
    uint32_t left;

    // The bounds test comes before anything moves, so a failed read leaves the reader where it
    // was. The pointer refers to the source data, not to a copy.
    bool Bytes(const unsigned char*& out, uint32_t n)
    {
        if (n > left)
            return false;
        out = data;
        data += n;
        left -= n;
        return true;
    }
    bool Byte(unsigned char& value)
    {
        const unsigned char* p;
        if (!Bytes(p, 1))
            return false;
        value = *p;
        return true;
    }
    bool UInt16(uint16_t& value)
    {
        const unsigned char* p;
        if (!Bytes(p, 2))
            return false;
        value = uint16_t(p[0] << 8 | p[1]);
        return true;
    }
    bool UInt32(uint32_t& value)
    {
        const unsigned char* p;
        if (!Bytes(p, 4))
            return false;
        value = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        return true;
    }
    // SSH1 multiple-precision integer: bit count, then (bits + 7) / 8 bytes.
    bool Mpint(uint16_t& bits, std::vector<unsigned char>& value)
    {
        const unsigned char* p;
        // Bits round up to bytes: 1023 and 1024 bits both take 128 bytes, 1025 bits take 129.
        if (!UInt16(bits) || !Bytes(p, (uint32_t(bits) + 7) / 8))
            return false;
        value.assign(p, p + (uint32_t(bits) + 7) / 8);
        return true;
    }
    bool String(VString& value)
    {
        uint32_t n;
        const unsigned char* p;
        if (!UInt32(n) || !Bytes(p, n))
            return false;
        value = VString(reinterpret_cast<const char*>(p), int(n), kStringNormal);
        return true;
    }
};

void PutUInt32(std::vector<unsigned char>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((unsigned char)(value >> shift));
}

// The caller must pass exactly (bits + 7) / 8 bytes, since Reader::Mpint works out the size from
// the bit count and a mismatch would shift everything after it.
void PutMpint(std::vector<unsigned char>& out, uint16_t bits, const std::vector<unsigned char>& bytes)
{
    out.push_back((unsigned char)(bits >> 8));
    out.push_back((unsigned char)bits);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Big-endian magnitude padded on the left to exactly `width` bytes; false
// when it does not fit.
bool FitTo(const unsigned char* bytes, uint32_t length, uint32_t width, std::vector<unsigned char>& out)
{
    // Leading zeros go first, so a 1024-bit modulus that arrives as 129 bytes with a 00 sign byte
    // still fits a width of 128.
    while (length > 0 && *bytes == 0) {
        ++bytes;
        --length;
    }
    if (length > width)
        return false;
    // At width 3 the single byte 23 (hex) becomes 00 00 23. `out` is overwritten before the bytes
    // are read, so it must not be their source.
    out.assign(width - length, 0);
    out.insert(out.end(), bytes, bytes + length);
    return true;
}

// The next SSH string of a packet as bytes.
bool NextNumber(SSHPacket& packet, std::vector<unsigned char>& out)
{
    SSHPacket value;
    if (!packet.GetStringAsPacket(value))
        return false;
    out.assign(value.GetReadPointer(), value.GetReadPointer() + value.GetLength());
    return true;
}

// Exponent and modulus of a public blob ("ssh-rsa", e, n).
bool PublicNumbers(PublicKey* key, std::vector<unsigned char>& e, std::vector<unsigned char>& n)
{
    if (!key || !key->GetBlob())
        return false;
    SSHPacket blob(key->GetBlob()->GetPointerAt(0), key->GetBlob()->GetLength());
    SSHPacketNoThrowGuard guard(blob);
    VString name;
    return blob.GetString(name) && NextNumber(blob, e) && NextNumber(blob, n);
}

// The size comes from the store, not from the key being saved. Zero is refused because
// SavePrivateKey subtracts one, which would wrap to 65535.
bool ModBitSize(const KeyStore& store, uint16_t& bits)
{
    VStringI text;
    uint16_t value = 0;
    if (!store.GetAttribute("ModBitSize", &text) || !StringToUInt16(text.GetString(), &value) || value == 0)
        return false;
    bits = value;
    return true;
}

// Padding from FitTo does not show in the text: 01 00 01 gives 65537 and 00 00 23 gives 35.
std::string Decimal(const std::vector<unsigned char>& bytes)
{
    CryptoPP::Integer value(bytes.data(), bytes.size());
    return CryptoPP::IntToString(value, 10);
}

}  // namespace

TarnwickSSH1PrivateKeyFile::TarnwickSSH1PrivateKeyFile()
    : m_variant(kOwn11), m_encrypted(false), m_modulusBits(0), m_exponentBits(24)
{
}

TarnwickSSH1PrivateKeyFile::~TarnwickSSH1PrivateKeyFile() {}

bool TarnwickSSH1PrivateKeyFile::DeriveKey(const wchar_t* passphrase, unsigned char* key, unsigned length)
{
    if (!DeriveDigestChainKey("md5", NarrowPassphrase(passphrase), key, length))
        return false;
    // A 24-byte key loses its last eight bytes, which came from the second digest. The `i <
    // length` test keeps a shorter key within its buffer.
    for (unsigned i = 16; i < 24 && i < length; ++i)
        key[i] = key[i - 16];
    return true;
}

// `data` starts just past the identification text and its zero byte. For the own variants the
// check sum must still be at the end.
bool TarnwickSSH1PrivateKeyFile::Parse(Variant variant, const unsigned char* data, uint32_t length)
{
    m_variant = variant;
    Reader in = {data, length};
    unsigned char flag;
    if (variant == kCommon) {
        const unsigned char* skipped;
        uint32_t keyBits;
        if (!in.Byte(flag) || !in.Bytes(skipped, 4) || !in.UInt32(keyBits))
            return false;
        m_encrypted = flag == kSSH1TripleDes;
    } else {
        if (in.left < 4)
            return false;
        // Left in place, these four bytes would count as private data and break the whole-block
        // test in DecryptPrivatePart.
        in.left -= 4;  // the check sum, verified by the reader
        if (!in.Byte(flag))
            return false;
        m_encrypted = flag != 0;
    }
    if (!in.Mpint(m_modulusBits, m_modulus) || !in.Mpint(m_exponentBits, m_exponent) || !in.String(m_comment))
        return false;
    m_rawPrivate.reset(new SSHPacket(int32_t(in.left) + 1, true));
    m_rawPrivate->PutRawBytes(in.data, int32_t(in.left));

    // The 32 spare bytes cover the name with its length (11) and up to 5 extra bytes for each
    // number, 21 in total. The exponent comes first, as in an ssh-rsa public blob.
    m_publicPart.reset(new SSHPacket(int32_t(m_modulus.size() + m_exponent.size()) + 32, false));
    m_publicPart->PutCString("ssh-rsa");
    m_publicPart->PutMpintBytes(m_exponent.data(), int32_t(m_exponent.size()));
    m_publicPart->PutMpintBytes(m_modulus.data(), int32_t(m_modulus.size()));

    VString bits;
    bits.FormatMessage("%1!d!", int(m_modulusBits));
    SetAttribute("ModBitSize", bits.GetString());
    SetAttribute("Comment", m_comment.GetString());
    SetAttribute("Protocol", "SSH1");
    return true;
}

// Needs no passphrase, since the public numbers are stored in clear. The caller owns the returned
// key. Without parsed data the result is null and m_error stays unchanged.
PublicKey* TarnwickSSH1PrivateKeyFile::GetPublicKey()
{
    if (!m_publicPart)
        return nullptr;
    SSHPacket part(m_publicPart->GetPointerAt(0), m_publicPart->GetLength());
    SSH1::RsaAdapter adapter;
    RSAPublicKey* key = new RSAPublicKey();
    if (!adapter.Load(part) || !key->SetFromAdapter(&adapter)) {
        // The adapter can fail before the key has recorded an error, hence the fallback. The error
        // is copied before the key that holds it is deleted.
        m_error = key->GetLastError()->GetCode() ? *key->GetLastError() : MakeSshError(kErrFileFormatIncorrect);
        delete key;
        return nullptr;
    }
    CopyAttributesTo(key);
    return key;
}

bool TarnwickSSH1PrivateKeyFile::DecryptPrivatePart(const wchar_t* passphrase)
{
    const int32_t length = m_rawPrivate->GetLength();
    VWipedBytes plain(size_t(length) + 1);
    if (m_encrypted) {
        std::unique_ptr<Cipher> cipher(CreateCipherBySSH1Number(kSSH1TripleDes));
        if (!cipher) {
            m_error = MakeSshError(kErrCipherUnsupported);
            m_error.AddArgument("3des-cbc");
            return false;
        }
        VWipedBytes key(cipher->GetKeySize());
        VWipedBytes iv(cipher->GetIVSize());
        memset(iv.data(), 0, iv.size());
        if (!DeriveKey(passphrase, key.data(), unsigned(key.size())) || !cipher->InitDecrypt(iv.data(), key.data())) {
            m_error = cipher->GetLastError();
            return false;
        }
        // CBC works on whole blocks, so a partial one means damaged data and gets its own error,
        // not the passphrase one.
        if (length % cipher->GetBlockSize() != 0) {
            m_error = MakeSshError(kErrKeyDataCorrupt);
            return false;
        }
        if (length && !cipher->DecryptBlocks(plain.data(), m_rawPrivate->GetPointerAt(0), unsigned(length))) {
            m_error = cipher->GetLastError();
            return false;
        }
    } else {
        memcpy(plain.data(), m_rawPrivate->GetPointerAt(0), size_t(length));
    }

    Reader in = {plain.data(), uint32_t(length)};
    const unsigned char* check;
    bool ok = true;
    // Each variant tests the passphrase differently. Own 1.1 has the eight-byte mark; the common
    // format repeats two bytes, as in 5A C3 5A C3, which random data meets once in 65536 cases.
    // Own 1.0 has no check bytes and relies on the exponent test below.
    if (m_variant == kOwn11)
        ok = in.Bytes(check, 8) && memcmp(check, kOwnMagic, 8) == 0;
    else if (m_variant == kCommon)
        ok = in.Bytes(check, 4) && check[0] == check[2] && check[1] == check[3];
    // A private exponent is below the modulus; one the modulus cannot hold,
    // or one cut short, comes from a wrong passphrase.
    uint16_t bits = 0;
    std::vector<unsigned char> exponent;
    // With a 1024-bit modulus a random bit count passes in 1025 of 65536 cases, about 1.6 percent,
    // and its bytes must also fit in the data.
    ok = ok && in.Mpint(bits, exponent) && bits <= m_modulusBits;
    if (!ok) {
        WipeBytes(exponent);
        m_error = MakeSshError(kErrWrongPassphrase);
        return false;
    }

    // Holds the modulus, then the private exponent. The public exponent is absent, so
    // GetPrivateKey passes m_publicPart along with it.
    std::unique_ptr<SSHPacket> part(new SSHPacket(int32_t(m_modulus.size() + exponent.size()) + 32, true));
    part->PutCString("ssh-rsa");
    part->PutMpintBytes(m_modulus.data(), int32_t(m_modulus.size()));
    part->PutMpintBytes(exponent.data(), int32_t(exponent.size()));
    WipeBytes(exponent);
    // Set only on success, so a wrong passphrase can be followed by another try. From here on
    // IsEncrypted returns false.
    m_decrypted = std::move(part);
    return true;
}

PrivateKey* TarnwickSSH1PrivateKeyFile::GetPrivateKey(const wchar_t* passphrase)
{
    if (!m_rawPrivate || !m_publicPart) {
        m_error = MakeSshError(kErrFileFormatIncorrect);
        return nullptr;
    }
    if (!m_decrypted && !DecryptPrivatePart(passphrase))
        return nullptr;
    RSAPrivateKey* key = new RSAPrivateKey();
    CopyAttributesTo(key);
    SSHPacket part(m_decrypted->GetPointerAt(0), m_decrypted->GetLength());
    part.SetSecure(true);
    SSHPacket publicPart(m_publicPart->GetPointerAt(0), m_publicPart->GetLength());
    if (!key->LoadOwnFormat(part, publicPart)) {
        m_error = *key->GetLastError();
        delete key;
        return nullptr;
    }
    return key;
}

// Writes the own 1.1 variant whatever variant was loaded. The passphrase decides about encryption;
// the cipher name is merely checked against the two accepted ones.
bool TarnwickSSH1PrivateKeyFile::SavePrivateKey(PrivateKey* key, const wchar_t* passphrase, const char* cipherName)
{
    if (!key || !cipherName || (strcmp(cipherName, "none") != 0 && strcmp(cipherName, "3des-cbc") != 0))
        return false;
    const bool encrypt = passphrase && *passphrase;
    uint16_t modulusBits;
    if (!ModBitSize(*this, modulusBits))
        return false;
    VStringI comment;
    if (!GetAttribute("Comment", &comment))
        comment.Empty();

    std::vector<unsigned char> e, n, exponent, modulus;
    if (!PublicNumbers(key->GetPublicKey(), e, n) || !FitTo(e.data(), uint32_t(e.size()), 3, exponent) ||
        !FitTo(n.data(), uint32_t(n.size()), (uint32_t(modulusBits) + 7) / 8, modulus))
        return false;

    // The own-format data holds the modulus, then the public exponent
    // when the key has its full numbers, then the private exponent.
    SSHPacket* own = key->GetOwnFormatBlob();
    if (!own)
        return false;
    SSHPacket reader(own->GetPointerAt(0), own->GetLength());
    reader.SetSecure(true);
    SSHPacketNoThrowGuard guard(reader);
    VString name;
    std::vector<unsigned char> ownModulus, number;
    if (!reader.GetString(name) || !NextNumber(reader, ownModulus) || !NextNumber(reader, number))
        return false;
    std::vector<unsigned char> fitted;
    // A number equal to the public exponent is taken as such, and the next one is read in its
    // place. With 65537 the bytes 01 00 01 match and are passed over; a private exponent longer
    // than three bytes fails FitTo and is kept.
    if (FitTo(number.data(), uint32_t(number.size()), 3, fitted) && fitted == exponent && !NextNumber(reader, number))
        return false;
    // An upper bound, not the exact size of the number: a 1024-bit modulus gives 1023 bits, still
    // 128 bytes. It stays within the limit that DecryptPrivatePart tests.
    const uint16_t privateBits = uint16_t(modulusBits - 1);
    std::vector<unsigned char> privatePart(kOwnMagic, kOwnMagic + 8);
    privatePart.push_back((unsigned char)(privateBits >> 8));
    privatePart.push_back((unsigned char)privateBits);
    bool fits = FitTo(number.data(), uint32_t(number.size()), (uint32_t(privateBits) + 7) / 8, fitted);
    WipeBytes(number);
    if (!fits)
        return false;
    privatePart.insert(privatePart.end(), fitted.begin(), fitted.end());
    WipeBytes(fitted);
    // Adds one to eight zero bytes, so a part that already fills its blocks gets one more. With
    // 128 exponent bytes, 8 + 2 + 128 = 138, and 6 more make 144. Loading ignores what follows the
    // exponent.
    privatePart.insert(privatePart.end(), 8 - privatePart.size() % 8, 0);

    std::vector<unsigned char> file(kOwn11Text, kOwn11Text + strlen(kOwn11Text));
    file.push_back(0);
    file.push_back(encrypt ? 1 : 0);
    PutMpint(file, modulusBits, modulus);
    PutMpint(file, 24, exponent);
    PutUInt32(file, uint32_t(comment.GetLength()));
    file.insert(file.end(), comment.GetString(), comment.GetString() + comment.GetLength());
    const size_t privateStart = file.size();
    file.resize(privateStart + privatePart.size());
    if (encrypt) {
        std::unique_ptr<Cipher> cipher(CreateCipherBySSH1Number(kSSH1TripleDes));
        if (!cipher) {
            WipeBytes(privatePart);
            return false;
        }
        VWipedBytes derived(cipher->GetKeySize());
        VWipedBytes iv(cipher->GetIVSize());
        memset(iv.data(), 0, iv.size());
        bool ok = DeriveKey(passphrase, derived.data(), unsigned(derived.size())) &&
                  cipher->InitEncrypt(iv.data(), derived.data()) &&
                  cipher->EncryptBlocks(&file[privateStart], privatePart.data(), unsigned(privatePart.size()));
        // Wiped before the result is looked at, so that the failing path leaves no clear copy
        // either.
        WipeBytes(privatePart);
        if (!ok) {
            m_error = cipher->GetLastError();
            return false;
        }
    } else {
        memcpy(&file[privateStart], privatePart.data(), privatePart.size());
        WipeBytes(privatePart);
    }
    // Covers everything from the identification text to the private part. The sum is computed
    // before the call appends to the vector, so it does not include itself.
    PutUInt32(file, SSH1::Crc32Update(file.data(), file.size(), 0));

    ReplacingKeyFile out;
    int written = 0;
    bool ok = out.Open(GetPath().GetString(), GetFileCreateAttributes()) &&
              out.File().Write(file.data(), unsigned(file.size()), &written) && written == int(file.size()) &&
              out.Commit();
    if (!ok)
        m_error = MakeSshError(GetErrno());
    // Without a passphrase this buffer holds the private exponent in clear.
    WipeBytes(file);
    return ok;
}

bool TarnwickSSH1PrivateKeyFile::SavePublicKey(PublicKey* key)
{
    uint16_t modulusBits;
    if (!ModBitSize(*this, modulusBits))
        return false;
    std::vector<unsigned char> e, n, exponent, modulus;
    const uint32_t modulusBytes = (uint32_t(modulusBits) + 7) / 8;
    // At most 256 modulus bytes are accepted: 2048 bits pass, 2049 bits need 257 and fail.
    if (!PublicNumbers(key, e, n) || !FitTo(e.data(), uint32_t(e.size()), 3, exponent) || modulusBytes > 256 ||
        !FitTo(n.data(), uint32_t(n.size()), modulusBytes, modulus))
        return false;

    VString path = GetPath();
    if (path.GetLength() < 4 || path.Right(4).CompareNoCase(".pub") != 0)
        path += ".pub";
    std::string line = std::to_string(modulusBits) + " " + Decimal(exponent) + " " + Decimal(modulus) + " ";
    VStringI comment;
    if (GetAttribute("Comment", &comment))
        line += comment.GetString();

    ReplacingKeyFile out;
    int written = 0;
    if (!out.Open(path.GetString(), GetFileCreateAttributes()) ||
        !out.File().Write(line.data(), unsigned(line.size()), &written) || written != int(line.size()) ||
        !out.Commit()) {
        m_error = MakeSshError(GetErrno());
        return false;
    }
    return true;
}

// Null means that no identification text matched. After a match a store is returned even for a
// damaged file, with its error set, so a caller must check the error and not just the pointer.
KeyStore* ReadTarnwickSSH1PrivateKeyFile(const char* path, const unsigned char* data, uint32_t length, bool,
                                         VReportMessageParams&)
{
    struct Identification {
        const char* text;
        TarnwickSSH1PrivateKeyFile::Variant variant;
    } const kTexts[] = {
        {kCommonText, TarnwickSSH1PrivateKeyFile::kCommon},
        {kOwn10Text, TarnwickSSH1PrivateKeyFile::kOwn10},
        {kOwn11Text, TarnwickSSH1PrivateKeyFile::kOwn11},
    };
    for (const Identification& id : kTexts) {
        const uint32_t textLength = uint32_t(strlen(id.text));
        if (length < textLength || memcmp(data, id.text, textLength) != 0)
            continue;
        TarnwickSSH1PrivateKeyFile* store = new TarnwickSSH1PrivateKeyFile();
        store->SetPath(path);
        // The zero byte after the text must exist, otherwise the remaining length passed to Parse
        // would wrap around.
        bool ok = length > textLength;
        if (ok && id.variant != TarnwickSSH1PrivateKeyFile::kCommon) {
            const unsigned char* sum = data + length - 4;
            uint32_t stored = uint32_t(sum[0]) << 24 | uint32_t(sum[1]) << 16 | uint32_t(sum[2]) << 8 | sum[3];
            // The smallest accepted length is the text, the zero byte and four sum bytes. The
            // start value 0 must match the one in SavePrivateKey.
            ok = length >= textLength + 5 && SSH1::Crc32Update(data, length - 4, 0) == stored;
        }
        ok = ok && store->Parse(id.variant, data + textLength + 1, length - textLength - 1);
        if (!ok)
            store->SetError(MakeSshError(kErrFileFormatIncorrect));
        return store;
    }
    return nullptr;
}

KeyStore* NewTarnwickSSH1PrivateKeyFile(const char* path)
{
    TarnwickSSH1PrivateKeyFile* store = new TarnwickSSH1PrivateKeyFile();
    store->SetPath(path);
    return store;
}

}  // namespace SSH2
