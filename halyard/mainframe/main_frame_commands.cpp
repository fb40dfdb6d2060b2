/*
 * Turns the state of the active session into menu states, status texts and a caption, and runs
 * menu functions by their code. Refresh is the centre: it takes the session or the no-session
 * path, and the facts gathered there pass through rule functions whose results Apply puts on the
 * actions. Window activation, command line flags and TFTP changes lead back to Refresh, while a
 * timer renews the elapsed time and cursor fields alone. DoMenuFunction sets m_target around a
 * triggered action, so that handlers asking GetTargetSession get the session that was meant.
 */
#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/mainframe/window_scripts.h"

#include <QAction>
#include <QLabel>
#include <QMdiSubWindow>
#include <QTimer>

#include <map>

#include "config/keys/keymap_functions.h"
#include "config/model/global_config.h"
#include "config/model/sibling_programs.h"
#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "foundation/reports/report_message.h"
#include "halyard/mainframe/child_frames.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/main_menu_actions.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/mainframe/recent_lists.h"
#include "halyard/mainframe/resize_lock.h"
#include "halyard/mainframe/tab_functions.h"
#include "halyard/mainframe/window_session_manager.h"
#include "halyard/mainframe/external_programs.h"
#include "halyard/mainframe/keymap_editor_dialog.h"
#include "halyard/session/term_session_hooks.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/dialogs/result_codes.h"
#include "widgets/mdi/client_area.h"
#include "options/key_tools/key_tool_hooks.h"
#include "widgets/helpers/string_bridges.h"

