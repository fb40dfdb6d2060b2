// What the SSH benchmarks share: the algorithm rows, the test bed's sshd,
// both clients run as child processes and measured the same way (wall
// time, and CPU and peak memory from the child's rusage), medians, and the
// side-by-side table.
//
// Our client runs as this same program started again with "--ours" and
// the connection in its environment, so its CPU and memory are counted
// exactly as OpenSSH's are.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/sshd_peer.h"
#include "support/temp_dir.h"

namespace SSH2 {
class IPacketPump;
}

namespace bench {

// One row of every benchmark's table.
struct Algorithms {
    std::string label;
    std::string cipher;
    std::string mac;
    bool compression = false;  // zlib@openssh.com, with a compressible file
};
// With TW_BENCH_ROWS set, only the rows whose label starts with its text.
const std::vector<Algorithms>& StandardRows();

// One run of one client.
struct Sample {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;
    long peakRssKiB = 0;
    std::string output;
    std::string errors;
};

// Runs argv to completion; with `stdinFile` / `stdoutFile` (or empty) its
// standard input and output go to those files, not through pipes.
Sample Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
           const std::string& stdinFile = "", const std::string& stdoutFile = "");

double Median(std::vector<double> values);

// The folder of the running program (the build's benchmarks folder).
std::string SelfFolder();

// Rows of ours against OpenSSH: a rate in MiB/s (bytes > 0) or a latency
// in ms (bytes == 0), CPU seconds per GiB, peak resident memory.
class Table {
public:
    explicit Table(std::string title) : m_title(std::move(title)) {}
    // Each sample's time and CPU with `base` (the same client's start-up
    // and login, median) taken off.
    void Add(const std::string& label, uint64_t bytes, const std::vector<Sample>& ours,
             const std::vector<Sample>& theirs, const Sample& oursBase = Sample(),
             const Sample& theirsBase = Sample());
    void Print() const;
    void Note(const std::string& line) { m_notes.push_back(line); }
    bool AllOk() const { return m_allOk; }

private:
    std::string m_title;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_notes;
    bool m_allOk = true;
    bool m_rates = true;
};

// The medians of a set of samples (time, CPU and peak memory separately).
Sample MedianOf(const std::vector<Sample>& samples);

// Alternates ours and theirs `runs` times each.
void Alternate(int runs, const std::function<Sample()>& ours, const std::function<Sample()>& theirs,
               std::vector<Sample>& oursOut, std::vector<Sample>& theirsOut);

// The test bed: sshd on a loopback port and a folder the login user can
// read and write.
class TestBed {
public:
    TestBed();
    bool Start();
    twtest::SshdPeer& sshd() { return m_sshd; }
    const twtest::TempDir& dir() const { return m_dir; }
    // A file of `bytes` in the folder: random-looking, or text that
    // compresses well.
    std::string MakeFile(const std::string& name, uint64_t bytes, bool compressible);

    // "user@host" for OpenSSH's command lines.
    std::string Login() const;

    // Our client: this program with "--ours", `words` and the connection
    // in the environment.
    Sample RunOurs(const std::vector<std::string>& words, const Algorithms& row,
                   const std::string& stdinFile = "", const std::string& stdoutFile = "");
    // OpenSSH's `program` ("ssh" or "sftp") logged in with the client key
    // (or by password through SSH_ASKPASS), with the row's algorithms, then
    // `words`.
    Sample RunOpenSsh(const std::string& program, const std::vector<std::string>& words, const Algorithms& row,
                      const std::string& stdinFile = "", const std::string& stdoutFile = "",
                      bool byPassword = false);

private:
    twtest::TempDir m_dir;
    twtest::SshdPeer m_sshd;
    std::string m_self;
};

std::string Sha256OfFile(const std::string& path);
uint64_t FileSize(const std::string& path);

// In the "--ours" child: a logged-in connection made from the environment
// the parent set.
class OwnConnection {
public:
    OwnConnection();
    ~OwnConnection();
    // By the test bed's Ed25519 key, the one OpenSSH's clients use, or by
    // password; false with the reason on stderr.
    bool Login(bool byPassword = false);
    SSH2::IPacketPump* pump() const { return m_pump; }
    bool Disconnected() const;

private:
    struct Parts;
    Parts* m_parts;
    SSH2::IPacketPump* m_pump = nullptr;
};

// Pumps events until `done` or `timeoutMs`.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);

// Program entry shared by the benchmarks: "--ours" runs `child` with the
// remaining words, otherwise `parent` with all of them.
int Main(int argc, char** argv, const std::function<int(const std::vector<std::string>&)>& parent,
         const std::function<int(const std::vector<std::string>&)>& child);

}  // namespace bench
