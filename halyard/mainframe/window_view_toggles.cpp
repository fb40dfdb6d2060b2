// The View toggles beside the bars': the connect bar's field, the window's
// transparency and the scroll bars (the session's own setting when it has
// one, else the global option), and the Window menu's hidden items.
#include "halyard/mainframe/window_view_toggles.h"

#include "halyard/mainframe/main_frame_window.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QWidgetAction>

#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/session/session_services.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"

namespace Halyard {

namespace {

// A session's scroll bar setting is 0 for hidden, 2 for "follow the global option", and anything
// else for shown.
const int32_t kUseGlobal = 2;
const int kOpaque = 255;

// The fallback counts only when there is no global configuration or it lacks the option; an option
// stored as false stays false.
bool Flag(const char* name, bool fallback)
{
    GlobalConfig* global = GetGlobalConfig();
    return global && global->FindOption(name) ? global->GetFlag(name) : fallback;
}

// A missing option means opaque, and a stored number is brought into 0 to 255, so 300 gives 255
// and -5 gives 0. The division in ApplyWindowTransparency() therefore stays between 0.0 and 1.0.
int Alpha(const char* name)
{
    GlobalConfig* global = GetGlobalConfig();
    int value = global && global->FindOption(name) ? int(global->GetNumber(name)) : kOpaque;
    return value < 0 ? 0 : value > kOpaque ? kOpaque : value;
}

// The window follows its activation with the active or inactive alpha.
class TransparencyFilter : public QObject {
public:
    // The window is the filter's parent and deletes it, so m_window needs no check and nobody has
    // to keep the pointer.
    explicit TransparencyFilter(MainFrameWindow* window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ActivationChange)
            ApplyWindowTransparency(m_window);
        // The event is only watched; returning true would keep the activation change from the
        // window itself.
        return false;
    }

private:
    MainFrameWindow* m_window;
};

}  // namespace

void ApplyWindowTransparency(MainFrameWindow* window)
{
    int active = Alpha("Active Window Alpha Transparency");
    int inactive = Alpha("Inactive Window Alpha Transparency");
    int alpha = kOpaque;
    // With the option off, or both alphas at 255, the window is set back to full opacity, which
    // also undoes an earlier setting. With active 255 and inactive 128, a window that loses
    // activation goes from 1.0 to about 0.5.
    if (Flag("Alpha Transparency", false) && (active != kOpaque || inactive != kOpaque))
        alpha = window->isActiveWindow() ? active : inactive;
    window->setWindowOpacity(alpha / double(kOpaque));
}

void InstallViewToggles(MainFrameWindow* window)
{
    new TransparencyFilter(window);
    // The filter acts on the next activation change only, so the first opacity is set here.
    ApplyWindowTransparency(window);
    MainMenuBar* bar = window->GetMenuBar();
    bool connectBar = Flag("Show Connect Bar", true);
    bar->QuickConnectAction()->setVisible(connectBar);
    bar->Action("actionViewConnectBar")->setChecked(connectBar);
    bar->Action("actionViewWindowTransparency")->setChecked(Flag("Alpha Transparency", false));
    bar->Action("actionOptionsAutoSaveOptions")->setChecked(Flag("Auto Save Options", true));
}

// The action's check mark already holds the wanted state, so it is read here and copied to the
// field and the option, not flipped.
void MainFrameWindow::OnViewConnectBar()
{
    bool shown = m_menuBar->Action("actionViewConnectBar")->isChecked();
    m_menuBar->QuickConnectAction()->setVisible(shown);
    GlobalConfig* global = GetGlobalConfig();
    if (global)
        global->SetFlag("Show Connect Bar", shown);
    // The field may have held the focus when it was hidden; the terminal takes it so that typing
    // goes on there.
    if (!shown)
        if (TermView* view = ViewOfActiveTab())
            view->setFocus();
    if (global && global->GetFlag("Save Session Window State"))
        SaveGlobalConfig(true);
}

