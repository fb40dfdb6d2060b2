// What the session does with host output and with the stream's events: the
// ordered receive pass (transfer, recorder, script, logon, Zmodem start,
// raw log and capture, emulator), the connection states, the tab states,
// the end-of-connection clean-up and the automatic reconnect.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>

#include "config/model/global_config.h"
#include "config/model/terminal_config.h"
#include "foundation/reports/message_box.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/vunicode_string.h"
#include "halyard/session/debug_event_trace.h"
#include "halyard/printing/session_printing.h"
#include "halyard/session/term_session.h"
#include "halyard/session/session_monitor.h"

namespace Halyard {

namespace {

const int kReceiveRoom = 1920;
const int kTransferReceiveRoom = 4096;
const int kNoZmodem = INT_MIN;
const uint32_t kMsgLogonScriptingDisabled = 0xA100000D;

int HexDigit(uint8_t byte)
{
    if (byte >= '0' && byte <= '9')
        return byte - '0';
    if (byte >= 'a' && byte <= 'f')
        return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F')
        return byte - 'A' + 10;
    return -1;
}

// A report's last line says how the connection ended: the status bar has room for it.
VString LastLineOf(const char* text)
{
    std::string all = text ? text : "";
    while (!all.empty() && (all.back() == '\n' || all.back() == '\r'))
        all.pop_back();
    size_t at = all.find_last_of("\r\n");
    return VString(at == std::string::npos ? all.c_str() : all.c_str() + at + 1);
}

}  // namespace

// --- the receive pass ---

bool TermSession::OnDataAvailable()
{
    // Paints wait for the turn's end: a flood shows its last screen, not every one on the way.
    auto start = std::chrono::steady_clock::now();
    bool ran = false;
    for (;;) {
        VUnknownPointer<TermStream> stream = GetStream();
        if (stream)
            BeforeReceivePass(stream->ReceiveBuffer());
        if (!RunReceivePass())
            break;
        ran = true;
        stream = GetStream();
        if (!stream || std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kReceiveTurnMs))
            break;
        stream->MoveReceivedBlocks();
    }
    return ran;
}

bool TermSession::RunReceivePass()
{
    if (m_outputHeld || m_hostQuestions > 0 || IsFlowStopped())
        return false;
    VUnknownPointer<TermStream> stream = GetStream();
    // A transfer that ended on a timer, with nothing more arriving.
    if (m_transfer && m_transfer->IsFinished() && (!stream || stream->ReceiveBuffer().Unread() <= 0))
        ReleaseFileTransfer();
    if (!stream || stream->ReceiveBuffer().Unread() <= 0)
        return false;
    if (m_synchronous && !m_scriptCommand)
        return false;   // the data waits for the script's next wait
    if (!m_synchronous && int32_t(stream->ReceiveBuffer().Arrivals()) == m_receivedMark)
        return false;
    ProcessIncomingData(false);
    return true;
}

int TermSession::GetReceiveRoom()
{
    VUnknownPointer<TermStream> stream = GetStream();
    if (!stream)
        return 0;
    TermDataBuffer& buffer = stream->ReceiveBuffer();
    if (buffer.Unread() >= 4097)
        return 0;
    return std::min(buffer.FreeRoom(), m_transfer ? kTransferReceiveRoom : kReceiveRoom);
}

