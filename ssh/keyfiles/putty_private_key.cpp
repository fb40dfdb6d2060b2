/*
 * Reads a PuTTY key in two stages that share m_loadPacket. Read parses the text in its fixed order
 * and makes the public key available at once; without encryption it also checks the MAC and builds
 * m_loadPacket. Otherwise GetPrivateKey derives the cipher key, decrypts, checks the MAC and only
 * then builds that packet. Its presence therefore means that the private part is in plain form and
 * has passed the MAC, which is what IsEncrypted reports on, and later calls load from it without
 * decrypting again.
 */
#include "ssh/keyfiles/putty_private_key.h"

#include <crypto++/hmac.h>
#include <crypto++/sha.h>

#include <cstring>

#include "foundation/text/base64.h"
#include "foundation/containers/buffer.h"
#include "foundation/text/number_parse.h"
#include "ssh/crypto/ciphers.h"
#include "ssh/keys/key_errors.h"
#include "ssh/keys/key_model.h"
#include "ssh/keyfiles/private_key_errors.h"
#include "ssh/keyfiles/private_key_file_common.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

namespace {

// The shorter text recognises a file of any version, the longer one only the version that Read can
// parse.
const char kFormatText[] = "PuTTY-User-Key-File-";
const char kVersionText[] = "PuTTY-User-Key-File-2:";

VString Trimmed(const VString& text)
{
    VString result = text;
    result.TrimLeft();
    result.TrimRight();
    return result;
}

// A header line names a field when it holds the text and is long enough.
bool IsHeader(const VString& line, const char* text, int minimum)
{
    // The minimum can demand a value as well as the name: "Encryption:" has 11 characters, so a
    // minimum of 12 refuses the bare name.
    return line.GetLength() >= minimum && line.Find(text) >= 0;
}

VString ValueAfterColon(const VString& line)
{
    return Trimmed(line.Mid(line.Find(':') + 1));
}

bool LineCount(const VString& line, uint32_t& count)
{
    // Parsing into 16 bits limits a stated count to 65535 lines.
    uint16_t value;
    if (!StringToUInt16(ValueAfterColon(line).GetString(), &value))
        return false;
    count = value;
    return true;
}

// Decodes `count` base-64 lines, the first of which is `line`, into the
// packet; characters of an incomplete group carry over to the next line.
bool DecodeLines(VString line, uint32_t count, const unsigned char*& cursor, uint32_t& remaining, SSHPacket& out)
{
    Base64Codec codec;
    VString carry;
    for (uint32_t i = 0; i < count; ++i) {
        // The caller has already read the first line, so a count of 3 reads two more here. Running
        // out of text early is a failure.
        if (i > 0 && !ReadKeyFileLine(cursor, remaining, line))
            return false;
        carry += line;
        const unsigned char* in = reinterpret_cast<const unsigned char*>(carry.GetString());
        unsigned left = unsigned(carry.GetLength());
        // `written` goes in as the free room and comes back as the bytes produced, while `in` and
        // `left` come back describing the characters not yet used, from which the next carry is
        // made.
        unsigned written = unsigned(out.FreeSpace());
        codec.Decode(out.WritePointer(), &written, &in, &left);
        out.SetLength(out.GetLength() + int32_t(written));
        carry = VString(reinterpret_cast<const char*>(in), int(left), kStringSecure);
        if (out.FreeSpace() <= 0)
            break;
    }
    return true;
}

}  // namespace

PuttyPrivateKeyFile::PuttyPrivateKeyFile() {}

PuttyPrivateKeyFile::~PuttyPrivateKeyFile() {}

