#include "portage/core/personal_data.h"

#include "config/profile_key.h"
#include "config/profile_store.h"
#include "foundation/files/paths.h"
#include "portage/core/key_walk.h"


int MigratePersonalData(VProfileStoreFactory* factory)
{
    VProfileStore store(factory);
    if (!store.GetRootKey())
        return 0;
    return WalkConfigurationKeys(*store.GetRootKey(), VString(), [](VProfileKey& key, const VString&) { key.Flush(); });
}

int MergePersonalData(VProfileStoreFactory* factory, const VString& personalFolder)
{
    if (personalFolder.IsEmpty())
        return 0;
    VProfileStore store(factory);
    if (!store.GetRootKey())
        return 0;
    return WalkConfigurationKeys(*store.GetRootKey(), VString(), [&](VProfileKey& key, const VString& path) {
        key.MergePersonalData(CombinePath(personalFolder, path).GetString());
    });
}
