// An X11 channel the server opens for an X client, joined to a scripted
// local display. The input is messages (fuzz::Messages): the first is the
// X authority file, the rest each a kind byte and its bytes: 0 an SSH
// message to the connection service, 1 channel data for the X11 channel
// (the X client's connection setup and what follows), 2 bytes from the
// local display, 3 the end of the display's stream, 4 a further open of an
// X11 channel.
#include <cstdlib>
#include <string>

#include "foundation/runtime/dispatcher.h"
#include "fuzz_pump.h"
#include "fuzz_support.h"
#include "net/scripted_socket.h"
#include "ssh/channels/channel_interfaces.h"
#include "ssh/channels/connection_service.h"
#include "ssh/forwarding/x11_channel.h"

namespace {

// The sixteen characters matter, as MIT-MAGIC-COOKIE-1 data is 16 bytes; the terminating NUL is
// not copied into the std::string.
const char kCookie[] = "0123456789abcdef";

void RunDeferred() { DispatchDeferredProcedures(GetDeferredProcedureDispatcher()); }

class X11Config : public VUnknown<SSH2::IX11Config> {
public:
    bool IsAuthenticationEnforced() override { return true; }
    void GetSessionCookie(VString& protocol, std::string& data) override
    {
        protocol = "MIT-MAGIC-COOKIE-1";
        data = kCookie;
    }
    bool GetAuthorityFilePath(VString& path) override
    {
        path = authority.c_str();
        // An empty first message leaves the path empty, and false then reports that there is no
        // authority file.
        return !authority.empty();
    }
    std::string authority;
};

X11Config* g_config = nullptr;   // this run's, for the factory
// Points at a local of the current run and is null between runs, like g_config.
VUnknownPointer<nettest::ScriptedSocket>* g_display = nullptr;

// Keeps one reference in the run's `display` and hands the other to the caller through Detach. A
// later call replaces the kept socket, so the display's bytes go to the one made last.
ISocket* MakeDisplaySocket()
{
    VUnknownPointer<nettest::ScriptedSocket> socket(new nettest::ScriptedSocket);
    socket->peerAddress = "127.0.0.1";
    *g_display = socket;
    return socket.Detach();
}

SSH2::IChannelSink* MakeX11(SSH2::ITransportSink*, SSH2::IPacketPump* pump, SSH2::IChannel* channel)
{
    return g_config ? new SSH2::X11Channel(pump, channel, g_config) : nullptr;
}

// Builds the open message field by field: type, channel type, sender's channel, window (1 MiB),
// largest packet, then originator address and port. Sender 3 gives port 40003. The read position
// goes back to 0 so that the service reads from the type byte.
void OpenX11(fuzz::SessionPump& pump, uint32_t sender)
{
    VUnknownPointer<SSH2::SSHPacket> packet(new SSH2::SSHPacket(64, false));
    packet->PutByte(SSH2::SSH_MSG_CHANNEL_OPEN);
    packet->PutString("x11");
    packet->PutUInt32(sender);
    packet->PutUInt32(1 << 20);
    packet->PutUInt32(32768);
    packet->PutString("127.0.0.1");
    packet->PutUInt32(40000 + sender);
    packet->SetReadPosition(0);
    pump.Deliver(packet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartTransportRuntime();
    static bool once = [] {
        setenv("DISPLAY", "127.0.0.1:0", 1);
        SSH2::X11Channel::SetSocketMaker(MakeDisplaySocket);
        return true;
    }();
    (void)once;
    VUnknownPointer<fuzz::SessionPump> pump(new fuzz::SessionPump);
    VUnknownPointer<SSH2::ConnectionService> service(SSH2::CreateConnectionService(pump));
    pump->SetService(service);
    // Must come before the first OpenX11, which needs the factory to be known.
    service->RegisterChannelType("x11", MakeX11);
    VUnknownPointer<X11Config> config(new X11Config);
    VUnknownPointer<nettest::ScriptedSocket> display;
    g_config = config;
    g_display = &display;

    bool first = true;
    uint32_t opens = 0;
    fuzz::Messages(data, size, [&](const uint8_t* bytes, size_t length) {
        if (first) {
            first = false;
            if (length > 0)
                config->authority = fuzz::WriteScratchFile("Xauthority", bytes, length);
            // Opened only after the authority path is set, so the channel can find the file from
            // its start.
            OpenX11(*pump, opens++);
            RunDeferred();
            return;
        }
        // An empty message has no kind byte, and `length - 1` below would wrap around.
        if (length == 0 || pump->disconnected)
            return;
        const std::string rest(reinterpret_cast<const char*>(bytes + 1), length - 1);
        switch (bytes[0]) {
        case 0: pump->Deliver(bytes + 1, length - 1); break;
        case 1: {
            uint32_t newest = 0;
            // Picks the highest open id: with 0 and 2 open, data goes to 2. With none open it
            // stays 0 and the message names a channel that does not exist.
            for (uint32_t id = 0; id < 64; id++)
                if (service->HasChannel(id))
                    newest = id;
            VUnknownPointer<SSH2::SSHPacket> packet(new SSH2::SSHPacket(int32_t(length) + 16, false));
            packet->PutByte(SSH2::SSH_MSG_CHANNEL_DATA);
            packet->PutUInt32(newest);
            packet->PutStringBytes(bytes + 1, int32_t(length - 1));
            packet->SetReadPosition(0);
            pump->Deliver(packet);
            break;
        }
        case 2:
        case 3:
            if (display)
                display->Feed(bytes[0] == 2 ? rest : std::string());
            break;
        case 4:
            // The count includes the first open, which leaves at most seven more.
            if (opens < 8)
                OpenX11(*pump, opens++);
            break;
        default: break;
        }
        RunDeferred();
    });
    pump->Shut();
    RunDeferred();
    // The test still holds a reference to the socket, so its sink is cleared before the channel's
    // objects go away.
    if (display)
        display->SetSink(nullptr);
    display.Reset();
    // The globals are cleared before the locals they point to are destroyed; from here MakeX11
    // returns null.
    g_config = nullptr;
    g_display = nullptr;
    RunDeferred();
    return 0;
}
