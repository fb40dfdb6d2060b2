/*
 * Implements three kinds of random-byte source behind one interface, and hands out two
 * process-wide instances. The default instance is a system source, which keeps no state and asks
 * the kernel on each call. The shared instance is a Crypto++ pool, created under a library lock,
 * seeded through g_seedReader and given out with a reference per caller. Once a seeding or pool
 * error sets a pool's m_failed, nothing here clears it, and GetBytes refuses from then on.
 */
#include "config/crypto/random_source.h"

#include <crypto++/randpool.h>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "foundation/base/wipe.h"
#include "foundation/runtime/scoped_lock.h"

VWeakRandomSource::VWeakRandomSource()
{
    srandom(unsigned(time(nullptr)));
}

bool VWeakRandomSource::GetBytes(uint8_t* buffer, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
        buffer[i] = uint8_t(random());
    return true;
}

bool VWeakRandomSource::GetNonZeroBytes(uint8_t*, uint32_t)
{
    return false;
}

namespace {

// Loops because read may deliver less than asked. EINTR is retried; another error or an end of
// file ends the loop and shows up as done != length.
bool ReadUrandom(uint8_t* buffer, uint32_t length)
{
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    uint32_t done = 0;
    while (done < length) {
        ssize_t n = read(fd, buffer + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += uint32_t(n);
    }
    close(fd);
    return done == length;
}

}  // namespace

bool VSystemRandomSource::GetBytes(uint8_t* buffer, uint32_t length)
{
    uint32_t done = 0;
    while (done < length) {
        ssize_t n = getrandom(buffer + done, length - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // The fallback fills only the rest: with 32 bytes wanted and 10 done, ReadUrandom gets
        // buffer + 10 and a length of 22.
        if (n <= 0)
            return ReadUrandom(buffer + done, length - done);
        done += uint32_t(n);
    }
    return true;
}

bool VSystemRandomSource::GetNonZeroBytes(uint8_t* buffer, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i) {
        // Redrawing just the zero byte keeps the values 1 to 255 equally likely; mapping 0 to a
        // fixed value would favour that value.
        do {
            if (!GetBytes(buffer + i, 1))
                return false;
        } while (buffer[i] == 0);
    }
    return true;
}

IRandomSource* GetDefaultRandomSource()
{
    // Never released: it must outlive every static that encrypts at exit.
    static IRandomSource* source = new VSystemRandomSource;
    return source;
}

// ---- the seeded pool

const IID IID_VPoolRandomSource = {0x68d1f4a2, 0x0b7e, 0x4c33, {0x85, 0x4a, 0x1e, 0x62, 0x9d, 0xf0, 0x37, 0x01}};

namespace {

const unsigned kMinimumSeed = 20;

// The operating system's generator (getrandom, then /dev/urandom).
long ReadSystemSeed(void* out, unsigned length)
{
    VUnknownPointer<VSystemRandomSource> system(new VSystemRandomSource());
    bool ok = system->GetBytes(static_cast<uint8_t*>(out), length);
    return ok ? (long)length : -1;
}

RandomSeedReader g_seedReader = ReadSystemSeed;

struct LibrarySource {
    VPoolRandomSource* source = nullptr;
    bool created = false;
};

LibrarySource& Library()
{
    static LibrarySource library;
    return library;
}

// Allocated once and never deleted, so the lock can still be taken while static objects are
// destroyed at exit.
VCriticalSection& LibraryLock()
{
    static VCriticalSection* lock = new VCriticalSection();
    return *lock;
}

}  // namespace

// Null puts ReadSystemSeed back, so g_seedReader is never null. The returned reader lets the
// caller restore the earlier one.
RandomSeedReader SetRandomSeedReader(RandomSeedReader reader)
{
    RandomSeedReader old = g_seedReader;
    g_seedReader = reader ? reader : ReadSystemSeed;
    return old;
}

VPoolRandomSource::VPoolRandomSource() : m_pool(new CryptoPP::RandomPool), m_failed(false) {}

VPoolRandomSource::~VPoolRandomSource() = default;

uint32_t VPoolRandomSource::QueryInterface(const IID& iid, void** out)
{
    return AnswerQueryInterface(this, iid == IID_VPoolRandomSource ? this : nullptr, out);
}

bool VPoolRandomSource::HasFailed()
{
    ScopedLock lock(&m_lock);
    return m_failed;
}

CryptoPP::RandomNumberGenerator& VPoolRandomSource::Generator()
{
    return *m_pool;
}

void VPoolRandomSource::Seed(uint32_t minimumBytes)
{
    ScopedLock lock(&m_lock);
    const unsigned size = minimumBytes > kMinimumSeed ? minimumBytes : kMinimumSeed;
    std::vector<unsigned char> seed(size);
    long n = g_seedReader(seed.data(), size);
    // A short count is treated like -1, so a partly filled seed is never mixed in.
    if (n != (long)size) {
        // Process id and time are predictable; they are no seed on their own.
        m_failed = true;
        WipeBytes(seed.data(), size);
        return;
    }
    // AddEntropy takes m_lock again on the thread that already holds it, so the lock must allow
    // re-entry by its owner.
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
    WipeBytes(seed.data(), size);
}

void VPoolRandomSource::AddEntropy(const void* data, uint32_t length)
{
    ScopedLock lock(&m_lock);
    try {
        m_pool->IncorporateEntropy(static_cast<const CryptoPP::byte*>(data), length);
    } catch (const CryptoPP::Exception&) {
        m_failed = true;
    }
}

bool VPoolRandomSource::GetBytes(uint8_t* out, uint32_t length)
{
    ScopedLock lock(&m_lock);
    if (m_failed)
        return false;
    try {
        m_pool->GenerateBlock(out, length);
    } catch (const CryptoPP::Exception&) {
        m_failed = true;
        return false;
    }
    return true;
}

bool VPoolRandomSource::GetNonZeroBytes(uint8_t* out, uint32_t length)
{
    if (!GetBytes(out, length))
        return false;
    uint8_t* p = out;
    for (uint32_t i = 0; i < length; i++) {
        while (p[i] == 0) {
            if (!GetBytes(p + i, 1))
                return false;
        }
    }
    return true;
}

IRandomSource* GetSharedRandomSource()
{
    ScopedLock lock(&LibraryLock());
    LibrarySource& library = Library();
    if (!library.created) {
        VUnknownPointer<VPoolRandomSource> source(new VPoolRandomSource());
        source->Seed(24);
        // A failed pool is dropped and `created` stays false, so the next call tries again with a
        // new pool.
        if (source->HasFailed())
            return nullptr;
        // The library keeps this reference for itself; the AddRef below is the caller's own, so a
        // caller's release does not end the shared pool.
        library.source = source.Detach();
        library.created = true;
    }
    library.source->AddRef();
    return library.source;
}

void ReleaseSharedRandomSource()
{
    ScopedLock lock(&LibraryLock());
    LibrarySource& library = Library();
    // Takes over the library's reference and gives it up at the end of the scope. Callers that
    // still hold a reference keep the old pool alive.
    VUnknownPointer<VPoolRandomSource> source(library.source);
    library.source = nullptr;
    library.created = false;
}

// The generator belongs to the pool inside `source` and is valid only while that pool lives. A
// null source, or one that does not answer the pool's IID, gives null.
CryptoPP::RandomNumberGenerator* GetCryptoRandomGenerator(IRandomSource* source)
{
    VPoolRandomSource* own = source ? QueryHeldInterface<VPoolRandomSource>(source, IID_VPoolRandomSource) : nullptr;
    return own ? &own->Generator() : nullptr;
}
