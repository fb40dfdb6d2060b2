// The bandwidth limit as a user sets it: prtgcl copies one file with
// "Bandwidth Limit" in its Global.ini, down and up, over SFTP to sshd and
// FTP to vsftpd, and the table shows the rate set against the rate the
// copy reached: its wall time less that of the same copy of an empty file
// (start-up and login). Each copy is checked.
//
//   bandwidth_limit_bench [--limit=KB/s] [--seconds=N]       (3000, 4)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_harness.h"
#include "support/config_without_passphrase.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"
#include "support/vsftpd_peer.h"

namespace {

std::string Hex8(unsigned value)
{
    char text[16];
    snprintf(text, sizeof text, "%08X", value);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned limit = 3000;
    unsigned seconds = 4;
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], "--limit=", 8) == 0)
            limit = unsigned(atoi(argv[i] + 8));
        else if (strncmp(argv[i], "--seconds=", 10) == 0)
            seconds = unsigned(atoi(argv[i] + 10));
    }
    const std::string prtgcl = bench::SelfFolder() + "/../prtgcl/prtgcl";
    twtest::TempDir work("bandwidth-bench");
    twtest::SshdPeer sshd;
    twtest::VsftpdPeer vsftpd;
    if (!sshd.Start() || !vsftpd.Start()) {
        fprintf(stderr, "the servers did not start: %s %s\n", sshd.why().c_str(), vsftpd.why().c_str());
        return 2;
    }
    // A file that takes about `seconds` at the limit.
    const uint64_t bytes = uint64_t(limit) * 1024 * seconds;
    const std::string original = work.File("original.bin");
    if (twtest::RunProcess({"sh", "-c", "head -c " + std::to_string(bytes) + " /dev/urandom > " + original})
            .exitCode != 0)
        return 2;
    chmod(original.c_str(), 0644);

    struct Row {
        const char* label;
        bool ftp;
        bool upload;
    };
    const Row rows[] = {{"SFTP download", false, false}, {"SFTP upload", false, true},
                        {"FTP download", true, false},   {"FTP upload", true, true}};
    printf("Bandwidth limit %u KB/s (KiB), a %.1f MiB file\n", limit, double(bytes) / 1048576);
    printf("%-16s %12s %12s %8s\n", "copy", "set KiB/s", "got KiB/s", "share");
    bool allOk = true;
    for (const Row& row : rows) {
        std::string user = row.ftp ? vsftpd.user() : sshd.user();
        std::string password = row.ftp ? vsftpd.password() : sshd.password();
        std::string home = row.ftp ? vsftpd.home() : "/home/" + user;
        std::string remote = home + "/bandwidth-bench-" + std::to_string(getpid()) + ".bin";
        if (!row.upload) {
            twtest::RunProcess({"cp", original, remote});
            twtest::RunProcess({"chown", user, remote});
        }
        std::string url = std::string(row.ftp ? "ftp" : "sftp") + "://" + user + "@127.0.0.1:" +
                          std::to_string(row.ftp ? vsftpd.port() : sshd.port()) + remote;
        std::string config = work.File(std::string("config-") + (row.ftp ? "ftp" : "sftp") + (row.upload ? "-up" : ""));
        mkdir(config.c_str(), 0700);
        work.Write(config.substr(work.path().size() + 1) + "/Global.ini",
                   "D:\"Bandwidth Limit\"=" + Hex8(limit) + "\n");
        twtest::SettleWithoutPassphrase(config);
        std::string local = work.File("copy.bin");
        remove(local.c_str());
        // A copy between the local file and the remote URL, either way.
        auto copyOf = [&](const std::string& file, const std::string& remoteUrl) {
            std::vector<std::string> words = {prtgcl,      "/F",      config,      "/RetryCount", "0",
                                              "/Overwrite", "always", "/Password", password,      "/AcceptHostKeys"};
            words.push_back(row.upload ? file : remoteUrl);
            words.push_back(row.upload ? remoteUrl : local);
            return bench::Run(words, {{"HOME", config}});
        };
        // The same copy of an empty file: what start-up and login take.
        const std::string empty = work.Write("empty.bin", "", 0644);
        const std::string emptyRemote = remote + ".empty";
        if (!row.upload) {
            twtest::RunProcess({"cp", empty, emptyRemote});
            twtest::RunProcess({"chown", user, emptyRemote});
        }
        bench::Sample base = copyOf(empty, url + ".empty");
        remove(emptyRemote.c_str());
        remove(local.c_str());
        bench::Sample sample = copyOf(original, url);
        std::string copy = row.upload ? remote : local;
        bool same = twtest::RunProcess({"cmp", "-s", original, copy}).exitCode == 0;
        remove(remote.c_str());
        remove(local.c_str());
        if (!sample.ok || !same) {
            printf("%-16s failed: %s%s\n", row.label, sample.output.c_str(), sample.errors.c_str());
            allOk = false;
            continue;
        }
        double got = double(bytes) / 1024 / std::max(sample.seconds - (base.ok ? base.seconds : 0), 0.001);
        printf("%-16s %12u %12.0f %7.0f%%\n", row.label, limit, got, 100 * got / limit);
    }
    return allOk ? 0 : 1;
}
