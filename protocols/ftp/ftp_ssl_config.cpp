#include "protocols/ftp/ftp_ssl_config.h"

const IID IID_FtpSslConfig = {0x61c719f2, 0x0625, 0x485c, {0xba, 0x70, 0xcc, 0xe4, 0x26, 0xc7, 0x82, 0x32}};

uint32_t FtpSslConfig::QueryInterface(const IID& iid, void** out)
{
    if (iid == IID_FtpSslConfig)
        return AnswerQueryInterface(static_cast<ConnectConfig*>(this), this, out);
    if (iid == IID_IFtpSslConfig)
        return AnswerQueryInterface(static_cast<ConnectConfig*>(this), static_cast<IFtpSslConfig*>(this), out);
    return FTPConfig::QueryInterface(iid, out);
}

void FtpSslConfig::GetCertificatePath(IString* path)
{
    if (path)
        path->AssignNarrow(m_certificatePath.GetString(), 0);
}
