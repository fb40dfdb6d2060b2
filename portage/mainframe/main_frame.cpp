/*
 * Builds the file client's main window: menus and actions from the spec tables, then a toolbar
 * assembled from a layout list and styled from the global options. Actions made by CreateAction
 * are kept by name, and both the menu code and the toolbar code look them up there, so the menus
 * must exist before the toolbar is built. Global commands are forwarded to the object behind
 * GetCommands, while document-bound actions are created without a handler. The toolbar can be
 * rebuilt or restyled later; both paths read the stored options again, so a changed option has to
 * be stored first.
 */
#include "portage/mainframe/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopWidget>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include "config/model/global_config.h"
#include "config/model/sibling_programs.h"
#include "foundation/reports/report_message.h"
#include "foundation/runtime/qt_selector.h"
#include "portage/mainframe/command_routes.h"
#include "portage/mainframe/main_frame_actions.h"
#include "portage/mainframe/main_frame_commands.h"
#include "widgets/widgets/toolbar_pictures.h"
#include "portage/transfers/transfer_queue_frame.h"
#include "portage/transfers/transfer_queue_view.h"
#include "widgets/mdi/client_area.h"
#include "widgets/mdi/mdi_area.h"
#include "widgets/widgets/line_edit.h"
#include "options/session_manager/connect_view.h"

namespace {

const char kIconPrefix[] = ":/PortageQt/Resources/";
// The frame and margins around a line edit's text.
const int kBarTextRoom = 16;
const uint32_t kMsgSubstituteUser = 0xE1050031;
const char kRoundedBar[] =
    "border: 1px solid gray; border-radius: 10px; padding-left: 4px; padding-right: 4px; margin-left: 8px;  "
    "margin-right: 8px;";

// The context is fixed, so the spec tables' texts are translated only if the catalog lists them
// under "MainFrame".
QString Tr(const char* text)
{
    return QCoreApplication::translate("MainFrame", text);
}

// Turns a table entry into keys. "std:" names take the platform's standard sequence, "cmd:46" asks
// the sink for the shortcut of command 46, and other text is parsed as a portable sequence such as
// "Ctrl+O". An unlisted "std:" name would fall through to that parser.
QKeySequence KeysOf(const char* spec, IConnectDialogSink* sink)
{
    QString text = QString::fromLatin1(spec);
    if (text == "std:Cut")
        return QKeySequence(QKeySequence::Cut);
    if (text == "std:Copy")
        return QKeySequence(QKeySequence::Copy);
    if (text == "std:Paste")
        return QKeySequence(QKeySequence::Paste);
    if (text == "std:SelectAll")
        return QKeySequence(QKeySequence::SelectAll);
    if (text.startsWith("cmd:"))
        return sink->GetCommandShortcut(text.mid(4).toInt());
    return QKeySequence(text, QKeySequence::PortableText);
}

// Takes the label from the message text, and falls back to the built-in one when the message is
// empty or only white space.
QString SubstituteUserLabel()
{
    VReportMessageParams message(kMsgSubstituteUser);
    QString text = QString::fromUtf8(message.GetText()).trimmed();
    return text.isEmpty() ? QStringLiteral("Su&bstitute User...") : text;
}

}  // namespace

