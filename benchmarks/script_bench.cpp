// Scripts against local-shell sessions: 16 sessions, each running a script
// that makes 2,000 Screen round trips (Send of a short line, WaitForString of
// the shell's answer), while a timer posted every 10 ms on the
// user-interface thread measures how late its events run.
//
//   script_bench [sessions] [round trips]     (default 16 2000)
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "halyard/scripting/python_engine.h"
#include "halyard/scripting/script_session.h"
#include "session/session_bed.h"
#include "support/temp_dir.h"

// Connects all the local-shell sessions first, then starts one script on each and pumps the event
// loop until the ended handlers have counted every session. The probe timer runs in that same
// pump, so its delay shows how long script work keeps other events waiting. Because connecting
// happens before the clock starts, the throughput covers the script runs alone. The exit status is
// 0 only if all scripts ended before the wait gave up and none reported a nonzero code.
int main(int argc, char** argv)
{
    int sessions = argc > 1 ? atoi(argv[1]) : 16;
    int trips = argc > 2 ? atoi(argv[2]) : 2000;
    twtest::QtApp();
    if (!Halyard::StartPython()) {
        fprintf(stderr, "the interpreter did not start\n");
        return 1;
    }
    twtest::TempDir dir("tw-script-bench"), home("tw-script-bench-home");
    // The look-up lambda captures nothing, and a static local is the kind it can still name.
    static std::string s_home;
    s_home = home.path();
    Halyard::LocalStream::SetAccountLookup([](Halyard::LocalAccount& account) {
        account.shell = "/bin/sh";
        account.home = s_home;
        return true;
    });
    // The shell's arithmetic answers, so the echo of the typed line does not match.
    char text[512];
    // One level of percent signs is used up here: `%d` becomes the trip count, while `%%d` is left
    // as `%d` for Python to fill in. For i = 4 the script sends `echo R$((4+1))` and waits for
    // `R5` with a carriage return, which keeps `R1` from matching the start of `R10`.
    snprintf(text, sizeof text,
             "hly.Synchronous = True\n"
             "s = hly.Screen\n"
             "for i in range(%d):\n"
             "    s.Send('echo R$((%%d+1))\\r' %% i)\n"
             "    if not s.WaitForString('R%%d\\r' %% (i + 1), 30):\n"
             "        raise ValueError('lost %%d' %% i)\n",
             trips);
    std::string path = dir.Write("bench.py", text);

    std::vector<VUnknownPointer<SessionConfig>> configs;
    std::vector<twtest::BedSession*> beds;
    std::vector<std::unique_ptr<Halyard::ScriptSession>> scripts;
    int ended = 0, failed = 0;
    for (int i = 0; i < sessions; ++i) {
        configs.emplace_back(twtest::NewSessionConfig("Local Shell"));
        beds.push_back(new twtest::BedSession(configs.back().Get()));
        VReportMessageParams report;
        if (!beds.back()->Connect(report) || !beds.back()->WaitState(Halyard::kStateConnected)) {
            fprintf(stderr, "session %d did not connect\n", i);
            return 1;
        }
        scripts.emplace_back(new Halyard::ScriptSession(beds.back()));
        scripts.back()->SetEndedHandler([&](const VReportMessageParams& ended_report) {
            VReportMessageParams report(ended_report);
            ++ended;
            if (report.GetCode() != 0) {
                fprintf(stderr, "%s\n", report.GetText());
                ++failed;
            }
        });
    }

    std::vector<double> lateness;
    QElapsedTimer clock;
    qint64 expected = 0;
    QTimer probe;
    probe.setInterval(10);
    // The first tick only sets the expectation. Each later one is compared with the tick before it
    // plus 10 ms, so a single stall is counted once and not carried forward: a tick at 20 expects
    // 30, one arriving at 47 records 17 and then expects 57. Early ticks count as 0.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        qint64 now = clock.elapsed();
        if (expected)
            lateness.push_back(double(std::max<qint64>(0, now - expected)));
        expected = now + 10;
    });
    auto start = std::chrono::steady_clock::now();
    clock.start();
    probe.start();
    for (auto& script : scripts) {
        VReportMessageParams report;
        script->RunScript(path, report);
    }
    bool done = twtest::PumpUntil([&] { return ended == sessions; }, 600000);
    probe.stop();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::sort(lateness.begin(), lateness.end());
    // Relies on the sort just above. The index is cut to a whole number and capped at the last
    // sample: with 50 samples the median is index 25 and the 99th percentile index 49.
    auto percentile = [&](double p) {
        return lateness.empty() ? 0.0 : lateness[std::min(lateness.size() - 1, size_t(p * double(lateness.size())))];
    };
    printf("sessions %d, round trips each %d, ended %s, failed %d\n", sessions, trips, done ? "all" : "NOT ALL",
           failed);
    printf("round trips per second: %.0f (%.2f s)\n", double(sessions) * trips / seconds, seconds);
    printf("event latency: median %.1f ms, 99th percentile %.1f ms (%zu samples)\n", percentile(0.5),
           percentile(0.99), lateness.size());
    // The script sessions were built on the raw bed pointers, so they go before the sessions end.
    scripts.clear();
    for (auto*& bed : beds)
        twtest::EndSession(bed);
    Halyard::LocalStream::SetAccountLookup(nullptr);
    return done && failed == 0 ? 0 : 1;
}
