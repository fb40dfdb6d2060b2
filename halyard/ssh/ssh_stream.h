// A terminal session over SSH2 or SSH1: one Halyard::Connection of its
// own (or a share of another stream's), a session channel with a pty,
// window changes and break, and an 8192-byte write queue that the channel
// drains as its window opens. Transport and channel events come on the
// network thread through small sinks that hold the stream until it lets
// them go; they reach the session only through the stream's notices.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/runtime/critical_section.h"
#include "halyard/ssh/prompt_input.h"
#include "halyard/streams/term_stream.h"

class ISocket;
class SSH2Config;
class SftpTabSide;

namespace SSH2 {
class ITransport;
}

namespace Halyard {

class Connection;
class StreamTransfers;

class SSHStream : public TermStream {
public:
    explicit SSHStream(ITermSession* owner);
    // Shares a running connection: no Connect; the channel opens once the
    // connection says it is up.
    SSHStream(ITermSession* owner, Connection* connection);
    ~SSHStream() override;

    void Close(bool force) override;
    bool Connect() override;
    // The count actually sent or queued: bytes beyond the queue's free room
    // are not taken.
    int Write(const uint8_t* data, int length) override;
    int Send(const uint8_t* data, int length) override { return Write(data, length); }
    bool HandleKey(int virtualKey, bool modified, int repeat) override;
    void SetWindowSize(int rows, int columns) override;
    void SendBreak() override;
    void SendKeepAlive() override;
    bool WouldOverflowWriteQueue(int n) override;
    bool IsWriteQueueEmpty() override;
    bool IsEstablished() override;
    bool IsEncrypted() override;
    SSH2::IPublicKeyAssistantHandler* GetPublicKeyAssistant() override;
    bool GetLocalAddress(VString& text, uint16_t& port) override;
    bool GetRemoteAddress(VString& text, uint16_t& port) override;
    TermStream* Recreate(ITermSession* owner) override;
    void OnReceivedBytesConsumed(int count) override;
    // "sftp-download", "sftp-upload" and "sftp-session" over this connection.
    void ExecuteCommand(const VString& line) override;
    // Before the tab's prompt starts, the folder it starts in; later a
    // "cd" run by the tab's engine.
    bool ChangeSftpFolder(const VString& folder) override;

    bool IsPromptingWithEchoOff() override;

    // In-terminal login questions (any thread). The answer is called with
    // the typed line, or null when the user gave up (Ctrl+C): on the
    // user-interface thread, or at once when a line typed ahead waits.
    using PromptAnswer = PromptInput::Answer;
    void PrintText(const char* text);
    void StartPrompt(const char* text, bool echo, PromptAnswer answer);
    void EndPrompt();
    // The login ended well: the kept user name and password go back into
    // the saved session (on the user-interface thread).
    void OnLoginSucceeded();
    // Printed now, or once the answer being typed is finished.
    void ShowBanner(const char* text);

    // A transport message as a local line: while tracing, or when it is
    // to be shown; flag 0x20 marks a firewall session's.
    void ShowTransportMessage(IReportMessageParams* report, int flags);

    // With a reference, or null once released.
    Connection* GetConnection();
    // The remote command's exit status, -1 while none was reported.
    int64_t GetExitStatus() const { return m_exitStatus; }

private:
    class TransportSink;
    class Channel;
    class Control;
    friend class TransportSink;
    friend class Channel;
    friend class Control;

    // The session's SSH configuration, with a reference; null without one.
    SSH2Config* SshConfig();
    void Attach(Connection* connection);

    // Network thread.
    void OnConnected();
    void OnDisconnected(IReportMessageParams* report);
    void OnStateChange(int state);
    void OnOpenConfirmation();
    void OnChannelData(const unsigned char* data, uint32_t length);
    void OnChannelStarted();
    void OnOpenFailure(uint32_t code, const wchar_t* description);
    void OnChannelClosed(IReportMessageParams* reason);
    bool SendPtyRequest(Channel* channel);
    void FlushQueue();

    void PostConnectedEvents();
    // Posts the session's closed notice once, whichever path comes first.
    void PostClosedOnce(int path, const VReportMessageParams& params, int closeType);
    // Lets go of the connection; true when other users keep it running.
    bool ReleaseConnection();
    // Lets the channel and its control go; they no longer hold the stream.
    void DropChannel();
    // Opens the session channel on the running connection.
    void OpenChannel();
    // An SFTP tab: the sftp> side over the running connection (main thread).
    void StartSftpTab();
    // Ends the file commands' side for good (user-interface thread).
    void EndTransfers();
    void PostEndTransfers();

    // Typed bytes before the login ended, with prompts in the window.
    void TypePromptInput(const uint8_t* data, int length);
    // Runs an answer after the banner that waited for it.
    void Deliver(PromptInput::Delivery& delivery);

    // A server that has not gone through the key exchange in the
    // connections' wait is given up; the login that follows may wait for
    // the user.
    void OnConnectTimedOut(const VReportMessageParams& reason) override;
    // Its login's questions: a window's or one asked in the terminal.
    bool IsOwnQuestionOpen(int64_t* endedMs) override;

    VCriticalSection m_lock;
    PromptInput m_promptInput;
    bool m_promptsInWindow;
    // The login settings its questions are asked for, as a key only.
    std::atomic<const void*> m_questionOwner{nullptr};
    std::string m_pendingBanner;
    VReportMessageParams m_openFailure;  // why the server refused the channel
    VUnknownPointer<Connection> m_connection;
    VUnknownPointer<ISocket> m_socket;  // until connected, for "Socket KeepAlive"
    VUnknownPointer<TransportSink> m_sink;
    VUnknownPointer<Channel> m_channel;
    VUnknownPointer<Control> m_control;
    VUnknownPointer<SftpTabSide> m_sftpTab;   // only in an SFTP tab
    VString m_sftpTabFolder;   // asked for before the tab started
    VUnknownPointer<StreamTransfers> m_transfers;  // the file commands' side, user-interface thread
    int m_closing;
    bool m_closeConnection;
    bool m_established;
    bool m_released;
    bool m_releasedEnding;
    bool m_connectedPosted;
    bool m_writesAllowed;
    bool m_channelReady;
    bool m_windowReopened;
    bool m_flushing;
    int m_closePosted;
    bool m_ssh1;
    int m_rows, m_columns;
    std::string m_terminalType;
    std::atomic<int64_t> m_exitStatus;
};

}  // namespace Halyard
