/*
 * Measures two SSH clients by the same path: each run goes through Run, which times a child
 * process, and the samples then pass through Alternate, MedianOf and Table::Add into printed rows.
 * The parent side owns a TestBed, whose Start must succeed before a client is run, since the port
 * and the login come from its sshd. RunOurs starts this very executable with "--ours" and
 * describes the connection in environment variables; Main sends that child to its own function,
 * where OwnConnection::Login reads the variables back. RunOpenSsh expresses the same login and
 * algorithms as command-line options.
 */
#include "bench_harness.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "ssh/sshd_login.h"
#include "support/process.h"

namespace bench {

// The list is built on the first call and kept for the life of the process, so the returned
// reference stays valid and a later change of TW_BENCH_ROWS has no effect.
const std::vector<Algorithms>& StandardRows()
{
    static const std::vector<Algorithms> rows = [] {
        std::vector<Algorithms> all = {
            {"aes128-ctr hmac-sha2-256", "aes128-ctr", "hmac-sha2-256", false},
            {"aes256-ctr hmac-sha2-512", "aes256-ctr", "hmac-sha2-512", false},
            {"aes128-cbc hmac-sha1", "aes128-cbc", "hmac-sha1", false},
            {"zlib (aes128-ctr hmac-sha2-256)", "aes128-ctr", "hmac-sha2-256", true},
        };
        // TW_BENCH_ROWS=text keeps the rows whose label starts with it, for
        // profiling one row at a time.
        const char* only = getenv("TW_BENCH_ROWS");
        // Unset and empty both mean no filter.
        if (!only || !*only)
            return all;
        std::vector<Algorithms> kept;
        // A plain prefix match: "aes128" keeps the CTR and the CBC row, "zlib" just the compressed
        // one, and a text that starts no label leaves the list empty.
        for (const Algorithms& row : all)
            if (row.label.compare(0, strlen(only), only) == 0)
                kept.push_back(row);
        return kept;
    }();
    return rows;
}

namespace {

// The steady clock does not jump when the system time is adjusted during a run.
double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// These names are the whole contract between RunOurs, which sets them, and OwnConnection::Login,
// which reads them in the child. A new setting has to be added on both sides.
const char kPortVariable[] = "TW_BENCH_PORT";
const char kUserVariable[] = "TW_BENCH_USER";
const char kPasswordVariable[] = "TW_BENCH_PASSWORD";
const char kKeyVariable[] = "TW_BENCH_KEY";
const char kCipherVariable[] = "TW_BENCH_CIPHER";
const char kMacVariable[] = "TW_BENCH_MAC";
const char kCompressionVariable[] = "TW_BENCH_COMPRESSION";

// A std::string must not be made from a null pointer, so an unset variable becomes an empty
// string.
std::string Variable(const char* name)
{
    const char* value = getenv(name);
    return value ? value : "";
}

}  // namespace

// The wall time spans the whole of RunProcess, so it includes starting the program, and the shell
// where files are attached; the callers' base samples exist to take such fixed costs off. Only
// exit status 0 counts as ok.
Sample Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
           const std::string& stdinFile, const std::string& stdoutFile)
{
    // Files are attached by the shell, which then becomes the program, so
    // nothing of the transfer passes through the harness's pipes.
    std::vector<std::string> words = argv;
    if (!stdinFile.empty() || !stdoutFile.empty()) {
        std::string script = "exec \"$@\"";
        if (!stdinFile.empty())
            script += " <\"$TW_BENCH_STDIN\"";
        if (!stdoutFile.empty())
            script += " >\"$TW_BENCH_STDOUT\"";
        // The last "sh" becomes $0, so argv starts at $1 and "$@" passes each word on unsplit. The
        // file names travel in variables instead of in the script text, so spaces or quotes in
        // them need no escaping.
        words = {"/bin/sh", "-c", script, "sh"};
        words.insert(words.end(), argv.begin(), argv.end());
    }
    std::map<std::string, std::string> all = env;
    // Set even when empty, which is harmless because the script mentions each variable only when
    // its file was given.
    all["TW_BENCH_STDIN"] = stdinFile;
    all["TW_BENCH_STDOUT"] = stdoutFile;
    auto start = std::chrono::steady_clock::now();
    twtest::ProcessResult result = twtest::RunProcess(words, std::string(), all);
    Sample sample;
    sample.seconds = Since(start);
    sample.ok = result.exitCode == 0;
    sample.cpuSeconds = result.cpuSeconds;
    sample.peakRssKiB = result.peakRssKiB;
    sample.output = result.output;
    sample.errors = result.errors;
    return sample;
}

