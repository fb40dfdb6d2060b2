// Commands typed one at a time into one long-lived interactive shell on a
// pseudo-terminal, as network devices offer. A command ends when the shell's
// prompt shows again; questions the shell asks (a password, a pager's
// "--More--") are answered from the prompt list or by asking the user.
#pragma once

#include <deque>
#include <vector>

#include "filesystems/scp/file_system_command_sink.h"
#include "filesystems/scp/remote_execute.h"

class IRemoteExecuteLineProcessor {
public:
    virtual ~IRemoteExecuteLineProcessor() {}
    // Whether the line reaches the sink; the processor may change it.
    virtual bool ProcessLine(VString& line) = 0;
};


class ShellRemoteExecute : public RemoteExecuteBase,
                           public IShellPromptResponseSink,
                           public IRemoteExecuteLineProcessor {
public:
    struct Prompt {
        VString pattern;
        int kind = kShellPromptReady;
        bool trailingBlanks = false;
        VString response;
        bool secret = false;
        VUnknownPointer<IUnknown> context;
    };

    // Reads the prompt list and the initial commands, then starts the channel.
    ShellRemoteExecute(SSH2::IPacketPump* transport, IFileSystemCommandSink* provider);
    ~ShellRemoteExecute() override;

    // One reference count for both faces.
    int32_t AddRef() override { return RemoteExecuteBase::AddRef(); }
    int32_t Release() override { return RemoteExecuteBase::Release(); }
    uint32_t QueryInterface(const IID& iid, void** out) override { return RemoteExecuteBase::QueryInterface(iid, out); }

    // Queues a command. Once the shell has ended it completes at once with
    // kRemoteErrNoChannel.
    void Execute(const char* command, void* context, IRemoteExecuteSink* sink);
    void SendNext();

    // ISessionControl
    bool WantsPty() override { return true; }
    bool GetCommand(IString*) override { return false; }

    // Channel events
    bool SendPtyRequest() override;
    void OnStarted(bool accepted) override;
    void OnWindowAdjust() override;
    void OnData(const unsigned char* data, uint32_t length, SSH2::SSHPacket* packet) override;

    void Abort() override;

    bool ProcessLine(VString& line) override;
    void OnPromptResponse(bool answered, const char* text, bool secret) override;

    // The first prompt entry the unterminated line matches, or null.
    static const Prompt* MatchPrompt(const std::vector<Prompt>& prompts, const VString& line);

protected:
    void EmitLine(VString& line) override;
    void OnEnded() override;

private:
    struct Request {
        VUnknownPointer<IRemoteExecuteSink> sink;
        VString command;
        void* context;
    };

    void SendText(const char* text, bool secret);
    void LogReceived(const char* text);
    // Empties the queue and the flags without calling any sink.
    void DropQueue();

    VUnknownPointer<IFileSystemCommandSink> m_provider;
    std::vector<Prompt> m_prompts;
    bool m_ready = false;
    bool m_idle = false;
    bool m_busy = false;
    bool m_promptPending = false;
    VString m_pendingPrompt;
    bool m_waitingForUser = false;
    std::deque<Request> m_queue;
};
