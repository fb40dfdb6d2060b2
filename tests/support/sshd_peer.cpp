/*
 * Prepares an sshd for the Peer base class: Prepare gathers keys, a login account and a
 * configuration in the peer's folder, then fills in the command line to launch. Host and client
 * keys come from a cache shared by the whole process, while the account and its password are
 * shared by the machine under a file lock. Once the server runs, LogContains follows its log and
 * SessionProcesses walks its process tree.
 */
#include "support/sshd_peer.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <random>

#include "support/process.h"

namespace twtest {
namespace {

const char kSshd[] = "/usr/sbin/sshd";
const char kTestUser[] = "twtest";
// Shared by every test process on this machine, so concurrent tests agree on
// the account's password.
const char kStateDir[] = "/var/tmp/tarnwick-tests";

// Host and client keys take a while to generate; one set serves the process.
const TempDir& KeyCache() {
    static TempDir dir("tw-sshkeys");
    return dir;
}

bool EnsureKey(const std::string& type, const std::string& path, std::string& why) {
    static std::mutex lock;
    // Held over both the check and ssh-keygen, so two threads asking for the same path cannot both
    // generate it. A readable file counts as the finished key, whatever its type, so each type
    // needs a path of its own.
    std::lock_guard<std::mutex> guard(lock);
    if (access(path.c_str(), R_OK) == 0) return true;
    std::vector<std::string> argv{"ssh-keygen", "-q", "-t", type, "-N", "", "-C", "tw-test", "-f", path};
    if (type == "rsa") { argv.push_back("-b"); argv.push_back("2048"); }
    ProcessResult r = RunProcess(argv);
    if (r.exitCode != 0) {
        why = "ssh-keygen -t " + type + " failed: " + r.errors;
        return false;
    }
    return true;
}

std::string RandomPassword() {
    std::random_device rd;
    // Leaves out l, I, O, 0 and 1, which are easily confused, and has no colon or newline, which
    // would break the "user:password" line given to chpasswd. sizeof counts the closing NUL, hence
    // the minus one: 57 characters, indexes 0 to 56.
    const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string s;
    for (int i = 0; i < 20; ++i) s += alphabet[rd() % (sizeof alphabet - 1)];
    return s;
}

// Creates the test account once per machine and returns its password, kept
// in a root-only file so that parallel test processes share it.
bool EnsureTestUser(std::string& password, std::string& why) {
    mkdir(kStateDir, 0700);
    std::string lockPath = std::string(kStateDir) + "/lock";
    int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) { why = "cannot open " + lockPath; return false; }
    // Waits for any other test process in here. Without the lock two of them could both find no
    // account, or each set a different password and leave one holding a stale one.
    flock(lockFd, LOCK_EX);
    std::string passFile = std::string(kStateDir) + "/" + kTestUser + ".password";
    bool ok = true;
    bool exists = RunProcess({"id", "-u", kTestUser}).exitCode == 0;
    password = ReadFileContents(passFile);
    if (!exists) {
        ProcessResult r = RunProcess({"useradd", "-m", "-s", "/bin/sh", kTestUser});
        if (r.exitCode != 0) { why = "useradd failed: " + r.errors; ok = false; }
    }
    // An account with a stored password is left as it is. A new account gets a new password even
    // if an old file remains, and so does an existing account whose file is missing or empty. The
    // file is written after chpasswd succeeds, so a refused password is not stored.
    if (ok && (!exists || password.empty())) {
        password = RandomPassword();
        ProcessResult r = RunProcess({"chpasswd"}, std::string(kTestUser) + ":" + password + "\n");
        if (r.exitCode != 0) {
            why = "chpasswd failed: " + r.errors;
            ok = false;
        } else {
            int fd = open(passFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0) {
                ssize_t w = write(fd, password.data(), password.size());
                (void)w;
                close(fd);
            }
        }
    }
    flock(lockFd, LOCK_UN);
    close(lockFd);
    return ok;
}

}  // namespace

bool EnsureTestUser(std::string& user, std::string& password, std::string& why) {
    user = kTestUser;
    return EnsureTestUser(password, why);
}

std::string ScriptedSftpServerCommand(const std::string& options)
{
    const char* source = getenv("TW_SOURCE_DIR");
    return "/usr/bin/python3 " + std::string(source ? source : ".") + "/tests/filesystems/scripted_sftp_server.py " +
           options;
}

SshdPeer::SshdPeer(SshdOptions options) : Peer("sshd"), options_(std::move(options)) {}

std::string SshdPeer::clientPublicKey() const { return ReadFileContents(clientKey_ + ".pub"); }

std::string SshdPeer::hostPublicKey(const std::string& type) const {
    return ReadFileContents(KeyCache().File("host_" + options_.hostKeySet + type + ".pub"));
}

bool SshdPeer::LogContains(const std::string& text) const {
    // sshd's session processes write their lines a moment after the client
    // has seen the connection end, so give them time before saying no.
    for (int i = 0; i < 500; ++i) {
        if (Log().find(text) != std::string::npos) return true;
        usleep(20000);
    }
    return false;
}

// Visits every descendant with a stack, pushing a process's children before looking at its title,
// so sessions below a process with another title are still found. An empty title, as of a zombie,
// does not match.
std::vector<pid_t> SshdPeer::SessionProcesses() const {
    std::vector<pid_t> serving, walk = ChildProcesses(pid());
    while (!walk.empty()) {
        pid_t each = walk.back();
        walk.pop_back();
        for (pid_t child : ChildProcesses(each)) walk.push_back(child);
        std::string title = ReadFileContents("/proc/" + std::to_string(each) + "/cmdline");
        if (title.compare(0, 6, "sshd: ") == 0) serving.push_back(each);
    }
    return serving;
}

