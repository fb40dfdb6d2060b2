// The terminal's screen speed as a user meets it: a 50 MB mixed text (SGR
// 16, 256 and 24-bit colour, UTF-8 Latin, Greek, Cyrillic, CJK, box
// drawing) and a 50 MB plain ASCII text (84-character lines) cat in a
// local-shell tab of the real program window, beside xterm, rxvt-unicode,
// alacritty and kitty where installed (the last two on Mesa's software
// OpenGL), fresh processes alternating, medians. The
// end time is each terminal's answer to a cursor-position request sent
// after the file, so it counts the rendering; CPU and memory are the
// terminal process's own (from /proc, read by the shell inside it). Then
// the peak memory of a 30 s `yes` flood, and the resident memory at start.
// Keys typed with xdotool under a `yes` flood: the time until the shell read
// each (xdotool's own start counted in), and until a Ctrl+C stopped `yes`.
// The bytes one scrollback line holds are counted in this process.
//
// Needs an X display of its own:
//   xvfb-run -a -s "-screen 0 1600x1000x24" terminal_speed_bench [MB] [runs] [flood seconds]   (50 3 30)
// The files also go through the program over SSH2 and Telnet to a local sshd
// and telnetd (as root, with the test account); the flood and the keys run in
// the local shell only.
// TW_HALYARD names another build of the program; TW_HALYARD_BASE a second
// build timed in the same rounds, as the columns halyard-base,
// halyard-ssh2-base and halyard-telnet-base; TW_BENCH_TERMINALS the
// terminals to run (comma separated: halyard,halyard-ssh2,halyard-telnet,xterm,urxvt,alacritty,kitty).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/ini_backend.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "halyard/screen/term_row.h"
#include "support/config_without_passphrase.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "support/telnetd_peer.h"
#include "support/temp_dir.h"

namespace {

// Run inside the terminal: times the file between two cursor-position
// answers and reads the terminal's (the shell's parent's) CPU and memory.
// Over SSH2 and Telnet the terminal's process id is given.
const char kScript[] = R"SH(#!/bin/bash
out=$1; what=$2; seconds=$3; terminal=${4:-$PPID}
cpu() { local f; read -r -a f < /proc/$terminal/stat; echo $(( f[13] + f[14] )); }
mem() { awk -v k="$1:" '$1 == k { print $2 }' /proc/$terminal/status; }
ask() { printf '\033[6n'; IFS= read -r -d R answer; }
stty -echo -icanon min 1
ask
sleep 1
ask
r0=$(mem VmRSS); c0=$(cpu); t0=$(date +%s.%N)
if [ "$what" = flood ]; then
    timeout "$seconds" yes "flood line with some text 0123456789 abcdefghij"
elif [ "$what" = keys ]; then
    # Under a flood: each key typed is timed as it arrives, then a Ctrl+C stops a flood.
    yes "flood line with some text 0123456789 abcdefghij" &
    flood=$!
    : > "$out.keys"
    for ((i = 0; i < seconds; ++i)); do
        IFS= read -r -n 1 key
        date +%s.%N >> "$out.keys"
    done
    kill $flood
    wait $flood
    # Renamed into place: the bench reads the time once the name is there.
    trap 'date +%s.%N > "$out.stopping"; mv "$out.stopping" "$out.stopped"' INT
    : > "$out.interrupt"
    yes "flood line with some text 0123456789 abcdefghij"
    trap - INT
else
    cat "$what"
fi
ask
t1=$(date +%s.%N); c1=$(cpu)
echo "$t0 $t1 $c0 $c1 $(getconf CLK_TCK) $r0 $(mem VmHWM) $(mem VmRSS)" > "$out.part"
mv "$out.part" "$out"
)SH";

// The command sshd and telnetd run: the script, on the job the bench leaves
// once it started the terminal.
const char kRemote[] = R"SH(#!/bin/bash
here=$(dirname "$0")
while [ ! -s "$here/job" ]; do sleep 0.02; done
read -r -a job < "$here/job"
exec /bin/bash "$here/run.sh" "${job[@]}"
)SH";