MainFrame::MainFrame(GuiAppBase* app, IMainFrameCommands* commands, GlobalConfig* global, bool broadcasts)
    : MainFrameBase(commands, global), m_app(app)
{
    setObjectName("MainFrame");
    menuBar()->setObjectName("menuBar");
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName("mainToolBar");
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    statusBar()->setObjectName("statusBar");
    setWindowTitle("MainFrame");
    // Closing the window deletes it, so it must be created with new, and pointers to it end with
    // the close.
    setAttribute(Qt::WA_DeleteOnClose);
    // The session manager and the connect dialogs find this window's sink here.
    SetConnectDialogSink(this, this);

    // The second name is left empty unless both clients are installed.
    if (broadcasts)
        RegisterForBroadcasts(VString("Portage"), VString(AreBothClientsInstalled() ? "Halyard" : ""));
    m_haveStored = LoadTrackedPlacement(m_stored);

    m_area = new VMdiClientArea(this);
    m_area->setObjectName("centralWidget");
    setCentralWidget(m_area);
    SetViewMode(false);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);

    // Needed before BuildToolbar, which rewires the queue's toggle action.
    m_queue = new TransferQueueFrame(this, app);
    m_queue->Initialize();

    connect(qApp, &QApplication::focusChanged, this, &MainFrame::OnFocusChanged);

    m_cutEmitter = new QtSignalEmitter(this);
    // The emitters' object names are the keys of the cut, copy and paste rows in the route table,
    // so they must be changed together.
    m_cutEmitter->setObjectName("emitterCut");
    m_copyEmitter = new QtSignalEmitter(this);
    m_copyEmitter->setObjectName("emitterCopy");
    m_pasteEmitter = new QtSignalEmitter(this);
    m_pasteEmitter->setObjectName("emitterPaste");
    CreateMenus();

    // Created whether or not it is shown; it reaches the toolbar only through an "@halyard" item
    // in the layout.
    m_halyardAction = new QAction(IconOf("Halyard_16.png,Halyard_24.png,Halyard_32.png"), Tr("Halyard"), this);
    m_halyardAction->setObjectName("actionLaunchHalyard");
    m_halyardAction->setToolTip(Tr("Launch Halyard"));
    m_halyardAction->setStatusTip(Tr("Launch Halyard"));
    connect(m_halyardAction, &QAction::triggered, this, [this] { GetCommands()->OnLaunchHalyard(); });

    // The same sequence goes to the edit as native text and to the goto action as its shortcut, so
    // what the bar is told and what the keys do agree.
    QKeySequence barKeys = GetCommandShortcut(46);
    m_barEdit = new QuickConnectBarEdit(barKeys.toString(QKeySequence::NativeText));
    m_barEdit->setObjectName("quickConnectBar");
    m_barAction = new QWidgetAction(this);
    m_barAction->setObjectName("actionConnectBar");
    // The widget action takes ownership of the edit. Taking the action out of the toolbar releases
    // the edit without deleting it, which lets BuildToolbar use it again.
    m_barAction->setDefaultWidget(m_barEdit);
    // Return in the edit and a trigger of the action from elsewhere both arrive at
    // OnQuickConnectProcessText.
    connect(m_barEdit, &QLineEdit::returnPressed, m_barAction, &QAction::trigger);
    connect(m_barAction, &QAction::triggered, this, &MainFrame::OnQuickConnectProcessText);
    auto* gotoBar = new QAction(this);
    gotoBar->setObjectName("actionGotoConnectBar");
    gotoBar->setShortcut(barKeys);
    // The action is in no menu; adding it to the window is what makes its shortcut work.
    addAction(gotoBar);
    connect(gotoBar, &QAction::triggered, this, &MainFrame::OnGotoConnectBar);

    m_sessionManagerAction = new QAction(IconOf("SessionManager.png"), Tr("Session Manager"), this);
    m_sessionManagerAction->setObjectName("actionOpenSessionManager");
    m_sessionManagerAction->setToolTip(Tr("Session Manager"));
    m_sessionManagerAction->setStatusTip(Tr("Go to the Session Manager"));
    connect(m_sessionManagerAction, &QAction::triggered, this, &MainFrame::OnOpenSessionManager);
    // Qt tells the main Return key from the keypad's Enter, so both need a shortcut.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT + key), this);
        connect(shortcut, &QShortcut::activated, this, &MainFrame::OnEditSessionInConnectView);
    }
    m_toolbar->setWindowTitle(Tr("Toolbar"));

    // The order matters: BuildToolbar sets a starting button style, which ApplyToolbarStyle then
    // replaces with the stored one.
    BuildToolbar();
    ApplyToolbarStyle();
}

// Detaches from the application first, then saves and deletes the session pane while this window
// is still whole.
MainFrame::~MainFrame()
{
    GetCommands()->DetachMainFrame();
    // The pane goes first: its auto-hide bar belongs to this window.
    if (QWidget* pane = GetConnectView()) {
        ConnectViewSaveState(pane);
        delete TakeConnectView();
    }
    // Child widgets are deleted later, in the base class destructors, and that can move the focus.
    // Still connected, OnFocusChanged could then run on a window whose members are gone.
    disconnect(qApp, &QApplication::focusChanged, this, &MainFrame::OnFocusChanged);
}

