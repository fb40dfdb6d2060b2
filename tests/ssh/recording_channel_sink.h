// A channel sink that writes down every event, for channel tests; it can
// close its channel when the peer closes, as real channel kinds do.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/text/istring.h"
#include "foundation/text/utf8_strings.h"
#include "ssh/channels/channel_interfaces.h"
#include "ssh/transport/ssh_packet.h"

namespace sshtest {

// Writes the callbacks into one events list in order of arrival, so a test can compare whole
// sequences, while payloads go to separate members. OnPacket is the exception: it fills packets
// and adds no event.
class RecordingChannelSink : public VUnknown<SSH2::IChannelSink>, public SSH2::IPacketChannelSink {
public:
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        // The packet interface is a second base with its own address inside the object, hence the
        // explicit cast. For other ids p is null and the channel sink pointer is what
        // AnswerQueryInterface has to work with.
        void* p = iid == SSH2::IID_IPacketChannelSink ? static_cast<SSH2::IPacketChannelSink*>(this) : nullptr;
        return AnswerQueryInterface(static_cast<SSH2::IChannelSink*>(this), p, out);
    }
    // Both bases declare AddRef and Release. Sending them to the one VUnknown count keeps the
    // object's lifetime the same whichever interface a caller holds.
    int32_t AddRef() override { return VUnknown<SSH2::IChannelSink>::AddRef(); }
    int32_t Release() override { return VUnknown<SSH2::IChannelSink>::Release(); }

    void OnWindowAdjust() override { events.push_back("window"); }
    void OnData(const unsigned char* d, uint32_t n, SSH2::SSHPacket*) override
    {
        data.append((const char*)d, n);
        events.push_back("data");
    }
    void OnExtendedData(uint32_t type, const unsigned char* d, uint32_t n, SSH2::SSHPacket*) override
    {
        // Extended data of different types runs together in one string; only the event, such as
        // "extended 1", tells them apart.
        extended.append((const char*)d, n);
        events.push_back("extended " + std::to_string(type));
    }
    void OnEof() override { events.push_back("eof"); }
    void OnChannelOpen(SSH2::SSHPacket*) override { events.push_back("open"); }
    void OnOpenConfirmation() override { events.push_back("confirmed"); }
    void OnOpenFailure(uint32_t code, const wchar_t* description, const char* language) override
    {
        failureCode = code;
        // wcslen and the string assignment below need non-null description and language.
        VString d = UnicodeToUtf8(description, wcslen(description));
        failureText = d.GetString();
        failureLanguage = language;
        events.push_back("failure");
    }
    void OnClose(IReportMessageParams* reason) override
    {
        closeCode = reason ? reason->GetCode() : 0;
        events.push_back("close");
        // The event is recorded before Close is called, so whatever Close triggers is listed after
        // "close". onClose runs last and sees the finished state.
        if (closeOnClose && channel)
            channel->Close(false);
        if (onClose)
            onClose();
    }
    void OnRequest(const char* name, bool wantReply, SSH2::SSHPacket*) override
    {
        events.push_back(std::string("request ") + name + (wantReply ? " reply" : ""));
    }
    void OnRequestFailure() override { events.push_back("request-failure"); }
    void OnRequestSuccess() override { events.push_back("request-success"); }
    const char* GetDisplayName() override { return "Recorder"; }
    const char* GetTargetName() override { return "target"; }
    void GetChannelType(IString* type) override { type->AssignNarrow("session", 0); }

    // IPacketChannelSink
    void OnPacket(SSH2::SSHPacket* packet) override
    {
        packets.emplace_back((const char*)packet->GetReadPointer(), packet->GetRemaining());
    }

    std::vector<std::string> events;
    std::vector<std::string> packets;
    std::string data, extended;
    uint32_t failureCode = 0;
    std::string failureText, failureLanguage;
    // Differs from the 0 stored for a close without a reason, so a test can tell that from no
    // close at all.
    uint32_t closeCode = 0xFFFFFFFF;
    bool closeOnClose = false;
    std::function<void()> onClose;   // after the close is recorded
    // Must be set for closeOnClose to act, and must stay valid until OnClose has run.
    SSH2::IChannel* channel = nullptr;  // not referenced
};

}  // namespace sshtest
