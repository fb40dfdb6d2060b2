// A stream of length-prefixed packets over one channel: queued packets are
// cut into channel data as the peer's window allows, received data is
// reassembled into whole packets for the user, and consumed data is
// acknowledged a third of the window at a time.
#pragma once

#include <cstdint>
#include <thread>

#include "foundation/runtime/critical_section.h"
#include "foundation/text/string_array.h"
#include "ssh/channels/channel_interfaces.h"

namespace SSH2 {

namespace Interface {
class PacketChannel : public IPacketChannel, public IChannelSink {};
}  // namespace Interface

class PacketChannel : public VUnknown<Interface::PacketChannel> {
public:
    PacketChannel(IPacketPump* pump, IChannelProcessor* processor);
    ~PacketChannel() override;
    PacketChannel(const PacketChannel&) = delete;
    PacketChannel& operator=(const PacketChannel&) = delete;

    // IChannel
    bool IsOpen() override;
    void Close(bool release) override;
    uint64_t GetOpenTime() override;
    uint64_t GetBytesSent() override;
    uint64_t GetBytesReceived() override;
    uint32_t SendData(const void*, uint32_t) override { return 0; }
    uint32_t SendExtendedData(uint32_t type, const void* data, uint32_t length) override;
    bool IsClosing() override;
    void ConsumeRemoteWindow(uint32_t n) override;
    void AcknowledgeData(uint32_t n) override;
    uint32_t GetLocalWindow() override;
    uint32_t GetRemoteWindow() override;
    uint32_t GetLocalMaxPayload() override;
    uint32_t GetRemoteMaxPayload() override;
    uint32_t GetLocalChannelId() override;
    uint32_t GetRemoteChannelId() override;
    SSHPacket* Open(const char* type, uint32_t window, uint32_t maxPacket) override;
    SSHPacket* NewDataPacket(uint32_t& length, bool extended, uint32_t type) override;
    bool BeginDataInPlace(SSHPacket* packet, uint32_t& length) override;
    void SendOpenConfirmation(uint32_t window, uint32_t maxPacket) override;
    void SendOpenFailure(uint32_t reason, IReportMessageParams* text) override;
    void SendEof() override;
    void AdjustWindow(uint32_t n) override;
    void SendFailure(bool wantReply) override;
    void SendSuccess(bool wantReply) override;
    void SendPacket(SSHPacket* packet) override;
    void SetSink(IChannelSink* sink) override;
    IChannelSink* GetSink() override;

    // IPacketChannel
    void QueuePacket(SSHPacket* packet, IQueueProgress* progress) override;
    void NoteConsumed(uint32_t n) override;
    uint32_t SetStreamHeaderSize(uint32_t) override { return 0; }
    int32_t GetQueuedBytes() override;

    // IChannelSink (of the processor underneath)
    void OnWindowAdjust() override;
    void OnData(const unsigned char* data, uint32_t length, SSHPacket* packet) override;
    void OnExtendedData(uint32_t type, const unsigned char* data, uint32_t length, SSHPacket* packet) override;
    void OnEof() override;
    void OnChannelOpen(SSHPacket* packet) override;
    void OnOpenConfirmation() override;
    void OnOpenFailure(uint32_t code, const wchar_t* description, const char* language) override;
    void OnClose(IReportMessageParams* reason) override;
    void OnRequest(const char* name, bool wantReply, SSHPacket* packet) override;
    void OnRequestFailure() override;
    void OnRequestSuccess() override;
    const char* GetDisplayName() override;
    const char* GetTargetName() override;
    void GetChannelType(IString* type) override;

private:
    struct Queued {
        VUnknownPointer<SSHPacket> packet;
        VUnknownPointer<IQueueProgress> progress;
    };
    // The bulk of the packet being received, going to the user's memory.
    struct Span {
        bool active = false;
        unsigned char* target = nullptr;   // null: the bytes are dropped
        VUnknownPointer<IUnknown> keeper;
        uint32_t length = 0;
        uint32_t done = 0;
        uint32_t trailer = 0;   // bytes of the packet after the span
    };

    class TurnFlush;
    void Flush();
    // Small packets queued in one pass of the thread's loop go out together
    // at its end, as few channel data messages as the window allows.
    bool FlushAtTurnEnd();
    void OnTurnEnd();
    // Appends the small packets queued behind the current one to it.
    void GatherBehindCurrent();
    VUnknownPointer<IChannelProcessor> TakeProcessor();
    VUnknownPointer<IChannelSink> TakeUser();
    void StartReceivePacket();
    // Takes bytes of the packet being received, under the lock; sets
    // `askSpan` when its head is in and the user may take its span.
    uint32_t ReceiveBytes(const unsigned char* data, uint32_t length, bool& askSpan);
    void AskForSpan(IPacketChannelSink* user);

    // Declared in the order they must go in reverse: the processor before
    // the pump and the lock.
    VUnknownPointer<VCriticalSection> m_lock;
    VUnknownPointer<IPacketPump> m_pump;
    VUnknownPointer<IChannelProcessor> m_processor;
    VUnknownPointer<IChannelSink> m_user;
    VUnknownPointer<IPacketChannelSink> m_packetUser;
    VUnknownPointer<SSHPacket> m_receive;
    VUnknownPointer<SSHPacket> m_spareReceive;
    Span m_span;
    uint32_t m_spanHead;   // the user's span head length, 0 for none
    VList<Queued> m_queue;
    VUnknownPointer<SSHPacket> m_current;
    VUnknownPointer<IQueueProgress> m_currentProgress;
    int32_t m_queuedBytes;
    uint32_t m_adjustThreshold;
    uint32_t m_owed;
    bool m_eofReceived;
    // The thread whose pass end flushes the small packets queued; none when
    // no flush is held. Another thread's packets wait for its own pass.
    std::thread::id m_flushOwedOn;
    bool m_deciding;  // a flush is asking a packet's progress whether to send it
    // Before the first packet, bytes that cannot start one are skipped (text
    // a login script printed); after it, a length of 16 MiB or more is a
    // packet too long, gathered here and reported once.
    bool m_framed;
    bool m_tooLong;
    uint32_t m_longHave;
    unsigned char m_longHead[4];
};

}  // namespace SSH2
