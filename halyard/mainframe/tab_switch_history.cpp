/*
 * Keeps a list of sub-windows, most recent first, and a cursor that walks it while a switch lasts.
 * Activations reported by the central area move a frame to the front, except during a switch, when
 * just the current frame is noted. SwitchTabs opens the switch and takes a step; EndTabSwitching
 * closes it and moves the tab reached to the front. With the option off, the steps go to the
 * ordinary tab functions instead.
 */
#include "halyard/mainframe/tab_switch_history.h"

#include <QMdiSubWindow>

#include <algorithm>

#include "config/model/global_config.h"
#include "halyard/mainframe/main_frame_window.h"
#include "halyard/mainframe/tab_functions.h"
#include "widgets/mdi/client_area.h"

namespace Halyard {

namespace {

const int kNextTabCode = 90;
const int kPreviousTabCode = 91;
const int kControlKey = 17;

bool HistoryOn()
{
    GlobalConfig* global = GetGlobalConfig();
    return global && global->GetFlag("Enable Tab Switching History");
}

}  // namespace

TabSwitchHistory::TabSwitchHistory(MainFrameWindow* window) : QObject(window), m_window(window)
{
    setObjectName("TabSwitchHistory");
    m_order.reserve(3);
}

void TabSwitchHistory::OnActivated(QMdiSubWindow* frame)
{
    if (!frame)
        return;
    m_current = frame;
    if (!m_switching)
        MoveToFront(frame);
}

void TabSwitchHistory::MoveToFront(QMdiSubWindow* frame)
{
    if (!m_order.empty() && m_order.front() == frame)
        return;
    // The destroyed signal is connected only when a frame enters the list; a frame already in it
    // is moved and keeps its one connection.
    auto found = std::find(m_order.begin(), m_order.end(), frame);
    if (found != m_order.end())
        m_order.erase(found);
    else
        // A closed tab must not be switched to: it leaves the order.
        connect(frame, &QObject::destroyed, this, &TabSwitchHistory::Forget);
    m_order.insert(m_order.begin(), frame);
}

void TabSwitchHistory::Forget(QObject*)
{
    // QPointers are already cleared when QObject emits destroyed, so the closed frame is found by
    // its null entry and the argument is not needed. Step calls this with null for the same
    // clean-up.
    m_order.erase(std::remove_if(m_order.begin(), m_order.end(), [](const QPointer<QMdiSubWindow>& entry) {
                      return entry.isNull();
                  }),
                  m_order.end());
    if (m_cursor && *m_cursor >= m_order.size())
        *m_cursor = 0;
}

void TabSwitchHistory::Activate(size_t index)
{
    if (VMdiClientArea* area = m_window->GetCentralArea())
        area->ActivateSubWindow(m_order[index]);
}

void TabSwitchHistory::NextTab() { Step(true); }

void TabSwitchHistory::PreviousTab() { Step(false); }

void TabSwitchHistory::Step(bool forward)
{
    if (!HistoryOn()) {
        ExecuteTabFunction(m_window, forward ? kNextTabCode : kPreviousTabCode, nullptr);
        return;
    }
    // Going back alone starts no switch: the caller has set it.
    if (forward)
        m_switching = true;
    // The cursor starts at 0, the most recent tab. With three tabs, steps forward reach 1, 2 and
    // 0, while a first step back reaches 2. Step adds `count` before subtracting because the index
    // is unsigned and would wrap below zero.
    if (!m_cursor)
        m_cursor.reset(new size_t(0));
    Forget(nullptr);
    if (m_order.empty())
        return;
    size_t count = m_order.size();
    *m_cursor = forward ? (*m_cursor + 1) % count : (*m_cursor + count - 1) % count;
    Activate(*m_cursor);
}

// The list was left alone during the switch. If it was A, B, C and the switch ended on C, it now
// becomes C, A, B.
void TabSwitchHistory::EndTabSwitching()
{
    m_switching = false;
    m_switchKey = 0;
    m_cursor.reset();
    // The area reports the activation later; the tab reached is known now.
    if (VMdiClientArea* area = m_window->GetCentralArea())
        if (QMdiSubWindow* reached = area->GetActiveSubWindow())
            m_current = reached;
    if (m_current)
        MoveToFront(m_current);
}

bool TabSwitchHistory::SwitchTabs(int code, int key)
{
    if ((code != kNextTabCode && code != kPreviousTabCode) || !HistoryOn())
        return false;
    // Set before the step: the activation it causes would otherwise reorder the list under the
    // cursor, and the next step would start from the wrong place.
    m_switching = true;
    m_switchKey = key;
    if (code == kNextTabCode)
        NextTab();
    else
        PreviousTab();
    if (key == 0)
        EndTabSwitching();
    return true;
}

std::vector<QMdiSubWindow*> TabSwitchHistory::GetOrder() const
{
    std::vector<QMdiSubWindow*> order;
    for (const QPointer<QMdiSubWindow>& entry : m_order)
        if (entry)
            order.push_back(entry);
    return order;
}

// A direction of zero or below means the previous tab. SwitchTabs returns false when the option is
// off, and the tab bar's order is used then.
void WindowFrame::SwitchTab(int direction)
{
    TabSwitchHistory* history = TabSwitchHistoryOf(window_);
    int code = direction > 0 ? kNextTabCode : kPreviousTabCode;
    // The view saw Ctrl+Tab: the switch lasts while Control is held.
    if (!history || !history->SwitchTabs(code, kControlKey))
        ExecuteTabFunction(window_, code, nullptr);
}

void WindowFrame::EndTabSwitching()
{
    TabSwitchHistory* history = TabSwitchHistoryOf(window_);
    if (history && history->IsTabSwitching())
        history->EndTabSwitching();
}

TabSwitchHistory* InstallTabSwitchHistory(MainFrameWindow* window)
{
    auto* history = new TabSwitchHistory(window);
    if (VMdiClientArea* area = window->GetCentralArea())
        QObject::connect(area, &VMdiClientArea::MDIActivate, history, [history](bool activated, QMdiSubWindow* frame) {
            // Reports of a frame losing activation are ignored, so the current frame stays noted
            // until another becomes active.
            if (activated)
                history->OnActivated(frame);
        });
    return history;
}

TabSwitchHistory* TabSwitchHistoryOf(MainFrameWindow* window)
{
    return window ? window->findChild<TabSwitchHistory*>("TabSwitchHistory", Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace Halyard
