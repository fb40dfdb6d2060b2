/*
 * Helpers for starting other programs, reading port-forward arguments, joining paths, switching
 * the log file, and making or changing sessions. The launch functions build on each other:
 * LaunchProgram quotes a path, LaunchProcess splits the command and starts it, and
 * LaunchProcessAndWait keeps the child and runs an event loop until it ends. The session functions
 * each open the profile store for the length of the call and give up when it has no root key.
 * Failures are mostly handed back in a message for the caller to show; SessionFromPathOrUrl
 * reports its own.
 */
#include "portage/core/app_utilities.h"

#include <sys/stat.h>

#include <cerrno>

#include <QEventLoop>
#include <QProcess>

#include <cstring>

#include "config/model/session_database.h"
#include "config/model/session_from_command_line.h"
#include "config/profile_key.h"
#include "config/profile_store.h"
#include "engine/base/app_services.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/path_macros.h"
#include "foundation/files/paths.h"
#include "foundation/reports/report_router.h"
#include "foundation/text/number_parse.h"
#include "portage/core/key_walk.h"
#include "portage/core/log_file_destination.h"

namespace {

QString FromLocal(const VString& text)
{
    // Uses the local 8-bit encoding, the same as for the folder and path strings below, so that
    // all parts of one command agree.
    return QString::fromLocal8Bit(text.GetString(), text.GetLength());
}

// The longest time, 30 seconds, that LaunchProcess blocks its caller while waiting for a held
// child to start.
const int kStartWaitMs = 30000;

}  // namespace

QStringList BuildProcessArguments(const VString& command, const VString& argument)
{
    // Variables are expanded before the split, so a value with spaces becomes several words unless
    // the template quotes it. The argument comes in only afterwards: `edit --file=%1 -n` with `a
    // b.txt` gives the three words `edit`, `--file=a b.txt` and `-n`.
    QStringList words = QProcess::splitCommand(FromLocal(ExpandEnvironmentVariables(command)));
    QString value = FromLocal(argument);
    bool replaced = false;
    for (QString& word : words) {
        int at = word.indexOf(QLatin1String("%1"));
        if (at >= 0) {
            // Replaced after the split, so the argument cannot become more words.
            word.replace(at, 2, value);
            replaced = true;
            break;
        }
    }
    // An empty argument adds no word here, but a lone "%1" replaced by one stays in the list as an
    // empty word.
    if (!replaced && !value.isEmpty())
        words.append(value);
    return words;
}

bool LaunchProcess(const VString& command, const VString& argument, const char* folder,
                   ProcessHolder* holder)
{
    QStringList words = BuildProcessArguments(command, argument);
    if (words.isEmpty())
        return false;
    QString program = words.takeFirst();
    QString workingFolder = folder != nullptr ? QString::fromLocal8Bit(folder) : QString();
    // A detached child cannot be followed afterwards: true means only that it started. An empty
    // folder leaves it in this program's working folder.
    if (holder == nullptr)
        return QProcess::startDetached(program, words, workingFolder);

    ProcessHolder process(new QProcess());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    if (!workingFolder.isEmpty())
        process->setWorkingDirectory(workingFolder);
    process->start(program, words, QIODevice::ReadWrite);
    // On failure the local `process` is destroyed and the caller's holder keeps what it had. The
    // holder is assigned only after a successful start; a child it held before is then destroyed,
    // and QProcess kills one that is still running.
    if (!process->waitForStarted(kStartWaitMs))
        return false;
    *holder = std::move(process);
    return true;
}

bool LaunchProgram(const VString& program, bool quoted, const VString& argument, const char* folder,
                   ProcessHolder* holder)
{
    VString command = program;
    // Without quotes `/opt/my tool` would be split into the program `/opt/my` and an argument
    // `tool`. A path without spaces goes through unchanged.
    if (!quoted && program.Find(' ') >= 0) {
        // Quotes inside the path are doubled the way the splitter reads them back.
        command = "\"";
        for (int i = 0; i < program.GetLength(); ++i) {
            if (program[i] == '"')
                command += "\"\"\"";
            else
                command += program[i];
        }
        command += "\"";
    }
    return LaunchProcess(command, argument, folder, holder);
}

