#include "halyard/streams/telnet_stream.h"

#include <algorithm>

#include "foundation/runtime/scoped_lock.h"
#include "protocols/telnet/telnet_config.h"

namespace Halyard {

namespace {

VUnknownPointer<TelnetConfig> TelnetConfigOf(ITermSession* owner)
{
    VUnknownPointer<IConnectConfig> config;
    VUnknownPointer<TelnetConfig> telnet;
    void* found = nullptr;
    if (owner && owner->GetProtocolConfig(config.Receive()) && config &&
        config->QueryInterface(IID_TelnetConfig, &found) == S_OK)
        telnet = static_cast<TelnetConfig*>(found);
    return telnet;
}

TelnetNegotiator::Settings SettingsFor(ITermSession* owner)
{
    TelnetNegotiator::Settings settings;
    if (owner)
        settings.terminalType = owner->GetTerminalType().GetString();
    if (VUnknownPointer<TelnetConfig> config = TelnetConfigOf(owner)) {
        settings.windowSize = config->GetFlag(TelnetConfig::kEnableNaws);
        settings.willLocalFlow = config->GetFlag(TelnetConfig::kWillLflow);
        settings.bareCr = config->GetFlag(TelnetConfig::kServerRequiresBareCr);
    }
    return settings;
}

}  // namespace

TelnetStream::TelnetStream(ITermSession* owner)
    : SocketStream(owner, kTelnetReadSize),
      m_negotiator(this, SettingsFor(owner)),
      m_sendSgaAtConnect(false),
      m_forceCharMode(false),
      m_name("Telnet")
{
    if (owner) {
        owner->SetLocalFlowControl(false);
        m_negotiator.SetWindowSize(owner->GetRows(), owner->GetColumns());
    }
    if (VUnknownPointer<TelnetConfig> config = GetTelnetConfig()) {
        m_sendSgaAtConnect = config->GetPort() == 23 ? config->GetFlag(TelnetConfig::kSendSga)
                                                     : config->GetFlag(TelnetConfig::kSendSgaAll);
        m_forceCharMode = config->GetFlag(TelnetConfig::kForceCharMode);
    }
}

VUnknownPointer<TelnetConfig> TelnetStream::GetTelnetConfig()
{
    return TelnetConfigOf(Owner());
}

const char* TelnetStream::GetProtocolName()
{
    ScopedLock guard(&m_lock);
    return m_name.c_str();
}

void TelnetStream::OnConnected()
{
    PostEncryptionState(false);
    VString peer;
    uint16_t port = 0;
    bool named = GetRemoteAddress(peer, port);
    std::string replies;
    {
        ScopedLock guard(&m_lock);
        if (named)
            m_name = std::string("Telnet: ") + peer.GetString();
        if (m_sendSgaAtConnect) {
            m_negotiator.SendOpeningRequests();
            replies.swap(m_negotiator.Replies());
        }
    }
    WriteBytes(replies);
}

std::string TelnetStream::Encode(const uint8_t* data, int length)
{
    ScopedLock guard(&m_lock);
    return m_negotiator.Escape(data, size_t(length));
}

int TelnetStream::Write(const uint8_t* data, int length)
{
    if (!IsConnected() || !GetTelnetConfig())
        return 0;
    bool records;
    {
        ScopedLock guard(&m_lock);
        records = m_negotiator.EndOfRecordMode();
    }
    // A record goes whole, with its one end mark: a cut one would reach the
    // host as two records.
    int n = records ? length : std::min(length, SendRoom());
    std::string bytes = Encode(data, n);
    if (records)
        bytes += Command(Telnet::kEor);
    WriteBytes(bytes);
    return n;
}

int TelnetStream::Send(const uint8_t* data, int length)
{
    if (!IsConnected() || !GetTelnetConfig())
        return 0;
    int n = std::min(length, SendRoom());
    bool lineMode;
    bool echo;
    {
        ScopedLock guard(&m_lock);
        lineMode = m_negotiator.LocalLineMode();
        echo = m_negotiator.LocalEcho();
    }
    if (!lineMode || m_forceCharMode || (Owner() && Owner()->IsBusyPasting()))
        WriteBytes(Encode(data, n));
    else
        EditLine(data, n, echo);
    return n;
}

void TelnetStream::SetWindowSize(int rows, int columns)
{
    std::string replies;
    {
        ScopedLock guard(&m_lock);
        m_negotiator.SendWindowSize(rows, columns);
        replies.swap(m_negotiator.Replies());
    }
    WriteBytes(replies);
}

void TelnetStream::SendSynch()
{
    WriteBytes(std::string(1, char(Telnet::kIac)));
    WriteUrgent(std::string(1, char(Telnet::kDm)));
}

void TelnetStream::SetBinaryMode(bool on)
{
    std::string request = on ? std::string{char(Telnet::kIac), char(Telnet::kWill), char(Telnet::kBinary),
                                           char(Telnet::kIac), char(Telnet::kDo), char(Telnet::kBinary)}
                             : std::string{char(Telnet::kIac), char(Telnet::kWont), char(Telnet::kBinary),
                                           char(Telnet::kIac), char(Telnet::kDont), char(Telnet::kBinary)};
    WriteBytes(request);
}

void TelnetStream::OnReceived(IBuffer* buffer)
{
    {
        ScopedLock guard(&m_lock);
        m_input.append(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetDataLength());
    }
    RunReceiveLoop();
}

void TelnetStream::MoveReceivedBlocks()
{
    SocketStream::MoveReceivedBlocks();
    RunReceiveLoop();
}

void TelnetStream::RunReceiveLoop()
{
    std::string replies;
    bool parked;
    {
        // Blocks are queued under the lock, so the two threads that run
        // this loop cannot hand them over out of order.
        ScopedLock guard(&m_lock);
        const uint8_t* data = reinterpret_cast<const uint8_t*>(m_input.data());
        size_t position = 0;
        int last = 0;
        bool recordEnded = false;
        auto recordFull = [&] {
            return m_negotiator.EndOfRecordMode() && m_accumulator.size() >= size_t(kRecordBound);
        };
        while (!IsReceiveQueueFull() && !recordFull() && position < m_input.size()) {
            size_t used = 0;
            last = m_negotiator.Step(data + position, m_input.size() - position, &used);
            if (last < 0)
                break;
            position += used;
            if (last > 0) {
                m_accumulator.append(m_input, position, size_t(last));
                position += size_t(last);
            }
            recordEnded = m_negotiator.TakeRecordEnded();
            if (recordEnded && m_negotiator.EndOfRecordMode())
                m_accumulator += Command(Telnet::kEor);
        }
        m_input.erase(0, position);
        if (!m_accumulator.empty() && (!m_negotiator.EndOfRecordMode() || recordEnded)) {
            VUnknownPointer<IBuffer> block(new VBasicBuffer(m_accumulator.data(), uint32_t(m_accumulator.size())));
            QueueReceivedData(block->GetData(), block->GetDataLength(), block);
            m_accumulator.clear();
        }
        replies.swap(m_negotiator.Replies());
        parked = last >= 0 && (!m_input.empty() || recordFull());
    }
    WriteBytes(replies);
    if (!parked)
        ReadMore();
}

size_t TelnetStream::PendingRecordBytes()
{
    ScopedLock guard(&m_lock);
    return m_accumulator.size();
}

int TelnetStream::OnNotice(int code, int flag, intptr_t data)
{
    if (code != kNoticeLocalFlow)
        return SocketStream::OnNotice(code, flag, data);
    if (Owner())
        Owner()->SetLocalFlowControl(flag != 0);
    return 0;
}

}  // namespace Halyard
