#include "config/model/passphrase_walk.h"

#include "config/model/config_passphrase.h"
#include "config/model/firewall_config.h"
#include "config/model/session_database.h"
#include "config/profile_key.h"

namespace {

bool ReencryptSession(VProfileKey& root, SessionDatabase& database, const VString& path,
                      const wchar_t* oldPassphrase, const wchar_t* newPassphrase)
{
    VString keyName = VString("Sessions/") + path;
    {
        VProfileKey key(root, keyName.GetString(), 0);
        if (IsReadOnlyKey(key))
            return false;
    }
    VUnknownPointer<SessionConfig> config(database.LoadSession(path.GetString()));
    if (!config)
        return false;
    // A secret that does not open with the old passphrase leaves the file
    // as it is, so that it stays readable with that one.
    if (!config->ReencryptSecrets(oldPassphrase, newPassphrase))
        return false;
    return database.SaveSession(*config);
}

bool ReencryptFirewall(VProfileKey& root, const VString& name, const wchar_t* oldPassphrase,
                       const wchar_t* newPassphrase)
{
    {
        VProfileKey key(root, GetFirewallKeyPath(name.GetString()).GetString(), 0);
        if (IsReadOnlyKey(key))
            return false;
    }
    VUnknownPointer<FirewallConfig> firewall(LoadFirewall(root, name.GetString()));
    if (!firewall || !firewall->ReencryptPassword(oldPassphrase, newPassphrase))
        return false;
    return SaveFirewall(root, *firewall, true);
}

}  // namespace

void EncryptAllSecrets(VProfileKey& root)
{
    SessionDatabase database(root);
    VStringArray sessions;
    database.GetAllSessionPaths(sessions);
    for (const VString& path : sessions)
        VUnknownPointer<SessionConfig> loaded(database.LoadSession(path.GetString()));
    for (const VString& name : ListFirewalls(root)) {
        if (name != "None")
            VUnknownPointer<FirewallConfig> loaded(LoadFirewall(root, name.GetString()));
    }
}

bool ReencryptAllSecrets(VProfileKey& root, const wchar_t* oldPassphrase, const wchar_t* newPassphrase,
                         ReencryptReport* report)
{
    ReencryptReport ignored;
    ReencryptReport& out = report ? *report : ignored;
    out = ReencryptReport();
    if (IsConfigPassphraseUnavailable())
        return false;
    SessionDatabase database(root);
    VStringArray sessions;
    database.GetAllSessionPaths(sessions);
    bool ok = true;
    for (const VString& path : sessions) {
        if (ReencryptSession(root, database, path, oldPassphrase, newPassphrase)) {
            ++out.sessions;
        } else {
            out.notReencrypted.Add(VString("Sessions/") + path);
            ok = false;
        }
    }
    for (const VString& name : ListFirewalls(root)) {
        if (name == "None")
            continue;
        if (ReencryptFirewall(root, name, oldPassphrase, newPassphrase)) {
            ++out.firewalls;
        } else {
            out.notReencrypted.Add(GetFirewallKeyPath(name.GetString()));
            ok = false;
        }
    }
    return ok;
}
