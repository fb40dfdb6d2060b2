// The faces of an SSH2 channel (RFC 4254): the channel a channel kind talks
// through, the processor the connection service drives, the sink every
// channel kind implements, and the length-framed packet channel that SFTP
// and the public-key subsystem ride on.
#pragma once

#include <cstdint>

#include "foundation/reports/report_message.h"
#include "foundation/base/unknown.h"

class IString;

namespace SSH2 {

class IChannelSink;
class IPacketPump;
class ITransportSink;
class SSHPacket;

// Channel message numbers.
enum : unsigned char {
    SSH_MSG_GLOBAL_REQUEST = 80,
    SSH_MSG_REQUEST_SUCCESS = 81,
    SSH_MSG_REQUEST_FAILURE = 82,
    SSH_MSG_CHANNEL_OPEN = 90,
    SSH_MSG_CHANNEL_OPEN_CONFIRMATION = 91,
    SSH_MSG_CHANNEL_OPEN_FAILURE = 92,
    SSH_MSG_CHANNEL_WINDOW_ADJUST = 93,
    SSH_MSG_CHANNEL_DATA = 94,
    SSH_MSG_CHANNEL_EXTENDED_DATA = 95,
    SSH_MSG_CHANNEL_EOF = 96,
    SSH_MSG_CHANNEL_CLOSE = 97,
    SSH_MSG_CHANNEL_REQUEST = 98,
    SSH_MSG_CHANNEL_SUCCESS = 99,
    SSH_MSG_CHANNEL_FAILURE = 100,
};

// Room for the transport header, message number, recipient channel and
// data length in front of data sent in place as CHANNEL_DATA.
const int32_t kChannelDataHeader = 14;
// Spare bytes after such data: the transport's padding goes there without
// moving the packet.
const int32_t kChannelDataSealRoom = 64;

// What a channel kind calls. Packets returned by Open and NewDataPacket
// carry one reference for the caller, which SendPacket takes over.
class IChannel : public IUnknown {
public:
    virtual bool IsOpen() = 0;
    virtual void Close(bool release) = 0;
    // 100-ns units since 1601.
    virtual uint64_t GetOpenTime() = 0;
    virtual uint64_t GetBytesSent() = 0;
    virtual uint64_t GetBytesReceived() = 0;
    // Returns the bytes accepted; retry the rest after OnWindowAdjust.
    virtual uint32_t SendData(const void* data, uint32_t length) = 0;
    // Type 0 sends plain data.
    virtual uint32_t SendExtendedData(uint32_t type, const void* data, uint32_t length) = 0;
    virtual bool IsClosing() = 0;
    virtual void ConsumeRemoteWindow(uint32_t n) = 0;
    virtual void AcknowledgeData(uint32_t n) = 0;
    virtual uint32_t GetLocalWindow() = 0;
    virtual uint32_t GetRemoteWindow() = 0;
    virtual uint32_t GetLocalMaxPayload() = 0;
    virtual uint32_t GetRemoteMaxPayload() = 0;
    virtual uint32_t GetLocalChannelId() = 0;
    virtual uint32_t GetRemoteChannelId() = 0;
    // The CHANNEL_OPEN packet, unsent, for the caller to complete.
    virtual SSHPacket* Open(const char* type, uint32_t window, uint32_t maxPacket) = 0;
    // Cuts `length` to the window and packet limits; null when nothing fits.
    // The caller appends the data as a string and sends it.
    virtual SSHPacket* NewDataPacket(uint32_t& length, bool extended, uint32_t type) = 0;
    // The same cut and window, for data already in `packet` after
    // kChannelDataHeader free bytes: writes the CHANNEL_DATA header there;
    // the caller ends the packet after `length` data bytes and sends it.
    // False when nothing fits or the channel cannot (the caller copies).
    virtual bool BeginDataInPlace(SSHPacket* packet, uint32_t& length) = 0;
    virtual void SendOpenConfirmation(uint32_t window, uint32_t maxPacket) = 0;
    virtual void SendOpenFailure(uint32_t reason, IReportMessageParams* text) = 0;
    virtual void SendEof() = 0;
    virtual void AdjustWindow(uint32_t n) = 0;
    virtual void SendFailure(bool wantReply) = 0;
    virtual void SendSuccess(bool wantReply) = 0;
    // Takes the caller's reference.
    virtual void SendPacket(SSHPacket* packet) = 0;
    virtual void SetSink(IChannelSink* sink) = 0;
    // No reference added.
    virtual IChannelSink* GetSink() = 0;
};

// What the connection service drives.
class IChannelProcessor : public IChannel {
public:
    // True for message numbers 90 to 100.
    virtual bool ProcessMessage(SSHPacket* packet) = 0;
    virtual void OnTransportClosed(IReportMessageParams* reason) = 0;
};

// Every channel kind. Called outside the processor's lock.
class IChannelSink : public IUnknown {
public:
    virtual void OnWindowAdjust() = 0;
    // The bytes point into `packet`.
    virtual void OnData(const unsigned char* data, uint32_t length, SSHPacket* packet) = 0;
    virtual void OnExtendedData(uint32_t type, const unsigned char* data, uint32_t length,
                                SSHPacket* packet) = 0;
    virtual void OnEof() = 0;
    // The peer's open; read position at the type-specific data.
    virtual void OnChannelOpen(SSHPacket* packet) = 0;
    virtual void OnOpenConfirmation() = 0;
    virtual void OnOpenFailure(uint32_t code, const wchar_t* description, const char* language) = 0;
    // Code 0: the peer closed.
    virtual void OnClose(IReportMessageParams* reason) = 0;
    // Read position after want-reply.
    virtual void OnRequest(const char* name, bool wantReply, SSHPacket* packet) = 0;
    virtual void OnRequestFailure() = 0;
    virtual void OnRequestSuccess() = 0;
    virtual const char* GetDisplayName() = 0;
    virtual const char* GetTargetName() = 0;
    virtual void GetChannelType(IString* type) = 0;
};

// Optional per queued packet; a packet's owner offers it by interface query
// (IID_IQueueProgress).
class IQueueProgress : public IUnknown {
public:
    // Asked when the packet reaches the front of the queue; false drops it.
    virtual bool ShouldSend() = 0;
    // The packet's last byte went to the transport.
    virtual void OnSent() = 0;
};

// The packet face of a packet channel's user, found by interface query on
// the user (IID_IPacketChannelSink).
class IPacketChannelSink : public IUnknown {
public:
    // One whole packet, length field included, read position at the length
    // field. Take a reference to keep it.
    virtual void OnPacket(SSHPacket* packet) = 0;

