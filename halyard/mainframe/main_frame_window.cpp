/*
 * Runs the application's top-level window: it builds the menus and bars, holds the session tabs,
 * switches between tabs, tiles and cascade, and decides when the window may close. WindowFrame is
 * the side the views talk to, and it passes their requests on to the window. Tabs have no list of
 * their own; they are found by walking the central area's sub-windows. The constructor builds
 * parts before the helpers that look them up, and the destructor takes helpers down before the
 * views. Opening, cloning and moving a session all end in AddTab and a title refresh.
 */
#include "halyard/mainframe/main_frame_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopWidget>
#include <QCursor>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <ctime>
#include <unistd.h>

#include "config/model/connect_config.h"
#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/model/sibling_programs.h"
#include "config/model/terminal_config.h"
#include "config/profile_view_states.h"
#include "halyard/mainframe/accelerator_filter.h"
#include "halyard/mainframe/child_frames.h"
#include "halyard/mainframe/command_window.h"
#include "halyard/mainframe/connect_bar.h"
#include "halyard/mainframe/external_programs.h"
#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/mainframe/main_frame_find.h"
#include "halyard/mainframe/main_frame_focus.h"
#include "halyard/mainframe/main_menu_actions.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/mainframe/main_window_list.h"
#include "halyard/mainframe/prompt_dialog.h"
#include "halyard/mainframe/recent_lists.h"
#include "halyard/mainframe/resize_lock.h"
#include "halyard/mainframe/window_arrangement.h"
#include "halyard/mainframe/session_opening.h"
#include "halyard/mainframe/startup_prompts.h"
#include "halyard/mainframe/tab_drag.h"
#include "halyard/mainframe/tab_names.h"
#include "halyard/mainframe/window_scripts.h"
#include "halyard/mainframe/user_button_bar.h"
#include "halyard/mainframe/tab_switch_history.h"
#include "halyard/mainframe/window_bar_toggles.h"
#include "halyard/mainframe/window_lifecycle.h"
#include "halyard/mainframe/window_numbers.h"
#include "halyard/mainframe/window_placement.h"
#include "halyard/mainframe/window_tiling.h"
#include "halyard/mainframe/window_view_toggles.h"
#include "halyard/screen/term_screen.h"
#include "halyard/session/debug_event_trace.h"
#include "halyard/session/term_session_hooks.h"
#include "halyard/mainframe/tab_indicators.h"
#include "halyard/session/term_doc.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/mdi/client_area.h"
#include "widgets/mdi/mdi_area.h"

