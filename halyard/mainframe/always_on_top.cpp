/*
 * Keeps the window's stay-on-top flag and its checkable menu entry in step. A toggle by the user
 * is stored in m_choice and from then on outranks what sessions ask for; both routes end in Set().
 */
#include "halyard/mainframe/always_on_top.h"

#include <QAction>
#include <QSignalBlocker>

#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"

namespace Halyard {

namespace {

const char kAction[] = "actionAlwaysOnTop";

}  // namespace

void WindowAlwaysOnTop::Wire()
{
    QAction* action = m_window->GetMenuBar()->Action(kAction);
    if (!action)
        return;
    action->setCheckable(true);
    QObject::connect(action, &QAction::toggled, m_window, [this](bool on) {
        m_choice = on ? 1 : 0;
        Set(on);
    });
}

void WindowAlwaysOnTop::Apply(bool wish)
{
    bool on = m_choice == 1;
    // With no choice made, one asking tab is enough, even when wish is false.
    if (m_choice < 0) {
        on = wish;
        for (TermViewTab* tab : m_window->GetTabs())
            if (SessionConfig* config = tab->GetView()->GetSession()->GetConfigPtr())
                on = on || config->GetTerminalConfig().m_alwaysOnTop;
    }
    Set(on);
}

void WindowAlwaysOnTop::Set(bool on)
{
    if (QAction* action = m_window->GetMenuBar()->Action(kAction)) {
        // Without the blocker, setChecked() would emit toggled and Wire()'s handler would record a
        // session's wish as the user's choice.
        QSignalBlocker quiet(action);
        action->setChecked(on);
    }
    if (m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    bool shown = m_window->isVisible();
    // A new flag hides a shown window.
    m_window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown)
        m_window->show();
}

}  // namespace Halyard
