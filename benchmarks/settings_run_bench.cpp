// A settings export and import of a large configuration run through the
// settings window's worker, against the same calls made directly on the
// main thread; with the longest gap between two turns of the event loop
// while the window's run goes on.
//
//   settings_run_bench [sessions]     (default 2000)
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/model/config_passphrase.h"
#include "support/temp_dir.h"
#include "options/dialogs/import_export_execution.h"

namespace {

// The window without controls: it counts lines and ends when the run has.
class BenchWindow : public ImportExportExecutionDialogBase {
public:
    using ImportExportExecutionDialogBase::ImportExportExecutionDialogBase;
    void AppendReportLine(IReportMessageParams& message) override
    {
        message.GetOneLineText();
        ++lines;
    }
    void EnableClose() override { OnClose(); }
    int lines = 0;
};

class NullSink : public IImportExportSink {
public:
    void ReportMessage(int32_t, IReportMessageParams& message) override { message.GetOneLineText(); }
    bool PromptImportPassphrase(const VEncryptedString&, ConfigPassphraseHolder&) override { return true; }
};

struct Figures {
    double ms;
    double longestGapMs;
    int result;
};

Figures ThroughWindow(bool isImport, const std::string& file, const std::string& folder)
{
    BenchWindow window(isImport, VString(file.c_str()), 3, VString(folder.c_str()), false, nullptr, nullptr);
    QElapsedTimer clock, turn;
    double longest = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, turn.nsecsElapsed() / 1e6);
        turn.restart();
    });
    // A busy zero-delay beat would take the worker's processor; 5 ms is
    // fine enough to see a stall.
    beat.start(5);
    clock.start();
    turn.start();
    QTimer::singleShot(0, [&] { window.Execute(); });
    window.DoModal();
    return {clock.nsecsElapsed() / 1e6, longest, window.GetResult()};
}

Figures Direct(int direction, const std::string& file, const std::string& folder)
{
    NullSink sink;
    QElapsedTimer clock;
    clock.start();
    int result = ExecuteSettingsImportExport(VString(file.c_str()), direction, SettingsFilterFromFlags(3),
                                             VString(folder.c_str()), false, &sink);
    return {clock.nsecsElapsed() / 1e6, 0, result};
}

void Print(const char* what, const Figures& window, const Figures& direct)
{
    printf("%-8s window %9.1f ms   direct %9.1f ms   ratio %5.2f   longest loop gap %7.1f ms   results %d/%d\n",
           what, window.ms, direct.ms, direct.ms > 0 ? window.ms / direct.ms : 0.0, window.longestGapMs,
           window.result, direct.result);
}

}  // namespace

int main(int argc, char** argv)
{
    int sessions = argc > 1 ? atoi(argv[1]) : 2000;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    twtest::TempDir dir("settings-run-bench");
    for (const char* sub : {"cfg", "cfg/Sessions", "into-window", "into-direct"})
        mkdir(dir.File(sub).c_str(), 0700);
    dir.Write("cfg/Global.ini", "D:\"Port\"=00000016\n");
    for (int i = 0; i < sessions; ++i)
        dir.Write("cfg/Sessions/host" + std::to_string(i) + ".ini",
                  "S:\"Hostname\"=host" + std::to_string(i) + ".example\nD:\"Port\"=00000016\n"
                  "S:\"Username\"=user\nD:\"Is Session\"=00000001\n");
    ConfigPassphraseHolder::Instance().Reset();

    // A first run brings the files into the cache for both measured ones.
    Direct(kSettingsExport, dir.File("warm.xml"), dir.File("cfg"));
    // Alternating rounds; the machine's load varies.
    for (int round = 0; round < 2; ++round) {
        Figures exportDirect = Direct(kSettingsExport, dir.File("direct.xml"), dir.File("cfg"));
        Figures exportWindow = ThroughWindow(false, dir.File("window.xml"), dir.File("cfg"));
        Print("export", exportWindow, exportDirect);
        Figures importWindow = ThroughWindow(true, dir.File("window.xml"), dir.File("into-window"));
        Figures importDirect = Direct(kSettingsImport, dir.File("direct.xml"), dir.File("into-direct"));
        Print("import", importWindow, importDirect);
    }
    printf("%d sessions\n", sessions);
    return 0;
}
