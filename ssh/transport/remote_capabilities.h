// Server quirks: the capability flags derived from the server's
// identification line ("SSH-protoversion-softwareversion comments").
#pragma once

#include <cstdint>

#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"

namespace SSH2 {

class IDebugOutput;

// A set bit says the server does that thing correctly (or, for a few bits,
// needs the special behaviour named).
enum RemoteCapability : uint32_t {
    kCapCanRekey = 0x1,
    kCapLanguageInPasswordChange = 0x2,
    kCapAlgorithmInPublicKeyPackets = 0x4,
    kCapAlgorithmInSignatures = 0x8,
    kCapErrorTextInOpenFailure = 0x10,
    kCapNameInServiceAccept = 0x20,
    kCapPortInX11Open = 0x40,
    kCapFullSha1MacKeys = 0x80,
    kCapNewGexMessages = 0x100,
    kCapAlgorithmInPkOk = 0x200,
    kCapKeepstone = 0x400,
    kCapUnknownSftpExtensions = 0x800,
    kCapValidUtf8 = 0x1000,
    kCapGssapiOidEncoding = 0x2000,
    kCapConnectedAddressInForwardedTcpip = 0x4000,
    kCapSftpVersion4Capable = 0x8000,
    kCapSha1InX509RsaSignatures = 0x10000,
    kCapBit17 = 0x20000,
    kCapAsn1DsaX509Signatures = 0x40000,
    kCapLsStyleLongNames = 0x80000,
    kCapBit20 = 0x100000,
    kCapInvalidStatAttributes = 0x200000,
    kCapUseSftpVersion4 = 0x400000,
    kCapDelayedZlib = 0x800000,
    kCapBit24 = 0x1000000,
};

// What a server is assumed to do before it is recognised.
const uint32_t kDefaultRemoteCapabilities = 0x97FBFF;

// Asked for by the transport, MACs, compression, authentication, channels
// and the SFTP client. Every query reads GetFlags.
class IRemoteCapabilities {
public:
    virtual ~IRemoteCapabilities() {}
    virtual bool CanRekey() { return Has(kCapCanRekey); }
    virtual bool SendsLanguageInPasswordChange() { return Has(kCapLanguageInPasswordChange); }
    virtual bool SendsAlgorithmInPublicKeyPackets() { return Has(kCapAlgorithmInPublicKeyPackets); }
    virtual bool SendsAlgorithmInPkOk() { return Has(kCapAlgorithmInPkOk); }
    virtual bool SendsAlgorithmInSignatures() { return Has(kCapAlgorithmInSignatures); }
    virtual bool SendsErrorTextInOpenFailure() { return Has(kCapErrorTextInOpenFailure); }
    virtual bool SendsNameInServiceAccept() { return Has(kCapNameInServiceAccept); }
    virtual bool IncludesPortInX11Open() { return Has(kCapPortInX11Open); }
    virtual bool UsesFullSha1MacKeys() { return Has(kCapFullSha1MacKeys); }
    virtual bool SupportsNewGexMessages() { return Has(kCapNewGexMessages); }
    virtual bool IsKeepstone() { return Has(kCapKeepstone); }
    virtual bool UsesSftpVersion4() { return Has(kCapUseSftpVersion4); }
    virtual bool CanDoSftpVersion4() { return Has(kCapSftpVersion4Capable); }
    virtual bool HandlesUnknownSftpExtensions() { return Has(kCapUnknownSftpExtensions); }
    virtual bool SendsValidUtf8() { return Has(kCapValidUtf8); }
    virtual bool EncodesGssapiOidCorrectly() { return Has(kCapGssapiOidEncoding); }
    virtual bool UsesConnectedAddressInForwardedTcpip() { return Has(kCapConnectedAddressInForwardedTcpip); }
    virtual bool UsesSha1InX509RsaSignatures() { return Has(kCapSha1InX509RsaSignatures); }
    virtual bool HasCapabilityBit20() { return Has(kCapBit20); }
    virtual bool SendsValidStatAttributes() { return !Has(kCapInvalidStatAttributes); }
    virtual uint32_t GetFlags() = 0;
    // The server's "server-sig-algs" (RFC 8308); false when it sent none.
    virtual bool GetServerSignatureAlgorithms(VString* list)
    {
        (void)list;
        return false;
    }

private:
    bool Has(uint32_t bit) { return (GetFlags() & bit) != 0; }
};

// The record a transport fills from the server's identification line.
class RemoteCapabilities {
public:
    RemoteCapabilities();

    // The identification line without its line end.
    void Parse(const char* identification);
    bool IsOK() const;
    VReportMessageParams GetError() const { return m_error; }

    uint32_t GetFlags() const { return m_flags; }
    const VString& GetProductName() const { return m_productName; }
    const VString& GetSoftwareVersion() const { return m_softwareVersion; }
    const VString& GetVersionText() const { return m_versionText; }
    const VString& GetComments() const { return m_comments; }
    // Major, minor and patch numbers of the version text.
    unsigned GetMajor() const { return m_major; }
    unsigned GetMinor() const { return m_minor; }
    unsigned GetPatch() const { return m_patch; }

    // One "CAP  : " line per capability, at debug level 1.
    void LogCapabilities(IDebugOutput* output) const;

private:
    void ApplyServerTable();
    void ApplySecureShellRule();
    void ApplyFSecureRule();
    void ApplyKeepstoneRule();
    void ApplyCommandLineToolRule();
    void Clear(uint32_t bits) { m_flags &= ~bits; }
    void Set(uint32_t bits) { m_flags |= bits; }

    VReportMessageParams m_error;
    uint32_t m_flags;
    VString m_productName;
    VString m_softwareVersion;
    VString m_versionText;
    VString m_comments;
    unsigned m_major;
    unsigned m_minor;
    unsigned m_patch;
};

// True for the protocol versions the SSH2 transport speaks ("2.0", "1.99");
// otherwise sets `error` (when given) with the text from `text` on.
bool CheckProtocolVersion(VReportMessageParams* error, const char* text, unsigned length);

}  // namespace SSH2
