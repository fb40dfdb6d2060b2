#include "foundation/addresses/connection_url.h"
#include "foundation/text/hex_dump.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

struct SchemeEntry {
    const char* name;
    int code;
    uint16_t defaultPort;
};

const SchemeEntry kSchemes[] = {
    {"ftp", kUrlSchemeFtp, 21},       {"ftps", kUrlSchemeFtps, 990},
    {"ftpes", kUrlSchemeFtpes, 21},   {"sftp", kUrlSchemeSftp, 22},
    {"scp", kUrlSchemeScp, 22},       {"ssh", kUrlSchemeSsh, 22},
    {"ssh1", kUrlSchemeSsh1, 22},     {"ssh2", kUrlSchemeSsh2, 22},
    {"http", kUrlSchemeHttp, 80},     {"https", kUrlSchemeHttps, 443},
    {"telnet", kUrlSchemeTelnet, 23}, {"raw", kUrlSchemeRaw, 23},
    {"rlogin", kUrlSchemeRlogin, 0},  {"file", kUrlSchemeFile, 0},
};

bool IsBlank(char c)
{
    return isspace(static_cast<unsigned char>(c)) != 0;
}


// Replaces "%XX" escapes; false, the field unchanged, on a "%" without two
// hexadecimal digits.
bool DecodeEscapes(VString& field)
{
    int length = field.GetLength();
    if (field.Find('%') < 0)
        return true;
    VString out(field);   // keeps the field's kind (secure passwords stay secure)
    out.Empty();
    for (int i = 0; i < length; ++i) {
        char c = field[i];
        if (c != '%') {
            out.AppendChar(c);
            continue;
        }
        int high = i + 1 < length ? HexDigitValue(field[i + 1]) : -1;
        int low = i + 2 < length ? HexDigitValue(field[i + 2]) : -1;
        if (high < 0 || low < 0)
            return false;
        out.AppendChar(char(high * 16 + low));
        i += 2;
    }
    field = out;
    return true;
}

