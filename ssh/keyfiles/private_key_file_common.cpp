/*
 * Shared steps of the private-key formats: turning a passphrase into bytes and then into a key,
 * hexadecimal text both ways, and work with the ".pub" companion. Hashing goes through
 * DigestParts, whose result of 0 means failure, so callers compare the returned size before they
 * use the digest. A companion is first read by ReadCompanionPublicKey; after the caller's
 * comparison, either its attributes are taken or the warning is reported.
 */
#include "ssh/keyfiles/private_key_file_common.h"

#include <algorithm>
#include <memory>

#include "config/crypto/random_source.h"
#include "foundation/containers/buffer.h"
#include "foundation/text/hex_dump.h"
#include "foundation/text/istring.h"
#include "ssh/crypto/hashes.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/key_model.h"
#include "ssh/keyfiles/private_key_errors.h"
#include "ssh/library_settings.h"
#include "ssh/ssh_errors.h"

namespace SSH2 {

VString NarrowPassphrase(const wchar_t* passphrase)
{
    // A null pointer would not do as a source string, so it becomes the empty passphrase, and both
    // give the same digests.
    VString narrow(passphrase ? passphrase : L"", kStringSecure);
    narrow.MakeSecure();
    return narrow;
}

unsigned DigestParts(const char* hashName, const DigestPart* parts, unsigned count,
                     unsigned char* out, unsigned capacity)
{
    VReportMessageParams error;
    VUnknownPointer<IHasher> hasher(CreateHasher(hashName, &error));
    if (!hasher)
        return 0;
    // The first failed Update ends the loop, so Final never yields a digest over only some of the
    // parts.
    bool ok = true;
    for (unsigned i = 0; i < count && ok; ++i)
        ok = hasher->Update(parts[i].data, parts[i].length, &error);
    return ok ? hasher->Final(out, capacity, &error) : 0;
}

bool DeriveDigestChainKey(const char* hashName, const VString& passphrase,
                          unsigned char* key, unsigned length)
{
    VWipedBytes digest(64);
    DigestPart first = {passphrase.GetString(), unsigned(passphrase.GetLength())};
    unsigned size = DigestParts(hashName, &first, 1, digest.data(), unsigned(digest.size()));
    if (size == 0)
        return false;
    unsigned produced = std::min(size, length);
    std::copy(digest.data(), digest.data() + produced, key);
    // The chain keeps each digest whole, even where the key needs only part of the last one, hence
    // the extra `size` bytes. For 20-byte digests and a 48-byte key, `produced` goes 20, 40, 48
    // while `chained` goes 20, 40, 60, within the 68 bytes reserved.
    VWipedBytes chain(length + size);
    std::copy(digest.data(), digest.data() + size, chain.data());
    unsigned chained = size;  // digest bytes produced so far, uncut
    while (produced < length) {
        DigestPart all = {chain.data(), chained};
        // Comparing with `size` also catches the 0 of a failed digest. By then the front of `key`
        // is already filled, so on false the caller must discard it.
        if (DigestParts(hashName, &all, 1, digest.data(), unsigned(digest.size())) != size)
            return false;
        unsigned take = std::min(size, length - produced);
        std::copy(digest.data(), digest.data() + take, key + produced);
        std::copy(digest.data(), digest.data() + size, chain.data() + chained);
        produced += take;
        chained += size;
    }
    return true;
}

bool GetRandomBytes(unsigned char* out, unsigned length)
{
    VUnknownPointer<IRandomSource> source(GetSharedRandomSource());
    return source && source->GetBytes(out, length);
}

VString HexUpper(const unsigned char* bytes, unsigned length)
{
    static const char kDigits[] = "0123456789ABCDEF";
    VString text;
    for (unsigned i = 0; i < length; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

bool ParseHexBytes(const VString& text, unsigned char* out, unsigned length)
{
    // The exact length is settled first, so the indexing below stays inside the text.
    if (unsigned(text.GetLength()) != 2 * length)
        return false;
    for (unsigned i = 0; i < length; ++i) {
        int high = HexDigitValue(text[int(2 * i)]);
        int low = HexDigitValue(text[int(2 * i + 1)]);
        if (high < 0 || low < 0)
            return false;
        // "3F" gives 3 << 4 | 15 = 63. Bytes before a bad digit have already been stored when the
        // function returns false.
        out[i] = (unsigned char)(high << 4 | low);
    }
    return true;
}

namespace {

VString CompanionPath(const char* path)
{
    VString companion = path;
    companion += ".pub";
    return companion;
}

}  // namespace

PublicKey* ReadCompanionPublicKey(const char* path)
{
    if (!path || !*path)
        return nullptr;
    VReportMessageParams ignored;
    VUnknownPointer<KeyStore> file(OpenKeyFile(CompanionPath(path).GetString(), ignored, false));
    if (!file)
        return nullptr;
    PublicKey* key = nullptr;
    if (file->MoveNext())
        key = file->GetPublicKey();
    // A second entry makes the choice of key ambiguous. The first key is owned here by now, so it
    // is freed before null is returned.
    if (key && file->MoveNext()) {
        delete key;
        key = nullptr;
    }
    return key;
}

void TakeCompanionAttributes(PublicKey* companion, KeyStore* store)
{
    VStringI name, value;
    for (unsigned i = 0; companion->GetAttributeAt(i, &name, &value); ++i)
        store->SetAttribute(name.GetString(), value.GetString());
}

void ReportForeignCompanion(const char* path)
{
    VUnknownPointer<IReportSink> sink = AddRefPointer(GetReportSink());
    if (!sink)
        return;
    VReportMessageParams warning = MakeSshError(kWarnCompanionIgnored);
    warning.AddArgument(CompanionPath(path).GetString());
    sink->Report(&warning);
}

}  // namespace SSH2