// The list is comma-separated, with one picture file for each size, and the names are relative to
// the resource prefix.
QIcon MainFrame::IconOf(const char* files) const
{
    return ActionPicture(kIconPrefix, files, style());
}

// Makes one action from its table row and files it under its name. Null fields are skipped, which
// leaves Qt's defaults. A second row with the same name would replace the first in the lookup.
QAction* MainFrame::CreateAction(const ActionSpec& spec, QWidget* owner)
{
    auto* action = new QAction(Tr(spec.text), owner);
    action->setObjectName(spec.name);
    if (spec.statusTip)
        action->setStatusTip(Tr(spec.statusTip));
    if (spec.toolTip)
        action->setToolTip(Tr(spec.toolTip));
    if (spec.iconText)
        action->setIconText(Tr(spec.iconText));
    if (spec.icons)
        action->setIcon(IconOf(spec.icons));
    if (spec.shortcut)
        action->setShortcut(KeysOf(spec.shortcut, this));
    action->setCheckable(spec.checkable);
    switch (spec.connection) {
    case kConnectApp: {
        // Copied so that the lambda holds the member pointer itself and not a reference to the
        // row.
        AppCommand command = spec.command;
        connect(action, &QAction::triggered, this, [this, command] { (GetCommands()->*command)(); });
        break;
    }
    case kConnectFrame:
        connect(action, &QAction::triggered, this, spec.slot);
        break;
    case kConnectNone:
        action->setEnabled(false);
        break;
    // Left without a handler here, because BindAction connects it to the active window's handler.
    case kConnectBound:
        break;
    }
    m_actions.insert(spec.name, action);
    return action;
}

// Works in two passes: the first creates the menus, the second fills them, so a row may name a
// menu that stands later in the table.
void MainFrame::CreateMenus()
{
    // Submenus first, so the rows naming them find them.
    for (const MenuSpec& spec : MainFrameMenus()) {
        QWidget* parent = this;
        auto* menu = new QMenu(Tr(spec.title), parent);
        menu->setObjectName(spec.name);
        m_menus.insert(spec.name, menu);
    }
    for (const MenuSpec& spec : MainFrameMenus()) {
        QMenu* menu = m_menus.value(spec.name);
        // Only menus without a parent go on the menu bar; the others appear where a "menu:" row
        // places them.
        if (spec.parent == nullptr)
            menuBar()->addMenu(menu);
        for (const ActionSpec& row : spec.actions) {
            if (row.name == nullptr) {
                menu->addSeparator();
            } else if (QString(row.name).startsWith("menu:")) {
                // "menu:menuGoTo" loses its first five characters and finds "menuGoTo". The name
                // must be in the menu table, since a failed lookup gives null.
                menu->addMenu(m_menus.value(QString(row.name).mid(5)));
            } else {
                menu->addAction(CreateAction(row, this));
            }
        }
    }
    // These actions are in no menu row; adding them to the window keeps their shortcuts working.
    for (const ActionSpec& row : MainFrameLooseActions())
        addAction(CreateAction(row, this));
    // Delete reaches the action only while its owner has the focus.
    Action("actionFileDelete")->setShortcutContext(Qt::WidgetShortcut);
    // Action and Menu give null for an unknown name and the results are used directly here, so the
    // tables must keep the names this method asks for.
    Action("actionWindowList")->setVisible(false);
    m_substituteUserText = SubstituteUserLabel();
    Action("actionToolsSubstituteUser")->setText(m_substituteUserText);
    QAction* gotoFilter = new QAction(this);
    gotoFilter->setObjectName("actionGotoSessionFilter");
    gotoFilter->setShortcut(QKeySequence(Qt::ALT + Qt::Key_I));
    addAction(gotoFilter);
    connect(gotoFilter, &QAction::triggered, this, &MainFrame::OnGotoSessionFilter);
    // On macOS this role moves the item into the application menu.
    Action("actionHelpAbout")->setMenuRole(QAction::AboutRole);
    // The three key commands are asked about once, as the menus are built.
    Action("actionToolsCreatePublicKey")->setEnabled(GetCommands()->CanRunKeyGenerationWizard());
    Action("actionToolsConvertPrivateKey")->setEnabled(GetCommands()->CanConvertPrivateKey());
    Action("actionToolsManageAgentKeys")->setEnabled(GetCommands()->CanManageAgentKeys());
    // The View, Open Bookmark and Window menus are brought up to date just before they open, so
    // their contents may be stale while closed.
    connect(Menu("menuView"), &QMenu::aboutToShow, this, &MainFrame::OnFrameworkStateChanged);
    connect(Menu("menuOpenBookmark"), &QMenu::aboutToShow, this, &MainFrame::OnShowBookmarkMenu);
    connect(Menu("menuWindow"), &QMenu::aboutToShow, this, &MainFrame::OnShowWindowMenu);
    m_area->CreateWindowMenuList(Menu("menuWindow"), Action("actionWindowList"));
}

