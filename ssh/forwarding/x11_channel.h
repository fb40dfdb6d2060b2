// An "x11" channel the server opens for each X client on its proxy display:
// joined to the local X display named by DISPLAY. The X client's connection
// setup must present the session cookie, which is then replaced by the
// real one from the X authority file before the setup reaches the server.
#pragma once

#include <string>

#include "ssh/forwarding/tcp_channel.h"
#include "ssh/forwarding/x_authority_file.h"

namespace SSH2 {

class X11Channel : public TcpChannel {
public:
    X11Channel(IPacketPump* pump, IChannel* processor, IX11Config* config);
    ~X11Channel() override;

    void OnChannelOpen(SSHPacket* packet) override;
    void OnData(const unsigned char* data, uint32_t length, SSHPacket* packet) override;
    void OnClose(IReportMessageParams* reason) override;

    // The connection-setup failure reply, in the client's byte order; the
    // reason is cut to what its length byte holds.
    static std::string BuildFailureReply(bool bigEndian, const char* reason);

    // The header and authorization of an X client's connection setup.
    struct Setup {
        bool bigEndian = true;
        std::string name;   // authorization protocol
        std::string data;   // its cookie
        size_t length = 0;  // of the whole setup block
    };
    enum SetupState { kSetupIncomplete, kSetupInvalid, kSetupComplete };
    // Reads the setup at the start of `bytes`; invalid for a byte order
    // other than 'l' or 'B' or an authorization field over 256 bytes.
    static SetupState ParseSetup(const std::string& bytes, Setup& setup);

    // Makes the socket to the local display (a new reference); null gives
    // the real one. For a harness that plays the display.
    static void SetSocketMaker(ISocket* (*maker)());

private:
    class Owner;

    // False with the reply sent and the channel closed.
    bool CheckSetup(const Setup& setup, std::string& forward);
    void Refuse(uint32_t code);
    void Log(int level, const char* format, ...);

    VUnknownPointer<IPacketPump> m_pump;
    VUnknownPointer<IX11Config> m_config;
    XDisplay m_display;
    std::string m_setup;
    bool m_bigEndian;
    bool m_passThrough;
};

}  // namespace SSH2
