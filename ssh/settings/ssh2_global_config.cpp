#include "ssh/settings/ssh2_global_config.h"

#include "config/ini_backend.h"
#include "config/profile_store.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/paths.h"
#include "foundation/text/vunicode_string.h"
#include "foundation/text/wildcard.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/istring.h"
#include "ssh/crypto/algorithm_registry.h"

namespace {

const char kHostKeySubKey[] = "Host Keys";

// Empty until the library has registered its algorithms.
VString DefaultHostKeyAlgorithms()
{
    VStringI hostKeys;
    VUnknownPointer<SSH::IAlgorithmSupport> support(SSH::CreateAlgorithmSupport(2));
    if (support)
        support->GetHostKeyList(&hostKeys, true);
    return VString(hostKeys.GetString());
}

const char kGlobalKey[] = "Global";

// Never freed: the object may be released while the process ends.
VCriticalSection* GlobalLock()
{
    static VCriticalSection* lock = new VCriticalSection();
    return lock;
}

SSH2GlobalConfig* g_global = nullptr;

// The one key the settings are read from and saved to: "Global" at the
// root of the store in use; null without a configuration folder, where
// there is nothing to read or write back.
template <typename Use>
void WithGlobalKey(Use use)
{
    if (!GetIniFileStoreFactory()) {
        use(nullptr);
        return;
    }
    VProfileStore store(nullptr);
    VProfileKey key(*store.GetRootKey(), kGlobalKey, 0);
    use(&key);
}

void ReadFromStore(SSH2GlobalConfig& config)
{
    WithGlobalKey([&](VProfileKey* key) { config.Load(key); });
}

}  // namespace

TW_PROFILE_TABLE_BEGIN
const VProfileMemberEntry SSH2GlobalConfig::kMembers[] = {
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_publicKeyType, "Public Key Type"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_identity, "Identity Filename"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_ssh1Identity, "SSH1 Identity Filename"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_agentForwarding, "Enable Agent Forwarding"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_addKeysToAgent, "Add Private Keys To Agent"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_tryAllAgentKeys, "Try All Agent Keys"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_deprecatedGssapi, "Enable Deprecated Gssapi"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_cachePassword, "Cache Session Password"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_suppressFqdnWarning, "Suppress FQDN Warning"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_autoAcceptHostKeys, "Automatically Accept Host Keys"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_pkcs11, "PKCS11 Provider Dll"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_certSerial, "Public Key Certificate Serial Number"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_certIssuer, "Public Key Certificate Issuer"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_certStore, "Public Key Certificate Store"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_certAsRawKey, "Use Certificate As Raw Key"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_hostKeyDatabase, "Host Key Database Location"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_checkRevocation, "Check Certificate Revocation Lists"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_hostKeyAlgorithms, "Host Key Algorithms"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_dependentSessions, "Dependent Session Table"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_disableDependentChains, "Disable Dependent Session Chains"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_monitorHostKey, "Monitor Host Key Filename"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_monitorHostKeyType, "Monitor Host Key Algorithm"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_monitorKexAlgorithms, "Monitor Key Exchange Algorithms"),
    TW_PROFILE_MEMBER(SSH2GlobalConfig, m_monitorMaxLogins, "Monitor Max Login Attempts"),
    TW_PROFILE_MEMBER_END,
};
TW_PROFILE_TABLE_END

bool ProfileDependentSessionTable::FindSessionForHost(const char* host, VString& sessionPath) const
{
    VUnicodeString wideHost(host ? host : "");
    for (unsigned i = 0; i < GetCount(); i++) {
        const VString& line = (*this)[i];
        int bar = line.Find('|');
        if (bar <= 0)
            continue;
        VUnicodeString pattern(line.Left(bar).GetString());
        if (MatchWildcard(pattern.GetString(), wideHost.GetString(), false)) {
            sessionPath = line.Mid(bar + 1);
            return true;
        }
    }
    return false;
}

void ProfileDependentSessionTable::AddEntry(const char* pattern, const char* sessionPath)
{
    Add(VString(pattern ? pattern : "") + "|" + (sessionPath ? sessionPath : ""));
}

SSH2GlobalConfig::SSH2GlobalConfig()
    : m_identity(kPathVariableSsh), m_ssh1Identity(kPathVariableSsh), m_monitorHostKey(kPathVariableConfig)
{
    BindMemberNames();
}