bool PuttyPrivateKeyFile::DeriveKey(const wchar_t* passphrase, unsigned char* key, unsigned length)
{
    // Two SHA-1 digests supply 40 bytes, so a longer key is refused instead of being filled in
    // part.
    if (length > 2 * CryptoPP::SHA1::DIGESTSIZE)
        return false;
    const VString pass = NarrowPassphrase(passphrase);
    VWipedBytes material(2 * CryptoPP::SHA1::DIGESTSIZE);
    for (unsigned char counter = 0; counter < 2; ++counter) {
        const unsigned char prefix[4] = {0, 0, 0, counter};
        DigestPart parts[2] = {{prefix, 4}, {pass.GetString(), unsigned(pass.GetLength())}};
        if (DigestParts("sha1", parts, 2, material.data() + counter * CryptoPP::SHA1::DIGESTSIZE,
                        CryptoPP::SHA1::DIGESTSIZE) != CryptoPP::SHA1::DIGESTSIZE)
            return false;
    }
    // A 32-byte key takes all 20 bytes of the first digest and 12 of the second.
    memcpy(key, material.data(), length);
    return true;
}

bool PuttyPrivateKeyFile::Read(const VString& firstLine, const unsigned char* data, uint32_t length)
{
    auto corrupt = [this]() {
        m_error = MakeSshError(kErrPuttyKeyCorrupt);
        return false;
    };
    if (firstLine.Find(kVersionText) < 0) {
        // A later layout (other key derivation and MAC): say so, rather
        // than that the file is of no known format.
        const int at = firstLine.Find(kFormatText) + int(sizeof kFormatText) - 1;
        // For "PuTTY-User-Key-File-3: x" `at` is 20 and `colon` is 21, so the argument is "3".
        // This relies on the caller having found kFormatText in the line; ReadPuttyPrivateKeyFile
        // checks that before calling.
        const int colon = firstLine.Find(':');
        m_error = MakeSshError(kErrKeyFileVersionUnsupported);
        m_error.AddArgument(Trimmed(colon > at ? firstLine.Mid(at, colon - at) : firstLine.Mid(at)).GetString());
        return false;
    }
    m_typeName = ValueAfterColon(firstLine);

    VString line;
    uint32_t publicLines = 0;
    // Headers have no stated count. Base-64 has no colon, so the first line without one already
    // belongs to the public block and is passed on to DecodeLines instead of being read again.
    for (;;) {
        if (!ReadKeyFileLine(data, length, line))
            return corrupt();
        const int colon = line.Find(':');
        if (colon < 0)
            break;
        if (IsHeader(line, "Encryption:", 12)) {
            m_encryption = ValueAfterColon(line);
        } else if (IsHeader(line, "Public-Lines:", 14)) {
            if (!LineCount(line, publicLines))
                return corrupt();
        } else {
            VString name = Trimmed(line.Left(colon));
            // The attribute is trimmed but m_comment is not: "Comment:  my key" with two spaces
            // gives the attribute "my key" and the MAC text " my key".
            SetAttribute(name.GetString(), ValueAfterColon(line).GetString());
            // The MAC covers the comment as written after ": ".
            if (name == "Comment")
                m_comment = line.Mid(colon + 1).Left(1) == " " ? line.Mid(colon + 2) : line.Mid(colon + 1);
        }
    }

    // The room is all the text left, including the line already taken, plus one. Base-64 turns
    // four characters into three bytes, so the decoded block fits with space to spare.
    m_publicBlob.reset(new SSHPacket(int32_t(length + uint32_t(line.GetLength())) + 1, false));
    if (!DecodeLines(line, publicLines, data, length, *m_publicBlob))
        return corrupt();
    m_publicKey.reset(CreatePublicKey(m_typeName.GetString()));
    SSHPacket blob(m_publicBlob->GetPointerAt(0), m_publicBlob->GetLength());
    if (!m_publicKey || !m_publicKey->LoadBlob(blob)) {
        // A key that failed to load must not stay behind, as GetPublicKey would hand out copies of
        // it and GetPrivateKey would take it as usable.
        m_publicKey.reset();
        return corrupt();
    }

    uint32_t privateLines;
    if (!ReadKeyFileLine(data, length, line) || !IsHeader(line, "Private-Lines:", 15) ||
        !LineCount(line, privateLines))
        return corrupt();
    m_privateBlock.reset(new SSHPacket(int32_t(length) + 1, true));
    // With a count of 0 no line may be read ahead, or the "Private-MAC" line would be swallowed as
    // data.
    if (privateLines > 0) {
        if (!ReadKeyFileLine(data, length, line) || !DecodeLines(line, privateLines, data, length, *m_privateBlock))
            return corrupt();
    }

    if (!ReadKeyFileLine(data, length, line) || !IsHeader(line, "Private-MAC:", 12))
        return corrupt();
    m_mac = ValueAfterColon(line);

    // Only an unencrypted block can be checked now; for the others the MAC has to wait for a
    // passphrase. Null counts as the empty passphrase in the MAC key.
    if (m_encryption.CompareNoCase("none") == 0) {
        if (!MacMatches(nullptr, m_privateBlock->GetPointerAt(0), m_privateBlock->GetLength()))
            return corrupt();
        BuildLoadPacket(m_privateBlock->GetPointerAt(0), m_privateBlock->GetLength());
    }
    return true;
}

