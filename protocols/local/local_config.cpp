#include "protocols/local/local_config.h"

#include <resolv.h>

#include <QByteArray>
#include <QSysInfo>
#include <QUrl>

#include <cstring>

#include "config/model/firewall_config.h"
#include "foundation/base/platform_utils.h"
#include "widgets/helpers/string_bridges.h"

QString CutLocalDomain(const QString& host, const QString& domain)
{
    int at = host.lastIndexOf("." + domain, -1, Qt::CaseSensitive);
    return at < 0 ? host : host.left(at);
}

QString ResolverDomainName()
{
    struct __res_state state;
    memset(&state, 0, sizeof state);
    // A failed start still leaves the defaults in the state.
    res_ninit(&state);
    QString domain = QUrl::fromAce(QByteArray(state.defdname));
    if (domain.isEmpty() && state.dnsrch[0])
        domain = QUrl::fromAce(QByteArray(state.dnsrch[0]));
    res_nclose(&state);
    return domain;
}

IConnectConfig* LocalConfig::Clone(ConnectConfigOwner*) { return new LocalConfig(*this); }

VString LocalConfig::GetHostName()
{
    VString name;
    VStringFromQString(name, CutLocalDomain(QSysInfo::machineHostName(), ResolverDomainName()));
    return name;
}

VString LocalConfig::GetUserName() { return GetCurrentUserName(); }

FirewallConfig* LocalConfig::CreateFirewallConfig(VProfileKey*) { return new FirewallConfig("None"); }
