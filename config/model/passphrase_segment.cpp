#include "config/model/passphrase_segment.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/random.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/scoped_lock.h"

namespace {

const size_t kKeyBytes = 32;

// Serialises the threads of this process; the file lock the processes.
VCriticalSection* ProcessLock()
{
    static VCriticalSection* lock = new VCriticalSection;
    return lock;
}

uint32_t NameHash(const std::string& name)
{
    uint32_t hash = 2166136261u;
    for (unsigned char c : name)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

bool OwnPrivateFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & 077) == 0;
}

bool ReadKey(int fd, std::wstring& key)
{
    char hex[kKeyBytes * 2 + 1] = {};
    ssize_t got = pread(fd, hex, kKeyBytes * 2, 0);
    key.clear();
    if (got != ssize_t(kKeyBytes * 2))
        return false;
    for (char c : hex) {
        if (c != '\0')
            key.push_back(wchar_t(c));
    }
    explicit_bzero(hex, sizeof hex);
    return key.size() == kKeyBytes * 2;
}

bool WriteNewKey(int fd, std::wstring& key)
{
    key = NewPassphraseKey();
    std::string hex(key.begin(), key.end());
    bool written = !key.empty() && ftruncate(fd, 0) == 0 &&
                   pwrite(fd, hex.data(), hex.size(), 0) == ssize_t(hex.size());
    explicit_bzero(&hex[0], hex.size());
    return written;
}

// Segments of programs that ended without leaving them (killed, crashed)
// would stay until the machine restarts: remove the ones nobody is attached
// to. A key file another process holds locked is in use and left alone.
void RemoveAbandonedSegments(const std::string& folder, const std::string& keep)
{
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr)
        return;
    while (dirent* entry = readdir(listing)) {
        unsigned hash = 0;
        char tail[8] = {};
        if (sscanf(entry->d_name, "%8x.%4s", &hash, tail) != 2 || strcmp(tail, "key") != 0)
            continue;
        std::string path = folder + "/" + entry->d_name;
        if (path == keep)
            continue;
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            int id = shmget(key_t(hash == 0 ? 1 : hash), 0, 0);
            struct shmid_ds state;
            if (id < 0) {
                unlink(path.c_str());   // the key of a segment that is gone
            } else if (shmctl(id, IPC_STAT, &state) == 0 && state.shm_perm.uid == getuid() &&
                       state.shm_nattch == 0 && state.shm_segsz == sizeof(PassphraseBuffer)) {
                shmctl(id, IPC_RMID, nullptr);
                unlink(path.c_str());
            }
            flock(fd, LOCK_UN);
        }
        close(fd);
    }
    closedir(listing);
}

}  // namespace

std::wstring NewPassphraseKey()
{
    unsigned char raw[kKeyBytes];
    if (getrandom(raw, sizeof raw, 0) != ssize_t(sizeof raw))
        return std::wstring();
    static const char digits[] = "0123456789abcdef";
    std::wstring key;
    key.reserve(kKeyBytes * 2);
    for (unsigned char byte : raw) {
        key.push_back(wchar_t(digits[byte >> 4]));
        key.push_back(wchar_t(digits[byte & 15]));
    }
    explicit_bzero(raw, sizeof raw);
    return key;
}

std::string PassphraseSegment::RuntimeFolder()
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/') {
        std::string folder = std::string(runtime) + "/tarnwick";
        if (OwnPrivateFolder(folder))
            return folder;
    }
    std::string folder = "/tmp/tarnwick-" + std::to_string(getuid());
    return OwnPrivateFolder(folder) ? folder : std::string();
}

