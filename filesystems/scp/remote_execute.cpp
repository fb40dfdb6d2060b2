/*
 * Runs one remote command over a session channel and reports its output and outcome to a sink.
 * Standard output is cut into lines and passed on as it arrives, while the tail of standard error
 * is also kept to explain a failure. When the channel closes, the best available error is chosen,
 * the derived class flushes what it still holds, and the sink gets its completion. The lock guards
 * the request fields and is let go before the sink is called.
 */
#include "filesystems/scp/remote_execute.h"

#include "filesystems/remote_file_system.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/istring.h"

#include <algorithm>
#include <string>

namespace {

// The last line of `text` that holds more than blanks, at most 512 bytes.
std::string LastLine(const std::string& text)
{
    // The text "one\r\ntwo \r\n" gives "two": end lands on its last letter, and start on the byte
    // after the previous line end.
    size_t end = text.find_last_not_of("\r\n \t");
    if (end == std::string::npos)
        return std::string();
    size_t start = text.find_last_of("\r\n", end);
    start = start == std::string::npos ? 0 : start + 1;
    return text.substr(start, std::min<size_t>(end + 1 - start, 512));
}

}  // namespace

RemoteExecuteBase::RemoteExecuteBase(SSH2::IPacketPump* transport) : m_transport(AddRefPointer(transport)) {}

RemoteExecuteBase::~RemoteExecuteBase() = default;

void RemoteExecuteBase::SetExitStatus(uint32_t status)
{
    ScopedLock lock(m_lock);
    m_exitStatusPresent = true;
    m_exitStatus = status;
}

void RemoteExecuteBase::SetError(IReportMessageParams* error)
{
    VUnknownPointer<IReportMessageParams> keep = AddRefPointer(error);
    ScopedLock lock(m_lock);
    // The swap leaves the previous error in keep, so it is released after the unlock and not while
    // the lock is held.
    std::swap(m_lastError, keep);
    lock.Unlock();
}

uint32_t RemoteExecuteBase::GetRemoteMaxPayload()
{
    ScopedLock lock(m_lock);
    return m_remoteMaxPayload;
}

VUnknownPointer<SSH2::IChannelProcessor> RemoteExecuteBase::TakeProcessor()
{
    return CopyUnderLock(m_lock, m_processor);
}

VUnknownPointer<IRemoteExecuteSink> RemoteExecuteBase::CurrentSink()
{
    return CopyUnderLock(m_lock, m_sink);
}

void RemoteExecuteBase::CompleteCurrent(IReportMessageParams* status)
{
    VUnknownPointer<IRemoteExecuteSink> sink;
    void* context;
    {
        ScopedLock lock(m_lock);
        // Moving the sink out under the lock makes the completion happen once: after an Abort, the
        // channel's close finds no sink and reports nothing. The call itself runs unlocked,
        // because the sink may call back into this object.
        sink = std::move(m_sink);
        context = m_context;
        m_context = nullptr;
    }
    if (sink)
        sink->OnComplete(status, context);
}

void RemoteExecuteBase::Start()
{
    // The channel's failure may let go of the last outside reference.
    VUnknownPointer<RemoteExecuteBase> self = AddRefPointer(this);
    bool opened = m_transport && SSH2::SessionChannel::Open(m_transport, this, nullptr);
    // The order matches OnChannelClosed: mark the end, let the derived class flush, then complete.
    // Once the sink is taken, no further line could reach it.
    if (!opened) {
        {
            ScopedLock lock(m_lock);
            m_ended = true;
        }
        m_transport.Reset();
        OnEnded();
        VReportMessageParams status(kRemoteErrNoChannel);
        CompleteCurrent(&status);
    }
}

void RemoteExecuteBase::Abort()
{
    VReportMessageParams status(kFsErrAborted);
    CompleteCurrent(&status);
}

