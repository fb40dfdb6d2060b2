// prtgcl copying as a user copies with it (a process per copy, a fresh
// configuration folder, password login) side by side with the console tools
// a user would compare it with: sftp, scp, lftp and rsync -e ssh on one sshd
// that forces one cipher and MAC for every client, curl and lftp on vsftpd
// (plain, explicit and implicit TLS). The tools take turns (A B C A B C ...), each
// copy is checked (SHA-256, diff -r) and removed, and each cell is the
// median of the rounds: wall MiB/s or files/s, client CPU (user + system of
// every process the tool starts), peak resident memory (the largest of
// them).
//
//   prtgcl_copy_bench [--mib=N] [--files=N] [--file-kib=N] [--rounds=N] [--cases=file,tree,ftp,sync]
//                     [--prtgcl=LABEL:PATH ...]        (1024, 2000, 64, 5, all, the built prtgcl)
//                     [--kept-config] [--tools=NAME,NAME...]
//
// --kept-config gives each build one configuration folder for all its
// copies, as a returning user has; without it every copy starts in a new one.
// --tools keeps only the tools of those names (as the tables print them),
// e.g. --tools="prtgcl 4 parallel,rsync -a". The trees of small files:
// --cases=tree --file-kib=4 --files=200 (2000, 20000, 200000).
//
// More than one --prtgcl puts several builds in the same rounds: before and
// after a change, measured under the same load. TW_BENCH_ROWS picks the
// cipher rows by the start of their label. A --prtgcl PATH may be a wrapper:
// peak_mappings.py, beside this file, shows where a cell's peak sits.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_harness.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"
#include "support/vsftpd_peer.h"

