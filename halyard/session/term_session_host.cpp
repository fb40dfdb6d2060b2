// What a host's request lines (ESC & "&B...") and the other host strings
// ask of the session: the main window's services through the tab manager,
// the shared printer, file sends and receives in the session's transfer
// folders, the host message and the cursor shape.
#include <QString>

#include "config/model/global_config.h"
#include "config/model/terminal_config.h"
#include "halyard/session/session_services.h"
#include "halyard/session/term_session.h"
#include "widgets/helpers/shared_printer.h"
#include "options/helpers/printer_selection.h"

namespace Halyard {

namespace {

std::string Text(const VProfileString& value) {
    const VString& text = value.GetValue();
    return std::string(text.GetString(), text.GetLength());
}

VString Wide(const std::u32string& text) {
    std::wstring wide(text.begin(), text.end());
    return VString(wide.c_str());
}

}  // namespace

bool TermSession::ExecuteEscapeSequences() {
    GlobalConfig* global = GetGlobalConfig();
    return global && global->GetFlag("Execute Escape Sequence");
}

bool TermSession::SuppressExitCodes() {
    GlobalConfig* global = GetGlobalConfig();
    return global && global->GetFlag("Suppress Execute Escape Sequence Exit Codes");
}

bool TermSession::OpenUrl(const std::string& url) {
    ITabManager* tabs = GetTabManager();
    return tabs && tabs->OpenUrl(VString(url.c_str()));
}

bool TermSession::OpenDocument(const std::string& path) {
    ITermDoc* doc = GetDocument();
    return doc && doc->Open(VString(path.c_str()));
}

void TermSession::StreamHostRequest(const std::string& text) {
    // The stream is called without the session lock.
    if (VUnknownPointer<TermStream> stream = GetStream())
        stream->HandleHostRequest(text);
}

bool TermSession::SelectPrinter(const std::string& name) { return SelectPrinterByName(name.c_str()); }

bool TermSession::RunHostCommand(const std::string& command) {
    if (!GetTabManager())
        return false;
    // Asked once this receive pass is over, with the host's output waiting:
    // the emulator is not entered again while the question is open.
    ++m_hostQuestions;
    VUnknownPointer<TermSession> self = AddRefPointer(this);
    QueueCall([self, command] { self->AskHostCommand(command); });
    return true;
}

void TermSession::AskHostCommand(const std::string& command) {
    ITabManager* tabs = GetTabManager();
    VString line(command.c_str());
    bool agreed = tabs && GetStream() && tabs->ConfirmHostCommand(this, line);
    --m_hostQuestions;
    OnDataReady();
    tabs = GetTabManager();
    if (!agreed || !tabs) {
        AnswerHostRequest(false);
        return;
    }
    VUnknownPointer<TermSession> self = AddRefPointer(this);
    tabs->RunCommand(line, [self](bool ok) { self->AnswerHostRequest(ok); });
}

void TermSession::AnswerHostRequest(bool ok) {
    if (!SuppressExitCodes() && GetStream())
        SendText(ok ? U"S" : U"F");
}

void TermSession::RunScript(const std::string& path) {
    if (ITabManager* tabs = GetTabManager())
        tabs->RunScriptFile(this, VString(path.c_str()), false);
}

bool TermSession::SendFile(const std::string& path) {
    VReportMessageParams error;
    IPasteOperation* paste = CreateTextFileSend(this, VString(path.c_str()), &error, true);
    if (!paste) {
        ReportError(error);
        return false;
    }
    StartPaste(paste);
    return true;
}

bool TermSession::StartReceive(const std::string& path, bool hex) {
    // The received data still reaches the screen.
    return StartCapture(path.c_str(), hex, false);
}

bool TermSession::EndReceive(uint64_t* count) {
    bool failed = HasCaptureError();
    *count = StopCapture();
    return !failed;
}

bool TermSession::ResizeTerminal(int rows, int columns) {
    // "Disable Resize": 0 allows it, 2 leaves it to the global option.
    int disable = Terminal().m_disableResize.GetValue();
    GlobalConfig* global = GetGlobalConfig();
    bool allowed = disable == 0 || (disable == 2 && !(global && global->GetFlag("Disable Resize")));
    ITabManager* tabs = GetTabManager();
    if (!allowed || !tabs)
        return false;
    tabs->ResizeTab(this, rows, columns);
    return true;
}

int TermSession::GetMaxColumns() { return m_screen ? m_screen->GetMaxColumns() : 32000; }

std::string TermSession::UploadFolder() { return Text(Terminal().m_uploadDirectory); }

std::string TermSession::DownloadFolder() { return Text(Terminal().m_downloadDirectory); }

void TermSession::LogHostRequest(const std::string& text) {
    // A text log notes every request, executed or not; a raw log keeps only the host's bytes.
    if (m_log && !m_log->IsRaw()) {
        std::string line = "[HOST REQUEST] " + text + "\r\n";
        std::u32string wide;
        for (unsigned char c : line)
            wide += char32_t(c);
        m_log->WriteText(wide);
    }
}

void TermSession::SetHostMessage(const std::u32string& text) {
    m_hostMessage = Wide(text);
    if (ITermDoc* doc = GetDocument())
        doc->ShowHostMessage(m_hostMessage);
    RefreshView();
}

void TermSession::Bell() {
    TerminalConfig& terminal = Terminal();
    if (terminal.m_audioBell)
        Beep();
    // A bell during a flash adds nothing: the flash ends as it began.
    if (terminal.m_visualBell && m_screen && !m_bellFlashing) {
        m_bellFlashing = true;
        m_screen->SetReverseScreen(!m_screen->IsReverseScreen());
        SetTimer(kTimerVisualBell, 150);
    }
}

void TermSession::OfferScriptCharacter(char32_t c) {
    // The command may complete on any character and leave.
    if (m_scriptCommand)
        m_scriptCommand->OnCharacter(c);
}

bool TermSession::GetIgnoreEscape() const {
    bool on = false;
    if (m_emulator)
        m_emulator->GetIgnoreEscape(&on);
    return on;
}

void TermSession::SetIgnoreEscape(bool on) {
    if (m_emulator)
        m_emulator->SetIgnoreEscape(on);
}

void TermSession::SetCursorShape(bool blink, int style) {
    m_cursorBlink = blink;
    m_cursorStyle = style;
    RefreshView();
}

}  // namespace Halyard