void TermSession::ProcessIncomingData(bool final)
{
    if (m_outputHeld || m_hostQuestions > 0 || IsFlowStopped())
        return;
    VUnknownPointer<TermStream> stream = GetStream();
    if (!stream)
        return;
    VUnknownPointer<ITermSession> hold = AddRefPointer<ITermSession>(this);
    TermDataBuffer& buffer = stream->ReceiveBuffer();
    m_receivedMark = int32_t(buffer.Arrivals());
    if (m_transfer) {
        if (!m_transfer->IsFinished()) {
            m_transfer->ProcessReceived(buffer);
            if (!m_transfer->IsFinished())
                return;
        }
        ReleaseFileTransfer();
    }
    ITermDoc* doc = GetDocument();
    if (!final) {
        if (doc && !doc->IsActive() && doc->MarksNewOutput())
            UpdateTabState(kTabNewOutput);
        m_lastActivity = time(nullptr);
    }
    if (m_scriptCommand) {
        bool accepted = m_scriptCommand->OnData(buffer);
        if (!accepted && m_synchronous)
            return;
    } else if (m_synchronous) {
        return;
    }
    if (m_recorder && buffer.Unread() > 0)
        m_recorder->OnHostOutput(buffer.Current(), buffer.Unread());
    if (m_logonScript)
        m_logonScript->Feed(buffer);
    int zmodem = kNoZmodem;
    // A 3270 data stream is binary: its bytes may spell a Zmodem start.
    if (!Terminal().m_disableZmodem && !(m_emulator && m_emulator->TakesTypedKeys()))
        zmodem = ScanZmodem(buffer);
    if (zmodem != kNoZmodem)
        buffer.LimitEnd(std::max(0, zmodem));
    if (buffer.Unread() > 0) {
        if (m_log && m_log->IsRaw() && !(m_emulator && m_emulator->TracesReceivedData()))
            m_log->WriteRaw(buffer.Current(), buffer.Unread());
        if (m_captureFile)
            Capture(buffer);
        if (m_dropPasses > 0) {
            buffer.StripBackspaceCancel();
            --m_dropPasses;
        }
        ITermView* view = GetView();
        ITabManager* tabs = GetTabManager();
        bool bracket = view && ((doc && doc->IsActive()) || (tabs && tabs->IsShown(this)));
        if (bracket)
            view->EndUpdate();
        RunEmulator(stream.Get());
        if (bracket)
            view->BeginUpdate();
    }
    if (zmodem != kNoZmodem) {
        buffer.RestoreEnd();
        if (zmodem < 0)
            buffer.InsertAtFront(kZmodemStart, -zmodem);
        ZmodemReceiveFactory factory = GetZmodemReceiveFactory();
        IFileTransfer* transfer = factory ? factory(this) : nullptr;
        if (transfer)
            SetFileTransfer(transfer);
        // The transfer takes the rest, pushed-back bytes included, on the next pass.
        m_receivedMark = -1;
        OnDataReady();
    }
    if (m_walk.moving)
        StepCursorWalk();
    if (m_logonScript) {
        m_logonScript->Step();
        EndLogonStepIfFinished();
    }
    if (m_scriptCommand)
        m_scriptCommand->PassEnded();
}

void TermSession::EndLogonStepIfFinished()
{
    if (!m_logonScript || !m_logonScript->IsFinished())
        return;
    bool prompt = m_promptWaiting;
    m_logonScript.reset();
    m_promptWaiting = false;
    KillTimer(kTimerLogonSettle);
    if (prompt) {
        KillTimer(kTimerSendDelay);
        PostNotification(kNotifyContinueSend, 0, 0);
    } else if (Terminal().m_useScriptFile) {
        StartLogonFile();
    }
}

void TermSession::RunEmulator(TermStream* stream)
{
    TermDataBuffer& buffer = stream->ReceiveBuffer();
    if (!m_emulator || buffer.Unread() <= 0)
        return;
    DataReader reader(buffer.Current(), size_t(buffer.Unread()), Terminal().m_strip8thBit);
    m_emulator->ProcessData(reader);
    size_t taken = reader.Committed();
    size_t kept = std::min<size_t>(taken, 2);
    m_shownTail.append(reinterpret_cast<const char*>(buffer.Current()) + taken - kept, kept);
    if (m_shownTail.size() > 2)
        m_shownTail.erase(0, m_shownTail.size() - 2);
    buffer.Read(nullptr, int(taken));
}

int TermSession::ScanZmodem(TermDataBuffer& buffer)
{
    int unread = buffer.Unread();
    const uint8_t* data = buffer.Current();
    for (int offset = 0; offset < unread; ++offset) {
        if (m_zmodemMatched == 0) {
            // Only the pattern's first byte can begin it: the rest is passed over at once.
            const void* first = std::memchr(data + offset, kZmodemStart[0], size_t(unread - offset));
            if (!first)
                break;
            offset = int(static_cast<const uint8_t*>(first) - data);
        }
        uint8_t byte = data[offset];
        if (byte == kZmodemStart[m_zmodemMatched]) {
            if (++m_zmodemMatched == 4) {
                m_zmodemMatched = 0;
                // Negative when the pattern began in an earlier pass: that
                // many of its bytes were shown then.
                return offset - 3;
            }
        } else {
            // The differing byte is not tried as the pattern's first.
            m_zmodemMatched = 0;
        }
    }
    return kNoZmodem;
}