struct Sample {
    bool ok = false;
    double seconds = 0;
    double cpu = 0;
    long startKiB = 0;
    long peakKiB = 0;
};

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string AsciiText(size_t bytes)
{
    std::string line;
    for (int i = 0; i < 83; ++i)
        line += char('!' + (i * 7) % 94);
    line += '\n';
    std::string out;
    out.reserve(bytes + line.size());
    while (out.size() < bytes)
        out += line;
    out.resize(bytes);
    return out;
}

std::string MixedText(size_t bytes)
{
    const char* words[] = {"plain ascii words ", "caf\xc3\xa9 na\xc3\xafve ", "\xce\xb1\xce\xb2\xce\xb3\xce\xb4 ",
                           "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 ", "\xe4\xb8\xad\xe6\x96\x87 ",
                           "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90\xe2\x94\x82 "};
    std::string block;
    for (int i = 0; i < 256; ++i) {
        block += "\033[" + std::to_string(30 + i % 8) + "m" + words[i % 6];
        block += "\033[38;5;" + std::to_string(i) + "m" + words[(i + 1) % 6];
        block += "\033[38;2;" + std::to_string(i) + ";" + std::to_string(255 - i) + ";128m" + words[(i + 2) % 6];
        block += "\033[0m" + std::string(words[(i + 3) % 6]) + "\n";
    }
    std::string out;
    out.reserve(bytes + block.size());
    while (out.size() < bytes)
        out += block;
    // Cut at a line's end, so no sequence or character is left open.
    out.resize(out.rfind('\n', bytes) + 1);
    return out;
}

// A column of the base build names the terminal it runs with "-base" after it.
const char kBase[] = "-base";

bool IsBase(const std::string& terminal)
{
    return terminal.size() > sizeof kBase - 1 && terminal.compare(terminal.size() - (sizeof kBase - 1), std::string::npos, kBase) == 0;
}

std::string Kind(const std::string& terminal)
{
    return IsBase(terminal) ? terminal.substr(0, terminal.size() - (sizeof kBase - 1)) : terminal;
}

