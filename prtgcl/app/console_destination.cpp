#include "prtgcl/app/console_destination.h"

#include <termios.h>
#include <unistd.h>

#include "foundation/reports/log_event.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/console_prompt.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/runtime/turn_end.h"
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

// What a pass lets wait before it is written anyway.
const size_t kMostWaiting = 32 * 1024;

class VConsoleDestination::TurnWriter : public VUnknown<ITurnEndWriter> {
public:
    explicit TurnWriter(VConsoleDestination* owner) : m_owner(owner) {}
    void Detach() { m_owner = nullptr; }
    void OnTurnEnd() override
    {
        if (m_owner)
            m_owner->Flush();
    }

private:
    VConsoleDestination* m_owner;
};

VConsoleDestination::VConsoleDestination() : VReportMessageDestination(L""), m_turnWriter(new TurnWriter(this)) {}

VConsoleDestination::~VConsoleDestination()
{
    Flush();
    m_turnWriter->Detach();
}

void VConsoleDestination::UseStandardOutput()
{
    // What waits belongs to the stream it was written for.
    Flush();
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
    Queue(true, [this, text](std::string& out) {
        // Carriage return, the text, then the rest of the old line cleared.
        out += '\r';
        out += text ? text : "";
        out += "\x1b[K";
        m_progressShown = true;
    });
}

void VConsoleDestination::ClearProgress()
{
    Queue(false, [this](std::string& out) {
        if (m_progressShown)
            out += "\r\x1b[K";
        m_progressShown = false;
    });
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

void VConsoleDestination::Write(int32_t topic, const char* text)
{
    Queue(topic == m_waitingTopic, [this, text](std::string& out) {
        if (m_progressShown)
            out += "\r\x1b[K";
        m_progressShown = false;
        // Server replies and remote names reach the terminal in these lines: an
        // escape sequence in them is shown, never obeyed.
        AppendEscapedControlText(out, text, true);
    });
}

void VConsoleDestination::Flush()
{
    ScopedLock guard(&m_lock);
    WriteOut(m_pending);
    m_pending.clear();
}

template <typename Make>
void VConsoleDestination::Queue(bool mayWait, Make make)
{
    ScopedLock guard(&m_lock);
    make(m_pending);
    if (mayWait && m_pending.size() < kMostWaiting && WriteAtTurnEnd(m_turnWriter.Get()))
        return;
    // Under the lock: a line written at once still comes after those waiting.
    WriteOut(m_pending);
    m_pending.clear();
}

void VConsoleDestination::WriteOut(const std::string& text)
{
    if (text.empty())
        return;
    if (m_errorTerminal < 0)
        m_errorTerminal = isatty(2) == 1 ? 1 : 0;
    OutputProcessing processing(m_errorTerminal == 1);
    FILE* stream = Stream();
    fwrite(text.data(), 1, text.size(), stream);
    fflush(stream);
}