bool PuttyPrivateKeyFile::MacMatches(const wchar_t* passphrase, const unsigned char* plain, int32_t length)
{
    static const char kMacKeyText[] = "putty-private-key-file-mac-key";
    const VString pass = NarrowPassphrase(passphrase);
    VWipedBytes macKey(CryptoPP::SHA1::DIGESTSIZE);
    // The MAC key is the SHA-1 of the fixed text followed directly by the passphrase, independent
    // of the cipher key from DeriveKey.
    DigestPart keyParts[2] = {{kMacKeyText, unsigned(strlen(kMacKeyText))},
                              {pass.GetString(), unsigned(pass.GetLength())}};
    if (DigestParts("sha1", keyParts, 2, macKey.data(), unsigned(macKey.size())) != macKey.size())
        return false;

    SSHPacket covered(m_publicBlob->GetLength() + length + 256, true);
    // Order and framing of these five fields are part of the format; any change makes existing
    // files fail. Since the type, cipher name and comment are covered too, editing one of those
    // header lines breaks the MAC just as a damaged block does.
    covered.PutString(m_typeName);
    covered.PutString(m_encryption);
    covered.PutString(m_comment);
    covered.PutStringBytes(m_publicBlob->GetPointerAt(0), m_publicBlob->GetLength());
    covered.PutStringBytes(plain, length);

    unsigned char mac[CryptoPP::SHA1::DIGESTSIZE];
    CryptoPP::HMAC<CryptoPP::SHA1> hmac(macKey.data(), macKey.size());
    hmac.CalculateDigest(mac, covered.GetPointerAt(0), size_t(covered.GetLength()));
    // The comparison ignores case, so the file may hold its digits in either one.
    return HexUpper(mac, sizeof mac).CompareNoCase(m_mac) == 0;
}

void PuttyPrivateKeyFile::BuildLoadPacket(const unsigned char* plain, int32_t length)
{
    m_loadPacket.reset(new SSHPacket(length + m_typeName.GetLength() + 64, true));
    m_loadPacket->PutString(m_typeName);
    // The elliptic-curve types need their curve name as a field of its own: "ecdsa-sha2-nistp256"
    // adds "nistp256".
    if (m_typeName.Find("ecdsa-sha2-") >= 0)
        m_loadPacket->PutString(m_typeName.Mid(m_typeName.ReverseFind('-') + 1));
    // Added without a length in front, because the plain block is itself a run of fields that must
    // follow the names directly.
    m_loadPacket->PutRawBytes(plain, length);
}

