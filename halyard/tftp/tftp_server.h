// The terminal client's TFTP server: one UDP port on every local IPv4
// address, read requests served from the download folder and write
// requests stored in the upload folder, octet mode only. Each accepted
// request becomes a transaction with a socket of its own
// (tftp_transaction.h). At most one server runs per process.
//
// One process-wide lock guards the server, its transaction list, its log
// and the allowed hosts. Socket completions arrive on the poll thread; the
// retransmission timer runs on the thread that started the service.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/files/text_file.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/notification_sink.h"
#include "halyard/tftp/tftp_transaction.h"
#include "net/socket.h"

namespace Halyard {

// Process-wide calls, all under the TFTP lock.
//
// Starts the server unless one runs; false with the reason in `report`
// (its code 0 when the user cancelled the folders prompt).
bool StartTftpServer(VReportMessageParams& report);
void StopTftpServer();
bool IsTftpServerRunning();
// A terminal session connected to the numeric host: counted in the
// allowed hosts; with start option 1 the server starts first (false when
// that fails).
bool RegisterTftpHost(const char* host, VReportMessageParams& report);
// The session to the host ended. At the host's last session it leaves the
// allowed hosts and, while connections are restricted, its transfers are
// closed. False for a host never registered.
bool UnregisterTftpHost(const char* host);

// The retransmission clock: the server checks every `tickMs`, and a packet
// is due again `retransmitMs` after it was sent. One second each unless a
// test shortens them; takes effect at the next start.
struct TftpTimings {
    uint32_t tickMs = 1000;
    uint32_t retransmitMs = 1000;
};
void SetTftpTimings(const TftpTimings& timings);
TftpTimings GetTftpTimings();

// A socket completion of a closed socket or a cancelled read: nothing to do.
bool IsClosedStatus(uint32_t status);
// A status or message code as one line of text.
VString StatusText(uint32_t status);

// Sends an ERROR packet for `message` to `peer` (nothing without a socket).
void SendTftpError(ISocket* socket, IInternetAddress* peer, IReportMessageParams& message, uint32_t cookie);

namespace Interface {
class TftpServer : public TftpDatagramSink {};
}  // namespace Interface

class TftpServer : public VUnknown<Interface::TftpServer>, public CommonUI::VNotificationSink {
public:
    TftpServer();
    ~TftpServer() override;
    TftpServer(const TftpServer&) = delete;
    TftpServer& operator=(const TftpServer&) = delete;

    // TFTP lock held by the caller.
    bool Start(VReportMessageParams& report);
    // Called back by the application once the server registered itself:
    // the timer and the first receive.
    void StartService();
    void Stop();
    // Closes the transactions with the host (all of them for null).
    void CloseTransactions(const char* host);
    void RemoveTransaction(TftpTransaction* transaction);
    // One log line, when a log file is open; `peer` empty for server events.
    void Log(IReportMessageParams& message, const char* peer);
    // The bound port; 0 before the bind.
    uint16_t GetPort();
    // The timing taken at the start.
    const TftpTimings& GetTimings() const { return m_timings; }

    uint32_t QueryInterface(const IID& iid, void** out) override;

    // The server socket's completions.
    void OnWrite(uint32_t cookie, uint32_t status, IBuffer* buffer, uint32_t written) override;
    void OnReadFrom(uint32_t cookie, uint32_t status, IBuffer* buffer, IInternetAddress* source,
                    uint32_t flags) override;

    int OnTimer(unsigned int id) override;

private:
    // The new transaction to start, or null; TFTP lock held.
    VUnknownPointer<TftpTransaction> HandleRequest(IBuffer* buffer, IInternetAddress* source);
    // The server socket failed: logged, and the server stops.
    void Fail(uint32_t code, uint32_t status, IInternetAddress* peer);

    std::vector<VUnknownPointer<TftpTransaction>> m_transactions;
    VTextFile m_log;
    VUnknownPointer<ISocket> m_socket;
    VString m_uploadFolder;
    VString m_downloadFolder;
    uint16_t m_port;
    TftpTimings m_timings;
};

}  // namespace Halyard
