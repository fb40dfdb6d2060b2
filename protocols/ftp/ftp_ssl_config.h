// The connect configuration of "FTP/SSL (explicit)" and "FTP/SSL
// (implicit)": an FTP configuration that also answers IFtpSslConfig, so
// the FTP connection finds its TLS switches. The two differ only by the
// default port (21 explicit, 990 implicit).
#pragma once

#include "config/model/ftp_ssl_config.h"
#include "protocols/ftp/ftp_config.h"

const uint16_t kFtpExplicitTlsPort = 21;
const uint16_t kFtpImplicitTlsPort = 990;

// Answered with the FtpSslConfig itself.
extern const IID IID_FtpSslConfig;

class FtpSslConfig : public IFtpSslConfig, public FTPConfig {
public:
    using FTPConfig::FTPConfig;

    uint32_t QueryInterface(const IID& iid, void** out) override;
    int32_t AddRef() override { return ConnectConfig::AddRef(); }
    int32_t Release() override { return ConnectConfig::Release(); }

    // IFtpSslConfig
    bool IsCertificateVerificationDisabled() override { return m_disableCertificateVerification; }
    bool UsesGlobalCertificate() override { return m_useGlobalCertificate; }
    bool UsesCccAfterAuthentication() override { return m_useCccAfterAuthentication; }
    bool UsesUnencryptedDataChannel() override { return m_useUnencryptedDataChannel; }
    void GetCertificatePath(IString* path) override;

    void SetDisableCertificateVerification(bool disable) { m_disableCertificateVerification = disable; }
    void SetUseGlobalCertificate(bool use) { m_useGlobalCertificate = use; }
    void SetUseCccAfterAuthentication(bool use) { m_useCccAfterAuthentication = use; }
    void SetUseUnencryptedDataChannel(bool use) { m_useUnencryptedDataChannel = use; }
    // UTF-8.
    void SetCertificatePath(const char* path) { m_certificatePath = path ? path : ""; }
    VString GetCertificatePathText() { return m_certificatePath; }

protected:
    FTPConfig* NewCopy() override { return new FtpSslConfig(*this); }
};