namespace {

struct Options {
    uint64_t mib = 1024;
    int files = 2000;
    int fileKib = 64;
    int folders = 20;
    int rounds = 5;
    std::string cases = "file,tree,ftp,sync";
    bool keptConfig = false;
    std::string tools;   // empty: every tool
    std::vector<std::pair<std::string, std::string>> prtgcl;   // label, path
};

// One way of making one copy: a fresh run each time, checked by `check`.
struct Tool {
    std::string name;
    std::function<bench::Sample()> run;
};

struct Cell {
    std::string name;
    std::vector<bench::Sample> samples;
};

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

bool Wanted(const Options& options, const char* what)
{
    return ("," + options.cases + ",").find(std::string(",") + what + ",") != std::string::npos;
}

void Remove(const std::string& path)
{
    twtest::RunProcess({"rm", "-rf", path});
}

void Own(const std::string& path, const struct passwd* account)
{
    twtest::RunProcess({"chown", "-R", std::to_string(account->pw_uid) + ":" + std::to_string(account->pw_gid),
                        path});
}

bool SameTree(const std::string& a, const std::string& b)
{
    return twtest::RunProcess({"diff", "-r", "-q", a, b}).exitCode == 0;
}

// The tree: `files` files of `kib` KiB spread over `folders` folders.
void MakeTree(const std::string& root, int files, int kib, int folders)
{
    mkdir(root.c_str(), 0755);
    std::string block(size_t(kib) * 1024, '\0');
    uint32_t x = 777;
    for (int f = 0; f < folders; f++) {
        std::string folder = root + "/d" + std::to_string(f);
        mkdir(folder.c_str(), 0755);
        for (int i = f; i < files; i += folders) {
            for (char& c : block) {
                x = x * 1103515245u + 12345u;
                c = char(x >> 16);
            }
            std::ofstream(folder + "/f" + std::to_string(i) + ".bin", std::ios::binary)
                .write(block.data(), std::streamsize(block.size()));
        }
    }
}

// Runs the tools --tools names in turn, `rounds` times; a copy that fails
// or differs makes its sample fail.
std::vector<Cell> Rounds(const Options& options, std::vector<Tool> tools)
{
    if (!options.tools.empty()) {
        std::vector<Tool> picked;
        for (Tool& tool : tools)
            if (("," + options.tools + ",").find("," + tool.name + ",") != std::string::npos)
                picked.push_back(std::move(tool));
        tools.swap(picked);
    }
    std::vector<Cell> cells;
    for (const Tool& tool : tools)
        cells.push_back(Cell{tool.name, {}});
    for (int r = 0; r < options.rounds; r++)
        for (size_t t = 0; t < tools.size(); t++) {
            bench::Sample s = tools[t].run();
            if (!s.ok)
                fprintf(stderr, "%s failed: %s%s\n", tools[t].name.c_str(), s.output.c_str(), s.errors.c_str());
            cells[t].samples.push_back(s);
        }
    return cells;
}

// A table of medians; `amount` is bytes (MiB/s) or files (files/s). The
// last column compares each tool's wall time with the first's.
void PrintCells(const std::string& title, const std::vector<Cell>& cells, double amount, bool files)
{
    printf("\n%s\n", title.c_str());
    printf("| tool | %s | wall s | client CPU s | peak RSS MiB | wall / first | failed |\n",
           files ? "files/s" : "MiB/s");
    printf("|---|---|---|---|---|---|---|\n");
    double first = 0;
    for (const Cell& cell : cells) {
        std::vector<bench::Sample> good;
        for (const bench::Sample& s : cell.samples)
            if (s.ok)
                good.push_back(s);
        size_t failed = cell.samples.size() - good.size();
        if (good.empty()) {
            printf("| %s | - | - | - | - | - | %zu |\n", cell.name.c_str(), failed);
            continue;
        }
        bench::Sample m = bench::MedianOf(good);
        if (first == 0)
            first = m.seconds;
        double rate = files ? amount / m.seconds : amount / (1024.0 * 1024.0) / m.seconds;
        printf("| %s | %.0f | %.2f | %.2f | %.1f | %.2f | %zu |\n", cell.name.c_str(), rate, m.seconds, m.cpuSeconds,
               double(m.peakRssKiB) / 1024.0, m.seconds / first, failed);
    }
    fflush(stdout);
}

class Bench {
public:
    explicit Bench(const Options& options) : m_options(options), m_work("prtgcl-copy") {}

    int Run();

private:
    bool StartSshd(const std::string& cipher, const std::string& mac);
    // A fresh configuration folder (and home) for a run of prtgcl; with a
    // parallel count, its Global.ini asks for that many transfers at once;
    // with channels, the default session gives each its own SFTP channel.
    std::string FreshConfig(int parallel, const twtest::VsftpdPeer* ftps = nullptr, bool channels = false);
    // With --kept-config, the folder of this build and kind of copy, made at its first use.
    std::string KeptConfig(const std::string& build, int parallel, const twtest::VsftpdPeer* ftps, bool channels);
    std::map<std::string, std::string> OpenSshEnv();
    std::vector<std::string> SshOptions();
    std::string SshCommand();
    // A copy of `local` in the server's folder as `name`, the account's own.
    std::string ServerCopy(const std::string& local, const std::string& name);
    // OpenSSH's sftp logged in by password, `command` on its standard input.
    bench::Sample Sftp(const std::string& command);
    // lftp logged in to the sshd by password, then `commands`.
    bench::Sample Lftp(const std::string& commands);
    bench::Sample Prtgcl(const std::string& path, std::vector<std::string> words, int parallel,
                         const twtest::VsftpdPeer* ftps = nullptr, bool channels = false);
    std::string SftpUrl(const std::string& path) const;
    // prtgcl's words for a copy over SSH: the password, the new host key accepted.
    std::vector<std::string> SshWords(const std::string& from, const std::string& to) const
    {
        return {"/Password", m_sshd->password(), "/AcceptHostKeys", from, to};
    }