bool IsRemote(const std::string& terminal)
{
    return Kind(terminal) == "halyard-ssh2" || Kind(terminal) == "halyard-telnet";
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

class Bench {
public:
    Bench()
        : m_halyard(getenv("TW_HALYARD") ? getenv("TW_HALYARD") : TW_HALYARD_PROGRAM),
          m_base(getenv("TW_HALYARD_BASE") ? getenv("TW_HALYARD_BASE") : "")
    {
    }

    void Write(const std::string& name, const std::string& text) { std::ofstream(m_dir.File(name)) << text; }

    // Saves the local-shell session the program opens.
    void PrepareHalyard()
    {
        m_config = m_dir.File("cfg");
        mkdir(m_config.c_str(), 0700);
        twtest::SettleWithoutPassphrase(m_config);
        SetIniFileStoreFactory(new VIniFileStoreFactory(m_config.c_str(), m_config.c_str()));
        VUnknownPointer<SessionConfig> session(new SessionConfig());
        session->SetSessionName("bench shell");
        session->SetSessionPath("bench shell");
        session->SetTerminalProtocolName("Local Shell");
        VProfileStore store(nullptr);
        if (store.GetRootKey())
            SessionDatabase(*store.GetRootKey()).SaveSession(*session);
        delete SetIniFileStoreFactory(nullptr);
    }

    // One fresh terminal running the script on `what` (a file or "flood").
    Sample Run(const std::string& terminal, const std::string& what, int floodSeconds)
    {
        static int counter = 0;
        std::string result = m_dir.File("result." + std::to_string(++counter));
        if (IsRemote(terminal))
            result = m_dir.File("results/" + Basename(result));
        pid_t pid = Start(terminal, what, floodSeconds, result);
        Sample sample;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (!Exists(result) && std::chrono::steady_clock::now() < deadline && twtest::ProcessRunning(pid))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        twtest::StopProcessGroup(pid);
        std::ifstream in(result);
        double t0, t1, c0, c1, tick;
        long r0, hwm, r1;
        if (in >> t0 >> t1 >> c0 >> c1 >> tick >> r0 >> hwm >> r1) {
            sample.ok = true;
            sample.seconds = t1 - t0;
            sample.cpu = (c1 - c0) / tick;
            sample.startKiB = r0;
            sample.peakKiB = hwm;
        }
        return sample;
    }

    // A fresh terminal whose shell runs the script on what, writing to result.
    pid_t Start(const std::string& column, const std::string& what, int seconds, const std::string& result)
    {
        std::string terminal = Kind(column);
        const std::string& program = IsBase(column) ? m_base : m_halyard;
        static int counter = 0;
        std::string home = m_dir.File("home." + std::to_string(++counter));
        mkdir(home.c_str(), 0700);
        std::string script = m_dir.File("run.sh");
        std::vector<std::string> shell{"/bin/bash", script, result, what, std::to_string(seconds)};
        std::vector<std::string> argv;
        bool remote = IsRemote(terminal);
        if (remote) {
            // The job is left once the process id is known; the result is the server account's to write.
            unlink(m_dir.File("job").c_str());
            if (terminal == "halyard-ssh2")
                argv = {program, "/F", m_config, "/SSH2", "/ACCEPTHOSTKEYS", "/I", m_sshd->clientKeyPath(),
                        "/P", std::to_string(m_sshd->port()), m_sshd->user() + "@127.0.0.1"};
            else
                argv = {program, "/F", m_config, "/TELNET", "127.0.0.1", std::to_string(m_telnetd->port())};
        } else if (terminal == "halyard") {
            // The local shell is a login shell: its profile runs the script.
            std::string line = "exec";
            for (const std::string& word : shell)
                line += " '" + word + "'";
            std::ofstream(home + "/.bash_profile") << line << "\n";
            std::ofstream(home + "/.profile") << line << "\n";
            argv = {program, "/F", m_config, "/S", "bench shell"};
        } else if (terminal == "xterm") {
            argv = {"xterm", "-geometry", "80x24", "-fa", "DejaVu Sans Mono", "-fs", "12", "-e"};
            argv.insert(argv.end(), shell.begin(), shell.end());
        } else if (terminal == "urxvt") {
            argv = {"urxvt", "-geometry", "80x24", "-fn", "xft:DejaVu Sans Mono:size=12", "-e"};
            argv.insert(argv.end(), shell.begin(), shell.end());
        } else if (terminal == "alacritty") {
            argv = {"alacritty", "-o", "window.dimensions.columns=80", "-o", "window.dimensions.lines=24",
                    "-o", "font.normal.family=DejaVu Sans Mono", "-o", "font.size=12", "-e"};
            argv.insert(argv.end(), shell.begin(), shell.end());
        } else {
            argv = {"kitty", "--config=NONE", "-o", "font_family=DejaVu Sans Mono", "-o", "font_size=12",
                    "-o", "initial_window_width=80c", "-o", "initial_window_height=24c",
                    "-o", "remember_window_size=no"};
            argv.insert(argv.end(), shell.begin(), shell.end());
        }
        // The OpenGL terminals draw with Mesa's software renderer under Xvfb.
        std::map<std::string, std::string> env{{"HOME", home}, {"QT_QPA_PLATFORM", "xcb"},
                                               {"QT_XCB_GL_INTEGRATION", "none"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}};
        pid_t pid = twtest::SpawnProcess(argv, m_dir.File(column + ".log"), env);
        if (remote) {
            // Words split by whitespace (the folder's paths hold none), renamed into place so the
            // server side never reads half a line.
            Write("job.part", result + " " + what + " " + std::to_string(seconds) + " " + std::to_string(pid) + "\n");
            rename(m_dir.File("job.part").c_str(), m_dir.File("job").c_str());
        }
        return pid;
    }

    static std::string Basename(const std::string& path) { return path.substr(path.rfind('/') + 1); }

    // The local sshd and telnetd for the remote rows; false, said, without them.
    bool StartServers()
    {
        chmod(m_dir.path().c_str(), 0755);
        mkdir(m_dir.File("results").c_str(), 0777);
        chmod(m_dir.File("results").c_str(), 0777);
        Write("remote.sh", kRemote);
        chmod(m_dir.File("remote.sh").c_str(), 0755);
        twtest::SshdOptions options;
        options.forceCommand = "/bin/bash " + m_dir.File("remote.sh");
        options.options = {"LogLevel=INFO"};
        m_sshd.reset(new twtest::SshdPeer(options));
        m_telnetd.reset(new twtest::TelnetdPeer(m_dir.File("remote.sh")));
        if (!m_sshd->Start() || m_sshd->user().empty() || !m_telnetd->Start()) {
            fprintf(stderr, "the SSH2 and Telnet rows need a local sshd and telnetd with the test account (root): %s %s\n",
                    m_sshd->why().c_str(), m_telnetd->why().c_str());
            return false;
        }
        return true;
    }

    // Keys typed into a fresh window while yes floods it: the delays until the
    // host read each one, then until a Ctrl+C stopped the flood (seconds).
    struct KeyTimes {
        std::vector<double> keys;
        double interrupt = -1;
    };
    KeyTimes KeyDelays(const std::string& terminal, int keys)
    {
        static int counter = 0;
        std::string out = m_dir.File("keys." + std::to_string(++counter));
        KeyTimes delays;
        pid_t pid = Start(terminal, "keys", keys, out);
        auto now = [] {
            return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        };
        auto waitFor = [&](const std::function<bool()>& done) {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!done() && std::chrono::steady_clock::now() < deadline && twtest::ProcessRunning(pid))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return done();
        };
        auto lines = [&] {
            std::vector<double> times;
            std::ifstream in(out + ".keys");
            for (double t; in >> t;)
                times.push_back(t);
            return times;
        };
        // The window takes the keyboard once the flood runs.
        std::string focus = "xdotool search --sync --onlyvisible --pid " + std::to_string(pid) +
                            " | tail -1 | xargs xdotool windowfocus --sync";
        if (waitFor([&] { return Exists(out + ".keys"); }) && system(focus.c_str()) == 0) {
            for (int i = 0; i < keys; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                double typed = now();
                if (system("xdotool key x") != 0 || !waitFor([&] { return lines().size() > size_t(i); }))
                    break;
                delays.keys.push_back(lines()[i] - typed);
            }
            if (waitFor([&] { return Exists(out + ".interrupt"); })) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                double typed = now();
                if (system("xdotool key ctrl+c") == 0 && waitFor([&] { return Exists(out + ".stopped"); })) {
                    std::ifstream in(out + ".stopped");
                    double stopped = 0;
                    if (in >> stopped)
                        delays.interrupt = stopped - typed;
                }
            }
        }
        twtest::StopProcessGroup(pid);
        return delays;
    }

    std::string m_halyard;
    std::string m_base;
    twtest::TempDir m_dir{"tw-speed-bench"};
    std::unique_ptr<twtest::SshdPeer> m_sshd;
    std::unique_ptr<twtest::TelnetdPeer> m_telnetd;
    std::string m_config;
};

