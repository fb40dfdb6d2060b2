#include "protocols/ftp/ftp_ssl_config.h"

uint32_t FtpSslConfig::QueryInterface(const IID& iid, void** out)
{
    if (iid == IID_IFtpSslConfig)
        return AnswerQueryInterface(static_cast<ConnectConfig*>(this), static_cast<IFtpSslConfig*>(this), out);
    return FTPConfig::QueryInterface(iid, out);
}

void FtpSslConfig::GetCertificatePath(IString* path)
{
    if (path)
        path->AssignNarrow(m_certificatePath.GetString(), 0);
}
