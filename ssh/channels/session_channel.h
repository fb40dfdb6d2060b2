// The client side of a "session" channel: opens it, sends the owner's
// requests in order (pty, X11, agent forwarding, then one of subsystem,
// exec or shell), forwards size changes and breaks, reports the remote
// exit status and tells the owner when the channel ends. Derived classes
// handle the data and build the pty request.
#pragma once

#include <cstdint>

#include "foundation/runtime/critical_section.h"
#include "foundation/text/vstring.h"
#include "ssh/channels/channel_interfaces.h"

class IBuffer;

namespace SSH2 {

class IDebugOutput;
class SessionChannel;

// The owner of a session channel.
class ISessionControl : public IUnknown {
public:
    // The remote exit status, or the code of a refused start request.
    virtual void SetExitStatus(uint32_t status) = 0;
    virtual bool WantsPty() = 0;
    virtual bool WantsX11() = 0;
    virtual bool WantsAgentForwarding() = 0;
    virtual bool GetSubsystem(IString* name) = 0;
    virtual bool GetCommand(IString* command) = 0;
    // No cookie bytes: none available.
    virtual void GetX11AuthData(IString* protocol, IBuffer* cookie) = 0;
    virtual void SetError(IReportMessageParams* error) = 0;
    virtual void ShowMessage(IReportMessageParams* message, int flag) = 0;
    // Code 0: no error.
    virtual void OnChannelClosed(SessionChannel* channel, IReportMessageParams* reason) = 0;
};

// Reference counting comes from the derived class.
class SessionChannel : public IChannelSink {
public:
    // Writes one terminal mode: opcode and value.
    typedef void (*ModeEncoder)(SSHPacket* modes, unsigned char opcode, uint32_t value);

    enum Phase {
        kUnconfirmed = 0,
        kStarting = 1,
        kAwaitPty = 2,
        kAwaitX11 = 3,
        kAwaitAgent = 4,
        kAwaitShell = 6,
        kAwaitExec = 7,
        kAwaitSubsystem = 8,
        kRunning = 9,
    };

    static const uint32_t kInitialWindow = 0x20000;
    // The window grows up to this while the owner keeps consuming: with
    // only the initial window in flight the server waits on every
    // acknowledgement, and each one costs a packet on both sides. A
    // terminal consumes in turns on the thread that also reads the socket,
    // so a smaller largest window leaves the server idle between turns.
    static const uint32_t kMaxWindow = 0x800000;
    static const uint32_t kMaxPacket = 0x8000;

    SessionChannel();
    ~SessionChannel() override;
    SessionChannel(const SessionChannel&) = delete;
    SessionChannel& operator=(const SessionChannel&) = delete;

    // IChannelSink (data handling is the derived class's)
    void OnEof() override;
    void OnChannelOpen(SSHPacket*) override {}
    void OnOpenConfirmation() override;
    void OnOpenFailure(uint32_t code, const wchar_t* description, const char* language) override;
    void OnClose(IReportMessageParams* reason) override;
    void OnRequest(const char* name, bool wantReply, SSHPacket* packet) override;
    void OnRequestFailure() override;
    void OnRequestSuccess() override;
    const char* GetDisplayName() override { return "Shell"; }
    const char* GetTargetName() override;
    void GetChannelType(IString* type) override;

    // False without transport configuration; nothing is sent then.
    virtual bool Open(IPacketPump* pump, ISessionControl* owner, IDebugOutput* output);
    // Builds and sends the pty request; true when sent.
    virtual bool SendPtyRequest() = 0;
    virtual void OnStarted(bool accepted) = 0;
    virtual bool SendAgentForwardingRequest();

    // The pty request without its modes (null without a processor); the
    // caller appends the modes, ended by opcode 0, as a string.
    SSHPacket* BuildPtyRequest(const char* terminal, uint32_t rows, uint32_t columns, uint32_t width,
                               uint32_t height, ModeEncoder* encoder);
    static void EncodeModeSsh2(SSHPacket* modes, unsigned char opcode, uint32_t value);
    static void EncodeModeSsh1(SSHPacket* modes, unsigned char opcode, uint32_t value);

    bool IsSsh1();
    // No reference added.
    IChannelProcessor* GetChannelProcessor();
    void SetWindowSize(uint32_t rows, uint32_t columns, uint32_t width, uint32_t height);
    void SendBreak();
    void ConsumeData(uint32_t n, bool lockHeld = false);
    bool CloseChannel();
    void Log(int level, const char* format, ...);
    int GetPhase();

protected:
    void Advance(bool accepted);
    bool SendX11Request();
    void SendStartRequest();
    void SendWindowChange();
    void Reply(bool success);
    SSHPacket* NewRequest(const char* name, bool wantReply);
    void Finish(IReportMessageParams* reason);

    VUnknownPointer<VCriticalSection> m_lock;
    uint32_t m_localId;
    VUnknownPointer<IPacketPump> m_pump;
    VUnknownPointer<IDebugOutput> m_output;
    VUnknownPointer<IChannelProcessor> m_processor;
    VUnknownPointer<ISessionControl> m_owner;
    int m_phase;
    uint32_t m_window;
    uint32_t m_maxPacket;
    uint32_t m_owed;
    VString m_targetName;
    uint32_t m_rows, m_columns, m_width, m_height;
    bool m_sizePending;
    bool m_ssh1;
};

}  // namespace SSH2
