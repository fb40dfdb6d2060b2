// The views that the SSH library, the prompts and the connection object
// have of a session's SSH2 settings, next to the transport's own
// (SSH2::ITransportConfig, IDiffieHellmanGroupExchange, IGssapiControl).
// Each is asked for with QueryInterface and its identifier below.
#pragma once

#include <cstdint>

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"
#include "widgets/dialogs/parentable.h"

class IConnectConfig;
class ISocket;
class ISSH2CommonSessionConfig;

namespace SSH {
class IAlgorithmSupport;
}

namespace SSH2 {
class IDebugOutput;
class IForwardingConfig;
}  // namespace SSH2

extern const IID IID_IAuthenticationConfig;
extern const IID IID_IAuthenticationConfigGssapi;
extern const IID IID_ICommonConnectionSink;
extern const IID IID_ISSH2ConnectConfig;
extern const IID IID_IPasswordChangeNotice;
// SSH2::IX11Config of the forwarding layer, offered by a terminal session.
extern const IID IID_IX11Config;

// The SSH2 settings the option pages and the public-key upload edit.
class ISSH2ConnectConfig : public IUnknown {
public:
    virtual VString GetHostName() = 0;
    virtual void SetHostName(const char* host) = 0;
    virtual VString GetUserName(bool forConnection) = 0;
    virtual void SetUserName(const char* name, bool persist) = 0;
    virtual void ClearUserName() = 0;
    virtual bool IsUserNamePersistent() = 0;
    virtual void SetPassword(const char* password) = 0;
    virtual VString GetPassword() = 0;
    virtual bool HasSavedPassword() = 0;
    virtual bool QueryProtocolPolicy() = 0;
    virtual bool CanChangeUserName() = 0;
    virtual uint16_t GetPort() = 0;
    virtual void SetPort(uint16_t port) = 0;
    virtual VString GetFirewallName() = 0;
    virtual void SetFirewallName(const char* name) = 0;
    virtual void SetFirewallOverride(const char* name) = 0;
    virtual bool IsSsh1() = 0;
    virtual VString GetAuthenticationMethods() = 0;
    virtual void SetAuthenticationMethods(const char* methods) = 0;
    virtual VString GetKeyExchangeAlgorithms() = 0;
    virtual void SetKeyExchangeAlgorithms(const char* list) = 0;
    virtual uint32_t GetGexMinimumSize() = 0;
    virtual void SetGexMinimumSize(uint32_t bits) = 0;
    virtual bool UsesGlobalPublicKey() = 0;
    virtual void SetUsesGlobalPublicKey(bool use) = 0;
    virtual int GetPublicKeyType() = 0;
    virtual void SetPublicKeyType(int type) = 0;
    virtual int GetCertificateStore() = 0;
    virtual void SetCertificateStore(int store) = 0;
    virtual bool UsesCertificateAsRawKey() = 0;
    virtual void SetUsesCertificateAsRawKey(bool raw) = 0;
    virtual VString GetCertificateSerialNumber() = 0;
    virtual void SetCertificateSerialNumber(const char* text) = 0;
    virtual VString GetCertificateIssuer() = 0;
    virtual void SetCertificateIssuer(const char* text) = 0;
    virtual VString GetIdentityFilename() = 0;
    virtual void SetIdentityFilename(const char* path) = 0;
    virtual VString GetPkcs11Provider() = 0;
    virtual void SetPkcs11Provider(const char* path) = 0;
    virtual int GetGlobalPublicKeyType() = 0;
    virtual void SetGlobalPublicKeyType(int type) = 0;
    virtual int GetGlobalCertificateStore() = 0;
    virtual void SetGlobalCertificateStore(int store) = 0;
    virtual bool UsesGlobalCertificateAsRawKey() = 0;
    virtual void SetGlobalUsesCertificateAsRawKey(bool raw) = 0;
    virtual VString GetGlobalCertificateSerialNumber() = 0;
    virtual void SetGlobalCertificateSerialNumber(const char* text) = 0;
    virtual VString GetGlobalCertificateIssuer() = 0;
    virtual void SetGlobalCertificateIssuer(const char* text) = 0;
    virtual VString GetGlobalIdentityFilename() = 0;
    virtual void SetGlobalIdentityFilename(const char* path) = 0;
    virtual VString GetGlobalPkcs11Provider() = 0;
    virtual void SetGlobalPkcs11Provider(const char* path) = 0;
    virtual void SetForwardX11(bool on) = 0;
    virtual bool GetForwardX11() = 0;
    virtual void SetEnforceX11Authentication(bool on) = 0;
    virtual bool GetEnforceX11Authentication() = 0;
    virtual VString GetCipherList() = 0;
    virtual void SetCipherList(const char* list) = 0;
    virtual VString GetMacList() = 0;
    virtual void SetMacList(const char* list) = 0;
    virtual void SetCompressionList(const char* list) = 0;
    virtual VString GetCompressionList() = 0;
    virtual int GetCompressionLevel() = 0;
    virtual void SetCompressionLevel(int level) = 0;
    // 0 off, 1 on, 2 the global option decides.
    virtual int GetAgentForwarding() = 0;
    virtual void SetAgentForwarding(int mode) = 0;
    virtual bool GetForceCloseOnExit() = 0;
    virtual void SetForceCloseOnExit(bool on) = 0;
    virtual uint32_t ReservedConnectQuery() = 0;
    // What the SSH library implements and its default lists, for the
    // algorithm pages: a new object, also stored in `out` (may be null).
    virtual SSH::IAlgorithmSupport* CreateAlgorithmSupport(SSH::IAlgorithmSupport** out) = 0;
    // Host, port, user name, password and initial folder from a session URL.
    virtual void ParseUrl(const char* text) = 0;
};

