#include "portage/core/personal_data.h"

#include <functional>

#include "config/profile_key.h"
#include "config/profile_key_iterator.h"
#include "config/profile_store.h"
#include "foundation/files/paths.h"

namespace {

// Every key below `key`, children before the key itself.
int WalkKeys(VProfileKey& key, const VString& path, const std::function<void(VProfileKey&, const VString&)>& visit)
{
    VStringArray names;
    {
        VProfileKeyIterator children(key, false);
        VString name;
        while (children.NextName(name))
            names.Add(name);
    }
    int visited = 0;
    for (unsigned int i = 0; i < names.GetCount(); ++i) {
        VProfileKey child(key, names[i].GetString(), 0);
        VString childPath = path.IsEmpty() ? names[i] : path + "/" + names[i];
        visited += WalkKeys(child, childPath, visit);
        visit(child, childPath);
        ++visited;
    }
    return visited;
}

}  // namespace

int MigratePersonalData(VProfileStoreFactory* factory)
{
    VProfileStore store(factory);
    if (!store.GetRootKey())
        return 0;
    return WalkKeys(*store.GetRootKey(), VString(), [](VProfileKey& key, const VString&) { key.Flush(); });
}

int MergePersonalData(VProfileStoreFactory* factory, const VString& personalFolder)
{
    if (personalFolder.IsEmpty())
        return 0;
    VProfileStore store(factory);
    if (!store.GetRootKey())
        return 0;
    return WalkKeys(*store.GetRootKey(), VString(), [&](VProfileKey& key, const VString& path) {
        key.MergePersonalData(CombinePath(personalFolder, path).GetString());
    });
}
