// The FTP-over-TLS part of an FTP session's configuration, as the FTP
// connection reads it (implemented with the FTP configuration).
#pragma once

#include "foundation/base/unknown.h"
#include "foundation/text/istring.h"

// Asked of the FTP connect configuration with QueryInterface.
extern const IID IID_IFtpSslConfig;

class IFtpSslConfig : public IUnknown {
public:
    // "FTP Disable SSL Certificate Verification", default off.
    virtual bool IsCertificateVerificationDisabled() = 0;
    // "FTP Use Global Certificate", default on.
    virtual bool UsesGlobalCertificate() = 0;
    // "Use CCC After Authentication", default off.
    virtual bool UsesCccAfterAuthentication() = 0;
    // "Use Unencrypted Data Channel", default off.
    virtual bool UsesUnencryptedDataChannel() = 0;
    // "FTP Certificate Path", default empty.
    virtual void GetCertificatePath(IString* path) = 0;
};
