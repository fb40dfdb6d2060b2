// Every action of the main window reaches something: the menu bar's, the
// toolbar-only ones, the window's own and those of its pop-up menus. An
// action whose handler went missing is named here, never skipped silently.
#include <gtest/gtest.h>

#include <QActionGroup>
#include <QMenu>

#include <set>
#include <string>
#include <vector>

#include "halyard/mainframe/child_frames.h"
#include "tests/halyard/mainframe/window_bed.h"

namespace {

// The toolkit tells others whether a signal is connected only by breaking
// its connections, and the menus, buttons and groups showing an action are
// connected to it themselves: they let go of it first. The window is not
// used after the check.
bool Reaches(QAction* action)
{
    // A menu's own entry opens it; a drop-down button's action runs too.
    if (action->menu() && action->menu()->menuAction() == action)
        return true;
    for (QWidget* widget : action->associatedWidgets())
        widget->removeAction(action);
    if (action->actionGroup())
        action->actionGroup()->removeAction(action);
    bool triggered = QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
    bool toggled = QObject::disconnect(action, &QAction::toggled, nullptr, nullptr);
    return triggered || toggled;
}

// Placeholders that only mark a place in their menu.
const std::set<std::string> kMarkers = {
    "actionWindowList",           // where the window list goes
    "actionFileRecentSession",    // where the recent sessions go
    "actionScriptRecentScript",   // where the recent scripts go
};

TEST(MainFrameActions, EveryActionOfTheWindowAndItsMenusReachesAHandler)
{
    WindowBed bed;
    ASSERT_TRUE(bed.Open("one"));
    ASSERT_TRUE(bed.Open("two"));
    std::vector<std::string> dead;
    std::set<QAction*> seen;
    auto check = [&](QAction* action, const std::string& where) {
        if (!action || action->isSeparator() || !seen.insert(action).second)
            return;
        std::string name = action->objectName().toStdString();
        if (kMarkers.count(name))
            return;
        if (!Reaches(action))
            dead.push_back(where + ": " + (name.empty() ? action->text().toStdString() : name));
    };
    for (const auto& entry : bed.window->GetMenuBar()->Actions())
        check(entry.second, "menu bar");
    for (QAction* action : bed.window->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        check(action, "window");
    std::vector<QMenu*> menus = {bed.window->GetViewContextMenu(), bed.window->GetDropMenu(),
                                 bed.window->GetCommandWindowMenu(), bed.window->GetTabMenu()->Menu()};
    for (QMenu* menu : menus)
        for (QAction* action : menu->actions())
            check(action, menu->objectName().toStdString());
    EXPECT_GT(seen.size(), 100u);
    EXPECT_TRUE(dead.empty()) << [&] {
        std::string list;
        for (const std::string& name : dead)
            list += "  " + name + "\n";
        return "actions that reach nothing:\n" + list;
    }();
}

}  // namespace
