// The locks between the terminal client's processes: the start-up lock
// here, the class and the save lock shared with the file client in
// foundation.
#pragma once

#include "foundation/runtime/ipc_lock.h"

namespace Halyard {

using ::CreateSaveLock;
using ::SaveLockName;
using ::VIpcLock;

// The start-up lock's file name: serialises the starts of one user's
// instances ("... Existing Instance Mutex " and the login, none without one).
VString InstanceLockName();
// The start-up lock in the application's per-user data folder, mode 0700
// for the current user and group; one reference for the caller.
VIpcLock* AcquireInstanceLock(const VString& dataFolder);

}  // namespace Halyard
