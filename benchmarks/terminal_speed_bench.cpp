// The terminal's screen speed as a user meets it: a 50 MB mixed text (SGR
// 16, 256 and 24-bit colour, UTF-8 Latin, Greek, Cyrillic, CJK, box
// drawing) and a 50 MB plain ASCII text (84-character lines) cat in a
// local-shell tab of the real program window, beside xterm and
// rxvt-unicode where installed, fresh processes alternating, medians. The
// end time is each terminal's answer to a cursor-position request sent
// after the file, so it counts the rendering; CPU and memory are the
// terminal process's own (from /proc, read by the shell inside it). Then
// the peak memory of a 30 s `yes` flood, and the resident memory at start.
//
// Needs an X display of its own:
//   xvfb-run -a -s "-screen 0 1600x1000x24" terminal_speed_bench [MB] [runs] [flood seconds]   (50 3 30)
// TW_HALYARD names another build of the program; TW_BENCH_TERMINALS the
// terminals to run (comma separated: halyard,xterm,urxvt).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/ini_backend.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "support/config_without_passphrase.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

// Run inside the terminal: times the file between two cursor-position
// answers and reads the terminal's (the shell's parent's) CPU and memory.
const char kScript[] = R"SH(#!/bin/bash
out=$1; what=$2; seconds=$3
cpu() { local f; read -r -a f < /proc/$PPID/stat; echo $(( f[13] + f[14] )); }
mem() { awk -v k="$1:" '$1 == k { print $2 }' /proc/$PPID/status; }
ask() { printf '\033[6n'; IFS= read -r -d R answer; }
stty -echo -icanon min 1
ask
sleep 1
ask
r0=$(mem VmRSS); c0=$(cpu); t0=$(date +%s.%N)
if [ "$what" = flood ]; then
    timeout "$seconds" yes "flood line with some text 0123456789 abcdefghij"
else
    cat "$what"
fi
ask
t1=$(date +%s.%N); c1=$(cpu)
echo "$t0 $t1 $c0 $c1 $(getconf CLK_TCK) $r0 $(mem VmHWM) $(mem VmRSS)" > "$out.part"
mv "$out.part" "$out"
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

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

class Bench {
public:
    Bench() : m_halyard(getenv("TW_HALYARD") ? getenv("TW_HALYARD") : TW_HALYARD_PROGRAM) {}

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
        std::string home = m_dir.File("home." + std::to_string(counter));
        mkdir(home.c_str(), 0700);
        std::string script = m_dir.File("run.sh");
        std::vector<std::string> shell{"/bin/bash", script, result, what, std::to_string(floodSeconds)};
        std::vector<std::string> argv;
        if (terminal == "halyard") {
            // The local shell is a login shell: its profile runs the script.
            std::string line = "exec";
            for (const std::string& word : shell)
                line += " '" + word + "'";
            std::ofstream(home + "/.bash_profile") << line << "\n";
            std::ofstream(home + "/.profile") << line << "\n";
            argv = {m_halyard, "/F", m_config, "/S", "bench shell"};
        } else if (terminal == "xterm") {
            argv = {"xterm", "-geometry", "80x24", "-fa", "DejaVu Sans Mono", "-fs", "12", "-e"};
            argv.insert(argv.end(), shell.begin(), shell.end());
        } else {
            argv = {"urxvt", "-geometry", "80x24", "-fn", "xft:DejaVu Sans Mono:size=12", "-e"};
            argv.insert(argv.end(), shell.begin(), shell.end());
        }
        std::map<std::string, std::string> env{{"HOME", home}, {"QT_QPA_PLATFORM", "xcb"},
                                               {"QT_XCB_GL_INTEGRATION", "none"}};
        pid_t pid = twtest::SpawnProcess(argv, m_dir.File(terminal + ".log"), env);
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

    std::string m_halyard;
    twtest::TempDir m_dir{"tw-speed-bench"};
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
    std::stringstream wanted(getenv("TW_BENCH_TERMINALS") ? getenv("TW_BENCH_TERMINALS") : "halyard,xterm,urxvt");
    for (std::string name; std::getline(wanted, name, ',');)
        if (name == "halyard" || twtest::HaveProgram(name))
            terminals.push_back(name);
        else
            printf("(%s is not installed: left out)\n", name.c_str());

    Bench bench;
    bench.Write("run.sh", kScript);
    bench.Write("mixed.txt", MixedText(megabytes << 20));
    bench.Write("ascii.txt", AsciiText(megabytes << 20));
    bench.PrepareHalyard();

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
            floods[terminal] = bench.Run(terminal, "flood", floodSeconds);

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
            printf(" | %s", KiBCell({floods[terminal]}, &Sample::peakKiB).c_str());
        printf(" |\n");
    }
    return 0;
}
