#include "halyard/app/term_app.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPrinterInfo>
#include <QProcess>

#include <unistd.h>

#include <memory>

#include "config/ini_backend.h"
#include "config/path_variables.h"
#include "config/model/config_folders.h"
#include "config/model/file_types.h"
#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/protocol_registry.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/model/settings_transfer.h"
#include "config/model/sibling_programs.h"
#include "config/profile_store.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/path_macros.h"
#include "foundation/files/paths.h"
#include "foundation/reports/message_table.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/runtime/qt_selector.h"
#include "foundation/runtime/resolver.h"
#include "foundation/runtime/scoped_lock.h"
#include "halyard/app/config_folder_dialog.h"
#include "halyard/app/monitor_hooks.h"
#include "halyard/mainframe/external_programs.h"
#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/mainframe/main_window_list.h"
#include "halyard/mainframe/window_session_manager.h"
#include "halyard/app/report_boxes.h"
#include "halyard/mainframe/session_lifecycle.h"
#include "halyard/mainframe/session_opening.h"
#include "halyard/mainframe/window_scripts.h"
#include "halyard/mainframe/tab_indicators.h"
#include "halyard/runtime/command_line.h"
#include "halyard/runtime/ipc_lock.h"
#include "halyard/runtime/processor_features.h"
#include "halyard/screen/char_width.h"
#include "halyard/session/term_session.h"
#include "halyard/scripting/logon_script.h"
#include "halyard/scripting/python_engine.h"
#include "halyard/scripting/script_host.h"
#include "halyard/streams/stream_factories.h"
#include "halyard/tftp/tftp_app.h"
#include "halyard/tftp/tftp_server.h"
#include "halyard/transfers/zmodem_session.h"
#include "portage/core/argument_memory.h"
#include "portage/core/base_app.h"
#include "portage/dialogs/about_dialog.h"
#include "portage/dialogs/config_callbacks.h"
#include "config/model/config_passphrase_flow.h"
#include "portage/core/options_runs.h"
#include "protocols/modules/module_table.h"
#include "protocols/modules/product_modules.h"
#include "options/dialogs/dialog_runners.h"
#include "options/firewall/firewall_runners.h"
#include "options/forwarding/port_forward_pages.h"
#include "options/ssh2_panels/ssh2_page_install.h"
#include "options/painter/text_run_painter.h"
#include "options/setup/config_ui_library.h"
#include "options/setup/personal_data_folders.h"
#include "protocols/modules/ssh_library_setup.h"
#include "protocols/widgets/module_windows.h"
#include "widgets/choosers/folder_checks.h"
#include "widgets/crash/crash_reporter.h"
#include "config/model/core_files.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/result_codes.h"
#include "widgets/dialogs/message_box_destination.h"
#include "foundation/reports/report_router.h"
#include "foundation/runtime/turn_end.h"
#include "widgets/environment/app_environment.h"
#include "halyard/app/instance_sockets.h"
#include "options/key_tools/key_tool_hooks.h"

