/*
 * Visits every key below a starting key depth first, giving each its relative path and adding up
 * the visits.
 */
#include "portage/core/key_walk.h"

#include "config/profile_key.h"
#include "config/profile_key_iterator.h"
#include "foundation/text/string_array.h"

int WalkConfigurationKeys(VProfileKey& key, const VString& path,
                          const std::function<void(VProfileKey& key, const VString& path)>& visit)
{
    // Named first: the visit may write the key the listing walks.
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
        // The top level gets no leading slash: "A" under the start is "A", and its child "B" is
        // "A/B".
        VString childPath = path.IsEmpty() ? names[i] : path + "/" + names[i];
        visited += WalkConfigurationKeys(child, childPath, visit);
        // The child is still open here, after its whole subtree was visited.
        visit(child, childPath);
        ++visited;
    }
    return visited;
}
