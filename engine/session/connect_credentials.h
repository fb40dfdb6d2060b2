// What a protocol's connect configuration tells an open session about its
// login, asked with QueryInterface(IID_IConnectCredentials). A configuration
// that does not answer gives its user name only and no stored password.
#pragma once

#include <cstdint>

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"

class VEncryptedString;

extern const IID IID_IConnectCredentials;
extern const IID IID_ISshKeyOverrides;

class IConnectCredentials : public IUnknown {
public:
    // The password to use: a value given for this run first, else the
    // stored one (decrypted, secure).
    virtual VString GetPassword() = 0;
    virtual bool IsPasswordKnown() = 0;
    virtual VString GetAccount() = 0;
    // A password for this run only.
    virtual void SetTemporaryPassword(const char* password) = 0;
    // Stores the password, and whether it is to be saved.
    virtual void SetStoredPassword(const char* password, bool save) = 0;
    virtual void SetUserName(const char* user) = 0;
    virtual void SetAccount(const char* account) = 0;
    virtual bool MaySaveUserName() = 0;
    virtual bool MaySavePassword() = 0;
    // "Use Data Connection Type" and "Data Connection Type".
    virtual bool UsesOwnDataConnectionType() = 0;
    virtual int32_t GetDataConnectionType() = 0;
    // "LIST Options" bits (FTP only).
    virtual uint32_t GetListOptions() = 0;
};

// What an SSH session's configuration takes for its next connections only
// and never saves: the key file to log in with and its passphrase, asked
// with QueryInterface(IID_ISshKeyOverrides).
class ISshKeyOverrides : public IUnknown {
public:
    virtual void SetIdentityFileOverride(const char* path) = 0;
    virtual void SetPassphraseOverride(const char* passphrase) = 0;
};
