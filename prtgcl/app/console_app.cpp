#include "prtgcl/app/console_app.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "config/model/connect_config.h"
#include "config/model/model_messages.h"
#include "config/model/product_identity.h"
#include "config/model/protocol_registry.h"
#include "config/model/session_config.h"
#include "connection/prompts/authenticator_ui.h"
#include "engine/base/engine_status.h"
#include "engine/ftp/ftp_connection.h"
#include "engine/sftp/sftp_connection.h"
#include "engine/transfer/transfer_operation.h"
#include "foundation/files/paths.h"
#include "foundation/files/user_data_dirs.h"
#include "foundation/reports/report_router.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/runtime/fs_watcher.h"
#include "foundation/runtime/resolver.h"
#include "foundation/runtime/turn_end.h"
#include "portage/core/argument_memory.h"
#include "portage/core/prompts/logon_prompts.h"
#include "portage/transfers/transfer_progress.h"
#include "protocols/modules/module_table.h"

const char kConsoleProgramName[] = "prtgcl";
// Where the protocol modules are looked for; the ones built in answer
// from their table wherever it is.

namespace {

// Ctrl-C, Ctrl-\ and SIGTERM reach the event loop through this pipe: the
// handler only writes a byte, and the loop ends the run with its
// connections. Ctrl-\ so ends it too, with no core file to hold secrets.
int g_signalPipe[2] = {-1, -1};
const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Set by the handler, cleared once the loop took the request. A loop that
// does not take it within the grace period is blocked (a prompt waits for
// the terminal), and the process ends at once; the prompt has put the
// terminal's modes back before this handler runs.
volatile sig_atomic_t g_endPending = 0;
const unsigned int kEndGraceSeconds = 2;
// The first signal that ended the run: the exit status is 128 and its
// number, as a shell gives a program the signal ended.
volatile sig_atomic_t g_endingSignal = 0;

int EndedBySignalStatus()
{
    return 128 + int(g_endingSignal);
}

void OnEndingSignal(int signal)
{
    int saved = errno;
    if (g_endingSignal == 0)
        g_endingSignal = signal;
    char byte = 1;
    if (g_signalPipe[1] >= 0 && write(g_signalPipe[1], &byte, 1) < 0) {
        // A full pipe already holds a request to end.
    }
    if (!g_endPending) {
        g_endPending = 1;
        alarm(kEndGraceSeconds);
    }
    errno = saved;
}

void OnEndNotTaken(int)
{
    if (g_endPending)
        _exit(EndedBySignalStatus());
    // An alarm from outside ends the program as it would without this
    // handler, instead of cutting short whatever read it interrupted.
    signal(SIGALRM, SIG_DFL);
    raise(SIGALRM);
}

// Qt keeps a reference to the count; it sees the program path only.
int g_qtArgumentCount = 1;

}  // namespace

ConsoleApp::ConsoleApp(int argc, char** argv)
    : QCoreApplication((g_qtArgumentCount = 1), argv),
      BaseApp(true),
      m_watcher(new VFileSystemWatcher(nullptr)),
      m_argc(argc),
      m_argv(argv)
{
    for (int i = 0; i < argc; ++i)
        m_words.push_back(argv[i]);
    setApplicationName("Portage");
    setOrganizationName("Tarnwick");
    setOrganizationDomain("tarnwick.example");
}

ConsoleApp::~ConsoleApp()
{
    RemoveSignalHandlers();
    if (m_consoleAttached)
        GetReportMessageRouter()->RemoveDestination(&m_console);
}

int ConsoleApp::Run()
{
    InitLocale(kConsoleProgramName);
    InstallSignalHandlers();
    QTimer::singleShot(0, this, &ConsoleApp::OnInitInstance);
    int loopCode = exec();
    // What the last pass of the loop left waiting.
    EndTurnNow();
    uint32_t exitCode = ExitInstance();
    // A signal ended the run, whatever the operation's end said after it.
    if (g_endingSignal != 0)
        return EndedBySignalStatus();
    return ExitStatusOf(loopCode != 0 ? uint32_t(loopCode) : exitCode);
}

void ConsoleApp::OnInitInstance()
{
    // The failing step stored the result code; the loop ends with 0.
    if (!InitInstance())
        exit(0);
}

bool ConsoleApp::LoadModules(VReportMessageParams& message)
{
    // The file client's protocols, and the connections that speak them.
    return LoadFileClientModules(message);
}

bool ConsoleApp::SetUpTransportAuthentication(SSH2::ITransport* transport, IConnectConfig* config, int32_t traceLevel,
                                              SSH2::IAuthenticatorUI** ui)
{
    // The engine's transport sink hands the prompts to the login service.
    return AttachSessionAuthenticatorUI(transport, config, traceLevel, ui);
}

bool ConsoleApp::PromptForHostname(SessionConfig* config)
{
    IConnectConfig* connect = config ? config->GetTransferConnectConfig() : nullptr;
    if (connect == nullptr || !connect->GetHostName().IsEmpty() || !CanPrompt())
        return true;
    VString host;
    if (PromptForHostName(&host) != 1)
        return false;
    connect->SetHostName(host.GetString());
    return true;
}