bool HasControlCharacter(const VString& field)
{
    for (int i = 0; i < field.GetLength(); ++i) {
        unsigned char c = static_cast<unsigned char>(field[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

bool HasLineBreakOrNul(const VString& field)
{
    for (int i = 0; i < field.GetLength(); ++i) {
        char c = field[i];
        if (c == '\0' || c == '\r' || c == '\n')
            return true;
    }
    return false;
}

// A piece of the text that keeps its kind: the URL may carry a password, so
// its copies are wiped when freed.
VString Part(const VString& text, int start, int count = -1)
{
    int length = text.GetLength();
    if (start > length)
        start = length;
    if (count < 0 || count > length - start)
        count = length - start;
    VString out("", text.GetKind());
    out.Append(text.GetString() + start, count);
    return out;
}

void SetError(IReportMessageParams& error, uint32_t code)
{
    error.Reset(code);
}

}  // namespace

ConnectionUrl::ConnectionUrl(const char* anonymousPassword)
    : m_anonymousPassword(anonymousPassword != nullptr ? anonymousPassword : "", kStringSecure),
      m_scheme(kUrlSchemeUnknown),
      m_port(0),
      m_password("", kStringSecure),
      m_transferType(kUrlTransferNone),
      m_portIsDefault(false),
      m_hasPassword(false),
      m_hasPath(false)
{
}

bool ConnectionUrl::ParseHostAndPort(VString& remainder, uint16_t defaultPort, uint32_t* failure)
{
    *failure = kErrorUrlSyntax;
    VString authority;
    int slash = remainder.Find('/');
    if (slash < 0) {
        authority = remainder;
        remainder.Empty();
    } else if (slash == 0) {
        m_host.Empty();
        m_port = defaultPort;
        return true;
    } else {
        authority = remainder.Left(slash);
        remainder = remainder.Mid(slash);
    }

    VString rest;
    if (authority.Find('[') >= 0) {
        int close = authority.Find(']');
        if (authority[0] != '[' || close < 0)
            return false;
        m_host = authority.Mid(1, close - 1);
        rest = authority.Mid(close + 1);
    } else {
        int colon = authority.Find(':');
        if (colon < 0) {
            m_host = authority;
        } else if (colon == 0) {
            m_host.Empty();
            rest = authority;
        } else {
            m_host = authority.Left(colon);
            rest = authority.Mid(colon);
        }
    }

    if (rest.GetLength() < 2) {
        m_port = defaultPort;
        return true;
    }
    if (rest[0] != ':')
        return false;
    uint32_t value = 0;
    for (int i = 1; i < rest.GetLength(); ++i) {
        char c = rest[i];
        if (c < '0' || c > '9')
            return false;
        if (value <= 65535)
            value = value * 10 + uint32_t(c - '0');
    }
    // Refused rather than wrapped into another port; port 0 reaches nothing.
    if (value == 0 || value > 65535) {
        *failure = kErrorPortValue;
        return false;
    }
    m_port = uint16_t(value);
    return true;
}

bool ConnectionUrl::ParseParameters(IReportMessageParams& error)
{
    m_transferType = kUrlTransferNone;
    int semicolon = m_path.ReverseFind(';');
    if (semicolon == 0) {
        m_path.Empty();
        return true;
    }
    if (semicolon < 0)
        return true;
    VString parameters = m_path.Mid(semicolon + 1);
    int start = 0;
    for (;;) {
        int comma = parameters.Find(',', start);
        VString item = comma < 0 ? parameters.Mid(start) : parameters.Mid(start, comma - start);
        item.MakeLower();
        char letter = 0;
        if (sscanf(item.GetString(), " type = %c", &letter) != 1) {
            SetError(error, kErrorUrlTransferType);
            return false;
        }
        switch (letter) {
        case 'a':
        case 't':
            m_transferType = kUrlTransferAscii;
            break;
        case 'b':
        case 'i':
            m_transferType = kUrlTransferBinary;
            break;
        case 'd':
            m_transferType = kUrlTransferListing;
            break;
        default:
            m_transferType = kUrlTransferNone;
            break;
        }
        if (comma < 0)
            break;
        start = comma + 1;
    }
    m_path = m_path.Left(semicolon);
    return true;
}

bool ConnectionUrl::Parse(const char* text, uint32_t flags, IReportMessageParams& error)
{
    error.Reset(0);
    m_scheme = kUrlSchemeUnknown;
    m_host.Empty();
    m_user.Empty();
    m_password.Empty();
    m_path.Empty();
    m_schemeText.Empty();
    m_port = 0;
    m_portIsDefault = false;
    m_hasPassword = false;
    m_hasPath = false;

    VString url(text != nullptr ? text : "", kStringSecure);
    int begin = 0, end = url.GetLength();
    while (begin < end && IsBlank(url[begin]))
        ++begin;
    while (end > begin && IsBlank(url[end - 1]))
        --end;
    url = Part(url, begin, end - begin);

    int colon = url.Find(':');
    if (colon <= 0 || url.GetLength() <= 2 || colon == url.GetLength() - 1) {
        SetError(error, kErrorNotUrl);
        return false;
    }
    VString remainder = Part(url, colon + 1);
    bool slashes = false;
    if (remainder.GetLength() >= 2 && remainder[0] == '/' && remainder[1] == '/') {
        remainder = Part(remainder, 2);
        slashes = true;
    }

    m_schemeText = Part(url, 0, colon).GetString();
    uint16_t defaultPort = 0;
    for (const SchemeEntry& entry : kSchemes) {
        if (strcasecmp(entry.name, m_schemeText.GetString()) == 0) {
            m_scheme = entry.code;
            defaultPort = entry.defaultPort;
            break;
        }
    }

    if (m_scheme >= kUrlSchemeFtp && m_scheme <= kUrlSchemeRlogin) {
        if (remainder.IsEmpty()) {
            SetError(error, kErrorUrlSyntax);
            return false;
        }
        int at = remainder.Find('@');
        if (at == 0) {
            remainder = Part(remainder, 1);
        } else if (at > 0) {
            VString userInfo = Part(remainder, 0, at);
            int separator = userInfo.Find(':');
            if (separator < 0) {
                m_user = userInfo.GetString();
            } else {
                m_user = Part(userInfo, 0, separator).GetString();
                m_password = Part(userInfo, separator + 1);
            }
            remainder = Part(remainder, at + 1);
        }
        m_hasPassword = !m_password.IsEmpty();
        uint32_t failure;
        if (!ParseHostAndPort(remainder, defaultPort, &failure)) {
            SetError(error, failure);
            return false;
        }
        m_portIsDefault = m_port == defaultPort;
        int slash = remainder.Find('/');
        m_hasPath = slash >= 0;
        if (slash >= 0)
            m_path = remainder.Mid(slash + 1);
    } else if (m_scheme == kUrlSchemeFile) {
        if (remainder.IsEmpty()) {
            SetError(error, kErrorUrlSyntax);
            return false;
        }
        int slash = remainder.Find('/');
        if (slash < 0) {
            m_host = remainder;
        } else {
            m_host = remainder.Left(slash);
            m_path = remainder.Mid(slash + 1);
        }
    } else if (!slashes) {
        SetError(error, kErrorNotUrl);
        return false;
    }

    if (!ParseParameters(error))
        return false;
    if (m_path == "/")
        m_path.Empty();
    if (m_scheme == kUrlSchemeFtp && m_user.IsEmpty() && m_password.IsEmpty()) {
        m_user = "anonymous";
        m_password = m_anonymousPassword;
    }

    if (flags & kUrlDecodeEscapes) {
        // A decoded control character would make the host name another
        // string than the one shown; NUL, CR and LF would cut or split a
        // user name or path where it is sent as text.
        bool hostOk = DecodeEscapes(m_host) && !HasControlCharacter(m_host);
        if (!hostOk)
            m_host.Empty();
        DecodeEscapes(m_path);   // a path that fails keeps its text
        bool pathOk = !HasLineBreakOrNul(m_path);
        if (!pathOk)
            m_path.Empty();
        bool userOk = DecodeEscapes(m_user) && !HasLineBreakOrNul(m_user);
        if (!userOk)
            m_user.Empty();
        bool passwordOk = DecodeEscapes(m_password);
        if (!passwordOk)
            m_password.Empty();
        if (!hostOk || !pathOk || !userOk || !passwordOk) {
            SetError(error, kErrorUrlSyntax);
            return false;
        }
    }
    return true;
}

bool ConnectionUrl::ParseSessionUrl(const char* text, IReportMessageParams& error, uint32_t flags)
{
    if (!Parse(text, flags, error))
        return false;
    if ((m_scheme >= kUrlSchemeFtp && m_scheme <= kUrlSchemeSsh2) ||
        (m_scheme >= kUrlSchemeTelnet && m_scheme <= kUrlSchemeRlogin))
        return true;
    SetError(error, kErrorUrlProtocol);
    error.AddArgument(m_schemeText.GetString());
    return false;
}

bool CheckPortRange(int64_t minimum, int64_t maximum, IReportMessageParams& error)
{
    if (minimum < 1 || minimum > 65535 || maximum < 1 || maximum > 65535) {
        error.Reset(kErrorPortValue);
        return false;
    }
    if (maximum >= minimum)
        return true;
    error.Reset(kErrorPortRange);
    return false;
}
