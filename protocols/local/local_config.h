// The connect configuration of "Local Shell" sessions: it stores nothing and
// answers for the local machine; the terminal's local stream decides what
// runs. The protocol has no command-line form.
#pragma once

#include <QString>

#include "config/model/connect_config.h"

class LocalConfig : public ConnectConfig {
public:
    IConnectConfig* Clone(ConnectConfigOwner* owner) override;
    bool ParseConnectString(VStringArray&) override { return false; }
    // True, with the reason as given.
    bool Validate(int&) override { return true; }
    VString GetDefaultSessionName() override { return GetHostName(); }
    // The system's host name without "." and the resolver's domain.
    VString GetHostName() override;
    // The login name of the user running the program.
    VString GetUserName() override;
    FirewallConfig* CreateFirewallConfig(VProfileKey* root) override;
    bool IsModified() override { return false; }
};

// The host name cut before the last "." + domain (case-sensitive); with an
// empty domain, before the last dot; whole when it does not occur.
QString CutLocalDomain(const QString& host, const QString& domain);

// The resolver's default domain, else its first search domain (LOCALDOMAIN,
// then the resolver's configuration), read without the network library so
// that the console tool, which links this file, need not load it.
QString ResolverDomainName();
