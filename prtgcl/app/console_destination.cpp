#include "prtgcl/app/console_destination.h"

#include <termios.h>
#include <unistd.h>

#include "foundation/reports/log_event.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/console_prompt.h"
#include "foundation/text/control_text.h"

namespace {

// Keeps output post-processing on the terminal of standard error while a
// line is written (a prompt may have switched it off), and puts the saved
// attributes back afterwards.
class OutputProcessing {
public:
    explicit OutputProcessing(bool terminal)
    {
        if (!terminal || tcgetattr(2, &m_saved) != 0)
            return;
        struct termios changed = m_saved;
        changed.c_oflag |= OPOST;
        m_set = tcsetattr(2, TCSADRAIN, &changed) == 0;
    }
    ~OutputProcessing()
    {
        if (m_set)
            tcsetattr(2, TCSADRAIN, &m_saved);
    }
    OutputProcessing(const OutputProcessing&) = delete;
    OutputProcessing& operator=(const OutputProcessing&) = delete;

private:
    struct termios m_saved;
    bool m_set = false;
};

}  // namespace

VConsoleDestination::VConsoleDestination() : VReportMessageDestination(L"") {}

VConsoleDestination::~VConsoleDestination() = default;

void VConsoleDestination::UseStandardOutput()
{
    m_standardOutput = true;
    m_terminal = -1;
}

bool VConsoleDestination::ShowsProgress() const
{
    if (!m_progressEnabled)
        return false;
    if (m_terminal < 0)
        m_terminal = isatty(fileno(Stream())) == 1 ? 1 : 0;
    return m_terminal == 1;
}

void VConsoleDestination::ShowProgress(const char* text)
{
    if (!ShowsProgress())
        return;
    // Carriage return, the text, then the rest of the old line cleared.
    WriteRaw("\r" + std::string(text ? text : "") + "\x1b[K");
    m_progressShown = true;
}

void VConsoleDestination::ClearProgress()
{
    if (!m_progressShown)
        return;
    m_progressShown = false;
    WriteRaw("\r\x1b[K");
}

void VConsoleDestination::Report(IReportMessageParams* message)
{
    if (message != nullptr && HasTopic(message->GetTopic()))
        Write(message->GetTopic(), message->GetText());
}

void VConsoleDestination::ReportEvent(ILogEvent* event)
{
    if (event == nullptr || !HasTopic(event->GetTopic()))
        return;
    VUnknownPointer<IReportMessageParams> message(event->GetMessage());
    if (message == nullptr)
        return;
    Write(event->GetTopic(), message->GetText());
}

void VConsoleDestination::Write(int32_t /*topic*/, const char* text)
{
    ClearProgress();
    // Server replies and remote names reach the terminal in these lines: an
    // escape sequence in them is shown, never obeyed.
    WriteRaw(EscapeControlText(text, true).GetString());
}

void VConsoleDestination::WriteRaw(const std::string& text)
{
    if (m_errorTerminal < 0)
        m_errorTerminal = isatty(2) == 1 ? 1 : 0;
    OutputProcessing processing(m_errorTerminal == 1);
    FILE* stream = Stream();
    fputs(text.c_str(), stream);
    fflush(stream);
}
