// One remote file read or written whole through the server's scp program
// ("scp -f" sends us the file, "scp -t" receives it) on a session channel.
// Offsets are ignored: reads and writes run in order from the start.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "filesystems/file_system_attributes.h"
#include "filesystems/listing/file_system_parser.h"
#include "filesystems/remote_file_system.h"
#include "filesystems/scp/command_text.h"
#include "foundation/runtime/deferred_procedure.h"
#include "ssh/channels/session_channel.h"
#include "ssh/transport/transport_interfaces.h"

class IScpDebugSink : public IUnknown {
public:
    // Standard-error text of a channel, block by block.
    virtual void OnDebugText(const char* text) = 0;
};

// Status codes of SCP transfers and commands.
const uint32_t kScpErrUnrecognizedReply = 0xE1110040;   // the server's reply was not recognized
const uint32_t kScpErrBadMessage = 0xE1110042;          // "The SCP message is not valid."
const uint32_t kScpErrPeer = 0xE1110043;                // "%1": the remote scp's own text
const uint32_t kScpErrBadName = 0xE10C0005;             // a path no command can carry
const uint32_t kScpErrNotSupported = 0xE10C000D;        // not offered over SCP

// Answered by ScpFile itself: what a file of the SCP file system is asked
// for before it opens.
extern const IID IID_ScpFile;

namespace Interface {
class ScpFile : public IFile,
                public SSH2::ISessionControl,
                public SSH2::SessionChannel,
                public IDeferredProcedure {};
}  // namespace Interface

class ScpFile : public VUnknown<Interface::ScpFile> {
public:
    ScpFile(IScpDebugSink* debug, SSH2::IPacketPump* transport, IDeferredProcedureDispatcher* dispatcher,
            IFileSystemParser* parser, bool utf8);
    ~ScpFile() override;

    // Before Open: the connection the channel runs on, and the bare-word
    // command forms.
    void SetTransport(SSH2::IPacketPump* transport);
    void SetNoQuotes(bool noQuotes);

    uint32_t QueryInterface(const IID& iid, void** out) override;

    // IFile
    void SetSink(IFileSink* sink) override;
    // The channel's own Open stays callable beside the file's.
    using SSH2::SessionChannel::Open;
    void Open(const char* path, uint32_t access, int disposition, const SSH2::SftpAttributes& attributes,
              uintptr_t cookie) override;
    void Read(uintptr_t cookie, IBuffer* buffer, uint64_t offset, uint32_t length) override;
    void Write(uintptr_t cookie, IBuffer* buffer, uint64_t offset) override;
    // Not offered over SCP: they complete with kScpErrNotSupported.
    void FStat(uint32_t flags, uintptr_t cookie) override;
    void FSetStat(const SSH2::SftpAttributes& attributes, uintptr_t cookie) override;
    void RequestReceipt(uintptr_t cookie, const char* text, unsigned char flag) override;
    void SendReceipt(uintptr_t cookie, const VString& receipt) override;
    void Close(uintptr_t cookie) override;
    bool IsOpen() override;
    void SetExpectedSize(uint64_t size) override;

    // ISessionControl
    void SetExitStatus(uint32_t status) override;
    bool WantsPty() override { return false; }
    bool WantsX11() override { return false; }
    bool WantsAgentForwarding() override { return false; }
    bool GetSubsystem(IString*) override { return false; }
    bool GetCommand(IString* command) override;
    void GetX11AuthData(IString*, IBuffer*) override {}
    void SetError(IReportMessageParams* error) override;
    void ShowMessage(IReportMessageParams*, int) override {}
    void OnChannelClosed(SSH2::SessionChannel* channel, IReportMessageParams* status) override;

    // Channel events
    void OnWindowAdjust() override;
    void OnData(const unsigned char* data, uint32_t length, SSH2::SSHPacket* packet) override;
    void OnExtendedData(uint32_t type, const unsigned char* data, uint32_t length, SSH2::SSHPacket* packet) override;
    bool SendPtyRequest() override { return false; }
    void OnStarted(bool accepted) override;

