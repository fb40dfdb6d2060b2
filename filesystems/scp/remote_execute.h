// Running a text command on the server over an SSH2 session channel: one
// command per channel in an "exec" request (RemoteExecute), and the shared
// machinery of the interactive-shell executor (ShellRemoteExecute). Standard
// output arrives as lines, standard error as blocks, and the request ends
// with the command's status.
#pragma once

#include <string>

#include <cstdint>

#include "foundation/base/unknown.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/vstring.h"
#include "ssh/channels/session_channel.h"
#include "ssh/transport/transport_interfaces.h"

class IRemoteExecuteSink : public IUnknown {
public:
    // Null status (or code 0): success. `context` is the caller's.
    virtual void OnComplete(IReportMessageParams* status, void* context) = 0;
    // One line of standard output without its line end.
    virtual void OnOutputLine(const char* line) = 0;
    // One block of standard error as received.
    virtual void OnErrorOutput(const char* text) = 0;
};

// Status codes of the executors.
const uint32_t kRemoteErrNoChannel = 0xE10C0004;   // the network name is no longer available

namespace Interface {
class RemoteExecuteBase : public SSH2::ISessionControl, public SSH2::SessionChannel {};
}  // namespace Interface

class RemoteExecuteBase : public VUnknown<Interface::RemoteExecuteBase> {
public:
    explicit RemoteExecuteBase(SSH2::IPacketPump* transport);
    ~RemoteExecuteBase() override;

    // ISessionControl
    void SetExitStatus(uint32_t status) override;
    bool WantsX11() override { return false; }
    bool WantsAgentForwarding() override { return false; }
    bool GetSubsystem(IString*) override { return false; }
    void GetX11AuthData(IString*, IBuffer*) override {}
    void SetError(IReportMessageParams* error) override;
    void ShowMessage(IReportMessageParams*, int) override {}
    void OnChannelClosed(SSH2::SessionChannel* channel, IReportMessageParams* status) override;

    // Channel events
    void OnExtendedData(uint32_t type, const unsigned char* data, uint32_t length, SSH2::SSHPacket* packet) override;
    void OnStarted(bool accepted) override;

    // Opens the channel. Without a connection the current request completes
    // at once with kRemoteErrNoChannel.
    virtual void Start();
    // Completes the current request with kFsErrAborted; the channel stays.
    virtual void Abort();

    // The peer's maximum packet payload, once the command has started.
    uint32_t GetRemoteMaxPayload();

protected:
    // Splits a data block into lines for EmitLine.
    void SplitLines(const unsigned char* data, uint32_t length);
    virtual void EmitLine(VString& line) = 0;
    // Channel-end clean-up of the derived class, before the completion.
    virtual void OnEnded() {}
    // A counted copy of the current request's sink, or null.
    VUnknownPointer<IRemoteExecuteSink> CurrentSink();
    // Clears the current request and calls its sink with `status`.
    void CompleteCurrent(IReportMessageParams* status);
    // A counted copy of the channel processor, or null once ended.
    VUnknownPointer<SSH2::IChannelProcessor> TakeProcessor();

    VUnknownPointer<SSH2::IPacketPump> m_transport;
    VUnknownPointer<IReportMessageParams> m_lastError;
    bool m_exitStatusPresent = false;
    uint32_t m_exitStatus = 0;
    // The end of what the command wrote on standard error: its last line
    // says why a command that failed did (its exit status is no system
    // error number).
    std::string m_errorText;
    VString m_partial;
    char m_lastByte = 0;
    VUnknownPointer<IRemoteExecuteSink> m_sink;
    VString m_command;
    void* m_context = nullptr;
    uint32_t m_remoteMaxPayload = 0;
    bool m_ended = false;
};

// One command, one "exec" channel; the channel's end completes it.
class RemoteExecute : public RemoteExecuteBase {
public:
    RemoteExecute(SSH2::IPacketPump* transport, IRemoteExecuteSink* sink, const char* command, void* context);

    bool WantsPty() override { return false; }
    bool GetCommand(IString* command) override;
    bool SendPtyRequest() override { return false; }
    void OnWindowAdjust() override {}
    void OnData(const unsigned char* data, uint32_t length, SSH2::SSHPacket* packet) override;

protected:
    void EmitLine(VString& line) override;
    // A last line without its line end is still output.
    void OnEnded() override;
};
