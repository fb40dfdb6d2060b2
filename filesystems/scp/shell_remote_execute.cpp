#include "filesystems/scp/shell_remote_execute.h"

#include <cstring>

#include "filesystems/remote_file_system.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/istring.h"
#include "ssh/transport/ssh_packet.h"

ShellRemoteExecute::ShellRemoteExecute(SSH2::IPacketPump* transport, IFileSystemCommandSink* provider)
    : RemoteExecuteBase(transport), m_provider(AddRefPointer(provider))
{
    for (unsigned i = 0; provider; i++) {
        VStringI pattern, response;
        Prompt p;
        IUnknown* context = nullptr;
        if (!provider->GetPrompt(i, &pattern, &p.kind, &p.trailingBlanks, &response, &p.secret, &context))
            break;
        p.pattern = pattern;
        p.response = response;
        if (p.secret)
            p.response.MakeSecure();
        p.context = context;
        m_prompts.push_back(std::move(p));
    }
    for (unsigned i = 0; provider; i++) {
        VStringI command;
        if (!provider->GetInitialCommand(i, &command))
            break;
        m_queue.push_back({VUnknownPointer<IRemoteExecuteSink>(), command, nullptr});
    }
    Start();
}

ShellRemoteExecute::~ShellRemoteExecute() = default;

void ShellRemoteExecute::Execute(const char* command, void* context, IRemoteExecuteSink* sink)
{
    bool ended;
    {
        ScopedLock lock(m_lock);
        ended = m_ended;
        if (!ended)
            m_queue.push_back({AddRefPointer(sink), VString(command ? command : ""), context});
    }
    if (ended) {
        // A request nobody will ever answer would hang its caller.
        VReportMessageParams status(kRemoteErrNoChannel);
        if (sink)
            sink->OnComplete(&status, context);
        return;
    }
    SendNext();
}

void ShellRemoteExecute::SendNext()
{
    VString command;
    {
        ScopedLock lock(m_lock);
        if (!m_idle || !m_ready || m_busy || m_queue.empty())
            return;
        m_busy = true;
        m_idle = false;
        Request request = std::move(m_queue.front());
        m_queue.pop_front();
        m_sink = std::move(request.sink);
        m_command = request.command;
        m_context = request.context;
        command = m_command;
    }
    command += '\n';
    SendText(command.GetString(), false);
}

void ShellRemoteExecute::SendText(const char* text, bool secret)
{
    if (!text || !*text)
        return;
    VUnknownPointer<SSH2::IChannelProcessor> processor = TakeProcessor();
    if (!processor)
        return;
    processor->SendData(text, uint32_t(strlen(text)));
    uint32_t id = processor->GetLocalChannelId();
    processor.Reset();
    VString logged(secret ? "********" : text, kStringSecure);
    if (logged.IsEmpty() || logged[logged.GetLength() - 1] != '\n')
        logged += '\n';
    Log(1, "SEND[%1!u!]: %2", id, logged.GetString());
}

void ShellRemoteExecute::LogReceived(const char* text)
{
    Log(1, "RECV[%1!u!]: %2", m_localId, text);
}

bool ShellRemoteExecute::SendPtyRequest()
{
    SSH2::SessionChannel::ModeEncoder encoder = nullptr;
    VUnknownPointer<SSH2::SSHPacket> packet(BuildPtyRequest("vt100", 1024, 256, 0, 0, &encoder));
    if (!packet)
        return false;
    // OpenSSH refuses a pty request without its modes field: send an empty list.
    SSH2::SSHPacket modes(8, false);
    modes.PutByte(0);
    packet->PutPacketAsString(modes);
    VUnknownPointer<SSH2::IChannelProcessor> processor = TakeProcessor();
    if (!processor)
        return false;
    uint32_t id = processor->GetLocalChannelId();
    processor->SendPacket(packet.Detach());
    processor.Reset();
    Log(1, "SEND[%1!u!]: Pty Request (term: %2!hs!, rows: %3!u!, cols: %4!u!)", id, "vt100", 1024u, 256u);
    return true;
}

void ShellRemoteExecute::OnStarted(bool accepted)
{
    RemoteExecuteBase::OnStarted(accepted);
    uint32_t window = 0;
    if (VUnknownPointer<SSH2::IChannelProcessor> processor = TakeProcessor())
        window = processor->GetRemoteWindow();
    if (window)
        OnWindowAdjust();
}

void ShellRemoteExecute::OnWindowAdjust()
{
    {
        ScopedLock lock(m_lock);
        if (m_ended)
            return;
        m_ready = true;
    }
    SendNext();
}

