// A named lock between processes of one user: a lock file locked with
// flock, plus a mutex for the threads of this process that share one lock
// object. Not re-entrant: a second lock object on the same file in the same
// thread waits for ever.
//
//   VUnknownPointer<VIpcLock> lock(new VIpcLock(folder, name, permissions));
//   ScopedLock hold(lock.Get());
#pragma once

#include <mutex>

#include "foundation/files/vfile.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/text/vstring.h"

class VIpcLock : public VUnknown<ISynchObject> {
public:
    // Creates `folder` with its parents and opens (creating) the file
    // `name` in it, never through a symbolic link. A failure leaves the
    // lock closed, recorded as the last error.
    VIpcLock(const VString& folder, const VString& name, const VFilePermissions& permissions);
    ~VIpcLock() override;
    VIpcLock(const VIpcLock&) = delete;
    VIpcLock& operator=(const VIpcLock&) = delete;

    // Waits while another process holds the file lock. A failure (a closed
    // lock fails at once) is recorded and leaves the lock not taken.
    void Lock() override;
    void Unlock() override;

    bool IsOpen() const { return m_fd >= 0; }
    bool IsHeld() const { return m_held; }
    // Code 0 when nothing failed, else the errno of the step that did.
    uint32_t GetLastError() const { return m_lastErrorCode; }
    const VString& GetPath() const { return m_path; }

private:
    void Record(int error);

    uint32_t m_lastErrorCode = 0;
    VString m_path;
    int m_fd = -1;
    bool m_held = false;
    std::mutex m_mutex;
};

// The file name "<prefix><login>" (no login without a terminal).
VString IpcLockName(const char* prefix);
// Mode 0700 for the current user and group.
VFilePermissions IpcLockOwnerOnly();

// The save lock's file name: serialises the saves of the configuration
// that the terminal and file clients share ("... HLY_Halyard_Portage Save Mutex " and the login).
VString SaveLockName();
// The save lock in the shared configuration folder, mode 0700 for the
// current user and group; one reference for the caller.
VIpcLock* CreateSaveLock(const VString& configFolder);
