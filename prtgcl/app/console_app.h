// The console tool's application object: Qt's core application (event
// loop, timers, sockets; no widgets) joined with the application core both
// file-transfer programs share. It runs one operation of its command line
// and ends with that operation's result.
//
//   ConsoleApp app(argc, argv);        // Qt sees only argv[0]
//   SetApp(&app);
//   int status = app.Run();            // the exit status as the shell sees it
//   SetApp(nullptr);
#pragma once

#include <QCoreApplication>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base/unknown.h"
#include "portage/core/base_app.h"
#include "prtgcl/app/console_destination.h"

class QSocketNotifier;
class VFileSystemWatcher;

extern const char kConsoleProgramName[];

class ConsoleApp : public QCoreApplication, public BaseApp {
    Q_OBJECT
public:
    ConsoleApp(int argc, char** argv);
    ~ConsoleApp() override;

    // Start-up on the event loop, the loop, then the shutdown; the exit
    // status of the result code.
    int Run();

    bool InitInstance();
    // Releases what start-up made; the core's result code.
    uint32_t ExitInstance();

    bool GetFileSystemWatcher(VFileSystemWatcher** out) override;
    bool IsConsole() override { return true; }
    // The login prompts of an SSH connection, on the terminal.
    bool SetUpTransportAuthentication(SSH2::ITransport* transport, IConnectConfig* config, int32_t traceLevel,
                                      SSH2::IAuthenticatorUI** ui) override;
    // A session without a host name asks for one on the terminal.
    bool PromptForHostname(SessionConfig* config) override;
    // The progress line of the file moving, at most once a second.
    void OnTransferProgress(TransferOperation* transfer) override;
    // The absolute path of the running program: the usage text's first word.
    void GetProgramPath(VString& path) const;

    VConsoleDestination& GetConsoleDestination() { return m_console; }

private slots:
    void OnInitInstance();
    void OnSignal();

private:
    // The protocol modules of the file client and their connections.
    bool LoadModules(VReportMessageParams& message);
    void InstallSignalHandlers();
    void RemoveSignalHandlers();

    VConsoleDestination m_console;
    VUnknownPointer<VFileSystemWatcher> m_watcher;
    // The words as started, until the command line is parsed; the process's
    // own argument memory, whose secrets are then written over.
    std::vector<std::string> m_words;
    int m_argc = 0;
    char** m_argv = nullptr;
    bool m_consoleAttached = false;
    QSocketNotifier* m_signalNotifier = nullptr;
    std::chrono::steady_clock::time_point m_lastProgress;
    bool m_progressShown = false;
};
