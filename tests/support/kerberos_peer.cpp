#include "support/kerberos_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/process.h"

namespace twtest {
namespace {

const char kKdc[] = "/usr/sbin/krb5kdc";

// A bound socket that keeps the loopback port from being handed to anyone
// else, yet lets the KDC (SO_REUSEADDR too) bind it; -1 when it is taken.
int ReservePort(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

KerberosRealm::KerberosRealm() : Peer("krb5kdc") {}

KerberosRealm::~KerberosRealm() { Release(); }

void KerberosRealm::Release() {
    if (reservation_ >= 0) close(reservation_);
    reservation_ = -1;
}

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
    // Making the database takes seconds under load; a port nobody holds
    // meanwhile can be given to another realm's KDC, which would listen
    // beside this one (see WaitReady).
    Release();
    reservation_ = ReservePort(port);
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

bool KerberosRealm::WaitReady(int port, pid_t pid) {
    bool ready = Peer::WaitReady(port, pid);
    Release();
    // krb5kdc binds with SO_REUSEPORT, so a second KDC on this port listens
    // too and gets some of the connections: every realm has the same user,
    // password and service, so a ticket from it looks right and only the
    // keytab's key tells it apart.
    if (ready && PortListenedOnByOtherGroup(port, pid)) {
        SetWhy("another KDC listens on port " + std::to_string(port));
        return false;
    }
    return ready;
}

}  // namespace twtest
