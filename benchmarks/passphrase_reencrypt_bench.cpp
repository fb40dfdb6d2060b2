// A change of the configuration passphrase over a large configuration:
// every session's two secrets and every firewall's password move from one
// passphrase to another, once in a folder on tmpfs and once on the disk.
//
//   passphrase_reencrypt_bench [sessions] [firewalls]     (default 2000, 100)
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/ini_backend.h"
#include "config/model/config_passphrase.h"
#include "config/model/firewall_config.h"
#include "config/model/passphrase_walk.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "model/test_protocols.h"
#include "support/temp_dir.h"

namespace {

void Fill(VProfileKey& root, int sessions, int firewalls)
{
    // Comes before any encryption below, which uses the passphrase in force, and has to be the
    // same text Run later passes as the old one. It also sets the passphrase back for the second
    // Run, after the first has moved its secrets to the new one.
    SetConfigPassphrase(L"old passphrase");
    SessionDatabase database(root);
    for (int i = 0; i < sessions; ++i) {
        VUnknownPointer<SessionConfig> session(new SessionConfig());
        // Spreads the sessions over 20 groups: number 45 becomes "Group5/host45".
        session->SetSessionPath(("Group" + std::to_string(i % 20) + "/host" + std::to_string(i)).c_str());
        session->SetTransferProtocolName("FTP");
        EncryptWithConfigPassphrase(session->m_scpShellPassword, "saved password");
        EncryptWithConfigPassphrase(session->m_pgpUpload, "gpg --sign --batch");
        database.SaveSession(*session);
    }
    for (int i = 0; i < firewalls; ++i) {
        VUnknownPointer<FirewallConfig> firewall(new FirewallConfig(("proxy" + std::to_string(i)).c_str()));
        firewall->SetType("SOCKSv5_USERPASS");
        firewall->SetStoredPassword("firewall secret");
        SaveFirewall(root, *firewall, true);
    }
}

void Run(const char* where, const std::string& base, int sessions, int firewalls)
{
    twtest::TempDir dir(base.c_str());
    const std::string folder = dir.File("cfg");
    // The empty name comes first and makes the folder itself; mkdir creates one level only, so the
    // other two would fail without it.
    for (const char* sub : {"", "/Sessions", "/Firewalls"})
        mkdir((folder + sub).c_str(), 0700);
    VIniFileStoreFactory factory(VString(folder.c_str()), VString(""));
    {
        VProfileStore store(&factory);
        Fill(*store.GetRootKey(), sessions, firewalls);
    }
    auto start = std::chrono::steady_clock::now();
    ReencryptReport report;
    {
        // A new store, opened and closed inside the timed span; the one that filled the folder is
        // gone before the clock starts.
        VProfileStore store(&factory);
        ReencryptAllSecrets(*store.GetRootKey(), L"old passphrase", L"new passphrase", &report);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Counts sessions and firewalls, not secrets: the default run has 2100 entries but 4100
    // secrets, as each session holds two. 2100 entries in 3 s print as 700 entries/s.
    int entries = report.sessions + report.firewalls;
    printf("%-6s %d sessions, %d firewalls: %.2f s, %.0f entries/s (%d left under the old passphrase)\n", where,
           report.sessions, report.firewalls, seconds, entries / seconds, report.notReencrypted.GetSize());
}

}  // namespace

int main(int argc, char** argv)
{
    int sessions = argc > 1 ? atoi(argv[1]) : 2000;
    int firewalls = argc > 2 ? atoi(argv[2]) : 100;
    twtest::RegisterFileClientProtocols();
    // TempDir folders live under TMPDIR.
    setenv("TMPDIR", "/dev/shm", 1);
    Run("tmpfs", "bench", sessions, firewalls);
    setenv("TMPDIR", "/var/tmp", 1);
    Run("disk", "bench", sessions, firewalls);
    return 0;
}
