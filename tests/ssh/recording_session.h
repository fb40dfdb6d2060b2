// A session channel and its owner for tests: the channel keeps what the
// remote side writes, sends scripted input as the window allows, and the
// owner says which requests to make and records how the session ended.
#pragma once

#include <string>
#include <vector>

#include "foundation/containers/buffer.h"
#include "foundation/text/istring.h"
#include "ssh/channels/session_channel.h"
#include "ssh/transport/ssh_packet.h"

namespace sshtest {

class SessionOwner : public VUnknown<SSH2::ISessionControl> {
public:
    void SetExitStatus(uint32_t status) override { exitStatuses.push_back(status); }
    bool WantsPty() override { return pty; }
    bool WantsX11() override { return x11; }
    bool WantsAgentForwarding() override { return agent; }
    bool GetSubsystem(IString* name) override
    {
        if (subsystem.empty())
            return false;
        name->AssignNarrow(subsystem.c_str(), 0);
        return true;
    }
    bool GetCommand(IString* text) override
    {
        if (command.empty())
            return false;
        text->AssignNarrow(command.c_str(), 0);
        return true;
    }
    void GetX11AuthData(IString* protocol, IBuffer* cookie) override
    {
        protocol->AssignNarrow("MIT-MAGIC-COOKIE-1", 0);
        if (!x11Cookie.empty())
            cookie->Append(x11Cookie.data(), (uint32_t)x11Cookie.size(), 0);
    }
    // Held as the real owners hold it, to read when the channel ends.
    void SetError(IReportMessageParams* error) override
    {
        errors.push_back(error->GetCode());
        lastError = AddRefPointer(error);
    }
    void ShowMessage(IReportMessageParams*, int) override {}
    void OnChannelClosed(SSH2::SessionChannel*, IReportMessageParams* reason) override
    {
        closed = true;
        closeCode = reason ? reason->GetCode() : 0;
        closeText = reason && reason->GetCode() ? reason->GetText() : "";
    }

    bool pty = false, x11 = false, agent = false;
    std::string subsystem, command, x11Cookie;
    std::vector<uint32_t> exitStatuses;
    std::vector<uint32_t> errors;
    VUnknownPointer<IReportMessageParams> lastError;
    bool closed = false;
    uint32_t closeCode = 0;
    std::string closeText;
};

class RecordingSession : public VUnknown<SSH2::SessionChannel> {
public:
    void OnWindowAdjust() override { SendMore(); }
    void OnData(const unsigned char* data, uint32_t n, SSH2::SSHPacket*) override
    {
        output.append((const char*)data, n);
        ConsumeData(n);
    }
    void OnExtendedData(uint32_t, const unsigned char* data, uint32_t n, SSH2::SSHPacket*) override
    {
        errors.append((const char*)data, n);
        ConsumeData(n);
    }
    bool SendPtyRequest() override
    {
        SSH2::SessionChannel::ModeEncoder encode = nullptr;
        SSH2::SSHPacket* packet = BuildPtyRequest("xterm", rows, columns, 0, 0, &encode);
        if (!packet)
            return false;
        SSH2::SSHPacket modes(64, false);
        encode(&modes, 53, 0);  // ECHO off
        modes.PutByte(0);
        packet->PutPacketAsString(modes);
        GetChannelProcessor()->SendPacket(packet);
        return true;
    }
    void OnStarted(bool accepted) override
    {
        started.push_back(accepted);
        if (resizeRows)
            SetWindowSize(resizeRows, resizeColumns, 0, 0);
        SendMore();
    }

    // Sends what the window allows of the input, then EOF once all is out.
    void SendMore()
    {
        SSH2::IChannelProcessor* processor = GetChannelProcessor();
        if (!processor || started.empty())
            return;
        while (inputSent < input.size()) {
            uint32_t chunk = (uint32_t)std::min<size_t>(input.size() - inputSent, 0x10000);
            uint32_t n = processor->SendData(input.data() + inputSent, chunk);
            if (n == 0)
                break;
            inputSent += n;
        }
        if (eofAfterInput && inputSent == input.size() && !eofSent) {
            eofSent = true;
            processor->SendEof();
        }
    }

    uint32_t rows = 24, columns = 80;
    // A size change once the shell runs, when set.
    uint32_t resizeRows = 0, resizeColumns = 0;
    std::string output, errors, input;
    size_t inputSent = 0;
    bool eofAfterInput = false, eofSent = false;
    std::vector<bool> started;
};

}  // namespace sshtest
