// Builds and destroys the session options dialog of an SSH2 session again
// and again, offscreen, with both clients available, so that every
// terminal page is built; then the appearance page alone and its encoding
// list alone, for their share of the construction.
//
//   session_appearance_bench [runs]      (default 50)
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "options_dialog_bench_setup.h"
#include "options/session_options/session_appearance_page.h"
#include "options/session_options/session_options_dialog.h"

namespace {

// Milliseconds of each run of `step`.
std::vector<double> Time(int runs, const std::function<void()>& step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        times.push_back(timer.nsecsElapsed() / 1e6);
        // The sample is already taken, so events left behind by the step are handled outside the
        // measured time and do not leak into the next run.
        QApplication::processEvents();
    }
    return times;
}

// Keeps the first run apart, since it carries the one-time loading that later runs find done.
// Needs at least one sample. Times of 40, 12, 10 and 15 print 40 as first, 12 as the later median
// and 15 as the worst; with a single run the worst is printed as 0.
void Print(const char* what, const std::vector<double>& times)
{
    std::vector<double> later(times.begin() + 1, times.end());
    printf("  %-28s first %8.1f ms, later %8.1f ms median, %8.1f ms worst\n", what, times[0], Median(later),
           later.empty() ? 0 : *std::max_element(later.begin(), later.end()));
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 50;
    // The final 0 keeps a platform the caller has already chosen. It has to come before the
    // QApplication, which picks its platform plugin when constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("Halyard");
    FileClientBenchSetup setup("session-appearance-bench");
    SetTerminalClientInstalled(true);
    SetStoredProductId(kProductTerminalClient);
    if (!setup.LoadModules(kProductTerminalClient, kProductFileClient))
        return 1;
    GlobalConfig global(nullptr, kProductTerminalClient);
    VUnknownPointer<SessionConfig> session(new SessionConfig());
    session->SetSessionPath("web01");
    session->SetTerminalProtocolName("SSH2");
    session->SetTransferProtocolName("SFTP");
    if (IConnectConfig* config = session->GetTerminalConnectConfig())
        config->SetHostName("127.0.0.1");

    // Every dialog and page below gets this flag's address, so it must outlive them all.
    bool changed = false;
    std::vector<double> dialog = Time(runs, [&] {
        // Construction and destruction are timed together; the dialog is never shown, so layout
        // and painting on show are not part of the figure.
        delete new SessionOptionsDialog(&global, session.Get(), 0, false, false, 132, true, 530, true, &changed,
                                        nullptr);
    });
    std::vector<double> page =
        Time(runs, [&] { delete new SessionAppearancePage(session.Get(), &global, 530, &changed); });
    // The separator is reset for each run, so that no run starts from what another left.
    std::vector<double> encodings = Time(runs, [&] {
        int separator = 0;
        BuildEncodingNames(VString("UTF-8"), separator);
    });
    printf("session options dialog, SSH2 session, both clients, %d runs\n", runs);
    Print("whole dialog", dialog);
    Print("appearance page alone", page);
    Print("encoding list alone", encodings);
    return 0;
}