namespace Halyard {

const char kTabDragFormat[] = "TarnwickSoftware_TabInfo";

namespace {

const char kProductName[] = "Halyard";
const uint32_t kTextNotConnected = 0x610000D8;
const char* const kTabState = kTabStateOption;
// The window's arrangements: tile modes 0 (cascade), 1 (tile) and tabs.
const int kArrangeCascade = 0;
const int kArrangeTile = 1;
// ApplyArrangement keeps this value out of the frame's tile mode and the profile's number, where a
// separate flag records tabs, so the last free arrangement survives a spell in tabs.
const int kArrangeTabs = -1;

// Returned by reference, so the constructor and destructor edit the one list. The static is
// created on first use and does not depend on the start-up order of other globals.
QList<MainFrameWindow*>& WindowList()
{
    static QList<MainFrameWindow*> windows;
    return windows;
}

GlobalConfig* Global() { return GetGlobalConfig(); }

// The fallback covers both a missing configuration and an option it does not define; an option
// stored as false is returned as false even when the fallback is true.
bool GlobalFlag(const char* name, bool fallback)
{
    GlobalConfig* global = Global();
    return global && global->FindOption(name) ? global->GetFlag(name) : fallback;
}

TermSession* SessionOf(QMdiSubWindow* window)
{
    TermView* view = ViewOfFrame(window);
    return view ? view->GetSession() : nullptr;
}

}  // namespace

// --- tab drags ---

QByteArray TabDragPayload()
{
    return QByteArray::number(qint64(getpid()));
}

// Both the format and the content must match. A drag from process 4321 carries the text "4321", so
// process 4400 recognises the format and still turns the drag down.
bool IsOwnTabDrag(const QMimeData* data)
{
    return data && data->hasFormat(kTabDragFormat) && data->data(kTabDragFormat) == TabDragPayload();
}

// --- WindowFrame ---

bool WindowFrame::IsActive() { return window_->isActiveWindow(); }
bool WindowFrame::IsTabbed() { return window_->IsTabbedArrangement(); }
bool WindowFrame::IsClosing() { return window_->IsExiting(); }
// Queued, because the request comes from a view inside this window: the caller returns to the
// event loop before the window starts to go.
void WindowFrame::Close() { QMetaObject::invokeMethod(window_, "close", Qt::QueuedConnection); }
void WindowFrame::UpdateTitle(TermSession* session) { window_->RefreshTitle(session); }

void WindowFrame::SetTabText(TermSession* session, const VString& text)
{
    session->SetTitle(text, false, true);
}

TermSession* WindowFrame::GetActiveSession() { return window_->GetActiveSession(); }
// Goes by the count alone, so with one tab or none the answer is true whichever session is passed.
bool WindowFrame::IsLastSession(TermSession*) { return window_->GetSessionCount() <= 1; }

bool WindowFrame::IsTitleInUse(TermSession* session, const VString& title)
{
    for (TermViewTab* tab : window_->GetTabs()) {
        TermSession* other = tab->GetView()->GetSession();
        // The session itself is left out, so a title it already has does not count as taken.
        if (other != session && other->GetTitle() == title)
            return true;
    }
    return false;
}

bool WindowFrame::OpenClone(TermSession* session, bool sftpTab, TermSession** opened)
{
    VReportMessageParams report;
    return window_->CloneSession(session, sftpTab, report, opened);
}

void WindowFrame::CloseView(TermView* view) { window_->CloseTabOf(view); }

bool WindowFrame::IsMaximizedOrFullScreen() { return window_->isMaximized() || window_->isFullScreen(); }

void WindowFrame::RefreshStatusBar() { RefreshMenus(); }

void WindowFrame::RefreshMenus()
{
    // The destructor drops the command object before it deletes the views, so a view that reports
    // during teardown has to find this null and be ignored.
    if (MainFrameCommands* commands = window_->GetCommands())
        commands->Refresh();
}

void WindowFrame::UpdateActions(TermSession* session, bool)
{
    RefreshMenus();
    // A serialized reconnect goes on once the running attempt has ended.
    if (WindowLifecycle* lifecycle = window_->GetLifecycle())
        lifecycle->OnSessionChanged(session);
    // So does a serialized open.
    if (SessionOpening* opening = window_->GetOpening())
        opening->OnSessionChanged(session);
}

uint32_t WindowFrame::GetWindowNumber() { return window_->GetWindowNumber(); }

bool WindowFrame::OpenUrl(const VString& url) { return OpenUrlFromOptions(QString::fromUtf8(url.GetString())); }
bool WindowFrame::ConfirmTabClose(TermSession* session)
{
    // Closing the window asked once for all its tabs.
    return window_->IsExiting() || window_->GetLifecycle()->ConfirmClose(session, false);
}

int WindowFrame::RunRightClickPopup(QWidget* parent)
{
    RightClickPopup popup(parent);
    return popup.DoModal();
}

// --- MainFrameWindow ---

MainFrameWindow::MainFrameWindow(bool empty, int maxColumns, QWidget* parent)
    : QMainWindow(parent), m_frame(this), m_windowNumber(NextWindowNumber()),
      m_creationTime(uint32_t(time(nullptr))), m_empty(empty)
{
    // A plain pointer goes into the list; the destructor removes it, which keeps the list to
    // windows that exist.
    WindowList().append(this);
    GetDebugEventTrace().AddFrameCreated(this, m_windowNumber);
    // Log Session works before the first tab too.
    InstallToolkitServices();
    m_frame.SetMaxColumns(maxColumns);
    m_area = new VMdiClientArea(this);
    m_area->setObjectName("centralArea");
    // Comes before the toolbar, popup menus and shortcuts, which look up their actions in it by
    // name.
    m_menuBar = new MainMenuBar(this, GlobalFlag("Disable All Scripting", false));
    m_area->CreateWindowMenuList(m_menuBar->Menu("menuWindow"), m_menuBar->Action("actionWindowList"));
    setMenuBar(m_menuBar);
    // Creates the toolbar that BuildToolbar fills and the named actions that the popup menus and
    // shortcuts search for, so it has to run before them.
    ApplyForm();
    setCentralWidget(m_area);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    BuildToolbar();
    // Connected here and not in BuildToolbar, which runs again after a style change and would add
    // another connection each time, opening the menu more than once per click.
    connect(m_toolbar, &QWidget::customContextMenuRequested, this, &MainFrameWindow::OnToolbarContextMenuRequested);
    // An accepted close deletes the window, so it must be created with new, and code that keeps a
    // pointer across a close needs a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    BuildStatusBar();

    m_menuBar->Action("actionPreferences")->setVisible(false);
    connect(m_menuBar->Menu("menuWindow"), &QMenu::aboutToShow, this, &MainFrameWindow::OnShowMenuWindow);
    for (const char* name : {"actionWindowSelectPreviousTab", "actionWindowSelectNextTab",
                             "actionWindowMoveTabToNewWindow"})
        m_menuBar->Action(name)->setEnabled(false);
    // Keeps a right click on the menu bar from passing to the main window, whose built-in menu
    // offers to hide toolbars and docks.
    m_menuBar->setContextMenuPolicy(Qt::PreventContextMenu);

    WireActions();
    m_lifecycle.reset(new WindowLifecycle(this));
    m_lifecycle->WireActions();
    InstallCommandWindow(this);
    InstallButtonBar(this);
    FollowActiveTabBars(this);
    WireTraceToggle(this);
    InstallTabSwitchHistory(this);
    InstallTabIndicators(this);
    BuildPopupMenus();
    m_tabMenu = new TabMenu(this);
    BindShortcuts();

    // ShowBar takes the check state as the wanted visibility, so the items must start in step with
    // the bars set just below.
    m_menuBar->Action("actionViewMenuBar")->setChecked(GlobalFlag("Show Menu Bar", true));
    m_menuBar->Action("actionViewToolbar")->setChecked(GlobalFlag("Show Toolbar", true));
    m_menuBar->Action("actionViewStatusBar")->setChecked(GlobalFlag("Show Status Bar", true));
    m_menuBar->setVisible(GlobalFlag("Show Menu Bar", true));
    m_toolbar->setVisible(GlobalFlag("Show Toolbar", true));
    statusBar()->setVisible(GlobalFlag("Show Status Bar", true));

    // Tabs is the default. A stored state with m_firstFlag set also means tabs; with it clear, a
    // number of 1 gives tile and 0 gives cascade.
    int arrangement = kArrangeTabs;
    if (GlobalConfig* global = Global())
        if (VProfileTabState* state = global->GetTabState(kTabState))
            arrangement = state->m_firstFlag ? kArrangeTabs : (state->m_number ? kArrangeTile : kArrangeCascade);
    // No session exists yet, so this records no sub-window places and leaves m_arrangementMark
    // unset; the first arrangement made with tabs present sets it.
    ApplyArrangement(arrangement);
    setWindowTitle(QString::fromUtf8(kProductName));
    m_recentLists.reset(new RecentLists(this, GlobalFlag("Disable All Scripting", false)));
    m_scripts.reset(new WindowScripts(this));
    WireScriptActions(this);
    m_commands.reset(new MainFrameCommands(this));
    new ConnectBar(this);
    m_opening.reset(new SessionOpening(this));
    m_opening->WireActions();
    // Needs the menu bar and the central area, since its constructor connects to both. The window
    // owns it as a QObject child, so the destructor does not delete it by hand.
    m_find = new MainFrameFind(this);
    new AcceleratorEventFilter(this);
    InstallViewToggles(this);
    FollowEditFocus(this);
    // Comes last, so the first enabling of the commands sees the finished window.
    m_commands->Refresh();
}

MainFrameWindow::~MainFrameWindow()
{
    // Taken off the list first, so that a loop over the windows no longer meets one that is being
    // torn down.
    WindowList().removeAll(this);
    GetDebugEventTrace().AddFrameDestroyed(this, m_windowNumber);
    // Running scripts stop while their tabs still exist.
    m_scripts.reset();
    // From here on GetCommandSession falls back to the active session.
    m_commands.reset();
    // The lists save themselves while their menus still hold their entries.
    m_recentLists.reset();
    // Its queue holds sessions whose views go next.
    m_lifecycle.reset();
    m_opening.reset();
    if (m_pendingLog)
        m_pendingLog->Close();
    m_pendingLog.reset();
    // The views go before the frame they report to.
    delete m_area;
    // The tab and session lookups test this pointer, so a call arriving later in the teardown
    // finds no tabs instead of a deleted area.
    m_area = nullptr;
}

void MainFrameWindow::ApplyForm()
{
    setObjectName("MainFrameClass");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    struct FormAction {
        const char* name;
        const char* text;
        bool checkable;
    };
    // The object names are lookup keys: BuildPopupMenus and BindShortcuts find these actions by
    // them, so a name changed here must change there too.
    static const FormAction kForm[] = {
        {"pactionOpenUrl", "&Open URL", false},
        {"pactionCommandWindowUndo", "Undo", false},
        {"pactionCommandWindowCut", "Cut", false},
        {"pactionCommandWindowCopy", "Copy", false},
        {"pactionCommandWindowPaste", "Paste", false},
        {"pactionCommandWindowDelete", "Delete", false},
        {"pactionCommandWindowSelectAll", "Select All", false},
        {"pactionSendCharactersImmediately", "Send Characters Immediately", true},
        {"pactionCommandWindowSendToAll", "Send Commands to All Sessions", true},
        {"pactionNewWindow", "New Window", false},
        {"pactionCloseWindow", "Close Window", false},
    };
    for (const FormAction& form : kForm) {
        // The parent must be the window itself, because BuildPopupMenus searches the window's
        // direct children only.
        auto* action = new QAction(QCoreApplication::translate("MainFrameClass", form.text), this);
        action->setObjectName(form.name);
        action->setCheckable(form.checkable);
    }
    findChild<QAction*>("pactionOpenUrl")->setStatusTip(
        QCoreApplication::translate("MainFrameClass", "Open URL with helper application"));
    findChild<QAction*>("pactionNewWindow")->setToolTip(
        QCoreApplication::translate("MainFrameClass", "Open a new window"));
    findChild<QAction*>("pactionCommandWindowSendToAll")
        ->setChecked(GlobalFlag("Enable Send Chat To All Tabs On Startup", false));
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName("mainToolBar");
    m_toolbar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    statusBar()->setObjectName("statusBar");
}

// Also runs after a change of style or icon size, so it starts by emptying the toolbar. Style 1
// lays out a flat row of buttons; other values get the shorter row with drop-down groups.
void MainFrameWindow::BuildToolbar()
{
    m_toolbar->clear();
    m_toolbar->setMovable(false);
    m_toolbar->setContextMenuPolicy(Qt::CustomContextMenu);
    m_toolbar->setWindowTitle(MenuText(0x61000177));
    // Without a configuration or a stored style the toolbar takes style 2, text under icons.
    int style = Global() && Global()->FindOption("Toolbar Style") ? Global()->GetNumber("Toolbar Style") : 2;
    bool small = GlobalFlag("Use Small Size Toolbar Icons", false);
    auto add = [this](const char* name) { m_toolbar->addAction(m_menuBar->Action(name)); };
    auto dropDown = [this](const char* name, std::initializer_list<const char*> items) {
        QAction* action = m_menuBar->Action(name);
        // The action belongs to the menu bar and outlives a rebuild, so the menu attached by the
        // previous build is deleted before a new one takes its place.
        delete action->menu();
        auto* menu = new QMenu(m_toolbar);
        for (const char* item : items)
            menu->addAction(m_menuBar->Action(item));
        action->setMenu(menu);
        m_toolbar->addAction(action);
        // Splits the button: the main part still triggers the group's own action and the arrow
        // opens the menu. The cast fails harmlessly if the toolbar made some other widget.
        if (auto* button = qobject_cast<QToolButton*>(m_toolbar->widgetForAction(action)))
            button->setPopupMode(QToolButton::MenuButtonPopup);
    };
    if (style == 1) {
        for (const char* name : {"actionFileConnect", "actionFileQuickConnect", "actionTabNew",
                                 "actionFileReconnect", "actionFileDisconnect"})
            add(name);
        m_toolbar->addAction(m_menuBar->QuickConnectAction());
        m_toolbar->addSeparator();
        for (const char* name : {"actionEditCopy", "actionEditPaste", "actionEditFind"})
            add(name);
        m_toolbar->addSeparator();
        for (const char* name : {"actionPrintScreen", "actionPrintSelection", "actionPrintAuto"})
            add(name);
        m_toolbar->addSeparator();
        for (const char* name : {"actionSessionOptions", "actionToolsKeymapEditor", "actionToolsPublicKeyAssistant"})
            add(name);
        m_toolbar->addSeparator();
        add("actionHelpFinder");
        if (AreBothClientsInstalled()) {
            m_toolbar->addSeparator();
            add("actionOpenPortage");
        }
    } else {
        dropDown("actionFileConnectGroup", {"actionFileConnect", "actionFileQuickConnect", "actionTabNew"});
        add("actionFileReconnect");
        add("actionFileDisconnect");
        m_toolbar->addSeparator();
        add("actionSessionOptions");
        dropDown("actionToolbarPrint", {"actionPrintScreen", "actionPrintSelection", "actionPrintAuto"});
        dropDown("actionToolbarTools",
                 {"actionToolsKeymapEditor", "actionToolsPublicKeyAssistant", "actionToolsManageAgentKeys"});
        if (AreBothClientsInstalled())
            add("actionOpenPortage");
        add("actionHelpFinder");
        m_toolbar->addAction(m_menuBar->QuickConnectAction());
    }
    // The field's placeholder shows whole.
    if (auto* edit = qobject_cast<QLineEdit*>(m_menuBar->QuickConnectAction()->defaultWidget()))
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(edit->placeholderText()) + 24);
    // Style 1 has icons of 16 pixels whatever the size option says; for the others the option
    // picks 24 or 32.
    int icon = style == 1 ? 16 : (small ? 24 : 32);
    m_toolbar->setIconSize(QSize(icon, icon));
    static const Qt::ToolButtonStyle kStyles[] = {Qt::ToolButtonIconOnly, Qt::ToolButtonIconOnly,
                                                  Qt::ToolButtonTextUnderIcon, Qt::ToolButtonIconOnly,
                                                  Qt::ToolButtonTextOnly};
    // Entry 0 is a filler. A number outside 1 to 4 is turned into 2 before the lookup, so a stored
    // 7 reads entry 2 and not past the end of the table.
    m_toolbar->setToolButtonStyle(kStyles[style >= 1 && style <= 4 ? style : 2]);
}

