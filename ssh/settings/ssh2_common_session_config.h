// The SSH settings of one session, shared by its file-transfer (SFTP, SCP)
// and its SSH2 terminal configuration: port, password, algorithm lists,
// public-key and GSSAPI choices, buffer sizes, and the forwarding tables
// and address filters, which it offers to the port-forward manager as its
// IForwardingConfig. The SSH1 flavour stores the same keys under the
// prefix "[SSH1] ".
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "config/model/addr_filter.h"
#include "config/model/connect_config.h"
#include "config/profile_composites.h"
#include "config/profile_path.h"
#include "config/profile_secrets.h"
#include "config/profile_values.h"
#include "ssh/forwarding/forwarding_interfaces.h"
#include "ssh/settings/port_forward_table.h"

extern const IID IID_ISSH2CommonSessionConfig;
extern const IID IID_IForwardingConfig;

class ISSH2CommonSessionConfig : public ISharedSessionPart {
public:
    virtual bool IsSSH1() = 0;
    virtual uint16_t GetPort() = 0;
    virtual void SetPort(uint16_t port) = 0;
    // Secure; empty when the passphrase is unavailable.
    virtual VString GetPassword() = 0;
    // False, and nothing stored, when the passphrase is unavailable.
    virtual bool SetPassword(const char* password) = 0;
    // Only while the configuration passphrase is available.
    virtual bool IsPasswordSaved() = 0;
    virtual void SetPasswordSaved(bool saved) = 0;
    virtual VString GetKexList() = 0;
    virtual void SetKexList(const char* list) = 0;
    virtual VString GetCipherList() = 0;
    virtual void SetCipherList(const char* list) = 0;
    virtual VString GetMacList() = 0;
    virtual void SetMacList(const char* list) = 0;
    virtual VString GetAuthenticationList() = 0;
    virtual void SetAuthenticationList(const char* list) = 0;
    virtual VString GetCompressionList() = 0;
    virtual void SetCompressionList(const char* list) = 0;
    // 1 to 9; any other stored value reads as 5.
    virtual int GetCompressionLevel() = 0;
    virtual void SetCompressionLevel(int level) = 0;
    virtual bool IsUseGlobalHostKeyAlgorithms() = 0;
    virtual void SetUseGlobalHostKeyAlgorithms(bool use) = 0;
    // The global list when the session uses it, else the session's list
    // without the names the global list lacks.
    virtual VString GetHostKeyAlgorithms(int productId, const char* protocol) = 0;
    virtual void SetHostKeyAlgorithms(const char* list) = 0;
    // Rewrites the session's list with "ssh-dss", when present, last.
    virtual void MoveDssHostKeyLast() = 0;
    virtual uint32_t GetGexMinimumSize() = 0;
    virtual void SetGexMinimumSize(uint32_t bits) = 0;
    // The larger of the preferred and the minimum size.
    virtual uint32_t GetGexPreferredSize() = 0;
    virtual void SetGexPreferredSize(uint32_t bits) = 0;
    virtual bool IsUseGlobalPublicKey() = 0;
    virtual void SetUseGlobalPublicKey(bool use) = 0;
    virtual VString GetIdentityFilename() = 0;
    virtual void SetIdentityFilename(const char* path) = 0;
    // 0 identity file, 1 certificate store.
    virtual int GetPublicKeyType() = 0;
    virtual void SetPublicKeyType(int type) = 0;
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
    virtual VString GetGssapiMethod() = 0;
    virtual void SetGssapiMethod(const char* method) = 0;
    virtual VString GetGssapiDelegation() = 0;
    virtual void SetGssapiDelegation(const char* delegation) = 0;
    virtual VString GetGssapiSpn() = 0;
    virtual void SetGssapiSpn(const char* spn) = 0;
    // 0 off, 1 on, 2 the global setting.
    virtual int GetAgentForwardingMode() = 0;
    virtual void SetAgentForwardingMode(int mode) = 0;
    virtual ProfilePortForwardTable& GetPortForwardTable() = 0;
    virtual ProfilePortForwardTable& GetReverseForwardTable() = 0;
    // The local forwards become the table's entries.
    virtual void ReplacePortForwardTable(const ProfilePortForwardTable& table) = 0;
    virtual ProfileAddrFilter& GetPortForwardFilter() = 0;
    virtual ProfileAddrFilter& GetReverseForwardFilter() = 0;
    // Whether the cipher, MAC or compression list or the level differ from
    // what was loaded.
    virtual bool AreTransportListsChanged() = 0;
    virtual uint32_t GetTransportWriteBufferSize() = 0;
    virtual uint32_t GetTransportWriteBufferCount() = 0;
    virtual uint32_t GetTransportReceiveBufferSize() = 0;
    virtual uint32_t GetTransportReceiveBufferCount() = 0;
    virtual uint32_t GetSftpReceiveWindow() = 0;
    virtual uint32_t GetSftpMaximumPacket() = 0;
    virtual uint32_t GetSftpParallelReadCount() = 0;
    // Decimal text; false (and empty) when no version is preferred.
    virtual bool GetPreferredSftpVersion(VString& version) = 0;
    virtual bool IsInitialSftpExtensionsDisabled() = 0;
    virtual bool IsPadPasswordPackets() = 0;
};

