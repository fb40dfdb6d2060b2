/*
 * Shows a named set of user buttons in a tool bar, with a combo box to choose the set. A choice in
 * the combo and the activation of a session both end in SelectBar, which loads the set, rebuilds
 * the buttons and records the name in the active session's configuration. A click sends the
 * button's index through Triggered to OnTriggered, which hands the button, the window's sessions
 * and two callbacks to RunButtonCommand. The button index links m_buttons, the actions and the
 * signal, so the actions must be rebuilt whenever the set is replaced.
 */
#include "halyard/mainframe/user_button_bar.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QToolButton>

#include <strings.h>

#include "config/keys/keymap_functions.h"
#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "config/model/session_database.h"
#include "config/profile_store.h"
#include "halyard/mainframe/button_colour_icons.h"
#include "halyard/mainframe/child_frames.h"
#include "halyard/mainframe/button_commands.h"
#include "halyard/mainframe/main_frame_commands.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/mainframe/window_bar_toggles.h"
#include "halyard/mainframe/window_lifecycle.h"
#include "halyard/mainframe/window_scripts.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "widgets/mdi/client_area.h"
#include "widgets/helpers/string_bridges.h"

namespace Halyard {

namespace {


// The status tip: what the button does.
QString Description(const ProfileUserButtonMap::Item& button)
{
    // A send button shows the text it sends unless its tooltip is disabled; run and launch buttons
    // show two of their texts joined by a space.
    switch (button.function) {
    case kKeyFunctionSend: return button.tooltipDisabled ? QString() : Utf8ToQString(button.text0);
    case kKeyFunctionRun:
    case kKeyFunctionLaunch: return Utf8ToQString(button.text0) + " " + Utf8ToQString(button.text4);
    default: return Utf8ToQString(KeymapFunctionName(button.function));
    }
}

}  // namespace

UserDefinedButtonBar::UserDefinedButtonBar(const char* initialName, MainFrameWindow* frame)
    : QToolBar(nullptr), m_frame(frame)
{
    setObjectName("UserDefinedButtonBar");
    setWindowTitle("Button Bar");
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // With the Ignored policy the bar's preferred width does not count, so a long row of buttons
    // does not widen the window.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    m_combo = new QComboBox(this);
    m_combo->setObjectName("pcomboBarName");
    addWidget(m_combo);
    // The names must be listed before SelectBar checks against them. Both calls come before the
    // combo is connected, so filling it does not run the handler below.
    RefreshBarList();
    SelectBar(initialName && *initialName ? initialName : "Default");
    connect(m_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (index >= 0)
            SelectBar(m_combo->itemText(index).toStdString());
        // Typing goes on in the terminal, not in the combo.
        if (m_frame && m_frame->GetCentralArea())
            if (TermView* view = ViewOfFrame(m_frame->GetCentralArea()->GetActiveSubWindow()))
                view->setFocus(Qt::ActiveWindowFocusReason);
    });
    connect(this, &UserDefinedButtonBar::Triggered, this, &UserDefinedButtonBar::OnTriggered);
    BuildContextMenu();
    if (frame && frame->GetCentralArea())
        connect(frame->GetCentralArea(), &VMdiClientArea::MDIActivate, this, [this](bool activated, QMdiSubWindow*) {
            // A deactivation gives no session here, so the bar stays as it is until another
            // sub-window becomes active.
            TermSession* session = activated && m_frame ? m_frame->GetActiveSession() : nullptr;
            if (session && session->GetConfigPtr())
                ApplySessionBar(session->GetConfigPtr()->GetTerminalConfig().GetButtonBarName().GetString());
        });
}

UserDefinedButtonBar::~UserDefinedButtonBar() = default;

void UserDefinedButtonBar::RefreshBarList()
{
    m_names = OrderButtonBars(StoredButtonBars());
    // Clearing and filling the combo changes its current index; without the blocker the handler
    // would select a bar for each such change.
    QSignalBlocker quiet(m_combo);
    m_combo->clear();
    for (const std::string& name : m_names)
        m_combo->addItem(QString::fromStdString(name));
}

void UserDefinedButtonBar::SelectBar(const std::string& wanted)
{
    // A name that is not in the list, such as that of a deleted bar, selects "Default".
    std::string name = std::find(m_names.begin(), m_names.end(), wanted) != m_names.end() ? wanted : "Default";
    // The set already shown is not loaded again, but its name is still recorded for the session
    // that is active now.
    if (name != m_name || !m_buttons) {
        ProfileUserButtonMap* bar = nullptr;
        VProfileStore store(nullptr);
        if (store.GetRootKey())
            SessionDatabase(*store.GetRootKey()).LoadButtonBar(name.c_str(), bar);
        // When the store has no root key or the bar is not loaded, a new map takes its place, so
        // RebuildButtons has a non-null m_buttons to read.
        m_buttons = bar ? bar : new ProfileUserButtonMap(nullptr, name.c_str());
        m_name = name;
        RebuildButtons();
    }
    RecordForActiveSession();
    // The combo follows a choice made elsewhere; the blocker keeps this from calling SelectBar a
    // second time.
    QSignalBlocker quiet(m_combo);
    m_combo->setCurrentText(QString::fromStdString(m_name));
}