void ConsoleApp::OnTransferProgress(TransferOperation* transfer)
{
    // Between files (a folder being listed, a file just finished) nothing moves.
    if (transfer == nullptr || transfer->GetFileBytes() == 0 || !m_console.ShowsProgress())
        return;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (m_progressShown && now - m_lastProgress < std::chrono::seconds(1))
        return;
    m_progressShown = true;
    m_lastProgress = now;
    OperationProgress progress(transfer);
    VString line = FormatFileBytesText(progress, TransferNumberStyle());
    line += "  ";
    line += FormatTransferSpeed(progress.GetCurrentSpeed());
    m_console.ShowProgress(line.GetString());
}

bool ConsoleApp::InitInstance()
{
    InitUserDataDirectories(VString(applicationName().toUtf8().constData()));
    // A start-up that cannot go on never exits with 0.
    RuntimeStart runtime = StartRuntime();
    if (runtime == kRuntimeNoResolver) {
        SetResultCode(kEngineNotCreated);
        return false;
    }
    if (runtime == kRuntimeNoDispatcher) {
        VReportMessageParams failure(kErrorDispatcherNotCreated);
        failure.AddArgument("<null message>");
        fputs(failure.GetText(), stderr);
        SetResultCode(kEngineNotCreated);
        return false;
    }

    m_console.UseStandardOutput();
    GetReportMessageRouter()->AddDestination(&m_console);
    m_consoleAttached = true;
    m_console.AddTopic(kTopicCritical, "CRITICAL");
    m_console.AddTopic(kTopicWarning, "WARNING");
    m_console.AddTopic(kTopicInformation, "INFORMATION");
    // A run's many per-file lines; warnings and failures are written at once.
    m_console.LetTopicWait(kTopicInformation);

    VReportMessageParams message;
    if (!InitCore(message) || !LoadModules(message)) {
        if (message.GetCode() != 0 && message.GetCode() != kMsgExitApplication)
            ReportMessage(kTopicCritical, message);
        SetResultCode(kEngineNotCreated);
        return false;
    }

    // The usage text names the running program by its full path.
    std::vector<std::string> words = m_words;
    VString path;
    GetProgramPath(path);
    if (!words.empty())
        words[0] = path.GetString();
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    bool processed = ProcessCommandLine(int(argv.size()), argv.data(), kFileClientVersion, message);
    // The parsed record holds the secrets now: ps no longer shows them, and
    // no copy of them stays behind in plain strings.
    HideSecretArguments(m_argc, m_argv, m_commandLine.secretWords);
    for (std::vector<std::string>* copies : {&words, &m_words})
        for (std::string& word : *copies)
            explicit_bzero(&word[0], word.size());
    m_words.clear();
    if (!processed)
        return false;

    // A passphrase that cannot be settled is said even under /Q: the run
    // never starts.
    if (!SettleConfigPassphrase(message))
        return false;
    // What start-up reported has been printed; the run itself stays quiet.
    if (m_commandLine.quiet) {
        GetReportMessageRouter()->RemoveDestination(&m_console);
        m_consoleAttached = false;
    }
    m_console.EnableProgress(!m_commandLine.quiet);
    // True while the operation runs; its completion ends the loop.
    return RunCommandLine(message);
}

uint32_t ConsoleApp::ExitInstance()
{
    m_console.ClearProgress();
    m_watcher.Reset();
    BaseApp::ExitInstance();
    GetProtocolModuleRegistry().Clear();
    StopRuntime();
    return GetResultCode();
}

bool ConsoleApp::GetFileSystemWatcher(VFileSystemWatcher** out)
{
    if (out != nullptr && m_watcher) {
        m_watcher->AddRef();
        *out = m_watcher.Get();
    }
    return bool(m_watcher);
}

void ConsoleApp::GetProgramPath(VString& path) const
{
    path = applicationFilePath().toLocal8Bit().constData();
}

void ConsoleApp::InstallSignalHandlers()
{
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_signalPipe[0] = g_signalPipe[1] = -1;
        return;
    }
    m_signalNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, &ConsoleApp::OnSignal);
    struct sigaction alarmAction = {};
    alarmAction.sa_handler = OnEndNotTaken;
    sigemptyset(&alarmAction.sa_mask);
    sigaction(SIGALRM, &alarmAction, nullptr);
    struct sigaction action = {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kEndingSignals) {
        struct sigaction previous;
        // A signal the caller ignores (nohup) stays ignored.
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
}

void ConsoleApp::RemoveSignalHandlers()
{
    if (g_signalPipe[0] < 0)
        return;
    for (int signal : kEndingSignals) {
        struct sigaction current;
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == OnEndingSignal)
            ::signal(signal, SIG_DFL);
    }
    alarm(0);
    ::signal(SIGALRM, SIG_DFL);
    delete m_signalNotifier;
    m_signalNotifier = nullptr;
    close(g_signalPipe[0]);
    close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

void ConsoleApp::OnSignal()
{
    char bytes[16];
    while (read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    g_endPending = 0;
    alarm(0);
    m_console.ClearProgress();
    // Leaving the loop ends the operation and closes its connections.
    SetResultCode(kEngineCancelled);
    exit(EndedBySignalStatus());
}