void SSH2GlobalConfig::Load(VProfileKey* key)
{
    m_publicKeyType.Load(key, 0);
    m_identity.LoadNamed(key, "Identity Filename", "");
    m_ssh1Identity.LoadNamed(key, "SSH1 Identity Filename", "");
    m_agentForwarding.Load(key, false);
    m_addKeysToAgent.Load(key, true);
    m_tryAllAgentKeys.Load(key, true);
    m_deprecatedGssapi.Load(key, true);
    m_cachePassword.Load(key, false);
    m_suppressFqdnWarning.Load(key, false);
    m_autoAcceptHostKeys.Load(key, false);
    m_pkcs11.Load(key, "");
    m_certSerial.Load(key, "");
    m_certIssuer.Load(key, "");
    m_certStore.Load(key, 0);
    m_certAsRawKey.Load(key, false);
    m_hostKeyDatabase.Load(key, "");
    // A stored relative location belongs to the configuration folder, never
    // to whatever folder the program was started in.
    VString configFolder;
    if (VIniFileStoreFactory* factory = GetIniFileStoreFactory())
        configFolder = factory->GetMainFolder();
    VString stored = m_hostKeyDatabase.GetString();
    if (!stored.IsEmpty() && !IsAnchoredPath(stored) && !configFolder.IsEmpty())
        m_hostKeyDatabase = MakeAbsolutePath(stored, configFolder).GetString();
    if (m_hostKeyDatabase.IsEmpty()) {
        VString folder = DefaultHostKeyFolder();
        if (!folder.IsEmpty()) {
            m_hostKeyDatabase = folder.GetString();
            if (key)
                m_hostKeyDatabase.Save(key, true);
        }
    }
    m_checkRevocation.Load(key, false);
    m_hostKeyAlgorithms.Load(key, DefaultHostKeyAlgorithms().GetString());
    m_dependentSessions.Load(key, VStringArray());
    m_disableDependentChains.Load(key, false);
    m_monitorHostKey.LoadNamed(key, "Monitor Host Key Filename", "");
    // Settings, but the monitor passes over a weak type or exchange in them
    // (an older release stored DSA and SHA-1 groups here).
    m_monitorHostKeyType.Load(key, "ssh-ed25519");
    m_monitorKexAlgorithms.Load(key, "");
    m_monitorMaxLogins.Load(key, 6);
}

void SaveSSH2GlobalMonitorHostKey()
{
    SSH2GlobalConfig* config = GetSSH2GlobalConfig();
    WithGlobalKey([&](VProfileKey* key) {
        if (key)
            config->m_monitorHostKey.Save(key, true);
    });
}

void SaveSSH2GlobalConfig()
{
    SSH2GlobalConfig* config = GetSSH2GlobalConfig();
    WithGlobalKey([&](VProfileKey* key) {
        if (key)
            config->SaveChanged(key);
    });
}

VString SSH2GlobalConfig::GetHostKeyAlgorithms()
{
    VString list = m_hostKeyAlgorithms;
    return list.IsEmpty() ? DefaultHostKeyAlgorithms() : list;
}

void SSH2GlobalConfig::SaveHostKeySettings(VProfileKey* key, bool force)
{
    m_hostKeyDatabase.Save(key, force);
    m_checkRevocation.Save(key, force);
}

void SSH2GlobalConfig::CommitHostKeySettings()
{
    m_hostKeyDatabase.Commit();
    m_checkRevocation.Commit();
}

void SSH2GlobalConfig::RevertHostKeySettings()
{
    m_hostKeyDatabase.Revert();
    m_checkRevocation.Revert();
}

void SSH2GlobalConfig::ExportHostKeySettings(VProfileKey* parent)
{
    if (!parent)
        return;
    VProfileKey key(*parent, kHostKeySubKey, kProfileKeyCreate);
    SaveHostKeySettings(&key, true);
}

bool SSH2GlobalConfig::ImportHostKeySettings(VProfileKey* parent)
{
    if (!parent || !parent->SubKeyExists(kHostKeySubKey))
        return false;
    VProfileKey key(*parent, kHostKeySubKey, 0);
    VString location;
    if (key.QueryString(m_hostKeyDatabase.GetName().GetString(), location))
        m_hostKeyDatabase = location.GetString();
    DWORD check = 0;
    if (key.QueryDword(m_checkRevocation.GetName().GetString(), check))
        m_checkRevocation = check != 0;
    return true;
}

void SSH2GlobalConfig::AddHostKeyPaths(std::map<std::string, std::string>& paths)
{
    // The database location is kept as typed; it is written with a variable
    // when one applies.
    ProfilePath location(kPathVariableConfig);
    location.SetValue(m_hostKeyDatabase);
    location.AddToPathMap(paths);
}

void SSH2GlobalConfig::CollectFilePaths(std::map<std::string, std::string>& paths)
{
    m_identity.AddToPathMap(paths);
    m_ssh1Identity.AddToPathMap(paths);
}

SSH2GlobalConfig* GetSSH2GlobalConfig()
{
    ScopedLock guard(GlobalLock());
    if (!g_global) {
        g_global = new SSH2GlobalConfig();
        ReadFromStore(*g_global);
    }
    return g_global;
}

void LoadSSH2GlobalConfig()
{
    ScopedLock guard(GlobalLock());
    if (!g_global)
        g_global = new SSH2GlobalConfig();
    ReadFromStore(*g_global);
}

void SaveSSH2GlobalHostKeySettings(bool force)
{
    SSH2GlobalConfig* config = GetSSH2GlobalConfig();
    WithGlobalKey([&](VProfileKey* key) {
        if (key)
            config->SaveHostKeySettings(key, force);
    });
}

VString DefaultHostKeyFolder()
{
    VString folder;
    if (VIniFileStoreFactory* factory = GetIniFileStoreFactory())
        folder = factory->GetMainFolder();
    if (folder.IsEmpty()) {
        if (!GetUserConfigFolder(folder))
            return VString();
        folder = CombinePath(folder, VString("Config"));
    }
    return CombinePath(folder, VString("KnownHosts")) + "/";
}

IGlobalHostKeyConfig* GetGlobalHostKeyConfig() { return GetSSH2GlobalConfig(); }

void ReleaseSSH2GlobalConfig()
{
    VUnknownPointer<SSH2GlobalConfig> global;  // given back outside the lock
    {
        ScopedLock guard(GlobalLock());
        global = g_global;
        g_global = nullptr;
    }
}
