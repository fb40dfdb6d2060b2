/*
 * Runs numbered tab and window functions on a main window. ExecuteTabFunction finds the target
 * frame and points the tab menu at it, then either switches tabs itself or triggers the matching
 * menu action, so that the menu's enabled state decides what may run. Cloning and moving into a
 * new window share one helper, which makes the window first and closes it again when the session
 * cannot be placed there. Window codes go to the list of main windows.
 */
#include "halyard/mainframe/tab_functions.h"

#include <QAction>
#include <QMdiSubWindow>

#include <functional>

#include "foundation/reports/report_message.h"
#include "halyard/mainframe/child_frames.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/main_window_list.h"
#include "halyard/mainframe/tab_switch_history.h"
#include "halyard/session/term_session_qt.h"
#include "halyard/view/term_view.h"
#include "halyard/view/term_view_tab.h"
#include "widgets/mdi/client_area.h"
#include "widgets/mdi/mdi_area.h"

namespace Halyard {

namespace {

const int kFirstTabCode = 96;
const int kLastTabCode = 105;
const int kNextWindowCode = 133;
const int kPreviousWindowCode = 134;
const int kFirstWindowCode = 135;
const int kLastWindowCode = 144;

// The tab-menu entry a code runs; -1 for codes that are no entry.
int EntryOfCode(int code)
{
    switch (code) {
    case 83: return TabMenu::kClone;
    case 84: return TabMenu::kCloneInNewWindow;
    case 85: return TabMenu::kSendToNewWindow;
    case 88: return TabMenu::kSftp;
    case 89: return TabMenu::kLock;
    case 92: return TabMenu::kClose;
    case 93: return TabMenu::kCloseAll;
    case 94: return TabMenu::kCloseAllDisconnected;
    case 95: return TabMenu::kRename;
    default: return -1;
    }
}

QMdiSubWindow* FrameOf(MainFrameWindow* window, TermSession* session)
{
    for (QMdiSubWindow* frame : TabFunctionFrames(window)) {
        TermView* view = ViewOfFrame(frame);
        if (view && view->GetSession() == session)
            return frame;
    }
    return nullptr;
}

// A new window beside `window` (or with its corner at `at`) for the tab
// `place` puts there; it goes again when that fails.
bool IntoNewWindow(MainFrameWindow* window,
                   const std::function<bool(MainFrameWindow*, VReportMessageParams&)>& place,
                   const QPoint* at = nullptr)
{
    MainFrameWindow* other = window->MakeWindowBeside();
    if (at)
        other->MoveKeepingOnScreen(*at);
    VReportMessageParams report;
    if (place(other, report))
        return true;
    other->close();
    return false;
}

void Activate(MainFrameWindow* window, QMdiSubWindow* frame)
{
    window->GetCentralArea()->ActivateSubWindow(frame);
}

}  // namespace

// When there are groups only the first one counts, so FrameOf does not find a session whose tab is
// in another group.
QList<QMdiSubWindow*> TabFunctionFrames(MainFrameWindow* window)
{
    VMdiClientArea* area = window->GetCentralArea();
    if (!area)
        return {};
    const VArray<VMdiArea*>& groups = area->GetGroups();
    if (groups.GetCount() > 0)
        return groups.GetAt(0)->subWindowList(QMdiArea::CreationOrder);
    return area->AllSubWindows();
}

void ExecuteTabFunction(MainFrameWindow* window, int code, TermSession* session)
{
    VMdiClientArea* area = window->GetCentralArea();
    // Without an active tab nothing runs, even when a session is given. A null session means the
    // active tab.
    QMdiSubWindow* active = area ? area->GetActiveSubWindow() : nullptr;
    if (!active)
        return;
    QMdiSubWindow* target = session ? FrameOf(window, session) : active;
    if (!target)
        return;
    TabMenu* menu = window->GetTabMenu();
    // Comes before the menu's actions are used below, since they act on the tab the menu is aimed
    // at.
    menu->Retarget(target);
    QList<QMdiSubWindow*> frames = TabFunctionFrames(window);
    if (code == 90 || code == 91) {
        // The switch history goes first; tab order is the fallback when there is none or it
        // declines.
        if (TabSwitchHistory* history = TabSwitchHistoryOf(window))
            if (history->SwitchTabs(code, 0))
                return;
        int index = frames.indexOf(active);
        if (index < 0 || frames.size() < 2)
            return;
        // Going back is a step of size - 1, which keeps the remainder from turning negative: with
        // 4 tabs, code 91 at index 0 gives (0 + 3) % 4 = 3, the last tab.
        int step = code == 90 ? 1 : frames.size() - 1;
        Activate(window, frames[(index + step) % frames.size()]);
        return;
    }
    if (code >= kFirstTabCode && code <= kLastTabCode) {
        // Code 98 gives index 2, the third tab. A code past the last tab does nothing.
        int index = code - kFirstTabCode;
        if (index < frames.size())
            Activate(window, frames[index]);
        return;
    }
    int entry = EntryOfCode(code);
    if (entry < 0)
        return;
    // The entry number is also the position in Actions(), so the TabMenu constants and that list
    // must keep the same order.
    QAction* action = menu->Actions()[size_t(entry)];
    if (action->isEnabled())
        action->trigger();
}

bool CloneIntoNewWindow(MainFrameWindow* window, TermSession* session)
{
    // Tested before the helper runs, so an unconnected session does not make a window that would
    // have to close again.
    if (!session || !session->IsConnected())
        return false;
    return IntoNewWindow(window, [session](MainFrameWindow* other, VReportMessageParams& report) {
        return other->CloneSession(session, false, report);
    });
}

bool MoveIntoNewWindow(MainFrameWindow* window, TermSession* session, const QPoint* at)
{
    // The session must have a tab among this window's TabFunctionFrames. A null `at` leaves the
    // new window beside this one.
    if (!session || !FrameOf(window, session))
        return false;
    // TN3270 sessions stay where they are; the window the move would make is not wanted then.
    if (session->Terminal().m_emulation.GetValue().CompareNoCase("TN3270") == 0)
        return false;
    return IntoNewWindow(
        window,
        [window, session](MainFrameWindow* other, VReportMessageParams& report) {
            return window->MoveSessionTo(session, other, report);
        },
        at);
}

void ActivateWindowFunction(MainFrameWindow* current, int code)
{
    // Code 133 steps forward and 134 back. Codes 135 to 144 are passed on unchanged, and other
    // codes do nothing.
    if (code == kNextWindowCode || code == kPreviousWindowCode)
        TheMainWindowList().ActivateNext(code == kNextWindowCode ? 1 : -1, current);
    else if (code >= kFirstWindowCode && code <= kLastWindowCode)
        TheMainWindowList().ActivateEntry(code, current);
}

}  // namespace Halyard