namespace Halyard {

const VVersionInfo kHalyardVersion = {8, 0, 2, 1118};
const char kHalyardRelease[] = "Official Release - June 14, 2016";

namespace {

const char kApplication[] = "Halyard";
const char kDefaultSession[] = "Default";
// The running instance's answers to a forwarded command line.
const uint32_t kBroadcastCommandLineTaken = 2049;
const uint32_t kBroadcastCommandLineDeclined = 2050;
// Long enough for a running instance on a loaded machine to read it.
const int kHandOverWaitMs = 30000;

// Settings runs only write to their log file.
class QuietTransferSink : public IImportExportSink {
public:
    void ReportMessage(int32_t, IReportMessageParams&) override {}
    bool PromptImportPassphrase(const VEncryptedString&, ConfigPassphraseHolder&) override { return false; }
};

// The hand-over channel's socket, its datagrams to the application.
class HandOverSink : public VBroadcastSink {
public:
    HandOverSink(TermApp& app, const VString& folder, const VString& channel) : m_app(app)
    {
        Init(GetQtSelector(), folder, channel, VString());
    }
    void OnBroadcast(uint32_t id, bool, IPacket* packet) override { m_app.OnHandOver(id, packet); }

private:
    TermApp& m_app;
};


}  // namespace

TermApp::TermApp(int argc, char** argv)
{
    m_program = argc > 0 ? argv[0] : "";
    for (int i = 1; i < argc; ++i)
        m_arguments.push_back(argv[i]);
    // Read from the copy from now on: ps no longer shows the secrets.
    HideSecretArguments(argc, argv, FindSwitchSecrets(argc, argv, {"PASSWORD", "ENCRYPTEDPASSWORD", "PASSPHRASE"}));
    m_commandLine.SetMessageSink([this](VReportMessageParams& message) { ShowReport(message); });
}

TermApp::~TermApp()
{
    TheMainWindowList().Clear();
    delete m_window.data();
}

void TermApp::ShowReport(VReportMessageParams& report)
{
    VMessageBoxNoParent(report.GetText(), 0, nullptr);
}

void TermApp::ShowInformation(VReportMessageParams& report)
{
    VMessageBoxNoParent(report.GetText(), kBoxIconInformation, nullptr);
}

bool TermApp::CreateDispatcher(VReportMessageParams& failure)
{
    if (GetDeferredProcedureDispatcher())
        return true;
    m_dispatcherMade = CreateDeferredProcedureDispatcher();
    if (!m_dispatcherMade)
        failure.Reset(0);
    return m_dispatcherMade;
}

bool TermApp::AskConfigFolder(const VString& failed, VString& chosen)
{
    ConfigFolderDialog dialog(failed, QApplication::windowIcon());
    if (dialog.DoModal() != 1)
        return false;
    chosen = dialog.GetFolder();
    return true;
}

void TermApp::InstallPlatformHooks()
{
    // The protocol modules name this program to the servers they reach.
    static const std::string version = std::to_string(kHalyardVersion.major) + "." +
                                       std::to_string(kHalyardVersion.minor) + "." +
                                       std::to_string(kHalyardVersion.revision);
    ApplicationHookTable hooks = GetApplicationHookTable();
    hooks.productName = kApplication;
    hooks.productVersion = version.c_str();
    SetApplicationHookTable(hooks);
}

void TermApp::OnToolsCreatePublicKey() { SSH2::RunCreatePublicKeyTool(nullptr); }

void TermApp::OnToolsConvertPrivateKey() { SSH2::RunConvertPrivateKeyTool(nullptr); }

bool TermApp::IsProcessorSupported() { return IsProcessorFeaturePresent(kRequiredProcessorFeatures); }

VString TermApp::GetDataFolder()
{
    VString folder;
    GetApplicationDataFolder(folder);
    return folder;
}

VString TermApp::GetBroadcastFolder()
{
    return GetMessagesFolder();
}

void TermApp::Fail(uint32_t code)
{
    if (m_resultCode == 0)
        m_resultCode = code;
}

int TermApp::Run()
{
    bool started = InitInstance();
    int loop = 0;
    if (started)
        loop = qApp->exec();
    // What the last pass of the loop left waiting.
    EndTurnNow();
    uint32_t code = ExitInstance();
    return loop != 0 ? loop : ExitStatusOf(code);
}

bool TermApp::InitInstance()
{
    if (MessageModule* module = GetProgramMessageModule("halyard"))
        SetOwnMessageModule(module);
    VString language;
    if (SelectInterfaceLanguage("en_US", language))
        LoadTranslation(L"Halyard", language.GetString(), qApp);
    VReportMessageParams failure;
    if (!CreateDispatcher(failure)) {
        VReportMessageParams message(kMessageInitFailed);
        message.AddArgument(failure.GetCode() ? failure.GetText() : "<null message>");
        ShowReport(message);
        Fail(kMessageInitFailed);
        return false;
    }
    m_runtimeReady = true;
    // Reports of every thread become boxes on this one.
    m_boxes = std::make_unique<MessageBoxDestination>();
    ConfigureReportBoxes(*m_boxes);
    if (m_boxes->Create())
        GetReportMessageRouter()->AddDestination(m_boxes.get());
    else
        m_boxes.reset();
    InitUserDataDirectories();
    m_resolverStarted = StartProcessResolver();
    // A copy started only to show a crash report ends here, and that is no failure.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(m_program.c_str()));
    for (std::string& argument : m_arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    if (!StartCrashReporter(int(argv.size()) - 1, argv.data()))
        return false;

    // Concurrent starts of one user wait here, so a second one finds the
    // first one's broadcast socket.
    VUnknownPointer<VIpcLock> lock(AcquireInstanceLock(GetDataFolder()));
    ScopedLock startup(lock.Get());

    CommandLineItems items;
    if (!ParseCommandLine(items))
        return false;
    SessionList sessions;
    m_arguments.assign(items.begin(), items.end());
    if (!InitializeConfiguration(sessions))
        return false;
    if (!m_commandLine.GetSettingsFile().empty()) {
        sessions.clear();
        return RunSettingsTransfer();
    }
    if (!GetGlobalConfig()->GetFlag("Disable All Scripting"))
        StartPythonEngine();
    InstallScriptServices();
    InstallZmodemEngine();

    SetApplicationCommand(AppCommand::kGlobalOptions, [this](QWidget*) { RunGlobalOptionsDialog(); });
    SetApplicationCommand(AppCommand::kAbout, [this](QWidget* parent) { ShowAboutDialog(parent); });
    SetApplicationCommand(AppCommand::kExportSettings, [this](QWidget* parent) { RunSettingsDialog(false, parent); });
    SetApplicationCommand(AppCommand::kImportSettings, [this](QWidget* parent) { RunSettingsDialog(true, parent); });
    // The session manager's edits are news for the other instances; a failed send goes unheard.
    SetSessionsChangedBroadcast([this](bool sortChanged, bool otherInstances) {
        Broadcast(kBroadcastSessionsChanged, sortChanged, otherInstances, nullptr);
    });
    SetGlobalOptionsReload([] { NotifyGlobalSettingsChanged(); });
    // Options changed in one window: the same configuration's tabs in the
    // other windows follow, and every window's commands are refreshed.
    SetNewInstanceLauncher([this](const QStringList& arguments) { return LaunchNewProcess(arguments); });
    SetConfigChangedNotice([](SessionConfig* source, SessionConfig* changed) {
        for (MainFrameWindow* window : MainFrameWindow::Windows()) {
            window->GetFrame()->PropagateSessionConfig(source, changed);
            if (MainFrameCommands* commands = window->GetCommands())
                commands->Refresh();
        }
    });
    m_window = new MainFrameWindow(true, m_commandLine.GetMaxColumns());
    m_window->SetCommandLinePosition(m_commandLine.IsWindowPositionGiven());
    Init(GetQtSelector(), GetBroadcastFolder(), VString(kApplication),
         IsFileClientInstalled() ? VString("Portage") : VString());
    m_handOverSink = std::make_unique<HandOverSink>(*this, GetBroadcastFolder(), HandOverChannelName(m_configFolder));
    // A program ended by a signal leaves no socket behind for the next start to probe.
    RemoveOnEndingSignal(GetSocketPath());
    RemoveOnEndingSignal(m_handOverSink->GetSocketPath());

    VUnknownPointer<SessionConfig> defaults(LoadStoredSession(kDefaultSession));
    if (!defaults) {
        VReportMessageParams message(kMessageConfigPathInaccessible);
        message.AddArgument(m_configFolder.GetString());
        message.AddArgument(kApplication);
        ShowReport(message);
        Fail(kMessageConfigPathInaccessible);
        delete m_window.data();
        sessions.clear();
        return false;
    }
    // A folder that cannot take core files is said, and the start goes on.
    VReportMessageParams cores;
    if (!SetUpCoreFiles(GetGlobalConfig()->GetNumber("Create Core Files"), true, cores))
        ShowReport(cores);
    m_window->SetStartupPrompts(!sessions.empty() || !m_commandLine.GetScriptPath().empty());
    m_window->show();
    // When its option asks for it; its failure is shown and the start goes on.
    StartTftpServerWithProgram();
    OpenSessions(sessions, m_commandLine.GetScriptPath());
    // The first session may ask for the whole screen.
    TermSession* active = m_window ? m_window->GetActiveSession() : nullptr;
    if (active && m_window->IsTabbedArrangement() && active->Terminal().m_isFullScreen && !m_window->isFullScreen())
        m_window->OnViewFullScreen();
    return true;
}

bool IsHelpSwitch(const std::string& word)
{
    for (const char* name : {"/?", "-?", "--?", "/help", "-help", "--help"})
        if (strcasecmp(word.c_str(), name) == 0)
            return true;
    return false;
}

bool TermApp::ParseCommandLine(CommandLineItems& items)
{
    // The usage, and the start ends without a failure.
    for (const std::string& argument : m_arguments)
        if (IsHelpSwitch(argument)) {
            VReportMessageParams usage(kMessageUsage);
            ShowInformation(usage);
            return false;
        }
    std::vector<const char*> raw;
    for (const std::string& argument : m_arguments)
        raw.push_back(argument.c_str());
    VCommandLine split;
    VReportMessageParams report;
    std::vector<std::string> scriptArguments;
    bool parsed = split.ParseArguments(int(raw.size()), raw.data(), report);
    if (parsed) {
        VStringArray rest;
        split.GetArguments(rest);
        for (unsigned i = 0; i < rest.GetCount(); ++i)
            items.push_back(rest[i].GetString());
        m_configFolder = split.GetFolderArgument();
        m_folderGiven = !m_configFolder.IsEmpty();
        parsed = TakeScriptArguments(items, m_menuToolbar, scriptArguments, report);
    }
    if (!parsed) {
        ShowReport(report);
        Fail(report.GetCode() ? report.GetCode() : kResultStartFailed);
        return false;
    }
    m_commandLine.SetScriptArguments(scriptArguments);
    return true;
}

bool TermApp::SetUpConfigurationFolder(const VString& given)
{
    // The clients' one rule (/F, else the stored "Config Path" of this
    // program or the partner, else "Config" in the per-user folder), so
    // both work on one configuration; without a home folder, the data folder.
    VString folder;
    if (!ResolveConfigFolder(given, folder))
        folder = CombinePath(GetDataFolder(), VString("Config"));
    VString checked = folder;
    VReportMessageParams report;
    bool asked = false;
    // The dialog checks its answer; one given another way is checked here.
    while (!ValidateWritableFolder(checked, report)) {
        VString chosen;
        if (!AskConfigFolder(checked, chosen))
            return false;
        checked = chosen;
        asked = true;
    }
    if (asked)
        SetConfigPath(checked.GetString(), false);
    m_configFolder = checked;
    // Stored paths written relative to these folders read right from here on.
    SetUpPathVariables(m_configFolder, VString(QCoreApplication::applicationFilePath().toUtf8().constData()));
    SetFileClientConfigFolder(QString::fromUtf8(m_configFolder.GetString()));
    m_personalFolder = ResolvePersonalFolder();
    delete SetIniFileStoreFactory(new VIniFileStoreFactory(m_configFolder, m_personalFolder));
    // Options read before this store was set (the folder question's loop
    // runs what is queued) came from no folder; this run reads its own.
    ReleaseGlobalConfig();
    return true;
}

VString TermApp::ResolvePersonalFolder()
{
    // The file client's question; an answer is kept for it too when it is
    // installed.
    VString folder = SettlePersonalDataFolder(m_configFolder, QApplication::windowIcon());
    return folder.IsEmpty() ? folder : ExpandPathMacros(folder, nullptr, nullptr, nullptr, 0);
}

bool TermApp::InitializeConfiguration(SessionList& sessions)
{
    if (!IsProcessorSupported()) {
        // A box with the warning icon.
        VReportMessageParams message(kMessageProcessorUnsupported);
        ShowReport(message);
        Fail(kMessageProcessorUnsupported);
        return false;
    }
    SetStoredProductId(kProductTerminalClient);
    InstallPlatformHooks();
    SSH2::InstallDefaultKeyToolHooks();
    // A session's monitor server starts from its key (function 164) or button.
    InstallMonitorHooks();
    InitConfigUiLibrary(DrawTextRun, 1);
    InstallFirewallDialogs();
    InstallPortForwardPages();
    InstallSSH2OptionPages();
    if (!SetUpConfigurationFolder(m_configFolder)) {
        // Cancel in the folder dialog ends the start, and that is no failure.
        return false;
    }
    AttachPassphraseHolder(m_configFolder);
    InstallStreamFactories();
    InstallProtocolWindows();
    VReportMessageParams error;
    if (!LoadProtocolModulesForProduct(GetProtocolModuleRegistry(), kProductTerminalClient, "/usr/lib/tarnwick",
                                       ResolveProtocolModule, ReportProtocolModuleError, error)) {
        Fail(error.GetCode());
        return false;
    }

    CommandLineItems items(m_arguments.begin(), m_arguments.end());
    auto takeSwitch = [&items](const char* name) {
        for (auto it = items.begin(); it != items.end(); ++it)
            if (it->size() >= 2 && ((*it)[0] == '/' || (*it)[0] == '-') && strcasecmp(it->c_str() + 1, name) == 0) {
                items.erase(it);
                return true;
            }
        return false;
    };
    if (takeSwitch("T")) {
        m_arguments.assign(items.begin(), items.end());
        if (ForwardCommandLine()) {
            m_handOver = true;
            return false;
        }
    }
    GlobalConfig* global = GetGlobalConfig();
    const VString locale = global->GetText("Locale");
    if (!locale.IsEmpty()) {
        VString chosen;
        if (SelectInterfaceLanguage(locale.GetString(), chosen))
            LoadTranslation(L"Halyard", chosen.GetString(), qApp);
        // Its texts follow the language.
        ReleaseGlobalConfig();
        global = GetGlobalConfig();
    }
    SetCjkAmbiguousWide(global->GetFlag("Treat CJK Ambiguous Chars As Wide"));
    m_startMaxColumns = global->GetNumber("Max Columns");
    m_commandLine.SetMaxColumns(m_startMaxColumns);
    // Only the instances of this configuration folder are asked.
    if (global->GetFlag("Single Instance") &&
        CountRunningInstances(CombinePath(GetBroadcastFolder(), HandOverChannelName(m_configFolder))) > 0) {
        m_handOver = ForwardCommandLine();
        if (!m_handOver)
            Fail(kResultStartFailed);
        return false;
    }
    VReportMessageParams unlock;
    if (!InitConfigPassphrase(0, unlock)) {
        if (unlock.GetCode())
            ShowReport(unlock);
        Fail(unlock.GetCode() ? unlock.GetCode() : kResultStartFailed);
        return false;
    }
    if (ApplyPersonalDataRequests(m_configFolder)) {
        ReleaseGlobalConfig();
        GetGlobalConfig();
    }
    OpenStartupSessions(items, sessions);
    return true;
}

void TermApp::OpenStartupSessions(CommandLineItems& items, SessionList& sessions)
{
    if (!items.empty()) {
        CollectCommandLineSessions(items, sessions);
        return;
    }
    GlobalConfig* global = GetGlobalConfig();
    VStringArray names;
    if (global->GetFlag("Use Auto Session")) {
        std::string list = global->GetText("Auto Session Name").GetString();
        size_t start = 0;
        while (start <= list.size()) {
            size_t colon = list.find(':', start);
            std::string name = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!name.empty())
                names.Add(name.c_str());
            if (colon == std::string::npos)
                break;
            start = colon + 1;
        }
    } else if (global->GetFlag("Use Remembered Sessions")) {
        std::vector<std::string> lines;
        VStringArray stored = global->GetList("Remembered Sessions List V2");
        for (unsigned i = 0; i < stored.GetCount(); ++i)
            lines.push_back(stored[i].GetString());
        for (const RememberedSession& entry : ParseRememberedSessions(lines))
            names.Add(entry.second.c_str());
    }
    std::string invalid;
    for (unsigned i = 0; i < names.GetCount(); ++i) {
        if (IsDefaultSessionName(names[i].GetString()))
            continue;
        VUnknownPointer<SessionConfig> session(LoadStoredSession(names[i].GetString()));
        if (session && session->HasTerminalProtocol()) {
            sessions.push_back(std::move(session));
            continue;
        }
        session.Reset();
        invalid += std::string(invalid.empty() ? "" : "\n") + names[i].GetString();
    }
    if (!invalid.empty()) {
        VReportMessageParams message(kMessageInvalidSessions);
        message.AddArgument(invalid.c_str());
        ShowReport(message);
    }
}

bool TermApp::CollectCommandLineSessions(CommandLineItems& items, SessionList& sessions)
{
    bool firewall = false;
    std::string firewallName;
    std::vector<std::string> names, logs;
    m_commandLine.Parse(items, GetGlobalConfig(), firewall, firewallName, names, logs,
                        QDir::currentPath().toStdString());
    VStringArray asked, expanded, unknown;
    for (const std::string& name : names)
        asked.Add(name.c_str());
    {
        VProfileStore store(nullptr);
        if (VProfileKey* root = store.GetRootKey())
            SessionDatabase(*root).ExpandSessionPaths(asked, expanded, unknown);
    }
    for (unsigned i = 0; i < unknown.GetCount(); ++i)
        expanded.Add(unknown[i]);
    bool ok = true;
    for (unsigned i = 0; i < expanded.GetCount(); ++i) {
        const std::string name = expanded[i].GetString();
        VUnknownPointer<SessionConfig> session(IsDefaultSessionName(name) ? nullptr
                                                                          : LoadStoredSession(name.c_str()));
        if (session && session->HasTerminalProtocol()) {
            sessions.push_back(std::move(session));
            continue;
        }
        uint32_t code = IsDefaultSessionName(name) ? kMessageDefaultSessionRefused
                        : session             ? kMessageNoTerminalProtocol
                                              : kMessageSessionNotFound;
        session.Reset();
        VReportMessageParams message(code);
        if (code != kMessageDefaultSessionRefused)
            message.AddArgument(name.c_str());
        ShowReport(message);
        ok = false;
    }
    if (sessions.empty()) {
        if (!names.empty() && items.empty())
            return ok;
        VUnknownPointer<SessionConfig> base(LoadStoredSession(kDefaultSession));
        if (!base)
            return false;
        // The connection described is made on "Default", not saved as it.
        base->SetQuickConnect(true);
        sessions.push_back(std::move(base));
    }
    std::string log = logs.empty() ? std::string() : logs.front();
    if (!ApplyConnectionArguments(items, firewall, firewallName, sessions.front(), log))
        return false;
    return ok;
}

bool TermApp::ApplyConnectionArguments(CommandLineItems& items, bool firewall, const std::string& firewallName,
                                       SessionConfig* session, const std::string&)
{
    VReportMessageParams report;
    if (ApplyConnectArguments(items, firewall, firewallName, session, report))
        return true;
    ShowReport(report);
    return false;
}

bool TermApp::RunSettingsTransfer()
{
    int direction = m_commandLine.GetDirection();
    SettingsFilter filter =
        BuildSettingsFilter(direction, m_commandLine.GetInclude().c_str(), m_commandLine.GetExclude().c_str());
    // The store holds what this run changed before it is copied out.
    if (direction == kSettingsExport)
        SaveGlobalConfig(true);
    QuietTransferSink sink;
    int result = ExecuteSettingsImportExport(VString(m_commandLine.GetSettingsFile().c_str()), direction, filter,
                                             m_configFolder, UsesPersonalDataFolder(), &sink);
    m_resultCode = uint32_t(result);
    return false;
}

void TermApp::StartPythonEngine()
{
    // Started by the first script: a session that runs none does not pay for it.
    AllowPython(true);
    m_pythonAllowed = true;
}

void TermApp::InstallScriptServices()
{
    // Each window answers the scripts of its own tabs; logon lists and
    // files run in the tab's script end.
    WindowScripts::Install();
    InstallLogonScripts();
    std::vector<std::string> arguments;
    for (int i = 0; i < m_commandLine.GetScriptArgumentCount(); ++i)
        arguments.push_back(m_commandLine.GetScriptArgument(i));
    SetProgramScriptArguments(arguments);
    SetScriptMaxColumns(m_commandLine.GetMaxColumns());
}

void TermApp::OpenSessions(SessionList& sessions, const std::string& script)
{
    // The /N name goes to the first tab opened, once.
    std::string tabName = m_commandLine.TakeTabText();
    for (VUnknownPointer<SessionConfig>& entry : sessions) {
        // Each one is let go once its tab is open.
        VUnknownPointer<SessionConfig> session(std::move(entry));
        VReportMessageParams report;
        // A protocol this program cannot use is said once, and the session is not opened.
        if (script.empty() && !session->IsTerminalUsable()) {
            VReportMessageParams unusable(kMessageProtocolUnusable);
            unusable.AddArgument(session->GetTerminalProtocolName().GetString());
            unusable.AddArgument(session->GetSessionName().GetString());
            unusable.AddArgument(kApplication);
            ShowInformation(unusable);
            continue;
        }
        // A bare "Default" with a script to run gets a tab without a connection.
        bool connect = script.empty() || !session->IsDefaultSession() || session->CanConnectTerminal();
        int tabs = m_window ? m_window->GetSessionCount() : 0;
        // A session that connects opens by the window's rules; a failed start is said there.
        if (m_window && connect)
            m_window->GetOpening()->OpenSessionInWindow(session, kOpenHere, false, false);
        else if (m_window && !m_window->OpenSession(session, report, connect) && report.GetCode())
            ShowReport(report);
        TermSession* opened = m_window ? m_window->GetActiveSession() : nullptr;
        if (opened && !tabName.empty() && m_window->GetSessionCount() > tabs) {
            opened->SetTitle(VString(tabName.c_str()), true, true);
            m_window->RefreshTitle(opened);
            m_window->ShowCaptionOf(opened);
            tabName.clear();
        }
        if (m_window && !script.empty())
            if (TermSession* opened = m_window->GetActiveSession())
                m_window->GetScripts()->RunScriptFile(opened, script);
    }
    sessions.clear();
}

bool TermApp::ForwardCommandLine()
{
    // The arguments stay a list on the way: the receiver never splits a text.
    VUnknownPointer<VPacket> payload(new VPacket(64));
    WriteForwardedArguments(*payload, m_arguments);
    // The receiver reads a datagram only while the sender's socket exists:
    // this one stays until the receiver says it has the command line.
    // Only an instance of the same configuration folder hears it: another
    // folder's instance would run the sessions under its own host keys,
    // passwords and logs.
    struct SendOnly : VBroadcastSink {
        void OnBroadcast(uint32_t id, bool, IPacket*) override
        {
            taken = taken || id == kBroadcastCommandLineTaken;
            declined = declined || id == kBroadcastCommandLineDeclined;
        }
        bool taken = false;
        bool declined = false;
    } adapter;
    adapter.Init(GetQtSelector(), GetBroadcastFolder(), HandOverChannelName(m_configFolder), VString());
    if (!adapter.SendToRunningInstance(kBroadcastCommandLine, payload.Get(), nullptr))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (!adapter.taken && !adapter.declined && waited.elapsed() < kHandOverWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return !adapter.declined;
}

void TermApp::OnBroadcast(uint32_t id, bool flag, IPacket*)
{
    if (id == kBroadcastGlobalConfigChanged) {
        // An open options dialog warns and asks to be run again; then the options are read anew.
        NotifyGlobalSettingsChanged();
        for (MainFrameWindow* window : MainFrameWindow::Windows()) {
            if (MainFrameCommands* commands = window->GetCommands())
                commands->Refresh();
            if (TabIndicators* indicators = TabIndicators::Of(window))
                indicators->ApplyOptions();
        }
        return;
    }
    if (id == kBroadcastSessionsChanged) {
        for (MainFrameWindow* window : MainFrameWindow::Windows())
            if (MainFrameCommands* commands = window->GetCommands())
                commands->GetSessionManager()->OnSessionsChangedElsewhere(flag);
        return;
    }
}

void TermApp::OnHandOver(uint32_t id, IPacket* packet)
{
    if (id != kBroadcastCommandLine || packet == nullptr || !m_handOverSink)
        return;
    std::vector<std::string> arguments;
    if (!ReadForwardedArguments(*packet, arguments))
        return;
    // Without "Single Instance" every start has its own window: the sender goes on alone.
    if (!GetGlobalConfig()->GetFlag("Single Instance")) {
        m_handOverSink->Broadcast(kBroadcastCommandLineDeclined, false, false, nullptr);
        return;
    }
    m_handOverSink->Broadcast(kBroadcastCommandLineTaken, false, false, nullptr);
    ProcessForwardedArguments(arguments);
}

void TermApp::ProcessForwardedArguments(const std::vector<std::string>& arguments)
{
    if (!m_window) {
        m_window = new MainFrameWindow(true, m_commandLine.GetMaxColumns());
        m_window->show();
    }
    CommandLineItems items(arguments.begin(), arguments.end());
    SessionList sessions;
    // Only a script this command line names runs.
    std::string script;
    if (!items.empty()) {
        std::string before = m_commandLine.GetScriptPath();
        m_commandLine.SetScriptPath(std::string());
        CollectCommandLineSessions(items, sessions);
        script = m_commandLine.GetScriptPath();
        m_commandLine.SetScriptPath(before);
    }
    OpenSessions(sessions, script);
    m_window->raise();
    m_window->activateWindow();
}

void TermApp::ShowAboutDialog(QWidget* parent)
{
    AboutDialog dialog(kHalyardVersion, kHalyardRelease, parent, ":/HlyQt/res/Halyardbanner.bmp");
    dialog.DoModal();
}

void TermApp::RunSettingsDialog(bool import, QWidget* parent)
{
    // The store holds what this run changed before it is copied out.
    if (!import)
        SaveGlobalConfig(true);
    if (!RunImportExportSettingsDialog(import, nullptr, m_configFolder, UsesPersonalDataFolder(), parent) || !import)
        return;
    // The imported options and sessions replace those in memory here, and
    // the other instances read them too.
    NotifyGlobalSettingsChanged();
    for (MainFrameWindow* window : MainFrameWindow::Windows())
        if (MainFrameCommands* commands = window->GetCommands()) {
            commands->Refresh();
            commands->GetSessionManager()->OnSessionsChangedElsewhere(false);
        }
    Broadcast(kBroadcastGlobalConfigChanged, false, false, nullptr);
    Broadcast(kBroadcastSessionsChanged, true, true, nullptr);
}

bool TermApp::RunGlobalOptionsDialog()
{
    GlobalConfig* global = GetGlobalConfig();
    SetTerminalOptionsDialogState(m_commandLine.IsMenuOff(), m_commandLine.IsToolbarOff(), HasDefaultPrinter(),
                                  IsTftpServerRunning());
    const char* const bars[] = {"Horizontal Scrollbar", "Vertical Scrollbar"};
    const bool shown[] = {global->GetFlag(bars[0]), global->GetFlag(bars[1])};
    // With the file client beside it, its file types are edited here too
    // and written on OK.
    std::unique_ptr<VFileTypeManager> types;
    if (IsFileClientAvailable()) {
        types = std::make_unique<VFileTypeManager>();
        VProfileStore store(nullptr);
        if (store.GetRootKey())
            types->Load(*store.GetRootKey());
    }
    int result = RunGlobalOptions(*global, types.get(), m_folderGiven, types != nullptr);
    if (result == kOptionsCancel)
        return false;
    if (global->GetFlag(bars[0]) != shown[0] || global->GetFlag(bars[1]) != shown[1])
        for (MainFrameWindow* window : MainFrameWindow::Windows())
            window->ApplyScrollBarsToAllTabs();
    for (MainFrameWindow* window : MainFrameWindow::Windows())
        if (TabIndicators* indicators = TabIndicators::Of(window))
            indicators->ApplyOptions();
    // Saved first: the others read the store when they hear of the change.
    if (global->GetFlag("Auto Save Options")) {
        SaveGlobalConfig();
        GetProtocolModuleRegistry().SaveAll(false);
    }
    // The other running instances read the options anew; a failed send only goes unheard.
    Broadcast(kBroadcastGlobalConfigChanged, false, false, nullptr);
    if (global->GetNumber("Max Columns") != m_startMaxColumns) {
        VReportMessageParams message(kMessageMaxColumnsChanged);
        ShowReport(message);
    }
    return true;
}

void TermApp::BuildWindowMenu(QWidget* widget, MainFrameWindow* current, QMenu* menu)
{
    TheMainWindowList().Build(widget, current, menu);
}

void TermApp::ActivateWindowMenuEntry(int code, MainFrameWindow* current)
{
    TheMainWindowList().ActivateEntry(code, current);
}

void TermApp::ActivateNextWindow(int step, MainFrameWindow* current)
{
    TheMainWindowList().ActivateNext(step, current);
}

bool TermApp::HasDefaultPrinter() const
{
    return !QPrinterInfo::defaultPrinterName().isEmpty();
}

bool TermApp::LaunchNewProcess(const QStringList& extra)
{
    // Beside the window that asked (the active one), else the first.
    MainFrameWindow* asking = qobject_cast<MainFrameWindow*>(QApplication::activeWindow());
    if (!asking)
        asking = m_window.data();
    QPoint corner = asking ? asking->frameGeometry().topLeft() : QPoint();
    QStringList arguments =
        m_commandLine.BuildRelaunchArguments(GetGlobalConfig(), extra, asking ? &corner : nullptr);
    if (!m_configFolder.IsEmpty())
        arguments = QStringList{"/F", QString::fromUtf8(m_configFolder.GetString())} + arguments;
    if (QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments))
        return true;
    VReportMessageParams message(kMessageNewProcessFailed);
    ShowReport(message);
    return false;
}

uint32_t TermApp::ExitInstance()
{
    for (AppCommand command : {AppCommand::kGlobalOptions, AppCommand::kAbout, AppCommand::kExportSettings,
                               AppCommand::kImportSettings})
        SetApplicationCommand(command, nullptr);
    SetSessionsChangedBroadcast(nullptr);
    SetGlobalOptionsReload(nullptr);
    SetConfigChangedNotice(nullptr);
    SetNewInstanceLauncher(nullptr);
    RemoveMonitorHooks();
    delete m_window.data();
    // Reports still queued are dropped unseen.
    if (m_boxes && GetReportMessageRouter())
        GetReportMessageRouter()->RemoveDestination(m_boxes.get());
    m_boxes.reset();
    if (IsTftpServerRunning())
        StopTftpServer();
    // Windows the loop left behind may still run scripts.
    WindowScripts::StopAll();
    if (m_pythonAllowed)
        StopPython();
    AllowPython(false);
    m_pythonAllowed = false;
    if (m_runtimeReady) {
        ReleaseGlobalConfig();
        GetProtocolModuleRegistry().Clear();
        ShutdownConfigUiLibrary();
        delete SetIniFileStoreFactory(nullptr);
    }
    if (m_resolverStarted)
        StopProcessResolver();
    m_resolverStarted = false;
    if (m_dispatcherMade)
        ReleaseDeferredProcedureDispatcher();
    m_dispatcherMade = false;
    m_runtimeReady = false;
    return m_handOver ? 0 : m_resultCode;
}

}  // namespace Halyard
