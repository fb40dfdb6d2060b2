/*
 * Runs, stops and records scripts in the tabs of main windows, and answers what a running script
 * asks about tabs, window and command pane. One map keyed by session, shared by every window, owns
 * each tab's script end and recorder, so a tab that moves to another window needs no hand-over.
 * GetScriptSession makes an entry on first use; StopSessionScript takes it out, reached from the
 * view's end, the window's end or StopAll. The recording functions that show a dialog look the
 * entry up again afterwards, since the tab may have closed meanwhile.
 */
#include "halyard/mainframe/window_scripts.h"

#include <QApplication>
#include <QMdiSubWindow>

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "foundation/files/path_macros.h"
#include "foundation/reports/message_box.h"
#include "halyard/mainframe/child_frames.h"
#include "halyard/mainframe/command_window.h"
#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/session_opening.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/mainframe/prompt_dialog.h"
#include "halyard/mainframe/recent_lists.h"
#include "halyard/runtime/connect_arguments.h"
#include "halyard/scripting/script_recorder.h"
#include "halyard/scripting/script_session.h"
#include "halyard/scripting/script_text.h"
#include "halyard/session/term_session.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "widgets/choosers/file_dialog.h"
#include "widgets/choosers/file_filters.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/mdi/client_area.h"
#include "widgets/widgets/recent_file_list.h"
#include "widgets/widgets/recent_file_storage.h"