// readlink returns a length and writes no terminator, hence the explicit size. "/a/b/bench" gives
// "/a/b"; if the link cannot be read the result is empty.
std::string SelfFolder()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self = n > 0 ? std::string(path, size_t(n)) : std::string();
    return self.substr(0, self.rfind('/'));
}

// Takes its own copy, so sorting leaves the caller's order alone. An even count averages the
// middle two: {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives 2.5. An empty set gives 0.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each figure gets its own median, so the result need not match any single run. One failed sample
// makes the whole result not ok, though its figures still take part; output and errors stay empty.
Sample MedianOf(const std::vector<Sample>& samples)
{
    std::vector<double> seconds, cpu, rss;
    Sample median;
    // No samples at all counts as failure, not as a row of good zeros.
    median.ok = !samples.empty();
    for (const Sample& s : samples) {
        seconds.push_back(s.seconds);
        cpu.push_back(s.cpuSeconds);
        rss.push_back(double(s.peakRssKiB));
        median.ok = median.ok && s.ok;
    }
    median.seconds = Median(seconds);
    median.cpuSeconds = Median(cpu);
    median.peakRssKiB = long(Median(rss));
    return median;
}

// Taking turns spreads slow changes in the machine's load over both clients. A failed run is
// reported at once but still appended, so both lists grow by `runs` and the failure reaches the
// table through MedianOf.
void Alternate(int runs, const std::function<Sample()>& ours, const std::function<Sample()>& theirs,
               std::vector<Sample>& oursOut, std::vector<Sample>& theirsOut)
{
    for (int i = 0; i < runs; i++) {
        Sample a = ours();
        if (!a.ok)
            fprintf(stderr, "ours failed: %s%s\n", a.output.c_str(), a.errors.c_str());
        oursOut.push_back(a);
        Sample b = theirs();
        if (!b.ok)
            fprintf(stderr, "OpenSSH failed: %s%s\n", b.output.c_str(), b.errors.c_str());
        theirsOut.push_back(b);
    }
}

// The base is taken off each sample before the median. Peak memory is left as measured, because
// start-up memory is part of the peak and cannot be subtracted like time.
void Table::Add(const std::string& label, uint64_t bytes, const std::vector<Sample>& ours,
                const std::vector<Sample>& theirs, const Sample& oursBase, const Sample& theirsBase)
{
    auto net = [](const std::vector<Sample>& samples, const Sample& base) {
        std::vector<Sample> out;
        // The loop variable is a copy, so the caller's samples keep their raw times.
        for (Sample s : samples) {
            s.seconds -= base.seconds;
            s.cpuSeconds -= base.cpuSeconds;
            out.push_back(s);
        }
        return MedianOf(out);
    };
    Sample a = net(ours, oursBase);
    Sample b = net(theirs, theirsBase);
    // Sticky: after one failed row AllOk stays false for this table, whatever is added later.
    m_allOk = m_allOk && a.ok && b.ok;
    char line[256];
    double gib = double(bytes) / (1024.0 * 1024.0 * 1024.0);
    if (bytes) {
        // Subtracting the base can leave zero or less for a very short run; the rate is then shown
        // as 0 instead of a negative or infinite one. As an example, 1 GiB in a net 2 s is 512
        // MiB/s.
        double rateA = a.seconds > 0 ? double(bytes) / 1048576.0 / a.seconds : 0;
        double rateB = b.seconds > 0 ? double(bytes) / 1048576.0 / b.seconds : 0;
        // The speed ratio here is ours over theirs in MiB/s, so above 1 means ours is faster,
        // while in the CPU ratio below 1 means ours is cheaper.
        snprintf(line, sizeof line, "%-38s %8.1f %8.1f %5.2fx %7.2f %7.2f %5.2fx %6.1f %6.1f%s", label.c_str(),
                 rateA, rateB, rateB > 0 ? rateA / rateB : 0, a.cpuSeconds / gib, b.cpuSeconds / gib,
                 b.cpuSeconds > 0 ? a.cpuSeconds / b.cpuSeconds : 0, a.peakRssKiB / 1024.0, b.peakRssKiB / 1024.0,
                 a.ok && b.ok ? "" : "  (failed)");
    } else {
        // With no bytes the first ratio compares times, so its sense turns round: below 1 means
        // ours is faster. CPU is in plain seconds, since there is no size to divide by.
        snprintf(line, sizeof line, "%-38s %8.1f %8.1f %5.2fx %7.3f %7.3f %5.2fx %6.1f %6.1f%s", label.c_str(),
                 a.seconds * 1000, b.seconds * 1000, b.seconds > 0 ? a.seconds / b.seconds : 0, a.cpuSeconds,
                 b.cpuSeconds, b.cpuSeconds > 0 ? a.cpuSeconds / b.cpuSeconds : 0, a.peakRssKiB / 1024.0,
                 b.peakRssKiB / 1024.0, a.ok && b.ok ? "" : "  (failed)");
    }
    m_lines.push_back(line);
    // The last row added decides the headings for the whole table, so one table should hold only
    // rates or only latencies.
    m_rates = bytes != 0;
}

