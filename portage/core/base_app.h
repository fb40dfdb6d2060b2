// The application object both file-transfer programs build on: it keeps the
// parsed command line, answers the engine's questions (IApp) and gives out
// timer dispatchers and operation ids. The programs add their own start-up
// order around these steps.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/app_services.h"
#include "engine/manual/manual_operation.h"
#include "engine/manual/manual_synchronize.h"
#include "portage/core/log_file_destination.h"
#include "portage/core/transfer_command_line.h"

const uint32_t kLogFileInUse = 0xA1050006;
const uint32_t kCommandLineEcho = 0x61050046;
// Result codes of the programs.
const uint32_t kResultBadCommandLine = 0xE000001C;
const uint32_t kResultLogFile = 0xE000000F;
const uint32_t kResultSynchronizeNotFound = 0xE000001F;
// "The configuration folder %1 cannot be used: %2\n"
const uint32_t kConfigFolderUnusable = 0xE1050060;
// The configuration folder's folder of certificates FTP over TLS trusts.
extern const char kTrustedRootsFolder[];
// The version both file-transfer programs show.
extern const char kFileClientVersion[];

class FileOperationQueue;
class VFileTypeManager;

// The label the command-line operations print with the version.
extern const char* const kBuildLabel;

class BaseApp : public VUnknown<IApp>, public IManualOperationSink, public IManualSynchronizeSink {
public:
    explicit BaseApp(bool console);
    ~BaseApp() override;

    // The core's first steps, before the command line: the message table of
    // `program` ("portage", "prtgcl") in English (the configured language
    // comes with the global configuration), then the product identity
    // from the application name, for the shared libraries.
    bool InitLocale(const char* program);
    bool InitCore(VReportMessageParams& message);
    // The process resolver and the global dispatcher both programs run on
    // (a dispatcher already made, as by a test, is used as it is);
    // StopRuntime ends what StartRuntime made.
    enum RuntimeStart { kRuntimeStarted, kRuntimeNoResolver, kRuntimeNoDispatcher };
    RuntimeStart StartRuntime();
    void StopRuntime();

    // Stores and parses the words; false with the parser's or the check's
    // message (code 0: refused without one), which is also reported. The
    // usage text is formatted with the program word and `version`. A line
    // that does not parse sets the result code in the console tool only;
    // the graphical program goes on without its actions.
    bool ParseCommandLine(int argc, const char* const* argv, const char* version,
                          VReportMessageParams& message);
    // The start-up steps both programs share, after ParseCommandLine: the
    // configuration folder (/F), its store, the global configuration and the
    // command-line options (with the console tool's defaults).
    bool ProcessCommandLine(int argc, const char* const* argv, const char* version,
                            VReportMessageParams& message);
    // First makes sure the configuration passphrase is known (a failure is
    // reported as a warning and ends start-up with kResultBadCommandLine);
    // the console tool then refuses a /Synchronize name that is not saved
    // (kResultSynchronizeNotFound).
    // Kinds 17 and 18 run the settings export or import of the sections
    // /INCLUDE and /EXCLUDE leave, and answer false (the program then ends
    // with the result code). The console tool then starts its operation:
    // kinds 4, 5 and 8 to 11 as a command-line operation, 6 and 7 as a
    // synchronize; true while it runs (the event loop then runs until
    // ExitWithCode), false for any other kind or when it could not start.
    // The graphical program answers true.
    bool RunCommandLine(VReportMessageParams& message);
    // RunCommandLine's first step, taken on its own by a program that must
    // show its failure before it goes quiet; it runs once.
    bool SettleConfigPassphrase(VReportMessageParams& message);
    // The two ways a console operation starts; false with the result code
    // set when it could not.
    bool RunManualOperation();
    bool RunManualSynchronize();
    // The end of a console operation's run with its whole 32-bit code (also
    // kept as the result code): leaves the event loop. Programs and tests
    // may take the end their own way.
    virtual void ExitWithCode(uint32_t code);
    bool IsRunFinished() const { return m_runFinished; }
    // Saves the global configuration when it was started; closes the log.
    void ExitInstance();
    uint32_t GetResultCode() const { return m_resultCode; }
    void SetResultCode(uint32_t code) { m_resultCode = code; }
    const TransferCommandLine& GetCommandLine() const { return m_commandLine; }
    // The words joined by spaces with every secret replaced by "*".
    const VString& GetEchoedCommandLine() const { return m_echo; }

    // The log file of this run: the /LOG path, else in the graphical program
    // the configured "Enable Log File" and "Log File"; the console tool logs
    // only with /LOG. False when nothing is logged.
    bool ResolveLogFile(VString& path);
    // Switches logging on with `path`, as the command line's value while
    // the command line chose the log file.
    void SetLogFile(const char* path);
    // Opens the log file (its macros expanded) and writes the masked command
    // line into it, at the level that reaches the log file only. The console
    // tool fails with kLogFileInUse; the graphical program offers another
    // file (ChooseOtherLogFile) and goes on without one when refused.
    bool OpenLogFile(VReportMessageParams& message);
    // Ends the run's block in the file and stops logging.
    void CloseLogFile();
    // After the global options changed (`wasEnabled` and `oldPath` the log
    // settings before): closes, reopens or leaves the log file.
    void ApplyLogFileOptions(bool wasEnabled, const VString& oldPath);
    bool IsLogging() const { return m_logFile != nullptr; }

