// A throwaway Kerberos realm: krb5kdc on a loopback port with its own
// database, a user principal with a password, the service principal
// "host/localhost" and its keytab. Nothing outside dir() is touched: the
// programs and the code under test find the realm through env().
//
//     twtest::KerberosRealm realm;
//     TW_START_PEER_OR_SKIP(realm);
//     ASSERT_TRUE(realm.Kinit());          // a ticket in cachePath()
//     realm.ExportEnvironment();           // for GSSAPI calls in this process
#pragma once

#include <map>
#include <string>

#include "support/peer.h"

namespace twtest {

class KerberosRealm : public Peer {
public:
    KerberosRealm();
    ~KerberosRealm() override;

    static std::string realm() { return "TEST.LOCAL"; }
    static std::string user() { return "twuser"; }
    static std::string password() { return "twuser-pw"; }
    // The service every test server runs as.
    static std::string servicePrincipal() { return "host/localhost"; }

    std::string configPath() const { return dir().File("krb5.conf"); }
    std::string keytabPath() const { return dir().File("host.keytab"); }
    std::string cachePath() const { return dir().File("ccache"); }

    // KRB5_CONFIG, KRB5CCNAME, KRB5_KTNAME and no replay cache.
    std::map<std::string, std::string> env() const;
    // Sets env() in this process (the provider library reads it per call).
    void ExportEnvironment() const;

    // When set before Start, user() may log in to that local account
    // (the realm's auth_to_local rule).
    std::string localAccount;

    // A ticket for user() in cachePath().
    bool Kinit() const;
    bool Kdestroy() const;

protected:
    bool Prepare(int port, Launch& launch) override;
    bool WaitReady(int port, pid_t pid) override;

private:
    void Release();

    bool databaseMade_ = false;
    int reservation_ = -1;
};

}  // namespace twtest
