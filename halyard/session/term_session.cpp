// The session's construction, configuration, stream binding and lifetime.
#include "halyard/session/term_session.h"
#include "halyard/session/session_monitor.h"

#include <cstdarg>
#include <cstring>

#include "config/model/global_config.h"
#include "config/model/protocol_registry.h"
#include "config/model/terminal_config.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/text/vunicode_string.h"
#include "halyard/printing/session_printing.h"
#include "halyard/session/debug_event_trace.h"
#include "halyard/tn3270/tn3270_emulator.h"

namespace Halyard {

// Sets up a terminal session and binds its configuration, stream, emulator and screen together.
// Connect obtains a stream and hands it to AttachStream, which stores it and builds a fresh
// emulator over the existing screen. ApplyConfig and ApplyConfigChanges swap the configuration
// pointer first and then bring the screen, emulator and view into line with it. The session lock
// covers the stream and configuration pointers and the queue of deferred calls. Deferred work
// returns through the session's own sink, where OnNotification and OnTimer dispatch it.
const uint8_t kZmodemStart[4] = {0x2A, 0x2A, 0x18, 0x42};

namespace {

// These hooks are shared by all sessions and stay null until their setter runs, so code that
// fetches one must be ready for null.
SessionLogFactory g_logFactory = nullptr;
PasteFactory g_pasteFactory = nullptr;
ZmodemReceiveFactory g_zmodemFactory = nullptr;
LogonScriptFactory g_logonFactory = nullptr;
LogonFileRunner g_logonFileRunner = nullptr;

const char kApplicationName[] = "Halyard";
const char kProgramVersion[] = "0.1";

}  // namespace

void SetSessionLogFactory(SessionLogFactory factory) { g_logFactory = factory; }
SessionLogFactory GetSessionLogFactory() { return g_logFactory; }
void SetPasteFactory(PasteFactory factory) { g_pasteFactory = factory; }
PasteFactory GetPasteFactory() { return g_pasteFactory; }
void SetZmodemReceiveFactory(ZmodemReceiveFactory factory) { g_zmodemFactory = factory; }
ZmodemReceiveFactory GetZmodemReceiveFactory() { return g_zmodemFactory; }
void SetLogonScriptFactory(LogonScriptFactory factory) { g_logonFactory = factory; }
LogonScriptFactory GetLogonScriptFactory() { return g_logonFactory; }
void SetLogonFileRunner(LogonFileRunner runner) { g_logonFileRunner = runner; }
LogonFileRunner GetLogonFileRunner() { return g_logonFileRunner; }

// Builds the screen, key map, encoding and palette from the configuration, but neither stream nor
// emulator; those come with AttachStream. Until m_constructed is set at the end, ReportSoon defers
// reports, because ReportError is pure here and the derived part of the object does not exist yet.
TermSession::TermSession(SessionConfig* config, int rows, int columns)
    : m_capturedSize(0), m_captureHexError(0), m_captureConsumes(false), m_captureHex(false), m_captureCarry(-1),
      m_receivedMark(-1), m_state(kStateDisconnected), m_config(AddRefPointer(config)), m_inputBlock(0),
      m_titleForced(false), m_localFlowControl(false), m_outputHeld(false), m_flowStopped(false),
      m_displayPaused(false), m_idleSeconds(0), m_keepaliveSeconds(0), m_countdown(0), m_zmodemMatched(0),
      m_messageText("Ready"), m_noAutoReconnect(false), m_sftpTab(false), m_dropPasses(0), m_wasConnected(false),
      m_locked(false), m_pendingForce(false), m_chatPosition(-1), m_connectedAt(0), m_monitorState(0),
      m_lastActivity(0), m_tabState(kTabDisconnected), m_findRestart(true), m_findRow(0), m_findColumn(0),
      m_findFlags(0), m_windowRect{0, 0, 0, 0}, m_promptWaiting(false), m_scriptCommand(nullptr), m_synchronous(false),
      m_previousColumns(int16_t(columns)), m_constructed(false)
{
    // The sink comes first because a report raised further down is queued, and QueueCall posts a
    // notification to it.
    CommonUI::VNotificationSink::Create();
    TerminalConfig& terminal = Terminal();
    m_cursorBlink = terminal.m_blinkingCursor;
    m_cursorStyle = terminal.m_cursorStyle;
    // FillPalette writes by index and does not grow the vector, so the size must be set before it
    // runs: 16 base colours, 216 cube colours and 24 greys make 256.
    m_palette.assign(256, 0);
    SelectKeymap(terminal.m_keymapName.GetValue(), terminal.m_keymapFilename.GetValue());
    // The screen is told the larger of the starting width and the global limit, so a session
    // opened wider than that limit still fits.
    int maxColumns = std::max(columns, TerminalGlobals::FromGlobalConfig().maxColumns);
    m_screen.reset(new TermScreen(rows, columns, maxColumns, terminal.m_scrollback, terminal.m_scrollToClear,
                                  terminal.m_ansiColor, terminal.m_schemeOverridesAnsi));
    if (terminal.m_useWordDelimiters) {
        std::string delimiters = terminal.m_wordDelimiters.GetValue().GetString();
        m_screen->SetWordCharacters(&delimiters);
    }
    SetEncoding(terminal.m_outputTransformer.GetValue());
    FillPalette();
    // From here on ReportSoon calls ReportError directly instead of queueing.
    m_constructed = true;
}

// Reports at once when construction is over, otherwise through the call queue. The direct route
// passes a copy because ReportError takes a non-const reference.
void TermSession::ReportSoon(const VReportMessageParams& report)
{
    if (m_constructed) {
        VReportMessageParams copy(report);
        ReportError(copy);
        return;
    }
    // The caller's report is gone by the time the queued call runs, so the lambda owns a copy. The
    // shared pointer keeps the lambda copyable, as std::function requires, and lets ReportError
    // have a non-const object.
    auto held = std::make_shared<VReportMessageParams>(report);
    QueueCall([this, held] { ReportError(*held); });
}

// Tears down in dependency order: whatever uses the stream or screen goes before them, and the
// sink is shut down last, after its timers are killed.
TermSession::~TermSession()
{
    m_monitor.reset();
    // A running transfer is aborted while the stream is still held; m_stream is released only
    // further down.
    if (m_transfer)
        m_transfer->Abort();
    m_transfer.reset();
    m_logonScript.reset();
    // Closing the log also writes the line the cursor is on, so it has to happen before m_screen
    // is released.
    CloseSessionLog(false);
    CloseCapture();
    m_stream.Reset();
    KillTimer(kTimerReconnect);
    KillTimer(kTimerInactivity);
    KillTimer(kTimerSendDelay);
    KillTimer(kTimerPromptWait);
    KillTimer(kTimerLogonSettle);
    // The emulator was given a raw pointer to the screen and must be destroyed before it.
    m_emulator.reset();
    m_screen.reset();
    m_keymap.reset();
    m_log.reset();
    m_paste.reset();
    m_transformer.Reset();
    m_config.Reset();
    CommonUI::VNotificationSink::Shutdown();
}

TerminalConfig& TermSession::Terminal() { return m_config->GetTerminalConfig(); }

// The reference is added under the lock, so a configuration swap on another path cannot release
// the object between reading the pointer and counting it.
bool TermSession::GetConfig(SessionConfig** config)
{
    ScopedLock guard(&m_lock);
    *config = AddRefPointer(m_config.Get()).Detach();
    return *config != nullptr;
}

bool TermSession::GetProtocolConfig(IConnectConfig** config)
{
    ScopedLock guard(&m_lock);
    *config = nullptr;
    // The protocol name "None", in whatever case, means there are no connection settings; the
    // caller then gets false and a null pointer.
    if (!m_config || m_config->GetTerminalProtocolName().CompareNoCase("None") == 0)
        return false;
    *config = AddRefPointer(m_config->GetTerminalConnectConfig()).Detach();
    return *config != nullptr;
}

// Derives the terminal type name for the host. A configured type counts when its option is on, or
// when the option is off but the emulation is TN3270; otherwise the emulation name is used, and
// "vt100" if that is empty too. With the option off, the emulation "Keepstone" becomes "VT220" and
// is returned as "vt220"; TN3270 with no configured type gives "IBM-3278-2".
VString TermSession::GetTerminalType()
{
    ScopedLock guard(&m_lock);
    TerminalConfig& terminal = Terminal();
    VString type("vt100");
    VString configured = terminal.m_terminalType.GetValue();
    VString emulation = terminal.m_emulation.GetValue();
    if (terminal.m_useTerminalType && !configured.IsEmpty())
        type = configured;
    else if (!terminal.m_useTerminalType && emulation == "TN3270" && !configured.IsEmpty())
        type = configured;
    else if (!emulation.IsEmpty())
        type = emulation;
    if (type == "Keepstone")
        type = "VT220";
    else if (type == "TN3270")
        type = "IBM-3278-2";
    // IBM model names keep their capitals, since CreateEmulator searches the result for "IBM" to
    // choose the 3270 emulator.
    if (type.Find(VString("IBM")) < 0)
        type.MakeLower();
    return type;
}

int TermSession::GetRows() { return m_screen->GetRows(); }
int TermSession::GetColumns() { return m_screen->GetColumns(); }

VUnknownPointer<TermStream> TermSession::GetStream() { return CopyUnderLock(&m_lock, m_stream); }

// A session that is still connecting counts as connected here: holding a stream in any state but
// disconnected is enough.
bool TermSession::IsConnected()
{
    ScopedLock guard(&m_lock);
    return m_stream && m_state != kStateDisconnected;
}

bool TermSession::IsEncrypted()
{
    // The local reference keeps the stream alive through the call, although the lock is no longer
    // held.
    VUnknownPointer<TermStream> stream = GetStream();
    return stream && stream->IsEncrypted();
}

ITermView* TermSession::GetView()
{
    ITermDoc* doc = GetDocument();
    return doc ? doc->GetView() : nullptr;
}

ITabManager* TermSession::GetTabManager()
{
    ITermDoc* doc = GetDocument();
    return doc ? doc->GetTabManager() : nullptr;
}

int TermSession::GetCursorRow() { return m_screen->GetCursorRow(); }

int TermSession::GetCursorColumn()
{
    // The pending-wrap position reads as the last column.
    return std::min(m_screen->GetCursorColumn(), m_screen->GetColumns() - 1);
}

void TermSession::WriteScreen(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VString text;
    text.FormatMessageV(format, args);
    va_end(args);
    // The finished text goes in as an argument, not as the format, so a percent sign in it is
    // printed and not taken for an insert.
    m_screen->Printf("%1!s!", text.GetString());
}

std::string TermSession::VersionText() { return kProgramVersion; }

void TermSession::ShowMessageLine(const char* text)
{
    if (text)
        WriteScreen("\r\n%1!s!\r\n", text);
}

void TermSession::ShowErrorInTerminal(VReportMessageParams& report)
{
    VString text(report.GetTextNoNewline());
    // Line breaks inside the report become the same CR LF pairs that ShowMessageLine puts around
    // it.
    text.Replace("\n", "\r\n");
    ShowMessageLine(text.GetString());
}

void TermSession::ClearScreen()
{
    m_screen->ClearScreen();
}

// --- encoding and palette ---

void TermSession::SetEncoding(const VString& name)
{
    uint32_t warning = 0;
    m_transformer = VUnknownPointer<IEncodingTransformer>(CreateTransformer(name.GetString(), &warning));
    // A warning does not undo the change: the transformer just created is already in place. This
    // can run from the constructor, hence ReportSoon and not ReportError.
    if (warning) {
        VReportMessageParams report(warning);
        report.AddArgument(name.GetString());
        ReportSoon(report);
    }
}

CommonUI::VTextCodec* TermSession::GetTextCodec() { return m_transformer ? m_transformer->GetCodec() : nullptr; }

ITextCodec* TermSession::GetSessionTextCodec() { return GetTextCodec(); }

// Rewrites all 256 entries, so single entries changed since the last fill are lost. ResetPalette
// relies on this, and AttachStream uses it to start each stream with the configured colours.
void TermSession::FillPalette()
{
    TerminalConfig& terminal = Terminal();
    CustomColors colors = terminal.m_useGlobalAnsiColors ? GetGlobalConfig()->GetColors("ANSI Color RGB")
                                                         : terminal.m_ansiColors.GetValue();
    for (int i = 0; i < 16; ++i)
        m_palette[size_t(i)] = colors.colors[i];
    // The colour cube has six levels per channel, with red in the low byte. For r=1, g=2, b=3 the
    // index is 16 + 36 + 12 + 3 = 67, and the levels 95, 135 and 175 give 0xAF875F.
    static const uint32_t kLevels[6] = {0, 95, 135, 175, 215, 255};
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                m_palette[size_t(16 + 36 * r + 6 * g + b)] = kLevels[r] | kLevels[g] << 8 | kLevels[b] << 16;
    // The grey ramp rises by 10 from 8: entry 232 is 0x080808 and entry 255, with i = 23, is 238
    // or 0xEEEEEE.
    for (int i = 0; i < 24; ++i) {
        uint32_t grey = uint32_t(8 + 10 * i);
        m_palette[size_t(232 + i)] = grey | grey << 8 | grey << 16;
    }
}

// --- title ---

void TermSession::SetTitle(const VString& text, bool appendName, bool force)
{
    // A forced title stays until another forced one replaces it or ApplyConfig clears the flag. An
    // unforced call made meanwhile leaves the text alone but still rebuilds the caption below, so
    // appendName takes effect either way.
    if (force || !m_titleForced) {
        m_title = text;
        m_titleForced = force;
    }
    m_caption = m_title;
    if (appendName && !Terminal().m_useTitleBar)
        m_caption += VString(" - ") + VString(kApplicationName);
    if (ITermDoc* doc = GetDocument())
        doc->UpdateTitle();
}

void TermSession::SetTitle(const std::u32string& text)
{
    std::wstring wide(text.begin(), text.end());
    // Titles from the emulator are never forced, so they cannot displace a forced one.
    SetTitle(VString(VUnicodeString(wide.c_str())), false, false);
}

VString TermSession::GetCaption()
{
    if (IsConnected())
        return m_caption;
    // The note goes before the program name when the caption ends with it: "host - Halyard" reads
    // "host - not connected - Halyard". Other captions get it at the end.
    VString suffix = VString(" - ") + VString(kApplicationName);
    if (m_caption.GetLength() >= suffix.GetLength() && m_caption.Right(suffix.GetLength()) == suffix)
        return m_caption.Left(m_caption.GetLength() - suffix.GetLength()) + " - not connected" + suffix;
    return m_caption + " - not connected";
}

bool TermSession::ExpandTitle()
{
    // False tells the caller that the title holds no placeholder and nothing was changed.
    if (m_title.Find(VString("%I")) < 0)
        return false;
    VString description;
    VUnknownPointer<IConnectConfig> config;
    {
        IConnectConfig* raw = nullptr;
        if (GetProtocolConfig(&raw))
            config = VUnknownPointer<IConnectConfig>(raw);
    }
    // Without connection settings the description stays empty, and "%I" is replaced by nothing.
    if (config)
        description = config->GetHostName();
    VString title = m_title;
    title.Replace("%I", description.GetString());
    SetTitle(title, false, false);
    return true;
}

// --- connecting ---

bool TermSession::Connect(VReportMessageParams& report, TermStream* existing, bool sftpTab)
{
    uint32_t window = GetDocument() ? GetDocument()->GetWindowNumber() : 0;
    GetDebugEventTrace().AddSessionConnecting(window, m_config->GetSessionName());
    VString protocol = m_config->GetTerminalProtocolName();
    // A clone asks the existing stream for a second one on the same protocol and skips the
    // registry. Null means the protocol cannot do that, and the session's current stream is left
    // untouched.
    if (existing) {
        m_sftpTab = sftpTab;
        VUnknownPointer<TermStream> second(existing->Recreate(this));
        if (!second) {
            report.Reset(kMsgStreamUnsupported);
            report.AddArgument(protocol.GetString());
            return false;
        }
        AttachStream(second);
    } else {
        ProtocolModuleRegistry& registry = GetProtocolModuleRegistry();
        int index = registry.Find(protocol.GetString());
        if (index < 0) {
            report.Reset(kMsgUnknownProtocol);
            report.AddArgument(protocol.GetString());
            return false;
        }
        // A protocol can be registered without a stream factory. That is reported differently from
        // a name the registry does not know.
        CreateStreamFn create = registry.At(unsigned(index)).createStream;
        if (!create) {
            report.Reset(kMsgStreamUnsupported);
            report.AddArgument(protocol.GetString());
            return false;
        }
        VUnknownPointer<TermStream> created(create(this));
        if (!created) {
            report.Reset(kMsgStreamUnsupported);
            report.AddArgument(protocol.GetString());
            return false;
        }
        AttachStream(created);
    }
    VUnknownPointer<TermStream> stream = GetStream();
    ITermDoc* doc = GetDocument();
    // The banner is placed in the stream's receive buffer before connecting, so it passes through
    // the receive pass like host output and comes ahead of it.
    if (doc && doc->GetViewState()) {
        VString banner;
        banner.FormatMessage("%1 - Version %2\r\n", kApplicationName, kProgramVersion);
        stream->ReceiveBuffer().Append(banner.GetString(), banner.GetLength());
    }
    // Set before the stream's Connect, so that a state the stream reports during that call is not
    // overwritten afterwards.
    m_state = kStateConnecting;
    // A clone is not connected here; its stream came from Recreate, and only the icon needs
    // updating.
    if (existing) {
        UpdateConnectionIcon(false);
        return true;
    }
    if (!stream->Connect()) {
        // A failed connect goes through the same handler as the stream's own state events, so the
        // session leaves the connecting state before the caller sees the report.
        OnStreamStateChanged(kStateDisconnected, "", VReportMessageParams());
        report.Reset(kMsgConnectFailed);
        report.AddArgument(protocol.GetString());
        return false;
    }
    return true;
}

// Replaces the stream and readies everything that interprets its bytes. Only the pointer swap is
// locked; the emulator is built after the lock is released.
void TermSession::AttachStream(TermStream* stream)
{
    {
        ScopedLock guard(&m_lock);
        m_stream = AddRefPointer(stream);
    }
    CreateEmulator();
    FillPalette();
    // Decoding state left from the previous stream must not run into the first bytes of the new
    // one.
    if (m_transformer)
        m_transformer->Reset();
}

void TermSession::CreateEmulator()
{
    // A terminal type that names an IBM model speaks the 3270 data stream.
    m_emulator.reset();
    // Options and type are read from m_config, so a caller that changes the configuration has to
    // install it before calling this.
    EmulatorOptions options = EmulatorOptions::FromConfig(Terminal());
    // The emulator's reset homes the cursor; over a screen that holds the
    // last connection's lines, the next one's output goes on below them.
    int row = m_screen->GetCursorRow(), column = m_screen->GetCursorColumn();
    if (GetTerminalType().Find(VString("IBM")) >= 0)
        m_emulator.reset(new Tn3270Emulator(m_screen.get(), this, options));
    else
        m_emulator.reset(new TerminalEmulator(m_screen.get(), this, options));
    // The position saved above is restored only after the new emulator has been constructed, since
    // its reset would otherwise win.
    m_screen->SetCursorRow(row);
    m_screen->SetCursorColumn(column, true);
}

// Puts a whole configuration in force and resets the per-connection state: flow control, input
// blocks, colour overrides and the emulator. Nothing happens without a document. Use
// ApplyConfigChanges to keep the running emulator.
void TermSession::ApplyConfig(SessionConfig* config, bool clear)
{
    if (!GetDocument() || !config)
        return;
    VUnknownPointer<SessionConfig> held = AddRefPointer(config);
    TerminalConfig& terminal = config->GetTerminalConfig();
    if (terminal.m_useWordDelimiters) {
        std::string delimiters = terminal.m_wordDelimiters.GetValue().GetString();
        m_screen->SetWordCharacters(&delimiters);
    } else {
        m_screen->SetWordCharacters(nullptr);
    }
    {
        // The swap precedes the document's notice and CreateEmulator, both of which may ask the
        // session for its configuration.
        ScopedLock guard(&m_lock);
        m_config = held;
    }
    GetDocument()->OnConfigChanged(config);
    m_cursorStyle = terminal.m_cursorStyle;
    m_cursorBlink = terminal.m_blinkingCursor;
    m_idleSeconds = m_keepaliveSeconds = 0;
    // The forced title and the SFTP role outlive a reapplied configuration unless the caller asks
    // for a clean start.
    if (clear) {
        m_titleForced = false;
        m_sftpTab = false;
    }
    // Pattern bytes matched in earlier output must not combine with the next connection's bytes
    // into a false Zmodem start.
    m_zmodemMatched = 0;
    CreateEmulator();
    m_screen->SetColorMode(terminal.m_ansiColor, terminal.m_schemeOverridesAnsi);
    Cleanup(true);
    m_flowStopped = m_displayPaused = false;
    m_inputBlock = 0;
    m_noAutoReconnect = false;
    m_foreground = m_background = m_cursorColor = ColorOverride();
    // While a reconnect countdown runs, a locked session stays locked, so reconnecting does not
    // unlock it.
    if (m_countdown == 0)
        m_locked = false;
    if (m_screen->IsStatusLineEnabled())
        DisableStatusLine();
}

// Compares old and new settings one by one and touches only what differs, so the connection and
// emulator carry on. The comparison needs two distinct objects: passing the current configuration,
// edited in place, would show no differences.
bool TermSession::ApplyConfigChanges(SessionConfig* changed)
{
    if (!changed)
        return false;
    VUnknownPointer<SessionConfig> now = AddRefPointer(changed);
    // This reference keeps the old configuration alive for the comparisons after m_config has
    // moved on.
    VUnknownPointer<SessionConfig> before;
    {
        ScopedLock guard(&m_lock);
        before = m_config;
        m_config = now;
    }
    TerminalConfig& was = before->GetTerminalConfig();
    TerminalConfig& is = now->GetTerminalConfig();
    auto differs = [](const VString& a, const VString& b) { return !(a == b); };
    if (was.m_cursorStyle != is.m_cursorStyle)
        m_cursorStyle = is.m_cursorStyle;
    if (was.m_blinkingCursor != is.m_blinkingCursor)
        m_cursorBlink = is.m_blinkingCursor;
    ITermView* view = GetView();
    if (view && (was.m_idleCheck != is.m_idleCheck || was.m_idleNoopCheck != is.m_idleNoopCheck ||
                 was.m_ejectPageInterval != is.m_ejectPageInterval)) {
        // One idle timer in the view serves all three options, so it stops only when none of them
        // needs it.
        if (is.m_idleCheck || is.m_idleNoopCheck || is.m_ejectPageInterval > 0)
            view->StartIdleTimer();
        else
            view->StopIdleTimer();
    }
    if (was.m_useTitleBar != is.m_useTitleBar || differs(was.m_titleBar.GetValue(), is.m_titleBar.GetValue())) {
        // Passing the current title and its forced flag back changes neither; the call is made to
        // rebuild the caption under the new title bar option.
        SetTitle(m_title, true, m_titleForced);
        if (ITabManager* tabs = GetTabManager())
            tabs->UpdateTab(this);
    }
    if (differs(was.m_keymapName.GetValue(), is.m_keymapName.GetValue()) ||
        differs(was.m_keymapFilename.GetValue(), is.m_keymapFilename.GetValue()))
        SelectKeymap(is.m_keymapName.GetValue(), is.m_keymapFilename.GetValue());
    if (m_emulator && differs(was.m_emulation.GetValue(), is.m_emulation.GetValue()))
        m_emulator->SetEmulation(is.m_emulation.GetValue().GetString());
    if (was.m_useGlobalAnsiColors != is.m_useGlobalAnsiColors || was.m_ansiColors.GetValue() != is.m_ansiColors.GetValue())
        FillPalette();
    if (was.m_ansiColor != is.m_ansiColor || was.m_schemeOverridesAnsi != is.m_schemeOverridesAnsi)
        m_screen->SetColorMode(is.m_ansiColor, is.m_schemeOverridesAnsi);
    if (was.m_scrollToClear != is.m_scrollToClear)
        m_screen->SetClearToScrollback(is.m_scrollToClear);
    if (was.m_scrollback != is.m_scrollback)
        m_screen->SetHistoryCapacity(is.m_scrollback);
    // Scrollbar changes count as well as size changes, because both alter the space the view has
    // for text.
    bool relayout = was.m_rows != is.m_rows || was.m_cols != is.m_cols ||
                    was.m_horizontalScrollbar != is.m_horizontalScrollbar ||
                    was.m_verticalScrollbar != is.m_verticalScrollbar;
    if (was.m_rows != is.m_rows || was.m_cols != is.m_cols) {
        if (ITabManager* tabs = GetTabManager())
            tabs->ResizeTab(this, is.m_rows, is.m_cols);
    }
    if (differs(was.m_outputTransformer.GetValue(), is.m_outputTransformer.GetValue()))
        SetEncoding(is.m_outputTransformer.GetValue());
    if (was.m_useWordDelimiters != is.m_useWordDelimiters ||
        differs(was.m_wordDelimiters.GetValue(), is.m_wordDelimiters.GetValue())) {
        std::string delimiters = is.m_wordDelimiters.GetValue().GetString();
        m_screen->SetWordCharacters(is.m_useWordDelimiters ? &delimiters : nullptr);
    }
    return relayout;
}

// Sets the screen's size and, with notify, tells the host through the stream. Only the active tab
// passes the size on to the tab manager, so a background session does not resize the window.
void TermSession::Resize(int rows, int columns, int scrollbackLines, bool notify)
{
    if (notify) {
        if (VUnknownPointer<TermStream> stream = GetStream())
            stream->SetWindowSize(rows, columns);
    }
    m_previousColumns = int16_t(columns);
    m_screen->Resize(rows, columns, scrollbackLines);
    ITabManager* tabs = GetTabManager();
    if (tabs && tabs->IsActive(this))
        tabs->ResizeTab(this, rows, columns);
}

// --- status line, as the emulator asks ---

void TermSession::EnableStatusLine() { m_screen->EnableStatusLine(); }
void TermSession::DisableStatusLine() { m_screen->DisableStatusLine(); }
void TermSession::SetStatusLineIndicator() { m_screen->SetStatusLineHostWritable(false); }
void TermSession::SetStatusLineHostWritable() { m_screen->SetStatusLineHostWritable(true); }
void TermSession::SetActiveStatusDisplay(bool on) { m_screen->SetActiveStatusDisplay(on); }

// --- queued calls, timers and notifications ---

void TermSession::QueueCall(std::function<void()> call)
{
    {
        ScopedLock guard(&m_lock);
        m_queuedCalls.push_back(std::move(call));
    }
    // Each queued call gets one notification, and OnNotification runs one call for each, in the
    // order they were queued. Posting comes after the lock is released.
    PostNotification(kNotifyQueuedCall, 0, 0);
}

void TermSession::PostTransferPass()
{
    // At most one transfer pass is outstanding; further requests are absorbed until OnNotification
    // clears the flag.
    if (!m_transfer || m_transferPassPosted)
        return;
    m_transferPassPosted = true;
    PostNotification(kNotifyTransferPass, 0, 0);
}

int TermSession::OnNotification(int code, int wparam, intptr_t lparam)
{
    // The extra reference keeps the session alive to the end of the handler, even if the work it
    // starts releases the last other one.
    VUnknownPointer<ITermSession> hold = AddRefPointer<ITermSession>(this);
    switch (code) {
    case kNotifyMonitorIdle:
        m_monitorState = 2;
        if (m_monitor)
            m_monitorAddress = m_monitor->GetListenAddressText();
        if (ITermView* view = GetView())
            view->ShowStatusMessage(GetStatusBarText());
        break;
    case kNotifyMonitorAttached:
        m_monitorState = 1;
        if (ITermView* view = GetView())
            view->ShowStatusMessage(GetStatusBarText());
        break;
    case kNotifyMonitorStopped: {
        // The poster hands over ownership of the report through lparam, and the unique pointer
        // frees it on every way out.
        std::unique_ptr<VReportMessageParams> message(reinterpret_cast<VReportMessageParams*>(lparam));
        if (message)
            ReportError(*message);
        // A nonzero wparam means the server cannot go on, so it is stopped; with zero the message
        // is only reported.
        if (wparam) {
            m_monitorState = 0;
            if (m_monitor)
                m_monitor->Stop();
        }
        break;
    }
    case kNotifyContinueSend:
        ContinueEscapedSend();
        break;
    case kNotifyTransferPass:
        // Cleared before the pass runs, so that the pass itself can post the next one.
        m_transferPassPosted = false;
        if (m_transfer)
            OnDataAvailable();
        break;
    case kNotifyQueuedCall: {
        std::function<void()> call;
        {
            ScopedLock guard(&m_lock);
            if (m_queuedCalls.empty())
                break;
            // The call is taken off the queue under the lock but run outside it, so it may queue
            // more calls or use the stream without holding the lock.
            call = std::move(m_queuedCalls.front());
            m_queuedCalls.pop_front();
        }
        call();
        break;
    }
    default:
        break;
    }
    return 0;
}

int TermSession::OnTimer(unsigned int id)
{
    VUnknownPointer<ITermSession> hold = AddRefPointer<ITermSession>(this);
    switch (id) {
    case kTimerReconnect:
        // With 3 left, the first tick shows 2, the second shows 1 and the third reconnects.
        if (m_countdown <= 1) {
            ReconnectNow();
        } else {
            --m_countdown;
            ShowCountdownLine();
        }
        break;
    case kTimerInactivity:
        // The setting is in milliseconds and the clock in whole seconds: 5000 gives 5, and the tab
        // turns inactive once more than 5 seconds have passed. Only a tab marked with new output
        // changes.
        if (m_tabState == kTabNewOutput &&
            time(nullptr) - m_lastActivity > GetGlobalConfig()->GetNumber("Inactivity Timeout Value") / 1000)
            UpdateTabState(kTabInactive);
        break;
    case kTimerLogonSettle:
        // Timers repeat until killed, so the one-shot ones are killed first; the step that follows
        // can then set the same timer again.
        KillTimer(kTimerLogonSettle);
        if (m_logonScript) {
            m_logonScript->Settled();
            EndLogonStepIfFinished();
        }
        break;
    case kTimerVisualBell:
        KillTimer(kTimerVisualBell);
        // Toggling a second time ends the flash and returns the screen to the mode it had before
        // the bell.
        if (m_bellFlashing && m_screen)
            m_screen->SetReverseScreen(!m_screen->IsReverseScreen());
        m_bellFlashing = false;
        break;
    case kTimerPromptWait:
        KillTimer(kTimerPromptWait);
        if (m_paste)
            PasteStep();
        // A script's send shares the timer with the paste: both pause on it.
        if (m_scriptCommand && !m_scriptCommand->IsFinished())
            m_scriptCommand->Step();
        break;
    case kTimerSendDelay:
        KillTimer(kTimerSendDelay);
        // A prompt waiter that timed out goes too: the next line waits anew.
        if (m_logonScript && (m_logonScript->IsFinished() || m_promptWaiting)) {
            m_logonScript.reset();
            m_promptWaiting = false;
        }
        // The rest of the escaped string continues from a posted notification, after this timer
        // handler has returned.
        PostNotification(kNotifyContinueSend, 0, 0);
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace Halyard
