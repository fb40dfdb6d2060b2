#include "protocols/modules/ftp_module.h"

#include "config/model/model_messages.h"
#include "protocols/ftp/ftp_ssl_config.h"

namespace {

const uint16_t kFtpPort = 21;

IConnectConfig* NewFtpConfig(VProfileKey* key, ConnectConfigOwner* owner)
{
    return static_cast<ConnectConfig*>(new FTPConfig(key, owner, kFtpPort));
}

IConnectConfig* NewExplicitTlsConfig(VProfileKey* key, ConnectConfigOwner* owner)
{
    return static_cast<ConnectConfig*>(new FtpSslConfig(key, owner, kFtpExplicitTlsPort));
}

IConnectConfig* NewImplicitTlsConfig(VProfileKey* key, ConnectConfigOwner* owner)
{
    return static_cast<ConnectConfig*>(new FtpSslConfig(key, owner, kFtpImplicitTlsPort));
}

}  // namespace

bool RegisterFtpModule(void*, ProtocolModuleEntry& entry, VReportMessageParams&)
{
    entry.flags = 0;
    entry.createConnectConfig = NewFtpConfig;
    return true;
}

bool RegisterFtpSslModule(void*, ProtocolModuleEntry& entry, VReportMessageParams& error)
{
    entry.flags = 0;
    if (entry.protocolName == "FTP/SSL (implicit)")
        entry.createConnectConfig = NewImplicitTlsConfig;
    else if (entry.protocolName == "FTP/SSL (explicit)")
        entry.createConnectConfig = NewExplicitTlsConfig;
    else {
        error.Reset(kMsgModuleNotFound);
        return false;
    }
    return true;
}
