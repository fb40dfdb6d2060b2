/*
 * Opens a lock file once and keeps its descriptor until destruction, taking and dropping an
 * exclusive flock on it. Failures are recorded in the object rather than returned or thrown. The
 * functions at the end supply the name and permissions for the lock around configuration saves.
 */
#include "foundation/runtime/ipc_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/files/file_retry.h"
#include "foundation/files/paths.h"

VIpcLock::VIpcLock(const VString& folder, const VString& name, const VFilePermissions& permissions)
    : m_path(CombinePath(folder, name))
{
    VFilePermissions privateFolder(0700);
    if (!CreateDirectoryTree(folder, &privateFolder)) {
        Record(errno);
        return;
    }
    const char* path = m_path.GetString();
    int fd = -1;
    // A link planted at the lock's name must not make us create or lock
    // another file.
    bool opened = RetryTransient([&] {
        // An existing file is reused, and the mode applies only when this call creates it.
        // O_CLOEXEC matters because a flock belongs to the open file: a started program that
        // inherited the descriptor could keep the lock alive.
        fd = open(path, O_CREAT | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode_t(permissions.GetMode()));
        return fd >= 0;
    });
    if (!opened) {
        Record(errno);
        return;
    }
    m_fd = fd;
    if (permissions.GetOwner() != uid_t(-1) || permissions.GetGroup() != gid_t(-1)) {
        bool owned = RetryTransient([&] { return fchown(m_fd, permissions.GetOwner(), permissions.GetGroup()) == 0; });
        // A failed change of owner is only recorded; the descriptor stays open and the lock
        // remains usable.
        if (!owned)
            Record(errno);
    }
}

VIpcLock::~VIpcLock()
{
    if (m_fd >= 0)
        close(m_fd);
}

void VIpcLock::Record(int error)
{
    // Later successes do not reset this, so it holds the most recent failure, not the result of
    // the last call.
    m_lastErrorCode = uint32_t(error);
}

void VIpcLock::Lock()
{
    if (m_fd < 0) {
        Record(EBADF);
        return;
    }
    if (!RetryTransient([&] { return flock(m_fd, LOCK_EX) == 0; })) {
        Record(errno);
        return;
    }
    m_mutex.lock();
    m_held = true;
}

void VIpcLock::Unlock()
{
    if (m_fd < 0 || !m_held) {
        Record(EBADF);
        return;
    }
    if (!RetryTransient([&] { return flock(m_fd, LOCK_UN) == 0; })) {
        Record(errno);
        return;
    }
    m_held = false;
    m_mutex.unlock();
}

VString IpcLockName(const char* prefix)
{
    VString name(prefix);
    // No terminal (a desktop start, CI): no login, and the name ends in the blank.
    if (const char* login = getlogin())
        name += login;
    return name;
}

VFilePermissions IpcLockOwnerOnly()
{
    VFilePermissions permissions(0700);
    permissions.SetOwner(getuid());
    permissions.SetGroup(getgid());
    return permissions;
}

VString SaveLockName() { return IpcLockName("Tarnwick Software, Inc.; HLY_Halyard_Portage Save Mutex "); }

VIpcLock* CreateSaveLock(const VString& configFolder)
{
    return new VIpcLock(configFolder, SaveLockName(), IpcLockOwnerOnly());
}
