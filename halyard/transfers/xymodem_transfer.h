// The Xmodem and Ymodem engine: one file without information (Xmodem), or a
// batch whose files are each announced by a block 0 (Ymodem), sent or
// received in 128- or 1024-byte blocks with a checksum or a CRC-16.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

#include "halyard/session/term_session_hooks.h"
#include "halyard/transfers/file_transfer_screen.h"
#include "halyard/transfers/transfer_host.h"

namespace Halyard {

class XYModemTransfer : public IFileTransfer {
public:
    enum State {
        Initial, WaitingForReceiver, BlockSent, BlockReady, EndOfFileSent, StartingWithCrc,
        StartingWithChecksum, DrainingError, ErrorReported, BlockAcknowledged, EndOfFileNaked, Aborted, Done,
        LastHeaderSent, HeaderSent, HeaderAcknowledged, WaitingForHeader, EndOfFileReady,
    };
    static constexpr int kTimeoutTimer = 6;
    static constexpr int kSettleTimer = 7;
    // How long a block, block 0 or EOT waits after the receiver's answer, whatever the answer:
    // lrzsz's receivers empty their input just after writing it, and a block already there is
    // lost (5 to 13 s until they ask again). A bare turn of the event loop often beats rb's
    // flush, which follows its ACK by a tenth of a millisecond: a loss every few hundred blocks.
    static constexpr int kSettleMs = 1;
    // Least time between two EOTs: lrzsz's receivers take an EOT only after a second of quiet
    // behind it, so an EOT written on a request that crossed the one before spoils both.
    static constexpr int kEndOfFileSpacingMs = 1500;
    // Seconds the batch's closing block 0 waits for its answer.
    static constexpr int kBatchEndWait = 12;
    // A block or block 0 unanswered this long (or four times the slowest answer so far, up to
    // kProbeMaxMs) was most likely emptied away by the receiver: a byte that starts no block
    // makes lrzsz's receivers ask again after a second of quiet, where they would otherwise
    // wait 5 to 13 s. Probes follow each other kProbeRepeatMs apart, kProbes at most.
    static constexpr int kProbeMinMs = 500;
    static constexpr int kProbeMaxMs = 4000;
    static constexpr int kProbeRepeatMs = 3000;
    static constexpr int kProbes = 10;
    static constexpr uint8_t kProbeByte = 0;

    // `oneK`: "XModem Send Packet Size" is set, so blocks go out as STX.
    // `protocol` is the screen's name ("xmodem" or "ymodem").
    XYModemTransfer(ITransferHost* host, const std::string& protocol, bool oneK);
    ~XYModemTransfer() override;

    void SendXmodem(const std::string& path);
    void SendYmodem(std::deque<std::string> paths);
    void ReceiveXmodem(const std::string& path);
    void ReceiveYmodem(const std::string& folder);

    void Start();
    bool IsFinished() override { return m_state == Aborted || m_state == Done; }
    void Abort() override;
    void ProcessReceived(TermDataBuffer& buffer) override;
    void OnCanSend() override;
    void OnTimer(int id);

    State GetState() const { return m_state; }
    FileTransferScreen& Screen() { return m_screen; }
    // The files not sent yet (the one being sent first).
    const std::deque<std::string>& PendingUploads() const { return m_paths; }

private:
    void Finish(State state);
    void SendByte(uint8_t byte);
    void Wait(int seconds);
    const char* Protocol() const { return m_ymodem ? "Ymodem" : "Xmodem"; }
    void ReportSystemError(const std::string& path, int error);

    // sending
    void SendFiles(std::deque<std::string> paths);
    // A receiver's request the screen took before the send was chosen starts it.
    void AnswerShownRequest();
    void Respond(uint8_t answer);
    void Unexpected();
    // Writes block 0 again for a receiver that asks for it once more.
    void RepeatHeader();
    bool OpenToSend(const std::string& path);
    void PrepareBlock();
    // The next block, block 0 or EOT goes once the receiver has emptied its input.
    void Settle();
    // A block or block 0 just written waits for its answer.
    void AwaitAnswer();
    // Its answer came: how long it took.
    void AnswerHeard();
    // The receiver said nothing: a probe, or the end.
    void Probe();
    void SendEndOfFile();
    // The receiver answered the EOT: the next file, or the end.
    void EndOfFileTaken();
    void PrepareHeader();
    void SendHeader();
    void CloseSent();

    // receiving
    void Receive();
    bool Collect(TermDataBuffer& buffer);
    void HandlePacket(TermDataBuffer& buffer);
    void HandleHeader(TermDataBuffer& buffer);
    void EndOfFile(TermDataBuffer& buffer);
    void PacketError(TermDataBuffer& buffer);
    void SendStartRequest();
    void CloseReceived();

    ITransferHost* m_host;
    FileTransferScreen m_screen;
    bool m_ymodem = false;
    bool m_sending = false;
    State m_state = Initial;
    bool m_crc = true;
    uint8_t m_kind;  // STX or SOH for the next block sent
    bool m_keepBlockSize = false;
    uint8_t m_block = 0;
    int m_retries = 0;
    // Waits with nothing heard since the last EOT: only these end a send whose EOT went
    // unanswered, since a receiver that still asks has not taken the file.
    int m_quietWaits = 0;
    std::chrono::steady_clock::time_point m_lastEndOfFile;
    int m_cans = 0;
    uint8_t m_lastSeen = 0;  // the host's last byte while sending
    bool m_settling = false;
    // When the last block or block 0 was written, the probes after it, and the slowest answer
    // to one that needed none.
    std::chrono::steady_clock::time_point m_writtenAt;
    int m_probes = 0;
    int m_slowestAnswerMs = 0;
    uint64_t m_done = 0;
    uint64_t m_size = 0;
    bool m_sizeKnown = false;
    uint64_t m_mtime = 0;
    std::string m_packet;
    int m_fd = -1;
    std::string m_name;  // the open file's path, for messages

    std::deque<std::string> m_paths;

    std::string m_folder;
    int m_folderFd = -1;
};

}  // namespace Halyard
