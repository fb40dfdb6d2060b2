// A server's public-key subsystem: responses (version, status, publickey),
// each framed by a 2-byte length, length field of the response included.
// They arrive as channel data of an open session channel, so the packet
// channel reassembles them; the first one is usually the version, which
// decides how later keys are read. The server's CHANNEL_CLOSE ends it.
#include "fuzz_pump.h"
#include "fuzz_support.h"
#include "ssh/channels/publickey_channel.h"
#include "ssh/transport/ssh_packet.h"

namespace {

void DeliverChannelMessage(fuzz::SessionPump* pump, unsigned char type, uint32_t id, const uint8_t* data = nullptr,
                           size_t length = 0)
{
    VUnknownPointer<SSH2::SSHPacket> packet(new SSH2::SSHPacket(int32_t(length) + 32, false));
    packet->PutByte(type);
    packet->PutUInt32(id);
    if (type == SSH2::SSH_MSG_CHANNEL_OPEN_CONFIRMATION)
        for (uint32_t value : {0u, 0x100000u, 0x8000u})
            packet->PutUInt32(value);
    if (type == SSH2::SSH_MSG_CHANNEL_DATA)
        packet->PutStringBytes(data, int32_t(length));
    packet->SetReadPosition(0);
    pump->Deliver(packet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartSshLibrary();
    VUnknownPointer<fuzz::SessionPump> pump(new fuzz::SessionPump);
    VUnknownPointer<SSH2::ConnectionService> service(SSH2::CreateConnectionService(pump));
    pump->SetService(service);
    VUnknownPointer<SSH2::IPublicKeyChannel> channel(SSH2::CreatePublicKeyChannel(pump));
    channel->Open();
    // The channel's first id: the only one in a fresh table.
    const uint32_t id = 0;
    DeliverChannelMessage(pump, SSH2::SSH_MSG_CHANNEL_OPEN_CONFIRMATION, id);
    DeliverChannelMessage(pump, SSH2::SSH_MSG_CHANNEL_SUCCESS, id);
    fuzz::Messages(data, size, [&](const uint8_t* bytes, size_t length) {
        DeliverChannelMessage(pump, SSH2::SSH_MSG_CHANNEL_DATA, id, bytes, length);
    });
    channel->Close();
    DeliverChannelMessage(pump, SSH2::SSH_MSG_CHANNEL_CLOSE, id);
    channel.Reset();
    pump->Shut();
    service.Reset();
    return 0;
}