// Finds only what CreateAction made. The session manager, Halyard and connect bar actions have
// object names too, but are held in members and give null here.
QAction* MainFrame::Action(const char* name) const
{
    return m_actions.value(name);
}

QMenu* MainFrame::Menu(const char* name) const
{
    return m_menus.value(name);
}

QAction* MainFrame::ConnectBarAction() const
{
    return m_barAction;
}

// ---- toolbar

QToolButton* MainFrame::DropDown(const char* name, const char* text, const char* icons, QAction* textFrom,
                                 QAction* tipsFrom, const char* iconText)
{
    // An action of the toolbar's own, so the button follows its style.
    auto* action = new QAction(IconOf(icons), Tr(text), m_toolbar);
    action->setObjectName(name);
    // Replaces the text given at construction, so the button carries the label of the shared
    // action.
    action->setText(textFrom->text());
    // A tool button shows the icon text, so this short word is the visible caption.
    action->setIconText(Tr(iconText));
    action->setToolTip(tipsFrom->toolTip());
    action->setStatusTip(tipsFrom->statusTip());
    action->setMenu(new QMenu(m_toolbar));
    m_toolbar->addAction(action);
    // The toolbar creates the button while adding the action, so it can be fetched only after
    // addAction.
    auto* button = qobject_cast<QToolButton*>(m_toolbar->widgetForAction(action));
    button->setObjectName(name);
    // A click on the main part triggers the action; only the arrow opens the menu.
    button->setPopupMode(QToolButton::MenuButtonPopup);
    return button;
}

