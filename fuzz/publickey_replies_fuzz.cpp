// A server's public-key subsystem: responses (version, status, publickey)
// as the packet channel hands them over, each framed here by a 2-byte
// length and delivered whole, length field included. The first one is
// usually the version, which decides how later keys are read.
#include "fuzz_support.h"
#include "ssh/channels/publickey_channel.h"
#include "ssh/transport/ssh_packet.h"
#include "ssh/transport/transport_interfaces.h"

namespace {

// A transport that takes every packet and does nothing.
class NullPump : public VUnknown<SSH2::IPacketPump> {
public:
    void GetLock(ISynchObject** lock) override { *lock = nullptr; }
    void BeginBatch() override {}
    void EndBatch() override {}
    void SendPacket(SSH2::SSHPacket* packet) override { packet->Release(); }
    void Disconnect(uint32_t, IReportMessageParams*, IReportMessageParams*, bool) override {}
    void ProtocolError(SSH2::SSHPacket*) override {}
    SSH2::Service* GetService() override { return nullptr; }
    void SetService(SSH2::Service*) override {}
    void ServiceStopped() override {}
    void StartDelayedCompression() override {}
    const SSH2::SSHBuffer* GetSessionId() override { return nullptr; }
    SSH2::ITransportSink* GetTransportSink() override { return nullptr; }
    SSH2::ITransportConfig* GetConfig() override { return nullptr; }
    IUnknown* GetHostKeyVerifier() override { return nullptr; }
    int GetProtocolVersion() override { return 1; }
    void ClampPacketSize(uint32_t*) override {}
};

}  // namespace

// The harness feeds replies and the close straight to the channel, around
// the channel processor a transport would drive; the processor made for the
// pump keeps its reference to the channel, which only a transport's end
// would release. Leaks found from anywhere else still fail the run.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:SSH2::PublicKeyChannel::PublicKeyChannel\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartSshLibrary();
    NullPump* pump = new NullPump;
    SSH2::PublicKeyChannel* channel = new SSH2::PublicKeyChannel(pump);
    for (size_t at = 0; at + 2 <= size;) {
        size_t length = std::min(size_t(data[at]) << 8 | data[at + 1], size - at - 2);
        at += 2;
        SSH2::SSHPacket* packet = new SSH2::SSHPacket(int32_t(length) + 1, false);
        packet->PutRawBytes(data + at, int32_t(length));
        packet->SetReadPosition(0);
        channel->OnPacket(packet);
        packet->Release();
        at += length;
    }
    // The server's CHANNEL_CLOSE ends what Close (or an error) began.
    channel->Close();
    channel->OnClose(nullptr);
    channel->Release();
    pump->Release();
    return 0;
}
