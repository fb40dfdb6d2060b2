#include "portage/core/base_app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "config/import_export_client_settings.h"
#include "config/ini_backend.h"
#include "config/model/config_folders.h"
#include "config/model/config_passphrase_flow.h"
#include "config/model/core_files.h"
#include "config/model/file_types.h"
#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/session_database.h"
#include "config/model/settings_transfer.h"
#include "config/model/sibling_programs.h"
#include "config/path_variables.h"
#include "config/profile_store.h"
#include "engine/base/engine_status.h"
#include "engine/queue/file_operation_queue.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/runtime/resolver.h"
#include "foundation/files/path_macros.h"
#include "foundation/reports/message_table.h"
#include "foundation/reports/report_router.h"
#include "engine/base/timer_dispatcher.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/paths.h"
#include "foundation/files/directory.h"
#include "foundation/files/vfile.h"
#include "net/tls_context.h"
#include "portage/core/app_utilities.h"
#include "ssh/library_settings.h"
#include "ssh/settings/ssh2_global_config.h"
#include "config/model/config_library_setup.h"
#include "portage/core/console_operations.h"
#include "portage/core/personal_data.h"
#include "portage/core/prompts/logon_prompts.h"
#include "portage/core/prompts/overwrite_question.h"
#include "portage/core/prompts/replace_question.h"
#include "portage/core/prompts/transfer_type_question.h"
#include "config/config_save_lock.h"

const char* const kBuildLabel = "Official Release - June 14, 2016";
const char kFileClientVersion[] = "0.1.0 (build 1)";
const char kTrustedRootsFolder[] = "TrustedRootCertificates";

BaseApp::BaseApp(bool console) : m_console(console) {}

BaseApp::~BaseApp()
{
    // The operations' queue items go before the queue.
    m_manualOperation.reset();
    m_manualSynchronize.reset();
    m_queue.reset();
    CloseLogFile();
}

bool BaseApp::InitLocale(const char* program)
{
    MessageModule* module = GetProgramMessageModule(program);
    if (module != nullptr)
        SetOwnMessageModule(module);
    SetMessageLanguage("en_US", GetOwnMessageModule());
    return true;
}

BaseApp::RuntimeStart BaseApp::StartRuntime()
{
    m_resolverStarted = StartProcessResolver();
    if (!m_resolverStarted)
        return kRuntimeNoResolver;
    if (!GetDeferredProcedureDispatcher()) {
        m_dispatcherMade = CreateDeferredProcedureDispatcher();
        if (!m_dispatcherMade)
            return kRuntimeNoDispatcher;
    }
    return kRuntimeStarted;
}

void BaseApp::StopRuntime()
{
    if (m_dispatcherMade)
        ReleaseDeferredProcedureDispatcher();
    m_dispatcherMade = false;
    if (m_resolverStarted)
        StopProcessResolver();
    m_resolverStarted = false;
}

bool BaseApp::InitCore(VReportMessageParams& message)
{
    int product = GetProductId();
    if (product < 0) {
        message.Reset(kEngineNotCreated);
        return false;
    }
    SetStoredProductId(product);
    return true;
}

void BaseApp::ApplyConfiguredLocale()
{
    VString locale = ::GetGlobalConfig()->GetText("Locale");
    if (!locale.IsEmpty())
        SetMessageLanguage(locale.GetString(), GetOwnMessageModule());
}

bool BaseApp::ResolveLogFile(VString& path)
{
    path.Empty();
    if (!m_commandLine.logFile.IsEmpty()) {
        path = m_commandLine.logFile;
        return true;
    }
    if (m_console)
        return false;
    GlobalConfig* config = ::GetGlobalConfig();
    if (!config->GetFlag("Enable Log File"))
        return false;
    path = config->GetText("Log File");
    return !path.IsEmpty();
}

void BaseApp::SetLogFile(const char* path)
{
    if (!m_commandLine.logFile.IsEmpty())
        SetCommandLineLogFile(true, path);
    else
        ::GetGlobalConfig()->SetLogFile(true, path);
}

