#include "protocols/local/local_config.h"

#include <QHostInfo>

#include "config/model/firewall_config.h"
#include "foundation/base/platform_utils.h"
#include "widgets/helpers/string_bridges.h"

QString CutLocalDomain(const QString& host, const QString& domain)
{
    int at = host.lastIndexOf("." + domain, -1, Qt::CaseSensitive);
    return at < 0 ? host : host.left(at);
}

IConnectConfig* LocalConfig::Clone(ConnectConfigOwner*) { return new LocalConfig(*this); }

VString LocalConfig::GetHostName()
{
    VString name;
    VStringFromQString(name, CutLocalDomain(QHostInfo::localHostName(), QHostInfo::localDomainName()));
    return name;
}

VString LocalConfig::GetUserName() { return GetCurrentUserName(); }

FirewallConfig* LocalConfig::CreateFirewallConfig(VProfileKey*) { return new FirewallConfig("None"); }
