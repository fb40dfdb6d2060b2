#include "ssh/forwarding/x11_channel.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdarg>
#include <cstring>

#include "foundation/addresses/address_factory.h"
#include "net/listen_socket.h"
#include "ssh/channels/connection_service.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_interfaces.h"

namespace SSH2 {

namespace {

ISocket* (*g_makeSocket)() = nullptr;

uint16_t Read16(const std::string& bytes, size_t at, bool bigEndian)
{
    uint8_t a = (uint8_t)bytes[at], b = (uint8_t)bytes[at + 1];
    return bigEndian ? (uint16_t)((a << 8) | b) : (uint16_t)((b << 8) | a);
}

void Put16(std::string& out, uint16_t value, bool bigEndian)
{
    char hi = (char)(value >> 8), lo = (char)(value & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
}

size_t Pad(size_t n) { return (4 - n % 4) % 4; }

}  // namespace

// Reports the X server's refusal of a connection (this channel owns itself).
class X11Channel::Owner : public VUnknown<ITcpChannelSink> {
public:
    explicit Owner(IPacketPump* pump) : m_pump(pump) {}
    void OnChannelOpenRequest(ITcpChannel*) override {}
    void OnConnectFailed(ITcpChannel* channel, uint32_t error, VReportMessageParams& report) override
    {
        if (error == 111) {
            report.Reset(0xE1100056);
            report.AddArgument(channel->GetTargetName());
        } else {
            VReportMessageParams why(error, "X11Channel", 427);
            report.Reset(0xE1100055);
            report.AddArgument(channel->GetTargetName());
            report.AddTextArgument(why.GetText());
        }
        if (ITransportSink* sink = m_pump->GetTransportSink())
            sink->OnMessage(&report, 3);
    }
    void OnOpenFailed(ITcpChannel*, uint32_t, const wchar_t*, const char*) override {}

private:
    IPacketPump* m_pump;  // the channel holds it
};

X11Channel::X11Channel(IPacketPump* pump, IChannel* processor, IX11Config* config)
    : TcpChannel(pump, nullptr, processor, "x11"), m_pump(AddRefPointer(pump)), m_config(AddRefPointer(config)), m_bigEndian(true),
      m_passThrough(!config->IsAuthenticationEnforced())
{
    VUnknownPointer<Owner> owner(new Owner(pump));
    SetOwner(owner);
}

X11Channel::~X11Channel() {}

void X11Channel::SetSocketMaker(ISocket* (*maker)()) { g_makeSocket = maker; }

void X11Channel::Log(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogToPump(m_pump, level, format, args);
    va_end(args);
}

void X11Channel::OnChannelOpen(SSHPacket* packet)
{
    auto self = AddRefPointer(this);
    SSHPacketNoThrowGuard guard(*packet);
    VString host;
    uint32_t port = 0;
    // An SSH1 open names its originator only when the server's protocol
    // flags say so, and never its port.
    const bool ssh1 = m_pump->GetProtocolVersion() == 1;
    if (ssh1 ? packet->Remaining() > 0 && !packet->GetString(host) : !packet->GetString(host)) {
        VReportMessageParams status(0xE1100037);
        VReportMessageParams detail;
        m_pump->Disconnect(2, &status, &detail, false);
        return;
    }
    if (!ssh1)
        packet->GetUInt32(port);
    VString displayText = XAuthorityFile::ParseDisplay(m_display);
    SetDestination(m_display.host.GetString(), m_display.port);
    SetEndTexts(displayText, FormatHostPort(host, (uint16_t)port));

    VUnknownPointer<ISocket> socket(g_makeSocket ? g_makeSocket() : NewSelectSocketAsSocket());
    AttachSocket(socket);
    if (m_display.unixSocket) {
        VUnknownPointer<IInternetAddress> address(CreateAddress(AF_UNIX));
        uint32_t status = address && address->SetFromText(m_display.host.GetString()) ? socket->Create(address)
                                                                                      : (uint32_t)ENOENT;
        if (status != 0)
            OnConnect(0, status);
        else
            socket->Connect(0, address);
    } else {
        VUnknownPointer<IInternetAddress> numeric(
            CreateAddressFromNumericHost(m_display.host.GetString(), m_display.port));
        if (numeric) {
            const void* raw = nullptr;
            int length = 0;
            if (numeric->GetRawAddress(&raw, &length))
                m_display.addresses.push_back({numeric->GetFamily(), std::string((const char*)raw, length)});
        }
        m_display.hostNames.push_back(m_display.host.GetString());
        socket->ConnectToHost(0, m_display.host.GetString(), m_display.port, nullptr);
    }
}

std::string X11Channel::BuildFailureReply(bool bigEndian, const char* reason)
{
    size_t length = strlen(reason);
    if (length > 255)
        length = 255;
    std::string reply;
    reply += (char)0;
    reply += (char)length;
    Put16(reply, 11, bigEndian);
    Put16(reply, 0, bigEndian);
    Put16(reply, (uint16_t)((length + 3) / 4), bigEndian);
    reply.append(reason, length);
    reply.append(Pad(length), '\0');
    return reply;
}

void X11Channel::Refuse(uint32_t code)
{
    VReportMessageParams report(code);
    std::string reply = BuildFailureReply(m_bigEndian, report.GetOneLineText());
    VUnknownPointer<IChannel> processor(GetProcessor());
    if (!processor)
        return;
    processor->SendData(reply.data(), (uint32_t)reply.size());
    processor->Close(false);
}

X11Channel::SetupState X11Channel::ParseSetup(const std::string& bytes, Setup& setup)
{
    if (bytes.size() < 12)
        return kSetupIncomplete;
    char order = bytes[0];
    setup.bigEndian = order != 'l';
    uint16_t nameLength = Read16(bytes, 6, setup.bigEndian), dataLength = Read16(bytes, 8, setup.bigEndian);
    if ((order != 'l' && order != 'B') || nameLength > 256 || dataLength > 256)
        return kSetupInvalid;
    size_t nameAt = 12, dataAt = 12 + nameLength + Pad(nameLength);
    size_t total = dataAt + dataLength + Pad(dataLength);
    if (bytes.size() < total)
        return kSetupIncomplete;
    setup.name = bytes.substr(nameAt, nameLength);
    setup.data = bytes.substr(dataAt, dataLength);
    setup.length = total;
    return kSetupComplete;
}

bool X11Channel::CheckSetup(const Setup& setup, std::string& forward)
{
    VString protocol;
    std::string cookie;
    m_config->GetSessionCookie(protocol, cookie);
    if (setup.name != protocol.GetString() || setup.data != cookie) {
        Refuse(0xE11000DB);
        return false;
    }
    std::string block = m_setup.substr(0, setup.length);
    VString path;
    if (m_config->GetAuthorityFilePath(path)) {
        XAuthorityFile file(path);
        uint32_t error = 0;
        XAuthorityFile::XAuthEntry entry;
        if (!file.Read(error)) {
            VReportMessageParams why(error);
            VReportMessageParams line(0xE110009C);
            line.AddArgument(path.GetString());
            line.AddTextArgument(why.GetOneLineText());
            Log(1, "%1!hs!", line.GetOneLineText());
        } else if (!file.FindEntry(m_display, entry)) {
            VReportMessageParams line(0xE110009F);
            line.AddArgument(path.GetString());
            Log(1, "%1!hs!", line.GetOneLineText());
        } else {
            block.assign(1, m_setup[0]);
            block += '\0';
            block.append(m_setup, 2, 4);  // versions, as the client wrote them
            Put16(block, (uint16_t)entry.name.size(), m_bigEndian);
            Put16(block, (uint16_t)entry.data.size(), m_bigEndian);
            block.append(2, '\0');
            block += entry.name;
            block.append(Pad(entry.name.size()), '\0');
            block += entry.data;
            block.append(Pad(entry.data.size()), '\0');
        }
    }
    forward = block + m_setup.substr(setup.length);
    m_setup.clear();
    m_passThrough = true;
    return true;
}

void X11Channel::OnData(const unsigned char* data, uint32_t length, SSHPacket* packet)
{
    if (m_passThrough) {
        TcpChannel::OnData(data, length, packet);
        return;
    }
    m_setup.append((const char*)data, length);
    Setup setup;
    SetupState state = ParseSetup(m_setup, setup);
    if (state == kSetupIncomplete)
        return;
    m_bigEndian = setup.bigEndian;
    if (state == kSetupInvalid) {
        Refuse(0xE110005B);
        m_setup.clear();
        return;
    }
    std::string forward;
    if (!CheckSetup(setup, forward))
        return;
    TcpChannel::OnData((const unsigned char*)forward.data(), (uint32_t)forward.size(), packet);
}

void X11Channel::OnClose(IReportMessageParams* reason) { TcpChannel::OnClose(reason); }

IChannelSink* CreateX11Channel(ITransportSink* sink, IPacketPump* pump, IChannel* channel)
{
    // Only after this side asked for X11 forwarding.
    if (!sink || !WasForwardingRequested(pump, ConnectionService::kRequestedX11))
        return nullptr;
    VUnknownPointer<IPortForwardManagerSource> source;
    if (sink->QueryInterface(IID_IPortForwardManagerSource, source.ReceiveVoid()) != S_OK || !source)
        return nullptr;
    VUnknownPointer<IX11Config> config(source->GetX11Config());
    source.Reset();
    if (!config)
        return nullptr;
    return new X11Channel(pump, channel, config);
}

}  // namespace SSH2