void MainFrameWindow::OnToolbarContextMenuRequested()
{
    GlobalConfig* global = Global();
    // The menu offers styles 2 to 4 and the small size, none of which describes style 1, so that
    // style gets no menu.
    if (!global || !m_toolbar->isVisible() || global->GetNumber("Toolbar Style") == 1)
        return;
    // The menu deletes itself when it closes, so the pointer is normally null by now; this removes
    // one that is still open.
    delete m_toolbarMenu.data();
    m_toolbarMenu = new QMenu(this);
    m_toolbarMenu->setObjectName("toolbarMenu");
    m_toolbarMenu->setAttribute(Qt::WA_DeleteOnClose);
    int style = global->GetNumber("Toolbar Style");
    auto add = [this](const char* text, bool checked, void (MainFrameWindow::*slot)()) {
        QAction* action = m_toolbarMenu->addAction(QCoreApplication::translate("MainFrame", text));
        action->setCheckable(true);
        action->setChecked(checked);
        connect(action, &QAction::triggered, this, slot);
    };
    add("Icon and Text", style == 2, &MainFrameWindow::OnIconAndText);
    add("Icon Only", style == 3, &MainFrameWindow::OnIconOnly);
    add("Text Only", style == 4, &MainFrameWindow::OnTextOnly);
    m_toolbarMenu->addSeparator();
    add("Use Small Size", GlobalFlag("Use Small Size Toolbar Icons", false), &MainFrameWindow::OnUseSmallSize);
    // popup returns at once, so the menu has to outlive this call and cannot be a local object.
    m_toolbarMenu->popup(QCursor::pos());
}

