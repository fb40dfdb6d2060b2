#include "ssh/library_startup.h"

#include <malloc.h>
#include <sys/time.h>

#include <cstring>
#include <list>
#include <memory>

#include "foundation/text/istring.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/time/time_functions.h"
#include "ssh/crypto/algorithm_registry.h"
#include "ssh/crypto/ciphers.h"
#include "ssh/channels/connection_service.h"
#include "ssh/crypto/hashes.h"
#include "ssh/kex/kex_framework.h"
#include "ssh/kex/kex_gssapi.h"
#include "ssh/keyfiles/key_file.h"
#include "ssh/keys/key_model.h"
#include "ssh/library_settings.h"
#include "ssh/crypto/macs.h"
#include "ssh/kex/moduli_file.h"
#include "ssh/keyfiles/openssh_pem_private_key.h"
#include "ssh/keyfiles/openssh_public_key_file.h"
#include "ssh/keyfiles/openssh_v1_private_key.h"
#include "ssh/keyfiles/own_ssh2_private_key.h"
#include "ssh/keyfiles/putty_private_key.h"
#include "config/crypto/random_source.h"
#include "ssh/keyfiles/rfc4716_file.h"
#include "ssh/transport/service_map.h"
#include "ssh/keyfiles/ssh1_private_key.h"
#include "ssh/ssh_errors.h"

namespace SSH2 {

namespace {

const int kHeapTrimThreshold = 32 * 1024 * 1024;

int g_startCount = 0;
VReportMessageParams g_startResult;
LibraryHook g_registerGssapiKex = RegisterGssapiKexMethods;
LibraryHook g_releaseGssapi = ReleaseGssapiKex;

// Insertion order is the search order.
std::list<PrivateKey*>& KeyCache()
{
    static std::list<PrivateKey*> cache;
    return cache;
}

uint64_t NowAsFileTime()
{
    FILETIME time = UnixTimeToFileTime((VTimeValue)::time(nullptr));
    return ((uint64_t)time.dwHighDateTime << 32) | time.dwLowDateTime;
}

PrivateKey* ReadPrivateKey(const char* path)
{
    VReportMessageParams error;
    VUnknownPointer<KeyStore> store(OpenKeyFile(path, error, false));
    if (!store)
        return nullptr;
    // A store answers for its current key only.
    return store->MoveNext() ? store->GetPrivateKey(L"") : nullptr;
}

}  // namespace

void SetGssapiHooks(LibraryHook registerKexMethods, LibraryHook releaseLibrary)
{
    g_registerGssapiKex = registerKexMethods;
    g_releaseGssapi = releaseLibrary;
}

bool Initialize(VReportMessageParams* result)
{
    ScopedLock guard(GetLibraryLock());
    if (g_startCount++ > 0) {
        if (result)
            *result = g_startResult;
        return g_startResult.GetCode() == 0;
    }
    uint64_t start = NowAsFileTime();
    g_startResult = VReportMessageParams();
    // Outgoing data packets pile up to a channel window (megabytes) and are
    // freed as they are sent; giving the heap top back to the system after
    // every such burst costs a page fault per page when the next one comes.
    mallopt(M_TRIM_THRESHOLD, kHeapTrimThreshold);
    if (result)
        *result = VReportMessageParams();

    InitAlgorithmTables(false);
    RegisterBuiltinKexMethods();
    RegisterKeyFileReader(ReadStandardKeyFile);
    RegisterKeyFileReader(ReadTarnwickPrivateKeyFile);
    RegisterKeyFileReader(ReadTarnwickSSH1PrivateKeyFile);
    RegisterKeyFileReader(ReadOpenSSHPublicKeyFile);
    RegisterKeyFileReader(ReadOpenSSHPrivateKeyFile);
    RegisterKeyFileReader(ReadOpenSSHPrivateKeyFileV1);
    RegisterKeyFileReader(ReadPuttyPrivateKeyFile);
    RegisterKeyFileFormat(kFormatRfc4716PublicKey, NewStandardKeyFile);
    RegisterKeyFileFormat(kFormatOpenSSHv1PrivateKey, NewOpenSSHPrivateKeyFileV1);
    RegisterKeyFileFormat(kFormatOpenSSHPemPrivateKey, NewOpenSSHPrivateKeyFile);
    RegisterKeyFileFormat(kFormatOpenSSHPublicKey, NewOpenSSHPublicKeyFile);
    RegisterKeyFileFormat(kFormatOwnPrivateKey, NewTarnwickPrivateKeyFile);
    RegisterKeyFileFormat(kFormatSSH1PrivateKey, NewTarnwickSSH1PrivateKeyFile);
    RegisterKeyFileFormat(kFormatSSH1PublicKey, NewTarnwickSSH1PrivateKeyFile);
    RegisterBuiltinPrivateKeyTypes();
    RegisterBuiltinCiphers();
    RegisterBuiltinMacs();
    RegisterBuiltinHashers();
    if (g_registerGssapiKex)
        g_registerGssapiKex();
    // Creates and seeds the source; one that cannot be seeded is tried
    // again by its next user.
    VUnknownPointer<IRandomSource> source(GetSharedRandomSource());
    SetInitTimes(start, NowAsFileTime());
    return true;
}

int Uninitialize()
{
    ScopedLock guard(GetLibraryLock());
    int before = g_startCount;
    if (g_startCount > 0)
        --g_startCount;
    if (before >= 2)
        return g_startCount;

    SetHostnameResolver(nullptr);
    SetDispatcher(nullptr);
    ClearProductIdentity();
    ClearChannelTypes();
    ClearGlobalServices();
    ReleaseSharedRandomSource();
    ClearKeyFileReaders();
    ClearKexMethods();
    ClearAlgorithmTables();
    ClearPrivateKeyTypes();
    GetGexPrimeManager().Load(nullptr, nullptr);
    ClearCipherRegistry();
    ClearMacRegistry();
    ClearHasherRegistry();
    ClearKeyCache();
    if (g_releaseGssapi)
        g_releaseGssapi();
    SetReportSink(nullptr);
    return g_startCount;
}

bool LoadGexPrimes(const char* path, VReportMessageParams* error)
{
    return GetGexPrimeManager().Load(path, error);
}

bool CachePrivateKey(PrivateKey* key)
{
    if (!key)
        return false;
    ScopedLock guard(GetLibraryLock());
    std::list<PrivateKey*>& cache = KeyCache();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (!strcmp((*it)->GetTypeName(), key->GetTypeName())) {
            delete *it;
            cache.erase(it);
            break;
        }
    }
    cache.push_back(key);
    return true;
}