bool SshdPeer::Prepare(int port, Launch& launch) {
    if (access(kSshd, X_OK) != 0) {
        SetWhy(std::string(kSshd) + " is not installed (scripts/setup installs openssh-server)");
        return false;
    }
    if (geteuid() != 0) {
        SetWhy("sshd needs to run as root here");
        return false;
    }
    // An sshd built to use this folder for privilege separation will not start without it. If it
    // already exists mkdir fails, which does no harm.
    mkdir("/run/sshd", 0755);

    std::string why;
    std::string config;
    config += "Port " + std::to_string(port) + "\n";
    config += "ListenAddress 127.0.0.1\n";
    for (const auto& type : options_.hostKeyTypes) {
        // hostPublicKey builds the same name, so the two must change together. The unnamed set
        // gives "host_rsa" for rsa; a set called "b-" gives "host_b-rsa".
        std::string key = KeyCache().File("host_" + options_.hostKeySet + type);
        if (!EnsureKey(type, key, why)) { SetWhy(why); return false; }
        config += "HostKey " + key + "\n";
    }
    // Must be set before authorized_keys is written below, because clientPublicKey reads the file
    // next to this path.
    clientKey_ = KeyCache().File("client_ed25519");
    if (!EnsureKey("ed25519", clientKey_, why)) { SetWhy(why); return false; }
    if (!EnsureTestUser(password_, why)) { SetWhy(why); return false; }
    user_ = kTestUser;

    // sshd reads authorized_keys as the logged-in user.
    chmod(dir().path().c_str(), 0711);
    dir().Write("authorized_keys", clientPublicKey(), 0644);

    config += "PidFile " + dir().File("sshd.pid") + "\n";
    config += "AuthorizedKeysFile " + dir().File("authorized_keys") + "\n";
    config += "PermitRootLogin yes\n";
    config += "PasswordAuthentication yes\n";
    config += "KbdInteractiveAuthentication yes\n";
    config += "UsePAM yes\n";
    // authorized_keys lies in the peer's folder and not in the user's home, so sshd's checks on
    // the modes of the file and the folders above it are turned off.
    config += "StrictModes no\n";
    auto inDir = [this](std::string command) {
        // Each search starts again from the front until no "{dir}" is left, so the folder's own
        // path must not contain that text.
        for (size_t at; (at = command.find("{dir}")) != std::string::npos;)
            command.replace(at, 5, dir().path());
        return command;
    };
    for (const auto& script : options_.scripts)
        dir().Write(script.first, script.second, 0755);
    bool ownSftp = false;
    for (const auto& subsystem : options_.subsystems) {
        if (!subsystem.second.empty())
            config += "Subsystem " + subsystem.first + " " + inDir(subsystem.second) + "\n";
        // Set even when the command is empty: the entry {"sftp", ""} writes no Subsystem line and
        // also keeps the built-in server out.
        ownSftp = ownSftp || subsystem.first == "sftp";
    }
    if (!ownSftp)
        config += "Subsystem sftp internal-sftp\n";
    if (!options_.banner.empty())
        config += "Banner " + dir().Write("banner", options_.banner, 0644) + "\n";
    if (!options_.forceCommand.empty())
        config += "ForceCommand " + inDir(options_.forceCommand) + "\n";
    config += "LogLevel DEBUG3\n";
    // These come last, so a Match block among them cannot swallow the settings above. For most
    // keywords sshd keeps the first value it meets, so a line here adds a setting but does not
    // replace one already written.
    for (const auto& line : options_.configLines) config += line + "\n";
    std::string configPath = dir().Write("sshd_config", config);

    launch.argv = {kSshd, "-D", "-f", configPath, "-E", logPath()};
    if (!options_.pamAuth.empty()) {
        if (access("/usr/bin/unshare", X_OK) != 0) {
            SetWhy("unshare is not installed (util-linux)");
            return false;
        }
        std::string stack;
        // The entry "required pam_permit.so" becomes "auth required pam_permit.so". The file is
        // named sshd because PAM looks up a stack by service name.
        for (const auto& line : options_.pamAuth) stack += "auth " + inDir(line) + "\n";
        stack += "account required pam_permit.so\nsession required pam_permit.so\npassword required pam_deny.so\n";
        mkdir(dir().File("pam.d").c_str(), 0755);
        dir().Write("pam.d/sshd", stack, 0644);
        // The bind is the namespace's alone, and ends with sshd.
        std::vector<std::string> wrapped = {"unshare", "-m", "--propagation", "private", "sh", "-c",
                                            "mount --bind \"$0\" /etc/pam.d && exec \"$@\"", dir().File("pam.d")};
        // After the script, sh takes the pam.d folder as $0 and the sshd command line as "$@". The
        // exec makes sshd replace the shell, so the launched process becomes the server itself.
        wrapped.insert(wrapped.end(), launch.argv.begin(), launch.argv.end());
        launch.argv = wrapped;
    }
    launch.env = options_.env;
    // Appended last, so they reach sshd with or without the wrapper. Options from the command line
    // are taken before the file is read and therefore win over it.
    for (const auto& o : options_.options) {
        launch.argv.push_back("-o");
        launch.argv.push_back(o);
    }
    return true;
}

}  // namespace twtest
