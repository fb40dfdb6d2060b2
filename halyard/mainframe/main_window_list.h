// The list of the process's main windows that the Window menu shows and
// the window functions count: one checkable action per window, oldest
// first, the current window's checked. Choosing an entry asks the current
// window to bring that one to the front.
//
//   MainWindowList& list = TheMainWindowList();
//   list.Build(window, window, windowMenu);   // entries at the menu's end
//   list.ActivateEntry(136, window);          // the second window
#pragma once

#include <QList>
#include <QPointer>

class QAction;
class QMenu;
class QSignalMapper;
class QWidget;

namespace Halyard {

class MainFrameWindow;

class MainWindowList {
public:
    MainWindowList() = default;
    MainWindowList(const MainWindowList&) = delete;
    MainWindowList& operator=(const MainWindowList&) = delete;
    ~MainWindowList();

    // The old entries leave the menu they were added to and go; new ones
    // are made under `widget` (their mapper's parent) and added to `menu`
    // when one is given. A chosen entry reaches `current`'s
    // OnWindowMenuList.
    void Build(QWidget* widget, MainFrameWindow* current, QMenu* menu);
    // The entries of the last build, in their order.
    QList<QAction*> Actions() const;
    // 135-144: the first to the tenth entry, rebuilt without a menu; nothing
    // beyond the list or for a disabled entry.
    void ActivateEntry(int code, MainFrameWindow* current);
    // The entry `step` places after the current window's, wrapping; the
    // last one before the first.
    void ActivateNext(int step, MainFrameWindow* current);
    // Every entry and the mapper go.
    void Clear();

private:
    void Trigger(int index);

    QPointer<QSignalMapper> m_mapper;
    QPointer<QMenu> m_menu;
    QList<QPointer<QAction>> m_actions;
};

// The process's one list (the application's Window menu list).
MainWindowList& TheMainWindowList();

}  // namespace Halyard