bool CacheKey(const char* path)
{
    PrivateKey* key = ReadPrivateKey(path);
    if (!key)
        return false;
    IReportSink* sink = GetReportSink();
    if (sink && key->IsWeakKey()) {
        VReportMessageParams warning(kWarnWeakRsaExponent, GetMessageModule());
        warning.AddArgument(path);
        sink->Report(&warning);
    }
    return CachePrivateKey(key);
}

PrivateKey* FindCachedKey(const char* algorithmName)
{
    for (PrivateKey* key : KeyCache())
        if (algorithmName && !strcmp(key->GetTypeName(), algorithmName))
            return key;
    return nullptr;
}

bool HasCachedKeys()
{
    ScopedLock guard(GetLibraryLock());
    return !KeyCache().empty();
}

bool IsKeyCached(const char* path)
{
    PrivateKey* key = ReadPrivateKey(path);
    if (!key)
        return false;
    bool cached;
    {
        ScopedLock guard(GetLibraryLock());
        cached = FindCachedKey(key->GetTypeName()) != nullptr;
    }
    delete key;
    return cached;
}

bool RemoveCachedKey(const char* path)
{
    PrivateKey* key = ReadPrivateKey(path);
    if (!key)
        return false;
    bool removed = false;
    {
        ScopedLock guard(GetLibraryLock());
        std::list<PrivateKey*>& cache = KeyCache();
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            if (!strcmp((*it)->GetTypeName(), key->GetTypeName()) && (*it)->GetPublicKey() &&
                (*it)->GetPublicKey()->Equals(key->GetPublicKey())) {
                delete *it;
                cache.erase(it);
                removed = true;
                break;
            }
        }
    }
    delete key;
    return removed;
}

bool IsKeyFileUsable(const char* path)
{
    PrivateKey* key = ReadPrivateKey(path);
    if (!key)
        return false;
    VStringI implemented;
    FilterImplementedHostKeys(key->GetTypeName(), &implemented);
    delete key;
    return !implemented.IsEmpty();
}

VString GetKeyFileType(const char* path)
{
    std::unique_ptr<PrivateKey> key(ReadPrivateKey(path));
    return key ? VString(key->GetTypeName()) : VString();
}

void ClearKeyCache()
{
    ScopedLock guard(GetLibraryLock());
    for (PrivateKey* key : KeyCache())
        delete key;
    KeyCache().clear();
}

}  // namespace SSH2