// BuildToolbar reads the style back from the configuration, so the number must be stored first.
// Without a configuration nothing is stored and the rebuild falls back to style 2.
void MainFrameWindow::SetToolbarStyle(int style)
{
    if (GlobalConfig* global = Global())
        global->SetNumber("Toolbar Style", style);
    BuildToolbar();
}

void MainFrameWindow::OnIconAndText() { SetToolbarStyle(2); }
void MainFrameWindow::OnIconOnly() { SetToolbarStyle(3); }
void MainFrameWindow::OnTextOnly() { SetToolbarStyle(4); }

void MainFrameWindow::OnUseSmallSize()
{
    if (GlobalConfig* global = Global())
        global->SetFlag("Use Small Size Toolbar Icons", !global->GetFlag("Use Small Size Toolbar Icons"));
    BuildToolbar();
}

void MainFrameWindow::BuildStatusBar()
{
    // Blank texts reserve each field's width.
    static const char* const kFields[] = {"Ready", "", "", "            ", "        ", "            "};
    // Field 0 stretches and sits on the left. Fields 1 to 5 are permanent widgets on the right,
    // which temporary status messages do not cover. The number in the object name equals the index
    // in m_statusFields.
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(QCoreApplication::translate("MainFrameClass", kFields[i]), statusBar());
        label->setObjectName(QString("statusField%1").arg(i));
        if (i == 0) {
            label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            statusBar()->addWidget(label, 1);
        } else {
            statusBar()->addPermanentWidget(label);
        }
        m_statusFields.push_back(label);
    }
}

void MainFrameWindow::BuildPopupMenus()
{
    // Each item is a separator for "-", else an action of the menu bar, else one of the window's
    // own from ApplyForm. The actions are shared, not copied, so enabling or checking one shows in
    // every menu that holds it.
    auto build = [this](const char* name, std::initializer_list<const char*> items) {
        auto* menu = new QMenu(this);
        menu->setObjectName(name);
        for (const char* item : items) {
            if (std::string(item) == "-")
                menu->addSeparator();
            else if (QAction* action = m_menuBar->Action(item))
                menu->addAction(action);
            else
                menu->addAction(findChild<QAction*>(item, Qt::FindDirectChildrenOnly));
        }
        return menu;
    };
    m_viewMenu = build("viewContextMenu",
                       {"actionEditCopy", "actionEditPaste", "actionEditCopyPaste", "actionEditPasteAsQuotation", "-",
                        "pactionOpenUrl", "-", "actionEditFind", "actionEditSelectAll", "actionEditPrintSelection",
                        "-", "actionEditClearScrollback", "actionEditClearScreen",
                        "actionEditClearScreenAndScrollback", "-", "actionViewMenuBar"});
    m_dropMenu = build("dropMenu", {"actionTransferSendAscii", "actionTransferSendBinary", "actionTransferSendKermit",
                                    "actionTransferSendXmodem", "actionTransferSendYmodem",
                                    "actionTransferStartZmodemUpload", "-", "actionTransferPasteFilenames"});
    m_commandMenu = build("commandWindowMenu",
                          {"pactionCommandWindowUndo", "-", "pactionCommandWindowCut", "pactionCommandWindowCopy",
                           "pactionCommandWindowPaste", "pactionCommandWindowDelete", "-",
                           "pactionCommandWindowSelectAll", "-", "pactionSendCharactersImmediately",
                           "pactionCommandWindowSendToAll"});
}

void MainFrameWindow::BindShortcuts()
{
    // Bound actions also live in the central area, so their keys work while the menu bar is hidden.
    auto bind = [this](QAction* action, const QList<QKeySequence>& keys) {
        // setShortcuts replaces the action's whole key list, so of two calls for the same action
        // the later one counts.
        action->setShortcuts(keys);
        m_area->addAction(action);
    };
    // Entries with an empty key string name no key function and are passed over.
    for (const MenuActionSpec& spec : MenuActions())
        if (spec.keys[0])
            bind(m_menuBar->Action(spec.name), KeysOfFunction(spec.keys));
    bind(findChild<QAction*>("pactionCommandWindowSendToAll"),
         KeysOfFunction("MENU_TOGGLE_SEND_COMMANDS_TO_ALL_SESSIONS"));
    bind(findChild<QAction*>("pactionSendCharactersImmediately"),
         KeysOfFunction("MENU_TOGGLE_SEND_CHARACTERS_IMMEDIATELY"));
    bind(findChild<QAction*>("actionGotoConnectBar"), KeysOfFunction("MENU_GOTO_CONNECT_BAR"));
    // The keys fixed here come after the loop over the table so that they override what it may
    // have set for the same actions.
    bind(m_menuBar->Action("actionEditCopy"),
         {QKeySequence(Qt::CTRL | Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)});
    bind(m_menuBar->Action("actionEditPaste"),
         {QKeySequence(Qt::SHIFT | Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V)});
    bind(m_menuBar->Action("actionEditSelectAll"), {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A)});
    // No keys are set on this line; adding the action to the area lets the ones it already has
    // work there.
    m_area->addAction(m_menuBar->Action("actionEditFind"));
}

// --- sessions and tabs ---

std::vector<TermViewTab*> MainFrameWindow::GetTabs() const
{
    // Built anew on each call, so it is a snapshot: the pointers hold only as long as the tabs do.
    // Its order is the one GetTabTitle's index refers to.
    std::vector<TermViewTab*> tabs;
    // m_area is null once the destructor has deleted the views, and the window then counts as
    // having no tabs.
    if (!m_area)
        return tabs;
    for (QMdiSubWindow* window : m_area->AllSubWindows())
        if (auto* tab = qobject_cast<TermViewTab*>(window->widget()))
            tabs.push_back(tab);
    return tabs;
}

int MainFrameWindow::GetSessionCount() const { return int(GetTabs().size()); }

QString MainFrameWindow::GetTabTitle(int index) const
{
    std::vector<TermViewTab*> tabs = GetTabs();
    if (index < 0 || index >= int(tabs.size()))
        return QString();
    return QString::fromUtf8(tabs[size_t(index)]->GetView()->GetSession()->GetTitle().GetString());
}

TermSession* MainFrameWindow::GetActiveSession() const
{
    return m_area ? SessionOf(m_area->GetActiveSubWindow()) : nullptr;
}

TermView* MainFrameWindow::ViewOfActiveTab() const
{
    return m_area ? ViewOfFrame(m_area->GetActiveSubWindow()) : nullptr;
}

TermSession* MainFrameWindow::GetCommandSession() const
{
    // m_commands is missing early in the constructor and late in the destructor; the active
    // session stands in for the target then.
    return m_commands ? m_commands->GetTargetSession() : GetActiveSession();
}