void MainFrame::BuildToolbar()
{
    // The drop-downs' actions belong to the toolbar and go with the layout.
    for (QAction* old : m_toolbar->actions())
        if (old->parent() == m_toolbar)
            old->deleteLater();
    // This only takes the actions out. The shared ones belong to the window and survive for the
    // next layout; those the toolbar owns, separators and spacer included, were queued for
    // deletion above.
    m_toolbar->clear();
    // Only style 1 uses the classic layout; the other values share the second one.
    bool classic = GetGlobal()->GetNumber("Portage Toolbar Style") == 1;
    bool halyard = AreBothClientsInstalled();
    QAction* connectAction = Action("actionFileConnect");
    // Without a session manager the plain connect action takes its place, both in the Connect menu
    // and at "@manager".
    QAction* primary = IsSessionManagerAvailable() ? m_sessionManagerAction : connectAction;
    // A layout item is "|" for a separator, an "@" name for something assembled here, or else the
    // name of an action made by CreateAction.
    for (const char* item : ToolbarLayout(classic, halyard)) {
        QString name(item);
        if (name == "|") {
            m_toolbar->addSeparator();
        } else if (name == "@connect") {
            QToolButton* button = DropDown("toolButtonConnect", "&Connect", "Connect_24.png,Connect_32.png",
                                           connectAction, connectAction, "Connect");
            button->defaultAction()->menu()->addAction(primary);
            button->defaultAction()->menu()->addAction(Action("actionFileQuickConnect"));
            connect(button->defaultAction(), &QAction::triggered, this, &MainFrame::OnFileConnectGroup);
        } else if (name == "@sync") {
            QAction* sync = Action("actionToolsSynchronize");
            QAction* quick = Action("actionToolsQuickSynchronize");
            // The button is labelled like the full synchronize but runs the quick one when
            // clicked, so its tips come from the quick action.
            QToolButton* button = DropDown("toolButtonSynchronize", "&Synchronize",
                                           "Synchronize_24.png,Synchronize_32.png", sync, quick, "Synchronize");
            button->defaultAction()->menu()->addAction(quick);
            button->defaultAction()->menu()->addAction(sync);
            connect(button->defaultAction(), &QAction::triggered, this,
                    [this] { GetCommands()->OnToolsQuickSynchronize(); });
        } else if (name == "@tools") {
            QAction* agent = Action("actionToolsManageAgentKeys");
            QToolButton* button =
                DropDown("toolButtonTools", "&Tools", "Tools_24.png,Tools_32.png", agent, agent, "Tools");
            // DropDown has just copied the agent action's text; this puts the button's own label
            // back.
            button->defaultAction()->setText(Tr("&Tools"));
            button->defaultAction()->menu()->addAction(agent);
            button->defaultAction()->menu()->addAction(Action("actionToolsPublicKeyAssistant"));
            connect(button->defaultAction(), &QAction::triggered, this,
                    [this] { GetCommands()->OnToolsManageAgentKeys(); });
        } else if (name == "@halyard") {
            m_toolbar->addAction(m_halyardAction);
        } else if (name == "@manager") {
            m_toolbar->addAction(primary);
        } else if (name == "@spacer") {
            auto* spacer = new QWidget(m_toolbar);
            spacer->setObjectName("toolbarSpacer");
            // Takes up the free width and so pushes the items after it to the far end.
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            // Mouse events pass through to the toolbar, so a right click on the empty stretch
            // still opens the style menu.
            spacer->setAttribute(Qt::WA_TransparentForMouseEvents);
            spacer->setVisible(true);
            m_toolbar->addWidget(spacer);
        } else if (name == "@bar") {
            if (classic) {
                // The same edit serves both layouts, so each branch must undo what the other set:
                // here the rounded style, in the other the minimum width.
                m_barEdit->setStyleSheet(QString());
                // The minimum width is the hint's width plus kBarTextRoom: a hint 180 pixels wide
                // gives 196.
                SetFixedSizePolicy(m_barEdit);
                // A fixed bar still shows its whole hint.
                m_barEdit->setMinimumWidth(m_barEdit->fontMetrics().horizontalAdvance(m_barEdit->placeholderText()) +
                                           kBarTextRoom);
            } else {
                m_barEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                m_barEdit->setMinimumWidth(0);
                m_barEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
                m_barEdit->setStyleSheet(kRoundedBar);
            }
            m_toolbar->addAction(m_barAction);
        } else {
            m_toolbar->addAction(Action(item));
        }
    }
    // A starting value, which stays in force for stored styles ApplyToolbarStyle has no case for.
    if (!classic)
        m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setContextMenuPolicy(Qt::CustomContextMenu);
    // A rebuild comes through here again. Without the disconnect a second connection would be
    // added and one right click would open two menus.
    disconnect(m_toolbar, &QWidget::customContextMenuRequested, this, nullptr);
    connect(m_toolbar, &QWidget::customContextMenuRequested, this, &MainFrame::OnToolbarContextMenuRequested);
    QAction* toolbarToggle = m_toolbar->toggleViewAction();
    // Removes the receivers of triggered, Qt's own show-and-hide handler among them, so that
    // OnViewToolbar alone acts on the click. The queue's toggle below is treated the same way.
    disconnect(toolbarToggle, &QAction::triggered, nullptr, nullptr);
    connect(toolbarToggle, &QAction::triggered, this, &MainFrame::OnViewToolbar);
    QAction* queueToggle = m_queue->toggleViewAction();
    disconnect(queueToggle, &QAction::triggered, nullptr, nullptr);
    connect(queueToggle, &QAction::triggered, this, &MainFrame::OnViewTransferQueue);
    // Comes last, when the buttons exist, and runs the activation step with no child frame.
    OnActivateChildFrame(nullptr);
}