// --- capture ---

bool TermSession::StartCapture(const char* path, bool hex, bool consume)
{
    CloseCapture();
    std::unique_ptr<VFile> file(new VFile);
    if (!file->Open(path, 0x40000000, 2))
        return false;
    m_captureFile = std::move(file);
    m_captureHex = hex;
    m_captureConsumes = consume;
    m_captureCarry = -1;
    m_captureHexError = 0;
    m_capturedSize = 0;
    return true;
}

uint64_t TermSession::StopCapture()
{
    if (m_captureFile)
        m_capturedSize = uint64_t(std::max<int64_t>(0, m_captureFile->GetSize()));
    CloseCapture();
    return m_capturedSize;
}

void TermSession::Capture(TermDataBuffer& buffer)
{
    const uint8_t* data = buffer.Current();
    int length = buffer.Unread();
    std::string out;
    for (int i = 0; i < length; ++i) {
        uint8_t byte = data[i];
        if (m_captureHex) {
            int digit = HexDigit(byte);
            if (m_captureCarry < 0) {
                if (digit >= 0)
                    m_captureCarry = digit;
            } else if (digit >= 0) {
                out += char(m_captureCarry << 4 | digit);
                m_captureCarry = -1;
            } else {
                m_captureHexError = 1;
            }
            continue;
        }
        // Text: every line end becomes CR LF; a CR waits for what follows.
        if (m_captureCarry == '\r') {
            out += "\r\n";
            m_captureCarry = -1;
            if (byte == '\n')
                continue;
        }
        if (byte == '\r')
            m_captureCarry = '\r';
        else if (byte == '\n')
            out += "\r\n";
        else
            out += char(byte);
    }
    int written = 0;
    if (!out.empty())
        m_captureFile->Write(out.data(), unsigned(out.size()), &written);
    if (m_captureConsumes)
        buffer.Read(nullptr, length);
}

void TermSession::CloseCapture()
{
    if (!m_captureFile)
        return;
    if (!m_captureHex && m_captureCarry == '\r') {
        int written = 0;
        m_captureFile->Write("\r", 1, &written);
    }
    m_captureFile->Close();
    m_captureFile.reset();
    m_captureCarry = -1;
}

// --- output hold, flow and pauses ---

void TermSession::SetOutputHeld(bool held)
{
    if (held == m_outputHeld)
        return;
    m_outputHeld = held;
    if (!held && GetStream())
        OnDataReady();
    if (ITermDoc* doc = GetDocument())
        doc->UpdateStatusBar();
}

void TermSession::SetFlowStopped(bool stopped)
{
    if (stopped == m_flowStopped)
        return;
    m_flowStopped = stopped;
    if (!stopped && GetStream())
        OnDataReady();
    if (ITermDoc* doc = GetDocument())
        doc->UpdateStatusBar();
}

void TermSession::SetDisplayPaused(bool paused)
{
    if (paused == m_displayPaused)
        return;
    m_displayPaused = paused;
    if (!paused && GetStream())
        OnDataReady();
}

void TermSession::ResumeReceive()
{
    if (m_locked)
        return;
    if (VUnknownPointer<TermStream> stream = GetStream())
        stream->DiscardReceived(false);
    m_flowStopped = false;
}

void TermSession::SetLocalFlowControl(bool on)
{
    m_localFlowControl = on;
    if (!on)
        m_flowStopped = false;
}

// --- small stream notices ---

void TermSession::UpdateConnectionIcon(bool)
{
    if (ITermView* view = GetView())
        view->RefreshConnectionIcon();
}

bool TermSession::SetBinaryMode(bool on)
{
    if (m_transfer)
        m_transfer->SetBinaryMode(on);
    return m_paste ? m_paste->SetBinaryMode(on) : false;
}

bool TermSession::IsBusyPasting()
{
    return m_transfer || (m_paste && m_paste->IsFileSend());
}

