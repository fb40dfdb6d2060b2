/*
 * Stores a key's text attributes, turns a public-key blob into fingerprint text, and supplies load
 * and verify steps for the key classes to share. Attributes sit in one array searched from the
 * front, so the index order is the order in which names were first added. The loader steps work on
 * a packet whose read position matters: the public-half loaders rewind it, while the
 * openssh-key-v1 readers leave it after what they read. Verification feeds data through
 * UpdateAccumulator and ends with VerifyAccumulated, which readies the accumulator for the next
 * message.
 */
#include "ssh/keys/key_base.h"

#include <crypto++/cryptlib.h>
#include <crypto++/pubkey.h>

#include <memory>

#include "foundation/text/base64.h"
#include "foundation/text/hex_dump.h"
#include "foundation/text/istring.h"
#include "foundation/reports/report_message.h"
#include "ssh/crypto/hashes.h"
#include "ssh/keys/key_errors.h"
#include "ssh/keys/key_model.h"
#include "ssh/ssh_errors.h"
#include "ssh/transport/ssh_packet.h"

namespace SSH2 {

namespace {

// An empty string's own text is never copied: the string library loops
// when asked to assign the shared empty text to an empty string.
const char* Text(const char* text)
{
    return text && *text ? text : "";
}

}  // namespace

// ---- AttributeMap

AttributeMap::AttributeMap() : m_items(3, 2, 0) {}

// Replacing a value keeps the attribute's place in the order. Because names are matched exactly
// here but not in Get, setting "Comment" to "a" and then "comment" to "b" stores two entries, and
// Get returns "a" for either spelling.
void AttributeMap::Set(const char* name, const char* value)
{
    for (unsigned i = 0; i < m_items.GetCount(); i++) {
        if (m_items[i].name == name) {
            // RemoveAt shifts the later items down, so the loop must not go on after it.
            if (value)
                m_items[i].value = Text(value);
            else
                m_items.RemoveAt(i);
            return;
        }
    }
    if (!value)
        return;
    Attribute item;
    item.name = Text(name);
    item.value = Text(value);
    m_items.Add(item);
}

bool AttributeMap::Get(const char* name, IString* value) const
{
    for (const Attribute& item : m_items) {
        if (item.name.CompareNoCase(name) == 0) {
            // With a null value pointer the call is just a test for the name.
            if (value)
                value->AssignNarrow(Text(item.value.GetString()), 0);
            return true;
        }
    }
    return false;
}

// False past the last item is what ends the loop in CopyKeyAttributes. Either output may be null.
bool AttributeMap::GetAt(unsigned index, IString* name, IString* value) const
{
    if (index >= m_items.GetCount())
        return false;
    if (name)
        name->AssignNarrow(Text(m_items[index].name.GetString()), 0);
    if (value)
        value->AssignNarrow(Text(m_items[index].value.GetString()), 0);
    return true;
}

// ---- KeyBase

KeyBase::KeyBase() : m_options(kDefaultKeyOptions) {}

KeyBase::~KeyBase() {}

void KeyBase::GetFingerprint(IString* text, SSHPacket* blob, int kind)
{
    const char* hash = nullptr;
    switch (kind) {
    case kFingerprintDefault:
    case kFingerprintMd5:
        hash = "md5";
        break;
    case kFingerprintSha1:
        hash = "sha1";
        break;
    case kFingerprintSha256:
    case kFingerprintSha256Base64:
        hash = "sha256";
        break;
    default:
        break;
    }
    // From here on the text is always assigned, so a caller never sees what it held before.
    if (!text)
        return;
    if (!hash || !blob) {
        text->AssignNarrow("", 0);
        return;
    }
    VReportMessageParams error;
    VUnknownPointer<IHasher> hasher(CreateHasher(hash, &error));
    if (!hasher) {
        text->AssignNarrow("", 0);
        return;
    }
    // The longest digest chosen above is SHA-256 with 32 bytes, so 64 is enough.
    unsigned char digest[64];
    // Stays 0 when Update fails, so no uninitialised digest bytes are formatted.
    unsigned n = 0;
    if (hasher->Update(blob->GetPointerAt(0), (unsigned)blob->GetLength(), &error))
        n = hasher->Final(digest, sizeof digest, &error);
    hasher.Reset();
    if (kind == kFingerprintSha256Base64) {
        VString encoded;
        Base64Encode(encoded, digest, n);
        // 32 digest bytes encode to 44 characters ending in one "="; 43 remain after the trim.
        encoded.TrimRight('=');
        VString shown("SHA256:");
        shown += encoded;
        text->AssignNarrow(shown.GetString(), 0);
        return;
    }
    VString hex = FormatHexBytes(digest, n, 0);
    text->AssignNarrow(hex.GetString(), 0);
}

// ---- shared loader steps

PublicKey* LoadOwnFormatPublicKey(SSHPacket& publicBlob, const char* defaultType, VReportMessageParams& error)
{
    VString typeName = defaultType;
    {
        // The guard's scope ends before LoadBlob, so it covers only this look at the type name.
        SSHPacketNoThrowGuard guard(publicBlob);
        VString found;
        if (publicBlob.GetString(found))
            typeName = found;
        // LoadBlob needs the blob from its first byte, type name included, whether or not the name
        // was read.
        publicBlob.SetReadPosition(0);
    }
    std::unique_ptr<PublicKey> publicKey(CreatePublicKey(typeName.GetString()));
    if (!publicKey) {
        error = MakeSshError(kErrUnsupportedKeyType);
        return nullptr;
    }
    if (!publicKey->LoadBlob(publicBlob)) {
        // The record belongs to the key, which is destroyed on return, so it is copied out first.
        error = *publicKey->GetLastError();
        return nullptr;
    }
    publicKey->SetOptions(kDefaultKeyOptions);
    return publicKey.release();
}

bool LoadPublicHalfOfPrivateBlob(PublicKey& key, SSHPacket& packet, VReportMessageParams& error)
{
    key.SetOptions(kDefaultKeyOptions);
    // The public half may start anywhere in the packet, so the position is remembered instead of
    // assuming 0. The failure return skips the restore.
    const int32_t start = packet.GetReadPosition();
    if (!key.LoadPublicPartOfPrivateBlob(packet)) {
        error = *key.GetLastError();
        return false;
    }
    packet.SetReadPosition(start);
    return true;
}

// OpenSSH writes the same random word twice before encrypting, so differing words usually mean a
// wrong passphrase. Success consumes 12 bytes, three 32-bit words.
bool ReadOpenSSHv1CheckWords(SSHPacket& section)
{
    SSHPacketNoThrowGuard guard(section);
    uint32_t length, check1, check2;
    return section.GetUInt32(length) && section.GetUInt32(check1) && section.GetUInt32(check2) &&
           check1 == check2;
}

// Reads at the current position, so the key's private fields must have been read before this call.
bool ReadOpenSSHv1Comment(SSHPacket& section, KeyBase& key, VReportMessageParams& error)
{
    SSHPacketNoThrowGuard guard(section);
    VString comment;
    if (!section.GetString(comment)) {
        error = MakeSshError(kErrKeyCorrupt);
        return false;
    }
    key.SetAttribute("Comment", comment.GetString());
    return true;
}

bool UpdateAccumulator(CryptoPP::PK_MessageAccumulator* accumulator, const void* data, uint32_t length,
                       VReportMessageParams& error)
{
    // No accumulator means verification or signing was not begun; `error` is left untouched.
    if (!accumulator)
        return false;
    try {
        accumulator->Update(static_cast<const CryptoPP::byte*>(data), length);
    } catch (const CryptoPP::Exception& e) {
        SetCryptoError(error, e.what());
        return false;
    }
    return true;
}

bool VerifyAccumulated(CryptoPP::PK_Verifier& verifier, std::unique_ptr<CryptoPP::PK_MessageAccumulator>& accumulator,
                       const unsigned char* signature, size_t length, VReportMessageParams& error)
{
    if (!accumulator)
        return false;
    bool valid;
    try {
        verifier.InputSignature(*accumulator, signature, length);
        // Crypto++ deletes the accumulator passed to Verify, even when it throws, so ownership is
        // released to avoid a second delete.
        valid = verifier.Verify(accumulator.release());
        accumulator.reset(verifier.NewVerificationAccumulator());
    } catch (const CryptoPP::Exception& e) {
        // InputSignature may have thrown with the old data still collected, or Verify with the
        // accumulator already gone. A new one covers both cases.
        accumulator.reset(verifier.NewVerificationAccumulator());
        error = MakeSshError(kErrCryptoVerifyException);
        error.AddArgument(e.what());
        return false;
    }
    if (!valid) {
        error = MakeSshError(kErrSignatureInvalid);
        return false;
    }
    return true;
}

}  // namespace SSH2