// The column widths here mirror the format strings in Add; change them together or the headings
// drift from the figures.
void Table::Print() const
{
    printf("\n%s\n", m_title.c_str());
    if (m_rates)
        printf("%-38s %8s %8s %6s %7s %7s %6s %6s %6s\n", "", "MiB/s", "MiB/s", "", "CPU s/", "CPU s/", "",
               "RSS", "RSS");
    else
        printf("%-38s %8s %8s %6s %7s %7s %6s %6s %6s\n", "", "ms", "ms", "", "CPU s", "CPU s", "", "RSS", "RSS");
    printf("%-38s %8s %8s %6s %7s %7s %6s %6s %6s\n", "row", "ours", "OpenSSH", "ratio", m_rates ? "GiB ours" : "ours",
           m_rates ? "GiB OSSH" : "OpenSSH", "ratio", "MiB us", "MiB OS");
    for (const std::string& line : m_lines)
        printf("%s\n", line.c_str());
    for (const std::string& note : m_notes)
        printf("%s\n", note.c_str());
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitized build is several times slower and holds freed memory in
    // quarantine, so neither its times nor its RSS say anything.
    printf("Built with a sanitizer (configure with -DTW_SANITIZE=OFF): these figures are not comparable.\n");
#endif
    // Output to a pipe or file is block buffered, so without this a finished table could appear
    // long after the stderr messages of later runs.
    fflush(stdout);
}

// The server options are built in a lambda because they are needed while the member is being
// constructed. The "+" adds the CBC cipher to sshd's default set, which the "aes128-cbc hmac-sha1"
// row needs in order to connect.
TestBed::TestBed() : m_dir("ssh-bench"), m_sshd([] {
      twtest::SshdOptions options;
      // Per-packet debug lines would cost the server time in every row.
      options.options = {"LogLevel=ERROR", "Ciphers=+aes128-cbc"};
      return options;
  }())
{
    char self[4096];
    // Unlike SelfFolder this keeps the full path, since RunOurs executes it.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    m_self = n > 0 ? std::string(self, size_t(n)) : std::string();
}

// Gives the reason on stderr whenever it returns false. A password is required even if only key
// logins are measured, as both clients can be asked to log in by password.
bool TestBed::Start()
{
    if (!m_sshd.Start()) {
        fprintf(stderr, "sshd could not start: %s\n", m_sshd.why().c_str());
        return false;
    }
    if (m_sshd.password().empty()) {
        fprintf(stderr, "no password user (run as root)\n");
        return false;
    }
    // Both clients log in as the test account, which reads and writes here.
    chmod(m_dir.path().c_str(), 0777);
    return true;
}