void TermSession::DisplayText(const char* bytes, int length)
{
    length = std::max(0, length);
    // Local text (trace lines, messages) is in the locale's encoding.
    VUnicodeString wide(bytes, length, kStringNormal);
    std::u32string text(wide.GetString(), wide.GetString() + wide.GetLength());
    if (m_log) {
        if (m_log->IsRaw())
            m_log->WriteRaw(reinterpret_cast<const uint8_t*>(bytes), length);
        else
            m_log->WriteText(text);
    }
    m_screen->WriteText(text);
}

void TermSession::SetFileTransfer(IFileTransfer* transfer)
{
    m_transfer.reset(transfer);
    if (ITermView* view = GetView())
        view->ShowTransferProgress(true);
}

void TermSession::ReleaseFileTransfer()
{
    if (!m_transfer)
        return;
    m_transfer.reset();
    if (ITermView* view = GetView())
        view->ShowTransferProgress(false);
    // Keys typed as the transfer ended may wait for a write it no longer waits for.
    if (!m_sendBuffer.empty() || !m_typed.empty())
        FlushSendBuffer(false);
}

void TermSession::SetLogonScript(ILogonScript* script)
{
    m_logonScript.reset(script);
    m_promptWaiting = false;
}

// --- connection states ---

void TermSession::OnStreamStateChanged(int state, const char* text, const VReportMessageParams& params)
{
    VUnknownPointer<ITermSession> hold = AddRefPointer<ITermSession>(this);
    VReportMessageParams record(params);
    if (m_scriptCommand && m_scriptCommand->OnStateChange(state, text))
        m_scriptCommand = nullptr;
    ITermView* view = GetView();
    if (state == kStateDisconnected) {
        KillTimer(kTimerScriptWait);
        m_scriptCommand = nullptr;
        if (view)
            view->OnDisconnected();
    } else if (state == kStateConnected) {
        if (view)
            view->OnConnected();
    }
    SetInactivityTimer(state == kStateConnected || state == kStateTransportUp);
    int previous = m_state;
    m_state = state;
    if (state == kStateDisconnected) {
        m_receivedMark = -1;
        m_tabState = kTabDisconnected;
        // Traced once per connection, however it ended.
        if (previous != kStateDisconnected) {
            uint32_t window = GetDocument() ? GetDocument()->GetWindowNumber() : 0;
            GetDebugEventTrace().AddSessionDisconnected(window, m_config->GetSessionName());
        }
    } else if (state == kStateConnected || state == kStateTransportUp) {
        m_closeReason = VString();
        m_connectedAt = time(nullptr);
        m_noAutoReconnect = false;
        m_wasConnected = true;
        m_tabState = kTabConnected;
    }
    if (m_captureFile)
        StopCapture();
    if (state != kStateConnected && state != kStateTransportUp) {
        m_monitorState = 0;
        if (m_monitor)
            m_monitor->Stop();
        ScopedLock guard(&m_lock);
        m_stream.Reset();
    }
    ITermDoc* doc = GetDocument();
    if (!doc || doc->IsMainWindowClosing())
        return;
    ITabManager* tabs = GetTabManager();
    m_statusText = text ? text : "";
    if (tabs) {
        tabs->Refresh();
        tabs->UpdateTab(this);
    }
    bool active = tabs && tabs->IsActive(this);
    if (active && view) {
        VString title = tabs->GetApplicationTitle();
        view->SetMainWindowTitle(title.IsEmpty() ? GetCaption() : title);
    }
    TerminalConfig& terminal = Terminal();
    bool closing = false;
    if (state == kStateConnected) {
        if (view && (terminal.m_idleCheck || terminal.m_idleNoopCheck || terminal.m_ejectPageInterval > 0))
            view->StartIdleTimer();
        SetDisplayPaused(true);
        if (terminal.m_startLogOnConnect && !m_log) {
            VReportMessageParams report;
            if (ToggleLog(terminal.m_rawLog, report) && m_log)
                m_log->WriteConnectMessage();
            else if (report.GetCode() != 0)
                ReportError(report);
            if (!GetStream())
                return;
        }
        if (tabs)
            SetTitle(tabs->ComputeTitle(m_config.Get()), true, false);
        if (m_title.Find(VString("%I")) >= 0 && ExpandTitle() && tabs && tabs->IsTitleInUse(this, m_title)) {
            VString base = m_title;
            for (int n = 1; n < 1000; ++n) {
                VString numbered;
                numbered.FormatMessage("%1 (%2!d!)", base.GetString(), n);
                if (!tabs->IsTitleInUse(this, numbered)) {
                    SetTitle(numbered, true, false);
                    break;
                }
            }
        }
        StartLogon();
        SetDisplayPaused(false);
        OnDataReady();
        if (tabs)
            tabs->Refresh();
    } else if (state == kStateTransportUp) {
        if (tabs)
            SetTitle(tabs->ComputeTitle(m_config.Get()), true, false);
        if (active && view)
            view->OnConnected();
        RefreshMenus();
    } else if (state == kStateDisconnected) {
        if (active && view) {
            view->OnDisconnected();
            view->Repaint();
        }
        m_outputHeld = false;
        bool error = record.GetCode() != 0;
        if (error) {
            ShowErrorInTerminal(record);
            m_closeReason = LastLineOf(record.GetTextNoNewline());
        }
        OnConnectionLost(error, true);
        if (error && view)
            view->AlertMainWindow();
        CloseSessionLog(true);
        if (!active && tabs && GetGlobalConfig()->GetFlag("Show Connection Closed Dialog"))
            tabs->FlagClosedTab(this);
        if (terminal.m_clearOnDisconnect) {
            m_screen->ClearScreen();
            m_screen->ClearHistory();
        }
        if (ShouldCloseOnDisconnect()) {
            closing = true;
            doc->CloseTab();
        } else if (tabs) {
            tabs->Refresh();
        }
    }
    if (!closing) {
        if (view)
            view->SetConnected(state == kStateConnected || state == kStateTransportUp);
        RefreshMenus();
    }
}