// Null also means that the session belongs to another window. MoveSessionTo and RefreshTitle rely
// on that to ignore sessions that are not theirs.
QMdiSubWindow* MainFrameWindow::SubWindowOf(TermSession* session) const
{
    if (!session || !m_area)
        return nullptr;
    for (QMdiSubWindow* window : m_area->AllSubWindows())
        if (SessionOf(window) == session)
            return window;
    return nullptr;
}

std::string MainFrameWindow::MakeUniqueTabName(TermSession* session, const std::string& base)
{
    SessionConfig* config = session->GetConfigPtr();
    bool usesIndex = false;
    std::string name = TabBaseName(config, base, session->IsSftpTab(), &usesIndex);
    std::vector<std::string> taken;
    for (TermViewTab* tab : GetTabs()) {
        TermSession* other = tab->GetView()->GetSession();
        // Its own title is left out, so a session already in this window does not block the name
        // it has.
        if (other != session)
            taken.push_back(other->GetTitle().GetString());
    }
    return FirstFreeTabName(name, taken, usesIndex);
}

// Shared by opening, cloning and moving. It wraps the tab in a sub-window, hooks up its closing
// and wires tab bars that are new; the caller still sets the session's title and the window
// caption.
QMdiSubWindow* MainFrameWindow::AddTab(TermViewTab* tab, const QString& title)
{
    tab->setWindowTitle(title);
    QMdiSubWindow* window = m_area->AddSubWindow(tab);
    // Closing the sub-window must destroy it, since the destroyed signal below is what updates the
    // commands after a tab goes.
    window->setAttribute(Qt::WA_DeleteOnClose);
    new ChildFrameFilter(window, m_tabMenu);
    // The commands follow a closed tab once it is gone.
    connect(window, &QObject::destroyed, this, [this] {
        // Queued so that the count is taken after the destruction has finished, when the area no
        // longer lists the sub-window. With this window as context, the call is dropped if the
        // window goes first.
        QMetaObject::invokeMethod(this, [this] {
            // A window emptied of sessions arranges its next ones afresh.
            if (GetSessionCount() == 0)
                m_arrangementMark = false;
            if (m_commands)
                m_commands->Refresh();
        }, Qt::QueuedConnection);
    });
    // A right click on a tab opens the tab menu for that tab's session.
    for (VMdiArea* group : m_area->GetGroups()) {
        QTabBar* bar = group->TabBar();
        if (!bar || bar->property("tabMenuWired").toBool())
            continue;
        // A tab bar serves many tabs and this loop runs for every new one. The mark keeps a bar
        // from being wired twice, which would open the menu twice for one click.
        bar->setProperty("tabMenuWired", true);
        new TabDragController(bar, group, this);
        bar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(bar, &QWidget::customContextMenuRequested, this, [this, group, bar](const QPoint& point) {
            int index = bar->tabAt(point);
            // Creation order is the order of the tabs, so the tab's index selects its sub-window.
            // A click beside the tabs gives index -1, which the range test below rejects.
            QList<QMdiSubWindow*> windows = group->subWindowList(QMdiArea::CreationOrder);
            if (index >= 0 && index < windows.size())
                m_tabMenu->Popup(windows[index], bar->mapToGlobal(point));
        });
    }
    if (TabIndicators* indicators = TabIndicators::Of(this))
        if (TermView* view = tab->GetView())
            indicators->UpdateSessionTab(view->GetSession());
    // Once the new tab has its first size.
    QTimer::singleShot(1, this, &MainFrameWindow::AutomaticallyTile);
    if (m_commands)
        m_commands->Refresh();
    return window;
}

// Makes the view and tab, names the session, adds it to the area and connects if asked. The tab is
// in place before the connection starts, and this method leaves it there when connecting fails.
bool MainFrameWindow::OpenSession(SessionConfig* config, VReportMessageParams& report, bool connect)
{
    TerminalConfig& terminal = config->GetTerminalConfig();
    int rows = terminal.m_rows.GetValue(), columns = terminal.m_cols.GetValue();
    // The layout's sizes while the tab is made are not the terminal's.
    m_frame.SetCreatingTab(true);
    // Each dimension falls back by itself: a configuration with 0 rows and 132 columns opens at 24
    // by 132.
    auto* view = new TermView(config, &m_frame, rows > 0 ? rows : 24, columns > 0 ? columns : 80);
    auto* tab = new TermViewTab(view);
    TermSession* session = view->GetSession();
    std::string name = MakeUniqueTabName(session, "");
    session->SetTitle(VString(name.c_str()), true, true);
    AddTab(tab, QString::fromUtf8(name.c_str()));
    // Also clears the creating-tab flag set above, so it has to follow every successful AddTab for
    // a new view.
    FinishNewTab(view);
    RefreshTitle(session);
    // The new tab is the active one.
    ShowCaptionOf(session);
    view->setFocus();
    m_recentLists->AddSession(config);
    // Done before the connection starts, so that a log begun without a session is already with
    // this one by then.
    HandPendingLogTo(session);
    return !connect || view->GetDocument()->Connect(report);
}

bool MainFrameWindow::CloneSession(TermSession* session, bool sftpTab, VReportMessageParams& report,
                                   TermSession** opened)
{
    if (!session)
        return false;
    // The session may be another window's: a clone in a new window starts there.
    TermStream* connection = session->IsConnected() ? session->GetStream().Get() : nullptr;
    // The clone connects over the source's stream, so a session that is not connected cannot be
    // cloned.
    if (!connection)
        return false;
    SessionConfig* config = session->GetConfigPtr();
    TerminalConfig& terminal = config->GetTerminalConfig();
    m_frame.SetCreatingTab(true);
    auto* view = new TermView(config, &m_frame, terminal.m_rows.GetValue() > 0 ? terminal.m_rows.GetValue() : 24,
                              terminal.m_cols.GetValue() > 0 ? terminal.m_cols.GetValue() : 80);
    auto* tab = new TermViewTab(view);
    TermSession* clone = view->GetSession();
    // A clone of an SFTP tab is an SFTP tab too, even when the caller did not ask for one.
    bool sftp = sftpTab || session->IsSftpTab();
    // Connects before the tab joins the area, so a failure has no sub-window to undo. FinishNewTab
    // is not reached then, which is why the creating-tab flag is cleared by hand here.
    if (!clone->Connect(report, connection, sftp)) {
        m_frame.SetCreatingTab(false);
        delete tab;
        return false;
    }
    std::string name = MakeUniqueTabName(clone, "");
    clone->SetTitle(VString(name.c_str()), true, true);
    AddTab(tab, QString::fromUtf8(name.c_str()));
    FinishNewTab(view);
    RefreshTitle(clone);
    ShowCaptionOf(clone);
    if (opened)
        *opened = clone;
    return true;
}

