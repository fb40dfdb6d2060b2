#include "portage/core/personal_data.h"

#include "config/model/config_folders.h"
#include "config/model/product_identity.h"
#include "config/profile_key.h"
#include "config/profile_store.h"
#include "foundation/files/path_macros.h"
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

VString ResolvePersonalDataFolder(const std::function<bool(VString&)>& ask)
{
    const char* application = GetApplicationName();
    if (!ReadStorePersonalDataSeparately(application))
        return VString();
    VString folder = ReadPersonalDataPathValue(application);
    if (!folder.IsEmpty() || !ask)
        return folder;
    VString chosen;
    while (ask(chosen)) {
        if (!chosen.IsEmpty()) {
            SetPersonalDataPath(chosen.GetString(), true);
            return chosen;
        }
    }
    // Refused: everything stays in the configuration folder.
    SetStorePersonalDataSeparately(false, true);
    return VString();
}

bool ApplyPersonalDataRequests(VProfileStoreFactory* factory, const VString& configFolder,
                               const VString& personalFolder)
{
    const char* application = GetApplicationName();
    bool merged = false;
    if (ReadDoPersonalDataMigration(application)) {
        if (!personalFolder.IsEmpty())
            MigratePersonalData(factory);
        WriteDoPersonalDataMigration(application, false);
    }
    if (ReadDoPersonalDataMerge(application)) {
        bool usedDefault = false;
        VString folder = ReadPersonalDataPath(application, configFolder, usedDefault);
        if (folder.IsEmpty())
            folder = configFolder + ".personal";
        folder = ExpandPathMacros(folder, nullptr, nullptr, nullptr, 0);
        // Merged only into a configuration that no longer keeps them apart.
        merged = personalFolder.IsEmpty() && MergePersonalData(factory, folder) > 0;
        WriteDoPersonalDataMerge(application, false);
    }
    return merged;
}
