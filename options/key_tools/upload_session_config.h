// The settings the public-key upload's own connection logs in with: a copy
// of a session's transport and authentication settings taken once, that
// logs in by password only (in the password change, the session's other
// methods after it), always offers no compression, and saves nothing.
#pragma once

#include <cstdint>

#include "connection/config/ssh2_config_interfaces.h"
#include "ssh/transport/transport_interfaces.h"
#include "widgets/dialogs/parentable.h"

namespace SSH2 {

namespace Interface {
class UploadPublicKeySessionConfig : public ITransportConfig,
                                     public IAuthenticationConfig,
                                     public IDiffieHellmanGroupExchange,
                                     public IPasswordChangeNotice {};
}  // namespace Interface

class UploadPublicKeySessionConfig : public VUnknown<Interface::UploadPublicKeySessionConfig>, public VParentable {
public:
    // Reads `session` (also for its other interfaces) and keeps nothing of it.
    UploadPublicKeySessionConfig(ITransportConfig* session, bool passwordChange);

    // Answers the group sizes and the authentication settings when the
    // session had them; the transport settings are this object itself.
    uint32_t QueryInterface(const IID& iid, void** out) override;

    // ITransportConfig
    void GetHostAndPort(VString* host, uint16_t* port) override;
    void GetHostKeyDatabaseLocations(VString* folders) override;
    void GetKexAlgorithms(VString* list) override;
    void GetHostKeyAlgorithms(VString* list) override;
    bool PreferKnownHostKeys() override { return m_preferKnownHostKeys; }
    void DeprecateDss() override {}
    void GetCipherAlgorithms(VString* first, VString* second) override;
    void GetMacAlgorithms(VString* first, VString* second) override;
    void GetCompressionAlgorithms(VString* first, VString* second, int* level) override;
    bool BeforeHostKeySearch() override { return m_beforeHostKeySearch; }

    // IAuthenticationConfig
    VString GetAuthenticationMethods() override { return m_methods; }
    bool HasMethodsAfter(const char* method) override;
    VString GetHostName() override { return m_host; }
    bool CanChangeUserName() override { return false; }
    VString GetUserName(bool) override { return m_user; }
    void SetUserName(const char* name, bool) override;
    bool IsUserNamePersistent() override { return false; }
    bool IsPasswordSavingAllowed() override { return false; }
    bool HasSavedPassword() override { return m_hasSavedPassword; }
    VString GetPassword() override { return m_password; }
    void SetPassword(const char*) override {}
    bool IsHostNameUnset() override { return false; }
    VString GetPassphraseOverride() override { return m_passphrase; }
    VString GetIdentityFile() override { return m_identity; }
    void SetIdentityFile(const char*) override {}
    bool GetTryAllAgentKeys() override { return m_tryAllAgentKeys; }
    bool GetAddKeysToAgent() override { return m_addKeysToAgent; }
    bool IsConsole() override { return false; }
    bool CanPrompt() override { return true; }
    bool IsQuiet() override { return false; }
    bool GetPadPasswordPackets() override { return true; }
    bool IsPasswordChangeRequested() override { return m_passwordChange; }
    bool GetCacheSessionPassword() override { return m_cacheSessionPassword; }
    bool AllowsUserNameChange() override { return true; }
    bool GetAcceptHostKeys() override { return false; }
    QWidget* GetParent() override { return VParentable::GetParent(); }
    void SetParent(QWidget* parent) override { VParentable::SetParent(parent); }

    // IDiffieHellmanGroupExchange
    void GetSizes(uint32_t* minBits, uint32_t* preferredBits) override;
    void ReportPrimeSize(uint32_t) override {}

    // IPasswordChangeNotice, asked for with the authentication settings.
    void OnPasswordChanged() override { m_passwordChanged = true; }
    // Whether the login's success answered a password change.
    bool WasPasswordChanged() const { return m_passwordChanged; }

    // "none" appended to `list` unless one of its items is "none"; an empty
    // list gives "none".
    static VString WithNoCompression(const VString& list);
    // "password", then (in the password change) the other methods of
    // `sessionMethods` in their order.
    static VString UploadMethods(const VString& sessionMethods, bool passwordChange);

private:
    VString m_host;
    uint16_t m_port = 0;
    VString m_hostKeyFolders;
    VString m_kex;
    VString m_hostKeyAlgorithms;
    bool m_preferKnownHostKeys = true;
    bool m_beforeHostKeySearch = true;
    VString m_cipherOut, m_cipherIn;
    VString m_macOut, m_macIn;
    VString m_compressionOut, m_compressionIn;
    int m_compressionLevel = 0;

    bool m_hasGroupExchange = false;
    uint32_t m_gexMinimum = 0;
    uint32_t m_gexPreferred = 0;

    bool m_hasAuthentication = false;
    VString m_user{"", kStringSecure};
    VString m_methods;
    bool m_hasSavedPassword = false;
    VString m_password{"", kStringSecure};
    VString m_passphrase{"", kStringSecure};
    VString m_identity;
    bool m_tryAllAgentKeys = false;
    bool m_addKeysToAgent = false;
    bool m_cacheSessionPassword = false;

    bool m_passwordChange;
    bool m_passwordChanged = false;
};

}  // namespace SSH2