namespace Halyard {

namespace {

const uint32_t kTextReady = 0x6100016C;
const uint32_t kTextWindowSize = 0x61000170;
const uint32_t kTextLocked = 0x6100016D;
const uint32_t kTextNotConnected = 0x610000D8;
const int kIdleIntervalMs = 1000;
const uint32_t kQuestionUseKeymapFile = 0x610001B1;

// Keeps an option that is missing apart from one that is false: GetFlag is asked only after
// FindOption has found the name. A missing option, or no global configuration at all, gives
// `fallback`.
bool Flag(const char* name, bool fallback)
{
    GlobalConfig* global = GetGlobalConfig();
    return global && global->FindOption(name) ? global->GetFlag(name) : fallback;
}


// A static inside the function is built at its first use, so commands can be set even while other
// static objects are still being initialised.
std::map<AppCommand, std::function<void(QWidget*)>>& ApplicationCommands()
{
    static std::map<AppCommand, std::function<void(QWidget*)>> commands;
    return commands;
}

}  // namespace

// An empty function removes the entry instead of being stored. RunApplicationCommand depends on
// this: it calls what it finds without a test, and calling an empty std::function throws.
void SetApplicationCommand(AppCommand command, std::function<void(QWidget*)> run)
{
    if (run)
        ApplicationCommands()[command] = std::move(run);
    else
        ApplicationCommands().erase(command);
}

bool RunApplicationCommand(AppCommand command, QWidget* parent)
{
    auto it = ApplicationCommands().find(command);
    if (it == ApplicationCommands().end())
        return false;
    // A copy: the command may replace itself while it runs.
    std::function<void(QWidget*)> run = it->second;
    run(parent);
    return true;
}

// Takes a snapshot: the rule functions work on these values and do not see later changes of the
// session. A null session gives the default facts.
SessionFacts FactsOf(TermSession* session)
{
    SessionFacts facts;
    if (!session)
        return facts;
    facts.connected = session->IsConnected();
    facts.locked = session->IsLocked();
    facts.wasConnected = session->WasConnected();
    facts.hasStream = session->GetStream().Get() != nullptr;
    facts.reconnectPending = session->IsCountdownRunning();
    facts.busy = session->IsBusyPasting();
    facts.scriptRunning = session->GetScriptCommand() != nullptr || IsScriptRunningIn(session);
    facts.recording = session->IsRecording();
    facts.capturing = session->IsCapturing();
    facts.tn3270 = session->Terminal().m_emulation.GetValue().CompareNoCase("TN3270") == 0;
    SessionConfig* config = session->GetConfigPtr();
    // The protocol name has to match exactly, letter case included, while the emulation name above
    // matches in any case. A session without a configuration does not count as SSH2.
    facts.ssh2 = config && std::string(config->GetTerminalProtocolName().GetString()) == "SSH2";
    // Channels beside the first are an SSH connection's.
    facts.streamCarriesMore = facts.connected && facts.ssh2;
    // A global option, not a fact of the session; it travels along so that the rules find it with
    // the rest.
    facts.disableClose = Flag("Disable Close", false);
    facts.droppedPaths = session->GetPendingDropPaths();
    facts.droppedFolder = session->IsPendingDropFolder();
    facts.uploadListEntries = int(session->UploadList().size());
    facts.hasEmulator = session->GetEmulator() != nullptr;
    facts.printerBusy = session->IsPrinterBusy();
    facts.autoPrint = session->IsAutoPrinting();
    return facts;
}

// Pads but does not cut: "abc" at width 5 gets two blanks, and at width 2 it stays "abc".
QString PaddedText(const QString& text, int width) { return text.leftJustified(width, ' '); }

QString WindowSizeText(bool anySession, bool shown, int rows, int columns)
{
    if (!anySession || !shown)
        return QString(14, ' ');
    VString rowText, columnText, text;
    rowText.FormatMessage("%1!d!", rows);
    columnText.FormatMessage("%1!d!", columns);
    text.FormatMessage(MakeReportMessage(kTextWindowSize).GetOneLineTextTrimmed(), rowText.GetString(),
                       columnText.GetString());
    return Utf8ToQString(text);
}

// Rows and columns count from zero in the session and from one on the screen: row 0, column 79
// reads "1, 80".
QString CursorPositionText(bool anySession, bool shown, int row, int column)
{
    if (!anySession || !shown)
        return QString(6, ' ');
    return QString("%1, %2").arg(row + 1).arg(column + 1);
}

// The window must already have its central area, its menu bar and the actions named here, since
// they are used at once. As a QObject child of the window, this object lives no longer than the
// window does.
MainFrameCommands::MainFrameCommands(MainFrameWindow* window) : QObject(window), m_window(window)
{
    connect(window->GetCentralArea(), &VMdiClientArea::MDIActivate, this, &MainFrameCommands::OnActivated);
    m_idleTimer = new QTimer(this);
    m_idleTimer->setObjectName("idleTimer");
    m_idleTimer->setInterval(kIdleIntervalMs);
    connect(m_idleTimer, &QTimer::timeout, this, &MainFrameCommands::OnIdleTimer);
    m_idleTimer->start();
    // The message field gives way, so that the session's fields show whole.
    if (auto* message = window->findChild<QLabel*>("statusField0"))
        message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    for (const char* name : {"actionGlobalOptions", "actionPreferences"})
        connect(window->GetMenuBar()->Action(name), &QAction::triggered, this,
                [window] { RunApplicationCommand(AppCommand::kGlobalOptions, window); });
    for (const char* name : {"actionToolsKeymapEditor", "actionToolbarTools"})
        connect(window->GetMenuBar()->Action(name), &QAction::triggered, this, [this] { ShowKeymapEditor(); });
    connect(window->GetMenuBar()->Action("actionOpenPortage"), &QAction::triggered, this,
            [window] { LaunchFileClientFor(window, window->GetActiveSession()); });
    // Created before the connections below, whose handlers use it without a test. Refresh can be
    // reached earlier, through the activation signal connected above, and therefore tests the
    // pointer.
    m_sessionManager = std::make_unique<WindowSessionManager>(window);
    connect(window->GetMenuBar()->Action("actionOpenSessionManager"), &QAction::triggered, this, [this] {
        if (m_sessionManager->IsAvailable())
            m_sessionManager->ShowPane();
        m_sessionManager->RefreshAction();
    });
    connect(window->GetMenuBar()->Action("actionViewSessionManager"), &QAction::triggered, this,
            [this] { m_sessionManager->Toggle(); });
    // 90 and 91 lie in the range of codes that DoMenuFunction hands to ExecuteTabFunction as well,
    // so the menu entry and a mapped key take the same path.
    connect(window->GetMenuBar()->Action("actionWindowSelectNextTab"), &QAction::triggered, this,
            [window] { ExecuteTabFunction(window, 90, nullptr); });
    connect(window->GetMenuBar()->Action("actionWindowSelectPreviousTab"), &QAction::triggered, this,
            [window] { ExecuteTabFunction(window, 91, nullptr); });
    connect(window->GetMenuBar()->Action("actionWindowMoveTabToNewWindow"), &QAction::triggered, this,
            [window] { MoveIntoNewWindow(window, window->GetActiveSession()); });
}

// Defined here because the header only declares WindowSessionManager, and the unique_ptr needs the
// complete type to delete it.
MainFrameCommands::~MainFrameCommands() = default;

// The flags are kept because ShowNoSession reads them anew at each refresh without a session.
// Setting the check mark from code emits toggled but not triggered, so handlers of a user's click
// do not run.
void MainFrameCommands::SetCommandLineFlags(bool noMenu, bool noToolbar, bool noSave)
{
    m_noMenu = noMenu;
    m_noToolbar = noToolbar;
    m_noSave = noSave;
    // "/NOSAVE" switched the option off for this run.
    if (noSave)
        m_window->GetMenuBar()->Action("actionOptionsAutoSaveOptions")->setChecked(false);
    Refresh();
}

void MainFrameCommands::SetTftpRunning(bool running)
{
    m_tftpRunning = running;
    Refresh();
}

void MainFrameCommands::OnActivated(bool, QMdiSubWindow*) { Refresh(); }

// m_target is null except while DoMenuFunction triggers an action for a given session, so outside
// that time the active session is the answer, which may itself be null.
TermSession* MainFrameCommands::GetTargetSession() const
{
    return m_target ? m_target : m_window->GetActiveSession();
}

// Each property has a value for "leave alone": a negative number for enabled and checked, null for
// the text. Lists can thus be applied one after another, a later one overriding just what it
// mentions. Names are looked up in the menu bar first and then among the window's children; a name
// found in neither place is passed over.
void MainFrameCommands::Apply(const ActionStates& states)
{
    for (const ActionState& state : states) {
        QAction* action = m_window->GetMenuBar()->Action(state.name);
        if (!action)
            action = m_window->findChild<QAction*>(QString::fromStdString(state.name));
        if (!action)
            continue;
        if (state.enabled >= 0)
            action->setEnabled(state.enabled != 0);
        if (state.checked >= 0)
            action->setChecked(state.checked != 0);
        if (state.text)
            action->setText(MenuText(state.text));
    }
}

void MainFrameCommands::Refresh()
{
    // A refresh may come while the window has no central area; it then changes nothing.
    if (!m_window->GetCentralArea())
        return;
    TermSession* session = m_window->GetActiveSession();
    if (session)
        ShowSession(session);
    else
        ShowNoSession();
    ShowStatusFields(session);
    // Moving between tabs, or moving one out, takes at least two sessions: with one the three
    // entries are disabled, with two they are enabled.
    bool several = m_window->GetSessionCount() >= 2;
    for (const char* name : {"actionWindowSelectNextTab", "actionWindowSelectPreviousTab",
                             "actionWindowMoveTabToNewWindow"})
        m_window->GetMenuBar()->Action(name)->setEnabled(several);
    if (m_sessionManager)
        m_sessionManager->RefreshAction();
}

void MainFrameCommands::ShowNoSession()
{
    WindowFacts window;
    window.printingAvailable = m_window->GetFrame()->IsPrintingAvailable();
    window.noMenu = m_noMenu;
    window.noToolbar = m_noToolbar;
    window.noSave = m_noSave;
    window.showToolbar = Flag("Show Toolbar", true);
    // A window still holding sessions keeps their lock while none is active.
    window.disableResize = IsResizeLocked(m_window);
    window.tabbed = m_window->IsTabbedArrangement();
    window.tftpRunning = m_tftpRunning;
    // A key tool is offered only when its hook has been set; a null hook marks it as unavailable
    // to the rules.
    const SSH2::KeyToolHooks& keyTools = SSH2::GetKeyToolHooks();
    window.createPublicKeyTool = keyTools.createPublicKey != nullptr;
    window.convertPrivateKeyTool = keyTools.convertPrivateKey != nullptr;
    window.manageAgentKeysTool = keyTools.manageAgentKeys != nullptr;
    Apply(NoSessionCommandStates(window));
    Apply(ScriptCommandStates(nullptr, Flag("Disable All Scripting", false)));
    // A log prepared without a session is shown as running, and only its kind can be toggled.
    ISessionLog* pending = m_window->GetPendingLog();
    // With a raw log pending, the raw entry ends enabled and checked and the other one disabled
    // and unchecked. With none pending, both are enabled and unchecked.
    for (bool raw : {false, true}) {
        QAction* action = m_window->GetMenuBar()->Action(raw ? "actionRawLogSession" : "actionLogSession");
        bool mine = pending && pending->IsRaw() == raw;
        action->setEnabled(!pending || mine);
        action->setChecked(mine);
    }
    m_window->ShowCaptionOf(nullptr);
    UpdateEditShortcuts(nullptr);
}

void MainFrameCommands::ShowSession(TermSession* session)
{
    SessionFacts facts = FactsOf(session);
    // Holds the opposite of its name: true means that scripting is switched off. The rule
    // functions below receive it in that sense.
    bool scripting = Flag("Disable All Scripting", false);
    Apply(LockCommandStates(facts, m_tftpRunning, scripting));
    // These two look at all tabs, not just the active session: a single tab that can disconnect or
    // reconnect is enough to set the flag.
    bool anyDisconnect = false, anyReconnect = false;
    for (TermViewTab* tab : m_window->GetTabs()) {
        SessionFacts other = FactsOf(tab->GetView()->GetSession());
        anyDisconnect = anyDisconnect || other.CanDisconnect();
        anyReconnect = anyReconnect || other.CanReconnect();
    }
    Apply(ConnectCommandStates(facts, anyDisconnect, anyReconnect, scripting));
    // A session in a tab takes the commands a tab makes available.
    for (const char* name : {"actionEditSelectAll", "actionEditFind", "actionSessionOptions",
                             "actionViewHorizontalScrollBar", "actionViewVerticalScrollBar"})
        m_window->GetMenuBar()->Action(name)->setEnabled(true);
    m_window->GetMenuBar()->Action("actionTransferZmodemUploadList")->setEnabled(facts.CanTransfer());
    // The view is found by searching the tabs for the one that shows this session. If none does,
    // `view` stays null, the print rules are told there is no selection, and the edit entries are
    // not refreshed.
    bool selection = false;
    TermView* view = nullptr;
    for (TermViewTab* tab : m_window->GetTabs())
        if (tab->GetView()->GetSession() == session)
            view = tab->GetView();
    if (view)
        selection = view->CanPrintSelection();
    Apply(PrintCommandStates(facts, m_window->GetFrame()->IsPrintingAvailable(), selection));
    // The view knows its selection and the clipboard: it sets the edit entries.
    if (view)
        view->RefreshEditState();
    for (bool raw : {false, true}) {
        bool enabled = false, checked = false;
        session->GetLogMenuState(raw, &enabled, &checked);
        QAction* action = m_window->GetMenuBar()->Action(raw ? "actionRawLogSession" : "actionLogSession");
        action->setEnabled(enabled);
        action->setChecked(checked);
    }
    m_window->ShowCaptionOf(session);
    m_window->RefreshScrollBarChecks();
    UpdateEditShortcuts(session);
}

void MainFrameCommands::ShowTransferStates(TermSession* session)
{
    if (session)
        Apply(TransferCommandStates(FactsOf(session), m_tftpRunning));
}

void MainFrameCommands::ApplyEditShortcuts(bool terminalHasFocus)
{
    // Focus moving between two panes on the same side brings the same value again; the shortcuts
    // are then left as they are.
    if (m_terminalHasFocus == terminalHasFocus)
        return;
    m_terminalHasFocus = terminalHasFocus;
    UpdateEditShortcuts(m_window->GetActiveSession());
}

// Each call replaces an action's whole list of keys, so no key of the previous scheme stays
// behind. Without a session the plain scheme applies. With the focus outside the terminal, Copy,
// Paste and Find get an empty list, and the other entries keep their keys.
void MainFrameCommands::UpdateEditShortcuts(TermSession* session)
{
    bool cua = session && session->Terminal().m_cuaCopyPaste.GetValue();
    for (const EditShortcut& shortcut : EditShortcuts()) {
        QList<QKeySequence> keys;
        std::string name = shortcut.action;
        bool paneKeys = name == "actionEditCopy" || name == "actionEditPaste" || name == "actionEditFind";
        if (!m_terminalHasFocus && paneKeys) {
            m_window->GetMenuBar()->Action(shortcut.action)->setShortcuts(keys);
            continue;
        }
        for (const char* key : cua ? shortcut.cua : shortcut.plain)
            keys.append(QKeySequence(key));
        m_window->GetMenuBar()->Action(shortcut.action)->setShortcuts(keys);
    }
}

void MainFrameCommands::ShowStatusFields(TermSession* session)
{
    // The session's own text (its connection) has the second field: the first says ready or
    // locked, what the session's monitor server is doing, or why its connection ended.
    QString message = MenuText(kTextReady);
    // False without a session, so the second field is then blank and does not say "not connected".
    bool closed = session && !session->IsConnected();
    // The order sets the priority: a lock hides the monitor's text, and that hides the close
    // reason. A locked session whose connection has ended shows the locked text here, and the
    // second field still tells that it is not connected.
    if (session && session->IsLocked())
        message = MenuText(kTextLocked);
    else if (session && session->GetMonitorState() != 0)
        message = Utf8ToQString(session->GetStatusBarText());
    else if (closed && !session->GetCloseReason().IsEmpty())
        message = Utf8ToQString(session->GetCloseReason());
    if (QLabel* label = StatusField(0))
        label->setText(message);
    QString connection;
    if (closed)
        connection = MenuText(kTextNotConnected);
    else if (session)
        connection = Utf8ToQString(session->GetStatusText());
    if (QLabel* label = StatusField(1))
        label->setText(PaddedText(connection, 20));
    ShowCursorField(session);
    ShowSizeField(session);
    if (QLabel* label = StatusField(4))
        label->setText(PaddedText(session ? Utf8ToQString(session->Terminal().m_emulation.GetValue()) : QString(), 8));
    ShowElapsedField(session);
}

// Looks the label up by its object name at each call and returns null if the window has no such
// field, which is why the callers test the result.
QLabel* MainFrameCommands::StatusField(int index) const
{
    return m_window->findChild<QLabel*>(QString("statusField%1").arg(index));
}

// The session may be null: the row and column counts then become 0 and are not shown, because
// WindowSizeText returns blanks. The option hides the label as well as its text.
void MainFrameCommands::ShowSizeField(TermSession* session)
{
    QLabel* label = StatusField(3);
    if (!label)
        return;
    bool shown = Flag("Show Window Size Indicator", true);
    label->setText(WindowSizeText(session && m_window->GetSessionCount() > 0, shown,
                                  session ? session->GetRows() : 0, session ? session->GetColumns() : 0));
    label->setVisible(shown);
}

void MainFrameCommands::ShowCursorField(TermSession* session)
{
    QLabel* label = StatusField(2);
    if (!label)
        return;
    bool shown = Flag("Show Cursor Position Indicator", true);
    label->setText(CursorPositionText(session && m_window->GetSessionCount() > 0, shown,
                                      session ? session->GetCursorRow() : 0,
                                      session ? session->GetCursorColumn() : 0));
    label->setVisible(shown);
}

// Unlike the size and cursor fields, this label is not hidden when its option is off; its text is
// just emptied.
void MainFrameCommands::ShowElapsedField(TermSession* session)
{
    if (QLabel* label = StatusField(5))
        label->setText(session && Flag("Show Elapsed Time", true) ? PaddedText(Utf8ToQString(session->GetElapsedText()), 12)
                                                                   : QString());
}

// Also runs while no session is active; both calls then receive null and write an empty or blank
// text. The remaining fields wait for the next Refresh.
void MainFrameCommands::OnIdleTimer()
{
    // The connected time counts on by itself, and host output moves the
    // cursor without a report to the window.
    TermSession* session = m_window->GetActiveSession();
    ShowElapsedField(session);
    ShowCursorField(session);
}

void MainFrameCommands::ShowKeymapEditor()
{
    TermSession* session = m_window->GetActiveSession();
    VString name("Default"), file;
    if (session) {
        name = session->Terminal().m_keymapName.GetValue();
        file = session->Terminal().m_keymapFilename.GetValue();
    }
    // The file name counts only together with the map name "Custom". For any other map it is
    // cleared, so the follow-up below sees a session without a file and cannot choose a reload.
    if (!(name == "Custom"))
        file = "";
    KeymapEditorDialog dialog(name.GetString(), file.GetString(), m_window);
    dialog.exec();
    // The dialog runs its own event loop, so the session may have closed or another one become
    // active meanwhile. The pointer is therefore compared with the active session before it is
    // used again.
    if (!session || session != m_window->GetActiveSession())
        return;
    VString saved = dialog.GetSavedFileName();
    switch (KeymapFollowUpOf(session->WasConnected(), file, saved)) {
    case KeymapFollowUp::kAskToUseSaved: {
        VReportMessageParams question(kQuestionUseKeymapFile);
        question.AddArgument(saved.GetString());
        // Any answer but Yes leaves the session with the key map it had.
        if (VReportMessageBox(m_window, question, kBoxYesNo | kBoxIconQuestion, nullptr) == kResultYes)
            session->SelectKeymap(VString("Custom"), saved);
        break;
    }
    case KeymapFollowUp::kReload:
        session->SelectKeymap(VString("Custom"), file);
        break;
    case KeymapFollowUp::kNothing:
        break;
    }
}

// For a session that has been connected and uses file "a": saving "b" asks whether to use it,
// while saving "a", or saving nothing, reloads "a". A session without a file is asked about any
// saved file, and nothing follows if none was saved. One that was never connected needs no
// follow-up.
KeymapFollowUp KeymapFollowUpOf(bool wasConnected, const VString& sessionFile, const VString& savedFile)
{
    if (!wasConnected)
        return KeymapFollowUp::kNothing;
    if (!savedFile.IsEmpty() && !(savedFile == sessionFile))
        return KeymapFollowUp::kAskToUseSaved;
    return sessionFile.IsEmpty() ? KeymapFollowUp::kNothing : KeymapFollowUp::kReload;
}

// The switch names the codes with a fixed action, some of them outside the menu bar and so
// searched among the window's children. The other codes are matched against the function names in
// the menu table, where the first match wins.
QAction* MainFrameCommands::ActionOfFunction(int code) const
{
    MainMenuBar* bar = m_window->GetMenuBar();
    switch (code) {
    case 17:
        return bar->Action("actionFileConnect");
    case 37:
        return m_window->findChild<QAction*>("pactionCloseWindow");
    case 46:
        return m_window->findChild<QAction*>("actionGotoConnectBar");
    case 67:
        return m_window->findChild<QAction*>("pactionCommandWindowSendToAll");
    case 68:
        return m_window->findChild<QAction*>("pactionSendCharactersImmediately");
    case 147:
        return bar->Action("actionWindowTile");
    default:
        break;
    }
    // An empty function name marks an entry without a menu function. Code 33 gets no action here:
    // 33 to 36 are the recent sessions, which DoMenuFunction triggers itself.
    for (const MenuActionSpec& spec : MenuActions())
        if (spec.function[0] && MenuCommandFromName(spec.function) == code && code != 33)
            return bar->Action(spec.name);
    return nullptr;
}

// The result tells whether the code is a menu function, not whether anything ran: false comes back
// only for codes outside 17 to 68 and 82 to 149. The ranges with handlers of their own are taken
// out first, and the rest go through an action.
bool MainFrameCommands::DoMenuFunction(int code, TermSession* session)
{
    if (!((code >= 17 && code <= 68) || (code >= 82 && code <= 149)))
        return false;
    if (code >= 33 && code <= 36) {
        // Codes become list positions from zero: 33 is the first recent session, 36 the fourth.
        m_window->GetRecentLists()->Sessions()->TriggerEntry(code - 33);
        return true;
    }
    // The gap at 87 is deliberate in the ranges: that code starts the file client further down.
    if ((code >= 83 && code <= 86) || (code >= 88 && code <= 105)) {
        ExecuteTabFunction(m_window, code, session);
        return true;
    }
    if (code >= 133 && code <= 144) {
        ActivateWindowFunction(m_window, code);
        return true;
    }
    if (code == 87) {
        if (AreBothClientsInstalled())
            LaunchFileClientFor(m_window, m_window->GetActiveSession());
        return true;
    }
    QAction* action = ActionOfFunction(code);
    // Triggering respects the menu state set by Refresh: a disabled action does not run, yet the
    // code still counts as handled.
    if (!action || !action->isEnabled())
        return true;
    // The target holds for the length of the action; a nested call restores it.
    TermSession* previous = m_target;
    m_target = session;
    // Directly connected handlers run before trigger returns, so m_target is still set when they
    // call GetTargetSession. A handler connected through the event queue would run after the
    // restore and get the active session. A null `session` also means the active one.
    action->trigger();
    m_target = previous;
    return true;
}

}  // namespace Halyard
