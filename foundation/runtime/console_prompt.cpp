#include "foundation/runtime/console_prompt.h"

#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <string>

#include "foundation/reports/report_router.h"
#include "foundation/runtime/turn_end.h"
#include "foundation/text/control_text.h"

namespace {

int32_t g_useStandardStreams = 0;
FILE* g_terminalOutput = nullptr;
FILE* g_terminalInput = nullptr;
bool g_outputTried = false;
bool g_inputTried = false;
int g_lastReadError = 0;

int WriteFormatted(FILE* stream, const char* format, va_list args)
{
    // What the pass has written so far comes first; a prompt then waits.
    EndTurnNow();
    VString text;
    text.FormatMessageV(format, args);
    size_t written = fwrite(text.GetString(), 1, size_t(text.GetLength()), stream);
    fflush(stream);
    return int(written);
}

// The attributes to put back when a signal ends the program during a
// prompt; a handler may only read them, so they are set before it is
// installed and it is removed before they change. The signals are every one
// whose default ends the program and that comes from outside (a key, a
// kill, a timer, a limit), the real-time ones too; faults of the program's
// own (SIGSEGV and the like) are left to whoever handles them.
const int kRestoringSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM, SIGPIPE,
                                 SIGABRT, SIGPOLL, SIGPROF, SIGPWR,  SIGVTALRM, SIGXCPU, SIGXFSZ, SIGSTKFLT};
struct sigaction g_previousActions[NSIG];
bool g_installed[NSIG];
int g_restoreFd = -1;
struct termios g_restoreModes;

template <typename Each>
void ForEachRestoringSignal(Each each)
{
    for (int signal : kRestoringSignals)
        each(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        each(signal);
}

void RestoreOnSignal(int signal)
{
    int saved = errno;
    tcsetattr(g_restoreFd, TCSANOW, &g_restoreModes);
    // Then the signal takes its course: the owner's handler, or the default
    // end of the program, once this handler returns.
    if (signal > 0 && signal < NSIG && g_installed[signal]) {
        sigaction(signal, &g_previousActions[signal], nullptr);
        g_installed[signal] = false;
    }
    raise(signal);
    errno = saved;
}

void InstallRestoringHandlers(int fd, const struct termios& modes)
{
    g_restoreFd = fd;
    g_restoreModes = modes;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = RestoreOnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ForEachRestoringSignal([&](int signal) { sigaddset(&action.sa_mask, signal); });
    ForEachRestoringSignal([&](int signal) {
        g_installed[signal] = false;
        struct sigaction previous;
        // A signal the program ignores stays ignored.
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            return;
        g_previousActions[signal] = previous;
        g_installed[signal] = sigaction(signal, &action, nullptr) == 0;
    });
}

void RemoveRestoringHandlers()
{
    ForEachRestoringSignal([](int signal) {
        if (g_installed[signal])
            sigaction(signal, &g_previousActions[signal], nullptr);
        g_installed[signal] = false;
    });
}

// Turns the given local-mode bits off for the life of the object when the
// stream is a terminal, and puts the saved attributes back afterwards, also
// when a signal ends the program meanwhile.
class TerminalModes {
public:
    TerminalModes(FILE* stream, tcflag_t clear)
        : m_fd(fileno(stream)), m_changed(false)
    {
        if (m_fd < 0 || !isatty(m_fd) || tcgetattr(m_fd, &m_saved) != 0)
            return;
        struct termios changed = m_saved;
        changed.c_lflag &= ~clear;
        InstallRestoringHandlers(m_fd, m_saved);
        m_changed = tcsetattr(m_fd, TCSANOW, &changed) == 0;
        if (!m_changed)
            RemoveRestoringHandlers();
    }
    ~TerminalModes() { Restore(); }
    TerminalModes(const TerminalModes&) = delete;
    TerminalModes& operator=(const TerminalModes&) = delete;

    bool Changed() const { return m_changed; }
    void Restore()
    {
        if (m_changed) {
            tcsetattr(m_fd, TCSANOW, &m_saved);
            RemoveRestoringHandlers();
        }
        m_changed = false;
    }

private:
    int m_fd;
    bool m_changed;
    struct termios m_saved;
};

}  // namespace

int32_t SetUseStandardStreams(int32_t value)
{
    g_useStandardStreams = value;
    return value;
}

FILE* GetTerminalOutput()
{
    if (g_useStandardStreams)
        return stdout;
    if (!g_outputTried) {
        g_outputTried = true;
        g_terminalOutput = fopen("/dev/tty", "w");
    }
    return g_terminalOutput ? g_terminalOutput : stdout;
}

FILE* GetTerminalInput()
{
    if (g_useStandardStreams)
        return stdin;
    if (!g_inputTried) {
        g_inputTried = true;
        g_terminalInput = fopen("/dev/tty", "r");
    }
    return g_terminalInput ? g_terminalInput : stdin;
}