    void Execute(uintptr_t argument) override;

    // The permissions and size from the peer's "C" line.
    const FileSystemObjectAttributes& GetReceivedAttributes() const { return m_received; }

    // Reads a status reply block: null for success (first byte 0), else a
    // kScpErrPeer status with the peer's text. `severity` 1 warning, 2 error.
    static IReportMessageParams* ReadStatusReply(const unsigned char* data, uint32_t length, int* severity);
    // Parses a "C" header line (without its LF): mode and size.
    static bool ParseHeader(const char* line, size_t length, uint32_t* mode, uint64_t* size);

private:
    enum Deferred : uintptr_t { kDeliver = 0, kClose = 1, kFailOpen = 2, kNotSupported = 3 };
    struct Pending {
        uintptr_t cookie;
        VUnknownPointer<IBuffer> buffer;
        uint32_t length;
    };
    enum CompletionKind {
        kReadDone = 2,
        kWriteDone = 3,
        kFStatDone,
        kFSetStatDone,
        kRequestReceiptDone,
        kSendReceiptDone,
    };
    struct Completion {
        int kind;   // a CompletionKind
        uintptr_t cookie;
        VUnknownPointer<IBuffer> buffer;
        VUnknownPointer<IReportMessageParams> status;
    };

    void Refuse(int kind, uintptr_t cookie);
    void SendBytes(const void* data, uint32_t length);
    void SendAck() { SendBytes("", 1); }
    void SendError(const char* text);
    void SendEofAndClose();
    void StartDownload();
    void HandleUpload(const unsigned char* data, uint32_t length);
    void HandleDownload(const unsigned char* data, uint32_t length);
    void Deliver(bool fromChannel);
    // Gives the channel back the window of bytes no longer buffered here.
    void ReturnWindow(uint32_t received);
    void WritePass(bool fromChannel);
    // Queued reads and writes become failed completions.
    void FailQueued();
    void DeliverCompletions();
    void QueueDelivery();
    void CompleteOpen(IReportMessageParams* status);
    void CompleteClose();
    VUnknownPointer<IFileSink> TakeSink();
    // The channel processor, or null once the channel has ended.
    VUnknownPointer<SSH2::IChannelProcessor> LiveProcessor();

    VUnknownPointer<IScpDebugSink> m_debug;
    VUnknownPointer<SSH2::IPacketPump> m_transport;
    VUnknownPointer<IDeferredProcedureDispatcher> m_dispatcher;
    VUnknownPointer<IFileSystemParser> m_parser;
    bool m_utf8;
    VUnknownPointer<IFileSink> m_sink;
    VUnknownPointer<IReportMessageParams> m_lastError;
    bool m_exitStatusPresent = false;
    uint32_t m_exitStatus = 0;
    VString m_fullPath, m_parent, m_name;
    VString m_command;
    bool m_downloading = true;
    bool m_noQuotes = false;
    bool m_open = false;
    std::deque<uintptr_t> m_openRequests;
    std::deque<Pending> m_reads;
    std::deque<Pending> m_writes;
    std::deque<uintptr_t> m_closeRequests;
    std::deque<Completion> m_completions;
    VUnknownPointer<VReportMessageParams> m_finalStatus;
    VUnknownPointer<IReportMessageParams> m_openFailure;
    bool m_closing = false;
    bool m_ended = false;
    bool m_aborted = false;
    // The channel ended before the file was whole: reads that find nothing
    // more fail with the final status instead of ending the file.
    bool m_cutShort = false;
    FileSystemObjectAttributes m_received;
    std::string m_receive;
    size_t m_readPos = 0;
    uint64_t m_uncredited = 0;
    uint32_t m_uploadMode = 0;
    uint64_t m_declaredSize = 0;
    uint64_t m_transferred = 0;
    uint32_t m_sendPos = 0;
    int m_state = 0;
    bool m_canSend = false;
    bool m_finalAckSent = false;
    bool m_peerFinished = false;
    bool m_deliveryQueued = false;
};