bool TermSession::AutoReconnectOn()
{
    int mode = Terminal().m_autoReconnect;
    if (mode == 2)
        return GetGlobalConfig()->GetNumber("Auto Reconnect") != 0;
    return mode != 0;
}

bool TermSession::ShouldCloseOnDisconnect()
{
    bool wanted = Terminal().m_closeOnDisconnect || GetGlobalConfig()->GetFlag("Exit When Last Session Is Disconnected");
    bool reconnectPending = AutoReconnectOn() && !m_noAutoReconnect;
    return wanted && !reconnectPending;
}

void TermSession::StartLogon()
{
    // The expect/send list runs first; the script file follows its end.
    LogonScriptFactory factory = GetLogonScriptFactory();
    if (Terminal().m_useLoginScript && LogonRefused(Terminal().m_useLoginScript))
        return;
    if (factory && Terminal().m_useLoginScript) {
        SetLogonScript(factory(this));
        if (!m_logonScript)
            return;
        // Sends that need no host output go at once.
        m_logonScript->Step();
        if (!m_logonScript->IsFinished())
            return;
        m_logonScript.reset();
    }
    if (Terminal().m_useScriptFile && !LogonRefused(Terminal().m_useScriptFile))
        StartLogonFile();
}

bool TermSession::LogonRefused(VProfile<bool>& option)
{
    GlobalConfig* global = GetGlobalConfig();
    if (!global || !global->GetFlag("Disable All Scripting"))
        return false;
    VReportMessageParams question(kMsgLogonScriptingDisabled);
    if (VMessageBoxNoParent(question.GetText(), kMessageBoxYesNo | kMessageBoxWarning, nullptr) ==
        kMessageBoxAnswerYes)
        option.SetValue(false);
    return true;
}

void TermSession::StartLogonFile()
{
    LogonFileRunner runner = GetLogonFileRunner();
    const ProfilePath& setting = Terminal().m_scriptFilename;
    if (!runner || setting.GetValue().IsEmpty())
        return;
    std::string path = setting.GetValue().GetString();
    size_t at = path.find("%C");
    if (at != std::string::npos) {
        VStringI folder;
        GetConfigPathVariable(&folder);
        path.replace(at, 2, folder.GetString());
    }
    VString expanded(path.c_str());
    int kind = 0;
    setting.GetVariables().Expand(expanded, kind);
    runner(this, expanded.GetString());
}