// Takes the live session with its view from this window to another. A session that is not in this
// window, a missing target or this window as target returns false and leaves the report untouched.
bool MainFrameWindow::MoveSessionTo(TermSession* session, MainFrameWindow* target, VReportMessageParams& report)
{
    QMdiSubWindow* source = session ? SubWindowOf(session) : nullptr;
    auto* tab = source ? qobject_cast<TermViewTab*>(source->widget()) : nullptr;
    if (!tab || !target || target == this)
        return false;
    // Refused whatever the case of the name's letters, and before anything is detached, so the tab
    // stays where it was.
    if (session->Terminal().m_emulation.GetValue().CompareNoCase("TN3270") == 0) {
        report.Reset(0xE10000B6);
        return false;
    }
    // Out of this frame without closing the session, into the target's.
    source->setWidget(nullptr);
    // Without a parent the tab is not deleted along with the sub-window, which destroys itself on
    // the close below.
    tab->setParent(nullptr);
    source->close();
    // Switches the view to the target's frame before the tab is named and added there, so its
    // reports go to the new window.
    tab->GetView()->MoveToFrame(target->GetFrame());
    // Chosen against the target's tabs, since a name that was free in this window may be taken in
    // that one.
    std::string name = target->MakeUniqueTabName(session, "");
    session->SetTitle(VString(name.c_str()), true, true);
    target->AddTab(tab, QString::fromUtf8(name.c_str()));
    target->RefreshTitle(session);
    target->ShowCaptionOf(session);
    target->activateWindow();
    tab->GetView()->setFocus();
    // An emptied window closes after this call has returned. If a tab drag is still running,
    // closeEvent puts the close off until OnTabDragComplete.
    if (GetSessionCount() == 0)
        QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
    return true;
}

void MainFrameWindow::RefreshTitle(TermSession* session)
{
    QMdiSubWindow* window = session ? SubWindowOf(session) : nullptr;
    if (!window)
        return;
    QString title = QString::fromUtf8(session->GetTitle().GetString());
    window->setWindowTitle(title);
    window->widget()->setWindowTitle(title);
    // Tab texts show every "&" as written.
    for (VMdiArea* group : m_area->GetGroups()) {
        QTabBar* bar = group->TabBar();
        QList<QMdiSubWindow*> windows = group->subWindowList(QMdiArea::CreationOrder);
        int index = windows.indexOf(window);
        // The sub-window belongs to one group and gives index -1 in the others. The count test
        // covers a bar that does not have a tab for it yet.
        if (bar && index >= 0 && index < bar->count())
            bar->setTabText(index, LiteralMnemonics(title));
    }
    if (TabIndicators* indicators = TabIndicators::Of(this))
        indicators->FitTitles();
    // The caption follows the active session. A lone session counts as well, because it may not be
    // active yet while its tab is being made.
    if (session == GetActiveSession() || GetSessionCount() == 1)
        ShowCaptionOf(session);
}

void MainFrameWindow::ShowCaptionOf(TermSession* session)
{
    // A tab with no title yet (a script's tab that never connected) reads
    // as the window with no session does.
    QString title = session ? QString::fromUtf8(session->GetTitle().GetString()) : QString();
    if (title.isEmpty())
        title = MenuText(kTextNotConnected);
    // A session titled "alpha" gives the caption "alpha - Halyard".
    setWindowTitle(title + " - " + QString::fromUtf8(kProductName));
}

void MainFrameWindow::CloseTabOf(TermView* view)
{
    // The last session going with its connection takes the window along
    // when the user asked for that.
    if (GlobalFlag("Exit When Last Session Is Disconnected", false) && GetSessionCount() <= 1) {
        // Queued because the request comes from the view that is about to go: closing at once
        // would destroy it in the middle of its own call.
        QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
        return;
    }
    for (QMdiSubWindow* window : m_area->AllSubWindows())
        if (ViewOfFrame(window) == view) {
            // Set before the close is queued, so the mark is already there when the close event
            // arrives.
            window->setProperty(kClosedByProgram, true);
            QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
        }
}

// --- arrangement ---

bool MainFrameWindow::IsTabbedArrangement() const
{
    return m_area && m_area->IsTabbedMode();
}

// Switches the area to tabs, tile or cascade and stores the choice. The frame's flags are raised
// before the area changes and dropped after the pending layout has run, so the views can tell
// these resizes from the user's; a resize outside that span would count as the user's.
void MainFrameWindow::ApplyArrangement(int mode)
{
    TabOptions options;
    options.tabsClosable = GlobalFlag("Close Button On Tabs", true);
    // The views see the change of mode through their resizes, laid out before the flags clear.
    bool switching = m_area->IsTabbedMode() != (mode == kArrangeTabs);
    // The second flag is true only when tabs are being left, not when they are being entered.
    m_frame.SetSwitchingTabMode(switching, switching && mode != kArrangeTabs);
    bool hasSessions = GetSessionCount() > 0;
    // Tabs to cascade has two outcomes once the window is marked. If the last free mode was 0, the
    // recorded places alone come back; if it was 1, the windows are cascaded afresh as well. The
    // mode must be read before SetTileMode overwrites it below.
    bool leavingForCascade = switching && mode == kArrangeCascade;
    // The cascade the window had before its tabs comes back as the user left it.
    bool cascadeAgain = !leavingForCascade || !m_arrangementMark || m_frame.GetTileMode() != 0;
    // Recorded before SetTabbedMode, while the sub-windows still have their free positions and
    // sizes.
    if (switching && mode == kArrangeTabs && hasSessions)
        RecordFramePlacements(this);
    // The sub-windows' resizes meanwhile are the arrangement's, not the
    // user's: the sessions keep their sizes through them.
    m_frame.SetArranging(true);
    // Entering tabs leaves the tile mode as it was, which is how a later return to cascade knows
    // what came before.
    if (mode != kArrangeTabs) {
        m_frame.SetViewsArranged(mode == kArrangeTile);
        m_frame.SetTileMode(mode);
        m_frame.RelayoutViews();
    }
    m_area->SetTabbedMode(mode == kArrangeTabs, options);
    WatchAreaResizes();
    if (TabIndicators* indicators = TabIndicators::Of(this))
        indicators->RefreshTabAppearance();
    if (leavingForCascade && m_arrangementMark)
        ReapplyFramePlacements(this);
    if (mode == kArrangeTile)
        m_area->TileWindows();
    else if (mode == kArrangeCascade && cascadeAgain)
        m_area->CascadeWindows();
    // Set only with sessions present, so an empty window's arrangement is not later taken for a
    // layout to bring back. AddTab's handler clears it when the last tab has gone.
    if (hasSessions)
        m_arrangementMark = true;
    // Delivers the waiting layout now, while both flags are still up; left to the event loop, its
    // resizes would arrive after they were cleared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    m_frame.SetSwitchingTabMode(false, false);
    m_frame.SetArranging(false);
    // Tiled or cascaded sub-windows keep the places the arrangement gave them.
    m_frame.SetArranged(mode != kArrangeTabs);
    const char* checked = mode == kArrangeTabs ? "actionWindowTabs"
                          : mode == kArrangeTile ? "actionWindowTile" : "actionWindowCascade";
    m_menuBar->Action(checked)->setChecked(true);
    // Applies the same rule as OnViewFullScreen: tile and cascade cannot be chosen in full screen.
    bool full = isFullScreen();
    m_menuBar->Action("actionWindowTile")->setEnabled(!full);
    m_menuBar->Action("actionWindowCascade")->setEnabled(!full);
    if (GlobalConfig* global = Global())
        if (VProfileTabState* state = global->GetTabState(kTabState)) {
            // Going from tile to tabs sets the flag and leaves the number at 1. The constructor
            // then starts in tabs, since it looks at the number only when the flag is clear.
            state->m_firstFlag = mode == kArrangeTabs;
            if (mode != kArrangeTabs)
                state->m_number = mode;
            state->SetValue(state->GetText());
        }
    // Only a tabbed window is held to its sessions' "Disable Resize".
    UpdateArrangementUi(this, true);
}

