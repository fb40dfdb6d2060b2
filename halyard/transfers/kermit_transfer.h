// The Kermit engine: sends a batch of files or receives files into a
// folder, one packet at a time, with long packets, the file-type attribute,
// prefixing, repeat counts and the three block checks.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "halyard/session/term_session_hooks.h"
#include "halyard/transfers/file_transfer_screen.h"
#include "halyard/transfers/kermit_packet.h"
#include "halyard/transfers/transfer_host.h"

namespace Halyard {

class KermitTransfer : public IFileTransfer {
public:
    enum State {
        KermitIdle, InitSent, FileHeaderSent, AttributesSent, DataSent, EofPacketSent, BreakSent, ErrorSent,
        AwaitingInit, InitAcknowledged, FileOpened, AttributesAcknowledged, DataAcknowledged, FileClosed,
        KermitFailed, KermitDone,
    };
    static constexpr int kTimeoutTimer = 6;

    // `uploadAscii`: "Kermit Upload ASCII", files go as text.
    KermitTransfer(ITransferHost* host, bool uploadAscii);
    ~KermitTransfer() override;

    void SendFiles(std::deque<std::string> paths);
    void ReceiveFiles(const std::string& folder);

    void Start();
    bool IsFinished() override { return m_state == KermitFailed || m_state == KermitDone; }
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
    void SendPacket(char type, const std::string& data, bool keep = true);
    void SendNak();
    void SendAck(int sequence, const std::string& data = std::string());
    void SendError(const std::string& text);
    void Negotiate(const Kermit::Parameters& peer);
    void Dispatch(const Kermit::Packet& packet);
    void BadPacket();
    void Retry();
    void PeerError(const Kermit::Packet& packet);

    // sending
    void OnAcknowledged(const Kermit::Packet& packet);
    void SendNextFile();
    bool OpenToSend(const std::string& path);
    void SendData();

    // receiving
    void Receive(const Kermit::Packet& packet);
    void OpenReceived(const Kermit::Packet& packet);
    bool WriteReceived(const std::string& bytes);

    void CloseFile();

    ITransferHost* m_host;
    FileTransferScreen m_screen;
    State m_state = KermitIdle;
    bool m_receiving = false;
    bool m_abort = false;
    bool m_uploadAscii;

    Kermit::Parameters m_peer;
    Kermit::Prefixes m_prefixes;
    int m_checkType = 1;
    bool m_attributes = false;
    int m_maxData = 78;
    int m_timeout = 5;
    int m_retryLimit = 10;
    int m_retries = 0;

    int m_sequence = 0;      // of the last packet sent
    int m_lastReceived = 63;
    std::string m_lastCheck;
    std::string m_lastPacket;
    bool m_lastWasNak = false;
    std::string m_unsent;

    std::deque<std::string> m_paths;
    std::string m_pending;  // file bytes read but not yet encoded
    bool m_eof = false;
    int m_fd = -1;
    std::string m_name;
    uint64_t m_done = 0;
    uint64_t m_size = 0;

    std::string m_folder;
    int m_folderFd = -1;
    std::string m_shownName;
    bool m_text = false;
    bool m_crPending = false;
};

}  // namespace Halyard
