/*
 * Answers where folders lie, what names apply and how core dumps behave, from the environment, the
 * password database and kernel calls. Four folder settings live in function-local statics that the
 * Set functions fill; the matching getters read them back, and two of these fall back on the home
 * folder when the setting is empty. The setters therefore have to run at start-up, before a getter
 * is used. The SSH paths build on the home folder too, and EnableCoreDumps calls LiftCoreLimit
 * before it moves the process into the dump folder.
 */
#include "foundation/base/platform_utils.h"

#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/files/directory.h"
#include "foundation/files/paths.h"
#include "foundation/reports/report_message.h"
#include "foundation/files/vfile.h"

namespace {

// Written on the main thread during start-up, read afterwards.
VString& UserConfigOverride()
{
    // Built at the first call, so even the constructor of another static object can use it.
    static VString value;
    return value;
}

VString& ApplicationDataFolder()
{
    static VString value;
    return value;
}

VString& MessagesFolder()
{
    static VString value;
    return value;
}

// LiftCoreLimit adds two arguments to this message: the hard limit, then the soft one.
const uint32_t kCoreLimitMessage = 0xE104008Au;

}  // namespace

uint32_t GetErrno()
{
    return (uint32_t)errno;
}

void SetErrno(uint32_t code)
{
    // The cast and its reverse in GetErrno keep all 32 bits, so codes above 0x7FFFFFFF come back
    // unchanged.
    errno = (int)code;
}

bool GetEnvironmentVariable(const char* name, VString& value)
{
    // A variable set to an empty text counts as set; only a null from getenv gives false, with
    // value unchanged.
    const char* text = getenv(name);
    if (!text)
        return false;
    value = text;
    return true;
}

// With HOME=/home/a, "%HOME%/x" finds the closing sign at index 5, goes on at 6 and gives
// "/home/a/x". An unset name costs only its opening sign, so its closing sign may open the next
// name: "%NO%HOME%" gives "%NO/home/a".
VString ExpandEnvironmentVariables(const VString& text)
{
    VString out;
    const char* s = text.GetString();
    unsigned len = text.GetLength();
    unsigned i = 0;
    while (i < len) {
        if (s[i] == '%') {
            const char* close = strchr(s + i + 1, '%');
            if (close && close > s + i + 1) {
                VString name(s + i + 1, (unsigned)(close - (s + i + 1)), 0);
                VString value;
                if (GetEnvironmentVariable(name.GetString(), value)) {
                    // The inserted value is not scanned again, so a percent sign inside it cannot
                    // start another expansion.
                    out += value;
                    i = (unsigned)(close - s) + 1;
                    continue;
                }
            } else if (close) {
                // "%%" stays as it stands.
                out += "%%";
                // Both signs are passed over, so the second cannot open a name: "%%HOME%" stays as
                // written.
                i += 2;
                continue;
            }
        }
        out += s[i];
        ++i;
    }
    return out;
}

bool GetHomeFolder(VString& out)
{
    // $HOME when it names a folder, as the desktop and the shell take it;
    // the password database otherwise.
    const char* home = getenv("HOME");
    if (home && home[0] == '/') {
        out = home;
        return true;
    }
    // getuid is the real user, so a set-user-ID program gets the folder of whoever started it.
    struct passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_dir)
        return false;
    out = entry->pw_dir;
    return true;
}

bool GetHomeFolderOf(const char* user, VString& out)
{
    struct passwd* entry = user ? getpwnam(user) : nullptr;
    if (!entry || !entry->pw_dir)
        return false;
    out = entry->pw_dir;
    return true;
}

bool GetUserConfigFolder(VString& out)
{
    if (!UserConfigOverride().IsEmpty()) {
        out = UserConfigOverride();
        return true;
    }
    VString home;
    if (!GetHomeFolder(home))
        return false;
    out = CombinePath(home, VString(".tarnwick"));
    return true;
}

// An empty path removes the override, because GetUserConfigFolder tests for emptiness.
void SetUserConfigFolder(const VString& path)
{
    UserConfigOverride() = path;
}

void SetApplicationDataFolder(const VString& path)
{
    ApplicationDataFolder() = path;
}

bool GetApplicationDataFolder(VString& out)
{
    // There is no default here: the answer is false until a folder that is not empty has been set.
    if (ApplicationDataFolder().IsEmpty())
        return false;
    out = ApplicationDataFolder();
    return true;
}

void SetMessagesFolder(const VString& path)
{
    MessagesFolder() = path;
}

VString GetMessagesFolder()
{
    return MessagesFolder();
}

static VString& UserDataOverride()
{
    static VString path;
    return path;
}

void SetUserDataFolder(const VString& path)
{
    UserDataOverride() = path;
}

bool GetUserDataFolder(VString& out)
{
    if (!UserDataOverride().IsEmpty()) {
        out = UserDataOverride();
        return true;
    }
    // The user's files go where $HOME says, as the toolkit and the shell
    // take it; the account's entry only when it is not set.
    const char* home = getenv("HOME");
    if (home && home[0] == '/') {
        out = home;
        return true;
    }
    return GetHomeFolder(out);
}

bool GetSystemConfigFolder(VString& out)
{
    out = "/etc";
    return true;
}

