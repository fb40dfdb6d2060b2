/*
 * Decides whether a tabbed window may be resized and brings its size limits, maximize button and
 * full-screen action into line. UpdateArrangementUi first stores the active session's setting in
 * the window and then asks IsResizeLocked, which falls back on that stored value when no session
 * is active.
 */
#include "halyard/mainframe/resize_lock.h"

#include <QAction>

#include "config/model/session_config.h"
#include "config/model/terminal_config.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/main_menu_bar.h"
#include "halyard/mainframe/session_opening.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"

namespace Halyard {

namespace {

// Qt's own upper bound for a widget's size, which amounts to no limit.
const int kLargest = 16777215;

}  // namespace

bool IsResizeLocked(MainFrameWindow* window)
{
    if (!window->IsTabbedArrangement())
        return false;
    // The tabs of a tabbed window share one geometry: the active session's
    // configuration speaks for them, and after the last one closed the
    // window stays as that configuration left it.
    TermSession* session = window->GetActiveSession();
    SessionConfig* config = session ? session->GetConfigPtr() : nullptr;
    int value = config ? int(config->GetTerminalConfig().m_disableResize) : window->GetGroupDisableResize();
    // 0 and 1 are explicit answers; any other value leaves the decision to the global option.
    if (value == 0 || value == 1)
        return value == 1;
    return GlobalOptionOn("Disable Resize", false);
}

void UpdateArrangementUi(MainFrameWindow* window, bool relayoutViews)
{
    if (relayoutViews && !window->IsTabbedArrangement())
        for (TermViewTab* tab : window->GetTabs()) {
            tab->GetView()->updateGeometry();
            tab->updateGeometry();
        }
    TermSession* session = window->GetActiveSession();
    if (SessionConfig* config = session ? session->GetConfigPtr() : nullptr)
        window->SetGroupDisableResize(int(config->GetTerminalConfig().m_disableResize));
    bool locked = IsResizeLocked(window);
    if (QAction* fullScreen = window->GetMenuBar()->Action("actionViewFullScreen"))
        fullScreen->setEnabled(!locked && window->IsTabbedArrangement());
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowMaximizeButtonHint, !locked);
    if (locked) {
        // A fixed size sets the minimum and the maximum alike, so unlocking has to reset both.
        window->setFixedSize(window->size());
    } else {
        window->setMinimumSize(0, 0);
        window->setMaximumSize(kLargest, kLargest);
    }
    // Changing window flags hides the window, so unchanged flags end the work here and spare it a
    // needless flicker.
    if (flags == window->windowFlags())
        return;
    // Read before the flags change, as afterwards the window is hidden in either case.
    bool shown = window->isVisible();
    window->setWindowFlags(flags);
    if (shown)
        window->show();
}

}  // namespace Halyard
