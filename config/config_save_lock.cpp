#include "config/config_save_lock.h"

#include "config/ini_backend.h"
#include "config/model/global_config.h"
#include "config/profile_store.h"

namespace {

// The holds of this thread; only the outermost takes the file.
thread_local int t_depth = 0;
thread_local bool t_held = false;

}  // namespace

ConfigSaveLock::ConfigSaveLock()
{
    if (t_depth++ > 0)
        return;
    VIniFileStoreFactory* factory = GetIniFileStoreFactory();
    if (!factory || factory->GetMainFolder().IsEmpty())
        return;
    m_lock = CreateSaveLock(factory->GetMainFolder());
    m_lock->Lock();
    t_held = m_lock->IsHeld();
}

ConfigSaveLock::~ConfigSaveLock()
{
    if (m_lock.Get()) {
        if (m_lock->IsHeld())
            m_lock->Unlock();
        t_held = false;
    }
    --t_depth;
}

bool ConfigSaveLock::IsHeldHere() { return t_held; }

bool SaveGlobalConfigUnderLock(bool force, bool bothClients)
{
    ConfigSaveLock hold;
    return SaveGlobalConfig(force, bothClients);
}
