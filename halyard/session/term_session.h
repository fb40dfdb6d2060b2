// One terminal session: the object behind a terminal tab. It binds a session
// configuration to a connection stream, an emulator and a screen, turns key
// presses into bytes for the host, runs the host's output through the
// ordered receive pass, follows the stream's events and reconnects on its
// own when asked to.
//
// Everything runs on the user-interface thread, except the monitor sink and
// the queued calls, which only post. The session lock guards the stream and
// configuration pointers; the stream is never called with it held (it is
// copied with a reference, the lock released, then called).
//
// The toolkit side (the document's class) supplies OnDataReady (start the
// main window's frame timer, which calls OnDataAvailable while data
// remains) and the few other operations marked pure.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/keys/keymap.h"
#include "config/model/session_config.h"
#include "foundation/files/vfile.h"
#include "foundation/base/unknown.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/notification_sink.h"
#include "foundation/text/vstring.h"
#include "halyard/emulation/terminal_emulator.h"
#include "halyard/screen/term_screen.h"
#include "halyard/session/term_session_hooks.h"
#include "halyard/streams/term_session.h"
#include "halyard/streams/term_stream.h"

class IKeyInfo;
class TerminalConfig;

namespace Halyard {

class SessionMonitor;
class SessionPrinting;
struct MonitorStartValues;

// Connection states.
enum SessionState { kStateDisconnected = 1, kStateConnecting = 2, kStateConnected = 4, kStateTransportUp = 8 };

// Tab states.
enum TabState { kTabConnected = 0, kTabDisconnected = 1, kTabNewOutput = 2, kTabInactive = 3, kTabLocked = 4 };

// Timers and notifications on the session's own sink.
enum SessionTimer { kTimerScriptWait = 3, kTimerReconnect = 4, kTimerInactivity = 5, kTimerPromptWait = 6,
                    kTimerSendDelay = 7, kTimerVisualBell = 8, kTimerLogonSettle = 9 };
enum SessionNotification { kNotifyMonitorIdle = 1, kNotifyMonitorAttached = 2, kNotifyMonitorStopped = 3,
                           kNotifyContinueSend = 4, kNotifyQueuedCall = 5, kNotifyTransferPass = 6 };

// Key-map lookup bits over the virtual-key code.
const uint32_t kKeyExtended = 0x2000000;
const uint32_t kKeyCtrl = 0x4000000;
const uint32_t kKeyShift = 0x8000000;
const uint32_t kKeyAlt = 0x10000000;
const uint32_t kKeyMeta = 0x40000000;

// Key-map function codes the session handles itself.
enum SessionFunction {
    kFunctionNone = 0,
    kFunctionSend = 1,
    kFunctionDisabled = 4,
    kFunctionTnAbortOutput = 153,
    kFunctionTnAreYouThere = 154,
    kFunctionTnBreak = 155,
    kFunctionTnInterruptProcess = 156,
    kFunctionTnSynch = 157,
    kFunctionSshNewSession = 158,
    kFunctionSshCloseSession = 161,
    kFunctionSshBreak = 162,
    kFunctionSshFlushAgent = 163,
    kFunctionToggleMonitorServer = 164,
};

// The Zmodem start: "**", ZDLE, "B".
extern const uint8_t kZmodemStart[4];

// Message codes of the session.
const uint32_t kMsgUnknownProtocol = 0xE1000001;        // "Unknown connection protocol: %1"
const uint32_t kMsgStreamUnsupported = 0xE1000002;      // a protocol without a terminal stream
const uint32_t kMsgConnectFailed = 0xE1000003;          // the stream's own connect failed
const uint32_t kMsgMonitorNotStarted = 0xE1000004;
const uint32_t kMsgMonitorStopped = 0xE1000005;         // "Monitor server has stopped:\n%1"
const uint32_t kMsgNoClipboardFormat = 0xE1000006;      // "Could not get %1 format data from the clipboard."
const uint32_t kMsgLockedScript = 0xE1000007;           // a script cannot start on a locked session

class TermSession : public VUnknown<ITermSession>,
                    public ITermSessionSite,
                    public IKeymap,
                    public CommonUI::VNotificationSink {
public:
    // Disconnected, without stream or emulator; one reference for the caller.
    TermSession(SessionConfig* config, int rows, int columns);
    ~TermSession() override;
    TermSession(const TermSession&) = delete;
    TermSession& operator=(const TermSession&) = delete;

    // --- configuration and connection ---
    // One reference for the caller.
    bool GetConfig(SessionConfig** config);
    SessionConfig* GetConfigPtr() { return m_config.Get(); }
    TerminalConfig& Terminal();
    bool GetProtocolConfig(IConnectConfig** config) override;
    VString GetTerminalType() override;
    int GetRows() override;
    int GetColumns() override;
    // Builds (or, for a clone, asks `existing` for) the stream and connects
    // it; false with `report` filled.
    virtual bool Connect(VReportMessageParams& report, TermStream* existing = nullptr, bool sftpTab = false);
    void AttachStream(TermStream* stream);
    // A reference to the stream, or null.
    VUnknownPointer<TermStream> GetStream();
    bool IsConnected();
    int GetState() const { return m_state; }
    bool WasConnected() const { return m_wasConnected; }
    bool IsSftpTab() const override { return m_sftpTab; }
    ITextCodec* GetSessionTextCodec() override;
    bool CloneSession(bool sftpTab, TermStream** stream) override;
    SessionConfig* GetSessionConfig() override { return m_config.Get(); }
    bool IsEncrypted();
    virtual void Disconnect();
    // Re-reads (reload) or copies the configuration, applies it and connects.
    bool Reconnect(VReportMessageParams& report, bool reload);
    void ApplyConfig(SessionConfig* config, bool clear);
    // After the session options dialog: takes the changed configuration and
    // applies what differs from the current one; true when the view must be
    // laid out again.
    bool ApplyConfigChanges(SessionConfig* changed);
    void Resize(int rows, int columns, int scrollbackLines, bool notify);
    void SetEncoding(const VString& name);
    CommonUI::VTextCodec* GetTextCodec();

    // --- document, view and tab manager ---
    virtual ITermDoc* GetDocument() = 0;
    ITermView* GetView();
    ITabManager* GetTabManager();
    virtual void RefreshView() {}
    virtual void RefreshMenus() {}
    virtual void ReportError(VReportMessageParams& report) = 0;
    // Writes the record's text between line breaks on the screen.
    virtual void ShowErrorInTerminal(VReportMessageParams& report);
    virtual bool CanUseClipboard() { return true; }

    // --- screen and emulator ---
    TermScreen* GetScreen() { return m_screen.get(); }
    TerminalEmulator* GetEmulator() { return m_emulator.get(); }
    int GetCursorRow();
    int GetCursorColumn();
    // "\r\n", text, "\r\n" on the screen.
    void ShowMessageLine(const char* text);
    void ClearScreen();

    // --- title ---
    void SetTitle(const VString& text, bool appendName, bool force);
    VString GetTitle() const { return m_title; }
    VString GetCaption();
    bool ExpandTitle();

    // --- sending (key presses, text, escaped strings) ---
    void OnKeyDown(IKeyInfo& key, bool repeat);
    void OnKeyUp(IKeyInfo& key);
    void OnCharacter(IKeyInfo& key);
    int SendText(const wchar_t* text, int length);
    // Typed text: it waits behind a busy line instead of being refused.
    void SendTypedText(const wchar_t* text, int length);
    int SendTextForce(const wchar_t* text, int length);
    int SendBytes(const uint8_t* bytes, int length);
    int WriteRaw(const uint8_t* bytes, int length);
    // What a finished transfer still had to send (its last answer): it goes
    // out as the line takes it, ahead of anything typed after.
    void SendTransferTail(const std::string& bytes);
    void FlushSendBuffer(bool queue);
    void EchoLocally(const uint8_t* bytes, int length);
    bool OnDataWritten() override;
    void SendEscapedString(const VString& text, bool force);
    void SendKeyString(const VString& text, bool meta);
    int ExecuteFunction(int code);
    void MoveCursorTo(int row, int column);
    // Advances a cursor walk; the receive pass calls it while one runs.
    void StepCursorWalk();
    bool IsCursorWalking() const { return m_walk.moving; }
    void Paste(const std::u32string& text);
    // Pastes the view's clipboard in the format of "Clipboard Data Format";
    // from the mouse only when "Paste On Middle Button" is off.
    void PasteClipboard(bool fromMouse);
    void StartPaste(IPasteOperation* operation);
    void EndPaste();
    void PasteStep();
    bool IsPasting() const { return m_paste != nullptr; }
    void SendAntiIdle();
    void SendKeepalive();
    bool IsMetaKeyActive();
    const std::string& PendingSendBuffer() const { return m_sendBuffer; }

    // --- receiving and stream events ---
    void OnDataReady() override = 0;
    // One turn of the frame timer: receive passes one after another, the
    // stream's queue moved in between, until nothing new is there or the
    // turn has taken kReceiveTurnMs; true when a pass ran.
    virtual bool OnDataAvailable();
    static constexpr int kReceiveTurnMs = 20;
    void ProcessIncomingData(bool final);
    int GetReceiveRoom();
    bool IsOutputHeld() override { return m_outputHeld; }
    void SetOutputHeld(bool held);
    void SetFlowStopped(bool stopped);
    bool IsFlowStopped() const { return m_flowStopped || m_displayPaused; }
    void SetDisplayPaused(bool paused);
    void ResumeReceive();
    void SetLocalFlowControl(bool on) override;
    bool GetLocalFlowControl() const { return m_localFlowControl; }
    void BlockInput() { ++m_inputBlock; }
    // The last two bytes of host output the emulator took.
    const std::string& GetShownTail() const { return m_shownTail; }
    int UnblockInput() { return --m_inputBlock; }
    bool IsInputBlocked() const { return m_inputBlock > 0; }
    void OnStreamStateChanged(int state, const char* text, const VReportMessageParams& params) override;
    void OnStreamClosed(const VReportMessageParams& params, int closeType) override;
    void UpdateConnectionIcon(bool encrypted) override;
    bool SetBinaryMode(bool on) override;
    void SetStatusText(const char* text) override { m_statusText = text ? text : ""; }
    VString GetStatusText() const { return m_statusText; }
    // Why the last connection ended (its report's last line); empty after a plain close
    // and while connected.
    VString GetCloseReason() const { return m_closeReason; }
    bool IsBusyPasting() override;
    void DisplayText(const char* bytes, int length) override;
    void Cleanup(bool keepLog);
    void OnConnectionLost(bool withError, bool countdown);
    void StartReconnectCountdown();
    void ReconnectNow();
    void CancelReconnect(bool keepTab);
    bool IsCountdownRunning() const { return m_countdown > 0; }
    int GetCountdown() const { return m_countdown; }
    void UpdateTabState(int requested);
    int GetTabState() const { return m_tabState; }
    void GetTabStates(int tabStyle, int* iconState, int* textState);
    void SetInactivityTimer(bool on);
    VString GetElapsedText();

    // --- state queries for the menus ---
    bool CanConnect(bool strict);
    bool CanDisconnect();
    bool CanClose();
    bool CanStartFileTransfer();
    bool HasStreamOrCountdown();

    // --- capture, session log, transfers and scripts ---
    // Captures received data into the file (a host request or receive-as-text).
    bool StartCapture(const char* path, bool hex, bool consume);
    // Closes the capture; the size written.
    uint64_t StopCapture();
    bool HasCaptureError() const { return m_captureHexError != 0; }
    bool IsCapturing() const { return m_captureFile != nullptr; }
    ISessionLog* GetSessionLog() { return m_log.get(); }
    // Takes ownership; the previous writer is closed and deleted.
    void SetSessionLog(ISessionLog* log);
    // Ends the log with the line the cursor is on, which no line end has written yet.
    void CloseSessionLog(bool withDisconnectMessage);
    bool ToggleLog(bool raw, VReportMessageParams& report);
    void LogCurrentLine() override;
    bool IsRawLogOpen() override { return m_log && m_log->IsRaw(); }
    void WriteRawLog(const std::string& text) override;
    void RunSessionFunction(int code) override { ExecuteFunction(code); }
    void GetLogMenuState(bool raw, bool* enabled, bool* checked);
    // Takes ownership.
    void SetFileTransfer(IFileTransfer* transfer);
    void ReleaseFileTransfer();
    IFileTransfer* GetFileTransfer() { return m_transfer.get(); }
    // A running transfer's protocol waits on each answer from the host:
    // its receive pass comes at once, not at the window's next frame tick.
    void PostTransferPass();
    // A transfer that ended on a timer may leave received bytes unread:
    // the next pass takes them although nothing new arrived, and releases
    // the transfer even when nothing is left.
    void ProcessHeldData()
    {
        m_receivedMark = -1;
        OnDataReady();
    }
    // The files the next Zmodem, Ymodem or Kermit send takes, in order.
    std::deque<std::string>& UploadList() { return m_uploadList; }
    // Files dropped on the view of a remote session. An SFTP tab types its
    // upload command for them and answers false; otherwise they wait as the
    // dropped list for the drop menu's choice (true). False when not connected.
    bool PrepareUpload(const std::deque<std::string>& files);
    // The dropped list the next send or path paste takes; empty when none.
    std::deque<std::string>& DroppedFiles() { return m_droppedFiles; }
    void SetDropInProgress(bool on) { m_dropInProgress = on; }
    bool IsDropInProgress() const { return m_dropInProgress; }
    // The dropped names typed as text, then the list is emptied; false without any.
    bool PasteDroppedFiles();
    void SetDropPasses(int passes) { m_dropPasses = passes; }
    // Not owned: the script layer keeps it.
    void SetScriptCommand(IScriptCommand* command) { m_scriptCommand = command; }
    IScriptCommand* GetScriptCommand() const { return m_scriptCommand; }
    void SetSynchronous(bool on) { m_synchronous = on; }
    // A block-mode (3270) emulator hands scripts the characters it shows;
    // its received bytes are no text.
    bool ShowsCharactersToScripts() const { return m_emulator && m_emulator->TakesTypedKeys(); }
    bool ScriptWatchesCharacters() override { return m_scriptCommand != nullptr; }
    void OfferScriptCharacter(char32_t c) override;
    // The 3270 emulator's flag; false, and nothing set, for any other.
    bool GetIgnoreEscape() const;
    void SetIgnoreEscape(bool on);
    // Takes ownership.
    void SetLogonScript(ILogonScript* script);
    // Not owned: whoever records keeps it, and sets null before it goes.
    void SetRecorder(ISessionRecorder* recorder) { m_recorder = recorder; }
    bool IsRecording() const { return m_recorder != nullptr; }
    // The dropped list as the command states read it: -1 when no files
    // wait, else how many paths, and whether one is a folder.
    int GetPendingDropPaths() const { return m_droppedFiles.empty() ? -1 : int(m_droppedFiles.size()); }
    bool IsPendingDropFolder() const { return m_droppedFolder && !m_droppedFiles.empty(); }
    // The files a send takes from the dropped list: 0 when none wait or one is a folder.
    int GetDroppedFileCount() const { return IsPendingDropFolder() ? 0 : int(m_droppedFiles.size()); }
    // Hands the dropped list over; the session keeps none afterwards.
    std::deque<std::string> TakeDroppedFiles();

    // --- key map (IKeymap and the session's own names) ---
    int32_t GetKeyFunction(uint32_t key);
    VString GetKeyArgument(uint32_t key);
    VString GetKeyArgument2(uint32_t key);
    void SetKeyFunction(uint32_t key, int32_t function) override;
    void SetKeyArgument(uint32_t key, const VString& text);
    void SetKeyArgument2(uint32_t key, const VString& text);
    // Chooses the emulation key map; a custom file that cannot be read is
    // reported and the default map used.
    void SelectKeymap(const VString& name, const VString& file);
    int32_t GetFunction(uint32_t key) override { return GetKeyFunction(key); }
    VString GetArgument(uint32_t key) override { return GetKeyArgument(key); }
    void SetFunction(uint32_t key, int32_t function) override { SetKeyFunction(key, function); }
    void SetArgument(uint32_t key, const char* text) override { SetKeyArgument(key, VString(text)); }
    void SetArgument2(uint32_t key, const char* text) override { SetKeyArgument2(key, VString(text)); }

    // --- monitor sink (any thread: they only post) ---
    void OnMonitorServerIdle();
    void OnMonitorClientAttached();
    void OnMonitorServerError(const VReportMessageParams& message, bool fatal);
    // Through the program's monitor hook; the values are in and out. True
    // when a server runs (also one that ran already).
    bool StartMonitorServer(MonitorStartValues& values, VReportMessageParams& report, bool quiet);
    // Stops a running server; otherwise starts one from the session's
    // monitor settings and writes what the user chose back to them.
    bool ToggleMonitorServer(VReportMessageParams& report);
    void StopMonitorServer();
    bool IsMonitorServerRunning() const;
    VString GetStatusBarText();
    int GetMonitorState() const { return m_monitorState; }
    void SetMessageText(const VString& text) { m_messageText = text; }

    // --- lock ---
    void Lock(const VString& text);
    bool Unlock(const VString& text);
    bool IsLocked() const { return m_locked; }
    // Raised while something the session runs holds it (a paste); each
    // answers the new count. Any thread.
    int AddHold() { return ++m_holds; }
    int ReleaseHold() { return --m_holds; }
    int GetHoldCount() const { return m_holds; }
    bool HasLockText() const { return !m_lockText.IsEmpty(); }

    // --- find, chat history, colours, modes and small state ---
    void SetFindText(const VString& text, uint32_t flags);
    VString GetFindText() const { return m_findText; }
    uint32_t GetFindFlags() const { return m_findFlags; }
    int GetFindRow() const { return m_findRow; }
    int GetFindColumn() const { return m_findColumn; }
    void SetFindPosition(int row, int column);
    void RestartFind() { m_findRestart = true; }
    void AddChatLine(const VString& line);
    bool OlderChatLine(VString* text);
    bool NewerChatLine(VString* text);
    bool IsAtNewestChatLine() const { return m_chatPosition == -1; }
    uint32_t GetPaletteColor(int index) const;
    bool SetPaletteColor(int index, uint32_t color);
    // Which: 0 foreground, 1 background.
    uint32_t ResolveColor(int baseColor, int paletteIndex, bool bold, const uint32_t baseColors[8], bool usePalette,
                          int which);
    bool GetForegroundOverride(uint32_t* color) const;
    bool GetBackgroundOverride(uint32_t* color) const;
    bool GetCursorColorOverride(uint32_t* color) const;
    void GetEmulatorModes(int* keypad, bool* lineWrap, bool* cursorKeys, bool* newline);
    void SetEmulatorModes(int keypad, bool lineWrap, bool cursorKeys, bool newline);
    bool GetCursorBlink() const { return m_cursorBlink; }
    void SetCursorBlink(bool on) { m_cursorBlink = on; }
    int GetCursorStyle() const { return m_cursorStyle; }
    void SetCursorStyle(int style) { m_cursorStyle = style; }
    void SetTabText(const VString& text);
    VString GetTabText() const { return m_tabText; }
    void SetWindowRect(int x, int y, int width, int height);
    bool WindowRectDiffers(int x, int y, int width, int height) const;

    // Runs `call` on the user-interface thread (any thread may queue).
    void QueueCall(std::function<void()> call);

    // --- what the emulator asks (ITermSessionSite) ---
    void SendBytes(const std::string& bytes) override;
    void SendText(const std::u32string& text) override;
    IEncodingTransformer* GetTransformer() override { return m_transformer.Get(); }
    // "Audio Bell" beeps; "Visual Bell" flashes the screen in reverse for
    // 150 ms on a timer of the session's.
    void Bell() override;
    void SetTitle(const std::u32string& text) override;
    void ResetPalette() override { FillPalette(); }
    void SetPaletteEntry(int index, uint32_t color) override { SetPaletteColor(index, color); }
    void SetDefaultForeground(uint32_t color) override;
    void SetDefaultBackground(uint32_t color) override;
    void SetCursorColor(uint32_t color) override;
    void SetKeyArgument(uint32_t key, const std::string& text) override { SetKeyArgument(key, VString(text.c_str())); }
    bool IsOutputSuspended() override { return IsFlowStopped(); }
    std::string VersionText() override;
    void EnableStatusLine() override;
    void DisableStatusLine() override;
    void SetStatusLineIndicator() override;
    void SetStatusLineHostWritable() override;
    void SetActiveStatusDisplay(bool on) override;
    // Host requests (the ESC & "&B" lines) and the other host strings.
    bool ExecuteEscapeSequences() override;
    bool SuppressExitCodes() override;
    bool OpenUrl(const std::string& url) override;
    bool OpenDocument(const std::string& path) override;
    void StreamHostRequest(const std::string& text) override;
    bool SelectPrinter(const std::string& name) override;
    bool RunHostCommand(const std::string& command) override;
    void RunScript(const std::string& path) override;
    bool SendFile(const std::string& path) override;
    bool StartReceive(const std::string& path, bool hex) override;
    bool EndReceive(uint64_t* count) override;
    bool ResizeTerminal(int rows, int columns) override;
    int GetMaxColumns() override;
    std::string UploadFolder() override;
    std::string DownloadFolder() override;
    void LogHostRequest(const std::string& text) override;
    void SetHostMessage(const std::u32string& text) override;
    void SetCursorShape(bool blink, int style) override;
    VString GetHostMessage() const { return m_hostMessage; }
    // Printing asked by the host or a key: to the session's printing.
    void PrintScreen() override;
    void StartAutoPrint() override;
    void StopAutoPrint() override;
    // The emulator ends a line while automatic printing is on.
    void AutoPrintByte(uint8_t final) override;
    IPrinterStream* CreatePrinterStream() override;
    void UpdatePrintCommands() override { RefreshMenus(); }

    // Automatic printing, screen and selection prints (made on first use).
    SessionPrinting& Printing();
    bool IsAutoPrinting() const;
    // The emulator has the host's printer-controller job open.
    bool IsPrinterBusy();

    // Sink timers and notifications.
    int OnNotification(int code, int wparam, intptr_t lparam) override;
    int OnTimer(unsigned int id) override;

protected:
    // The toolkit's beep.
    virtual void Beep() {}
    // Reads the emulator the pass's bytes, with the stripping the session asks.
    void RunEmulator(TermStream* stream);
    // Before each receive pass of a turn, with the stream's receive buffer.
    virtual void BeforeReceivePass(TermDataBuffer&) {}

private:
    // One receive pass over the receive buffer; false when there was nothing for it.
    bool RunReceivePass();
    struct CursorWalk {
        bool moving = false;
        int row = 0, column = 0;
        int lastRow = -1, lastColumn = -1;
        int direction = -1;   // 0 same column, 1 left, 2 right; -1 before the first step
        bool targetAbove = false;
        bool overshot = false;
    };
    struct ColorOverride {
        bool set = false;
        uint32_t color = 0;
    };

    void FillPalette();
    void CreateEmulator();
    bool ApplyKeyMap(IKeyInfo& key, bool metaLookup);
    bool SendKeyBytes(const std::string& bytes);
    // Typed keys: they queue behind a busy line, in order, and go as it frees.
    void SendTypedBytes(const std::string& bytes);
    void SendTyped(const std::string& bytes);
    std::string EncodeSent(const wchar_t* text, int length);
    void BeforeKeySend();
    int SendTextInternal(const wchar_t* text, int length, bool force, bool queue);
    void RecordSent(const std::u32string& text);
    int SendBytesInternal(const uint8_t* bytes, int length, bool queue);
    void ContinueEscapedSend();
    void SendCollected(std::u32string& collected, bool force);
    void ResetIdle();
    // The Zmodem matcher over the unread bytes: the pattern's start offset
    // when it completes in this pass (negative when it began earlier), or
    // INT32_MIN when it does not.
    int ScanZmodem(TermDataBuffer& buffer);
    void Capture(TermDataBuffer& buffer);
    void CloseCapture();
    void ShowCountdownLine();
    // The question about a host's command, then the run (queued calls).
    void AskHostCommand(const std::string& command);
    // "S" or "F" to the host, unless exit codes are suppressed.
    void AnswerHostRequest(bool ok);
    void StartLogon();
    // After a step of the logon list or the prompt waiter: a finished one
    // goes, and what waited for it continues.
    void EndLogonStepIfFinished();
    // The logon script file: "%C" is the configuration folder, then a
    // leading path variable is expanded.
    void StartLogonFile();
    // Scripting is disabled: asks whether to switch the logon option off.
    bool LogonRefused(VProfile<bool>& option);
    bool ShouldCloseOnDisconnect();
    bool AutoReconnectOn();
    void WriteScreen(const char* format, ...);
    // Reports from the constructor reach the derived class's ReportError
    // once it exists: they wait for the event loop.
    void ReportSoon(const VReportMessageParams& report);

    // Members, in the order the other parts rely on.
    std::unique_ptr<VFile> m_captureFile;
    uint64_t m_capturedSize;
    int m_captureHexError;
    bool m_captureConsumes;
    bool m_captureHex;
    int m_captureCarry;
    VCriticalSection m_lock;
    std::unique_ptr<ISessionLog> m_log;
    int32_t m_receivedMark;
    int m_state;
    VUnknownPointer<SessionConfig> m_config;
    VUnknownPointer<TermStream> m_stream;
    std::unique_ptr<TerminalEmulator> m_emulator;
    std::unique_ptr<Keymap> m_keymap;
    std::unique_ptr<TermScreen> m_screen;
    std::atomic<int> m_inputBlock;
    std::atomic<int> m_holds{0};
    VString m_title;
    bool m_titleForced;
    VString m_caption;
    bool m_localFlowControl;
    bool m_outputHeld;
    bool m_flowStopped;
    bool m_displayPaused;
    int m_idleSeconds;
    int m_keepaliveSeconds;
    int m_countdown;
    int m_zmodemMatched;      // pattern bytes matched so far
    std::string m_shownTail;
    bool m_cursorBlink;
    int m_cursorStyle;
    VUnknownPointer<IEncodingTransformer> m_transformer;
    std::string m_sendBuffer;
    // Keys typed while the send buffer was not empty, up to kTypedLimit bytes.
    std::string m_typed;
    static const size_t kTypedLimit = 16384;
    std::string m_transferTail;
    VString m_statusText;
    VString m_messageText;
    VString m_closeReason;
    std::unique_ptr<IPasteOperation> m_paste;
    bool m_noAutoReconnect;
    bool m_sftpTab;
    VString m_tabText;
    int m_dropPasses;
    bool m_wasConnected;
    bool m_locked;
    VString m_lockText;
    std::vector<uint32_t> m_palette;
    std::u32string m_pendingSend;
    bool m_pendingForce;
    int m_chatPosition;
    std::vector<VString> m_chatHistory;
    time_t m_connectedAt;
    VString m_elapsedText;
    int m_monitorState;
    VString m_monitorAddress;
    time_t m_lastActivity;
    int m_tabState;
    bool m_findRestart;
    int m_findRow;
    int16_t m_findColumn;
    uint32_t m_findFlags;
    VString m_findText;
    int m_windowRect[4];
    std::unique_ptr<IFileTransfer> m_transfer;
    std::deque<std::string> m_uploadList;
    std::deque<std::string> m_droppedFiles;
    bool m_droppedFolder = false;   // one of the dropped files is a folder
    bool m_dropInProgress = false;
    std::unique_ptr<ILogonScript> m_logonScript;
    ISessionRecorder* m_recorder = nullptr;
    bool m_promptWaiting;     // the logon script is the escaped sender's prompt waiter
    IScriptCommand* m_scriptCommand;
    bool m_synchronous;
    int16_t m_previousColumns;
    std::deque<std::function<void()>> m_queuedCalls;
    // Host requests to run a command whose question is not answered yet:
    // the host's output waits meanwhile.
    int m_hostQuestions = 0;
    bool m_transferPassPosted = false;
    bool m_constructed;
    CursorWalk m_walk;
    ColorOverride m_foreground, m_background, m_cursorColor;
    std::unique_ptr<SessionMonitor> m_monitor;
    VString m_hostMessage;
    bool m_bellFlashing = false;
    std::unique_ptr<SessionPrinting> m_printing;
};

}  // namespace Halyard
