// Xmodem and Ymodem transfers, both ways, through the terminal's whole session path over SSH: the
// real main window (offscreen) with an SSH2 tab to the test bed's sshd, each
// transfer started as the Transfer menu starts it and lrzsz typed at the
// shell; against lrzsz at both ends over OpenSSH's `ssh -tt` to the same
// sshd. In KB/s, the median of three alternating runs.
//
//   terminal_session_transfer_bench [KB]     (default 256)
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_harness.h"
#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/terminal_config.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/session/term_session.h"
#include "halyard/transfers/session_transfer_commands.h"
#include "mainframe/sshd_session_bed.h"
#include "session/tab_bed.h"
#include "support/process.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

// The toolkit's font library keeps its cache until exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

const int kRuns = 3;

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Bed {
    twtest::SshdSessionBed ssh;
    twtest::TempDir local{"tw-xy-session-bench"};
    std::string remote;
    Halyard::MainFrameWindow* window = nullptr;
    Halyard::TermSession* session = nullptr;

    bool Start()
    {
        if (!ssh.sshd.Start() || ssh.sshd.password().empty()) {
            fprintf(stderr, "sshd with a password user is needed (run as root): %s\n", ssh.sshd.why().c_str());
            return false;
        }
        if (!ssh.Prepare())
            return false;
        struct passwd* account = getpwnam(ssh.sshd.user().c_str());
        if (!account)
            return false;
        remote = std::string(account->pw_dir) + "/tw-xy-bench-" + std::to_string(getpid());
        mkdir(remote.c_str(), 0755);
        chown(remote.c_str(), account->pw_uid, account->pw_gid);
        mkdir(local.File("down").c_str(), 0700);
        window = new Halyard::MainFrameWindow(true, 0);
        window->show();
        VReportMessageParams report;
        if (!window->OpenSession(ssh.Session(), report))
            return false;
        session = window->GetActiveSession();
        if (!bench::PumpUntil([&] { return session->IsConnected(); }, 30000))
            return false;
        session->Terminal().m_downloadDirectory.SetValue(VString(local.File("down").c_str()));
        return Shell("cd " + remote + " && echo in-$((6*7))", "in-42");
    }
    std::string Screen() { return twtest::ScreenText(session->GetScreen()); }
    // Types the line at the shell; true once the screen shows `mark`.
    bool Shell(const std::string& line, const std::string& mark, int ms = 20000)
    {
        std::u32string typed(line.begin(), line.end());
        session->Paste(U"clear\r" + typed + U"\r");
        return bench::PumpUntil([&] { return Screen().find(mark) != std::string::npos; }, ms);
    }
    // Ours: the host's program typed, then our end started; seconds.
    double Ours(const std::string& host, const std::function<bool()>& start, const std::string& mark)
    {
        std::u32string typed(host.begin(), host.end());
        session->Paste(U"clear\r" + typed + U"\r");
        bench::PumpUntil([] { return false; }, 300);
        auto begun = std::chrono::steady_clock::now();
        if (!start())
            return -1;
        bool done = bench::PumpUntil(
            [&] { return !session->GetFileTransfer() && Screen().find(mark) != std::string::npos; }, 600000);
        return done ? Since(begun) : -1;
    }
    // Theirs: `here` in `folder` with its input and output joined to
    // OpenSSH running `there` at the host, on the pty sshd gives it; seconds.
    double Theirs(const std::string& folder, const std::string& here, const std::string& there)
    {
        // Each end is a script: socat's address parser takes quotes and "&&" from a command
        // line, which ran `there` here, on a socket pair, and never over SSH.
        std::string near = local.Write("here.sh", "cd " + folder + " && " + here + "\n", 0700);
        std::string far = local.Write("there.sh",
                                      "exec ssh -tt -q -i " + ssh.sshd.clientKeyPath() + " -p " +
                                          std::to_string(ssh.sshd.port()) +
                                          " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null " +
                                          ssh.sshd.user() + "@127.0.0.1 'cd " + remote + " && " + there + "'\n",
                                      0700);
        bench::Sample run = bench::Run({"socat", "SYSTEM:" + near, "SYSTEM:" + far});
        // Over a pty the end that finishes first leaves the other's last write without a reader
        // (socat fails on it): the copy's bytes decide, as for ours.
        if (run.seconds <= 0) {
            size_t tail = run.errors.size() > 2000 ? run.errors.size() - 2000 : 0;
            fprintf(stderr, "lrzsz: %s\n", run.errors.substr(tail).c_str());
            return -1;
        }
        return run.seconds;
    }
};

double MedianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() || values.front() < 0 ? -1 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    uint64_t kb = argc > 1 ? strtoull(argv[1], nullptr, 10) : 256;
    uint64_t bytes = kb * 1024;
    twtest::TabTestApp();
    GlobalConfig* global = GetGlobalConfig(kProductTerminalClient);
    global->SetFlag("Show Confirm Disconnect Dialog", false);
    global->SetFlag("Suppress Different Geometry Dialog", true);
    Bed bed;
    if (!bed.Start()) {
        fprintf(stderr, "no session: %s\n", bed.session ? bed.Screen().c_str() : "");
        return 2;
    }
    // Xmodem pads its last block: a whole number of 1K blocks arrives unchanged.
    bed.local.Write("up.bin", twtest::RandomBytes(bytes, 1));
    struct Row {
        const char* label;
        std::string host;                  // typed at the shell for ours
        std::function<bool()> start;       // our end
        std::string mark;                  // the shell's line once the host's end is done
        std::string here, there;           // lrzsz at both ends
        std::string theirsFolder;
        std::string received;              // ours: the file that must hold up.bin's bytes
        std::string theirsReceived;        // lrzsz's copy
    };
    Halyard::TermSession* session = bed.session;
    std::string up = bed.local.File("up.bin");
    std::string down = bed.local.File("down/xdown.bin");
    std::string theirsDown = bed.local.File("theirs");
    mkdir(theirsDown.c_str(), 0700);
    std::vector<Row> rows = {
        {"Xmodem send (-> rx)", "rm -f up.bin; rx up.bin; echo rx-$?",
         [&] { return Halyard::StartXmodemSend(session, up); }, "rx-0", "sx " + up, "rm -f up2.bin; rx up2.bin",
         bed.local.path(), "", bed.remote + "/up2.bin"},
        {"Ymodem send (-> rb)", "rm -f up.bin; rb; echo rb-$?",
         [&] { return Halyard::StartYmodemSend(session, {up}); }, "rb-0", "sb " + up, "rm -f up.bin; rb",
         bed.local.path(), "", bed.remote + "/up.bin"},
        // The sends above left up.bin at the host.
        {"Xmodem receive (<- sx)", "sx up.bin; echo sx-$?", [&] { return Halyard::StartXmodemReceive(session, down); },
         "sx-0", "rm -f down2.bin; rx down2.bin", "sx up.bin", bed.local.path(), down, bed.local.File("down2.bin")},
        // Ymodem names the file: ours lands in the download folder, lrzsz's in a folder of its own.
        {"Ymodem receive (<- sb)", "sb up.bin; echo sb-$?", [&] { return Halyard::StartYmodemReceive(session); },
         "sb-0", "rm -f up.bin; rb", "sb up.bin", theirsDown, bed.local.File("down/up.bin"), theirsDown + "/up.bin"},
    };
    printf("Xmodem and Ymodem over SSH, %llu KB, KB/s (median of %d)\n", (unsigned long long)kb, kRuns);
    printf("%-26s %12s %12s %8s\n", "", "ours", "lrzsz", "ours/lrzsz");
    bool allOk = true;
    for (const Row& row : rows) {
        std::vector<double> ours, theirs;
        const std::string original = twtest::ReadFileContents(up);
        for (int i = 0; i < kRuns; ++i) {
            // A copy left by the run before must not pass for this run's.
            if (!row.received.empty())
                unlink(row.received.c_str());
            double seconds = bed.Ours(row.host, row.start, row.mark);
            // Xmodem pads the copy to whole blocks; a copy without the file's bytes is a failed run.
            if (!row.received.empty() && twtest::ReadFileContents(row.received).compare(0, original.size(), original) != 0)
                seconds = -1;
            ours.push_back(seconds);
            unlink(row.theirsReceived.c_str());
            seconds = bed.Theirs(row.theirsFolder, row.here, row.there);
            if (twtest::ReadFileContents(row.theirsReceived).compare(0, original.size(), original) != 0)
                seconds = -1;
            theirs.push_back(seconds);
        }
        double a = MedianOf(ours), b = MedianOf(theirs);
        bool ok = a > 0 && b > 0;
        allOk = allOk && ok;
        double oursRate = ok ? double(bytes) / 1024.0 / a : 0, theirsRate = ok ? double(bytes) / 1024.0 / b : 0;
        printf("%-26s %12.1f %12.1f %8.2f%s\n", row.label, oursRate, theirsRate, ok ? oursRate / theirsRate : 0.0,
               ok ? "" : "  FAILED");
        if (!ok)
            fprintf(stderr, "%s\n", bed.Screen().c_str());
    }
    printf("Ours: the main window's SSH2 tab, each transfer started as its Transfer menu command does; lrzsz\n"
           "typed at the shell. lrzsz: the same program pair joined through `ssh -tt` by socat. Default block\n"
           "sizes at both ends: Xmodem 128 bytes, Ymodem as each sender chooses.\n");
    delete bed.window;
    twtest::RunProcess({"rm", "-rf", bed.remote});
    return allOk ? 0 : 1;
}