void MainFrameWindow::OnWindowTabs()
{
    if (IsTabbedArrangement()) {
        // Choosing a checkable item flips its mark, so an already tabbed window sets it again and
        // leaves the layout alone.
        m_menuBar->Action("actionWindowTabs")->setChecked(true);
        return;
    }
    PrepareArrangementChange(this);
    ApplyArrangement(kArrangeTabs);
}

// Has no early return as OnWindowTabs does, so choosing Tile again lays the windows out anew.
void MainFrameWindow::OnWindowTile()
{
    PrepareArrangementChange(this);
    ApplyArrangement(kArrangeTile);
}

// On a window already cascaded nothing is switched, so cascadeAgain is true and the windows are
// stacked afresh.
void MainFrameWindow::OnWindowCascade()
{
    PrepareArrangementChange(this);
    ApplyArrangement(kArrangeCascade);
}

void MainFrameWindow::OnShowMenuWindow()
{
    // Both lists are brought up to date when the menu opens, so they need no upkeep while it is
    // closed.
    m_area->UpdateWindowMenu();
    TheMainWindowList().Build(this, this, m_menuBar->Menu("menuWindow"));
}

void MainFrameWindow::OnWindowMenuList(QWidget* window)
{
    if (!window)
        return;
    // Raising and activating do not restore a minimized window, so it is shown normally first.
    window->showNormal();
    window->raise();
    window->activateWindow();
}

// --- bars ---

void MainFrameWindow::ShowBar(const char* action, QWidget* bar, const char* option)
{
    // The item has already flipped when its handler runs, so its mark is the wanted state and not
    // the old one.
    bool on = m_menuBar->Action(action)->isChecked();
    bar->setVisible(on);
    if (GlobalConfig* global = Global())
        global->SetFlag(option, on);
}

void MainFrameWindow::OnViewMenuBar() { ShowBar("actionViewMenuBar", m_menuBar, "Show Menu Bar"); }
void MainFrameWindow::OnViewToolbar() { ShowBar("actionViewToolbar", m_toolbar, "Show Toolbar"); }
void MainFrameWindow::OnViewStatusBar() { ShowBar("actionViewStatusBar", statusBar(), "Show Status Bar"); }

void MainFrameWindow::OnViewFullScreen()
{
    bool full = !isFullScreen();
    if (full)
        showFullScreen();
    else
        showNormal();
    // The bars are hidden without touching their options, so leaving full screen brings back
    // exactly those the user had switched on.
    m_toolbar->setVisible(!full && GlobalFlag("Show Toolbar", true));
    m_menuBar->setVisible(!full && GlobalFlag("Show Menu Bar", true));
    statusBar()->setVisible(!full && GlobalFlag("Show Status Bar", true));
    m_menuBar->Action("actionViewFullScreen")->setChecked(full);
    m_menuBar->Action("actionWindowTile")->setEnabled(!full);
    m_menuBar->Action("actionWindowCascade")->setEnabled(!full);
}

// --- windows ---

QList<MainFrameWindow*> MainFrameWindow::Windows() { return WindowList(); }

void MainFrameWindow::OnNewWindow() { MakeWindowBeside(); }

MainFrameWindow* MainFrameWindow::MakeWindowBeside()
{
    auto* window = new MainFrameWindow(true, m_frame.GetMaxColumns());
    QRect own = geometry();
    window->setGeometry(own.translated(22, 22));
    // Set before show, or showEvent would run PlaceOnFirstShow and move the window from beside
    // this one to the stored place.
    window->m_placed = true;
    window->show();
    return window;
}

void MainFrameWindow::OnCloseWindow() { close(); }
void MainFrameWindow::OnFileExit() { close(); }

bool MainFrameWindow::CloseEveryWindow()
{
    // A window that refuses (a locked or guarded session) keeps the process running.
    QList<QPointer<MainFrameWindow>> windows;
    // Copied into guarded pointers because a closing window takes itself off WindowList, which
    // would upset a loop over it. One destroyed in the meantime reads as null and is skipped.
    for (MainFrameWindow* window : WindowList())
        windows.append(window);
    // A refusal does not stop the loop: the remaining windows are still asked, and the result is
    // false.
    bool all = true;
    for (const QPointer<MainFrameWindow>& window : windows)
        if (window && !window->close())
            all = false;
    return all;
}

void MainFrameWindow::OnTabCloneSession()
{
    VReportMessageParams report;
    CloneSession(GetCommandSession(), false, report);
}

void MainFrameWindow::OnTabNewSftp()
{
    VReportMessageParams report;
    CloneSession(GetCommandSession(), true, report);
}

// --- window events ---

void MainFrameWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_placed) {
        // Set before placing, because PlaceOnFirstShow may maximize the window and so lead back
        // into this event.
        m_placed = true;
        PlaceOnFirstShow();
    }
    if (m_startupPrompts) {
        // Once the window is on the screen, outside the show event.
        m_startupPrompts = false;
        // Copied now so that the timer's call uses the value from this moment.
        bool named = m_commandLineNamedSomething;
        QTimer::singleShot(0, this, [this, named] { RunStartupPrompts(this, named); });
    }
    // SavePlacement does nothing until this is set, so the moves and resizes of the first
    // placement do not overwrite the stored one.
    m_shown = true;
    if (QMdiSubWindow* window = m_area->GetActiveSubWindow())
        if (TermView* view = ViewOfFrame(window))
            view->setFocus(Qt::ActiveWindowFocusReason);
}