void ReportUnaskedQuestion(const char* reason, const char* question)
{
    // "%1/NoPrompt: the question \"%2\" could not be asked.\n", and "%1\n"
    // for a reason alone.
    const uint32_t kQuestionNotAsked = 0x61050061;
    const uint32_t kReasonAlone = 0x61050046;
    // The console tool's "WARNING": on its output unless /Q, and in its log.
    const int32_t kConsoleWarningTopic = 101;
    std::string asked = question ? question : "";
    while (!asked.empty() && isspace((unsigned char)asked.back()))
        asked.pop_back();
    std::string why = reason ? reason : "";
    if (!why.empty() && why.back() != '\n')
        why += '\n';
    if (!question && why.empty())
        return;
    // The reason is a record's text (its lines kept); the question may be a
    // server's prompt.
    VReportMessageParams message(question ? kQuestionNotAsked : kReasonAlone);
    message.AddTextArgument(question ? why.c_str() : why.substr(0, why.size() - 1).c_str());
    if (question)
        message.AddArgument(asked.c_str());
    ReportMessage(kConsoleWarningTopic, message);
}

int ConsolePrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = WriteFormatted(stdout, format, args);
    va_end(args);
    return n;
}

int ConsoleErrorPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = WriteFormatted(stderr, format, args);
    va_end(args);
    return n;
}

int TerminalPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = WriteFormatted(GetTerminalOutput(), format, args);
    va_end(args);
    return n;
}

bool ConsolePromptLine(const char* prompt, VString* answer, uint32_t flags, char /*mask*/,
                       bool allowEmpty)
{
    bool secret = (flags & kPromptNoEcho) != 0;
    answer->Empty();
    if (secret)
        answer->MakeSecure();
    EndTurnNow();
    FILE* in = GetTerminalInput();
    TerminalModes modes(in, secret ? tcflag_t(ECHO) : tcflag_t(0));
    bool echoOff = secret && modes.Changed();

    bool ended = false;
    char buffer[256];
    do {
        if (prompt)
            TerminalPrintf("%1!s!", prompt);
        errno = 0;
        if (!fgets(buffer, sizeof buffer, in)) {
            // End of input, or a read that failed: no answer can come.
            g_lastReadError = ferror(in) ? (errno != 0 ? errno : EIO) : 0;
            answer->Empty();
            ended = true;
            break;
        }
        size_t length = strlen(buffer);
        if (length > 0 && buffer[length - 1] == '\n') {
            buffer[--length] = '\0';
        } else if (length == sizeof buffer - 1) {
            // Too long: the rest of the line goes unread into nothing.
            int c;
            while ((c = fgetc(in)) != EOF && c != '\n') {
            }
        }
        answer->Empty();
        answer->Append(buffer, int(length));
        explicit_bzero(buffer, sizeof buffer);
    } while (answer->IsEmpty() && !allowEmpty);
    explicit_bzero(buffer, sizeof buffer);

    if (echoOff) {
        modes.Restore();
        TerminalPrintf("\n");
    }
    return !ended;
}

int GetConsolePromptReadError()
{
    return g_lastReadError;
}

bool ConsolePromptsReadTerminal()
{
    return GetTerminalInput() != stdin;
}

int ConsolePromptKey(const char* prompt, const char* validKeys)
{
    FILE* in = GetTerminalInput();
    // Off before the prompt shows: a key typed as soon as it appears is not
    // echoed by the terminal as well as by the prompt.
    // ISIG off too: Ctrl-C is an answer here (cancel), not the end of the
    // program; the other signals still put the modes back.
    TerminalModes modes(in, ECHO | ICANON | ISIG);
    for (;;) {
        TerminalPrintf("\n%1!s!", prompt);
        int c = fgetc(in);
        // A line end is no key: it ends each answer piped in, or is Enter;
        // the question stays as it is.
        while (c == '\n' || c == '\r')
            c = fgetc(in);
        if (c == 3 || c == 27) {
            TerminalPrintf("\n");
            return c;
        }
        // Without line mode the terminal's end-of-input key arrives as Ctrl-D.
        if (c == EOF || c == 4) {
            TerminalPrintf("\n");
            return -1;
        }
        char typed[2] = {char(c), '\0'};
        TerminalPrintf("%1!s!", EscapeControlText(typed).GetString());
        for (const char* k = validKeys; k && *k; ++k) {
            if (std::toupper((unsigned char)*k) == std::toupper(c)) {
                TerminalPrintf("\n");
                return (unsigned char)*k;
            }
        }
    }
}

int ConsolePromptKeyWithText(const char* text, const char* prompt, const char* validKeys)
{
    TerminalPrintf("\n%1!s!", text);
    return ConsolePromptKey(prompt, validKeys);
}

int ConsoleChooseOption(const char* prompt)
{
    size_t length = prompt ? strlen(prompt) : 0;
    if (length < 3)
        return -1;
    std::string keys;
    size_t from = 0;
    for (;;) {
        const char* open = strchr(prompt + from, '[');
        if (!open)
            break;
        size_t at = size_t(open - prompt);
        if (at + 2 >= length || prompt[at + 2] != ']')
            break;
        keys += prompt[at + 1];
        from = at + 3;
        if (from >= length)
            break;
    }
    if (keys.empty())
        return -1;
    int key = ConsolePromptKey(prompt, keys.c_str());
    if (key < 0)
        return -1;
    size_t position = keys.find(char(key));
    return (key == 3 || key == 27 || position == std::string::npos) ? -1 : int(position);
}
