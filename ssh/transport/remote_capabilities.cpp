#include "ssh/transport/remote_capabilities.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "foundation/runtime/debug_output.h"
#include "ssh/library_settings.h"
#include "ssh/ssh_errors.h"

namespace SSH2 {

namespace {

// The web site and domain of the maker of the J2SSH Maverick server.
const char kMaverickSite[] = "http://www.sshtools.com";
const char kMaverickAvayaVersion[] = "http://sshtools.com_J2SSH_Maverick_1.2.9__Avaya";

const uint32_t kOldSecureShellFlags = kCapCanRekey | kCapAlgorithmInPublicKeyPackets | kCapErrorTextInOpenFailure |
                                      kCapNameInServiceAccept | kCapAlgorithmInPkOk;
const uint32_t kOldOpenSshFlags = kCapLanguageInPasswordChange | kCapAlgorithmInPublicKeyPackets |
                                  kCapAlgorithmInSignatures | kCapErrorTextInOpenFailure | kCapNameInServiceAccept |
                                  kCapPortInX11Open | kCapFullSha1MacKeys | kCapAlgorithmInPkOk;
const uint32_t kDefaultWithoutRekey = kDefaultRemoteCapabilities & ~kCapCanRekey;

unsigned LeadingNumber(const char* text, size_t length)
{
    unsigned value = 0;
    for (size_t i = 0; i < length && isdigit((unsigned char)text[i]); i++)
        value = value * 10 + (unsigned)(text[i] - '0');
    return value;
}

}  // namespace

RemoteCapabilities::RemoteCapabilities()
    : m_flags(kDefaultRemoteCapabilities), m_major(0), m_minor(0), m_patch(0)
{
}

bool RemoteCapabilities::IsOK() const
{
    return const_cast<VReportMessageParams&>(m_error).GetCode() == 0;
}

bool CheckProtocolVersion(VReportMessageParams* error, const char* text, unsigned length)
{
    if ((length == 3 && memcmp(text, "2.0", 3) == 0) || (length == 4 && memcmp(text, "1.99", 4) == 0))
        return true;
    if (error) {
        *error = MakeSshError(kErrProtocolVersionMismatch);
        error->AddArgument("2.0");
        error->AddArgument(text);
    }
    return false;
}

void RemoteCapabilities::Parse(const char* identification)
{
    m_error = VReportMessageParams();
    m_flags = kDefaultRemoteCapabilities;
    m_productName.Empty();
    m_softwareVersion.Empty();
    m_versionText.Empty();
    m_comments.Empty();
    m_major = m_minor = m_patch = 0;

    const char* line = identification ? identification : "";
    const size_t lineLength = strlen(line);
    const char* dash = lineLength > 4 ? strchr(line + 4, '-') : nullptr;
    if (!dash) {
        m_error = MakeSshError(kErrBadIdentification);
        m_error.AddArgument(line);
        return;
    }
    if (!CheckProtocolVersion(&m_error, line + 4, (unsigned)(dash - (line + 4))))
        return;

    const char* software = dash + 1;
    const char* blank = strchr(software, ' ');
    const size_t softwareLength = blank ? (size_t)(blank - software) : strlen(software);
    m_softwareVersion = VString(software, (int)softwareLength, kStringNormal);

    size_t digit = 0;
    while (digit < softwareLength && !isdigit((unsigned char)software[digit]))
        digit++;
    if (digit < softwareLength) {
        size_t nameLength = digit;
        while (nameLength > 0 && software[nameLength - 1] == '_')
            nameLength--;
        m_productName = VString(software, (int)nameLength, kStringNormal);
        m_versionText = VString(software + digit, (int)(softwareLength - digit), kStringNormal);
    } else {
        m_productName = m_softwareVersion;
        m_versionText = m_softwareVersion;
    }
    m_versionText.Replace('_', '.');

    // Major, minor and patch: the first three '.'-separated pieces.
    unsigned* numbers[3] = {&m_major, &m_minor, &m_patch};
    const char* piece = m_versionText.GetString();
    for (int i = 0; i < 3 && piece; i++) {
        const char* dot = strchr(piece, '.');
        *numbers[i] = LeadingNumber(piece, dot ? (size_t)(dot - piece) : strlen(piece));
        piece = dot ? dot + 1 : nullptr;
    }

    if (m_productName.IsEmpty()) {
        if (!blank)
            return;
        m_productName = blank + 1;
    } else if (blank) {
        m_comments = blank;
    }

    ApplyServerTable();
    if (!(m_flags & kCapKeepstone))
        Clear(kCapValidUtf8);
    if (IsFipsModeEnabled())
        Set(kCapSha1InX509RsaSignatures);
}

void RemoteCapabilities::ApplyServerTable()
{
    const char* name = m_productName.GetString();
    auto has = [name](const char* pattern) { return strstr(name, pattern) != nullptr; };
    const unsigned M = m_major, m = m_minor, p = m_patch;

    if (has("SSH Secure Shell OpenVMS V1.0")) {
        ApplySecureShellRule();
        if (M == 2 && m == 4 && p == 1)
            Clear(kCapUnknownSftpExtensions | kCapSftpVersion4Capable);
    } else if (has("SSH Secure Shell Toolkit")) {
        Clear(kCapUnknownSftpExtensions);
    } else if (has("SSH Secure Shell") || has("SSH Tectia Server")) {
        ApplySecureShellRule();
    } else if (has("(non-commercial)") || has("F-SECURE SSH")) {
        ApplyFSecureRule();
    } else if (has("WRQReflection")) {
        Clear(kCapAsn1DsaX509Signatures);
    } else if (has("ReflectionForSecureIT")) {
        ApplyFSecureRule();
    } else if (has("OpenSSH")) {
        if (M <= 2) {
            Clear(kCapSha1InX509RsaSignatures | kCapUnknownSftpExtensions | kCapGssapiOidEncoding);
            Set(kCapLsStyleLongNames);
        } else if (M == 3) {
            Clear(kCapSha1InX509RsaSignatures);
            if (m <= 2)
                Clear(kCapUnknownSftpExtensions);
            Set(kCapLsStyleLongNames);
            if (m <= 5)
                Clear(kCapGssapiOidEncoding);
        } else {
            Clear(kCapSha1InX509RsaSignatures);
            Set(kCapLsStyleLongNames);
        }
        if (M == 2 && m <= 8)
            m_flags = kOldOpenSshFlags;
    } else if (has("Sun_SSH")) {
        if (M == 1 && m == 0)
            m_flags = kOldOpenSshFlags;
    } else if (has("Halyard")) {
        if (M == 2 || (M == 3 && m <= 2))
            m_flags = kDefaultWithoutRekey;
        if (M <= 4 || (M == 5 && m <= 4))
            Clear(kCapSha1InX509RsaSignatures);
        if (M <= 5 || (M == 6 && m <= 7))
            Clear(kCapDelayedZlib);
    } else if (has("Portage")) {
        if (M <= 3 || (M == 4 && m <= 4))
            Clear(kCapSha1InX509RsaSignatures);
        if (M <= 5 || (M == 6 && m <= 7))
            Clear(kCapDelayedZlib);
    } else if (has("Keepstone")) {
        ApplyKeepstoneRule();
    } else if (has("cryptlib")) {
        m_flags = kDefaultWithoutRekey;
    } else if (has("hycp") || has("hysh") || has("hysftp")) {
        ApplyCommandLineToolRule();
    } else if (has("Pragma")) {
        Clear(kCapUnknownSftpExtensions);
        Set(kCapInvalidStatAttributes);
    } else if (has("Maverick_SSHD") || has("nuBridgesSSH: NCSftpServer") || has(kMaverickSite)) {
        Clear(kCapUnknownSftpExtensions);
    } else if (has("Welcome")) {
        if (strcasecmp(m_comments.GetString(), " to the Vantiv Sterling File Gateway") == 0)
            Clear(kCapUnknownSftpExtensions);
    } else if (has("http://")) {
        if (strcasecmp(m_softwareVersion.GetString(), kMaverickAvayaVersion) == 0)
            Set(kCapBit24);
    }
}

void RemoteCapabilities::ApplySecureShellRule()
{
    const unsigned M = m_major, m = m_minor;
    const uint32_t x509AndForwarding = kCapConnectedAddressInForwardedTcpip |
                                       kCapSha1InX509RsaSignatures | kCapAsn1DsaX509Signatures;
    if (M <= 3) {
        Clear(x509AndForwarding);
        if (M == 2) {
            if (m == 1)
                m_flags = kOldSecureShellFlags;
            else if (m == 2 || m == 3)
                m_flags = kOldSecureShellFlags | kCapAlgorithmInSignatures;
        }
    } else if (M == 4 && m <= 1) {
        Clear(x509AndForwarding);
    } else {
        Clear(kCapConnectedAddressInForwardedTcpip | kCapAsn1DsaX509Signatures);
    }
}

void RemoteCapabilities::ApplyFSecureRule()
{
    const unsigned M = m_major, m = m_minor, p = m_patch;
    Clear(kCapAsn1DsaX509Signatures);
    if (M > 3 || (M == 3 && (m > 2 || (m == 2 && p > 8))))
        Set(kCapSha1InX509RsaSignatures);
    if (M <= 2) {
        Clear(kCapConnectedAddressInForwardedTcpip);
        if (M == 2) {
            if (m == 0 && p <= 11) {
                m_error = MakeSshError(kErrOldFSecureServer);
                m_error.AddArgument(m_softwareVersion.GetString());
            } else if (m == 0 && p == 12) {
                m_flags = kCapCanRekey;
            } else if (m == 0 && p == 13) {
                m_flags = kCapCanRekey | kCapAlgorithmInPublicKeyPackets;
            } else if (m == 1) {
                m_flags = kOldSecureShellFlags;
            }
        }
    }
    if (M == 3 && (m <= 1 || (m == 2 && p <= 2)))
        Clear(kCapConnectedAddressInForwardedTcpip);
}

void RemoteCapabilities::ApplyKeepstoneRule()
{
    const unsigned M = m_major, m = m_minor, p = m_patch;
    Set(kCapKeepstone);
    if (m_softwareVersion.Find('.') >= 0 || M <= 1)
        Clear(kCapSftpVersion4Capable);
    if (M == 2 && m == 5 && p == 0)
        Set(kCapUseSftpVersion4);
    if (M <= 1 || (M == 2 && m <= 6))
        Clear(kCapBit20);
    if (M <= 2)
        Clear(kCapSha1InX509RsaSignatures | kCapDelayedZlib);
    else if (M == 3 && m <= 8)
        Clear(kCapDelayedZlib);
}

void RemoteCapabilities::ApplyCommandLineToolRule()
{
    const unsigned M = m_major, m = m_minor;
    if (M == 5 && m == 1)
        Clear(kCapBit17);
    if (M <= 4 || (M == 5 && m <= 4))
        Clear(kCapSha1InX509RsaSignatures);
    if (M <= 5 || (M == 6 && m <= 7))
        Clear(kCapDelayedZlib);
}

void RemoteCapabilities::LogCapabilities(IDebugOutput* output) const
{
    if (!output)
        return;
    struct Line {
        uint32_t bit;
        const char* text;
    };
    static const Line kBefore[] = {
        {kCapCanRekey, "Remote can re-key"},
        {kCapLanguageInPasswordChange, "Remote sends language in password change requests"},
        {kCapAlgorithmInPkOk, "Remote sends algorithm name in PK_OK packets"},
        {kCapAlgorithmInPublicKeyPackets, "Remote sends algorithm name in public key packets"},
        {kCapAlgorithmInSignatures, "Remote sends algorithm name in signatures"},
        {kCapErrorTextInOpenFailure, "Remote sends error text in open failure packets"},
        {kCapNameInServiceAccept, "Remote sends name in service accept packets"},
        {kCapPortInX11Open, "Remote includes port number in x11 open packets"},
        {kCapFullSha1MacKeys, "Remote uses 160 bit keys for SHA1 MAC"},
        {kCapNewGexMessages, "Remote supports new diffie-hellman group exchange messages"},
        {kCapUnknownSftpExtensions, "Remote correctly handles unknown SFTP extensions"},
        {kCapValidUtf8, "Remote correctly sends UTF8 where UTF8 is specified"},
        {kCapGssapiOidEncoding, "Remote correctly encodes OID for gssapi"},
        {kCapConnectedAddressInForwardedTcpip,
         "Remote correctly uses connected addresses in forwarded-tcpip requests"},
    };
    static const Line kAfter[] = {
        {kCapSftpVersion4Capable, "Remote can do SFTP version 4"},
        {kCapSha1InX509RsaSignatures, "Remote uses SHA1 hash in RSA signatures for x.509v3"},
        {kCapAsn1DsaX509Signatures, "Remote x.509v3 uses ASN.1 encoding for DSA signatures"},
        {kCapInvalidStatAttributes, "Remote does not send valid stat attributes"},
        {kCapDelayedZlib, "Remote correctly handles zlib@openssh.com"},
    };
    for (const Line& line : kBefore) {
        if (m_flags & line.bit)
            output->Print(1, "CAP  : %1!hs!", line.text);
    }
    if ((m_flags & kDefaultRemoteCapabilities) == kDefaultRemoteCapabilities)
        output->Print(1, "CAP  : %1!hs!", "Remote is IETF-DRAFT compliant");
    for (const Line& line : kAfter) {
        if (m_flags & line.bit)
            output->Print(1, "CAP  : %1!hs!", line.text);
    }
}

}  // namespace SSH2