    // A user may take the bulk of a packet straight into memory of its own,
    // which saves copying it into the packet first. It sees the first
    // GetSpanHeadLength() bytes of every longer packet (0: never) and names
    // where the `*length` bytes that follow them go, holding `*keeper` on
    // the memory until the packet is whole; null keeps them in the packet.
    virtual uint32_t GetSpanHeadLength() { return 0; }
    virtual unsigned char* GetSpanTarget(const unsigned char* head, uint32_t total, uint32_t* length,
                                         IUnknown** keeper)
    {
        (void)head;
        (void)total;
        (void)length;
        (void)keeper;
        return nullptr;
    }
    // A packet whose span went to the target: the packet holds the head and
    // what followed the span, `span` the span's bytes.
    virtual void OnSpanPacket(SSHPacket* packet, const unsigned char* span, uint32_t length)
    {
        (void)span;
        (void)length;
        OnPacket(packet);
    }
    // After the first packet, one announcing `length` bytes, 16 MiB or
    // more: nothing more is read from the channel.
    virtual void OnPacketTooLong(uint32_t length) { (void)length; }
};

// Length-prefixed packets (uint32 big-endian length, then the bytes) over
// a channel.
class IPacketChannel : public IChannel {
public:
    // The packet starts with a 4-byte slot that is filled with its length.
    // One whose read position is kChannelDataHeader starts there instead,
    // and can go out without a copy (see BeginDataInPlace).
    virtual void QueuePacket(SSHPacket* packet, IQueueProgress* progress) = 0;
    virtual void NoteConsumed(uint32_t n) = 0;
    // Streamed delivery is not offered: always 0.
    virtual uint32_t SetStreamHeaderSize(uint32_t n) = 0;
    virtual int32_t GetQueuedBytes() = 0;
};

extern const IID IID_IPacketChannelSink;
extern const IID IID_IQueueProgress;

// Replies to global requests.
class IGlobalResponseSink : public IUnknown {
public:
    virtual void OnSuccess(SSHPacket* packet, uint32_t context) = 0;
    // `packet` is null when the connection ended first.
    virtual void OnFailure(SSHPacket* packet, uint32_t context) = 0;
};

// Builds the channel for a peer's CHANNEL_OPEN: sets itself as the
// processor's sink and returns it with a reference, or null to refuse.
typedef IChannelSink* (*ChannelFactory)(ITransportSink* sink, IPacketPump* pump, IChannel* channel);

class IConnectionService : public IUnknown {
public:
    // Pass a requester exactly when the request wants a reply. Takes the
    // caller's reference to the packet.
    virtual void SendGlobalRequest(SSHPacket* packet, IGlobalResponseSink* requester, uint32_t context) = 0;
    virtual void RegisterChannelType(const char* type, ChannelFactory factory) = 0;
};

extern const IID IID_IUnsupportedChannelSink;

// Offered by an owner's transport sink that wants to hear about refused
// channel types (asked of the sink by IID_IUnsupportedChannelSink).
class IUnsupportedChannelSink {
public:
    virtual ~IUnsupportedChannelSink() {}
    virtual void OnUnsupportedChannel(const char* type) = 0;
};

// The SSH2 processor, or the SSH1 one on a protocol-1 transport. With one
// reference for the caller; null when the transport runs no connection
// service.
IChannelProcessor* CreateChannelProcessor(IPacketPump* pump);

// With one reference for the caller. Null processor: a new one.
IPacketChannel* CreatePacketChannel(IPacketPump* pump, IChannelProcessor* processor);

}  // namespace SSH2
