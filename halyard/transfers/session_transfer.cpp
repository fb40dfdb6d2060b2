/*
 * Sits between a transfer engine and its terminal session. Received data goes to the engine
 * through ProcessReceived, the engine's answers come back through Send, and Flush writes as much
 * of m_pending as the session takes, with OnCanSend resuming the rest. Received data, write
 * readiness, timers and Abort all end in AfterStep, which does nothing until the engine has
 * finished and then gives back the upload list, the stream's mode and the keyboard. The destructor
 * restores mode and keyboard for a transfer that goes away sooner.
 */
#include "halyard/transfers/session_transfer.h"

#include "config/model/connect_config.h"
#include "config/model/global_config.h"
#include "config/model/terminal_config.h"
#include "foundation/files/path_macros.h"
#include "halyard/emulation/terminal_emulator.h"
#include "halyard/session/term_session.h"
#include "halyard/streams/term_stream.h"
#include "halyard/transfers/transfer_file_list_dialog.h"

namespace Halyard {

SessionTransferHost::SessionTransferHost(TermSession* session, bool waitForBinary) : m_session(session)
{
    // Keys typed now would land in the protocol's byte stream; Ctrl+C then
    // reaches Abort instead of the host.
    m_session->BlockInput();
    m_keyboardHeld = true;
    VUnknownPointer<TermStream> stream = session->GetStream();
    if (!stream)
        return;
    // Read before the switch below, which would hide the mode to go back to. Without a stream the
    // field keeps its default of true, so RestoreBinaryMode changes nothing.
    m_binaryBefore = stream->IsBinaryMode();
    // A stream already transparent needs no confirmation to go on.
    m_waitingForBinary = waitForBinary && !m_binaryBefore;
    stream->SetBinaryMode(true);
}

// The derived class and its engine are already destroyed here, so Engine() and PendingUploads()
// must not be called.
SessionTransferHost::~SessionTransferHost()
{
    // The last answer may still wait for the line: the peer waits for it.
    if (!m_pending.empty())
        m_session->SendTransferTail(m_pending);
    RestoreBinaryMode();
    ReleaseKeyboard();
}

void SessionTransferHost::Abort()
{
    Engine().Abort();
    AfterStep();
}

void SessionTransferHost::ProcessReceived(TermDataBuffer& buffer)
{
    // The buffer is left unread; SetBinaryMode picks it up from the stream.
    if (m_waitingForBinary)
        return;
    Engine().ProcessReceived(buffer);
    AfterStep();
}

void SessionTransferHost::OnCanSend()
{
    Flush();
    // Older bytes go first: the engine may produce more only once m_pending has drained.
    if (m_pending.empty())
        Engine().OnCanSend();
    AfterStep();
}

void SessionTransferHost::SetBinaryMode(bool on)
{
    if (!on || !m_waitingForBinary)
        return;
    // Cleared first, because ProcessReceived returns at once while it is set.
    m_waitingForBinary = false;
    // What arrived meanwhile is still in the stream's buffer.
    if (VUnknownPointer<TermStream> stream = m_session->GetStream())
        ProcessReceived(stream->ReceiveBuffer());
}

void SessionTransferHost::AfterStep()
{
    if (!Engine().IsFinished())
        return;
    if (m_returnUploads) {
        *m_returnUploads = PendingUploads();
        // AfterStep can run again after the end; without this the list would be overwritten a
        // second time.
        m_returnUploads = nullptr;
    }
    RestoreBinaryMode();
    ReleaseKeyboard();
}

void SessionTransferHost::AfterTimer()
{
    AfterStep();
    if (Engine().IsFinished())
        m_session->ProcessHeldData();
}

void SessionTransferHost::RunPass() { m_session->ProcessHeldData(); }

std::string SessionTransferHost::ShownTail() { return m_session->GetShownTail(); }

void SessionTransferHost::ReleaseKeyboard()
{
    if (!m_keyboardHeld)
        return;
    // Called from both AfterStep and the destructor; the flag pairs the constructor's BlockInput
    // with exactly one UnblockInput.
    m_keyboardHeld = false;
    m_session->UnblockInput();
}

void SessionTransferHost::RestoreBinaryMode()
{
    if (m_restored)
        return;
    m_restored = true;
    if (m_binaryBefore)
        return;
    if (VUnknownPointer<TermStream> stream = m_session->GetStream())
        stream->SetBinaryMode(false);
}

void SessionTransferHost::Send(const std::string& bytes)
{
    m_pending += bytes;
    Flush();
}

bool SessionTransferHost::CanSend()
{
    VUnknownPointer<TermStream> stream = m_session->GetStream();
    // A missing stream counts as ready, matching Flush, which then drops the bytes.
    return m_pending.empty() && (!stream || stream->IsWriteQueueEmpty());
}

void SessionTransferHost::Show(const std::string& text)
{
    if (TerminalEmulator* emulator = m_session->GetEmulator())
        emulator->ProcessData(text);
}

void SessionTransferHost::SuppressCancelEcho() { m_session->SetDropPasses(2); }

void SessionTransferHost::SetTimer(int id, int milliseconds)
{
    std::unique_ptr<QTimer>& timer = m_timers[id];
    // One timer per id, connected once. A later call restarts it with the new interval, and it
    // repeats until KillTimer stops it.
    if (!timer) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, [this, id] { OnEngineTimer(id); });
    }
    timer->start(milliseconds);
}

void SessionTransferHost::KillTimer(int id)
{
    auto it = m_timers.find(id);
    if (it != m_timers.end())
        it->second->stop();
}

bool SessionTransferHost::ChooseUploads(std::deque<std::string>* uploads, bool* ascii)
{
    TerminalConfig& terminal = m_session->Terminal();
    VString folder = ExpandPathMacros(terminal.m_uploadDirectory.GetValue(), nullptr, nullptr, nullptr, 0);
    *ascii = GetGlobalConfig()->GetFlag("ZModem Upload ASCII");
    if (!ShowTransferFileListDialog(nullptr, TransferMessage(0x610002A1), folder.GetString(), uploads, false,
                                    nullptr, true, ascii))
        return false;
    // Saved only on acceptance; a cancelled dialog leaves the setting alone, although *ascii was
    // written.
    GetGlobalConfig()->SetFlag("ZModem Upload ASCII", *ascii);
    return true;
}

int SessionTransferHost::TraceLevel()
{
    VUnknownPointer<IConnectConfig> config;
    if (!m_session->GetProtocolConfig(config.Receive()))
        return 0;
    return config->GetTraceLevel();
}

void SessionTransferHost::Flush()
{
    VUnknownPointer<TermStream> stream = m_session->GetStream();
    if (!stream) {
        // Kept bytes would hold CanSend at false with nothing left to take them.
        m_pending.clear();
        return;
    }
    while (!m_pending.empty()) {
        int n = m_session->WriteRaw(reinterpret_cast<const uint8_t*>(m_pending.data()),
                                    static_cast<int>(m_pending.size()));
        if (n <= 0)
            return;
        // With 1000 bytes pending and 600 taken, 400 stay; if the next write returns 0, they wait
        // for OnCanSend.
        m_pending.erase(0, static_cast<size_t>(n));
    }
}

}  // namespace Halyard