void TermSession::OnStreamClosed(const VReportMessageParams& params, int closeType)
{
    VUnknownPointer<ITermSession> hold = AddRefPointer<ITermSession>(this);
    VReportMessageParams record(params);
    {
        VUnknownPointer<IConnectConfig> config;
        if (GetProtocolConfig(config.Receive()) && config->GetTraceLevel() > 0)
            WriteScreen("[LOCAL] : Stream has closed [%1] : %2\r\n",
                        closeType == kCloseNoAutoReconnect ? "CLOSE_TYPE_NO_AUTO_RECONNECT" : "CLOSE_TYPE_NONSPECIFIC",
                        record.GetTextNoNewline());
    }
    if (closeType == kCloseNoAutoReconnect) {
        m_noAutoReconnect = true;
        record = VReportMessageParams();
    }
    if (ITermView* view = GetView())
        view->StopIdleTimer();
    Cleanup(false);
    OnStreamStateChanged(kStateDisconnected, "", record);
}

void TermSession::Disconnect()
{
    VUnknownPointer<ITermSession> hold = AddRefPointer<ITermSession>(this);
    m_noAutoReconnect = true;
    if (m_countdown > 0) {
        CancelReconnect(true);
        OnStreamStateChanged(kStateDisconnected, "", VReportMessageParams());
        return;
    }
    if (GetView())
        ProcessIncomingData(true);
    VUnknownPointer<TermStream> stream = GetStream();
    if (stream) {
        stream->Close(false);
        stream->DiscardReceived(true);
    } else {
        OnStreamStateChanged(kStateDisconnected, "", VReportMessageParams());
    }
}

void TermSession::Cleanup(bool keepLog)
{
    VUnknownPointer<ITermSession> hold = AddRefPointer<ITermSession>(this);
    if (GetView())
        ProcessIncomingData(true);
    m_logonScript.reset();
    KillTimer(kTimerLogonSettle);
    m_promptWaiting = false;
    if (m_log && keepLog)
        m_log->WriteDisconnectMessage();
    else
        CloseSessionLog(true);
    EndPaste();
    if (m_transfer) {
        m_transfer->Abort();
        ReleaseFileTransfer();
    }
    m_transferTail.clear();
    if (m_printing)
        m_printing->StopAutoPrint();
    if (m_monitor)
        m_monitor->Stop();
    ScopedLock guard(&m_lock);
    m_stream.Reset();
    m_monitorState = 0;
}

// --- automatic reconnect ---

void TermSession::OnConnectionLost(bool withError, bool countdown)
{
    if (!AutoReconnectOn())
        return;
    if (m_noAutoReconnect) {
        if (withError)
            WriteScreen("\r\nPress Enter to reconnect.");
        return;
    }
    if (countdown)
        StartReconnectCountdown();
    else
        SetTimer(kTimerReconnect, 1000);
}

void TermSession::StartReconnectCountdown()
{
    m_countdown = GetGlobalConfig()->GetNumber("Auto Reconnect Interval");
    SetTimer(kTimerReconnect, 1000);
    if (ITermView* view = GetView())
        view->AlertMainWindow();
    BlockInput();
    WriteScreen("\r\nPress Ctrl+C to cancel or Enter to reconnect immediately.");
    WriteScreen("\r\nReconnecting in %1!d! seconds...", m_countdown);
}

void TermSession::ShowCountdownLine()
{
    // The new line replaces the previous one.
    m_screen->SetCursorRow(std::max(0, m_screen->GetCursorRow() - 1));
    WriteScreen("\r\nReconnecting in %1!d! seconds...", m_countdown);
}

void TermSession::ReconnectNow()
{
    KillTimer(kTimerReconnect);
    WriteScreen("\r\n");
    // The countdown ends here: reconnecting is not cancelling it.
    if (m_countdown > 0)
        UnblockInput();
    m_countdown = 0;
    VReportMessageParams report;
    if (!Reconnect(report, true))
        ShowErrorInTerminal(report);
}

void TermSession::CancelReconnect(bool keepTab)
{
    WriteScreen("\r\nReconnect canceled.");
    UnblockInput();
    m_countdown = 0;
    KillTimer(kTimerReconnect);
    if (keepTab)
        return;
    if (GetGlobalConfig()->GetFlag("Exit When Last Session Is Disconnected") || Terminal().m_closeOnDisconnect) {
        if (ITermDoc* doc = GetDocument())
            doc->CloseTab();
    }
}