// The size comes from the stored placement or, without one, from the screen; the position comes
// from the command line if given, else from the stored placement. The result is then fitted to the
// screens.
void MainFrameWindow::PlaceOnFirstShow()
{
    VWindowPlacement placement = EmptyPlacement();
    GlobalConfig* global = Global();
    // A rectangle with neither width nor height counts as nothing stored; one that is not zero is
    // enough.
    bool stored = global && global->GetPlacement("Window Placement", placement) &&
                  (placement.right - placement.left != 0 || placement.bottom - placement.top != 0);
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!stored) {
        if (primary)
            setGeometry(FirstPlacement(primary->availableGeometry().size()));
        // A position of its own still holds (an instance started beside another's window).
        if (!m_commandLinePosition)
            return;
    } else {
        // The stored right and bottom edges are the frame's corner plus the client size, so the
        // difference is what resize expects: left 100 and right 900 give a width of 800.
        resize(placement.right - placement.left, placement.bottom - placement.top);
    }
    QPoint position = stored ? QPoint(placement.left, placement.top) : frameGeometry().topLeft();
    int32_t x = 0, y = 0;
    bool fromRight = global->FindOption("X Position") && global->GetEdgeOffset("X Position", x);
    bool fromBottom = global->FindOption("Y Position") && global->GetEdgeOffset("Y Position", y);
    // Overrides the position alone; a stored size set above stays.
    if (m_commandLinePosition && primary) {
        QRect screen = primary->availableGeometry();
        position = QPoint(EdgePosition(x, fromRight, frameGeometry().width(), screen.width()),
                          EdgePosition(y, fromBottom, frameGeometry().height(), screen.height()));
    }
    MoveKeepingOnScreen(position);
    // 3 is the value SavePlacement writes for a maximized window. Maximizing comes last, so the
    // size and position set before are those the window returns to.
    if (stored && placement.showCommand == 3)
        showMaximized();
}

void MainFrameWindow::MoveKeepingOnScreen(const QPoint& position)
{
    QList<QRect> screens;
    // The primary screen goes in first and is skipped in the loop, so it heads the list and
    // appears once.
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screens.append(primary->availableGeometry());
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            screens.append(screen->availableGeometry());
    QRect frame = frameGeometry();
    QSize margins = frame.size() - size();
    frame.moveTopLeft(position);
    QRect placed = KeepOnScreen(frame, screens);
    move(placed.topLeft());
    // move takes the frame's corner but resize takes the client's size, so the borders come off.
    // With a frame of 816 by 639 around a client of 800 by 600 the margins are 16 by 39, and a
    // fitted frame of 700 by 600 needs a client of 684 by 561.
    if (placed.size() != frame.size())
        resize(placed.size() - margins);
}

void MainFrameWindow::SavePlacement()
{
    GlobalConfig* global = Global();
    // Full-screen and minimized geometry is not a place to come back to, so the last ordinary one
    // stays stored.
    if (!m_shown || !global || isFullScreen() || isMinimized() || !global->FindOption("Window Placement"))
        return;
    VWindowPlacement placement = EmptyPlacement();
    // Reads the old values first: while the window is maximized only showCommand changes, and the
    // rectangle from before is written back as it was.
    global->GetPlacement("Window Placement", placement);
    placement.length = sizeof(placement);
    placement.showCommand = isMaximized() ? 3 : 1;
    if (!isMaximized()) {
        // The frame's corner, where a move puts it back; the client's size, which a resize sets.
        QPoint corner = frameGeometry().topLeft();
        placement.left = corner.x();
        placement.top = corner.y();
        placement.right = corner.x() + width();
        placement.bottom = corner.y() + height();
    }
    global->SetPlacement("Window Placement", placement);
}

void MainFrameWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    SavePlacement();
}

void MainFrameWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    SavePlacement();
    // After the layout has given the active tab its new size.
    if (IsTabbedArrangement())
        QTimer::singleShot(0, this, &MainFrameWindow::SyncTabSizes);
}

// Gives the other tabs the active terminal's rows and columns. With the active one at 30 by 100, a
// hidden tab at 24 by 80 is set to 30 by 100 and one that already matches is left alone.
void MainFrameWindow::SyncTabSizes()
{
    TermSession* active = GetActiveSession();
    // Tested again because this runs from a timer: the last tab may have gone or the arrangement
    // changed since the resize.
    if (!active || !IsTabbedArrangement())
        return;
    TermScreen* screen = active->GetScreen();
    int rows = screen->GetRows(), columns = screen->GetColumns();
    // Hidden tabs get no resize events of their own until shown.
    for (TermViewTab* tab : GetTabs()) {
        TermView* view = tab->GetView();
        TermScreen* other = view->GetSession()->GetScreen();
        if (view->GetSession() != active && (other->GetRows() != rows || other->GetColumns() != columns))
            view->SetLogicalSize(rows, columns);
    }
}

// Runs its checks in turn, and the first refusal keeps the window open. A deferred or repeated
// close starts again from the top, so nothing decided in an earlier attempt is assumed.
void MainFrameWindow::closeEvent(QCloseEvent* event)
{
    // A modal dialog is still running its own event loop, and the window must not be deleted
    // underneath it.
    if (QApplication::activeModalWidget()) {
        event->ignore();
        return;
    }
    if (!m_lifecycle->CanCloseWindow()) {
        event->ignore();
        return;
    }
    // A tab being dragged out still belongs here: the window goes once the drag ends.
    if (m_tabDragRunning) {
        m_closeAfterDrag = true;
        event->ignore();
        return;
    }
    if (!m_lifecycle->CloseWindow()) {
        // While the window is exiting, ConfirmTabClose lets tabs go without asking, so a refused
        // close must clear the flag for the questions to come back.
        m_exiting = false;
        event->ignore();
        return;
    }
    // One document that cannot close its tab keeps the whole window, including the tabs that
    // agreed.
    for (TermViewTab* tab : GetTabs())
        if (!tab->GetView()->GetDocument()->CanCloseTab()) {
            m_exiting = false;
            event->ignore();
            return;
        }
    // Set before the event is accepted, so tabs that go down with the window are not asked about
    // one by one.
    m_exiting = true;
    event->accept();
}

void MainFrameWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends the later move and drop events only to a widget that accepted the enter event, so
    // this decides whether the window takes part in the drag.
    if (IsOwnTabDrag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainFrameWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (!IsOwnTabDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    TabDragMovesOver(this, event->pos());
}

void MainFrameWindow::dropEvent(QDropEvent* event)
{
    // Tested again at the drop itself, so TabDroppedOn is reached only with a tab of this process.
    if (!IsOwnTabDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    TabDroppedOn(this, event->pos());
}

void MainFrameWindow::OnTabDragStart() { m_tabDragRunning = true; }

void MainFrameWindow::OnTabDragComplete()
{
    m_tabDragRunning = false;
    if (m_closeAfterDrag) {
        // Cleared before the new close is queued, so one deferred request leads to one close; if
        // that is refused, the next drag does not bring it back.
        m_closeAfterDrag = false;
        QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
    }
}

}  // namespace Halyard
