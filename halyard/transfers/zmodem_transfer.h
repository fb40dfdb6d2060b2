// The Zmodem engine: one object receives when the host offers files
// (ZRQINIT) and sends the upload list when the host's receiver announces
// itself (ZRINIT).
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>

#include "halyard/session/term_session_hooks.h"
#include "halyard/transfers/file_transfer_screen.h"
#include "halyard/transfers/transfer_host.h"
#include "halyard/transfers/zmodem_frame.h"

namespace Halyard {

struct ZmodemOptions {
    std::string downloadFolder;
    bool crc32 = false;       // "ZModem Uses 32 Bit CRC"
    bool encodeDel = true;    // "ZModem Encodes DEL"
    bool force1024 = false;   // "Force 1024 for ZModem"
    bool lowerCaps = true;    // capital names go out in lower case
    bool uploadAscii = false; // "ZModem Upload ASCII"
    // Milliseconds without a byte from the sender before the receiver asks
    // again; the third such wait ends the transfer.
    int receiveIdle = 10000;
};

class ZmodemTransfer : public IFileTransfer {
public:
    enum State {
        Idle, FileOffered, SendingData, PositionRequested, ReceivingData, FileEnded, ReceiverReady,
        SenderReady, FileHeaderReceived, SenderFinishing, ReceiverFinishing, Aborting, Draining, Failed, Completed,
    };
    static const int kTimeoutTimer = 6;
    static const int kStartTimer = 77;
    static constexpr int kIdleTimer = 8;
    // Milliseconds of quiet after a repeated ZRINIT before the file is offered again.
    static const int kReofferWait = 5000;
    // Milliseconds the rest of an aborted sender's cancel may take to come.
    static const int kCancelTailWait = 500;
    // Bytes kept unread between frames while aborting.
    static const int kMostHeld = 4096;
    // Milliseconds of quiet that end a receiver's drain after it gave up.
    static const int kDrainQuiet = 500;
    // File bytes read and written at a time while sending data.
    static const int kSendBatch = 16384;

    ZmodemTransfer(ITransferHost* host, ZmodemOptions options, std::deque<std::string> uploads);
    ~ZmodemTransfer() override;

    bool IsFinished() override { return m_state == Failed || m_state == Completed; }
    void Abort() override;
    void ProcessReceived(TermDataBuffer& buffer) override;
    void OnCanSend() override;
    void Start() { m_screen.Begin(); }
    void SendRequestInit() { SendHex(Zmodem::ZRQINIT, 0); }
    void OnTimer(int id);

    State GetState() const { return m_state; }
    FileTransferScreen& Screen() { return m_screen; }
    // The files not sent yet (the one being sent first).
    const std::deque<std::string>& PendingUploads() const { return m_uploads; }

    // A received name made safe to be one component of the download
    // folder; empty when it is refused.
    static std::string SafeName(const std::string& name);

private:
    void SetState(State state);
    // Reports a message of the table, after the progress line's last counts.
    void Tell(uint32_t message, std::initializer_list<std::string> arguments = {});
    void ReadFrames(TermDataBuffer& buffer);
    // Arms or stops the receiver's idle timer after input or a step.
    void WatchIdle();
    void OnIdle();
    void SendHex(uint8_t type, uint32_t value);
    void SendBinary(uint8_t type, uint32_t value);
    void SendSubpacket(const uint8_t* data, size_t length, uint8_t end);
    void Cancel(int times);
    void Fail(uint32_t message);
    bool Dispatch(TermDataBuffer& buffer, const Zmodem::Header& header);
    // False when the input ran out inside a subpacket.
    bool ReadData(TermDataBuffer& buffer);
    void DataError(TermDataBuffer& buffer);
    void RemoteCancel();
    // The sender's cancel: its last bytes follow, not the shell's.
    void RemoteCancel(TermDataBuffer& buffer);
    void KeepShellText(TermDataBuffer& buffer);
    // A receiver that gave up drops what the sender still sends until the
    // line is quiet; only the shell's text at its end goes to the screen.
    void Drain();
    void ProcessDraining(TermDataBuffer& buffer);
    // True once the rest of the sender's cancel is read (or other bytes follow).
    bool DropCancelTail(TermDataBuffer& buffer);

    // receiving
    void ReceiveFileHeader(TermDataBuffer& buffer, uint32_t flags);
    void CloseReceived();
    void SendZrinit();
    void SendSkip();

    // sending
    void OnReceiverReady(uint32_t flags);
    void SendNextFile();
    bool OfferFile(const std::string& path);
    void OfferAgain();
    void RestartData(uint32_t position);
    void CloseSent();

    ITransferHost* m_host;
    ZmodemOptions m_options;
    std::deque<std::string> m_uploads;
    FileTransferScreen m_screen;
    Zmodem::Reader m_reader;
    Zmodem::Escaping m_escaping;
    int m_mode = 0;  // 0 undecided, 1 receiving, 2 sending
    State m_state = Idle;
    bool m_inData = false;
    bool m_resync = false;
    bool m_finSent = false;
    bool m_askedForUploads = false;
    // Aborting: the last bytes read end in no whole frame.
    bool m_heldAfterAbort = false;
    // Aborting: the sender was judged gone; the next pass ends the transfer.
    bool m_senderGone = false;
    // Aborting: the sender's cancel came; the rest of it may follow.
    bool m_cancelSeen = false;
    // Receiving: what the last pass left unread ends in a shell's prompt,
    // after the sender's bytes (a sender that exited mid-file).
    bool m_promptHeld = false;
    // Draining: bytes are held; the line went quiet.
    bool m_drainHeld = false;
    bool m_drained = false;
    int m_idleRepeats = 0;
    bool m_dataCrc32 = false;  // of the last binary header, read or sent
    bool m_peerCrc32 = false;
    std::string m_packet;

    // sending
    int m_sendFd = -1;
    std::string m_sendName;
    uint64_t m_sendPosition = 0;
    uint64_t m_sendSize = 0;

    // receiving
    int m_folderFd = -1;
    int m_recvFd = -1;
    std::string m_recvName;
    std::string m_recvPath;  // for messages
    uint64_t m_received = 0;
    uint64_t m_recvSize = 0;
    int64_t m_recvTime = 0;
    bool m_newlines = false;
};

}  // namespace Halyard