std::string Cell(const std::vector<Sample>& samples, double Sample::*field, const char* format, double scale = 1)
{
    std::vector<double> values;
    for (const Sample& s : samples)
        if (s.ok)
            values.push_back(s.*field * scale);
    if (values.size() != samples.size() || values.empty())
        return "failed";
    char text[64];
    snprintf(text, sizeof text, format, Median(values));
    return text;
}

std::string KiBCell(const std::vector<Sample>& samples, long Sample::*field)
{
    std::vector<double> values;
    for (const Sample& s : samples)
        if (s.ok)
            values.push_back(double(s.*field) / 1024);
    if (values.empty())
        return "failed";
    char text[64];
    snprintf(text, sizeof text, "%.0f", Median(values));
    return text;
}

// What one 80-column scrollback line holds: the line object, its heap blocks
// (each with the allocator's 16-byte header, rounded up to 16) and the ring's pointer.
size_t ScrollbackLineBytes(bool colored)
{
    Halyard::TermRow row(80, true);
    for (int c = 0; c < 80; ++c) {
        row.PutCodePoint(c, 'a' + c % 26);
        row.SetCellAttributes(c, colored && c >= 40 ? Halyard::kAttrBold : 0);
        row.SetCellColors(c, int16_t(colored ? c / 20 : 7), 0);
    }
    Halyard::HistoryRow line;
    line.CompactFrom(row);
    auto block = [](size_t bytes) { return bytes ? (bytes + 8 + 15) / 16 * 16 : 0; };
    // HeapBytes counts the blocks together; each vector or string that holds any has one.
    size_t blocks = colored ? 4 : 1;
    return block(sizeof line) + line.HeapBytes() + blocks * 16 + sizeof(void*);
}

}  // namespace

