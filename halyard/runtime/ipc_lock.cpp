#include "halyard/runtime/ipc_lock.h"

namespace Halyard {

VString InstanceLockName() { return IpcLockName("Tarnwick Software, Inc.; HLY_Halyard Existing Instance Mutex "); }

VIpcLock* AcquireInstanceLock(const VString& dataFolder)
{
    return new VIpcLock(dataFolder, InstanceLockName(), IpcLockOwnerOnly());
}

}  // namespace Halyard
