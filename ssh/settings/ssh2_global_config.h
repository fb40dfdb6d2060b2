// The process-wide SSH settings: the global public key, agent and GSSAPI
// choices, the host-key database and the host-key algorithm list that
// sessions using the global list get. They live in the "Global" key of the
// configuration store in use. Made on first use; the SSH module's
// unregister function releases it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "config/profile_composites.h"
#include "config/profile_path.h"
#include "config/profile_values.h"
#include "foundation/base/unknown.h"

class IGlobalPublicKeyConfig : public IUnknown {
public:
    virtual int GetPublicKeyType() = 0;
    virtual void SetPublicKeyType(int type) = 0;
    virtual VString GetIdentityFilename() = 0;
    virtual void SetIdentityFilename(const char* path) = 0;
    virtual VString GetSSH1IdentityFilename() = 0;
    virtual void SetSSH1IdentityFilename(const char* path) = 0;
    virtual bool IsAgentForwardingEnabled() = 0;
    virtual void SetAgentForwardingEnabled(bool on) = 0;
    virtual bool IsAddPrivateKeysToAgent() = 0;
    virtual void SetAddPrivateKeysToAgent(bool on) = 0;
    virtual bool IsTryAllAgentKeys() = 0;
    virtual void SetTryAllAgentKeys(bool on) = 0;
    virtual bool IsDeprecatedGssapiEnabled() = 0;
    virtual void SetDeprecatedGssapiEnabled(bool on) = 0;
    virtual bool IsCacheSessionPassword() = 0;
    virtual void SetCacheSessionPassword(bool on) = 0;
    virtual VString GetPkcs11Provider() = 0;
    virtual void SetPkcs11Provider(const char* path) = 0;
    virtual VString GetCertificateSerialNumber() = 0;
    virtual void SetCertificateSerialNumber(const char* text) = 0;
    virtual VString GetCertificateIssuer() = 0;
    virtual void SetCertificateIssuer(const char* text) = 0;
    virtual int GetCertificateStore() = 0;
    virtual void SetCertificateStore(int store) = 0;
    virtual bool IsUseCertificateAsRawKey() = 0;
    virtual void SetUseCertificateAsRawKey(bool raw) = 0;
};

// The host-key part of the global settings, as the host-key page and the
// settings export see it.
class IGlobalHostKeyConfig {
public:
    virtual ~IGlobalHostKeyConfig() {}
    virtual void SaveHostKeySettings(VProfileKey* key, bool force) = 0;
    virtual void CommitHostKeySettings() = 0;
    virtual void RevertHostKeySettings() = 0;
    // Saves, forced, into a new sub-key "Host Keys" of the parent.
    virtual void ExportHostKeySettings(VProfileKey* parent) = 0;
    // True when the parent has that sub-key and it was read.
    virtual bool ImportHostKeySettings(VProfileKey* parent) = 0;
    // Adds (path as entered, path written with its variable).
    virtual void AddHostKeyPaths(std::map<std::string, std::string>& paths) = 0;
    virtual VString GetHostKeyDatabaseLocation() = 0;
    virtual bool IsCheckCertificateRevocation() = 0;
    virtual void SetHostKeyDatabaseLocation(const char* folder) = 0;
    virtual void SetCheckCertificateRevocation(bool on) = 0;
};

// Sessions that other hosts are reached through: the first entry whose host
// pattern (wildcards, any letter case) matches a host names the session.
// Stored as one "pattern|session path" line per entry.
class ProfileDependentSessionTable : public VProfileStringList {
public:
    bool FindSessionForHost(const char* host, VString& sessionPath) const;
    void AddEntry(const char* pattern, const char* sessionPath);
};