namespace Halyard {

namespace {

// One for the whole process, not one per window. StopRecording acts on the result;
// StopSessionScript ignores it, as the tab is gone by then.
WindowScripts::SaveRecording g_saveRecording = &SaveRecordingWithDialog;

// Yes and No with the question icon, No the default.
const unsigned kYesNoQuestionNoDefault = kMessageBoxYesNo | 0x20 | 0x100;
// Lacks the 0x100 of the constant above, so No is not made the default here.
const unsigned kYesNoQuestion = kMessageBoxYesNo | 0x20;

const uint32_t kMsgRecordingDisabled = 0xA10002F5;   // "...You cannot record a script."
const uint32_t kMsgCancelRecording = 0x610002F4;     // "Are you sure you want to cancel recording a script?"

// stat follows symbolic links, so a link to a regular file passes, while a directory, a dangling
// link or an empty path does not.
bool IsFile(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void RefreshCommands(MainFrameWindow* window)
{
    if (MainFrameCommands* commands = window->GetCommands())
        commands->Refresh();
}

// The script end and recorder of each tab, in whichever window holds it.
struct TabScripts {
    // The entry's reference, let go after the script end.
    VUnknownPointer<TermSession> session;
    std::unique_ptr<ScriptSession> script;
    // Null while nothing is recorded. The session is given only a bare pointer to it, so
    // SetRecorder(nullptr) has to come before it is freed.
    std::unique_ptr<ScriptRecorder> recorder;
    // The user stopped the running script: its cancellation is not shown.
    bool stopRequested = false;
};

// The reference inside an entry keeps its key alive, so the address cannot pass to another session
// while the entry stands. Code holding only a bare session pointer can therefore use it once it
// has found the entry.
std::map<TermSession*, TabScripts>& Tabs()
{
    static std::map<TermSession*, TabScripts> tabs;
    return tabs;
}

// Only compared: the session may be gone.
MainFrameWindow* WindowHolding(TermSession* session)
{
    for (MainFrameWindow* window : MainFrameWindow::Windows())
        if (window->GetScripts() && window->GetScripts()->GetTabIndex(session) >= 0)
            return window;
    return nullptr;
}

// The form the script host finder wants: null when no window shows the session.
IScriptHost* FindWindowOf(TermSession* session)
{
    MainFrameWindow* window = WindowHolding(session);
    return window ? window->GetScripts() : nullptr;
}

}  // namespace

// The window is also the QObject parent, so this object is deleted with it at the latest.
WindowScripts::WindowScripts(MainFrameWindow* window) : QObject(window), m_window(window) {}

WindowScripts::~WindowScripts()
{
    // The scripts of this window's tabs stop before the tabs go.
    for (TermSession* session : Sessions())
        StopSessionScript(session);
}

// Each call of the finder searches the windows afresh, so a script whose tab was moved is answered
// by the window that holds it now.
void WindowScripts::Install() { SetScriptHostFinder(&FindWindowOf); }

void WindowScripts::StopAll()
{
    // Starts again from begin() on each pass, because the call erases the entry and with it any
    // iterator kept on it. That erase is also what ends the loop.
    while (!Tabs().empty())
        StopSessionScript(Tabs().begin()->first);
}

// A second call for the same tab finds no entry and returns. This is needed, as both the window's
// destructor and the view's destroyed signal can ask for it.
void StopSessionScript(TermSession* session)
{
    auto found = Tabs().find(session);
    if (found == Tabs().end())
        return;
    // The entry holds the session, so it is still there to detach from.
    VUnknownPointer<TermSession> held(std::move(found->second.session));
    // The parts are moved out and the entry erased before the script end is destroyed. If its
    // ended handler runs during that, it finds no entry rather than a half-emptied one.
    std::unique_ptr<ScriptSession> script = std::move(found->second.script);
    // Shared, because the queued lambda below captures it by copy and must keep the recorder alive
    // after this function has returned.
    std::shared_ptr<ScriptRecorder> recorder(std::move(found->second.recorder));
    if (recorder)
        session->SetRecorder(nullptr);
    Tabs().erase(found);
    // Goes before the session reference: the script end was built on a bare session pointer, and
    // the reference released next may be the last one.
    script.reset();
    held.Reset();
    // A recording ends with its tab: what it holds is offered for saving,
    // once the tab has gone.
    if (recorder && recorder->HasContent())
        QMetaObject::invokeMethod(qApp, [recorder] { g_saveRecording(*recorder); }, Qt::QueuedConnection);
}

bool IsScriptRunningIn(TermSession* session)
{
    // An entry alone proves nothing: it stays after a script has ended and also exists for a tab
    // that was only recorded.
    auto found = Tabs().find(session);
    return found != Tabs().end() && found->second.script && found->second.script->IsRunning();
}

// Null puts the dialog back, so the callers can use the pointer without a check.
void WindowScripts::SetSaveRecording(SaveRecording save) { g_saveRecording = save ? save : &SaveRecordingWithDialog; }

std::vector<TermSession*> WindowScripts::Sessions() const
{
    // Tabs without a view are left out, which sets the numbering that GetTabCount, GetTab and
    // GetTabIndex share: with a viewless tab between A and C, A is 0 and C is 1. The result is a
    // copy, so callers may close tabs while they walk it.
    std::vector<TermSession*> sessions;
    for (TermViewTab* tab : m_window->GetTabs())
        if (TermView* view = tab->GetView())
            sessions.push_back(view->GetSession());
    return sessions;
}

TermView* WindowScripts::ViewOf(TermSession* session) const
{
    for (TermViewTab* tab : m_window->GetTabs())
        if (tab->GetView() && tab->GetView()->GetSession() == session)
            return tab->GetView();
    return nullptr;
}

// Compares by pointer: with A and B before and A, C, B now, it returns C. Of several new tabs the
// first in tab order wins, and null means that no tab was added.
TermSession* WindowScripts::NewestTab(const std::vector<TermSession*>& before)
{
    for (TermSession* session : Sessions())
        if (std::find(before.begin(), before.end(), session) == before.end())
            return session;
    return nullptr;
}

ScriptSession* WindowScripts::GetScriptSession(TermSession* session)
{
    // Only this window's tabs are served; a session shown in another window gives null, even if it
    // has an entry.
    TermView* view = ViewOf(session);
    if (!view)
        return nullptr;
    auto found = Tabs().find(session);
    if (found == Tabs().end()) {
        // The destroyed signal is connected only when the entry is made, so once per entry. Its
        // lambda holds the session and not this object, because the tab may end in another window
        // after this one has gone.
        found = Tabs().emplace(session, TabScripts()).first;
        found->second.session = AddRefPointer(session);
        // The tab's script ends with it, whichever window holds it then.
        connect(view, &QObject::destroyed, [session] { StopSessionScript(session); });
    }
    TabScripts& tab = found->second;
    if (!tab.script) {
        tab.script = std::make_unique<ScriptSession>(session);
        // Set here for callers that get the script end without RunScriptFile, such as
        // StartRecording.
        tab.script->SetArguments(GetProgramScriptArguments());
        // Captures the bare session and looks the entry up when called, as a pointer to the entry
        // would dangle once StopSessionScript has erased it.
        tab.script->SetEndedHandler([session](const VReportMessageParams& report) {
            VReportMessageParams shown(report);
            auto ended = Tabs().find(session);
            // Read and then cleared, so one stop by the user hides the report of one run and not
            // that of a later one.
            bool stopped = ended != Tabs().end() && ended->second.stopRequested;
            if (ended != Tabs().end())
                ended->second.stopRequested = false;
            // Code zero shows nothing, and neither does the cancel report after a stop by the
            // user. A cancellation the user did not ask for is shown, and so is any other error
            // that follows a stop.
            if (shown.GetCode() && !(stopped && shown.GetCode() == kMsgScriptCancelReport))
                session->ReportError(shown);
            // Once the script end has let go of its thread.
            QMetaObject::invokeMethod(qApp, [session] {
                // The tab may have closed before this queued call runs; then no window is found
                // and nothing is refreshed.
                if (MainFrameWindow* window = WindowHolding(session))
                    RefreshCommands(window);
            }, Qt::QueuedConnection);
        });
    }
    return tab.script.get();
}

bool WindowScripts::RunScriptFile(TermSession* session, const std::string& path)
{
    if (!IsFile(path)) {
        VReportMessageParams question(kMsgScriptFileMissing);
        // Only Yes drops the entry, and either answer ends in false. Ampersands are doubled for
        // the search: /home/a&b.py is looked for as /home/a&&b.py.
        if (VReportMessageBoxNoParent(question, kYesNoQuestionNoDefault, nullptr) == kMessageBoxAnswerYes)
            if (RecentLists* lists = m_window->GetRecentLists())
                if (VRecentFileList* scripts = lists->Scripts())
                    // The list holds the path in its menu form.
                    scripts->RemoveEntry(VString(QString::fromUtf8(path.c_str()).replace("&", "&&").toUtf8().constData()));
        return false;
    }
    ScriptSession* script = GetScriptSession(session);
    if (!script)
        return false;
    // Set again on each run, since the script end is kept from one run to the next.
    script->SetArguments(GetProgramScriptArguments());
    VReportMessageParams report;
    // A failure whose report has code zero ends without a message.
    if (!script->RunScript(path, report)) {
        if (report.GetCode())
            session->ReportError(report);
        return false;
    }
    // Reached only once the script has started, so a file that failed to start neither enters the
    // recent list nor becomes the Run dialog's next proposal.
    if (RecentLists* lists = m_window->GetRecentLists())
        lists->AddScript(QString::fromUtf8(path.c_str()));
    if (GlobalConfig* global = GetGlobalConfig())
        global->SetText("Last Script Run", path.c_str());
    RefreshCommands(m_window);
    return true;
}

bool WindowScripts::RunScript(const std::string& path)
{
    TermSession* session = m_window->GetActiveSession();
    // A window without an active session gets a new tab; if that cannot be opened either, the
    // result is false and the path is not looked at.
    if (!session)
        session = OpenScriptTab();
    return session && RunScriptFile(session, path);
}

bool WindowScripts::ChooseAndRunScript()
{
    // Stands when there is no configuration or no script was run before. Otherwise the last script
    // replaces it, with its path macros expanded.
    std::string proposed = "script.py";
    if (GlobalConfig* global = GetGlobalConfig()) {
        VString last = global->GetText("Last Script Run");
        if (!last.IsEmpty())
            proposed = ExpandPathMacros(last, nullptr, nullptr, nullptr, 0).GetString();
    }
    VReportMessageParams title(kMsgSelectScript), accept(kMsgRunLabel);
    VString filter = GetScriptFileFilters();
    VFileDialog dialog(true, proposed.c_str(), title.GetTextNoNewline(), accept.GetTextNoNewline(), "*.py", nullptr,
                       20, filter.GetString(), m_window);
    // Any result but 1 counts as cancelled, and nothing is run or remembered.
    if (dialog.DoModal() != 1)
        return false;
    return RunScript(dialog.GetPathName().GetString());
}

TermSession* WindowScripts::OpenScriptTab()
{
    VUnknownPointer<SessionConfig> config(LoadStoredSession("Default"));
    if (!config)
        return nullptr;
    // Has to be taken before OpenSession, as the new tab is known only by its absence from this
    // list. The call's report is not shown; a failure appears as a null session.
    std::vector<TermSession*> before = Sessions();
    VReportMessageParams report;
    m_window->OpenSession(config.Get(), report, false);
    TermSession* session = NewestTab(before);
    if (session) {
        VReportMessageParams title(kMsgScriptTabTitle);
        // Over the name the window gave the new tab.
        session->SetTitle(VString(title.GetTextNoNewline()), true, true);
        m_window->RefreshTitle(session);
    }
    return session;
}

bool WindowScripts::IsScriptRunning(TermSession* session) const { return IsScriptRunningIn(session); }

void WindowScripts::CancelScript(TermSession* session)
{
    auto found = Tabs().find(session);
    if (found != Tabs().end() && found->second.script && found->second.script->IsRunning()) {
        // Set before Cancel, because the ended handler may run from within that call and reads the
        // flag. When no script runs it stays untouched, so it cannot hide a later cancellation.
        found->second.stopRequested = true;
        found->second.script->Cancel();
    }
}

bool WindowScripts::StartRecording()
{
    GlobalConfig* global = GetGlobalConfig();
    // FindOption is asked first, so a configuration that does not know the option does not block
    // recording.
    if (global && global->FindOption("Disable All Scripting") && global->GetFlag("Disable All Scripting")) {
        VReportMessageParams refusal(kMsgRecordingDisabled);
        VReportMessageBoxNoParent(refusal, kMessageBoxOk | kMessageBoxWarning, nullptr);
        return false;
    }
    TermSession* session = m_window->GetActiveSession();
    if (!session)
        session = OpenScriptTab();
    // GetScriptSession is called for its effect: it makes the entry and ties it to the view's end,
    // so that a recording is cleaned up with its tab.
    if (!session || session->IsRecording() || !GetScriptSession(session))
        return false;
    // Finds the entry just made. On its own, operator[] would add one without a session reference.
    TabScripts& tab = Tabs()[session];
    tab.recorder = std::make_unique<ScriptRecorder>(session->GetTransformer());
    session->SetRecorder(tab.recorder.get());
    RefreshCommands(m_window);
    return true;
}

bool WindowScripts::StopRecording()
{
    TermSession* session = m_window->GetActiveSession();
    // end() also stands for no active session, so the test below returns before it reaches
    // session->IsLocked(). A locked session keeps its recording.
    auto found = session ? Tabs().find(session) : Tabs().end();
    if (found == Tabs().end() || !found->second.recorder || session->IsLocked())
        return false;
    // Not recorded while the save dialog runs, and held here, as the tab may
    // close meanwhile; a save the user cancelled leaves the recording running.
    session->SetRecorder(nullptr);
    std::unique_ptr<ScriptRecorder> recorder = std::move(found->second.recorder);
    bool saved = g_saveRecording(*recorder);
    // The save dialog lets other events run, so the old iterator may be stale and the tab gone.
    found = Tabs().find(session);
    // The recorder goes back only if the save was refused, the tab still exists and no new
    // recording began meanwhile. In the other cases it is freed on return.
    if (!saved && found != Tabs().end() && !found->second.recorder) {
        // Must precede the move, after which recorder is null.
        session->SetRecorder(recorder.get());
        found->second.recorder = std::move(recorder);
    }
    RefreshCommands(m_window);
    return saved;
}

void WindowScripts::CancelRecording()
{
    TermSession* session = m_window->GetActiveSession();
    auto found = session ? Tabs().find(session) : Tabs().end();
    if (found == Tabs().end() || !found->second.recorder || session->IsLocked())
        return;
    // An empty recording is dropped without a question.
    if (found->second.recorder->HasContent()) {
        VReportMessageParams question(kMsgCancelRecording);
        if (VReportMessageBoxNoParent(question, kYesNoQuestion, nullptr) != kMessageBoxAnswerYes)
            return;
        // While the question was open the tab may have closed or the recording ended, so the entry
        // is searched again before the session is touched.
        found = Tabs().find(session);
        if (found == Tabs().end() || !found->second.recorder)
            return;
    }
    session->SetRecorder(nullptr);
    found->second.recorder.reset();
    RefreshCommands(m_window);
}

void WireScriptActions(MainFrameWindow* window)
{
    // The window is the connection's context object, so the connection ends with it and the lambda
    // never runs on a deleted window.
    if (RecentLists* lists = window->GetRecentLists())
        if (VRecentFileList* scripts = lists->Scripts())
            QObject::connect(scripts, &VRecentFileList::EntryTriggered, window, [window](QObject* action) {
                VString path = RecentEntryText(action);
                if (!path.IsEmpty())
                    window->GetScripts()->RunScript(path.GetString());
            });
}

void WindowFrame::RunScriptFile(TermSession* session, const VString& path, bool)
{
    if (WindowScripts* scripts = window_->GetScripts())
        scripts->RunScriptFile(session, path.GetString());
}

void MainFrameWindow::OnScriptRun() { m_scripts->ChooseAndRunScript(); }

void MainFrameWindow::OnScriptStop()
{
    // Stop goes to the command session, whereas the recorder's three actions work on the active
    // session.
    if (TermSession* session = GetCommandSession())
        m_scripts->CancelScript(session);
}

void MainFrameWindow::OnScriptStartRecording() { m_scripts->StartRecording(); }
void MainFrameWindow::OnScriptStopRecording() { m_scripts->StopRecording(); }
void MainFrameWindow::OnScriptCancelRecording() { m_scripts->CancelRecording(); }


// --- what the scripts ask of the window ---

int WindowScripts::GetTabCount() { return int(Sessions().size()); }

TermSession* WindowScripts::GetTab(int index)
{
    std::vector<TermSession*> sessions = Sessions();
    // With three tabs, 0 to 2 give a session, and -1 or 3 gives null.
    return index >= 0 && size_t(index) < sessions.size() ? sessions[size_t(index)] : nullptr;
}

int WindowScripts::GetTabIndex(TermSession* session)
{
    std::vector<TermSession*> sessions = Sessions();
    auto found = std::find(sessions.begin(), sessions.end(), session);
    // The -1 is what WindowHolding relies on to tell that a window does not hold the session.
    return found == sessions.end() ? -1 : int(found - sessions.begin());
}

TermSession* WindowScripts::GetActiveTab() { return m_window->GetActiveSession(); }

void WindowScripts::ActivateTab(TermSession* session)
{
    VMdiClientArea* area = m_window->GetCentralArea();
    // Frames without a view are passed over, and a session of another window activates nothing.
    for (QMdiSubWindow* frame : area->AllSubWindows())
        if (ViewOfFrame(frame) && ViewOfFrame(frame)->GetSession() == session)
            area->ActivateSubWindow(frame);
}

void WindowScripts::CloseTab(TermSession* session)
{
    if (TermView* view = ViewOf(session))
        m_window->CloseTabOf(view);
}

TermSession* WindowScripts::CloneTab(TermSession* session, bool sftp)
{
    std::vector<TermSession*> before = Sessions();
    // Filled but not shown: a script learns of a failed clone only from the null result.
    VReportMessageParams report;
    if (!m_window->CloneSession(session, sftp, report))
        return nullptr;
    return NewestTab(before);
}

TermSession* WindowScripts::OpenTab(SessionConfig* config)
{
    std::vector<TermSession*> before = Sessions();
    // A tab of this window, by the window's rules: an unconnected tab may
    // take the session. A connection that fails at once still leaves its
    // tab, which answers the script.
    if (!m_window->GetOpening()->OpenSessionInWindow(config, kOpenHere, false, false))
        return nullptr;
    TermSession* made = NewestTab(before);
    // No new tab appears when an unconnected one took the session; the active tab is the answer
    // then.
    return made ? made : m_window->GetActiveSession();
}

bool WindowScripts::IsWindowActive() { return m_window->isActiveWindow(); }

std::u32string WindowScripts::GetWindowCaption() { return m_window->windowTitle().toStdU32String(); }

void WindowScripts::SetWindowCaption(const std::u32string& caption)
{
    m_window->setWindowTitle(QString::fromStdU32String(caption));
}

int WindowScripts::GetWindowState()
{
    // Tested first, because a hidden window can still carry its minimized or maximized state. The
    // numbers are 0 hidden, 1 normal, 2 minimized and 3 maximized, the same that ShowWindow takes.
    if (!m_window->isVisible())
        return 0;
    if (m_window->isMinimized())
        return 2;
    return m_window->isMaximized() ? 3 : 1;
}

void WindowScripts::ShowWindow(int state)
{
    switch (state) {
    case 0:
        m_window->hide();
        break;
    case 2:
        m_window->showMinimized();
        break;
    case 3:
        m_window->showMaximized();
        break;
    // Covers 1 and also any number without a meaning here.
    default:
        m_window->showNormal();
        break;
    }
}

void WindowScripts::ActivateWindow()
{
    m_window->raise();
    m_window->activateWindow();
}

// --- the command window ---

CommandWindow* WindowScripts::Pane() const { return m_window->findChild<CommandWindow*>("CommandWindow"); }

std::u32string WindowScripts::GetCommandText()
{
    CommandWindow* pane = Pane();
    return pane ? Utf8ToU32(pane->GetCommandText().GetString()) : std::u32string();
}

void WindowScripts::SetCommandText(const std::u32string& text)
{
    // Turns \r\n into \n, so "a\r\nb" becomes two lines with no stray carriage return.
    if (CommandWindow* pane = Pane())
        pane->GetCommandEdit()->setPlainText(QString::fromStdU32String(text).replace("\r\n", "\n"));
}

bool WindowScripts::IsCommandWindowVisible()
{
    CommandWindow* pane = Pane();
    // isHidden rather than isVisible: the pane still counts as shown while the main window itself
    // is hidden.
    return pane && !pane->isHidden();
}

void WindowScripts::ToggleCommandWindow()
{
    // The View menu's toggle also keeps the choice in the options.
    if (QAction* toggle = m_window->GetMenuBar()->Action("actionViewCommandWindow"))
        toggle->toggle();
}

bool WindowScripts::GetSendToAll()
{
    CommandWindow* pane = Pane();
    return pane && pane->IsSendCommandsToAllSessions();
}

bool WindowScripts::SetSendToAll(bool on)
{
    CommandWindow* pane = Pane();
    if (!pane)
        return false;
    CommandEdit* edit = pane->GetCommandEdit();
    // Only switching on can be refused; switching off goes through whenever there is a pane.
    if (on && !edit->AllowSendToAllSessions())
        return false;
    edit->SetSendCommandsToAllSessions(on);
    // The change did not come from the menu, so its check mark is brought in line here. A missing
    // action does not alter the result.
    if (QAction* menu = m_window->findChild<QAction*>("pactionCommandWindowSendToAll"))
        menu->setChecked(on);
    return true;
}

void WindowScripts::SendCommandWindow()
{
    if (CommandWindow* pane = Pane())
        emit pane->GetCommandEdit()->CommandSend();
}

std::u32string WindowScripts::Prompt(const std::u32string& prompt, const std::u32string& title,
                                     const std::u32string& answer, bool password)
{
    std::string initial = U32ToUtf8(answer);
    VString response;
    int result = RunPromptDialog(U32ToUtf8(prompt).c_str(), U32ToUtf8(title).c_str(), initial.c_str(), password,
                                 m_window, response);
    // The default may be a saved password: no copy outlives the prompt.
    std::fill(initial.begin(), initial.end(), '\0');
    // A cancelled prompt and an accepted empty answer both come back as an empty string, so the
    // script cannot tell them apart.
    if (result != 1)
        return std::u32string();
    return Utf8ToU32(response.GetString());
}

}  // namespace Halyard
