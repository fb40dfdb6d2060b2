// A saved synchronize session's INI file: the profile read as the
// synchronize window loads it, its paths taken, then saved and read back to
// the same profile (or, without tasks, to none).
#include <sys/stat.h>

#include <cstdlib>

#include "config/ini_backend.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = fuzz::ScratchFolder();
    mkdir((folder + "/SynchronizeDB").c_str(), 0700);
    fuzz::WriteScratchFile("SynchronizeDB/p.ini", data, size);
    VIniFileStoreFactory factory(VString(folder.c_str()), VString(""));
    VProfileStore store(&factory);
    SessionDatabase database(*store.GetRootKey());
    VUnknownPointer<SynchronizeConfig> config(database.LoadSynchronizeProfile("p"));
    if (!config)
        return 0;
    SynchronizeProfile& profile = config->profile;
    if (!profile.tasks.empty()) {
        VString local, session, remote;
        bool recurse = false;
        int direction = -1;
        profile.GetPaths(local, session, remote, recurse, direction);
        if (direction < 0 || direction > 5)
            abort();
    }
    if (database.SaveSynchronizeProfile(*config) != kSyncStatusOk)
        return 0;
    // A profile without tasks is stored without "Task[0].Type", which
    // loads as no profile.
    VUnknownPointer<SynchronizeConfig> again(database.LoadSynchronizeProfile("p"));
    if (profile.tasks.empty() ? again.Get() != nullptr : !again || !(again->profile == profile))
        abort();
    return 0;
}
