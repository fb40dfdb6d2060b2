#include "halyard/streams/local_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "foundation/base/platform_utils.h"

extern char** environ;

namespace Halyard {

namespace {

const uint32_t kMessageNoPty = 0xE1390001;
const uint32_t kMessageChdirFailed = 0xA1390002;
const uint32_t kMessageLocalShell = 0xA1390003;

bool RealAccount(LocalAccount& account)
{
    std::vector<char> scratch(16384);
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &found) != 0 || !found)
        return false;
    account.shell = found->pw_shell && *found->pw_shell ? found->pw_shell : "/bin/sh";
    VString home;
    account.home = GetUserDataFolder(home) ? home.GetString() : found->pw_dir ? found->pw_dir : "/";
    return true;
}

std::atomic<LocalStream::AccountLookup> g_lookup{&RealAccount};
std::atomic<LocalStream::ForkPty> g_forkPty{nullptr};

pid_t RealForkPty(int* master, char* name, const termios* settings, const winsize* size)
{
    return forkpty(master, name, settings, size);
}

// The chdir message for the errors a home folder gives, formatted before the
// fork; the child picks one by errno.
struct ChdirMessages {
    explicit ChdirMessages(const std::string& home)
    {
        for (size_t i = 0; i < sizeof errors / sizeof errors[0]; ++i) {
            VReportMessageParams report(kMessageChdirFailed);
            report.AddArgument(home.c_str());
            report.AddArgument(errors[i] ? strerror(errors[i]) : "error");
            texts[i] = report.GetText();
        }
    }
    const std::string& For(int error) const
    {
        for (size_t i = 1; i < sizeof errors / sizeof errors[0]; ++i)
            if (errors[i] == error)
                return texts[i];
        return texts[0];
    }
    static constexpr int errors[6] = {0, ENOENT, EACCES, ENOTDIR, ELOOP, ENAMETOOLONG};
    std::string texts[6];
};
constexpr int ChdirMessages::errors[6];

// Async-signal-safe from here to the exec.
[[noreturn]] void RunShell(const char* shell, char* const* argv, char* const* envp, const char* home,
                           const ChdirMessages& messages, int maxDescriptor)
{
    struct sigaction standard;
    memset(&standard, 0, sizeof standard);
    standard.sa_handler = SIG_DFL;
    for (int sig = 1; sig <= 64; ++sig)
        sigaction(sig, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Nothing of this program's descriptors reaches the shell.
    if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
        for (int fd = 3; fd < maxDescriptor; ++fd)
            close(fd);
    if (chdir(home) != 0) {
        const std::string& text = messages.For(errno);
        ssize_t written = write(2, text.data(), text.size());
        (void)written;
        if (chdir("/") != 0)
            _exit(126);
    }
    execve(shell, argv, envp);
    _exit(127);
}

}  // namespace

void LocalStream::SetAccountLookup(AccountLookup lookup)
{
    g_lookup = lookup ? lookup : &RealAccount;
}

void LocalStream::SetForkPty(ForkPty fork)
{
    g_forkPty = fork;
}

LocalStream::LocalStream(ITermSession* owner) : SerialStream(owner, 4096), m_child(-1), m_reaped(false) {}

LocalStream::~LocalStream()
{
    Reap();
}

VString LocalStream::GetProtocolName()
{
    return VString(VReportMessageParams(kMessageLocalShell).GetTextNoNewline());
}

int LocalStream::OpenPort(VReportMessageParams& report)
{
    std::string terminalType = "vt100";
    winsize size{24, 80, 0, 0};
    if (Owner()) {
        terminalType = Owner()->GetTerminalType().GetString();
        size.ws_row = (unsigned short)Owner()->GetRows();
        size.ws_col = (unsigned short)Owner()->GetColumns();
    }
    LocalAccount account;
    bool haveAccount = g_lookup.load()(account);

    // Everything the child uses, made here.
    std::string shell = account.shell;
    std::string argv0 = "-" + shell.substr(shell.rfind('/') + 1);
    std::vector<std::string> environment;
    for (char** e = environ; e && *e; ++e)
        if (strncmp(*e, "TERM=", 5) != 0 && strncmp(*e, "SHELL=", 6) != 0)
            environment.push_back(*e);
    environment.push_back("TERM=" + terminalType);
    environment.push_back("SHELL=" + shell);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    char* argv[] = {&argv0[0], nullptr};
    ChdirMessages messages(account.home);
    rlimit limit{};
    int maxDescriptor = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? int(limit.rlim_cur) : 65536;

    ForkPty fork = g_forkPty.load();
    int master = -1;
    pid_t pid = (fork ? fork : &RealForkPty)(&master, nullptr, nullptr, &size);
    if (pid == -1) {
        report.Reset(kMessageNoPty);
        report.AddArgument(strerror(errno));
        return -1;
    }
    if (pid == 0) {
        if (!haveAccount)
            _exit(1);
        RunShell(shell.c_str(), argv, envp.data(), account.home.c_str(), messages, maxDescriptor);
    }
    m_child = pid;
    fcntl(master, F_SETFD, FD_CLOEXEC);
    return master;
}

uint32_t LocalStream::MapReadStatus(uint32_t status)
{
    if (status != EIO)
        return status;
    Reap();
    return 0;
}

void LocalStream::Close(bool force)
{
    SerialStream::Close(force);
    Reap();
}

void LocalStream::Reap()
{
    pid_t pid = m_child;
    if (pid <= 0 || m_reaped.exchange(true))
        return;
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid)
        return;
    // The shell is still going away after its terminal hung up.
    std::thread([pid] {
        int ended;
        while (waitpid(pid, &ended, 0) == -1 && errno == EINTR) {
        }
    }).detach();
}

void LocalStream::SetWindowSize(int rows, int columns)
{
    VUnknownPointer<CommPort> port = GetPort();
    int fd = port ? port->GetDescriptor() : -1;
    if (fd == -1)
        return;
    winsize size{(unsigned short)rows, (unsigned short)columns, 0, 0};
    ioctl(fd, TIOCSWINSZ, &size);
}

void LocalStream::ApplyConfigChanges()
{
    if (Owner())
        Owner()->SetStatusText(GetProtocolName().GetString());
}

}  // namespace Halyard