// Events are handled during the wait, so other code of the program can run before this returns;
// callers must not count on their surroundings being unchanged.
bool LaunchProcessAndWait(const VString& command, const VString& argument, const char* folder)
{
    ProcessHolder process;
    if (!LaunchProcess(command, argument, folder, &process))
        return false;
    // A short-lived child may have ended already. Its finished signal would then never reach the
    // loop, and the wait would not end, so the loop runs only for a child still running.
    if (process->state() != QProcess::NotRunning) {
        // A local loop keeps the program's windows alive while the child runs.
        QEventLoop loop;
        QObject::connect(process.get(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                         &loop, &QEventLoop::quit);
        if (process->state() != QProcess::NotRunning)
            loop.exec();
    }
    // A child that crashed also ends the loop, but its exit status is not NormalExit and the
    // result is false.
    bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    ReleaseProcess(process);
    return ok;
}

// Destroys the QProcess, which kills a child that is still running. An empty holder is accepted.
void ReleaseProcess(ProcessHolder& holder)
{
    if (holder)
        holder->setParent(nullptr);
    holder.reset();
}

// Splits at the colons first and gives the fields their meaning by number: `8080:host:80` has
// three, and a fourth in front is the bind address. `text` must not be null.
bool ParsePortForwardSpec(const char* text, VArray<SSH2::PortForwardItem>& forwards)
{
    VArray<VString> fields;
    const char* at = text;
    for (;;) {
        // Reached only when another field follows, so a fifth one, even an empty one after a last
        // colon, refuses the text. An IPv6 address without brackets usually fails here or at the
        // port check.
        if (fields.GetCount() == 4)
            return false;
        if (*at == '[') {
            const char* close = strchr(at + 1, ']');
            // Refuses a missing or empty bracket pair and anything but a colon or the end after
            // "]"; `[::1]x:80` is not accepted.
            if (close == nullptr || close == at + 1 || (close[1] != ':' && close[1] != '\0'))
                return false;
            fields.Add(VString(at + 1, (int)(close - at - 1), kStringNormal));
            at = close + 1;
        } else {
            const char* end = strchr(at, ':');
            size_t length = end != nullptr ? size_t(end - at) : strlen(at);
            fields.Add(VString(at, (int)length, kStringNormal));
            at += length;
        }
        if (*at == '\0')
            break;
        ++at;   // the ":"
    }
    if (fields.GetCount() < 3)
        return false;
    unsigned int next = 0;
    SSH2::PortForwardItem item;
    // Moves `next` to 1, so that listen port, host and destination port are read from fields 1 to
    // 3 instead of 0 to 2.
    if (fields.GetCount() == 4)
        item.bindAddress = fields[next++];
    uint16_t listen, dest;
    if (!StringToUInt16(fields[next].GetString(), &listen) || listen == 0)
        return false;
    const VString& host = fields[next + 1];
    if (!StringToUInt16(fields[next + 2].GetString(), &dest) || dest == 0)
        return false;
    item.listenPortText = fields[next];
    item.listenPort = listen;
    item.useDestHost = host.IsEmpty() ? 0 : 1;
    item.destHost = host;
    item.destPortText = fields[next + 2];
    item.destPort = dest;
    // Added only after both ports have passed, so a refused text leaves the list as it was.
    forwards.Add(item);
    return true;
}

bool CombineUnlessAbsolute(VString& base, const VString& path)
{
    if (path.IsEmpty())
        return true;
    // An empty base is replaced even by a relative path, which then stays relative.
    if (path[0] != '/' && !base.IsEmpty())
        base = CombinePath(base, path);
    else
        base = path;
    return true;
}

int DropActionForModifiers(unsigned int modifiers)
{
    // Only a single modifier is matched. Shift with Control is 1 + 2 = 3, which no case names, so
    // the drop does nothing.
    switch (modifiers) {
    case 0:
    case kDropControl:
        return 1;
    case kDropShift:
    case kDropAlt:
        return 2;
    default:
        return 0;
    }
}

bool OpenWithDesktop(int count, const char* path, const char* folder, bool& isFile, VReportMessageParams& message)
{
    isFile = false;
    message.Reset(0);
    // Only more than one item is refused; `path` must be a valid string in any case, since it goes
    // into the message too.
    if (count > 1) {
        message.Reset(kParameterIncorrect);
        return false;
    }
    QString workingFolder = folder != nullptr ? QString::fromLocal8Bit(folder) : QString();
    // True says that xdg-open was started, not that it managed to show anything. The file test is
    // made only when the start fails.
    if (QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromLocal8Bit(path)}, workingFolder))
        return true;
    struct stat info;
    isFile = stat(path, &info) == 0 && S_ISREG(info.st_mode);
    message.Reset(kFileBrowserFailed);
    message.AddArgument(path);
    message.AddArgument("Failed to launch 'xdg-open' process.");
    return false;
}

