/*
 * Wraps Crypto++ hash objects behind IHasher and creates them by name through a process-wide
 * registry of factories. CreateHasher searches the rows that RegisterHasher added, so
 * RegisterBuiltinHashers has to run before the first lookup. A Hasher whose name yields no hash
 * object still constructs; it keeps the error and hands it out from GetError, Update and Final.
 */
#include "ssh/crypto/hashes.h"

#include <crypto++/cryptlib.h>

#include <cstring>

#include "config/crypto/hash_utils.h"
#include "foundation/containers/varray.h"
#include "ssh/ssh_errors.h"

namespace SSH2 {

namespace {

VReportMessageParams NotSupported(const char* name)
{
    VReportMessageParams error = MakeSshError(kErrAlgorithmNotSupported);
    error.AddArgument(name ? name : "");
    return error;
}

struct HasherRow {
    const char* name;
    HasherFactory factory;
};

// A function-local static exists from its first use, whatever the order in which other static
// objects are initialised.
VArray<HasherRow>& Registry()
{
    static VArray<HasherRow> registry;
    return registry;
}

IHasher* NewHasher(const char* name)
{
    return new Hasher(name);
}

}  // namespace

Hasher::Hasher(const char* name) : m_hash(CryptUtils::NewHashByName(name))
{
    if (!m_hash)
        m_error = NotSupported(name);
}

Hasher::~Hasher() = default;

unsigned Hasher::GetDigestSize()
{
    return m_hash ? m_hash->DigestSize() : 0;
}

bool Hasher::GetError(VReportMessageParams* out)
{
    if (out)
        *out = m_error;
    return m_hash != nullptr;
}

bool Hasher::Update(const void* data, unsigned length, VReportMessageParams* error)
{
    if (!m_hash) {
        if (error)
            *error = m_error;
        return false;
    }
    try {
        m_hash->Update(static_cast<const CryptoPP::byte*>(data), length);
    } catch (const CryptoPP::Exception& e) {
        if (error)
            SetCryptoError(*error, e.what());
        return false;
    }
    return true;
}

unsigned Hasher::Final(void* out, unsigned capacity, VReportMessageParams* error)
{
    if (!m_hash) {
        if (error)
            *error = m_error;
        return 0;
    }
    const unsigned size = m_hash->DigestSize();
    // Checked before the hash is finished, so a short buffer leaves the running state untouched
    // and the call can be repeated with a larger one. sha256, for example, needs 32 bytes.
    if (capacity < size) {
        if (error)
            *error = MakeSshError(kErrDataAreaTooSmall);
        return 0;
    }
    try {
        m_hash->Final(static_cast<CryptoPP::byte*>(out));
    } catch (const CryptoPP::Exception& e) {
        if (error)
            SetCryptoError(*error, e.what());
        return 0;
    }
    return size;
}

void RegisterHasher(const char* name, HasherFactory factory)
{
    // The row stores the name pointer, not a copy, so the string must outlive the registry. With
    // duplicate names the earlier row wins, because CreateHasher stops at its first match.
    Registry().Add(HasherRow{name, factory});
}

void RegisterBuiltinHashers()
{
    static const char* const kNames[] = {"sha1", "sha224", "sha256", "sha384", "sha512", "md5"};
    for (const char* name : kNames)
        RegisterHasher(name, NewHasher);
}

void ClearHasherRegistry()
{
    Registry().RemoveAll();
}

IHasher* CreateHasher(const char* name, VReportMessageParams* error)
{
    for (const HasherRow& row : Registry()) {
        if (name && strcmp(row.name, name) == 0) {
            VUnknownPointer<IHasher> hasher(row.factory(name));
            if (!hasher)
                return nullptr;
            VReportMessageParams creation;
            if (!hasher->GetError(&creation)) {
                if (error)
                    *error = creation;
                return nullptr;
            }
            return hasher.Detach();
        }
    }
    if (error)
        *error = NotSupported(name);
    return nullptr;
}

bool CanCreateHasher(const char* name)
{
    // Asked while the tables are filled, before the registry may hold rows.
    try {
        // Goes straight to Hasher, so rows added through RegisterHasher have no influence on the
        // answer.
        Hasher hasher(name);
        return hasher.GetError(nullptr);
    } catch (...) {
        return false;
    }
}

}  // namespace SSH2