void UserDefinedButtonBar::RecordForActiveSession()
{
    TermSession* session = m_frame ? m_frame->GetActiveSession() : nullptr;
    SessionConfig* config = session ? session->GetConfigPtr() : nullptr;
    if (!config)
        return;
    TerminalConfig& terminal = config->GetTerminalConfig();
    GlobalConfig* global = GetGlobalConfig();
    // A session set to "<use current>" keeps that setting.
    bool useCurrent = strcasecmp(terminal.m_userButtonBarName.GetValue().GetString(), TerminalConfig::kUseCurrentBar) == 0;
    // The choice is marked permanent only when options are saved automatically and the session
    // does not follow the current bar.
    bool permanent = global && global->GetFlag("Auto Save Options") && !useCurrent;
    terminal.SetButtonBarName(m_name.c_str(), permanent);
}

void UserDefinedButtonBar::ApplySessionBar(const std::string& setting)
{
    // Such a session keeps the bar on show, whichever it is, and just has its name recorded. The
    // comparison ignores case.
    if (strcasecmp(setting.c_str(), TerminalConfig::kUseCurrentBar) == 0) {
        RecordForActiveSession();
        return;
    }
    SelectBar(setting);
}

void UserDefinedButtonBar::RebuildButtons()
{
    // Deleting an old action also ends its connection, so an index from the previous set can no
    // longer be emitted by it.
    for (QAction* action : m_actions) {
        // The old button may outlive this call; its name goes to the new one.
        if (QWidget* widget = widgetForAction(action))
            widget->setObjectName(QString());
        removeAction(action);
        delete action;
    }
    m_actions.clear();
    for (int i = 0; i < m_buttons->GetButtonCount(); ++i) {
        const ProfileUserButtonMap::Item& button = m_buttons->GetButton(i);
        QString label = Utf8ToQString(button.text2);
        // replace() changes `label` itself, doubling each "&" so that the button shows it rather
        // than taking it as a shortcut mark.
        auto* action = new QAction(label.replace("&", "&&"), this);
        QString description = Description(button);
        action->setStatusTip(description);
        // Escapes written out as a backslash and a letter become line breaks. The "\r\n" pair goes
        // first, since replacing its halves one by one would give two breaks. The status tip keeps
        // them as written.
        action->setToolTip(description.isEmpty() ? Utf8ToQString(button.text2)
                                                 : QString(description).replace("\\r\\n", "\n").replace("\\r", "\n").replace("\\n", "\n"));
        action->setIcon(ButtonColourIcon(button.colour));
        addAction(action);
        if (QWidget* widget = widgetForAction(action)) {
            widget->setObjectName(QString("pbtnUserButton%1").arg(i));
            widget->installEventFilter(this);
        }
        connect(action, &QAction::triggered, this, [this, i] { emit Triggered(i); });
        m_actions.push_back(action);
    }
}

// The filter sees the release before the button does, so the modifiers are stored by the time the
// click triggers its action.
bool UserDefinedButtonBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        m_clickModifiers = static_cast<QMouseEvent*>(event)->modifiers();
    return QToolBar::eventFilter(watched, event);
}

void UserDefinedButtonBar::OnTriggered(int index)
{
    if (!m_buttons || index < 0 || index >= m_buttons->GetButtonCount() || !m_frame)
        return;
    // Item and frame are held in locals, so the command does not depend on m_buttons or m_frame
    // while it runs.
    ProfileUserButtonMap::Item button = m_buttons->GetButton(index);
    // Shift counts if it is down now or was down at the mouse release. The stored modifiers are
    // then cleared, so that a later trigger without the mouse does not inherit them.
    bool shift = (QApplication::keyboardModifiers() | m_clickModifiers) & Qt::ShiftModifier;
    m_clickModifiers = Qt::NoModifier;
    std::vector<TermSession*> sessions;
    // The groups are joined into one list, group after group, each in its own order.
    for (const std::vector<TermSession*>& group : m_frame->GetLifecycle()->GetSessionGroups())
        sessions.insert(sessions.end(), group.begin(), group.end());
    MainFrameWindow* frame = m_frame;
    RunButtonCommand(
        button, sessions, frame->GetActiveSession(), shift,
        [frame](int32_t code, TermSession* target) { return frame->GetCommands()->DoMenuFunction(code, target); },
        [frame] { return frame->GetScripts()->OpenScriptTab(); });
}

UserDefinedButtonBar* InstallButtonBar(MainFrameWindow* frame)
{
    auto* bar = new UserDefinedButtonBar("Default", frame);
    frame->addToolBar(Qt::BottomToolBarArea, bar);
    bool shown = IsWindowBarShown(frame, WindowBar::kButtonBar);
    bar->setVisible(shown);
    if (QAction* toggle = frame->GetMenuBar()->Action("actionViewButtonBar")) {
        // Set before the connection is made, so that bringing the menu entry in line with the bar
        // does not store the setting again.
        toggle->setChecked(shown);
        QObject::connect(toggle, &QAction::toggled, bar, [frame, bar](bool on) {
            bar->setVisible(on);
            StoreWindowBarShown(frame, WindowBar::kButtonBar, on);
        });
    }
    return bar;
}

}  // namespace Halyard
