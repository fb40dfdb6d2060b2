#include "portage/core/personal_data.h"

#include <QSettings>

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

VString ResolvePersonalDataFolder(QSettings& settings, const std::function<bool(VString&)>& ask)
{
    if (!settings.value("Store Personal Data Separately", false).toBool())
        return VString();
    VString folder(settings.value("Personal Data Path").toString().toUtf8().constData());
    if (!folder.IsEmpty())
        return folder;
    VString chosen;
    while (ask(chosen)) {
        if (!chosen.IsEmpty()) {
            settings.setValue("Personal Data Path", QString::fromUtf8(chosen.GetString()));
            return chosen;
        }
    }
    // Refused: everything stays in the configuration folder.
    settings.setValue("Store Personal Data Separately", false);
    return VString();
}

bool ApplyPersonalDataRequests(QSettings& settings, VProfileStoreFactory* factory, const VString& configFolder,
                               const VString& personalFolder)
{
    bool merged = false;
    if (settings.value("Do Personal Data Migration", false).toBool()) {
        if (!personalFolder.IsEmpty())
            MigratePersonalData(factory);
        settings.setValue("Do Personal Data Migration", false);
    }
    if (settings.value("Do Personal Data Merge", false).toBool()) {
        VString folder(settings.value("Personal Data Path").toString().toUtf8().constData());
        if (folder.IsEmpty())
            folder = configFolder + ".personal";
        folder = ExpandPathMacros(folder, nullptr, nullptr, nullptr, 0);
        // Merged only into a configuration that no longer keeps them apart.
        merged = personalFolder.IsEmpty() && MergePersonalData(factory, folder) > 0;
        settings.setValue("Do Personal Data Merge", false);
    }
    return merged;
}