void RemoteExecuteBase::OnStarted(bool)
{
    VUnknownPointer<SSH2::IChannelProcessor> processor = TakeProcessor();
    if (!processor)
        return;
    uint32_t payload = processor->GetRemoteMaxPayload();
    processor.Reset();
    ScopedLock lock(m_lock);
    m_remoteMaxPayload = payload;
}

void RemoteExecuteBase::OnExtendedData(uint32_t, const unsigned char* data, uint32_t length, SSH2::SSHPacket*)
{
    VString text((const char*)data, int(length), kStringNormal);
    {
        ScopedLock lock(m_lock);
        m_errorText.append(reinterpret_cast<const char*>(data), length);
        // LastLine needs just the end of the text, so the oldest bytes go first: 4000 bytes
        // followed by 200 more drop the first 104.
        if (m_errorText.size() > 4096)
            m_errorText.erase(0, m_errorText.size() - 4096);
    }
    if (VUnknownPointer<IRemoteExecuteSink> sink = CurrentSink())
        sink->OnErrorOutput(text.GetString());
    ConsumeData(length);
}

void RemoteExecuteBase::SplitLines(const unsigned char* data, uint32_t length)
{
    for (uint32_t i = 0; i < length; i++) {
        char c = char(data[i]);
        bool end = c == '\r' || c == '\n';
        // A line ends at the first CR or LF after other bytes, so "a\r\n\r\nb\n" emits a and b,
        // and the blank line between them disappears. m_lastByte outlives the call, so a CR LF
        // pair split over two blocks still counts as one end.
        if (end && m_lastByte != '\r' && m_lastByte != '\n') {
            VString line = m_partial;
            m_partial.Empty();
            EmitLine(line);
        } else if (!end) {
            m_partial += c;
        }
        m_lastByte = c;
    }
}

void RemoteExecuteBase::OnChannelClosed(SSH2::SessionChannel*, IReportMessageParams* status)
{
    VUnknownPointer<IReportMessageParams> error;
    {
        ScopedLock lock(m_lock);
        m_ended = true;
        // An error given through SetError wins. With a nonzero exit status, the command's own last
        // words come next, or the bare status if it said nothing; the channel's status is the last
        // resort. If none applies, the error stays null, which the sink reads as success.
        if (!m_lastError || m_lastError->GetCode() == 0) {
            std::string said = LastLine(m_errorText);
            if (m_exitStatusPresent && m_exitStatus != 0 && !said.empty()) {
                // What the command said, not its exit status read as a
                // system error ("ls" ends with 1 or 2 for a missing path).
                VReportMessageParams* report = new VReportMessageParams(kFsErrRemoteText);
                report->AddArgument(said.c_str());
                m_lastError = report;
            } else if (m_exitStatusPresent && m_exitStatus != 0)
                m_lastError = new VReportMessageParams(m_exitStatus);
            else if (status && status->GetCode() != 0)
                m_lastError = AddRefPointer(status);
        }
        error = std::move(m_lastError);
    }
    m_transport.Reset();
    OnEnded();
    CompleteCurrent(error);
}

RemoteExecute::RemoteExecute(SSH2::IPacketPump* transport, IRemoteExecuteSink* sink, const char* command,
                             void* context)
    : RemoteExecuteBase(transport)
{
    m_sink = AddRefPointer(sink);
    m_command = command ? command : "";
    m_context = context;
}

bool RemoteExecute::GetCommand(IString* command)
{
    command->AssignNarrow(m_command.GetString(), kStringNormal);
    return true;
}

void RemoteExecute::OnData(const unsigned char* data, uint32_t length, SSH2::SSHPacket*)
{
    SplitLines(data, length);
    ConsumeData(length);
}

void RemoteExecute::EmitLine(VString& line)
{
    if (VUnknownPointer<IRemoteExecuteSink> sink = CurrentSink())
        sink->OnOutputLine(line.GetString());
}

void RemoteExecute::OnEnded()
{
    if (m_partial.IsEmpty())
        return;
    // After the output "a\nb" the b is still held in m_partial, as no line end followed it.
    VString line = m_partial;
    m_partial.Empty();
    EmitLine(line);
}