// The number must be stored before ApplyToolbarStyle, which reads it back. This changes only the
// look; a move to or from style 1 also changes the layout and needs BuildToolbar.
void MainFrame::SetToolbarStyle(int style)
{
    GetGlobal()->SetNumber("Portage Toolbar Style", style);
    ApplyToolbarStyle();
    SaveAndAnnounceGlobalOptions(false);
}

// Applies the stored style and icon size to the existing buttons, with the toolbar hidden and
// painting off meanwhile. Style 3 without the small-size flag, for example, gives icons of 32
// without text.
void MainFrame::ApplyToolbarStyle()
{
    int style = GetGlobal()->GetNumber("Portage Toolbar Style");
    int size = GetGlobal()->GetFlag("Portage Use Small Size Toolbar Icons") ? 24 : 32;
    // Remembered so that a caller that has already turned updates off does not find them on again
    // afterwards.
    bool updates = updatesEnabled();
    if (updates)
        setUpdatesEnabled(false);
    // Must be read before hide(). It is also false while the window itself has not been shown,
    // which is why m_shownOnce is checked as well below.
    bool visible = m_toolbar->isVisible();
    m_toolbar->hide();
    switch (style) {
    case 1:
        m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // The classic style has one icon size, whatever the small-size flag says.
        size = 16;
        break;
    case 2:
        m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        break;
    case 3:
        m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        break;
    case 4:
        m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        break;
    default:
        break;
    }
    m_toolbar->setIconSize(QSize(size, size));
    // Hidden by the configuration stays hidden.
    if (visible || !m_shownOnce)
        m_toolbar->show();
    if (updates)
        setUpdatesEnabled(true);
}

// Builds the menu afresh at each request, so the marks follow the stored options. The classic
// style offers no choice and gets no menu.
void MainFrame::OnToolbarContextMenuRequested()
{
    int style = GetGlobal()->GetNumber("Portage Toolbar Style");
    if (style == 1)
        return;
    auto* menu = new QMenu(this);
    menu->setObjectName("toolbarStyleMenu");
    // popup() returns at once, so the menu must outlive this call; it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto add = [&](const char* text, bool checked, void (MainFrame::*slot)()) {
        QAction* entry = menu->addAction(Tr(text));
        entry->setCheckable(true);
        entry->setChecked(checked);
        connect(entry, &QAction::triggered, this, slot);
    };
    add("Icon and Text", style == 2, &MainFrame::OnIconAndText);
    add("Icon Only", style == 3, &MainFrame::OnIconOnly);
    add("Text Only", style == 4, &MainFrame::OnTextOnly);
    menu->addSeparator();
    add("Use Small Size", GetGlobal()->GetFlag("Portage Use Small Size Toolbar Icons"), &MainFrame::OnUseSmallSize);
    menu->popup(QCursor::pos());
}

// Picking the style already in use still triggers the entry. The test then avoids saving and
// announcing options that have not changed; the next two slots do the same.
void MainFrame::OnIconAndText()
{
    if (GetGlobal()->GetNumber("Portage Toolbar Style") != 2)
        SetToolbarStyle(2);
}

void MainFrame::OnIconOnly()
{
    if (GetGlobal()->GetNumber("Portage Toolbar Style") != 3)
        SetToolbarStyle(3);
}

void MainFrame::OnTextOnly()
{
    if (GetGlobal()->GetNumber("Portage Toolbar Style") != 4)
        SetToolbarStyle(4);
}

// Flips the stored flag and ignores the entry's own check state. Turning it on takes the icons
// from 32 to 24, except in style 1.
void MainFrame::OnUseSmallSize()
{
    GlobalConfig* global = GetGlobal();
    global->SetFlag("Portage Use Small Size Toolbar Icons", !global->GetFlag("Portage Use Small Size Toolbar Icons"));
    ApplyToolbarStyle();
    SaveAndAnnounceGlobalOptions(false);
}

// Painting is suspended so that the half-built toolbar does not show while its items are taken out
// and added again.
void MainFrame::RebuildToolbar()
{
    setUpdatesEnabled(false);
    BuildToolbar();
    OnUpdateOpenSessionManager();
    setUpdatesEnabled(true);
}