// What user authentication and its prompts read.
class IAuthenticationConfig : public IUnknown, public IParentable {
public:
    virtual VString GetAuthenticationMethods() = 0;
    virtual bool HasMethodsAfter(const char* method) = 0;
    virtual VString GetHostName() = 0;
    virtual bool CanChangeUserName() = 0;
    virtual VString GetUserName(bool forConnection) = 0;
    virtual void SetUserName(const char* name, bool persist) = 0;
    virtual bool IsUserNamePersistent() = 0;
    virtual bool IsPasswordSavingAllowed() = 0;
    virtual bool HasSavedPassword() = 0;
    virtual VString GetPassword() = 0;
    virtual void SetPassword(const char* password) = 0;
    virtual bool IsHostNameUnset() = 0;
    virtual VString GetPassphraseOverride() = 0;
    virtual VString GetIdentityFile() = 0;
    virtual void SetIdentityFile(const char* path) = 0;
    virtual bool GetTryAllAgentKeys() = 0;
    virtual bool GetAddKeysToAgent() = 0;
    virtual bool IsConsole() = 0;
    virtual bool CanPrompt() = 0;
    virtual bool IsQuiet() = 0;
    virtual bool GetPadPasswordPackets() = 0;
    virtual bool IsPasswordChangeRequested() = 0;
    virtual bool GetCacheSessionPassword() = 0;
    virtual bool AllowsUserNameChange() = 0;
    virtual bool GetAcceptHostKeys() = 0;
};

// Offered by a configuration that wants to know when the server took a
// new password at login (the password change of the public-key upload).
class IPasswordChangeNotice : public IUnknown {
public:
    virtual void OnPasswordChanged() = 0;
};

class IAuthenticationConfigGssapi : public IUnknown {
public:
    virtual VString GetGssapiMethod() = 0;
    virtual void SetGssapiMethod(const char* method) = 0;
    virtual bool IsDeprecatedGssapiEnabled() = 0;
    virtual void ReservedGssapiOperation() = 0;
    virtual VString GetGssapiDelegation() = 0;
    virtual void SetGssapiDelegation(const char* delegation) = 0;
    // False, and `spn` untouched, without SSH settings.
    virtual bool GetServicePrincipalName(VString* spn) = 0;
    virtual void SetGssapiSpn(const char* spn) = 0;
};

// What the connection object and the firewall-session socket read.
class ICommonConnectionSink : public IUnknown {
public:
    virtual bool IsAgentForwardingEnabled() = 0;
    virtual VString GetHostName() = 0;
    virtual VString GetUserName() = 0;
    virtual uint16_t GetPort() = 0;
    // With a reference; false (and null) without SSH settings.
    virtual bool GetSshConfig(ISSH2CommonSessionConfig** config) = 0;
    virtual bool GetForwardingConfig(SSH2::IForwardingConfig** config) = 0;
    virtual bool IsSsh1() = 0;
    // The session's socket chain, with one reference, or null.
    virtual ISocket* CreateSocket(IConnectConfig* config, SSH2::IDebugOutput* log) = 0;
};