bool BaseApp::ChooseOtherLogFile(VReportMessageParams&, const VString&, VString&)
{
    return false;
}

bool BaseApp::OpenLogFile(VReportMessageParams& message)
{
    VString configured;
    if (!ResolveLogFile(configured))
        return true;
    VString path = ExpandPathMacros(configured, message, nullptr, nullptr, nullptr, 0);
    if (path.IsEmpty())
        return false;
    bool changed = false;
    for (;;) {
        uint32_t error = 0;
        m_logFile = OpenLogFileDestination(path.GetString(), m_commandLine.logOverwrite != 0, &error);
        if (m_logFile != nullptr)
            break;
        if (m_console) {
            // Only a file this process logs to already is in use; any other
            // refusal (a link, another user's file) names its own reason.
            if (error == EEXIST) {
                message.Reset(kLogFileInUse);
                message.AddArgument(path.GetString());
            } else {
                SetLogFileOpenFailure(message, path.GetString(), error);
            }
            return false;
        }
        VReportMessageParams failure;
        SetLogFileOpenFailure(failure, path.GetString(), error);
        VString chosen;
        if (!ChooseOtherLogFile(failure, path, chosen) || chosen.IsEmpty()) {
            changed = false;
            break;
        }
        path = chosen;
        changed = true;
    }
    if (changed)
        SetLogFile(path.GetString());
    VReportMessageParams echo(kCommandLineEcho);
    echo.AddArgument(m_echo.GetString());
    ReportMessage(kTopicLogOnly, echo);
    return true;
}

void BaseApp::ApplyLogFileOptions(bool wasEnabled, const VString& oldPath)
{
    GlobalConfig* config = ::GetGlobalConfig();
    VReportMessageParams failure;
    if (!::ApplyLogFileOptions(config->IsCommandLineValueInUse(kOverrideLogFile), config->GetFlag("Enable Log File"),
                               config->GetText("Log File"), wasEnabled, oldPath, m_logFile, failure))
        ReportMessage(kTopicWarning, failure);
}

void BaseApp::CloseLogFile()
{
    CloseLogFileDestination(m_logFile);
}

void BaseApp::Fail(int32_t topic, VReportMessageParams& message)
{
    if (message.GetCode() != 0)
        ReportMessage(topic, message);
}

bool BaseApp::ParseCommandLine(int argc, const char* const* argv, const char* version,
                               VReportMessageParams& message)
{
    bool parsed = false;
    bool ok = ParseWords(argc, argv, version, message, parsed);
    if (ok && m_commandLine.kind != kCommandUsage)
        return true;
    Fail(kTopicCritical, message);
    if (!parsed && !m_console)
        return true;
    if (m_commandLine.kind != kCommandUsage)
        m_resultCode = kResultBadCommandLine;
    return false;
}

bool BaseApp::ParseWords(int argc, const char* const* argv, const char* version,
                         VReportMessageParams& message, bool& parsed)
{
    m_commandLine = TransferCommandLine();
    bool ok = m_commandLine.Parse(argc, argv, message);
    m_version = version ? version : "";
    if (argc > 0 && argv[0] != nullptr) {
        const char* slash = strrchr(argv[0], '/');
        m_programName = slash ? slash + 1 : argv[0];
    }

    m_echo.Empty();
    const std::vector<int>& secrets = m_commandLine.secretWords;
    for (int i = 0; i < argc; ++i) {
        VString word(std::find(secrets.begin(), secrets.end(), i) != secrets.end() ? kSecretMask : argv[i]);
        MaskUrlPassword(word);
        if (i > 0)
            m_echo += ' ';
        m_echo += word;
    }

    if (!ok)
        return false;
    parsed = true;
    if (m_commandLine.kind == kCommandUsage) {
        message.Reset(kCommandLineUsage);
    } else if (m_commandLine.Validate(m_console, message)) {
        return true;
    } else if (message.GetCode() != kCommandLineUsage) {
        return false;
    }
    // "%1 version %2" and the SSH library's version above the usage.
    const char* program = argc > 0 ? argv[0] : "";
    SSH2::LibraryVersion ssh = {};
    SSH2::GetLibraryVersion(&ssh);
    VString header(program);
    header += " version ";
    header += version;
    header += "\nBollard version ";
    header += ssh.versionText;
    message.Reset(kCommandLineUsage);
    message.AddArgument(program);
    message.AddTextArgument(header.GetString());
    return m_commandLine.kind == kCommandUsage;
}