// The generator starts from a fixed seed, so the same size and kind give the same bytes on every
// run and for both clients. Only the low 24 bits of its state reach the random-looking bytes, so
// they repeat after 16 MiB, far beyond the 32 KiB window of zlib.
std::string TestBed::MakeFile(const std::string& name, uint64_t bytes, bool compressible)
{
    std::string path = m_dir.File(name);
    std::ofstream out(path, std::ios::binary);
    std::string block(1024 * 1024, '\0');
    uint32_t x = 12345;
    uint64_t line = 0;
    for (uint64_t done = 0; done < bytes; done += block.size()) {
        if (compressible) {
            // Log-like text: about a quarter of its size under zlib.
            block.clear();
            char text[128];
            // Whole lines are appended until the block is full, then the resize cuts the last one
            // to exactly 1 MiB. The line number and generator state carry on into the next block,
            // so blocks differ.
            while (block.size() < 1024 * 1024) {
                x = x * 1103515245u + 12345u;
                int n = snprintf(text, sizeof text, "%08llu 2026-12-19 host%02u transfer block=%u status=ok\n",
                                 (unsigned long long)line++, (x >> 16) % 32, (x >> 8) % 100000);
                block.append(text, size_t(n));
            }
            block.resize(1024 * 1024);
        } else {
            for (char& c : block) {
                x = x * 1103515245u + 12345u;
                c = char(x >> 16);
            }
        }
        // Shortens the last block: for 1.5 MiB the second round writes min(1 MiB, 512 KiB). A size
        // of 0 skips the loop and leaves an empty file.
        size_t n = size_t(std::min<uint64_t>(block.size(), bytes - done));
        out.write(block.data(), std::streamsize(n));
    }
    out.close();
    // An explicit chmod is not reduced by the umask, so the login account can read and overwrite
    // the file.
    chmod(path.c_str(), 0666);
    return path;
}

// The words come out again as the argument of the child function given to Main, which strips the
// "--ours".
Sample TestBed::RunOurs(const std::vector<std::string>& words, const Algorithms& row,
                        const std::string& stdinFile, const std::string& stdoutFile)
{
    std::vector<std::string> argv = {m_self, "--ours"};
    argv.insert(argv.end(), words.begin(), words.end());
    std::map<std::string, std::string> env = {
        {kPortVariable, std::to_string(m_sshd.port())},
        {kUserVariable, m_sshd.user()},
        {kPasswordVariable, m_sshd.password()},
        {kKeyVariable, m_sshd.clientKeyPath()},
        {kCipherVariable, row.cipher},
        {kMacVariable, row.mac},
        {kCompressionVariable, row.compression ? "zlib@openssh.com" : "none"},
    };
    return Run(argv, env, stdinFile, stdoutFile);
}

Sample TestBed::RunOpenSsh(const std::string& program, const std::vector<std::string>& words,
                           const Algorithms& row, const std::string& stdinFile, const std::string& stdoutFile,
                           bool byPassword)
{
    std::map<std::string, std::string> env;
    // Batch mode makes ssh fail where it would otherwise ask a question, so a refused key cannot
    // leave the benchmark waiting.
    std::vector<std::string> login = {"-i", m_sshd.clientKeyPath(), "-o", "BatchMode=yes"};
    if (byPassword) {
        // The answer comes from a script in the bed's own 0700 folder.
        std::string askpass = m_dir.File("askpass");
        // Written on the first password run and reused by the later ones.
        if (access(askpass.c_str(), X_OK) != 0)
            m_dir.Write("askpass", "#!/bin/sh\ncat " + m_dir.Write("password", m_sshd.password()) + "\n", 0700);
        // "force" makes ssh take the password from the script even when it has a terminal to ask
        // on.
        env = {{"SSH_ASKPASS", askpass}, {"SSH_ASKPASS_REQUIRE", "force"}, {"DISPLAY", ":0"}};
        // Replaces the key options altogether: batch mode would forbid the password question, and
        // an accepted key would mean no password login was measured.
        login = {"-o", "PubkeyAuthentication=no", "-o", "PreferredAuthentications=password"};
    }
    // The port option differs: in sftp a small -p means preserving file times, so it needs -P.
    std::vector<std::string> argv = {"/usr/bin/" + program, "-q", program == "sftp" ? "-P" : "-p",
                                     std::to_string(m_sshd.port())};
    argv.insert(argv.end(), login.begin(), login.end());
    // The null known-hosts file gives every run the same start, with no stored key to match or to
    // conflict with.
    std::vector<std::string> common = {"-o",
                                     "Ciphers=" + row.cipher, "-o", "MACs=" + row.mac, "-o",
                                     std::string("Compression=") + (row.compression ? "yes" : "no"), "-o",
                                     "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o",
                                     "LogLevel=ERROR", "-o",
                                     // The key exchange our client offers first.
                                     "KexAlgorithms=ecdh-sha2-nistp256"};
    argv.insert(argv.end(), common.begin(), common.end());
    // The caller's words go last because ssh reads what follows the host name as the remote
    // command.
    argv.insert(argv.end(), words.begin(), words.end());
    return Run(argv, env, stdinFile, stdoutFile);
}

