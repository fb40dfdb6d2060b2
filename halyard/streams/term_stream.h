// The base of every connection stream. Host output crosses from the poll
// thread to the user-interface thread as a locked list of blocks and one
// notice per change from empty to non-empty; on that thread the blocks move
// into the receive buffer only while it has room, and the derived stream is
// told how many bytes moved so that it can let the peer send more. A stream
// stops reading its peer while the queued bytes are above a bound and reads
// again once the session has taken half of them, so a flood costs no more
// memory than that. Events,
// closing, write completion and mode changes reach the owner as numbered
// notices in posting order, so a close never overtakes data. The last
// release, on whatever thread, deletes the stream on the user-interface
// thread.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base/unknown.h"
#include "foundation/containers/buffer.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/notification_sink.h"
#include "halyard/streams/term_data_buffer.h"
#include "halyard/streams/term_session.h"

namespace SSH2 {
class IPublicKeyAssistantHandler;
}

namespace Halyard {

enum StreamNotice {
    kNoticeReceiveRoom = 1,
    kNoticeDelete = 2,
    kNoticeEvent = 3,
    kNoticeEncryption = 4,
    kNoticeClosed = 5,
    kNoticeBlocksQueued = 6,
    kNoticeWritten = 7,
    kNoticeBinaryMode = 8,
};

class TermStreamBufferSink : public CommonUI::VNotificationSink {
public:
    virtual void OnReceiveRoom() = 0;
    virtual void OnBufferAppended() = 0;
    int OnNotification(int code, int wparam, intptr_t lparam) override;
};

class ITermStreamSink {
public:
    virtual ~ITermStreamSink() {}
    virtual void OnWritten() = 0;
};

// Sees every block of host output (a monitor client).
class IMonitorStream : public IUnknown {
public:
    virtual void OnStreamData(const uint8_t* data, uint32_t length, IBuffer* buffer) = 0;
};

class TermStream : public VUnknown<IUnknown>, public TermStreamBufferSink {
public:
    static const int kWriteQueueSize = 8192;
    // Host output queued and not yet in the receive buffer: at this many
    // bytes a stream reads no more from its peer, below half of it again.
    static constexpr int kReceiveQueueBound = 256 * 1024;

    // Made on the user-interface thread, whose event loop handles the notices.
    explicit TermStream(ITermSession* owner);
    ~TermStream() override;
    TermStream(const TermStream&) = delete;
    TermStream& operator=(const TermStream&) = delete;

    bool IsCreated() const { return m_created; }

    // Posts notice 2 instead of deleting here.
    void DeleteThis() override;

    virtual void Close(bool force) = 0;
    virtual bool Connect() = 0;
    virtual int Write(const uint8_t* data, int length) = 0;
    virtual int Send(const uint8_t* data, int length) = 0;
    virtual void QueueWrite(const uint8_t* data, int length);
    virtual void FlushWrites();
    virtual void PrepareTransfer() {}
    virtual void SetWindowSize(int /*rows*/, int /*columns*/) {}
    virtual void SendAbortOutput() {}
    virtual void SendAreYouThere() {}
    virtual void SendInterruptProcess() {}
    virtual void SendSynch() {}
    virtual void SendBreak() {}
    virtual void DiscardReceived(bool keepDiscarding);
    virtual void SendKeepAlive() {}
    // A host request line the emulator does not know; streams ignore it.
    virtual void HandleHostRequest(const std::string&) {}
    virtual void SetBinaryMode(bool on);
    virtual bool IsBinaryMode() { return true; }
    virtual bool WouldOverflowWriteQueue(int n) { return m_writeQueueCount + n > 4096; }
    virtual bool IsWriteQueueEmpty() { return m_writeQueueCount <= 0; }
    virtual void ApplyConfigChanges() {}
    // A command line for the stream itself (the SSH stream's file commands).
    virtual void ExecuteCommand(const VString& /*line*/) {}
    // An SFTP tab's stream changes its remote folder to `folder`; false
    // for every other stream.
    virtual bool ChangeSftpFolder(const VString& /*folder*/) { return false; }
    virtual bool IsEstablished() { return false; }
    // The connection's own and its peer's address; a stream without a
    // network connection answers the empty text and port 0.
    virtual bool GetLocalAddress(VString& text, uint16_t& port);
    virtual bool GetRemoteAddress(VString& text, uint16_t& port);
    // A new stream of this kind for `owner`, already connecting (a
    // reconnect, or a cloned tab); null: this kind cannot be made again.
    virtual TermStream* Recreate(ITermSession* /*owner*/) { return nullptr; }
    virtual bool IsEncrypted() { return false; }
    // The connection's public-key assistant, with a reference; null for a
    // stream that has none.
    virtual SSH2::IPublicKeyAssistantHandler* GetPublicKeyAssistant() { return nullptr; }
    // Typed bytes answer an in-terminal prompt that hides its input (a
    // password): the session then neither echoes, logs nor records them.
    virtual bool IsPromptingWithEchoOff() { return false; }
    // A stream that edits its input line itself takes its editing keys
    // (virtual-key codes) before the key map; true when one was used.
    virtual bool HandleKey(int /*virtualKey*/, bool /*modified*/, int /*repeat*/) { return false; }
    virtual void MoveReceivedBlocks();
    virtual void NotifyOwnerDataReady();
    virtual void OnReceivedBytesConsumed(int /*count*/) {}
    virtual int OnNotice(int code, int flag, intptr_t data);
    // The connect watch's timer; other ids go to the derived stream.
    int OnTimer(unsigned int id) override;

