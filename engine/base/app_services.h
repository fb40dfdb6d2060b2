// What the engine asks of the program it runs in: timers keyed by number,
// whether it is the console tool, its configuration and start folders, the
// global options, a folder watcher, values given on the command line, and
// the credential prompts. The program installs its application object at
// start-up; without one the engine's helpers cannot start.
#pragma once

#include <cstdint>

#include "foundation/base/unknown.h"
#include "foundation/text/vstring.h"

class FileOperationQueue;
class GlobalConfig;
class SessionConfig;
class IConnectConfig;
class VFileSystemWatcher;
class VFileTypeManager;

namespace SSH2 {
class IAuthenticatorUI;
class ITransport;
}  // namespace SSH2

class ITimerDispatcherSink : public IUnknown {
public:
    virtual void OnTimer(unsigned int id) = 0;
};

// Timers repeat every interval until killed; ticks arrive on the thread that
// made the dispatcher. The dispatcher holds a reference on the sink of each
// running timer.
class ITimerDispatcher : public IUnknown {
public:
    // False for an id already running on this dispatcher.
    virtual bool SetTimer(ITimerDispatcherSink* sink, unsigned int id, unsigned int intervalMs) = 0;
    virtual bool KillTimer(ITimerDispatcherSink* sink, unsigned int id) = 0;
};

// Values the console tool's command line may carry.
enum AppCommandLineValue {
    kCommandLineSshSetting1 = 136,
    kCommandLineSshSetting2 = 140,
    kCommandLineIdentityFile = kCommandLineSshSetting1,   // /I
    kCommandLinePassphrase = kCommandLineSshSetting2,     // /P
    kCommandLinePassword = 144,
};

// Answers of the credential prompts.
const int kPromptAccepted = 1;
const int kPromptCancelled = 2;

// What a transfer asks about a file that exists at its destination. The
// plain question has only the destination name; the detailed one has both
// sides, and the answerer may change the destination path and name.
struct ExistingFileQuestion {
    static const uint32_t kDownload = 0x20;
    static const uint32_t kResumable = 22;
    static const uint32_t kNotResumable = 6;

    bool detailed = false;
    uint32_t options = 0;
    bool mayApplyToAll = false;
    uint32_t sourceSessionId = 0;
    uint32_t destinationSessionId = 0;
    VString sourcePath;
    uint64_t sourceSize = 0;
    uint64_t sourceTime = 0;
    VString destinationPath;
    VString destinationName;
    uint64_t destinationSize = 0;
    uint64_t destinationTime = 0;
};

class IApp : public IUnknown {
public:
    // A new dispatcher for the caller (one reference); false when none.
    virtual bool CreateTimerDispatcher(ITimerDispatcher** out) = 0;
    virtual bool IsConsole() = 0;

    // The application's one operation queue (not owned); null when the
    // program made none.
    virtual FileOperationQueue* GetFileOperationQueue();
    // The process-wide global options (no reference added).
    virtual GlobalConfig* GetGlobalConfig();
    // The configuration folder in use; false (path empty) when none is set.
    // `portable` tells whether it lies beside the program.
    virtual bool GetConfigurationFolder(VString& path, bool& portable);
    // The working folder at start: the base folder of a local side.
    virtual VString GetInitialDirectory();
    // A reference for the caller; false when the program has none.
    virtual bool GetFileSystemWatcher(VFileSystemWatcher** out);
    // A value given on the command line; false when it was not given.
    virtual bool GetCommandLineValue(AppCommandLineValue which, VString& out);
    // The console tool's switches quiet (/Q) and host keys accepted without
    // asking (/AcceptHostKeys). A program without them is not quiet and asks
    // about every key.
    virtual bool IsQuiet();
    virtual bool AcceptHostKeys();

    // The credential prompts: kPromptAccepted with the answer, else
    // kPromptCancelled. A program that cannot ask answers cancelled, which
    // is what these defaults do. `save` comes in clear and is set when the
    // user asks to keep the answer (only offered when `maySave`).
    virtual int ShowUsernamePrompt(VString& user, bool maySave, bool retry, bool& save);
    virtual int ShowPasswordPrompt(VString& password, bool maySave, bool notAnonymous, bool retry, bool& save);
    virtual int ShowAccountPrompt(VString& account, bool maySave, bool retry, bool& save);
    virtual int ShowProxyUsernamePrompt(VString& user, bool& save);
    virtual int ShowProxyPasswordPrompt(VString& password, bool maySave, const char* prompt, bool& save);
    // False when the program may not ask at all (a console run told not to
    // prompt): a refused login then ends with the refusal instead of asking.
    virtual bool CanPrompt();

    // Readies a new SSH2 client transport to log in with the settings of
    // `config`: debug level, host-key verifier, the authentication service.
    // `ui` gets the prompts the login asks (a reference). The authenticator
    // lives with the program's front end; false (the default) when none.
    virtual bool SetUpTransportAuthentication(SSH2::ITransport* transport, IConnectConfig* config,
                                              int32_t traceLevel, SSH2::IAuthenticatorUI** ui);

    // The program's name as its log lines show it; "" by default.
    virtual VString GetProgramName();
    // The product version text; false (the default) when the program has none.
    virtual bool GetVersionString(VString& out);
    // The next operation id of a process-wide counter from 1; never 0.
    virtual uint32_t GetNextOperationId();
    // Before a connection opens: a program that can ask completes a missing
    // host name of the session (storing the answer) and answers false when
    // the user declines. The default asks nobody and lets the connection
    // report what is missing.
    virtual bool PromptForHostname(SessionConfig* config);

    // A question of the server's own (a device shell's prompt): the
    // message, the field's label, and the answer, hidden when asked. `save`
    // comes in as the check box's first state. `aborted` is set when the
    // prompt was closed by DismissCustomPrompt; kPromptCancelled by default.
    virtual int ShowCustomPrompt(const char* message, const char* label, bool maySave, bool hidden, VString& answer,
                                 bool& save, bool& aborted);
    // Closes the custom prompt that is open; false when none is.
    virtual bool DismissCustomPrompt();
    // The file types that decide a file's transfer type (not owned); null
    // when the program has none.
    virtual VFileTypeManager* GetFileTypeManager();
    // True while a drag and drop runs; questions wait until it ends.
    virtual bool IsDragInProgress();
    // The transfer questions: kPromptAccepted with the answer, else
    // kPromptCancelled (the default: a program that cannot ask). The
    // existing-file answer is 1 overwrite, 2 skip or 4 resume; the type is
    // 1 ASCII or 2 binary and comes in as 2.
    virtual int AskExistingFile(ExistingFileQuestion& question, int32_t& answer, bool& applyToAll);
    virtual int ChooseTransferType(int32_t& type, bool& applyToAll, const char* fileName);
};

// The installed application object (no reference added), or null.
IApp* GetApp();
// Holds a reference on the new object and lets the old one go.
void SetApp(IApp* app);
