/*
 * Keeps one set of window entries and makes it anew from MainFrameWindow::Windows() on each use,
 * so entries follow the windows open at that moment. Build sorts the windows by age and ties each
 * action to its window through a signal mapper, which passes the chosen window to the current one.
 * The keyboard functions rebuild without a menu and then trigger an entry by its index. As the
 * list is shared, each Build first drops the entries of the one before.
 */
#include "halyard/mainframe/main_window_list.h"

#include <QAction>
#include <QMenu>
#include <QSignalMapper>

#include <algorithm>

#include "halyard/mainframe/main_frame_window.h"
#include "widgets/choosers/folder_checks.h"

namespace Halyard {

namespace {

// Codes count from here: 135 gives index 0 and 144 gives index 9.
const int kFirstEntryCode = 135;

}  // namespace

MainWindowList::~MainWindowList() { Clear(); }

void MainWindowList::Clear()
{
    for (const QPointer<QAction>& action : m_actions) {
        // The entries are children of the mapper, and that of the widget given to Build. If the
        // widget has been destroyed, they went with it and their guarded pointers read null.
        if (!action)
            continue;
        if (m_menu)
            m_menu->removeAction(action);
        delete action.data();
    }
    m_actions.clear();
    delete m_mapper.data();
    m_menu = nullptr;
}

void MainWindowList::Build(QWidget* widget, MainFrameWindow* current, QMenu* menu)
{
    Clear();
    m_mapper = new QSignalMapper(widget);
    m_menu = menu;
    QList<MainFrameWindow*> windows = MainFrameWindow::Windows();
    // Windows() is in construction order, so a stable sort keeps the order
    // of windows made in the same second.
    std::stable_sort(windows.begin(), windows.end(), [](MainFrameWindow* a, MainFrameWindow* b) {
        return a->GetCreationTime() < b->GetCreationTime();
    });
    for (MainFrameWindow* window : windows) {
        QString title = QString::fromUtf8(
            EscapeAmpersands(VString(window->windowTitle().toUtf8().constData())).GetString());
        // Owned by the mapper: the entries go with the widget that holds it.
        auto* action = new QAction(title, m_mapper);
        action->setCheckable(true);
        action->setData(QVariant::fromValue(static_cast<QObject*>(window)));
        action->setChecked(window == current);
        // The overload without arguments is chosen; it finds the mapping by the action that sent
        // the signal.
        QObject::connect(action, &QAction::triggered, m_mapper, qOverload<>(&QSignalMapper::map));
        m_mapper->setMapping(action, window);
        m_actions.append(action);
        if (menu)
            menu->addAction(action);
    }
    if (current)
        QObject::connect(m_mapper, &QSignalMapper::mappedWidget, current, &MainFrameWindow::OnWindowMenuList);
}

QList<QAction*> MainWindowList::Actions() const
{
    // Entries already destroyed are left out, so an index counts live ones only.
    QList<QAction*> actions;
    for (const QPointer<QAction>& action : m_actions)
        if (action)
            actions.append(action);
    return actions;
}

void MainWindowList::Trigger(int index)
{
    QList<QAction*> actions = Actions();
    if (index >= 0 && index < actions.size() && actions[index]->isEnabled())
        actions[index]->trigger();
}

void MainWindowList::ActivateEntry(int code, MainFrameWindow* current)
{
    Build(current, current, nullptr);
    Trigger(code - kFirstEntryCode);
}

void MainWindowList::ActivateNext(int step, MainFrameWindow* current)
{
    Build(current, current, nullptr);
    QList<QAction*> actions = Actions();
    if (actions.isEmpty())
        return;
    int index = actions.size();
    for (int i = 0; i < actions.size(); ++i)
        if (actions[i]->data().value<QObject*>() == current)
            index = i;
    // With three windows, +1 from index 2 gives 3 % 3 = 0, and -1 from index 0 is negative and
    // gives 2. The negative case needs its own branch because % would keep the sign.
    int target = index + step < 0 ? actions.size() - 1 : (index + step) % actions.size();
    Trigger(target);
}

MainWindowList& TheMainWindowList()
{
    static MainWindowList list;
    return list;
}

}  // namespace Halyard
