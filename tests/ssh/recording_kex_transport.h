// One end's transport for driving a key-exchange method directly: keeps
// what the method sends, how it ends and what it reports back.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fake_packet_pump.h"
#include "ssh/kex/kex_framework.h"

namespace sshtest {

// Stands between a key-exchange method and the test: outgoing packets go to the packet pump base,
// and the callbacks are merely counted or listed. No keys are switched and no host key is checked,
// so the test itself decides what happens next.
class RecordingKexTransport : public FakePacketPump, public SSH2::IKexTransport {
public:
    explicit RecordingKexTransport(bool server) : server(server) {}

    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        // IKexTransport sits on the second base and needs its own pointer; other ids are left to
        // the pump.
        if (iid == SSH2::IID_IKexTransport)
            return AnswerQueryInterface(static_cast<SSH2::IPacketPump*>(this), static_cast<SSH2::IKexTransport*>(this),
                                        out);
        return FakePacketPump::QueryInterface(iid, out);
    }
    int32_t AddRef() override { return FakePacketPump::AddRef(); }
    int32_t Release() override { return FakePacketPump::Release(); }
    void GetLock(ISynchObject** lock) override { FakePacketPump::GetLock(lock); }
    SSH2::ITransportSink* GetTransportSink() override { return nullptr; }

    bool IsServer() override { return server; }
    void SendKexPacket(SSH2::SSHPacket* packet) override { SendPacket(packet); }
    void KexComplete() override { ++kexComplete; }
    void SendNewKeys() override { ++newKeys; }
    void OnHostKeyReceived(SSH2::PublicKey*) override { ++hostKeyChecks; }
    void KexFilterComplete(const char* name, bool include) override { filters.push_back({name, include}); }

    bool server;
    int kexComplete = 0;
    int newKeys = 0;
    int hostKeyChecks = 0;
    // Kept in call order with repeats, as name and include flag.
    std::vector<std::pair<std::string, bool>> filters;
};

// A packet holding `payload` (message type first), read from the type on.
inline SSH2::SSHPacket* PacketOf(const std::string& payload)
{
    // Sized 16 bytes above the payload; the caller owns the returned packet and has to release it.
    SSH2::SSHPacket* packet = new SSH2::SSHPacket((int32_t)payload.size() + 16, false);
    packet->PutRawBytes(payload.data(), (int32_t)payload.size());
    return packet;
}

// Drops its packet reference once HandleMessage returns, whether or not the message was handled.
// The result is the method's own answer.
inline bool Deliver(SSH2::IKexMethod* method, const std::string& payload)
{
    VUnknownPointer<SSH2::SSHPacket> packet(PacketOf(payload));
    bool handled = method->HandleMessage(packet);
    packet.Reset();
    return handled;
}

}  // namespace sshtest
