/*
 * Prepares a pure-ftpd launch from Debian packages unpacked into a temporary folder. Prepare
 * unpacks them, makes sure of a local account, creates the root folder, builds a user database
 * with pure-pw and then fills in the command line. When the packages, the account or the database
 * fail, it leaves a reason through SetWhy and returns false. MakeFile relies on the folder and
 * account that Prepare sets up, so it comes after it.
 */
#include "support/pure_ftpd_peer.h"

#include <glob.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include "support/process.h"
#include "support/sshd_peer.h"

namespace twtest {
namespace {

// The packages unpacked once per test process.
bool UnpackedRoot(std::string& root, std::string& why) {
    // The statics are shared by the peers of one process, and the lock keeps two threads from
    // unpacking at once. done is set only when both packages are out, so a failed attempt is
    // repeated by the next call.
    static std::mutex lock;
    static TempDir unpacked("tw-pureftpd");
    static bool done = false;
    std::lock_guard<std::mutex> guard(lock);
    root = unpacked.path();
    if (done)
        return true;
    for (const char* package : {"pure-ftpd_", "pure-ftpd-common_"}) {
        std::string pattern = PeerPackageCache() + "/" + package + "*.deb";
        glob_t found{};
        bool have = glob(pattern.c_str(), 0, nullptr, &found) == 0 && found.gl_pathc > 0;
        std::string deb = have ? found.gl_pathv[0] : "";
        globfree(&found);
        if (!have) {
            why = "no " + pattern + " (scripts/setup downloads it)";
            return false;
        }
        ProcessResult unpack = RunProcess({"dpkg", "-x", deb, root});
        if (unpack.exitCode != 0) {
            why = "dpkg -x " + deb + " failed: " + unpack.errors;
            return false;
        }
    }
    done = true;
    return true;
}

}  // namespace

// A variable set to the empty string counts as unset.
std::string PeerPackageCache() {
    const char* set = getenv("TW_PEER_PACKAGES");
    return set && *set ? set : "/var/cache/tarnwick-peers";
}

PureFtpdPeer::PureFtpdPeer() : Peer("pure-ftpd") {}

// The file is created as the test's own user, then handed to account_, which the virtual user is
// mapped to.
std::string PureFtpdPeer::MakeFile(const std::string& name, const std::string& data) const {
    std::string path = root() + "/" + name;
    std::ofstream(path) << data;
    if (struct passwd* entry = getpwnam(account_.c_str()))
        chown(path.c_str(), entry->pw_uid, entry->pw_gid);
    return path;
}

bool PureFtpdPeer::Prepare(int port, Launch& launch) {
    std::string unpacked, why;
    if (!UnpackedRoot(unpacked, why)) {
        SetWhy(why);
        return false;
    }
    std::string accountPassword;
    if (!EnsureTestUser(account_, accountPassword, why)) {
        SetWhy("no local test account to own the virtual user's files: " + why);
        return false;
    }
    struct passwd* entry = getpwnam(account_.c_str());
    if (entry == nullptr) {
        SetWhy("no account " + account_);
        return false;
    }
    // The server works in the folder as the account: it must reach it.
    chmod(dir().path().c_str(), 0711);
    mkdir(root().c_str(), 0755);
    chown(root().c_str(), entry->pw_uid, entry->pw_gid);
    password_ = "locked-secret";
    std::map<std::string, std::string> files = {{"PURE_PASSWDFILE", dir().File("pureftpd.passwd")},
                                                {"PURE_DBFILE", dir().File("pureftpd.pdb")}};
    // A retry on another port starts the user database afresh.
    unlink(files["PURE_PASSWDFILE"].c_str());
    unlink(files["PURE_DBFILE"].c_str());
    // pure-pw asks for the password twice, hence the two input lines. -m also rebuilds the
    // database that the server reads, and the PURE_ variables place both files in this peer's
    // folder.
    ProcessResult added = RunProcess({unpacked + "/usr/bin/pure-pw", "useradd", user_, "-u", account_, "-d", root(),
                                      "-m"},
                                     password_ + "\n" + password_ + "\n", files);
    if (added.exitCode != 0) {
        SetWhy("pure-pw useradd failed: " + added.output + added.errors);
        return false;
    }
    // In the foreground; -E: logins of users only, -H: no name lookups.
    launch.argv = {unpacked + "/usr/sbin/pure-ftpd", "-S", "127.0.0.1," + std::to_string(port), "-4", "-H", "-E",
                   "-l", "puredb:" + files["PURE_DBFILE"], "-g", dir().File("pureftpd.pid")};
    return true;
}

}  // namespace twtest