bool BaseApp::SetUpConfigurationFolder(VReportMessageParams& message)
{
    VString folder;
    if (!ResolveConfigurationFolder(m_commandLine.configFolder, folder))
        return false;
    // Made on first use, the default and one /F names alike, so a run works
    // on a fresh account; it holds host keys and passwords, so it is the
    // user's alone.
    VFilePermissions privateFolder(0700);
    CreateDirectoryTree(folder, &privateFolder);
    struct stat info;
    bool usable = stat(folder.GetString(), &info) == 0 && (S_ISDIR(info.st_mode) || (errno = ENOTDIR, false)) &&
                  access(folder.GetString(), W_OK | X_OK) == 0;
    if (!usable) {
        // Nothing is written into a folder the user cannot use.
        message.Reset(kConfigFolderUnusable);
        message.AddArgument(folder.GetString());
        message.AddArgument(GetSystemErrorText(errno).GetString());
        Fail(kTopicCritical, message);
        // The console tool's caller must not read a success.
        if (m_console)
            m_resultCode = kResultBadCommandLine;
        return false;
    }
    m_configFolder = folder;
    // The console tool asks nothing, but keeps the personal values where
    // the graphical program stored them, or it would not see them.
    VString personal = ResolvePersonalDataFolder();
    if (!personal.IsEmpty())
        personal = ExpandPathMacros(personal, nullptr, nullptr, nullptr, 0);
    m_personalFolder = personal;
    delete SetIniFileStoreFactory(new VIniFileStoreFactory(folder, personal));
    return true;
}

bool BaseApp::ResolveConfigurationFolder(const VString& given, VString& folder)
{
    // One rule for both programs, so the console tool works on the
    // configuration the graphical program writes.
    return ResolveConfigFolder(given, folder);
}

VString BaseApp::ResolvePersonalDataFolder()
{
    return ::ResolvePersonalDataFolder();
}

void BaseApp::ApplyPersonalDataSettings() {}

bool BaseApp::ApplyCommandLineOptions(VReportMessageParams& message)
{
    const TransferCommandLine& line = m_commandLine;
    if (line.defaultType != kTypeNotGiven)
        SetCommandLineTransferType(line.defaultType);
    else if (m_console)
        SetCommandLineTransferType(kTransferBinary);
    if (line.overwriteAction >= 0)
        SetOverwriteAction(ExistingFileAction(line.overwriteAction));
    else if (m_console)
        SetOverwriteAction(kExistingFileOverwrite);
    if (!line.logFile.IsEmpty())
        SetCommandLineLogFile(true, line.logFile.GetString());
    else if (m_console)
        SetCommandLineLogFile(false, "");
    if (!OpenLogFile(message)) {
        Fail(kTopicCritical, message);
        m_resultCode = kResultLogFile;
        return false;
    }
    if (line.retryMode == 1)
        SetCommandLineRetryAttempts(-1);
    else if (line.retryMode == 2)
        SetCommandLineRetryAttempts(line.retryCount);
    else if (m_console)
        SetCommandLineRetryAttempts(20);
    // Without /RetryDelay the configuration's "Retry Delay" holds (10 s
    // unless set).
    if (line.retryDelay >= 0)
        SetCommandLineRetryDelay(line.retryDelay);
    return true;
}