std::string TestBed::Login() const { return m_sshd.user() + "@" + m_sshd.host(); }

// sha256sum prints 64 hex digits before the file name. The failure text is shorter than that, so
// it can never equal a real digest.
std::string Sha256OfFile(const std::string& path)
{
    twtest::ProcessResult r = twtest::RunProcess({"sha256sum", path});
    return r.exitCode == 0 ? r.output.substr(0, 64) : std::string("(unreadable)");
}

// A missing file and an empty one both give 0.
uint64_t FileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// ---- The "--ours" child

struct OwnConnection::Parts {
    sshtest::AuthScript script;
    std::unique_ptr<sshtest::ClientRun> run;
    // Not owned here; null until Login has set it, which is why Disconnected tests it first.
    sshtest::AuthSink* auth = nullptr;
};

OwnConnection::OwnConnection() : m_parts(new Parts) {}

// The run is torn down first, while the script and the rest of Parts still exist. Parts is
// complete only in this source file, so the delete has to be here.
OwnConnection::~OwnConnection()
{
    m_parts->run.reset();
    delete m_parts;
}

// Offers one method, password or key, using the values RunOurs put in the environment, then pumps
// events until the connection service is there, the server disconnects or 30 seconds pass.
bool OwnConnection::Login(bool byPassword)
{
    m_parts->script.user = sshtest::Wide(Variable(kUserVariable));
    if (byPassword) {
        m_parts->script.passwords = {sshtest::Wide(Variable(kPasswordVariable))};
    } else {
        m_parts->script.methods = "publickey";
        m_parts->script.identities = {Variable(kKeyVariable)};
        m_parts->script.hasIdentityFile = true;
    }
    sshtest::TransportSettings settings;
    settings.port = uint16_t(atoi(Variable(kPortVariable).c_str()));
    settings.ciphers = Variable(kCipherVariable);
    settings.macs = Variable(kMacVariable);
    settings.compression = Variable(kCompressionVariable);
    m_parts->run.reset(new sshtest::ClientRun(settings, sshtest::ScriptedHostKeyPrompt::kAccept, 0));
    m_parts->auth = sshtest::UseScriptedLogin(*m_parts->run, m_parts->script);
    // Fetched before Connect, because the wait below tests it from its first round.
    m_pump = QueryHeldInterface<SSH2::IPacketPump>(m_parts->run->transport, SSH2::IID_IPacketPump);
    m_parts->run->Connect();
    auto loggedIn = [&] { return sshtest::HasConnectionService(m_pump); };
    // PumpUntil also ends successfully on a disconnect, so the login itself is checked once more.
    if (!PumpUntil([&] { return Disconnected() || loggedIn(); }, 30000) || !loggedIn()) {
        fprintf(stderr, "login failed: %s\n", m_parts->auth->disconnectText.c_str());
        return false;
    }
    return true;
}

bool OwnConnection::Disconnected() const { return m_parts->auth && m_parts->auth->disconnected; }

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    return twtest::PumpUntil(done, timeoutMs);
}

// Only the first word selects the child. The status returned there matters: once main passes it on
// as the exit code, the parent's Run turns it into Sample::ok.
int Main(int argc, char** argv, const std::function<int(const std::vector<std::string>&)>& parent,
         const std::function<int(const std::vector<std::string>&)>& child)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    if (!words.empty() && words[0] == "--ours")
        return child(std::vector<std::string>(words.begin() + 1, words.end()));
    return parent(words);
}

}  // namespace bench
