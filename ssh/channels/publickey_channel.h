// The client of the public-key subsystem (RFC 4819): lists, adds and
// removes the public keys a server accepts, over a packet channel on a
// session channel. The maker's subsystem name is asked first, then the
// standard "publickey"; keys and statuses are reported one by one.
#pragma once

#include <cstdint>

#include "foundation/reports/report_message.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/text/vstring.h"
#include "ssh/channels/channel_interfaces.h"

namespace SSH2 {

class PublicKey;

class IPublicKeyChannelSink : public IUnknown {
public:
    // The version handshake is done: requests may be sent.
    virtual void OnReady() = 0;
    // The channel or the subsystem could not be started.
    virtual void OnStartFailed(IReportMessageParams* error) = 0;
    // Anything later, with the protocol error when there was one.
    virtual void OnClosed(IReportMessageParams* error) = 0;
    // From the subsystem's error stream, cleaned of control characters.
    virtual void OnServerText(const char* text) = 0;
    virtual void OnStatus(uint32_t code, const wchar_t* description, const char* language) = 0;
    virtual void OnUnsupportedKey(const char* algorithm, const wchar_t* comment) = 0;
    // The key is the channel's; copy it to keep it.
    virtual void OnKey(PublicKey* key) = 0;
};

class IPublicKeyChannel : public IUnknown {
public:
    virtual void SetSink(IPublicKeyChannelSink* sink) = 0;
    virtual void Open() = 0;
    // False, with nothing sent, for a null key or one that cannot be
    // packed (no blob): no status will answer it.
    virtual bool Add(PublicKey* key) = 0;
    virtual bool Remove(PublicKey* key) = 0;
    virtual void List() = 0;
    virtual void Close() = 0;
};

namespace Interface {
class PublicKeyChannel : public IChannelSink, public IPacketChannelSink, public IPublicKeyChannel {};
}  // namespace Interface

class PublicKeyChannel : public VUnknown<Interface::PublicKeyChannel> {
public:
    explicit PublicKeyChannel(IPacketPump* pump);
    ~PublicKeyChannel() override;
    PublicKeyChannel(const PublicKeyChannel&) = delete;
    PublicKeyChannel& operator=(const PublicKeyChannel&) = delete;

    uint32_t QueryInterface(const IID& iid, void** out) override;

    // IChannelSink
    void OnWindowAdjust() override {}
    void OnData(const unsigned char*, uint32_t, SSHPacket*) override {}
    void OnExtendedData(uint32_t type, const unsigned char* data, uint32_t length, SSHPacket* packet) override;
    void OnEof() override;
    void OnChannelOpen(SSHPacket*) override {}
    void OnOpenConfirmation() override;
    void OnOpenFailure(uint32_t code, const wchar_t* description, const char* language) override;
    void OnClose(IReportMessageParams* reason) override;
    void OnRequest(const char* name, bool wantReply, SSHPacket* packet) override;
    void OnRequestFailure() override;
    void OnRequestSuccess() override;
    const char* GetDisplayName() override { return "publickey assistant"; }
    const char* GetTargetName() override { return "publickey assistant"; }
    void GetChannelType(IString* type) override;

    // IPublicKeyChannel
    void SetSink(IPublicKeyChannelSink* sink) override;
    void Open() override;
    bool Add(PublicKey* key) override;
    bool Remove(PublicKey* key) override;
    void List() override;
    void Close() override;

    // IPacketChannelSink
    void OnPacket(SSHPacket* packet) override;

    uint32_t GetVersion();

private:
    void RequestSubsystem();
    // Reads one response; false with `inner` set on a protocol error.
    bool ReadResponse(SSHPacket& packet, VReportMessageParams& inner);
    void ProtocolError(const VReportMessageParams& inner);
    void Queue(SSHPacket* request);
    void Log(const char* format, ...);
    IPublicKeyChannelSink* TakeSink();
    IPacketChannel* TakeChannel();

    VUnknownPointer<IPacketPump> m_pump;
    VUnknownPointer<ISynchObject> m_lock;
    VUnknownPointer<IPacketChannel> m_channel;
    VUnknownPointer<IPublicKeyChannelSink> m_sink;
    uint32_t m_version;
    VString m_subsystem;
    VReportMessageParams m_error;
    bool m_closing;
};

// With one reference for the caller.
IPublicKeyChannel* CreatePublicKeyChannel(IPacketPump* pump);

// The text of a server status: codes 1 to 6 set `message`; others (0 is
// success) leave it unchanged.
void PublicKeyStatusMessage(uint32_t code, const wchar_t* description, VReportMessageParams& message);

// The public key of a key file for upload (owned by the caller), or null
// with `message` set.
PublicKey* LoadPublicKeyFile(const char* fileName, bool rawKey, VReportMessageParams& message);

}  // namespace SSH2