    // Never 0, also after the counter wraps.
    uint32_t NextOperationId();

    // IManualOperationSink and IManualSynchronizeSink: the run's end, its
    // messages and lines (printed on topic 102 in the console form).
    void OnComplete(uint32_t status) override;
    void OnComplete(uint32_t status, bool errorsReported) override;
    void OnSynchronizeStarted() override {}
    void OnStatusText(const char*) override {}
    void OnOperationMessage(uint32_t level, VReportMessageParams& message, uint32_t kind, uint32_t lineLevel,
                            uint32_t operationId) override;
    void OnOperationOutput(uint32_t level, const LogTextItem* items, unsigned int count,
                           uint32_t operationId) override;

    bool CreateTimerDispatcher(ITimerDispatcher** out) override;
    bool IsConsole() override { return m_console; }
    // Made on the first call, once the global dispatcher exists.
    FileOperationQueue* GetFileOperationQueue() override;
    VString GetProgramName() override { return m_programName; }
    bool GetVersionString(VString& out) override;
    uint32_t GetNextOperationId() override { return NextOperationId(); }
    bool GetConfigurationFolder(VString& path, bool& portable) override;
    bool GetCommandLineValue(AppCommandLineValue which, VString& out) override;
    // /NoPrompt turns every question into an immediate Cancel.
    bool CanPrompt() override { return !m_commandLine.noPrompt; }
    bool IsQuiet() override { return m_commandLine.quiet; }
    bool AcceptHostKeys() override { return m_commandLine.acceptHostKeys; }
    // The definitions under "FileTypes" of the store, read on first use.
    VFileTypeManager* GetFileTypeManager() override;

    // The engine's questions, on the terminal in the console tool and as
    // the installed forms otherwise.
    int ShowUsernamePrompt(VString& user, bool maySave, bool retry, bool& save) override;
    int ShowPasswordPrompt(VString& password, bool maySave, bool notAnonymous, bool retry, bool& save) override;
    int ShowAccountPrompt(VString& account, bool maySave, bool retry, bool& save) override;
    int ShowProxyUsernamePrompt(VString& user, bool& save) override;
    int ShowProxyPasswordPrompt(VString& password, bool maySave, const char* prompt, bool& save) override;
    // A detailed question is the overwrite question, the plain one the
    // replace question.
    int AskExistingFile(ExistingFileQuestion& question, int32_t& answer, bool& applyToAll) override;
    int ChooseTransferType(int32_t& type, bool& applyToAll, const char* fileName) override;
    // A remote program's own prompt, withdrawn by DismissCustomPrompt.
    int ShowCustomPrompt(const char* message, const char* label, bool maySave, bool hidden, VString& answer,
                         bool& save, bool& aborted) override;
    bool DismissCustomPrompt() override;

protected:
    bool m_console;
    TransferCommandLine m_commandLine;
    VString m_echo;
    VString m_configFolder;
    VString m_personalFolder;   // empty: personal values stay in the configuration
    // `parsed` tells a refusal of the check from a line that did not parse.
    bool ParseWords(int argc, const char* const* argv, const char* version, VReportMessageParams& message,
                    bool& parsed);
    bool SetUpConfigurationFolder(VReportMessageParams& message);
    bool ApplyCommandLineOptions(VReportMessageParams& message);
    // The global option "Locale" chooses the message language.
    void ApplyConfiguredLocale();
    // The graphical program's personal-data settings: a change the user
    // asked for at the last run ("Do Personal Data Migration" or "Do
    // Personal Data Merge") moves the personal values out or back once.
    // The console tool leaves them where they are.
    virtual void ApplyPersonalDataSettings();
    // The "Personal Data Path" when the user's settings say "Store Personal
    // Data Separately", else empty; the graphical program asks for a missing
    // one. The console tool takes a stored path without asking.
    virtual VString ResolvePersonalDataFolder();
    // The configuration folder: `given` (/F) as it is, else the clients'
    // stored "Config Path", else "Config" in the per-user folder
    // (ResolveConfigFolder). False when there is no home folder.
    virtual bool ResolveConfigurationFolder(const VString& given, VString& folder);
    // The graphical program's way out of a log file that cannot be opened
    // (`failure` holds kLogFileOpenFailed): another path, or false to run
    // without a log file.
    virtual bool ChooseOtherLogFile(VReportMessageParams& failure, const VString& path, VString& chosen);
    void Fail(int32_t topic, VReportMessageParams& message);
    bool RunConsoleOperation();

    uint32_t m_operationCounter = 0;
    uint32_t m_resultCode = 0;
    bool m_started = false;
    bool m_passphraseSettled = false;
    LogFileDestination* m_logFile = nullptr;
    VString m_programName;
    VString m_version;
    bool m_runFinished = false;
    std::unique_ptr<ManualOperation> m_manualOperation;
    std::unique_ptr<ManualSynchronize> m_manualSynchronize;
    std::unique_ptr<FileOperationQueue> m_queue;
    std::unique_ptr<VFileTypeManager> m_fileTypes;
    bool m_resolverStarted = false;
    bool m_dispatcherMade = false;
};

// The exit status of a result code as the shell sees it: its low 8 bits, or
// 255 for a failure whose low 8 bits are 0.
int ExitStatusOf(uint32_t code);
