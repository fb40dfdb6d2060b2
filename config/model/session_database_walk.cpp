// The walks over every saved session: listing them all and carrying the
// Default session's changes into each.
#include "config/model/session_database.h"

#include "config/profile_key.h"

namespace {

// A folder's own sessions are added before the walk descends. Listings give bare names, so "host"
// in "Work" is joined to "Work/host".
void CollectSessions(SessionDatabase& database, const VString& folder, VStringArray& paths)
{
    VStringArray names;
    database.GetSessionNames(folder.GetString(), names);
    for (const VString& name : names)
        paths.Add(JoinSessionPath(folder.GetString(), name.GetString()));
    VStringArray folders;
    database.GetFolderNames(folder.GetString(), folders);
    for (const VString& name : folders)
        CollectSessions(database, JoinSessionPath(folder.GetString(), name.GetString()), paths);
}

}  // namespace

bool IsReadOnlyKey(VProfileKey& key)
{
    if (!key.IsWritable())
        return true;
    // Without a private key there is no file to ask about, and the key counts as writable.
    VProfilePrivateKey* own = key.GetPrivateKey();
    return own && own->HasReadOnlyFile();
}

void SessionDatabase::GetAllSessionPaths(VStringArray& paths) { CollectSessions(*this, VString(), paths); }

SessionApplyCount SessionDatabase::ApplyToAllSessions(SessionConfig& defaults)
{
    SessionApplyCount count;
    VStringArray paths;
    GetAllSessionPaths(paths);
    VString own = defaults.GetSessionPath();
    for (const VString& path : paths) {
        // Only the top-level "Default" is skipped by name; "Work/Default" is handled like the
        // others.
        if (path == "Default" || (!own.IsEmpty() && path == own))
            continue;
        // Counted before the checks, so found minus updated is the number of sessions that were
        // read-only, did not load or could not be saved.
        ++count.found;
        {
            // The block closes this key before the session is loaded and saved.
            VProfileKey key(m_root, (VString("Sessions/") + path).GetString(), 0);
            if (IsReadOnlyKey(key))
                continue;
        }
        VUnknownPointer<SessionConfig> session(LoadSession(path.GetString()));
        if (!session)
            continue;
        session->ApplyModifiedFrom(defaults);
        if (SaveSession(*session))
            ++count.updated;
    }
    return count;
}