    // Any thread. The block refers to the bytes of `buffer` (a reference is
    // kept) until they have moved; local text is shown, not buffered.
    void QueueReceivedData(const uint8_t* data, uint32_t length, IBuffer* buffer, bool throughReceiveBuffer = true);
    // Trace lines, shown while the trace level is at least `level`.
    void Trace(int level, const char* format, ...);
    void TraceV(int level, const char* format, va_list args);
    void ShowLocalMessage(const char* format, ...);
    void ShowLocalMessageV(const char* format, va_list args);
    int GetTraceLevel() const { return m_traceLevel; }

    void PostEvent(int code, const char* text, const VReportMessageParams& params);
    void PostEncryptionState(bool encrypted);
    void PostClosed(const VReportMessageParams& params, int closeType = kCloseNonspecific);
    void PostWritten();
    void PostBinaryMode(bool on);

    void AddWriteSink(ITermStreamSink* sink);
    void RemoveWriteSink(ITermStreamSink* sink);
    void AddDataTap(IMonitorStream* tap);
    void RemoveDataTap(IMonitorStream* tap);

    TermDataBuffer& ReceiveBuffer() { return m_receive; }
    // Any thread: about how many more received bytes the session has room
    // for, counting those queued and not yet moved. Stale by at most what
    // the session read since the last move, which its room notice reports.
    int ReceiveRoomEstimate() const { return m_roomHint - m_queuedBytes; }
    // Any thread: the peer is not read while this holds.
    bool IsReceiveQueueFull() const { return m_queuedBytes >= kReceiveQueueBound; }
    ITermSession* Owner() const { return m_owner; }

protected:
    // The owner's connect configuration, null when it has none.
    VUnknownPointer<IConnectConfig> GetConfig();

    // The connect watch, as the file client's: a server that has not
    // answered (`awaited` names what) within the connections' wait is given
    // up, the reason shown in the tab, then OnConnectTimedOut ends the
    // stream. Started on the user-interface thread; a question open to the
    // user is our wait, not the server's, and does not count.
    void StartConnectWatch(const char* host, uint16_t port, const char* awaited);
    // The server answered, or the stream ends (any thread). False when the
    // watch has already given up, which ends the stream itself.
    bool EndConnectWatch();
    // The connection is made and its login begins (any thread): a running
    // watch gives the server the whole wait again, now "for the login".
    void WatchLogin();
    // True while a question of this session's own connect is on the user's
    // screen (`endedMs`: the steady clock's milliseconds at the end of the
    // last one, 0 for none); another window's question is no wait of ours.
    virtual bool IsOwnQuestionOpen(int64_t* endedMs)
    {
        *endedMs = 0;
        return false;
    }
    // Ends the stream with `reason` (code "Connection closed due to
    // timeout.") as its close, so the reconnect rules apply to it; by
    // default a forced close.
    virtual void OnConnectTimedOut(const VReportMessageParams& reason);
    // User-interface thread: the queue drained below half its bound; a
    // stream that stopped reading because it was full reads again.
    virtual void OnReceiveQueueRoom() {}

    uint8_t m_writeQueue[kWriteQueueSize];
    int m_writeQueueCount;

private:
    struct Block {
        VUnknownPointer<IBuffer> buffer;
        const uint8_t* next;
        uint32_t left;
        bool throughReceiveBuffer;
        Block* following;
    };
    struct ClosedRecord {
        VReportMessageParams params;
        int closeType;
    };
    struct EventRecord {
        int code;
        VString text;
        VReportMessageParams params;
    };

    void OnReceiveRoom() override { MoveReceivedBlocks(); }
    void OnBufferAppended() override { NotifyOwnerDataReady(); }
    int OnNotification(int code, int wparam, intptr_t lparam) override { return OnNotice(code, wparam, lparam); }
    // Unlinks the empty head block; false when the list is empty.
    bool DropHead();
    void Deliver(Block* block);
    // `count` queued bytes left the queue.
    void Dequeued(int count);

    VUnknownPointer<ITermSession> m_owner;
    TermDataBuffer m_receive;
    std::vector<ITermStreamSink*> m_writeSinks;
    ClosedRecord* m_pendingClosed;
    std::atomic<bool> m_discard;
    VCriticalSection m_blockLock;
    Block* m_head;
    Block* m_tail;
    VCriticalSection m_tapLock;
    std::vector<VUnknownPointer<IMonitorStream>> m_taps;
    std::vector<uint8_t> m_pendingWrites;
    bool m_writeDrained;
    int m_traceLevel;
    bool m_created;
    std::atomic<int> m_roomHint;
    std::atomic<int> m_queuedBytes;
    enum { kWatchIdle, kWatching, kWatchGaveUp };
    std::atomic<int> m_watch{kWatchIdle};
    int m_connectWait = 0;   // seconds
    std::string m_watchedHost;
    uint16_t m_watchedPort = 0;
    std::string m_awaited;
    // Steady-clock milliseconds: since when the server is waited for, and
    // when a question of ours was last seen open.
    std::atomic<int64_t> m_watchFromMs{0};
    std::atomic<bool> m_watchingLogin{false};
};

// What a stream's Recreate answers: a new S for `owner`, Connect called
// (a failure is posted as its close).
template <class S>
TermStream* RecreateConnecting(ITermSession* owner)
{
    S* stream = new S(owner);
    stream->Connect();
    return stream;
}

}  // namespace Halyard
