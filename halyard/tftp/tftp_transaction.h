// One accepted TFTP request: its own UDP socket on an ephemeral port, one
// file, the lock-step exchange of 512-byte DATA blocks and ACKs, and
// retransmission driven by the server's timer. TftpReceiveTransaction
// stores a write request's file in the upload folder; TftpSendTransaction
// sends a read request's file from the download folder.
//
// The members are guarded by the transaction's own lock, which is never
// held while the transaction sends, closes, logs or calls the server.
#pragma once

#include <cstdint>

#include "foundation/files/vfile.h"
#include "foundation/runtime/critical_section.h"
#include "halyard/tftp/tftp_packet.h"
#include "net/socket.h"

namespace Halyard {

class TftpServer;

// The datagram sink of the server and transaction sockets: only writes and
// datagrams received mean anything.
class TftpDatagramSink : public IReadFromSocketSink {
public:
    void OnRead(uint32_t, uint32_t, IBuffer*) override {}
    void OnReadOob(uint32_t, uint32_t, IBuffer*) override {}
    void OnWriteOob(uint32_t, uint32_t, IBuffer*, uint32_t) override {}
    void OnConnect(uint32_t, uint32_t) override {}
};

class TftpTransaction : public VUnknown<TftpDatagramSink> {
public:
    TftpTransaction(TftpServer* server, IInternetAddress* peer, const VString& folder, const VString& fileName,
                    uint16_t expectedOpcode);
    ~TftpTransaction() override;
    TftpTransaction(const TftpTransaction&) = delete;
    TftpTransaction& operator=(const TftpTransaction&) = delete;

    void Start();
    // Safe to call more than once.
    void Close();
    void CheckTimeout();
    bool IsSameRequest(TftpTransaction* other);
    const VString& GetFileName() const { return m_fileName; }
    IInternetAddress* GetPeer() const { return m_peer; }
    // The peer's address without and with its port.
    VString GetPeerHost() const;
    VString GetPeerText() const;
    void Log(IReportMessageParams& message);
    void SendError(IInternetAddress* address, IReportMessageParams& message, uint32_t cookie);

    uint32_t QueryInterface(const IID& iid, void** out) override;

    void OnWrite(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written) override;
    void OnReadFrom(uint32_t cookie, uint32_t status, IBuffer* buffer, IInternetAddress* source,
                    uint32_t flags) override;

protected:
    // False when the file cannot be opened; the kind has logged and sent
    // the error with cookie 1.
    virtual bool OpenFile() = 0;
    virtual void OnClosed() = 0;
    // A DATA or ACK of the expected kind; false when no further receive
    // should be posted.
    virtual bool OnBlock(const TftpTransferPacket& packet, uint16_t block) = 0;
    virtual void SendFirst() = 0;
    virtual bool IsSend() const = 0;
    virtual bool IsFinished() = 0;

    // Closes the file; logs `success` when finished, else `failure`.
    void FinishFile(bool finished, uint32_t success, uint32_t failure);
    // The new last packet, sent to the peer; the retry count starts again.
    void SendPacket(IBuffer* packet);
    // The last packet once more when a retransmission is allowed, else the
    // transaction closes.
    void RetransmitOrClose();
    // Logs the message with the file name, peer and system error text and
    // sends the system error with cookie 1.
    void FailWithSystemError(uint32_t code, int error);
    void LogWrongBlock(uint16_t received, uint16_t expected);

    VCriticalSection m_lock;
    VFile m_file;
    VString m_folder;
    VString m_fileName;

private:
    void SetDeadline();
    bool RetransmissionAllowed();
    void Malformed(IInternetAddress* sender);
    void PostReceive(IBuffer* buffer);

    VUnknownPointer<ISocket> m_socket;
    VUnknownPointer<IInternetAddress> m_peer;
    VUnknownPointer<TftpServer> m_server;
    VUnknownPointer<IBuffer> m_lastPacket;
    uint32_t m_retryCount;
    uint16_t m_expectedOpcode;
    uint64_t m_deadline;  // monotonic milliseconds; 0: no timer runs
};

class TftpReceiveTransaction : public TftpTransaction {
public:
    TftpReceiveTransaction(TftpServer* server, IInternetAddress* peer, const VString& folder,
                           const VString& fileName);

protected:
    bool OpenFile() override;
    void OnClosed() override;
    bool OnBlock(const TftpTransferPacket& packet, uint16_t block) override;
    void SendFirst() override;
    bool IsSend() const override { return false; }
    bool IsFinished() override;

private:
    void SendAck(uint16_t block);

    bool m_finished;
    uint16_t m_nextBlock;
};

class TftpSendTransaction : public TftpTransaction {
public:
    TftpSendTransaction(TftpServer* server, IInternetAddress* peer, const VString& folder, const VString& fileName);

protected:
    bool OpenFile() override;
    void OnClosed() override;
    bool OnBlock(const TftpTransferPacket& packet, uint16_t block) override;
    void SendFirst() override;
    bool IsSend() const override { return true; }
    bool IsFinished() override;

private:
    bool SendNextBlock();

    bool m_lastBlockSent;
    bool m_finished;
    uint16_t m_block;
};

}  // namespace Halyard
