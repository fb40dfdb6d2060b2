// The waits of SFTPConnection on its server: an SFTP channel that gets no
// answer (to its start-up, to a request) within the server time-out ends the
// connection with a line naming what it waited for; SCP's open files keep
// the idle time-out.
#include "engine/base/engine_status.h"
#include "engine/session/session.h"
#include "engine/sftp/sftp_connection.h"
#include "engine/sftp/sftp_connection_internal.h"
#include "engine/sftp/sshcm_transport.h"
#include "foundation/addresses/address_factory.h"

using namespace sftpconnection;

void SFTPConnection::StartFileIdleTimer()
{
    if (m_mode == kScp) {
        StartIdleTimer();
        return;
    }
    if (!m_serverWatch || m_helper == nullptr)
        return;
    // A running watch looks again no later than a request sent now could
    // time out, and then by the oldest one awaited: only a changed time-out
    // (or a stopped timer) makes it start over, with the one in force now.
    if (m_idleTimer != 0 && m_helper->IsTimerRunning() && ServerWaitTimeout() == m_watchSeconds)
        return;
    m_helper->StopTimer();
    OnServerWatch();
}

void SFTPConnection::StopFileIdleTimer()
{
    if (m_mode == kScp)
        StopIdleTimer();
}

void SFTPConnection::StartServerWatch()
{
    int32_t seconds = ServerWaitTimeout();
    if (m_mode != kSftp || seconds <= 0 || m_helper == nullptr)
        return;
    m_watchStart = std::chrono::steady_clock::now();
    m_serverWatch = true;
    // The general timer is free: the connect that made the file system
    // used it, if at all, before.
    m_helper->StopTimer();
    m_watchSeconds = seconds;
    m_idleTimer = m_helper->StartTimer(uint32_t(seconds));
}

void SFTPConnection::StopServerWatch()
{
    if (!m_serverWatch)
        return;
    m_serverWatch = false;
    if (m_helper)
        m_helper->StopTimer();
    m_idleTimer = 0;
}

void SFTPConnection::OnTimer(unsigned int id)
{
    if (!m_serverWatch || (m_reconnectPending != 0 && id == m_reconnectPending)) {
        Connection::OnTimer(id);
        return;
    }
    m_idleTimer = 0;
    OnServerWatch();
}

int64_t SFTPConnection::ServerQuietMs(std::string& step)
{
    if (!m_fileSystem)
        return -1;
    int64_t quiet = 0;
    VString awaited;
    if (m_channel && m_channel->GetServerWait(&quiet, &awaited)) {
        step = awaited == "INIT" ? std::string("to the SFTP start-up")
                                 : std::string("to the SFTP request ") + awaited.GetString();
        return quiet;
    }
    // The channel is being opened, or its subsystem asked for.
    if (!m_connected) {
        step = "to the SFTP start-up";
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_watchStart)
            .count();
    }
    return -1;
}

void SFTPConnection::OnServerWatch()
{
    int32_t seconds = ServerWaitTimeout();
    if (seconds <= 0 || m_helper == nullptr) {
        m_serverWatch = false;
        return;
    }
    std::string step;
    int64_t quiet = ServerQuietMs(step);
    int64_t limit = int64_t(seconds) * 1000;
    if (quiet >= limit) {
        OnServerSilent(step, seconds);
        return;
    }
    // Nothing awaited: looked at again a whole time-out later.
    int64_t left = quiet < 0 ? limit : limit - quiet;
    m_watchSeconds = seconds;
    m_idleTimer = m_helper->StartTimer(uint32_t((left + 999) / 1000));
}

void SFTPConnection::OnServerSilent(const std::string& step, int32_t seconds)
{
    VUnknownPointer<SFTPConnection> self = AddRefPointer(this);
    StopServerWatch();
    std::string reason = NoAnswerReason(HostName().GetString(), uint16_t(m_session ? m_session->GetPort() : 0),
                                        unsigned(seconds), step);
    LogLine(NameConnectAttempt(reason, m_connectAttempt).c_str(), kLogTextEngine, 1);
    m_lastError.Reset(kEngineNoAnswer);
    // The step waited for is the error text the users of the connection show.
    m_connectFailure = reason.c_str();
    ForgetCurrentFolder();
    bool wasConnected = m_connected;
    // An orderly close would wait for the silent server's answer to it, and
    // a reconnect for that close: channel and transport go at once.
    if (wasConnected) {
        Connection::Disconnect(true);
        for (DirectorySlot& slot : m_slots)
            slot.Reset();
    }
    VUnknownPointer<SshcmTransport> transport = m_transport;
    ReleaseFileSystem();
    if (transport)
        transport->Abandon();
    ReleaseTransport();
    if (!wasConnected) {
        // The start-up failed, as one whose channel could not open: the
        // connect's retries apply.
        if (RetryAfterFailure() != kStatusSuccess && m_sink)
            m_sink->OnConnectComplete(m_cookie, kEngineNoAnswer);
        return;
    }
    if (m_sink)
        m_sink->OnConnectionLost(m_cookie, kEngineNoAnswer);
}