// With the home folder /home/a the answer is /home/a/.ssh if that exists, else the user data
// folder itself, with no ".ssh" added.
VString GetSshFolder()
{
    VString home;
    if (GetHomeFolder(home)) {
        VString ssh = CombinePath(home, VString(".ssh"));
        if (VPathStatus(ssh.GetString()).Exists())
            return ssh;
        VString data;
        // The result needs no check: the last resort of this call is the GetHomeFolder lookup that
        // has just succeeded.
        GetUserDataFolder(data);
        return data;
    }
    // Reached only without a home folder. The default configuration folder needs one as well, so
    // in effect an override must supply the path whose parent is returned.
    VString config;
    if (!GetUserConfigFolder(config))
        return VString();
    return GetParentFolder(config);
}

VString GetSshIdentityFilePath(bool publicKey, const char* name)
{
    VString folder = GetSshFolder();
    if (folder.IsEmpty())
        return VString();
    VString path = CombinePath(folder, VString(name && *name ? name : "identity"));
    if (publicKey)
        path += ".pub";
    return path;
}

bool GetHostName(int kind, VString& out)
{
    if (kind == kHostNameSystem) {
        char buffer[256];
        // A name cut to 255 bytes may come back without a terminator, so the last byte, which the
        // call cannot reach, is set to zero below.
        if (gethostname(buffer, 255) != 0)
            return false;
        buffer[255] = 0;
        out = buffer;
        return true;
    }
    if (kind == kHostNameNode) {
        struct utsname names;
        if (uname(&names) != 0)
            return false;
        out = names.nodename;
        return true;
    }
    return false;
}

VString GetHostName()
{
    VString name;
    if (!GetHostName(kHostNameSystem, name))
        return VString();
    return name;
}

VString GetCurrentUserName()
{
    struct passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_name)
        return VString("", 1);
    return VString(entry->pw_name, 1);
}

bool IsReservedDeviceName(const char*)
{
    return false;
}

void GetCoreDumpFolder(VString& out)
{
    VString appData;
    if (GetApplicationDataFolder(appData)) {
        out = CombinePath(appData, VString("/Cores"));
        return;
    }
    // getcwd fails when the path does not fit or the folder has been removed; out is then empty.
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer))
        out = buffer;
    else
        out.Empty();
}

bool InitPrivatePermissions(VFilePermissions& permissions, VString& loginName)
{
    permissions.SetMode(0700);
    permissions.SetOwner(getuid());
    permissions.SetGroup(getgid());
    // getlogin gives null for a process without a login terminal, such as a daemon. That is no
    // failure: the name is left empty.
    const char* login = getlogin();
    if (login)
        loginName = login;
    else
        loginName.Empty();
    return true;
}

bool IsEqualGuid(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

bool CloseDescriptor(int fd)
{
    // Linux frees the descriptor even when close reports an error, so a false must not lead to a
    // second close: the number may already belong to another file.
    return close(fd) == 0;
}

bool LiftCoreLimit(VReportMessageParams& errors)
{
    errors = VReportMessageParams();
    // The kernel clears this flag when a process changes its user or group, and then writes no
    // core whatever the limit.
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    struct rlimit limit;
    if (getrlimit(RLIMIT_CORE, &limit) != 0)
        return true;
    struct rlimit wanted = limit;
    // Raising the soft limit to infinity works only if the hard limit is infinite as well.
    wanted.rlim_cur = RLIM_INFINITY;
    if (setrlimit(RLIMIT_CORE, &wanted) != 0) {
        errors = VReportMessageParams(kCoreLimitMessage);
        // The limits are shown in units of 1024 bytes, so 1048576 appears as 1024K. They come from
        // limit, which still holds the old values because only wanted was changed.
        errors.AddFormattedArgument64("%1!I64u!K", (uint64_t)limit.rlim_max / 1024);
        errors.AddFormattedArgument64("%1!I64u!K", (uint64_t)limit.rlim_cur / 1024);
        // The next best is the soft limit raised to the hard one. The answer is still false, as
        // larger cores would be cut off.
        wanted.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_CORE, &wanted);
        return false;
    }
    return true;
}

void DisableCoreDumps()
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_CORE, &limit) == 0) {
        // Only the soft limit drops. The hard one stays, so LiftCoreLimit can raise the soft limit
        // again without privilege.
        limit.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &limit);
    }
    // Needed besides the limit, which the kernel does not enforce when core_pattern pipes cores to
    // a program.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

bool EnableCoreDumps(const VString& folder, VReportMessageParams& errors)
{
    if (!LiftCoreLimit(errors))
        return false;

    // Resolve a relative folder now: after chdir it would mean something else.
    VString target(folder);
    if (target.IsEmpty() || target.GetString()[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return false;
        target = CombinePath(VString(cwd), target);
    }
    // Core files hold the process's memory: passwords and keys among it.
    VFilePermissions privateFolder(0700);
    if (!CreateDirectoryTree(target, &privateFolder) || chdir(target.GetString()) != 0)
        return false;

    // Creating a real file proves that the folder can be written to, which an existing folder
    // alone does not. On failure the limit stays lifted and the working folder stays changed.
    VFile probe;
    VString probePath;
    if (!probe.CreateTempFile(target.GetString(), "AccessCheck_", 0, probePath))
        return false;
    probe.Close();
    DeleteFile(probePath.GetString());
    return true;
}
