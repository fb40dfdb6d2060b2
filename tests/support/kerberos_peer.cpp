#include "support/kerberos_peer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/process.h"

namespace twtest {
namespace {

const char kKdc[] = "/usr/sbin/krb5kdc";

}  // namespace

KerberosRealm::KerberosRealm() : Peer("krb5kdc") {}

std::map<std::string, std::string> KerberosRealm::env() const {
    return {
        {"KRB5_CONFIG", configPath()},
        {"KRB5_KDC_PROFILE", dir().File("kdc.conf")},
        {"KRB5CCNAME", "FILE:" + cachePath()},
        {"KRB5_KTNAME", "FILE:" + keytabPath()},
        {"KRB5RCACHETYPE", "none"},
        {"KRB5_TRACE", dir().File("trace.log")},
    };
}

void KerberosRealm::ExportEnvironment() const {
    for (const auto& kv : env()) setenv(kv.first.c_str(), kv.second.c_str(), 1);
}

bool KerberosRealm::Kinit() const {
    // The KDC accepts connections a moment before it answers them; under a
    // loaded machine the first request can fail.
    for (int attempt = 0; attempt < 10; ++attempt) {
        ProcessResult r = RunProcess({"kinit", user()}, password() + "\n", env());
        if (r.exitCode == 0) return true;
        if (attempt == 9)
            fprintf(stderr, "kinit failed: %s%s\n", r.output.c_str(), r.errors.c_str());
        usleep(200000);
    }
    return false;
}

bool KerberosRealm::Kdestroy() const {
    return RunProcess({"kdestroy"}, "", env()).exitCode == 0;
}

bool KerberosRealm::Prepare(int port, Launch& launch) {
    if (!HaveProgram(kKdc) || !HaveProgram("kdb5_util") || !HaveProgram("kadmin.local") ||
        !HaveProgram("kinit")) {
        SetWhy("krb5kdc is not installed (scripts/setup installs krb5-kdc, krb5-admin-server and krb5-user)");
        return false;
    }
    std::string p = std::to_string(port);
    dir().Write("krb5.conf",
                "[libdefaults]\n"
                "  default_realm = " + realm() + "\n"
                "  dns_lookup_kdc = false\n"
                "  dns_lookup_realm = false\n"
                "  dns_canonicalize_hostname = false\n"
                "  rdns = false\n"
                "  udp_preference_limit = 1\n"
                "[realms]\n"
                "  " + realm() + " = {\n"
                "    kdc = 127.0.0.1:" + p + "\n" +
                (localAccount.empty() ? std::string()
                                      : "    auth_to_local = RULE:[1:$1@$0](" + user() + "@" + realm() +
                                            ")s/.*/" + localAccount + "/\n"
                                            "    auth_to_local = DEFAULT\n") +
                "  }\n"
                "[domain_realm]\n"
                "  localhost = " + realm() + "\n"
                "[logging]\n"
                "  kdc = FILE:" + dir().File("kdc.log") + "\n",
                0644);
    dir().Write("kdc.conf",
                "[kdcdefaults]\n"
                "  kdc_ports = " + p + "\n"
                "  kdc_tcp_ports = " + p + "\n"
                "[realms]\n"
                "  " + realm() + " = {\n"
                "    database_name = " + dir().File("principal") + "\n"
                "    key_stash_file = " + dir().File("stash") + "\n"
                "    acl_file = " + dir().File("kadm5.acl") + "\n"
                "  }\n");
    dir().Write("kadm5.acl", "");

    if (!databaseMade_) {
        auto e = env();
        ProcessResult r = RunProcess({"kdb5_util", "create", "-s", "-r", realm(), "-P", "masterpw"}, "", e);
        if (r.exitCode != 0) {
            SetWhy("kdb5_util create failed: " + r.errors);
            return false;
        }
        const std::string queries[] = {
            "addprinc -pw " + password() + " " + user(),
            "addprinc -randkey " + servicePrincipal(),
            "ktadd -k " + keytabPath() + " " + servicePrincipal(),
        };
        for (const auto& q : queries) {
            r = RunProcess({"kadmin.local", "-r", realm(), "-q", q}, "", e);
            if (r.exitCode != 0) {
                SetWhy("kadmin.local -q \"" + q + "\" failed: " + r.errors);
                return false;
            }
        }
        databaseMade_ = true;
    }
    launch.argv = {kKdc, "-n", "-r", realm(), "-P", dir().File("kdc.pid")};
    launch.env = env();
    return true;
}

}  // namespace twtest
