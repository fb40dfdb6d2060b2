/*
 * Provides the library's shared random source, a Crypto++ pool seeded from the operating system.
 * GetRandomSource creates and seeds it on first use and hands out references until
 * ReleaseRandomSource drops the library's own. A failure inside the source is permanent:
 * MarkFailed records it, and GetBytes refuses from then on. One lock guards the shared pointer,
 * another the pool and failure of a source.
 */
#include "ssh/crypto/random_source.h"

#include <crypto++/randpool.h>

#include <unistd.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "foundation/runtime/scoped_lock.h"
#include "ssh/ssh_errors.h"

namespace SSH2 {

namespace {

const unsigned kMinimumSeed = 20;

// The operating system's generator (getrandom, then /dev/urandom).
long ReadSystemSeed(void* out, unsigned length)
{
    VSystemRandomSource* system = new VSystemRandomSource();
    bool ok = system->GetBytes(static_cast<uint8_t*>(out), length);
    system->Release();
    return ok ? (long)length : -1;
}

SeedReader g_seedReader = ReadSystemSeed;

struct LibrarySource {
    RandomSource* source = nullptr;
    bool created = false;
};

LibrarySource& Library()
{
    static LibrarySource library;
    return library;
}

VCriticalSection& LibraryLock()
{
    // Allocated and never freed, so the lock remains usable while static objects are destroyed at
    // exit.
    static VCriticalSection* lock = new VCriticalSection();
    return *lock;
}

}  // namespace

SeedReader SetSeedReader(SeedReader reader)
{
    SeedReader old = g_seedReader;
    // Null restores the system reader; the returned one lets the caller put the earlier reader
    // back.
    g_seedReader = reader ? reader : ReadSystemSeed;
    return old;
}

RandomSource::RandomSource() : m_pool(new CryptoPP::RandomPool) {}

RandomSource::~RandomSource() = default;

void RandomSource::MarkFailed(uint32_t code, const char* text)
{
    // Keeps the first failure, so later ones do not hide the original cause. Callers hold m_lock.
    if (m_failure.GetCode() != 0)
        return;
    m_failure = MakeSshError(code);
    if (text)
        m_failure.AddArgument(text);
}

VReportMessageParams RandomSource::GetFailure()
{
    ScopedLock lock(&m_lock);
    return m_failure;
}

CryptoPP::RandomNumberGenerator& RandomSource::Generator()
{
    return *m_pool;
}

void RandomSource::Seed(uint32_t minimumBytes)
{
    // AddEntropy takes the same lock again below, so VCriticalSection has to allow nested locking
    // by one thread.
    ScopedLock lock(&m_lock);
    // A request for 8 bytes reads 20; the 24 from GetRandomSource stays 24.
    const unsigned size = minimumBytes > kMinimumSeed ? minimumBytes : kMinimumSeed;
    std::vector<unsigned char> seed(size);
    long n = g_seedReader(seed.data(), size);
    // A short read counts as a failure too, and none of its bytes reach the pool.
    if (n != (long)size) {
        // Process id and time are predictable; they are no seed on their own.
        MarkFailed(kErrRandomSourceFailed, nullptr);
        memset(seed.data(), 0, size);
        return;
    }
    AddEntropy(seed.data(), size);
    // Extra, not relied on: keeps two processes seeded in the same instant
    // from ever sharing a pool should the system source misbehave.
    // Packed by hand: a struct's padding would mix stack garbage in.
    const pid_t pid = getpid();
    const time_t now = time(nullptr);
    unsigned char extra[sizeof pid + sizeof now];
    memcpy(extra, &pid, sizeof pid);
    memcpy(extra + sizeof pid, &now, sizeof now);
    AddEntropy(extra, sizeof extra);
    memset(seed.data(), 0, size);
}

void RandomSource::AddEntropy(const void* data, uint32_t length)
{
    ScopedLock lock(&m_lock);
    try {
        m_pool->IncorporateEntropy(static_cast<const CryptoPP::byte*>(data), length);
    } catch (const CryptoPP::Exception& e) {
        MarkFailed(kErrCryptoException, e.what());
    }
}

bool RandomSource::GetBytes(uint8_t* out, uint32_t length)
{
    ScopedLock lock(&m_lock);
    if (m_failure.GetCode() != 0)
        return false;
    try {
        m_pool->GenerateBlock(out, length);
    } catch (const CryptoPP::Exception& e) {
        MarkFailed(kErrCryptoException, e.what());
        return false;
    }
    return true;
}

bool RandomSource::GetNonZeroBytes(uint8_t* out, uint32_t length)
{
    if (!GetBytes(out, length))
        return false;
    uint8_t* p = out;
    for (uint32_t i = 0; i < length; i++) {
        // A loop, because the replacement byte can be zero again. Redrawing zeros one by one
        // leaves the other bytes as they were.
        while (p[i] == 0) {
            if (!GetBytes(p + i, 1))
                return false;
        }
    }
    return true;
}

IRandomSource* GetRandomSource()
{
    ScopedLock lock(&LibraryLock());
    LibrarySource& library = Library();
    if (!library.created) {
        RandomSource* source = new RandomSource();
        source->Seed(24);
        // The source is published only after seeding worked, so a failed attempt is discarded and
        // the next call tries again.
        if (source->GetFailure().GetCode() != 0) {
            source->Release();
            return nullptr;
        }
        library.source = source;
        library.created = true;
    }
    // This reference belongs to the caller; the one from creation stays with the library.
    library.source->AddRef();
    return library.source;
}

void ReleaseRandomSource()
{
    ScopedLock lock(&LibraryLock());
    LibrarySource& library = Library();
    RandomSource* source = library.source;
    library.source = nullptr;
    library.created = false;
    // Callers that still hold references keep the old source alive.
    if (source)
        source->Release();
}

CryptoPP::RandomNumberGenerator* GetCryptoRandomGenerator(IRandomSource* source)
{
    // Null for other implementations of IRandomSource, which have no Crypto++ generator to offer.
    RandomSource* own = dynamic_cast<RandomSource*>(source);
    return own ? &own->Generator() : nullptr;
}

}  // namespace SSH2