bool ApplyLogFileOptions(bool fromCommandLine, bool enabled, const VString& path, bool wasEnabled,
                         const VString& oldPath, LogFileDestination*& destination, VReportMessageParams& failure)
{
    failure.Reset(0);
    if (fromCommandLine)
        return true;
    if (!enabled) {
        CloseLogFileDestination(destination);
        return true;
    }
    // Compares the paths before macro expansion, so an unchanged path keeps the open file even if
    // its macros would now expand differently.
    if (wasEnabled && path == oldPath)
        return true;
    // The old file is closed before the new one is tried, which is why a failure leaves logging
    // off. The success test below also relies on this call leaving `destination` null, because an
    // empty expansion assigns nothing.
    CloseLogFileDestination(destination);
    VString expanded = ExpandPathMacros(path, nullptr, nullptr, nullptr, 0);
    // Stands as the reason when the path expands to nothing and no open is tried; the failure then
    // names the path as it was entered.
    uint32_t error = ENOENT;
    if (!expanded.IsEmpty())
        destination = OpenLogFileDestination(expanded.GetString(), false, &error);
    if (destination != nullptr)
        return true;
    SetLogFileOpenFailure(failure, expanded.IsEmpty() ? path.GetString() : expanded.GetString(), error);
    return false;
}

bool IsValidSessionUrl(const char* text, VReportMessageParams& message)
{
    VProfileStore store(nullptr);
    // Without a root key the answer is false and `message` is not filled in.
    if (!store.GetRootKey())
        return false;
    VUnknownPointer<SessionConfig> session(LoadSessionFromCommandLine(*store.GetRootKey(), text, message));
    return bool(session);
}

// Null or empty text and a missing root key give null without a report; the other failures are
// reported here, so callers need not repeat them.
SessionConfig* SessionFromPathOrUrl(const char* text)
{
    if (text == nullptr || *text == '\0')
        return nullptr;
    VProfileStore store(nullptr);
    if (!store.GetRootKey())
        return nullptr;
    SessionDatabase database(*store.GetRootKey());
    if (*text == '/') {
        // The leading slash only marks a saved session and is dropped: `/Work/Host` is looked up
        // as `Work/Host`.
        SessionConfig* saved = database.LoadSession(text + 1);
        if (saved == nullptr)
            ReportMessageCode(kTopicCritical, kSessionNotInDatabase, text + 1);
        return saved;
    }
    VReportMessageParams failure;
    SessionConfig* made = LoadSessionFromCommandLine(*store.GetRootKey(), text, failure);
    if (made == nullptr) {
        ReportMessage(kTopicCritical, failure);
        return nullptr;
    }
    VString base = made->GetTransferHostName();
    if (base.IsEmpty() && GetApp() != nullptr)
        base = GetApp()->GetProgramName();
    VString name = database.GetUniqueName("", base.GetString());
    // Name and path are set to the same text, since the new session lies in no folder.
    made->SetSessionName(name.GetString());
    made->SetSessionPath(name.GetString());
    return made;
}


int OfferPassiveModeForAllSessions(int newType, int oldType,
                                   const std::function<bool(VReportMessageParams&)>& ask)
{
    if (newType == oldType)
        return 0;
    VReportMessageParams question(kPassiveForAllSessions);
    // Asked before the store is opened, so the question can appear even when no session is saved.
    // A result of 0 stands for an unchanged type, a no, a missing store or nothing changed.
    if (!ask(question))
        return 0;
    VProfileStore store(nullptr);
    if (!store.GetRootKey() || !store.GetRootKey()->SubKeyExists("Sessions"))
        return 0;
    VProfileKey sessions(*store.GetRootKey(), "Sessions", 0);
    int changed = 0;
    WalkConfigurationKeys(sessions, VString(), [&changed](VProfileKey& key, const VString& path) {
        // A folder's own values are no session.
        const char* name = strrchr(path.GetString(), '/');
        if (strcmp(name != nullptr ? name + 1 : path.GetString(), "__FolderData__") == 0)
            return;
        DWORD marker = 0;
        // `marker` is read only to see that the value is there; its number is not looked at. A
        // session whose write fails is left out of the count.
        if (key.QueryDword("Is Session", marker) && key.SetDword("Use Data Connection Type", 0))
            ++changed;
    });
    return changed;
}
