// A configuration key's INI file, as the store finds it on disk: every value
// read back in its kind, then the file rewritten and read again.
#include "config/ini_backend.h"
#include "config/profile_store.h"
#include "fuzz_support.h"
#include "profile_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = fuzz::ScratchFolder();
    fuzz::WriteScratchFile("Global.ini", data, size);
    VIniFileStoreFactory factory(VString(folder.c_str()), VString(""));
    VProfileStore store(&factory);
    {
        VProfileKey key(*store.GetRootKey(), "Global", 0);
        fuzz::WalkProfileKey(key, 0);
        // A changed key writes its file back: what was read must write.
        key.SetDword("Fuzz", 1);
    }
    VProfileKey again(*store.GetRootKey(), "Global", 0);
    fuzz::WalkProfileKey(again, 0);
    return 0;
}
