/*
 * Turns keystrokes into sftp commands and engine output into terminal bytes. Write and HandleKey
 * drive a line editor; a finished line goes into m_typeAhead, from which it either answers the
 * oldest waiting prompt or is parsed and handed to the sink. m_ready says whether a typed command
 * may start: it falls before Execute and rises again in ReadyForCommand, so typed lines run one at
 * a time. TAB takes a separate path, sending a flagged command that is answered through Expand,
 * while m_completing mutes messages.
 */
#include "halyard/sftp/sftp_tab_terminal.h"

#include "foundation/text/message_format.h"
#include "foundation/text/wildcard.h"

namespace {

const uint32_t kMsgInvalid = 0xE1110017;

std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return std::string();
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::string Format(const char* format, va_list* args)
{
    char* out = nullptr;
    unsigned n = FormatMessageFromString(0, format, &out, args);
    std::string text(out ? out : "", n);
    // The buffer came from the formatter and is ours to free once copied.
    delete[] out;
    return text;
}

// Wildcard characters and the backslash get a backslash before them.
std::string Escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '?' || c == '*' || c == '[' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

SftpTabTerminal::SftpTabTerminal(std::function<void(const std::string&)> output, std::function<void(bool)> holdKeyboard)
    : m_output(std::move(output)), m_holdKeyboard(std::move(holdKeyboard)), m_completing(false), m_ready(false)
{
}

SftpTabTerminal::~SftpTabTerminal() {}

uint32_t SftpTabTerminal::QueryInterface(const IID& iid, void** out)
{
    return AnswerQueryInterface(this, iid == IID_IUserInterfaceExpand ? static_cast<IUserInterfaceExpand*>(this) : nullptr,
                                out);
}

void SftpTabTerminal::Emit(const std::string& text)
{
    // A CR goes before a line feed that has none, so "a\nb" leaves as "a\r\nb" and an existing CR
    // LF stays as it is. Only this text is looked at: a line feed that opens it gets a CR whatever
    // the previous call ended with.
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    if (!out.empty() && m_output)
        m_output(out);
}

void SftpTabTerminal::PrintV(const char* format, va_list* args) { Emit(Format(format, args)); }

void SftpTabTerminal::PrintUnlessCompletingV(const char* format, va_list* args)
{
    if (!m_completing)
        Emit(Format(format, args));
}

void SftpTabTerminal::PrintMessage(IReportMessageParams* message)
{
    if (!m_completing && message)
        Emit(message->GetText());
}

void SftpTabTerminal::PrintStatus(IReportMessageParams* message)
{
    // Takes over the caller's reference without adding one, so the message is released even when a
    // completion mutes it.
    VUnknownPointer<IReportMessageParams> held(message);
    PrintMessage(held);
}

int SftpTabTerminal::Write(const char* data, int length)
{
    // Only a TAB that arrives alone asks for completion; one inside a longer chunk goes to the
    // editor. During a completion, or before a sink is set, a lone TAB is swallowed.
    if (length == 1 && data[0] == '\t') {
        if (!m_completing && m_sink)
            StartCompletion();
        return length;
    }
    bool prompting = !m_prompts.empty();
    m_editor.SetEcho(prompting ? m_prompts.front().echo : true);
    m_editor.SetHistoryEnabled(!prompting);
    std::string echo;
    bool completed = m_editor.ProcessInput(data, length, echo);
    // While a command runs the keys are edited but not shown; ReadyForCommand shows them after the
    // next prompt.
    if (m_ready || prompting)
        Emit(echo);
    if (completed) {
        m_typeAhead.push_back(m_editor.GetCompletedText());
        m_editor.Reset();
        if (!m_prompts.empty()) {
            // Request and line both leave their queues before OnAnswer runs: if the sink prompts
            // again from there, a new visible prompt would otherwise be answered by this same
            // line.
            PromptRequest request = std::move(m_prompts.front());
            m_prompts.pop_front();
            std::string answer = std::move(m_typeAhead.front());
            m_typeAhead.pop_front();
            request.sink->OnAnswer(VString(answer.c_str(), kStringSecure), request.cookie);
            // The answer may be a password, so the local copy is overwritten before its memory is
            // given back.
            std::fill(answer.begin(), answer.end(), '\0');
        } else {
            RunNextCommand();
        }
    }
    if (m_editor.IsEndOfInput()) {
        m_editor.Reset();
        m_typeAhead.push_back("exit");
        // While a command runs the exit waits: the engine asks for it when done.
        if (m_ready && (!m_engine || !m_engine->IsBusy()))
            ReadyForCommand();
    } else if (m_editor.IsInterrupted()) {
        Emit("^C\r\n");
        m_editor.Reset();
        if (m_engine) {
            // The local reference keeps the engine alive should m_engine be replaced during
            // Cancel.
            VUnknownPointer<SftpEngine> engine = m_engine;
            engine->Cancel(true);
        }
    }
    return length;
}

bool SftpTabTerminal::HandleKey(int key, bool modified, int repeat)
{
    bool prompting = !m_prompts.empty();
    // Recall would put an old command into an answer, so plain Up and Down count as used and do
    // nothing; with a modifier they are reported as unused.
    if (prompting && (key == Halyard::LineEditor::kUp || key == Halyard::LineEditor::kDown))
        return !modified;
    m_editor.SetEcho(prompting ? m_prompts.front().echo : true);
    m_editor.SetHistoryEnabled(!prompting);
    std::string echo;
    if (!m_editor.HandleKey(key, modified, repeat, echo))
        return false;
    if (m_ready || prompting)
        Emit(echo);
    return true;
}

void SftpTabTerminal::StartCompletion()
{
    // Set before Execute so that messages raised by the completion stay off the screen.
    // m_completion owns the command until Expand takes it, because the sink gets a bare pointer
    // that may still be in use after Execute returns.
    m_completing = true;
    m_completion.reset(new SftpCommand);
    SftpEngine::ParseCommandLine(VString(m_editor.GetCurrentLine().c_str()), *m_completion, true);
    m_completion->flags |= kCmdFlagCompletion;
    if (m_holdKeyboard)
        m_holdKeyboard(true);
    VUnknownPointer<IUserInterfaceSink> sink = m_sink;
    sink->Execute(m_completion.get());
}

// Takes the oldest queued line; false, when busy or without a line, tells ReadyForCommand to print
// the prompt itself.
bool SftpTabTerminal::RunNextCommand()
{
    if (!m_ready || m_typeAhead.empty())
        return false;
    std::string line = Trim(m_typeAhead.front());
    m_typeAhead.pop_front();
    if (SftpEngine::ParseCommandLine(VString(line.c_str()), m_record, true)) {
        if (m_sink) {
            // Lowered before Execute: if the command finishes inside that call and ReadyForCommand
            // raises the flag there, lowering it afterwards would block the next line.
            m_ready = false;
            VUnknownPointer<IUserInterfaceSink> sink = m_sink;
            sink->Execute(&m_record);
        }
    } else if (m_completing) {
        m_completing = false;
    } else {
        VReportMessageParams message(kMsgInvalid);
        PrintMessage(&message);
        // Goes on with the next queued line by way of ReadyForCommand, which calls back here. Each
        // round removes one line, so the recursion ends when the queue is empty.
        ReadyForCommand();
    }
    return true;
}

void SftpTabTerminal::ReadyForCommand()
{
    if (!m_typeAhead.empty()) {
        // What was typed while the last command ran is shown now.
        Emit("sftp> " + m_typeAhead.front() + "\r\n");
    }
    m_ready = true;
    // A line begun while the command ran was not shown: it follows the prompt.
    if (!RunNextCommand())
        Emit("sftp> " + m_editor.GetRedraw());
}

void SftpTabTerminal::Prompt(IUserInterfacePromptSink* sink, const char* text, bool echo, uint32_t cookie)
{
    Emit(text);
    // A visible prompt takes a line typed ahead and is answered before this call returns, so the
    // sink must be prepared for OnAnswer by then.
    if (echo && !m_typeAhead.empty()) {
        std::string answer = std::move(m_typeAhead.front());
        m_typeAhead.pop_front();
        sink->OnAnswer(VString(answer.c_str()), cookie);
        return;
    }
    if (!echo) {
        // Text typed ahead never answers a hidden prompt.
        for (std::string& line : m_typeAhead)
            std::fill(line.begin(), line.end(), '\0');
        m_typeAhead.clear();
    }
    m_prompts.push_back({echo, AddRefPointer(sink), cookie});
}

void SftpTabTerminal::Expand(SftpCommand*, int kind, const VString& text, bool)
{
    if (m_holdKeyboard)
        m_holdKeyboard(false);
    m_completing = false;
    std::string line = m_editor.GetCurrentLine();
    // Held until return, so the command outlives this function even if the caller passed that same
    // object in.
    std::unique_ptr<SftpCommand> done = std::move(m_completion);
    if (kind == kExpandNone)
        return;
    if (kind == kExpandAmbiguous) {
        Emit("sftp> " + line);
        return;
    }
    if (line.empty())
        return;
    SftpCommand parsed;
    SftpEngine::ParseCommandLine(VString(line.c_str()), parsed, false);
    // A default path counts in paths though it was not typed, so it is taken off.
    size_t arguments = parsed.paths.size() - ((parsed.flags & kCmdFlagDefaultPath) ? 1 : 0);
    if (arguments == 0) {
        if (line.back() != ' ')
            line += ' ';
    } else {
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        // Replaces the part already typed: with "get rep" and the answer "report.txt", three
        // characters are cut, leaving "get ", and a unique match makes it "get report.txt ". A
        // length beyond the line empties it.
        size_t cut = std::string(parsed.paths[arguments - 1].GetString()).size();
        line.resize(line.size() > cut ? line.size() - cut : 0);
    }
    std::string completion = Escape(text.GetString());
    bool blank = completion.find(' ') != std::string::npos;
    // No blank after a folder's "/": TAB goes on inside it (a name typed
    // after its closing quote joins the quoted part).
    bool folder = !completion.empty() && completion.back() == '/';
    // A name with a blank is quoted. A unique match closes the quote, as in "my file"; a common
    // beginning leaves it open so that typing can go on.
    if (blank)
        line += '"';
    line += completion;
    if (kind == kExpandUnique)
        line += blank ? "\"" : folder ? "" : " ";
    std::string erase;
    m_editor.ProcessInput("\x18", 1, erase);
    if (kind == kExpandUnique)
        Emit(erase);
    else
        Emit("sftp> ");
    // Fed through the normal input path so that the editor holds the new line and its echo shows
    // it; the old line had to leave the editor first.
    Write(line.data(), int(line.size()));
}