void MainFrameWindow::OnViewWindowTransparency()
{
    if (GlobalConfig* global = GetGlobalConfig())
        global->SetFlag("Alpha Transparency", m_menuBar->Action("actionViewWindowTransparency")->isChecked());
    // The option is global, so all windows are updated, each choosing its alpha by its own
    // activation.
    for (MainFrameWindow* window : Windows())
        ApplyWindowTransparency(window);
}

// Flips one bar at the level that decides it: the session's own value unless that is 2, else the
// global option. An own value of 1 becomes 0 and the global flag stays; an own value of 2 stays
// and the global flag flips.
void MainFrameWindow::ToggleScrollBar(bool horizontal)
{
    const char* option = horizontal ? "Horizontal Scrollbar" : "Vertical Scrollbar";
    TermSession* session = GetCommandSession();
    SessionConfig* config = session ? session->GetConfigPtr() : nullptr;
    VProfile<int32_t>* own = nullptr;
    // Points at the live setting inside the session's configuration, so SetValue() below changes
    // what SaveSessionConfig() then writes.
    if (config)
        own = horizontal ? &config->GetTerminalConfig().m_horizontalScrollbar
                         : &config->GetTerminalConfig().m_verticalScrollbar;
    GlobalConfig* global = GetGlobalConfig();
    if (own && own->GetValue() != kUseGlobal) {
        // The session's own choice: every tab of that configuration follows it.
        own->SetValue(own->GetValue() ? 0 : 1);
        SaveSessionConfig(*config);
        for (MainFrameWindow* window : Windows())
            window->ApplyScrollBarsToAllTabs();
    } else if (global) {
        global->SetFlag(option, !global->GetFlag(option));
        for (MainFrameWindow* window : Windows())
            window->ApplyScrollBarsToAllTabs();
        // A session's own choice is saved at once, but the global one only when window state is to
        // be kept; otherwise this toggle does not itself save it.
        if (global->GetFlag("Save Session Window State"))
            SaveGlobalConfig(true);
    }
    // Also needed when neither branch ran, as the check mark may have moved with the click
    // although no setting changed.
    RefreshScrollBarChecks();
}

// Resolves each bar in the same order as ToggleScrollBar(): own value first, then the global
// option, then shown when that option is missing. A session with 0 is unchecked even while the
// global flag is on.
void MainFrameWindow::RefreshScrollBarChecks()
{
    TermSession* session = GetActiveSession();
    SessionConfig* config = session ? session->GetConfigPtr() : nullptr;
    auto shown = [config](bool horizontal) {
        const char* option = horizontal ? "Horizontal Scrollbar" : "Vertical Scrollbar";
        if (config) {
            TerminalConfig& terminal = config->GetTerminalConfig();
            int32_t own = horizontal ? terminal.m_horizontalScrollbar.GetValue() : terminal.m_verticalScrollbar.GetValue();
            if (own != kUseGlobal)
                return own != 0;
        }
        return Flag(option, true);
    };
    m_menuBar->Action("actionViewHorizontalScrollBar")->setChecked(shown(true));
    m_menuBar->Action("actionViewVerticalScrollBar")->setChecked(shown(false));
}

void MainFrameWindow::OnViewHorizontalScrollBar() { ToggleScrollBar(true); }
void MainFrameWindow::OnViewVerticalScrollBar() { ToggleScrollBar(false); }

void MainFrameWindow::OnWindowMinimize() { showMinimized(); }

void MainFrameWindow::OnWindowZoom()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void MainFrameWindow::OnWindowBringAllToFront()
{
    // Oldest first, so that this one ends on top.
    for (MainFrameWindow* window : Windows())
        if (window != this) {
            // Raising alone does not bring a minimized window back, so it is restored first.
            if (window->isMinimized())
                window->showNormal();
            window->raise();
        }
    raise();
    activateWindow();
}

}  // namespace Halyard