namespace Interface {
class SSH2CommonSessionConfig : public ISSH2CommonSessionConfig, public SSH2::IForwardingConfig {};
}  // namespace Interface

class SSH2CommonSessionConfig : public VProfileStruct<SSH2CommonSessionConfig>,
                                public VUnknown<Interface::SSH2CommonSessionConfig> {
public:
    static const VProfileMemberEntry kMembers[];
    // Stored by every save; older sessions (none stored) are upgraded.
    static constexpr uint32_t kCurrentVersion = 1;

    explicit SSH2CommonSessionConfig(bool ssh1 = false);
    SSH2CommonSessionConfig(const SSH2CommonSessionConfig& other) = default;

    uint32_t QueryInterface(const IID& iid, void** out) override;

    // ISharedSessionPart
    void Load(VProfileKey* key) override;
    ISharedSessionPart* Clone() override { return new SSH2CommonSessionConfig(*this); }
    void ApplyChangedFrom(ISharedSessionPart& other) override;
    VProfileData* FindValue(const char* name) override { return FindMemberByName(name); }
    bool ChangeConfigPassphrase(const wchar_t* oldPassphrase, const wchar_t* newPassphrase) override;
    void CollectFilePaths(std::map<std::string, std::string>& paths) override;
    VProfileData* GetProfileData() override { return this; }

    // ISSH2CommonSessionConfig
    bool IsSSH1() override { return m_ssh1; }
    uint16_t GetPort() override { return m_port; }
    void SetPort(uint16_t port) override { m_port = port; }
    VString GetPassword() override;
    bool SetPassword(const char* password) override;
    bool IsPasswordSaved() override;
    void SetPasswordSaved(bool saved) override { m_passwordSaved = saved; }
    VString GetKexList() override { return m_kex; }
    void SetKexList(const char* list) override { m_kex = list; }
    VString GetCipherList() override { return m_ciphers; }
    void SetCipherList(const char* list) override { m_ciphers = list; }
    VString GetMacList() override { return m_macs; }
    void SetMacList(const char* list) override { m_macs = list; }
    VString GetAuthenticationList() override { return m_auth; }
    void SetAuthenticationList(const char* list) override { m_auth = list; }
    VString GetCompressionList() override { return m_compression; }
    void SetCompressionList(const char* list) override { m_compression = list; }
    int GetCompressionLevel() override;
    void SetCompressionLevel(int level) override { m_compressionLevel = level; }
    bool IsUseGlobalHostKeyAlgorithms() override { return m_useGlobalHostKeys; }
    void SetUseGlobalHostKeyAlgorithms(bool use) override { m_useGlobalHostKeys = use; }
    VString GetHostKeyAlgorithms(int productId, const char* protocol) override;
    void SetHostKeyAlgorithms(const char* list) override { m_hostKeys = list; }
    void MoveDssHostKeyLast() override;
    uint32_t GetGexMinimumSize() override { return m_gexMinimum; }
    void SetGexMinimumSize(uint32_t bits) override { m_gexMinimum = bits; }
    uint32_t GetGexPreferredSize() override;
    void SetGexPreferredSize(uint32_t bits) override { m_gexPreferred = bits; }
    bool IsUseGlobalPublicKey() override { return m_useGlobalPublicKey; }
    void SetUseGlobalPublicKey(bool use) override { m_useGlobalPublicKey = use; }
    VString GetIdentityFilename() override { return m_identity; }
    void SetIdentityFilename(const char* path) override { m_identity.SetValue(path ? path : ""); }
    int GetPublicKeyType() override { return m_publicKeyType; }
    void SetPublicKeyType(int type) override { m_publicKeyType = type; }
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
    VString GetGssapiMethod() override { return m_gssMethod; }
    void SetGssapiMethod(const char* method) override { m_gssMethod = method; }
    VString GetGssapiDelegation() override { return m_gssDelegation; }
    void SetGssapiDelegation(const char* delegation) override { m_gssDelegation = delegation; }
    VString GetGssapiSpn() override { return m_gssSpn; }
    void SetGssapiSpn(const char* spn) override { m_gssSpn = spn; }
    int GetAgentForwardingMode() override { return m_agentForwarding; }
    void SetAgentForwardingMode(int mode) override { m_agentForwarding = mode; }
    ProfilePortForwardTable& GetPortForwardTable() override { return m_forwards; }
    ProfilePortForwardTable& GetReverseForwardTable() override { return m_reverseForwards; }
    void ReplacePortForwardTable(const ProfilePortForwardTable& table) override;
    ProfileAddrFilter& GetPortForwardFilter() override { return m_forwardFilter; }
    ProfileAddrFilter& GetReverseForwardFilter() override { return m_reverseFilter; }
    bool AreTransportListsChanged() override;
    uint32_t GetTransportWriteBufferSize() override { return m_writeBufferSize; }
    uint32_t GetTransportWriteBufferCount() override { return m_writeBufferCount; }
    uint32_t GetTransportReceiveBufferSize() override { return m_receiveBufferSize; }
    uint32_t GetTransportReceiveBufferCount() override { return m_receiveBufferCount; }
    uint32_t GetSftpReceiveWindow() override { return m_sftpWindow; }
    uint32_t GetSftpMaximumPacket() override { return m_sftpMaxPacket; }
    uint32_t GetSftpParallelReadCount() override { return m_sftpParallelReads; }
    bool GetPreferredSftpVersion(VString& version) override;
    bool IsInitialSftpExtensionsDisabled() override { return m_disableSftpExtensions != 0; }
    bool IsPadPasswordPackets() override { return m_padPassword; }

    // SSH2::IForwardingConfig
    bool IsRemoteForwardClientAllowed(const char* host, uint16_t port) override;
    bool IsLocalForwardClientAllowed(const char* host, uint16_t port) override;
    bool GetRemoteForward(uint32_t index, SSH2::PortForwardItem& item) override;
    bool GetLocalForward(uint32_t index, SSH2::PortForwardItem& item) override;
    bool RemoteForwardsLoopbackOnly() override { return m_reverseFilter.AllowsOnlyLoopback(); }
    bool LocalForwardsLoopbackOnly() override { return m_forwardFilter.AllowsOnlyLoopback(); }
    // 0 each (the default) leaves the channel its own default.
    uint32_t GetReceiveWindow() override { return m_forwardWindow; }
    uint32_t GetMaxPacket() override { return m_forwardMaxPacket; }
    uint32_t GetBufferCount() override { return m_forwardBufferCount; }
    uint32_t GetBufferSize() override { return m_forwardBufferSize; }
    VReportMessageParams LaunchApplication(const SSH2::PortForwardItem& item) override;

    // VProfileData
    void CopyFrom(const VProfileData& other) override;
    bool IsModified() override { return AnyMemberModified(); }

    VProfile<unsigned short> m_port;
    VProfileEncryptedString m_password;
    VProfile<bool> m_passwordSaved;
    VProfileString m_kex;
    VProfileString m_ciphers;
    VProfileString m_macs;
    VProfileString m_auth;
    VProfileString m_compression;
    VProfile<int> m_compressionLevel;
    VProfile<bool> m_useGlobalHostKeys;
    VProfileString m_hostKeys;
    VProfile<unsigned int> m_gexMinimum;
    VProfile<unsigned int> m_gexPreferred;
    VProfile<bool> m_useGlobalPublicKey;
    ProfilePath m_identity;
    VProfile<int> m_publicKeyType;
    VProfile<int> m_certStore;
    VProfileString m_pkcs11;
    VProfileString m_certSerial;
    VProfileString m_certIssuer;
    VProfile<bool> m_certAsRawKey;
    VProfileString m_gssMethod;
    VProfileString m_gssDelegation;
    VProfileString m_gssSpn;
    VProfile<int> m_agentForwarding;
    VProfile<unsigned int> m_writeBufferSize;
    VProfile<unsigned int> m_writeBufferCount;
    VProfile<unsigned int> m_receiveBufferSize;
    VProfile<unsigned int> m_receiveBufferCount;
    VProfile<unsigned int> m_sftpWindow;
    VProfile<unsigned int> m_sftpMaxPacket;
    VProfile<unsigned int> m_sftpParallelReads;
    VProfile<unsigned int> m_sftpVersion;
    VProfile<unsigned int> m_disableSftpExtensions;
    VProfile<bool> m_padPassword;
    ProfilePortForwardTable m_forwards;
    ProfilePortForwardTable m_reverseForwards;
    ProfileAddrFilter m_forwardFilter;
    ProfileAddrFilter m_reverseFilter;
    VProfile<unsigned int> m_forwardWindow;
    VProfile<unsigned int> m_forwardMaxPacket;
    VProfile<unsigned int> m_forwardBufferCount;
    VProfile<unsigned int> m_forwardBufferSize;
    VProfile<unsigned int> m_version;

private:
    void UpgradeOlderSettings(VProfileKey* key);

    bool m_ssh1;
};

// The factory a session's owner is given for its SSH parts.
ISharedSessionPart* CreateSSH2CommonSessionConfig(bool ssh1);
