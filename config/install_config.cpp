/*
 * Reads, copies and normalises the main directory kept in the "Install" key. The readers open that
 * key, load an InstallConfig from it and take the folder out before both go away;
 * CopyMainDirectory puts the folder found, already made canonical, into another tree.
 * CanonicalizePath changes its argument as well as returning it.
 */
#include "config/install_config.h"

#include <cerrno>

#include "config/profile_key.h"
#include "config/profile_store.h"
#include "foundation/files/paths.h"
#include "foundation/reports/report_message.h"

const char kInstallKeyName[] = "Install";
const char kInstallMainDirectoryName[] = "Main Directory";

TW_PROFILE_TABLE_BEGIN
const VProfileMemberEntry InstallConfig::kMembers[] = {
    TW_PROFILE_MEMBER(InstallConfig, m_mainDirectory, kInstallMainDirectoryName),
    TW_PROFILE_MEMBER_END,
};
TW_PROFILE_TABLE_END

InstallConfig::InstallConfig(VProfileKey* key)
{
    // Reload is given the key but no value name, so the names from kMembers have to be bound
    // first.
    BindMemberNames();
    m_mainDirectory.Empty();
    m_mainDirectory.Reload(key);
}

VString ReadInstallMainDirectory(VProfileKey& key)
{
    if (!key.SubKeyExists(kInstallKeyName))
        return VString();
    VProfileKey install(key, kInstallKeyName, 0);
    VUnknownPointer<InstallConfig> config(new InstallConfig(&install));
    return config->GetMainDirectory();
}

void ReadMainDirectory(VProfileStore& store, const char* name, VString& out)
{
    // Filled by copy, because GetMainDirectory returns a reference into a config that is released
    // at the end of each block.
    VString folder;
    {
        VProfileKey install(*store.GetRootKey(), kInstallKeyName, 0);
        VUnknownPointer<InstallConfig> config(new InstallConfig(&install));
        folder = config->GetMainDirectory();
    }
    if (folder.IsEmpty()) {
        // For the name "App" this is "App\Install".
        VString path = VString(name) + "\\" + kInstallKeyName;
        VProfileKey install(*store.GetRootKey(), path.GetString(), 0);
        VUnknownPointer<InstallConfig> config(new InstallConfig(&install));
        folder = config->GetMainDirectory();
    }
    out = CanonicalizePath(folder);
}

void CopyMainDirectory(VProfileStore& store, const char* name, VProfileKey& target)
{
    VString folder;
    ReadMainDirectory(store, name, folder);
    VUnknownPointer<InstallConfig> config;
    {
        VProfileKey install(*store.GetRootKey(), kInstallKeyName, 0);
        config = new InstallConfig(&install);
    }
    config->SetMainDirectory(folder);
    VProfileKey install(target, kInstallKeyName, 0);
    config->Save(&install, true);
}

VString CanonicalizePath(VString& path)
{
    VReportMessageParams errors;
    VString resolved;
    if (GetFullPath(path, resolved, errors)) {
        path = resolved;
        return path;
    }
    // Only a missing path is worth taking apart; after another error it stays as given.
    if (errors.GetCode() != ENOENT)
        return path;

    // Resolve the nearest part that exists and keep the rest as given.
    VString rest = path;
    VString tail;
    // Say /home/u links to /data/u and new/sub does not exist below it. /home/u/new/sub loses
    // "sub", then "new", until /home/u resolves; the result is /data/u/new/sub. When no parent is
    // left, the loop ends with the unresolved parts, which are joined again.
    for (;;) {
        VString folder, name;
        SplitPathToFolderAndName(rest, folder, name);
        if (folder.IsEmpty() || name.IsEmpty() || folder == rest)
            break;
        rest = folder;
        tail = tail.IsEmpty() ? name : CombinePath(name, tail);
        if (GetFullPath(rest, resolved, errors)) {
            rest = resolved;
            break;
        }
    }
    path = tail.IsEmpty() ? rest : CombinePath(rest, tail);
    return path;
}