bool BaseApp::ProcessCommandLine(int argc, const char* const* argv, const char* version,
                                 VReportMessageParams& message)
{
    if (!ParseCommandLine(argc, argv, version, message))
        return false;
    if (!SetUpConfigurationFolder(message))
        return false;
    // Every TLS context made from here on trusts what the folder holds.
    SetTrustedRootsPath(CombinePath(m_configFolder, VString(kTrustedRootsFolder)).GetString());
    SetUpPathVariables(m_configFolder,
                       VString(QCoreApplication::applicationFilePath().toUtf8().constData()));
    AttachPassphraseHolder(m_configFolder);
    ::GetGlobalConfig();
    ApplyConfiguredLocale();
    if (!ApplyCommandLineOptions(message))
        return false;
    // Off by default: a crash or Ctrl-\ leaves no core file holding the
    // passwords and the passphrase. The console tool keeps its working
    // folder, which its relative paths are taken from.
    VReportMessageParams cores;
    if (!SetUpCoreFiles(::GetGlobalConfig()->GetNumber("Create Core Files"), true, cores,
                        m_console ? kCoresInWorkingFolder : kCoresInCrashFolder))
        ReportMessage(kTopicCritical, cores);
    return true;
}

bool BaseApp::SettleConfigPassphrase(VReportMessageParams& message)
{
    if (m_passphraseSettled)
        return true;
    uint32_t flags = (m_console ? kPassphraseConsole : 0) | (CanPrompt() ? 0 : kPassphraseNoPrompt) |
                     (m_commandLine.noConfigPassphrase ? kPassphraseWithout : 0);
    if (!InitConfigPassphrase(flags, message)) {
        if (message.GetCode() != 0)
            ReportMessage(kTopicWarning, message);
        m_resultCode = kResultBadCommandLine;
        return false;
    }
    m_passphraseSettled = true;
    return true;
}

bool BaseApp::RunCommandLine(VReportMessageParams& message)
{
    if (!SettleConfigPassphrase(message))
        return false;
    m_started = true;
    // Only now does the start-up write into the folder: a run that stops at
    // the passphrase leaves a new folder as it found it, so the next run is
    // a first run again.
    VFilePermissions privateFolder(0700);
    // An absent folder of trusted roots would leave FTP over TLS with
    // nothing to trust; an empty one is what a new user starts with.
    CreateDirectory(CombinePath(m_configFolder, VString(kTrustedRootsFolder)).GetString(), &privateFolder);
    {
        // Its load stores the default host-key folder in a new folder's
        // global file: nothing the user set.
        IniUnflushedWrites unflushed(m_console);
        LoadSSH2GlobalConfig();
    }
    if (!m_console)
        ApplyPersonalDataSettings();
    // A saved synchronize session that does not exist is refused before anything runs.
    if (m_console && m_commandLine.kind == kCommandSynchronize) {
        VProfileStore store(nullptr);
        bool found = false;
        if (store.GetRootKey()) {
            SessionDatabase database(*store.GetRootKey());
            found = database.SynchronizeProfileExists(m_commandLine.synchronizeName.GetString());
        }
        if (!found) {
            message.Reset(kSynchronizeNotFound);
            message.AddArgument(m_commandLine.synchronizeName.GetString());
            Fail(kTopicCritical, message);
            m_resultCode = kResultSynchronizeNotFound;
            return false;
        }
    }
    int kind = m_commandLine.kind;
    if (kind != kCommandExportSettings && kind != kCommandImportSettings)
        return !m_console || RunConsoleOperation();
    SettingsFilter filter =
        BuildSettingsFilter(kind == kCommandExportSettings ? kSettingsExport : kSettingsImport,
                            m_commandLine.includeList.GetString(), m_commandLine.excludeList.GetString());
    VImportExportSettings::Selection selection;
    for (const VString& section : filter.include)
        selection.Add(section);
    {
        // The other client may be saving the files being copied.
        ConfigSaveLock hold;
        ImportExportClientSettings settings(GetIniFileStoreFactory(), m_configFolder, false, nullptr, 0);
        settings.SetExcludedSections(filter.exclude);
        if (kind == kCommandExportSettings) {
            // The store holds what this run changed before it is copied out.
            SaveGlobalConfig(true);
            settings.Export(m_commandLine.settingsFile, selection, message);
        } else {
            settings.Import(m_commandLine.settingsFile, selection, "", true, message);
            ReloadGlobalConfig();
        }
    }
    if (message.GetCode() != 0) {
        Fail(kTopicCritical, message);
        // The console tool ends with a status its callers know (the reason
        // is the line above); the windows keep the code.
        m_resultCode = m_console ? kResultBadCommandLine : message.GetCode();
    }
    return false;
}

