#include "config/model/firewall_config.h"

#include "config/model/session_database.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <strings.h>

#include "config/model/config_passphrase.h"
#include "config/profile_key.h"
#include "config/profile_key_iterator.h"

const FirewallTypeRow g_aFirewallTypes[] = {
    {0, false, 0, "None", "None", 0},
    {1, false, 0, "Generic Proxy", "Generic/Telnet proxy", 0},
    {2, false, 0, "SOCKSv4", "SOCKS version 4", 1080},
    {3, false, 0, "SOCKSv5", "SOCKS version 5 (no authentication)", 1080},
    {4, true, 0, "SOCKSv5_USERPASS", "SOCKS version 5 (username/password)", 1080},
    {5, false, 0, "HTTP", "HTTP (no authentication)", 8080},
    {6, true, 0, "HTTP_BASICAUTH", "HTTP (Basic username/password)", 8080},
    {7, false, 0, "OPEN host", "OPEN host", 21},
    {8, false, 0, "USER user@host:port", "USER user@host:port", 21},
    {9, false, 0, "USER user@host port", "USER user@host port", 21},
    {10, true, 0, "USER user@host port (with login)", "USER user@host port (with login)", 21},
    {11, true, 0, "USER user@host login", "USER user@host login", 21},
    {0, false, 0, nullptr, nullptr, 0},
};

namespace {

const char kSessionPrefix[] = "Session:";
const uint16_t kDefaultFirewallPort = 1080;

const FirewallTypeRow* FindRow(const char* storedName)
{
    if (!storedName)
        return nullptr;
    for (const FirewallTypeRow* row = g_aFirewallTypes; row->storedName; ++row)
        if (strcmp(row->storedName, storedName) == 0)
            return row;
    return nullptr;
}

// Installed once by the program, read when an entry prompts.
std::atomic<decltype(FirewallPrompts::askUserName)> g_askUserName{nullptr};
std::atomic<decltype(FirewallPrompts::askPassword)> g_askPassword{nullptr};

VString SecureText()
{
    VString text;
    text.MakeSecure();
    return text;
}

}  // namespace

const FirewallTypeRow& FindFirewallType(const char* storedName)
{
    const FirewallTypeRow* row = FindRow(storedName);
    return row ? *row : g_aFirewallTypes[0];
}

bool SplitSessionFirewallName(const char* name, VString& sessionPath)
{
    const size_t prefix = sizeof(kSessionPrefix) - 1;
    if (name && strlen(name) > prefix && strncasecmp(name, kSessionPrefix, prefix) == 0) {
        sessionPath = name + prefix;
        return true;
    }
    sessionPath = name ? name : "";
    return false;
}

VString GetFirewallKeyPath(const char* name) { return VString("Firewalls/") + (name ? name : ""); }

void SetFirewallPrompts(const FirewallPrompts& prompts)
{
    g_askUserName = prompts.askUserName;
    g_askPassword = prompts.askPassword;
}

FirewallConfig::FirewallConfig(const char* name, VProfileKey* key)
    : m_name(name ? name : ""), m_keptUser(SecureText()), m_keptPassword(SecureText()), m_root(nullptr)
{
    ReadKeys(key);
}

void FirewallConfig::ReadKeys(VProfileKey* key)
{
    m_type.SetName("Firewall Type");
    m_type.Load(key, "None");
    m_host.SetName("Firewall Address");
    m_host.Load(key, "");
    m_port.SetName("Firewall Port");
    m_port.Load(key, kDefaultFirewallPort);
    m_prompt.SetName("Proxy Prompt");
    m_prompt.Load(key, "");
    m_command.SetName("Proxy Command");
    m_command.Load(key, "");
    m_user.SetName("Firewall User");
    m_user.Load(key, "");
    m_password.LoadNamed(key, "Firewall Password V2", "");
    if (key && !IsConfigPassphraseUnavailable()) {
        VUnicodeString passphrase = GetConfigPassphrase();
        MigrateLegacySecret(key, "Firewall Password", passphrase.GetString(), m_password);
    }
}

void FirewallConfig::Save(VProfileKey* key, bool force)
{
    m_type.Save(key, force);
    m_host.Save(key, force);
    m_port.Save(key, force);
    m_prompt.Save(key, force);
    m_command.Save(key, force);
    m_user.Save(key, force);
    m_password.Save(key, force);
}

int FirewallConfig::GetTypeCode() const { return FindFirewallType(m_type.GetString()).code; }

