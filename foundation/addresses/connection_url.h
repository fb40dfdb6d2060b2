// Connection URLs given on command lines and as session texts:
// scheme://user:password@host:port/path;type=X
#pragma once

#include <cstdint>

#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"

// Scheme codes.
enum {
    kUrlSchemeUnknown = -1,
    kUrlSchemeFtp = 0,
    kUrlSchemeFtps = 1,
    kUrlSchemeFtpes = 2,
    kUrlSchemeSftp = 3,
    kUrlSchemeScp = 4,
    kUrlSchemeSsh = 5,
    kUrlSchemeSsh1 = 6,
    kUrlSchemeSsh2 = 7,
    kUrlSchemeHttp = 8,
    kUrlSchemeHttps = 9,
    kUrlSchemeTelnet = 10,
    kUrlSchemeRaw = 11,
    kUrlSchemeRlogin = 12,
    kUrlSchemeFile = 13,
};

// Transfer types of the ";type=" parameter.
enum {
    kUrlTransferNone = -1,
    kUrlTransferAscii = 0,
    kUrlTransferBinary = 1,
    kUrlTransferListing = 2,
};

// The one flag of Parse that is examined: decode "%" escapes.
const uint32_t kUrlDecodeEscapes = 0x10000000;

const uint32_t kErrorNotUrl = 0xE1040067;
const uint32_t kErrorUrlSyntax = 0xE1040068;
const uint32_t kErrorUrlProtocol = 0xE1040069;
const uint32_t kErrorUrlTransferType = 0xE1040076;
const uint32_t kErrorPortValue = 0xE1040077;
const uint32_t kErrorPortRange = 0xE1040078;

class ConnectionUrl {
public:
    // The anonymous password is the password of anonymous FTP logins.
    explicit ConnectionUrl(const char* anonymousPassword = nullptr);

    // False with one of the error codes above; the fields then hold what was
    // parsed so far. A port above 65535 is refused (kErrorPortValue).
    bool Parse(const char* text, uint32_t flags, IReportMessageParams& error);
    // Parse, then only the schemes that open sessions (not http, https, file
    // or unknown ones: kErrorUrlProtocol).
    bool ParseSessionUrl(const char* text, IReportMessageParams& error, uint32_t flags);

    int GetScheme() const { return m_scheme; }
    const VString& GetHost() const { return m_host; }
    uint16_t GetPort(bool* isDefault = nullptr) const
    {
        if (isDefault != nullptr)
            *isDefault = m_portIsDefault;
        return m_port;
    }
    const VString& GetUser() const { return m_user; }
    const VString& GetPassword() const { return m_password; }   // a secure string
    const VString& GetPath() const { return m_path; }            // without the leading "/"
    // A "/" followed the host: the path is from the server's root, and "/"
    // alone names the root; without one the URL names the login folder.
    bool HasPath() const { return m_hasPath; }
    int GetTransferType() const { return m_transferType; }
    bool HasPassword() const { return m_hasPassword; }           // carried by the URL itself
    const VString& GetSchemeText() const { return m_schemeText; }

private:
    bool ParseHostAndPort(VString& remainder, uint16_t defaultPort, uint32_t* failure);
    bool ParseParameters(IReportMessageParams& error);

    VString m_anonymousPassword;
    int m_scheme;
    VString m_host;
    uint16_t m_port;
    VString m_user;
    VString m_password;
    VString m_path;
    int m_transferType;
    bool m_portIsDefault;
    bool m_hasPassword;
    bool m_hasPath;
    VString m_schemeText;
};

// Both ports in 1 to 65535 (else kErrorPortValue) and minimum <= maximum
// (else kErrorPortRange).
bool CheckPortRange(int64_t minimum, int64_t maximum, IReportMessageParams& error);