bool PassphraseSegment::Open(const std::string& name)
{
    Close();
    std::string folder = RuntimeFolder();
    if (folder.empty())
        return false;
    uint32_t hash = NameHash(name + "/" + std::to_string(getuid()));
    char file[32];
    snprintf(file, sizeof file, "/%08x.key", hash);
    m_keyPath = folder + file;
    ScopedLock threads(ProcessLock());
    RemoveAbandonedSegments(folder, m_keyPath);
    // The file may be removed by the last program leaving while this one
    // waits for its lock: then the lock is on a file nobody else finds.
    for (int attempt = 0; attempt < 5 && m_lockFd < 0; ++attempt) {
        int fd = open(m_keyPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat info, named;
        if (fd < 0 || fstat(fd, &info) != 0 || info.st_uid != getuid() || (info.st_mode & 077) != 0) {
            if (fd >= 0)
                close(fd);
            return false;
        }
        flock(fd, LOCK_EX);
        if (stat(m_keyPath.c_str(), &named) == 0 && named.st_ino == info.st_ino && named.st_dev == info.st_dev) {
            m_lockFd = fd;
        } else {
            flock(fd, LOCK_UN);
            close(fd);
        }
    }
    if (m_lockFd < 0)
        return false;
    // Key 0 is IPC_PRIVATE, never shared.
    key_t key = key_t(hash == 0 ? 1 : hash);
    bool created = true;
    m_id = shmget(key, sizeof(PassphraseBuffer), IPC_CREAT | IPC_EXCL | 0600);
    if (m_id < 0 && errno == EEXIST) {
        created = false;
        m_id = shmget(key, sizeof(PassphraseBuffer), 0600);
    }
    bool usable = m_id >= 0;
    if (usable && !created) {
        // Someone else's segment, or one others may read, is not used.
        struct shmid_ds state;
        usable = shmctl(m_id, IPC_STAT, &state) == 0 && state.shm_perm.uid == getuid() &&
                 state.shm_perm.cuid == getuid() && (state.shm_perm.mode & 077) == 0 &&
                 state.shm_segsz == sizeof(PassphraseBuffer);
    }
    void* mapped = usable ? shmat(m_id, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (mapped != reinterpret_cast<void*>(-1)) {
        m_buffer = static_cast<PassphraseBuffer*>(mapped);
        // Left behind by programs that ended without leaving it (killed,
        // crashed): nobody holds its entry flag any more, so start afresh.
        struct shmid_ds state;
        if (!created && shmctl(m_id, IPC_STAT, &state) == 0 && state.shm_nattch == 1)
            created = true;
        usable = created ? WriteNewKey(m_lockFd, m_key) : ReadKey(m_lockFd, m_key);
        if (created)
            memset(m_buffer, 0, sizeof *m_buffer);
        if (m_buffer->format == 0)
            m_buffer->format = 1;
    } else {
        usable = false;
    }
    if (!usable && created && m_id >= 0)
        shmctl(m_id, IPC_RMID, nullptr);
    flock(m_lockFd, LOCK_UN);
    if (!usable) {
        if (m_buffer != nullptr)
            shmdt(m_buffer);
        m_buffer = nullptr;
        m_id = -1;
        close(m_lockFd);
        m_lockFd = -1;
        m_key.clear();
        return false;
    }
    return true;
}

void PassphraseSegment::Close()
{
    if (m_buffer != nullptr) {
        ScopedLock threads(ProcessLock());
        flock(m_lockFd, LOCK_EX);
        shmdt(m_buffer);
        m_buffer = nullptr;
        struct shmid_ds state;
        if (shmctl(m_id, IPC_STAT, &state) == 0 && state.shm_nattch == 0) {
            shmctl(m_id, IPC_RMID, nullptr);
            unlink(m_keyPath.c_str());
        }
        flock(m_lockFd, LOCK_UN);
    }
    if (m_lockFd >= 0)
        close(m_lockFd);
    m_lockFd = -1;
    m_id = -1;
    std::fill(m_key.begin(), m_key.end(), L'\0');
    m_key.clear();
}

PassphraseBuffer* PassphraseSegment::Lock()
{
    ProcessLock()->Lock();
    if (m_lockFd >= 0)
        flock(m_lockFd, LOCK_EX);
    return m_buffer;
}

void PassphraseSegment::Unlock()
{
    if (m_lockFd >= 0)
        flock(m_lockFd, LOCK_UN);
    ProcessLock()->Unlock();
}
