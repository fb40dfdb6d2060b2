// The engine's SFTP and SCP connections above a server the fuzzer plays
// after the login: the session's SSH2 transport is a stand-in that runs the
// connection service on a pump, so the SFTP channel and its file system
// (or the SCP file system's exec channels) are opened as the engine opens
// them, then connection_dialogue.h asks what a site is asked. The first
// byte picks options (bit 0 SCP instead of SFTP); the rest is messages
// (fuzz::Messages), each an SSH message to the connection service, except
// that one starting with 0 is CHANNEL_DATA of its other bytes to the
// newest channel, and the one byte 0xFE is the connection's timer going off
// (the server watch's look, or the idle time-out).
#include "config/model/session_config.h"
#include "config/model/test_protocols.h"
#include "connection_dialogue.h"
#include "engine/engine_test_app.h"
#include "engine/session/session.h"
#include "engine/sftp/sftp_connection.h"
#include "engine/sftp/sshcm_transport.h"
#include "fuzz_pump.h"
#include "fuzz_support.h"
#include "played_transport.h"
#include "protocols/sftp/sftp_config.h"
#include "ssh/channels/connection_service.h"
#include "ssh/channels/channel_interfaces.h"

namespace {

using fuzz::PlayedTransport;

// The newest transport the session made.
VUnknownPointer<PlayedTransport>& Newest()
{
    static VUnknownPointer<PlayedTransport>* newest = new VUnknownPointer<PlayedTransport>;
    return *newest;
}

SSH2::ITransport* MakeTransport()
{
    Newest() = VUnknownPointer<PlayedTransport>(new PlayedTransport);
    return AddRefPointer(Newest().Get()).Detach();
}

IConnectConfig* NewSftp(VProfileKey* key, ConnectConfigOwner* owner)
{
    return new SFTPConfig(key, owner);
}

twtest::EngineAppScope& Runtime()
{
    static twtest::EngineAppScope* scope = [] {
        fuzz::StartTransportRuntime();
        auto* made = new twtest::EngineAppScope;
        twtest::RegisterFileClientSshProtocols(NewSftp);
        RegisterSftpConnections();
        SetSshTransportMaker(MakeTransport);
        made->Global().SetFlag("Auto Save Options", false);
        made->Global().SetRetryAttempts(0);
        made->App().transportSetup = [](SSH2::ITransport*, IConnectConfig*, int32_t, SSH2::IAuthenticatorUI**) {
            return true;
        };
        return made;
    }();
    return *scope;
}

// One message to the connection service; data for the newest channel when
// it starts with 0.
void Deliver(PlayedTransport& transport, const uint8_t* bytes, size_t length)
{
    fuzz::SessionPump& pump = *transport.pump;
    if (length > 0 && bytes[0] == 0) {
        VUnknownPointer<SSH2::ConnectionService> service(SSH2::GetConnectionService(&pump));
        VUnknownPointer<SSH2::SSHPacket> packet(new SSH2::SSHPacket(int32_t(length) + 16, false));
        packet->PutByte(SSH2::SSH_MSG_CHANNEL_DATA);
        uint32_t newest = 0;
        for (uint32_t id = 0; service && id < 64; id++)
            if (service->HasChannel(id))
                newest = id;
        packet->PutUInt32(newest);
        packet->PutStringBytes(bytes + 1, int32_t(length - 1));
        packet->SetReadPosition(0);
        pump.Deliver(packet);
    } else {
        pump.Deliver(bytes, length);
    }
    if (pump.disconnected)
        transport.Close(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Runtime();
    const bool scp = data[0] & 1;
    VUnknownPointer<SessionConfig> config(new SessionConfig);
    config->SetTransferProtocolName(scp ? "SCP" : "SFTP");
    auto* sftp = static_cast<SFTPConfig*>(config->GetTransferConnectConfig());
    sftp->SetHostName("sftp.example");
    sftp->SetUserName("user", true);
    VUnknownPointer<Session> session(new Session(config, 1));
    VReportMessageParams errors;
    if (!session->CreateConnectionManager(&errors))
        abort();

    std::vector<std::pair<const uint8_t*, size_t>> messages;
    fuzz::Messages(data + 1, size - 1, [&](const uint8_t* bytes, size_t length) { messages.push_back({bytes, length}); });
    size_t next = 0;
    VUnknownPointer<SFTPConnection> connection(new SFTPConnection(scp ? SFTPConnection::kScp : SFTPConnection::kSftp));
    fuzz::ConnectionDialogue d([&] {
        VUnknownPointer<PlayedTransport> transport = Newest();
        if (next >= messages.size() || !transport || !transport->IsConnected())
            return false;
        const auto& message = messages[next++];
        if (message.second == 1 && message.first[0] == 0xFE)
            connection->OnTimer(0);
        else
            Deliver(*transport, message.first, message.second);
        return true;
    });
    d.Run(*connection, session);
    session.Reset();
    d.Settle();
    Newest().Reset();
    return 0;
}