bool BaseApp::RunConsoleOperation()
{
    switch (m_commandLine.kind) {
    case kCommandOpenLocation:
    case kCommandCopy:
    case kCommandDelete:
    case kCommandRename:
    case kCommandList:
    case kCommandChangeMode:
        return RunManualOperation();
    case kCommandQuickSync:
    case kCommandSynchronize:
        return RunManualSynchronize();
    default:
        return false;
    }
}

bool BaseApp::RunManualOperation()
{
    m_manualOperation.reset();
    uint32_t status = ManualOperation::Create(ToManualCommand(m_commandLine), this, GetNextOperationId(),
                                              kBuildLabel, m_manualOperation);
    m_resultCode = status;
    if (status != kStatusSuccess)
        return false;
    return m_manualOperation->Start();
}

bool BaseApp::RunManualSynchronize()
{
    VReportMessageParams failure;
    ManualSynchronize* made = nullptr;
    if (m_commandLine.kind == kCommandQuickSync) {
        SynchronizeProfile profile;
        if (BuildSynchronizeProfile(m_commandLine, profile))
            made = ManualSynchronize::CreateFromProfile(profile, kBuildLabel, this, 0, failure);
        else
            failure.Reset(kSynchronizeNotCreated);
    } else {
        made = ManualSynchronize::CreateFromSaved(m_commandLine.synchronizeName.GetString(), kBuildLabel, this, 0,
                                                  -1, failure);
    }
    m_manualSynchronize.reset(made);
    if (made == nullptr) {
        m_resultCode = failure.GetCode();
        OnOperationMessage(kManualMessageLevel, failure, kLogTextEngine, kManualMessageLineLevel, 0);
        return false;
    }
    made->Start();
    return true;
}

void BaseApp::OnComplete(uint32_t status, bool)
{
    if (m_manualSynchronize)
        m_manualSynchronize->Stop();
    m_manualSynchronize.reset();
    ExitWithCode(status);
}

void BaseApp::OnComplete(uint32_t status)
{
    m_manualOperation.reset();
    if (status != kStatusSuccess)
        m_resultCode = status;
    ExitWithCode(m_resultCode);
}

void BaseApp::ExitWithCode(uint32_t code)
{
    m_resultCode = code;
    m_runFinished = true;
    if (QCoreApplication::instance())
        QCoreApplication::exit(ExitStatusOf(code));
}

void BaseApp::OnOperationMessage(uint32_t level, VReportMessageParams& message, uint32_t kind, uint32_t lineLevel,
                                 uint32_t operationId)
{
    const char* text = message.GetOneLineTextTrimmed();
    LogTextItem item;
    item.Set(text, uint32_t(strlen(text)), kind, lineLevel);
    OnOperationOutput(level, &item, 1, operationId);
}

void BaseApp::OnOperationOutput(uint32_t level, const LogTextItem* items, unsigned int count, uint32_t operationId)
{
    if (items != nullptr && count != 0)
        PrintOperationOutput(level, items, count, operationId);
}

