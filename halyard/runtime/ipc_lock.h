// A named lock between processes of one user: a lock file in the per-user
// data folder locked with flock, plus a mutex for the threads of this
// process that share one lock object. Not re-entrant.
//
//   VUnknownPointer<VIpcLock> lock(new VIpcLock(folder, name, permissions));
//   ScopedLock hold(lock.Get());
#pragma once

#include <mutex>

#include "foundation/files/vfile.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/text/vstring.h"

namespace Halyard {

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

// The start-up lock's file name: serialises the starts of one user's
// instances ("... Existing Instance Mutex " and the login, none without one).
VString InstanceLockName();
// The start-up lock in the application's per-user data folder, mode 0700
// for the current user and group; one reference for the caller.
VIpcLock* AcquireInstanceLock(const VString& dataFolder);
// The save lock's file name: serialises the saves of the configuration
// that both programs share ("... HLY_Halyard_Portage Save Mutex " and the login).
VString SaveLockName();
// The save lock in the shared configuration folder, mode 0700 for the
// current user and group; one reference for the caller.
VIpcLock* CreateSaveLock(const VString& configFolder);

}  // namespace Halyard