bool TermSession::Reconnect(VReportMessageParams& report, bool reload)
{
    if (m_countdown > 0)
        CancelReconnect(true);
    if (m_config->IsDefaultSession() || reload) {
        // Without a session database here, a copy of the current one.
        VUnknownPointer<SessionConfig> fresh(m_config->Clone());
        ApplyConfig(fresh.Get(), false);
    }
    m_screen->Resize(m_screen->GetRows(), m_screen->GetColumns(), Terminal().m_scrollback);
    // The new connection's lines start below the last one's.
    if (m_screen->GetCursorColumn() > 0)
        WriteScreen("\r\n");
    return Connect(report);
}

// --- tab states and connection time ---

void TermSession::UpdateTabState(int requested)
{
    ITermDoc* doc = GetDocument();
    bool active = doc && doc->IsActive();
    bool connected = m_state == kStateConnected || m_state == kStateTransportUp;
    int state;
    if (active) {
        state = m_locked ? kTabLocked : (connected ? kTabConnected : kTabDisconnected);
    } else if (requested == kTabInactive && !GetGlobalConfig()->GetFlag("Show Inactivity Status")) {
        state = m_locked ? kTabLocked : kTabNewOutput;
    } else if (m_locked) {
        state = kTabLocked;
    } else if (requested == kTabLocked) {
        state = connected ? kTabConnected : kTabDisconnected;
    } else {
        state = requested;
    }
    if (state == m_tabState)
        return;
    m_tabState = state;
    if (ITabManager* tabs = GetTabManager())
        tabs->UpdateTab(this);
}

void TermSession::GetTabStates(int tabStyle, int* iconState, int* textState)
{
    ITermDoc* doc = GetDocument();
    bool active = doc && doc->IsActive();
    *iconState = *textState = m_tabState;
    if (GetGlobalConfig()->GetFlag("Show Status Indicators")) {
        if (tabStyle != 1)
            *iconState = -1;
        if (m_locked && tabStyle != 2)
            *textState = kTabLocked;
        else if (active && tabStyle == 1)
            *textState = -1;
    } else {
        *textState = m_locked ? kTabLocked : (active ? -1 : m_tabState);
        *iconState = -1;
    }
}

void TermSession::SetInactivityTimer(bool on)
{
    if (on && GetGlobalConfig()->GetFlag("Show Inactivity Status"))
        SetTimer(kTimerInactivity, 1000);
    else
        KillTimer(kTimerInactivity);
}

VString TermSession::GetElapsedText()
{
    if (!IsConnected())
        return m_elapsedText;
    time_t seconds = std::max<time_t>(0, time(nullptr) - m_connectedAt);
    long days = long(seconds / 86400) % 100;
    VString text;
    if (days > 0)
        text.FormatMessage("%1!02d!d:", int(days));
    struct tm parts = {};
    time_t rest = seconds % 86400;
    gmtime_r(&rest, &parts);
    char clock[32];
    strftime(clock, sizeof clock, GetGlobalConfig()->GetFlag("Never Show Seconds") ? "%H:%M" : "%H:%M:%S", &parts);
    text += clock;
    m_elapsedText.FormatMessage("%1!11s!", text.GetString());
    return m_elapsedText;
}

// --- state queries for the menus ---

bool TermSession::CanConnect(bool strict)
{
    if (GetStream())
        return false;
    return !strict || !m_locked;
}

bool TermSession::CanDisconnect()
{
    if (GetGlobalConfig()->GetFlag("Disable Close") || m_locked)
        return false;
    return GetStream() || m_countdown > 0;
}

bool TermSession::CanClose()
{
    if (m_locked)
        return false;
    return !GetGlobalConfig()->GetFlag("Disable Close") || !IsConnected();
}

bool TermSession::CanStartFileTransfer()
{
    return !m_locked && IsConnected() && !m_sftpTab && !IsBusyPasting() && !m_paste &&
           Terminal().m_emulation.GetValue() != "TN3270";
}

bool TermSession::HasStreamOrCountdown() { return GetStream() || m_countdown > 0; }

}  // namespace Halyard