FileOperationQueue* BaseApp::GetFileOperationQueue()
{
    if (!m_queue && GetDeferredProcedureDispatcher())
        m_queue.reset(CreateFileOperationQueue());
    return m_queue.get();
}

bool BaseApp::GetVersionString(VString& out)
{
    out = m_version;
    return !out.IsEmpty();
}

void BaseApp::ExitInstance()
{
    CloseLogFile();
    // Written even unchanged, so a new folder holds its global file. A
    // console run changes no stored option (its command line's stay out of
    // the file), so a global file it made need not wait for the disk.
    if (m_started) {
        IniUnflushedWrites unflushed(m_console);
        SaveGlobalConfigUnderLock(true, AreBothClientsInstalled());
    }
    ShutdownConfigUiLibrary();
}

uint32_t BaseApp::NextOperationId()
{
    return ::NextOperationId(m_operationCounter);
}

bool BaseApp::CreateTimerDispatcher(ITimerDispatcher** out)
{
    *out = CreateQtTimerDispatcher();
    return *out != nullptr;
}

bool BaseApp::GetConfigurationFolder(VString& path, bool& portable)
{
    portable = false;
    path = m_configFolder.IsEmpty() ? m_commandLine.configFolder : m_configFolder;
    return !path.IsEmpty();
}

bool BaseApp::GetCommandLineValue(AppCommandLineValue which, VString& out)
{
    const VString* value = which == kCommandLineIdentityFile ? &m_commandLine.identityFile
                           : which == kCommandLinePassphrase ? &m_commandLine.passphrase
                           : which == kCommandLinePassword   ? &m_commandLine.password
                                                             : nullptr;
    if (value == nullptr || value->IsEmpty())
        return false;
    out = *value;
    return true;
}

int ExitStatusOf(uint32_t code)
{
    int low = int(code & 0xFF);
    return low == 0 && (code & 0x80000000) != 0 ? 255 : low;
}

VFileTypeManager* BaseApp::GetFileTypeManager()
{
    if (!m_fileTypes) {
        m_fileTypes.reset(new VFileTypeManager);
        VProfileStore store(nullptr);
        if (store.GetRootKey())
            m_fileTypes->Load(*store.GetRootKey());
    }
    return m_fileTypes.get();
}

int BaseApp::ShowUsernamePrompt(VString& user, bool maySave, bool retry, bool& save)
{
    return PromptForUsername(&user, maySave, retry, &save);
}

int BaseApp::ShowPasswordPrompt(VString& password, bool maySave, bool notAnonymous, bool retry, bool& save)
{
    // An anonymous login's password is an e-mail address, shown as typed.
    return PromptForPassword(&password, maySave, notAnonymous, retry, &save);
}

int BaseApp::ShowAccountPrompt(VString& account, bool maySave, bool retry, bool& save)
{
    return PromptForAccount(&account, maySave, retry, &save);
}

int BaseApp::ShowProxyUsernamePrompt(VString& user, bool& save)
{
    return PromptForProxyUsername(&user, true, &save);
}

int BaseApp::ShowProxyPasswordPrompt(VString& password, bool maySave, const char* prompt, bool& save)
{
    return PromptForProxyPassword(&password, maySave, prompt, &save);
}

int BaseApp::AskExistingFile(ExistingFileQuestion& question, int32_t& answer, bool& applyToAll)
{
    return PromptForExistingFile(question, &answer, &applyToAll);
}

int BaseApp::ChooseTransferType(int32_t& type, bool& applyToAll, const char* fileName)
{
    VUnicodeString name(VString(fileName ? fileName : ""));
    return PromptForTransferType(&type, &applyToAll, name.GetString());
}

int BaseApp::ShowCustomPrompt(const char* message, const char* label, bool maySave, bool hidden, VString& answer,
                              bool& save, bool& aborted)
{
    return PromptForResponse(&answer, message, label, maySave, hidden, &save, &aborted);
}

bool BaseApp::DismissCustomPrompt()
{
    return CancelResponsePrompt();
}