    // Runs argv under descendants_reaper: CPU and peak memory are those of
    // every process the tool starts, also one whose parent ended first, and
    // none of this process's own (a forked child's peak starts at its
    // parent's, and exec keeps it).
    bench::Sample Measured(std::vector<std::string> argv, const std::map<std::string, std::string>& env = {},
                           const std::string& stdinFile = "");

    void FileRows(const std::string& label);
    void TreeRows(const std::string& label);
    void SyncRow(const std::string& label);
    void FtpRows(twtest::FtpsMode mode);

    // The sample fails when the copy at `copy` differs from `original`;
    // the copy is removed either way.
    bench::Sample Checked(bench::Sample s, const std::string& original, const std::string& copy, bool tree);

    Options m_options;
    twtest::TempDir m_work;
    std::unique_ptr<twtest::SshdPeer> m_sshd;
    struct passwd m_account {};
    std::string m_accountHome;
    std::string m_remote;    // the server's folder, the account's own
    std::string m_local;     // the client's folder
    std::string m_bigFile;   // local original
    std::string m_bigSha;
    std::string m_tree;      // local original
    int m_configs = 0;
    std::map<std::string, std::string> m_kept;   // KeptConfig's folders
};

bool Bench::StartSshd(const std::string& cipher, const std::string& mac)
{
    twtest::SshdOptions options;
    options.options = {"LogLevel=ERROR", "Ciphers=" + cipher, "MACs=" + mac};
    m_sshd = std::make_unique<twtest::SshdPeer>(options);
    if (!m_sshd->Start() || m_sshd->password().empty()) {
        fprintf(stderr, "sshd with a password user is needed (run as root): %s\n", m_sshd->why().c_str());
        return false;
    }
    return true;
}

std::string Bench::FreshConfig(int parallel, const twtest::VsftpdPeer* ftps, bool channels)
{
    std::string folder = m_work.File("cfg-" + std::to_string(++m_configs));
    Remove(folder);
    mkdir(folder.c_str(), 0700);
    mkdir((folder + "/home").c_str(), 0700);
    if (parallel > 1) {
        char value[16];
        snprintf(value, sizeof value, "%08x", parallel);
        std::ofstream(folder + "/Global.ini") << "D:\"Maximum Parallel Transfers\"=" << value << "\n";
    }
    if (channels) {
        mkdir((folder + "/Sessions").c_str(), 0700);
        std::ofstream(folder + "/Sessions/Default.ini") << "D:\"Use Multiple SFTP Channels\"=00000001\n";
    }
    std::string why;
    if (ftps && ftps->mode() != twtest::FtpsMode::kNone &&
        !ftps->MakeTrustedRoots(folder + "/TrustedRootCertificates", why))
        fprintf(stderr, "trusted roots: %s\n", why.c_str());
    return folder;
}

std::string Bench::KeptConfig(const std::string& build, int parallel, const twtest::VsftpdPeer* ftps, bool channels)
{
    std::string key = build + "|" + std::to_string(parallel) + (channels ? "c" : "") + "|" +
                      std::to_string(ftps ? int(ftps->mode()) : -1) + "|" + std::to_string(ftps ? ftps->port() : 0);
    auto found = m_kept.find(key);
    if (found != m_kept.end())
        return found->second;
    return m_kept[key] = FreshConfig(parallel, ftps, channels);
}

bench::Sample Bench::Measured(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
                              const std::string& stdinFile)
{
    const std::string usage = m_work.File("usage");
    unlink(usage.c_str());
    argv.insert(argv.begin(), {bench::SelfFolder() + "/descendants_reaper", usage});
    bench::Sample s = bench::Run(argv, env, stdinFile);
    double cpu = 0;
    long peak = 0;
    std::ifstream in(usage);
    if (in >> cpu >> peak) {
        s.cpuSeconds = cpu;
        s.peakRssKiB = peak;
    } else if (s.ok) {
        s.ok = false;
        s.errors += "descendants_reaper wrote no usage\n";
    }
    return s;
}

bench::Sample Bench::Prtgcl(const std::string& path, std::vector<std::string> words, int parallel,
                            const twtest::VsftpdPeer* ftps, bool channels)
{
    std::string config = m_options.keptConfig ? KeptConfig(path, parallel, ftps, channels)
                                              : FreshConfig(parallel, ftps, channels);
    // A new folder has no configuration passphrase, and nobody is there to create it.
    std::vector<std::string> argv = {path, "/F", config, "/NoConfigPassphrase", "/RetryCount", "0",
                                     "/Overwrite", "always"};
    argv.insert(argv.end(), words.begin(), words.end());
    bench::Sample s = Measured(argv, {{"HOME", config + "/home"}});
    if (!m_options.keptConfig)
        Remove(config);
    return s;
}

std::string Bench::SftpUrl(const std::string& path) const
{
    return "sftp://" + m_sshd->user() + "@127.0.0.1:" + std::to_string(m_sshd->port()) + path;
}

std::map<std::string, std::string> Bench::OpenSshEnv()
{
    std::string askpass = m_work.File("askpass");
    if (access(askpass.c_str(), X_OK) != 0)
        m_work.Write("askpass", "#!/bin/sh\ncat " + m_work.Write("password", m_sshd->password()) + "\n", 0700);
    std::string home = m_work.File("openssh-home");
    mkdir(home.c_str(), 0700);
    return {{"SSH_ASKPASS", askpass}, {"SSH_ASKPASS_REQUIRE", "force"}, {"DISPLAY", ":0"}, {"HOME", home}};
}

// The server forces the algorithms; these only make the login a password one.
std::vector<std::string> Bench::SshOptions()
{
    return {"-o", "PubkeyAuthentication=no", "-o", "PreferredAuthentications=password,keyboard-interactive",
            "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR"};
}

std::string Bench::SshCommand()
{
    std::string command = "ssh -p " + std::to_string(m_sshd->port());
    for (const std::string& word : SshOptions())
        command += " " + word;
    return command;
}

std::string Bench::ServerCopy(const std::string& local, const std::string& name)
{
    std::string copy = m_remote + "/" + name;
    twtest::RunProcess({"cp", "-a", local, copy});
    Own(copy, &m_account);
    return copy;
}

bench::Sample Bench::Sftp(const std::string& command)
{
    std::string commands = m_work.Write("sftp-commands", command + "\n");
    std::vector<std::string> argv = {"sftp", "-q", "-P", std::to_string(m_sshd->port())};
    for (const std::string& w : SshOptions())
        argv.push_back(w);
    argv.push_back(m_sshd->user() + "@127.0.0.1");
    return Measured(argv, OpenSshEnv(), commands);
}

bench::Sample Bench::Lftp(const std::string& commands)
{
    std::string script = "set sftp:connect-program \"ssh -a -x -o StrictHostKeyChecking=no "
                         "-o UserKnownHostsFile=/dev/null\"; set net:max-retries 1; open -u " +
                         m_sshd->user() + "," + m_sshd->password() + " sftp://127.0.0.1:" +
                         std::to_string(m_sshd->port()) + "; " + commands;
    return Measured({"lftp", "-c", script}, OpenSshEnv());
}

bench::Sample Bench::Checked(bench::Sample s, const std::string& original, const std::string& copy, bool tree)
{
    if (s.ok) {
        bool same = tree ? SameTree(original, copy) : bench::Sha256OfFile(copy) == m_bigSha;
        if (!same) {
            s.ok = false;
            s.errors += "the copy differs from " + original + "\n";
        }
    }
    Remove(copy);
    return s;
}

void Bench::FileRows(const std::string& label)
{
    const std::string remoteBig = ServerCopy(m_bigFile, "big.bin");
    const std::string login = m_sshd->user() + "@127.0.0.1";
    const std::string port = std::to_string(m_sshd->port());
    for (bool upload : {false, true}) {
        // Downloads land in the client's folder, uploads in the server's.
        const std::string source = upload ? m_bigFile : remoteBig;
        const std::string copy = upload ? m_remote + "/up.bin" : m_local + "/down.bin";
        auto checked = [this, source, copy](bench::Sample s) { return Checked(s, source, copy, false); };
        std::vector<Tool> tools;
        for (const auto& build : m_options.prtgcl)
            tools.push_back({build.first, [=] {
                                 return checked(Prtgcl(build.second, SshWords(upload ? source : SftpUrl(source),
                                                                              upload ? SftpUrl(copy) : copy),
                                                       1));
                             }});
        tools.push_back({"sftp", [=] {
                             return checked(Sftp(std::string(upload ? "put " : "get ") + source + " " + copy));
                         }});
        tools.push_back({"scp", [=] {
                             std::vector<std::string> argv = {"scp", "-q", "-P", port};
                             for (const std::string& w : SshOptions())
                                 argv.push_back(w);
                             argv.push_back(upload ? source : login + ":" + source);
                             argv.push_back(upload ? login + ":" + copy : copy);
                             return checked(Measured(argv, OpenSshEnv()));
                         }});
        tools.push_back({"lftp", [=] {
                             return checked(Lftp((upload ? "put " : "get ") + source + " -o " + copy));
                         }});
        tools.push_back({"rsync -e ssh", [=] {
                             return checked(Measured({"rsync", "-e", SshCommand(), upload ? source : login + ":" + source,
                                                        upload ? login + ":" + copy : copy},
                                                       OpenSshEnv()));
                         }});
        PrintCells("SFTP " + label + ", " + std::to_string(m_options.mib) + " MiB file, " +
                       (upload ? "upload" : "download"),
                   Rounds(m_options, tools), double(m_options.mib) * 1024 * 1024, false);
    }
    Remove(remoteBig);
}

void Bench::TreeRows(const std::string& label)
{
    const std::string remoteTree = ServerCopy(m_tree, "tree");
    const std::string login = m_sshd->user() + "@127.0.0.1";
    for (bool upload : {false, true}) {
        const std::string source = upload ? m_tree : remoteTree;
        // The tools copy the folder into `into`, which exists and is empty.
        const std::string into = upload ? m_remote + "/into" : m_local + "/into";
        const std::string copy = into + "/tree";
        auto fresh = [this, into, upload] {
            Remove(into);
            mkdir(into.c_str(), 0755);
            if (upload)
                Own(into, &m_account);
        };
        auto checked = [this, source, copy, into](bench::Sample s) {
            s = Checked(s, source, copy, true);
            Remove(into);
            return s;
        };
        std::vector<Tool> tools;
        // The last: 4 at once, each on an SFTP channel of its own.
        const std::vector<std::pair<int, bool>> ways = {{1, false}, {4, false}, {4, true}};
        for (const auto& build : m_options.prtgcl)
            for (const auto& way : ways)
                tools.push_back({build.first + (way.first > 1 ? " 4 parallel" : " 1") + (way.second ? " channels" : ""),
                                 [=] {
                                     fresh();
                                     return checked(Prtgcl(build.second,
                                                           SshWords(upload ? source : SftpUrl(source),
                                                                    upload ? SftpUrl(into + "/") : into + "/"),
                                                           way.first, nullptr, way.second));
                                 }});
        tools.push_back({"sftp -r", [=] {
                             fresh();
                             return checked(Sftp(std::string(upload ? "put -r " : "get -r ") + source + " " + copy));
                         }});
        tools.push_back({"lftp mirror -P4", [=] {
                             fresh();
                             return checked(
                                 Lftp(std::string("mirror ") + (upload ? "-R " : "") + "--parallel=4 " + source + " " + copy));
                         }});
        tools.push_back({"rsync -a", [=] {
                             fresh();
                             return checked(Measured({"rsync", "-a", "-e", SshCommand(),
                                                        upload ? source : login + ":" + source,
                                                        upload ? login + ":" + into + "/" : into + "/"},
                                                       OpenSshEnv()));
                         }});
        PrintCells("SFTP " + label + ", " + std::to_string(m_options.files) + " files of " +
                       std::to_string(m_options.fileKib) + " KiB in " +
                       std::to_string(m_options.folders) + " folders, " + (upload ? "upload" : "download"),
                   Rounds(m_options, tools), double(m_options.files), true);
    }
    Remove(remoteTree);
}

// Nothing to do: the server's copy of the tree is the local one.
void Bench::SyncRow(const std::string& label)
{
    const std::string remoteTree = ServerCopy(m_tree, "synced");
    const std::string login = m_sshd->user() + "@127.0.0.1";
    auto unchanged = [this, remoteTree](bench::Sample s) {
        if (s.ok && !SameTree(m_tree, remoteTree)) {
            s.ok = false;
            s.errors += "the synchronized tree changed\n";
        }
        return s;
    };
    std::vector<Tool> tools;
    for (const auto& build : m_options.prtgcl)
        tools.push_back({build.first, [=] {
                             std::string config = FreshConfig(1);
                             std::string session = config + "/Sessions/Bench.ini";
                             mkdir((config + "/Sessions").c_str(), 0700);
                             char text[16];
                             snprintf(text, sizeof text, "%08x", m_sshd->port());
                             std::ofstream(session) << "S:\"Transfer Protocol Name\"=SFTP\nS:\"Hostname\"=127.0.0.1\n"
                                                    << "S:\"Username\"=" << m_sshd->user() << "\nD:\"[SSH2] Port\"="
                                                    << text << "\n";
                             bench::Sample s = Measured({build.second, "/F", config, "/NoConfigPassphrase",
                                                         "/RetryCount", "0", "/Password", m_sshd->password(),
                                                         "/AcceptHostKeys", "/QuickSync", m_tree, "Bench",
                                                         remoteTree, "upload"},
                                                        {{"HOME", config + "/home"}});
                             Remove(config);
                             return unchanged(s);
                         }});
    tools.push_back({"rsync -a --dry-run", [=] {
                         return unchanged(Measured(
                             {"rsync", "-a", "--dry-run", "-e", SshCommand(), m_tree + "/", login + ":" + remoteTree + "/"},
                             OpenSshEnv()));
                     }});
    tools.push_back({"lftp mirror -R", [=] {
                         return unchanged(Lftp("mirror -R " + m_tree + " " + remoteTree));
                     }});
    PrintCells("SFTP " + label + ", no-change synchronize of the tree (seconds in the wall column)",
               Rounds(m_options, tools), double(m_options.files), true);
    Remove(remoteTree);
}

void Bench::FtpRows(twtest::FtpsMode mode)
{
    twtest::VsftpdPeer vsftpd(mode);
    if (!vsftpd.Start()) {
        fprintf(stderr, "vsftpd could not start: %s\n", vsftpd.why().c_str());
        return;
    }
    struct passwd* ftpAccount = getpwnam(vsftpd.user().c_str());
    // The server's files sit beside the client's, under TMPDIR (a tmpfs, as
    // the bench is meant to be run). In a home folder on a disk, vsftpd's
    // write-back, and the flush its close starts on every file it truncated
    // for a STOR, set the pace of each upload whichever tool sends it.
    std::string folder = m_work.File("ftp-server");
    mkdir(folder.c_str(), 0755);
    std::string remoteBig = folder + "/big.bin";
    twtest::RunProcess({"cp", m_bigFile, remoteBig});
    if (ftpAccount)
        Own(folder, ftpAccount);
    bool tls = mode != twtest::FtpsMode::kNone;
    bool implicit = mode == twtest::FtpsMode::kImplicit;
    const std::string port = std::to_string(vsftpd.port());
    const std::string scheme = implicit ? "ftps" : tls ? "ftpes" : "ftp";
    for (bool upload : {false, true}) {
        const std::string source = upload ? m_bigFile : remoteBig;
        const std::string copy = upload ? folder + "/up.bin" : m_local + "/down.bin";
        auto checked = [this, source, copy](bench::Sample s) { return Checked(s, source, copy, false); };
        std::vector<Tool> tools;
        for (const auto& build : m_options.prtgcl)
            tools.push_back({build.first, [=, &vsftpd] {
                                 std::string url = scheme + "://" + vsftpd.user() + "@127.0.0.1:" + port +
                                                   (upload ? copy : source);
                                 std::vector<std::string> words = {"/Password", vsftpd.password()};
                                 words.push_back(upload ? source : url);
                                 words.push_back(upload ? url : copy);
                                 return checked(Prtgcl(build.second, words, 1, &vsftpd));
                             }});
        tools.push_back({"curl", [=, &vsftpd] {
                             std::vector<std::string> argv = {"curl", "-s", "-S", "--user",
                                                              vsftpd.user() + ":" + vsftpd.password()};
                             if (tls)
                                 argv.insert(argv.end(), {"--ssl-reqd", "--cacert", vsftpd.certPath()});
                             // The doubled slash: a path from the root, not from the login folder.
                             std::string url = std::string(implicit ? "ftps" : "ftp") + "://127.0.0.1:" + port +
                                               "/" + (upload ? copy : source);
                             if (upload)
                                 argv.insert(argv.end(), {"-T", source, url});
                             else
                                 argv.insert(argv.end(), {"-o", copy, url});
                             return checked(Measured(argv));
                         }});
        tools.push_back({"lftp", [=, &vsftpd] {
                             std::string script = std::string("set net:max-retries 1; ") +
                                                  (tls ? "set ftp:ssl-force yes; set ssl:ca-file " + vsftpd.certPath() +
                                                             "; "
                                                       : "set ftp:ssl-allow no; ") +
                                                  "open -u " + vsftpd.user() + "," + vsftpd.password() + " " +
                                                  (implicit ? "ftps" : "ftp") + "://127.0.0.1:" + port + "; " +
                                                  (upload ? "put " : "get ") +
                                                  source + " -o " + copy;
                             return checked(Measured({"lftp", "-c", script}));
                         }});
        PrintCells(std::string("FTP") + (implicit ? " implicit TLS" : tls ? " explicit TLS" : "") + ", " +
                       std::to_string(m_options.mib) +
                       " MiB file, " + (upload ? "upload" : "download"),
                   Rounds(m_options, tools), double(m_options.mib) * 1024 * 1024, false);
    }
    Remove(folder);
}

int Bench::Run()
{
    printf("load average at the start: %s\n", LoadAverage().c_str());
    m_local = m_work.File("local");
    mkdir(m_local.c_str(), 0755);
    m_bigFile = m_work.File("big.bin");
    {
        // Random-looking data: nothing on the way compresses it.
        std::ofstream out(m_bigFile, std::ios::binary);
        std::string block(1024 * 1024, '\0');
        uint32_t x = 12345;
        for (uint64_t i = 0; i < m_options.mib; i++) {
            for (char& c : block) {
                x = x * 1103515245u + 12345u;
                c = char(x >> 16);
            }
            out.write(block.data(), std::streamsize(block.size()));
        }
    }
    chmod(m_bigFile.c_str(), 0644);
    chmod(m_work.path().c_str(), 0755);
    m_bigSha = bench::Sha256OfFile(m_bigFile);
    m_tree = m_work.File("tree");
    MakeTree(m_tree, m_options.files, m_options.fileKib, m_options.folders);

    struct Row {
        std::string label, cipher, mac;
    };
    std::vector<Row> rows = {{"aes128-ctr hmac-sha2-256", "aes128-ctr", "hmac-sha2-256"},
                             {"aes256-ctr hmac-sha2-512", "aes256-ctr", "hmac-sha2-512"}};
    const char* only = getenv("TW_BENCH_ROWS");
    bool ssh = Wanted(m_options, "file") || Wanted(m_options, "tree") || Wanted(m_options, "sync");
    for (const Row& row : rows) {
        if (!ssh || (only && *only && row.label.compare(0, strlen(only), only) != 0))
            continue;
        if (!StartSshd(row.cipher, row.mac))
            return 1;
        struct passwd* account = getpwnam(m_sshd->user().c_str());
        if (account == nullptr)
            return 1;
        m_account = *account;
        m_remote = std::string(account->pw_dir) + "/prtgcl-copy-" + std::to_string(getpid());
        mkdir(m_remote.c_str(), 0755);
        Own(m_remote, &m_account);
        if (Wanted(m_options, "file"))
            FileRows(row.label);
        if (Wanted(m_options, "tree"))
            TreeRows(row.label);
        if (Wanted(m_options, "sync"))
            SyncRow(row.label);
        Remove(m_remote);
        m_sshd.reset();
    }
    if (Wanted(m_options, "ftp")) {
        FtpRows(twtest::FtpsMode::kNone);
        FtpRows(twtest::FtpsMode::kExplicit);
        FtpRows(twtest::FtpsMode::kImplicit);
    }
    printf("\nload average at the end: %s\n", LoadAverage().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        auto value = [&word](const char* name) {
            size_t n = strlen(name);
            return word.compare(0, n, name) == 0 ? word.substr(n) : std::string();
        };
        if (!value("--mib=").empty())
            options.mib = std::stoull(value("--mib="));
        else if (!value("--files=").empty())
            options.files = std::stoi(value("--files="));
        else if (!value("--file-kib=").empty())
            options.fileKib = std::max(1, std::stoi(value("--file-kib=")));
        else if (!value("--rounds=").empty())
            options.rounds = std::stoi(value("--rounds="));
        else if (!value("--cases=").empty())
            options.cases = value("--cases=");
        else if (word == "--kept-config")
            options.keptConfig = true;
        else if (!value("--tools=").empty())
            options.tools = value("--tools=");
        else if (!value("--prtgcl=").empty()) {
            std::string spec = value("--prtgcl=");
            size_t colon = spec.find(':');
            if (colon == std::string::npos)
                options.prtgcl.push_back({"prtgcl", spec});
            else
                options.prtgcl.push_back({spec.substr(0, colon), spec.substr(colon + 1)});
        } else {
            fprintf(stderr, "usage: %s [--mib=N] [--files=N] [--file-kib=N] [--rounds=N] [--cases=file,tree,ftp,sync] "
                            "[--prtgcl=LABEL:PATH ...] [--kept-config] [--tools=NAME,...]\n",
                    argv[0]);
            return 2;
        }
    }
    if (options.prtgcl.empty())
        options.prtgcl.push_back({"prtgcl", bench::SelfFolder() + "/../prtgcl/prtgcl"});
    for (const auto& build : options.prtgcl)
        if (access(build.second.c_str(), X_OK) != 0) {
            fprintf(stderr, "%s is not built\n", build.second.c_str());
            return 1;
        }
    if (access((bench::SelfFolder() + "/descendants_reaper").c_str(), X_OK) != 0) {
        fprintf(stderr, "descendants_reaper is not built beside %s\n", argv[0]);
        return 1;
    }
    for (const char* tool : {"sftp", "scp", "lftp", "rsync", "curl"})
        if (!twtest::HaveProgram(tool)) {
            fprintf(stderr, "%s is needed (scripts/setup installs it)\n", tool);
            return 1;
        }
    return Bench(options).Run();
}