class SSH2GlobalConfig : public VProfileStruct<SSH2GlobalConfig>,
                         public VUnknown<IGlobalPublicKeyConfig>,
                         public IGlobalHostKeyConfig {
public:
    static const VProfileMemberEntry kMembers[];

    SSH2GlobalConfig();

    // Null key: every default. An empty "Host Key Database Location"
    // becomes DefaultHostKeyFolder() and is written back.
    void Load(VProfileKey* key);
    // The changed values only.
    void SaveChanged(VProfileKey* key) { Save(key, false); }

    int GetPublicKeyType() override { return m_publicKeyType; }
    void SetPublicKeyType(int type) override { m_publicKeyType = type; }
    VString GetIdentityFilename() override { return m_identity; }
    void SetIdentityFilename(const char* path) override { m_identity.SetValue(path ? path : ""); }
    VString GetSSH1IdentityFilename() override { return m_ssh1Identity; }
    void SetSSH1IdentityFilename(const char* path) override { m_ssh1Identity.SetValue(path ? path : ""); }
    bool IsAgentForwardingEnabled() override { return m_agentForwarding; }
    void SetAgentForwardingEnabled(bool on) override { m_agentForwarding = on; }
    bool IsAddPrivateKeysToAgent() override { return m_addKeysToAgent; }
    void SetAddPrivateKeysToAgent(bool on) override { m_addKeysToAgent = on; }
    bool IsTryAllAgentKeys() override { return m_tryAllAgentKeys; }
    void SetTryAllAgentKeys(bool on) override { m_tryAllAgentKeys = on; }
    bool IsDeprecatedGssapiEnabled() override { return m_deprecatedGssapi; }
    void SetDeprecatedGssapiEnabled(bool on) override { m_deprecatedGssapi = on; }
    bool IsCacheSessionPassword() override { return m_cachePassword; }
    void SetCacheSessionPassword(bool on) override { m_cachePassword = on; }
    VString GetPkcs11Provider() override { return m_pkcs11; }
    void SetPkcs11Provider(const char* path) override { m_pkcs11 = path; }
    VString GetCertificateSerialNumber() override { return m_certSerial; }
    void SetCertificateSerialNumber(const char* text) override { m_certSerial = text; }
    VString GetCertificateIssuer() override { return m_certIssuer; }
    void SetCertificateIssuer(const char* text) override { m_certIssuer = text; }
    int GetCertificateStore() override { return m_certStore; }
    void SetCertificateStore(int store) override { m_certStore = store; }
    bool IsUseCertificateAsRawKey() override { return m_certAsRawKey; }
    void SetUseCertificateAsRawKey(bool raw) override { m_certAsRawKey = raw; }

    void SaveHostKeySettings(VProfileKey* key, bool force) override;
    void CommitHostKeySettings() override;
    void RevertHostKeySettings() override;
    void ExportHostKeySettings(VProfileKey* parent) override;
    bool ImportHostKeySettings(VProfileKey* parent) override;
    void AddHostKeyPaths(std::map<std::string, std::string>& paths) override;
    VString GetHostKeyDatabaseLocation() override { return m_hostKeyDatabase; }
    bool IsCheckCertificateRevocation() override { return m_checkRevocation; }
    void SetHostKeyDatabaseLocation(const char* folder) override { m_hostKeyDatabase = folder ? folder : ""; }
    void SetCheckCertificateRevocation(bool on) override { m_checkRevocation = on; }

    bool IsSuppressFqdnWarning() { return m_suppressFqdnWarning; }
    void SetSuppressFqdnWarning(bool on) { m_suppressFqdnWarning = on; }
    bool IsAutoAcceptHostKeys() { return m_autoAcceptHostKeys; }
    // Empty when the settings were read before the library's algorithms
    // were registered: the library's own order then.
    VString GetHostKeyAlgorithms();
    void SetHostKeyAlgorithms(const char* list) { m_hostKeyAlgorithms = list; }
    // The session a host is reached through; false when none is named.
    bool FindDependentSession(const char* host, VString& sessionPath) const
    {
        return m_dependentSessions.FindSessionForHost(host, sessionPath);
    }
    bool IsDependentSessionChainsDisabled() { return m_disableDependentChains; }
    // The host key the monitor's server shows.
    VString GetMonitorHostKeyPath() { return m_monitorHostKey; }
    void SetMonitorHostKeyPath(const char* path) { m_monitorHostKey.SetValue(path ? path : ""); }
    VString GetMonitorHostKeyType() { return m_monitorHostKeyType; }
    VString GetMonitorKexAlgorithms() { return m_monitorKexAlgorithms; }
    int GetMonitorMaxLoginAttempts() { return m_monitorMaxLogins; }
    // A key-generation wizard sink: none is offered.
    IUnknown* GetKeyGenerationWizardSink() { return nullptr; }
    // Adds (path as entered, path with its variable) for the identity files.
    void CollectFilePaths(std::map<std::string, std::string>& paths);

    VProfile<int> m_publicKeyType;
    ProfilePath m_identity;
    ProfilePath m_ssh1Identity;
    VProfile<bool> m_agentForwarding;
    VProfile<bool> m_addKeysToAgent;
    VProfile<bool> m_tryAllAgentKeys;
    VProfile<bool> m_deprecatedGssapi;
    VProfile<bool> m_cachePassword;
    VProfile<bool> m_suppressFqdnWarning;
    VProfile<bool> m_autoAcceptHostKeys;
    VProfileString m_pkcs11;
    VProfileString m_certSerial;
    VProfileString m_certIssuer;
    VProfile<int> m_certStore;
    VProfile<bool> m_certAsRawKey;
    VProfileString m_hostKeyDatabase;
    VProfile<bool> m_checkRevocation;
    VProfileString m_hostKeyAlgorithms;
    ProfileDependentSessionTable m_dependentSessions;
    VProfile<bool> m_disableDependentChains;
    ProfilePath m_monitorHostKey;
    VProfileString m_monitorHostKeyType;
    VProfileString m_monitorKexAlgorithms;
    VProfile<int> m_monitorMaxLogins;
};

// Made on the first call and read from the configuration store in use; no
// reference added.
SSH2GlobalConfig* GetSSH2GlobalConfig();
// Reads the settings again from the configuration store in use; the program
// calls it once it has settled its configuration folder, since something may
// have made them before.
void LoadSSH2GlobalConfig();
// Saves the host-key settings to the key they are read from.
void SaveSSH2GlobalHostKeySettings(bool force);
// Saves the monitor server's host-key path.
void SaveSSH2GlobalMonitorHostKey();
// Saves the changed settings.
void SaveSSH2GlobalConfig();
// The "KnownHosts/" folder of the configuration folder in use; before the
// program has settled one, that of the per-user default ("Config").
VString DefaultHostKeyFolder();
// Its host-key view; null when there is none.
IGlobalHostKeyConfig* GetGlobalHostKeyConfig();
// Releases the process-wide object; the next call makes a new one.
void ReleaseSSH2GlobalConfig();