const ShellRemoteExecute::Prompt* ShellRemoteExecute::MatchPrompt(const std::vector<Prompt>& prompts,
                                                                  const VString& line)
{
    if (line.IsEmpty())
        return nullptr;
    for (const Prompt& p : prompts) {
        VString pattern = p.pattern;
        VString text = line;
        int n = pattern.GetLength();
        if (p.trailingBlanks && n > 3 && strcmp(pattern.GetString() + n - 4, "\\s*$") == 0) {
            pattern.SetLength(n - 4);
            text.TrimRight();
        }
        int pl = pattern.GetLength(), tl = text.GetLength();
        if (pl <= tl && memcmp(text.GetString() + tl - pl, pattern.GetString(), size_t(pl)) == 0)
            return &p;
    }
    return nullptr;
}

void ShellRemoteExecute::OnData(const unsigned char* data, uint32_t length, SSH2::SSHPacket*)
{
    SplitLines(data, length);
    const Prompt* match = MatchPrompt(m_prompts, m_partial);
    if (match) {
        VString answer = match->response;
        bool askUser = false;
        if (match->kind == kShellPromptQuestion && match->response.IsEmpty()) {
            VString shown = match->pattern;
            int n = shown.GetLength();
            if (match->trailingBlanks && n > 3 && strcmp(shown.GetString() + n - 4, "\\s*$") == 0)
                shown.SetLength(n - 4);
            VString command;
            {
                ScopedLock lock(m_lock);
                command = m_command;
            }
            if (m_provider && m_provider->DisplayShellPrompt(command.GetString(), shown.GetString(), match->secret,
                                                             match->context, this)) {
                askUser = true;
                answer.Empty();
            } else {
                answer = "\n";
            }
        }
        {
            ScopedLock lock(m_lock);
            m_promptPending = true;
            m_pendingPrompt = m_partial;
            m_partial.Empty();
            if (askUser)
                m_waitingForUser = true;
        }
        if (match->kind == kShellPromptReady) {
            bool finished;
            {
                ScopedLock lock(m_lock);
                m_idle = true;
                finished = m_busy;
                m_busy = false;
            }
            if (finished) {
                VUnknownPointer<IReportMessageParams> error;
                {
                    ScopedLock lock(m_lock);
                    error = m_lastError.Detach();
                }
                CompleteCurrent(error);
            }
            if (!askUser)
                SendNext();
        } else if (!askUser) {
            SendText(answer.GetString(), match->secret);
        }
    }
    ConsumeData(length);
}

void ShellRemoteExecute::OnPromptResponse(bool answered, const char* text, bool secret)
{
    {
        ScopedLock lock(m_lock);
        if (!m_promptPending)
            return;
        m_waitingForUser = false;
    }
    VString line(answered && text ? text : "", kStringSecure);
    line += '\n';
    SendText(line.GetString(), secret);
}

bool ShellRemoteExecute::ProcessLine(VString& line)
{
    bool pending, busy;
    VString prompt, command;
    bool cancel = false;
    {
        ScopedLock lock(m_lock);
        pending = m_promptPending;
        m_promptPending = false;
        prompt = m_pendingPrompt;
        m_pendingPrompt.Empty();
        busy = m_busy;
        command = m_command;
    }
    if (!busy) {
        LogReceived(line.GetString());
        return false;
    }
    if (line == command) {
        // The shell's echo of what we typed.
        VString echoed = prompt;
        echoed += line;
        LogReceived(echoed.GetString());
        return false;
    }
    if (!pending) {
        LogReceived(line.GetString());
        return true;
    }
    if (line.GetLength() > 0 && line[0] == '\b') {
        // A pager erasing its prompt: backspaces, blanks, backspaces.
        LogReceived(prompt.GetString());
        int run = 0;
        while (run < line.GetLength() && line[run] == '\b')
            run++;
        VString erase = line.Left(run);
        VString rest = line.Mid(run);
        int at = rest.Find(erase);
        if (at >= 0)
            rest = rest.Mid(at + run);
        line = rest;
        LogReceived(line.GetString());
    } else {
        VString shown = prompt;
        shown += line;
        LogReceived(shown.GetString());
    }
    {
        ScopedLock lock(m_lock);
        if (m_waitingForUser) {
            m_waitingForUser = false;
            cancel = true;
        }
    }
    if (cancel && m_provider)
        m_provider->CancelShellPrompt();
    return true;
}

void ShellRemoteExecute::EmitLine(VString& line)
{
    if (!ProcessLine(line))
        return;
    if (VUnknownPointer<IRemoteExecuteSink> sink = CurrentSink())
        sink->OnOutputLine(line.GetString());
}

void ShellRemoteExecute::DropQueue()
{
    std::deque<Request> dropped;
    {
        ScopedLock lock(m_lock);
        m_ready = m_idle = m_busy = false;
        dropped.swap(m_queue);
    }
}

void ShellRemoteExecute::OnEnded()
{
    DropQueue();
}

void ShellRemoteExecute::Abort()
{
    DropQueue();
    RemoteExecuteBase::Abort();
}