int main(int argc, char** argv)
{
    size_t megabytes = argc > 1 ? strtoul(argv[1], nullptr, 10) : 50;
    int runs = argc > 2 ? atoi(argv[2]) : 3;
    int floodSeconds = argc > 3 ? atoi(argv[3]) : 30;
    if (!getenv("DISPLAY")) {
        fprintf(stderr, "no X display: run under xvfb-run -a -s \"-screen 0 1600x1000x24\"\n");
        return 2;
    }
    std::vector<std::string> terminals;
    std::stringstream wanted(getenv("TW_BENCH_TERMINALS") ? getenv("TW_BENCH_TERMINALS")
                                                       : "halyard,halyard-ssh2,halyard-telnet,xterm,urxvt,alacritty,kitty");
    auto remote = IsRemote;
    for (std::string name; std::getline(wanted, name, ',');)
        if (IsBase(name) && !getenv("TW_HALYARD_BASE"))
            printf("(%s needs TW_HALYARD_BASE: left out)\n", name.c_str());
        else if (Kind(name) == "halyard" || remote(name) || twtest::HaveProgram(name))
            terminals.push_back(name);
        else
            printf("(%s is not installed: left out)\n", name.c_str());

    Bench bench;
    bench.Write("run.sh", kScript);
    bench.Write("mixed.txt", MixedText(megabytes << 20));
    bench.Write("ascii.txt", AsciiText(megabytes << 20));
    bench.PrepareHalyard();
    if (std::any_of(terminals.begin(), terminals.end(), remote) && !bench.StartServers())
        terminals.erase(std::remove_if(terminals.begin(), terminals.end(), remote), terminals.end());

    const char* files[] = {"mixed.txt", "ascii.txt"};
    std::map<std::string, std::vector<Sample>> samples[2];
    for (int run = 0; run < runs; ++run)
        for (int f = 0; f < 2; ++f)
            for (const std::string& terminal : terminals) {
                Sample s = bench.Run(terminal, bench.m_dir.File(files[f]), 0);
                samples[f][terminal].push_back(s);
                fprintf(stderr, "%s %s run %d: %s %.2f s, %.2f s CPU\n", terminal.c_str(), files[f], run + 1,
                        s.ok ? "ok" : "FAILED", s.seconds, s.cpu);
            }
    std::map<std::string, Sample> floods;
    if (floodSeconds > 0)
        for (const std::string& terminal : terminals)
            if (!remote(terminal))
                floods[terminal] = bench.Run(terminal, "flood", floodSeconds);

    // Keys typed under a flood: five per fresh window, one Ctrl+C.
    std::map<std::string, std::vector<double>> keyDelays, interruptDelays;
    if (twtest::HaveProgram("xdotool"))
        for (int run = 0; run < runs; ++run)
            for (const std::string& terminal : terminals) {
                if (remote(terminal))
                    continue;
                Bench::KeyTimes times = bench.KeyDelays(terminal, 5);
                keyDelays[terminal].insert(keyDelays[terminal].end(), times.keys.begin(), times.keys.end());
                if (times.interrupt >= 0)
                    interruptDelays[terminal].push_back(times.interrupt);
                fprintf(stderr, "%s keys run %d: %zu keys, Ctrl+C %.3f s\n", terminal.c_str(), run + 1,
                        times.keys.size(), times.interrupt);
            }
    else
        printf("(xdotool is not installed: no key delays)\n");

    printf("\nscrollback bytes per 80-column line: %zu of one colour, %zu of four colours and two attributes\n",
           ScrollbackLineBytes(false), ScrollbackLineBytes(true));
    printf("\n%zu MB files, %d runs each, medians\n\n|", megabytes, runs);
    for (const std::string& terminal : terminals)
        printf(" | %s", terminal.c_str());
    printf(" |\n|---");
    for (size_t i = 0; i < terminals.size(); ++i)
        printf("|---");
    printf("|\n");
    const double perMB = 1.0 / double(megabytes);
    struct Row {
        const char* label;
        int file;
        std::function<std::string(const std::vector<Sample>&)> cell;
    };
    std::vector<Row> rows{
        {"mixed, wall s", 0, [](const std::vector<Sample>& s) { return Cell(s, &Sample::seconds, "%.2f"); }},
        {"mixed, terminal CPU s", 0, [](const std::vector<Sample>& s) { return Cell(s, &Sample::cpu, "%.2f"); }},
        {"mixed, CPU s/MB", 0, [&](const std::vector<Sample>& s) { return Cell(s, &Sample::cpu, "%.3f", perMB); }},
        {"ASCII, wall s", 1, [](const std::vector<Sample>& s) { return Cell(s, &Sample::seconds, "%.2f"); }},
        {"ASCII, terminal CPU s", 1, [](const std::vector<Sample>& s) { return Cell(s, &Sample::cpu, "%.2f"); }},
        {"ASCII, CPU s/MB", 1, [&](const std::vector<Sample>& s) { return Cell(s, &Sample::cpu, "%.3f", perMB); }},
        {"resident at start, MB", 0, [](const std::vector<Sample>& s) { return KiBCell(s, &Sample::startKiB); }},
        {"peak during the mixed file, MB", 0,
         [](const std::vector<Sample>& s) { return KiBCell(s, &Sample::peakKiB); }},
    };
    for (const Row& row : rows) {
        printf("| %s", row.label);
        for (const std::string& terminal : terminals)
            printf(" | %s", row.cell(samples[row.file][terminal]).c_str());
        printf(" |\n");
    }
    if (floodSeconds > 0) {
        printf("| peak during a %d s yes flood, MB", floodSeconds);
        for (const std::string& terminal : terminals)
            printf(" | %s", remote(terminal) ? "-" : KiBCell({floods[terminal]}, &Sample::peakKiB).c_str());
        printf(" |\n");
    }
    auto delayRow = [&](const char* label, std::map<std::string, std::vector<double>>& delays, bool worst) {
        if (delays.empty())
            return;
        printf("| %s", label);
        for (const std::string& terminal : terminals) {
            std::vector<double>& values = delays[terminal];
            if (remote(terminal))
                printf(" | -");
            else if (values.empty())
                printf(" | failed");
            else
                printf(" | %.0f", 1000 * (worst ? *std::max_element(values.begin(), values.end()) : Median(values)));
        }
        printf(" |\n");
    };
    delayRow("key to host under a flood, median ms", keyDelays, false);
    delayRow("key to host under a flood, worst ms", keyDelays, true);
    delayRow("Ctrl+C to yes stopped, median ms", interruptDelays, false);
    delayRow("Ctrl+C to yes stopped, worst ms", interruptDelays, true);
    return 0;
}
