// Saves of the configuration folder both clients share: each runs under the
// save lock both programs take, so two instances never write the same files
// at once. The shared session dialogs take it around their own writes.
//
//   { ConfigSaveLock hold; database.SaveSession(config); }
//   SaveGlobalConfigUnderLock(true);
#pragma once

#include "foundation/runtime/ipc_lock.h"

// Takes the save lock in the store's configuration folder for its life,
// waiting while another process holds it. Holds nested on one thread take
// the file once: a second lock object on it would wait for the first.
// Without a configuration folder there is nothing to serialise.
class ConfigSaveLock {
public:
    ConfigSaveLock();
    ~ConfigSaveLock();
    ConfigSaveLock(const ConfigSaveLock&) = delete;
    ConfigSaveLock& operator=(const ConfigSaveLock&) = delete;

    // True when this thread holds the file lock (this hold or an outer one).
    static bool IsHeldHere();

private:
    VUnknownPointer<VIpcLock> m_lock;
};

// The shared SaveGlobalConfig under the save lock.
bool SaveGlobalConfigUnderLock(bool force = false, bool bothClients = false);
