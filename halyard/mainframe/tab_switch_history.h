// The order in which a window's tabs were last active, for switching with
// "Enable Tab Switching History" on: the next-tab function walks that order
// instead of the tab bar's while a switch lasts, so Ctrl+Tab held down
// with Tab pressed once returns to the tab used before. A switch started by
// a key stays open until the key is let go; one from a button or the menu
// ends at once. Activations during a switch leave the order alone.
//
//   InstallTabSwitchHistory(window);
//   TabSwitchHistoryOf(window)->SwitchTabs(90, 17);   // Ctrl held: stays open
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QMdiSubWindow;

namespace Halyard {

class MainFrameWindow;

class TabSwitchHistory : public QObject {
    Q_OBJECT
public:
    explicit TabSwitchHistory(MainFrameWindow* window);

    // A sub-window became active: it is the current one and, unless a
    // switch is going on, the most recent.
    void OnActivated(QMdiSubWindow* frame);
    // One step on in the order (with the option off: the tab bar's next
    // or previous tab).
    void NextTab();
    void PreviousTab();
    // The switch is over: the tab it reached becomes the most recent.
    void EndTabSwitching();

    // The next (90) or previous (91) tab function with the option on; `key`
    // is the key held (16 Shift, 17 Control, 18 Alt, else its code; 0
    // without a key: the switch ends at once). False for another code or
    // with the option off.
    bool SwitchTabs(int code, int key);
    bool IsTabSwitching() const { return m_switching; }
    int GetTabSwitchKey() const { return m_switchKey; }
    // Most recent first; tabs closed since are gone.
    std::vector<QMdiSubWindow*> GetOrder() const;

private:
    void Step(bool forward);
    void MoveToFront(QMdiSubWindow* frame);
    void Forget(QObject* frame);
    void Activate(size_t index);

    MainFrameWindow* m_window;
    std::vector<QPointer<QMdiSubWindow>> m_order;
    QPointer<QMdiSubWindow> m_current;
    std::unique_ptr<size_t> m_cursor;
    bool m_switching = false;
    int m_switchKey = 0;
};

// Made once per window, a child of it; fed by the central area's activations.
TabSwitchHistory* InstallTabSwitchHistory(MainFrameWindow* window);
TabSwitchHistory* TabSwitchHistoryOf(MainFrameWindow* window);

}  // namespace Halyard