VString FirewallConfig::GetTypeDisplayName() const
{
    const FirewallTypeRow* row = FindRow(m_type.GetString());
    return row ? VString(row->displayText) : VString();
}

bool FirewallConfig::NeedsCredentials() const { return FindFirewallType(m_type.GetString()).needsCredentials; }

bool FirewallConfig::SetStoredPassword(const char* password)
{
    return EncryptWithConfigPassphrase(m_password, password);
}

VString FirewallConfig::GetStoredPassword() const { return DecryptWithConfigPassphrase(m_password); }

bool FirewallConfig::GetUserName(VString& out, IParentable* parent)
{
    if (m_keptUser.IsEmpty() && m_user.IsEmpty() && NeedsCredentials()) {
        auto ask = g_askUserName.load();
        VString answer = SecureText();
        bool save = false;
        if (!ask || !ask(parent, *this, answer, save))
            return false;
        if (save) {
            m_user = answer.GetString();
            if (m_root)
                SaveFirewall(*m_root, *this, false);
        } else {
            m_keptUser = answer;
        }
        out = answer;
        return true;
    }
    out = m_keptUser.IsEmpty() ? VString(m_user) : m_keptUser;
    return true;
}

bool FirewallConfig::GetPassword(VString& out, IParentable* parent)
{
    VString stored = GetStoredPassword();
    if (m_keptPassword.IsEmpty() && stored.IsEmpty() && NeedsCredentials()) {
        auto ask = g_askPassword.load();
        VString answer = SecureText();
        bool save = false;
        if (!ask || !ask(parent, *this, answer, save, !IsConfigPassphraseUnavailable()))
            return false;
        // Saving needs the passphrase; without it the answer stays here.
        if (save && SetStoredPassword(answer.GetString())) {
            if (m_root)
                SaveFirewall(*m_root, *this, false);
        } else {
            m_keptPassword = answer;
        }
        out = answer;
        return true;
    }
    out = m_keptPassword.IsEmpty() ? stored : m_keptPassword;
    return true;
}

bool FirewallConfig::ReencryptPassword(const wchar_t* oldPassphrase, const wchar_t* newPassphrase)
{
    if (m_password.GetStoredText().IsEmpty())
        return true;
    VString plain = SecureText();
    if (!m_password.DecryptTo(plain, oldPassphrase))
        return false;
    return m_password.Encrypt(plain.GetString(), newPassphrase);
}

int FirewallTypeCode(const FirewallConfig& firewall) { return firewall.GetTypeCode(); }

VStringArray ListFirewalls(VProfileKey& root)
{
    VStringArray names;
    names.Add("None");
    if (!root.SubKeyExists("Firewalls"))
        return names;
    VProfileKey firewalls(root, "Firewalls", 0);
    VProfileKeyIterator it(firewalls, false);
    VString name;
    while (it.NextName(name)) {
        if (name == "None")
            continue;
        VProfileKey entry(firewalls, name.GetString(), 0);
        VString type;
        if (entry.QueryString("Firewall Type", type))
            names.Add(name);
    }
    return names;
}

FirewallConfig* LoadFirewall(VProfileKey& root, const char* name)
{
    if (!name)
        return nullptr;
    // "None" always has its built-in entry.
    if (strcmp(name, "None") == 0)
        return new FirewallConfig("None");
    VString path = GetFirewallKeyPath(name);
    if (!root.SubKeyExists(path.GetString()))
        return nullptr;
    VProfileKey key(root, path.GetString(), 0);
    VString type;
    if (!key.QueryString("Firewall Type", type))
        return nullptr;
    FirewallConfig* firewall = new FirewallConfig(name, &key);
    firewall->SetStoreRoot(&root);
    return firewall;
}

bool SaveFirewall(VProfileKey& root, FirewallConfig& firewall, bool force)
{
    VProfileKey key(root, GetFirewallKeyPath(firewall.GetName().GetString()).GetString(), kProfileKeyCreate);
    // A read-only entry file is left as it is, as read-only sessions are.
    if (IsReadOnlyKey(key))
        return false;
    firewall.Save(&key, force);
    return true;
}

bool DeleteFirewall(VProfileKey& root, const char* name)
{
    VString path = GetFirewallKeyPath(name);
    if (!root.SubKeyExists(path.GetString()))
        return false;
    VProfileKey firewalls(root, "Firewalls", 0);
    return firewalls.DeleteSubKey(name);
}
