// The session's key map, monitor sink, lock and small services: find state,
// chat history, palette and colour overrides, emulator modes, texts.
#include <cstring>

#include "config/keys/builtin_keymaps.h"
#include "config/model/global_config.h"
#include "config/model/terminal_config.h"
#include "config/path_variables.h"
#include "foundation/base/wipe.h"
#include "halyard/session/term_session.h"
#include "foundation/runtime/scoped_lock.h"
#include "halyard/monitor/monitor_hook.h"
#include "halyard/session/session_monitor.h"
#include "halyard/session/session_services.h"

namespace Halyard {

namespace {

const char* const kBuiltInMaps[] = {"VT100", "VT220", "VT320", "Linux", "SCOANSI", "Keepstone",
                                    "Wyse50", "Wyse60", "Xterm", "TN3270"};

bool IsBuiltInMap(const VString& name)
{
    for (const char* map : kBuiltInMaps)
        if (name == map)
            return true;
    return false;
}

}  // namespace

// --- key map: the session configuration's own map first ---

int32_t TermSession::GetKeyFunction(uint32_t key)
{
    int32_t function = Terminal().m_keymap.GetFunction(key);
    if (function != kFunctionNone)
        return function;
    return m_keymap ? m_keymap->GetFunction(key) : kFunctionNone;
}

VString TermSession::GetKeyArgument(uint32_t key)
{
    ProfileKeymap& own = Terminal().m_keymap;
    if (own.GetFunction(key) != kFunctionNone)
        return own.GetArgument(key);
    return m_keymap ? m_keymap->GetArgument(key) : VString();
}

VString TermSession::GetKeyArgument2(uint32_t key)
{
    ProfileKeymap& own = Terminal().m_keymap;
    if (own.GetFunction(key) != kFunctionNone)
        return own.GetArgument2(key);
    return m_keymap ? m_keymap->GetArgument2(key) : VString();
}

void TermSession::SetKeyFunction(uint32_t key, int32_t function)
{
    if (m_keymap)
        m_keymap->SetFunction(key, function);
}

void TermSession::SetKeyArgument(uint32_t key, const VString& text)
{
    if (m_keymap)
        m_keymap->SetArgument(key, text.GetString());
}

void TermSession::SetKeyArgument2(uint32_t key, const VString& text)
{
    if (m_keymap)
        m_keymap->SetArgument2(key, text.GetString());
}

void TermSession::SelectKeymap(const VString& name, const VString& file)
{
    TerminalConfig& terminal = Terminal();
    VReportMessageParams out;
    if (IsBuiltInMap(name)) {
        terminal.m_keymapName.SetValue(name);
        m_keymap = CreateBuiltInKeymap(name.GetString(), nullptr, out);
        return;
    }
    if (name == "Custom") {
        VString path = file;
        VPathVariables variables;
        variables.Capture();
        int kind = 0;
        variables.Expand(path, kind);
        std::unique_ptr<Keymap> map(new Keymap);
        if (map->Load(path.GetString(), out)) {
            terminal.m_keymapName.SetValue(name);
            terminal.m_keymapFilename.SetValue(file);
            if (out.GetCode() != 0)
                ReportSoon(out);
            m_keymap = std::move(map);
            return;
        }
        ReportSoon(out);
    } else {
        terminal.m_keymapName.SetValue("Default");
    }
    m_keymap.reset(new Keymap);
    BuildDefaultKeymap(*m_keymap);
}

// --- monitor sink: any thread, only posts ---

void TermSession::OnMonitorServerIdle() { PostNotification(kNotifyMonitorIdle, 0, 0); }

void TermSession::OnMonitorClientAttached() { PostNotification(kNotifyMonitorAttached, 0, 0); }

void TermSession::OnMonitorServerError(const VReportMessageParams& message, bool fatal)
{
    VReportMessageParams copy(message);
    VReportMessageParams* record = nullptr;
    if (fatal && copy.GetCode() != 0) {
        record = new VReportMessageParams(kMsgMonitorStopped);
        record->AddArgument(copy.GetTextNoNewline());
    }
    PostNotification(kNotifyMonitorStopped, fatal ? 1 : 0, reinterpret_cast<intptr_t>(record));
}

bool TermSession::StartMonitorServer(MonitorStartValues& values, VReportMessageParams& report, bool quiet)
{
    if (!m_monitor)
        m_monitor.reset(new SessionMonitor(this));
    int traceLevel = 0;
    VUnknownPointer<IConnectConfig> protocol;
    if (GetProtocolConfig(protocol.Receive()))
        traceLevel = protocol->GetTraceLevel();
    ITermView* view = GetView();
    VUnknownPointer<TermStream> stream = CopyUnderLock(&m_lock, m_stream);
    return m_monitor->Start(stream.Get(), values, traceLevel, view ? view->GetDialogParent() : nullptr, report,
                            quiet);
}

bool TermSession::IsMonitorServerRunning() const
{
    return m_monitor && m_monitor->IsRunning();
}

void TermSession::StopMonitorServer()
{
    if (m_monitor)
        m_monitor->Stop();
    m_monitorState = 0;
    if (ITermView* view = GetView())
        view->ShowStatusMessage(GetStatusBarText());
}

bool TermSession::ToggleMonitorServer(VReportMessageParams& report)
{
    if (IsMonitorServerRunning()) {
        StopMonitorServer();
        return true;
    }
    TerminalConfig& terminal = Terminal();
    MonitorStartValues values;
    values.listenAddress = VString(terminal.m_monitorListenAddress);
    values.userName = VString(terminal.m_monitorUsername);
    VStringArray passwords = terminal.GetMonitorPasswords();
    if (passwords.GetCount() > 0)
        values.password = VString(passwords[0].GetString(), kStringSecure);
    values.allowRemoteInput = terminal.m_monitorAllowInput;
    MonitorStartValues before = values;
    if (!StartMonitorServer(values, report, false))
        return false;
    bool changed = !(values.listenAddress == before.listenAddress) || !(values.userName == before.userName) ||
                   !(values.password == before.password) || values.allowRemoteInput != before.allowRemoteInput;
    if (changed) {
        terminal.m_monitorListenAddress = values.listenAddress.GetString();
        terminal.m_monitorUsername = values.userName.GetString();
        if (!(values.password == before.password)) {
            // The first password is replaced; the others stay as they were.
            if (passwords.GetCount() > 0)
                passwords[0] = values.password;
            else
                passwords.Add(values.password);
            terminal.SetMonitorPasswords(passwords);
        }
        terminal.m_monitorAllowInput = values.allowRemoteInput;
        SaveSessionConfig(*m_config);
    }
    return true;
}

VString TermSession::GetStatusBarText()
{
    VString text;
    if (m_monitorState == 1)
        text = "Monitor server connection established";
    else if (m_monitorState == 2)
        text.FormatMessage("Monitor server ready (%1)", m_monitorAddress.GetString());
    else
        text = m_messageText;
    return text;
}

// --- lock ---

void TermSession::Lock(const VString& text)
{
    m_lockText = VString(text.GetString(), kStringSecure);
    m_locked = true;
    RefreshMenus();
    UpdateTabState(kTabLocked);
}

bool TermSession::Unlock(const VString& text)
{
    if (!(text == m_lockText))
        return false;
    m_locked = false;
    RefreshMenus();
    UpdateTabState(IsConnected() ? kTabConnected : kTabDisconnected);
    return true;
}

// --- find ---

void TermSession::SetFindText(const VString& text, uint32_t flags)
{
    m_findText = text;
    m_findFlags = flags;
    if (!m_findRestart)
        return;
    m_findRestart = false;
    if (flags & 1) {
        m_findRow = m_screen->GetFirstRow();
        m_findColumn = 0;
    } else {
        m_findRow = m_screen->GetRows() - 1;
        m_findColumn = int16_t(m_screen->GetColumns() - 1);
    }
}

void TermSession::SetFindPosition(int row, int column)
{
    m_findRow = row;
    m_findColumn = int16_t(column);
}

// --- chat history, newest first ---

void TermSession::AddChatLine(const VString& line)
{
    int limit = GetGlobalConfig()->GetNumber("Max Chat Window History");
    if (limit <= 0)
        return;
    m_chatHistory.insert(m_chatHistory.begin(), line);
    if (int(m_chatHistory.size()) > limit)
        m_chatHistory.resize(size_t(limit));
    m_chatPosition = -1;
}

bool TermSession::OlderChatLine(VString* text)
{
    int limit = GetGlobalConfig()->GetNumber("Max Chat Window History");
    *text = VString();
    if (m_chatHistory.empty() || limit <= 0)
        return false;
    int oldest = std::min(int(m_chatHistory.size()), limit) - 1;
    if (m_chatPosition >= oldest)
        return false;
    ++m_chatPosition;
    *text = m_chatHistory[size_t(m_chatPosition)];
    return true;
}

bool TermSession::NewerChatLine(VString* text)
{
    int limit = GetGlobalConfig()->GetNumber("Max Chat Window History");
    *text = VString();
    if (m_chatHistory.empty() || m_chatPosition < 0 || limit <= 0)
        return false;
    if (m_chatPosition == 0) {
        m_chatPosition = -1;
        return false;
    }
    m_chatPosition = std::min(m_chatPosition - 1, limit - 1);
    *text = m_chatHistory[size_t(m_chatPosition)];
    return true;
}

// --- palette and colours ---

uint32_t TermSession::GetPaletteColor(int index) const
{
    return index >= 0 && index < int(m_palette.size()) ? m_palette[size_t(index)] : 0;
}

bool TermSession::SetPaletteColor(int index, uint32_t color)
{
    if (index < 0 || index >= int(m_palette.size()))
        return false;
    m_palette[size_t(index)] = color;
    return true;
}

uint32_t TermSession::ResolveColor(int baseColor, int paletteIndex, bool bold, const uint32_t baseColors[8],
                                   bool usePalette, int which)
{
    if (paletteIndex >= 0 && usePalette) {
        int index = bold && paletteIndex < 8 ? paletteIndex + 8 : paletteIndex;
        return GetPaletteColor(index);
    }
    if (which == 0 && m_foreground.set)
        return m_foreground.color;
    if (which == 1 && m_background.set)
        return m_background.color;
    return baseColors[baseColor & 7];
}

void TermSession::SetDefaultForeground(uint32_t color) { m_foreground = {true, color}; }
void TermSession::SetDefaultBackground(uint32_t color) { m_background = {true, color}; }
void TermSession::SetCursorColor(uint32_t color) { m_cursorColor = {true, color}; }

static bool ReadOverride(bool set, uint32_t value, uint32_t* color)
{
    if (set)
        *color = value;
    return set;
}

bool TermSession::GetForegroundOverride(uint32_t* color) const
{
    return ReadOverride(m_foreground.set, m_foreground.color, color);
}

bool TermSession::GetBackgroundOverride(uint32_t* color) const
{
    return ReadOverride(m_background.set, m_background.color, color);
}

bool TermSession::GetCursorColorOverride(uint32_t* color) const
{
    return ReadOverride(m_cursorColor.set, m_cursorColor.color, color);
}

// --- emulator modes ---

void TermSession::GetEmulatorModes(int* keypad, bool* lineWrap, bool* cursorKeys, bool* newline)
{
    *keypad = 0;
    *lineWrap = *cursorKeys = *newline = false;
    if (!m_emulator)
        return;
    *keypad = m_emulator->IsKeypadMode() ? 1 : 0;
    *lineWrap = Terminal().m_lineWrap;
    *cursorKeys = m_emulator->IsCursorKeyMode();
    *newline = m_emulator->IsNewlineMode();
}

void TermSession::SetEmulatorModes(int keypad, bool /*lineWrap*/, bool cursorKeys, bool /*newline*/)
{
    if (!m_emulator)
        return;
    m_emulator->SetKeypadMode(keypad != 0);
    m_emulator->SetCursorKeyMode(cursorKeys);
}

// --- texts and window ---

void TermSession::SetTabText(const VString& text)
{
    m_tabText = text;
    if (ITermDoc* doc = GetDocument())
        doc->SetTabText(text);
}

void TermSession::SetWindowRect(int x, int y, int width, int height)
{
    m_windowRect[0] = x;
    m_windowRect[1] = y;
    m_windowRect[2] = width;
    m_windowRect[3] = height;
}

bool TermSession::WindowRectDiffers(int x, int y, int width, int height) const
{
    return m_windowRect[0] != x || m_windowRect[1] != y || m_windowRect[2] != width || m_windowRect[3] != height;
}

// --- session log support ---

void TermSession::SetSessionLog(ISessionLog* log)
{
    CloseSessionLog(false);
    m_log.reset(log);
}

void TermSession::CloseSessionLog(bool withDisconnectMessage)
{
    if (!m_log)
        return;
    const ITerminalRow* row = m_screen && !m_log->IsRaw() ? m_screen->GetRow(m_screen->GetCursorRow()) : nullptr;
    if (row && row->GetUsedLength() > 0)
        m_log->WriteLine(row->GetText(row->GetUsedLength()), false);
    if (withDisconnectMessage)
        m_log->WriteDisconnectMessage();
    m_log->Close();
    m_log.reset();
}

bool TermSession::ToggleLog(bool raw, VReportMessageParams& report)
{
    if (m_log) {
        SetSessionLog(nullptr);
        return true;
    }
    SessionLogFactory factory = GetSessionLogFactory();
    if (!factory)
        return false;
    ISessionLog* log = factory(this, m_config.Get(), raw, report);
    if (!log)
        return false;
    SetSessionLog(log);
    return true;
}

void TermSession::LogCurrentLine()
{
    if (!m_log || m_log->IsRaw())
        return;
    const ITerminalRow* row = m_screen->GetRow(m_screen->GetCursorRow());
    if (!row)
        return;
    m_log->WriteLine(row->GetText(row->GetUsedLength()), row->IsWrapped());
}

void TermSession::WriteRawLog(const std::string& text)
{
    if (m_log && m_log->IsRaw())
        m_log->WriteRaw(reinterpret_cast<const uint8_t*>(text.data()), int(text.size()));
}

void TermSession::GetLogMenuState(bool raw, bool* enabled, bool* checked)
{
    bool running = m_log && m_log->IsRaw() == raw;
    *checked = running;
    *enabled = !m_locked && (!m_log || running);
}

}  // namespace Halyard