PrivateKey* PuttyPrivateKeyFile::GetPrivateKey(const wchar_t* passphrase)
{
    // Either is missing when Read stopped early, and nothing below can work without both.
    if (!m_privateBlock || !m_publicKey) {
        m_error = MakeSshError(kErrPuttyKeyCorrupt);
        return nullptr;
    }
    if (!m_loadPacket) {
        auto wrong = [this]() {
            m_error = MakeSshError(kErrWrongPassphrase);
            return nullptr;
        };
        std::unique_ptr<Cipher> cipher(CreateCipher(m_encryption.GetString()));
        if (!cipher)
            return wrong();
        const int32_t length = m_privateBlock->GetLength();
        // The extra byte keeps the buffers non-empty even for a size of 0.
        VWipedBytes key(cipher->GetKeySize() + 1);
        VWipedBytes iv(cipher->GetIVSize() + 1);
        memset(iv.data(), 0, iv.size());
        // Ciphertext must be a whole number of blocks: with 16-byte blocks 48 bytes pass, while 40
        // are refused before DecryptBlocks sees them.
        if (!DeriveKey(passphrase, key.data(), cipher->GetKeySize()) || !cipher->InitDecrypt(iv.data(), key.data()) ||
            length % cipher->GetBlockSize() != 0)
            return wrong();
        VWipedBytes plain(size_t(length) + 1);
        if (length && !cipher->DecryptBlocks(plain.data(), m_privateBlock->GetPointerAt(0), unsigned(length)))
            return wrong();
        // Decryption with a wrong passphrase still yields bytes, just meaningless ones. The MAC
        // has to pass before BuildLoadPacket, since whatever is stored there is used by later
        // calls.
        if (!MacMatches(passphrase, plain.data(), length))
            return wrong();
        BuildLoadPacket(plain.data(), length);
    }

    PrivateKey* key = CreatePrivateKey(m_typeName.GetString());
    if (!key) {
        m_loadPacket.reset();
        m_error = MakeSshError(kErrKeyTypeUnsupported);
        m_error.AddArgument(m_typeName.GetString());
        return nullptr;
    }
    // Loading reads from a packet of its own, so m_loadPacket keeps its position and the next call
    // starts at the front again.
    SSHPacket packet(m_loadPacket->GetPointerAt(0), m_loadPacket->GetLength());
    packet.SetSecure(true);
    // The private block holds only the secret numbers, so the public key must supply the rest.
    if (!key->LoadPutty(packet, m_publicKey.get())) {
        delete key;
        m_loadPacket.reset();
        // Without a passphrase there was none to get wrong, so the data is blamed instead.
        if (passphrase) {
            m_error = MakeSshError(kErrWrongPassphrase);
        } else {
            m_error = MakeSshError(kErrPuttyKeyCorrupt);
            m_error.AddArgument(m_typeName.GetString());
        }
        return nullptr;
    }
    return key;
}

// Runs the complete load and discards the key. A success leaves m_loadPacket built, so a following
// GetPrivateKey need not decrypt.
bool PuttyPrivateKeyFile::CheckPassphrase(const wchar_t* passphrase)
{
    PrivateKey* key = GetPrivateKey(passphrase);
    delete key;
    return key != nullptr;
}

PublicKey* PuttyPrivateKeyFile::GetPublicKey()
{
    // The caller gets a copy to own, because the store still needs its key for LoadPutty.
    return m_publicKey ? DuplicatePublicKey(m_publicKey.get()) : nullptr;
}

KeyStore* ReadPuttyPrivateKeyFile(const char* path, const unsigned char* data, uint32_t length, bool,
                                  VReportMessageParams&)
{
    VString first;
    if (!ReadKeyFileLine(data, length, first) || first.Find(kFormatText) < 0)
        return nullptr;
    PuttyPrivateKeyFile* store = new PuttyPrivateKeyFile();
    store->SetPath(path);
    // The result is not needed: a store that failed to read is still returned, with the reason in
    // its error record. Null is kept for text whose first line does not name this format.
    store->Read(first, data, length);
    return store;
}

}  // namespace SSH2
