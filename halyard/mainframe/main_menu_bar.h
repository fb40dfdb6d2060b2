// The menu bar of a terminal main window: the nine menus, the Print
// submenu and the toolbar-only actions, built once from the action table.
//
//   auto* bar = new MainMenuBar(window, scriptingDisabled);
//   bar->Action("actionFileConnect")->trigger();
#pragma once

#include <QMenuBar>

#include <cstdint>
#include <map>
#include <string>

class QAction;
class QIcon;
class QActionGroup;
class QMenu;
class QWidgetAction;

namespace Halyard {

struct MenuActionSpec;

// A table text in its one-line form; empty for code 0.
QString MenuText(uint32_t code);
// The icon of comma-separated resource files, the first making it, the others added sizes.
QIcon MenuIcon(const char* files);

class MainMenuBar : public QMenuBar {
    Q_OBJECT
public:
    // Without scripting the Script menu is left out of the bar.
    MainMenuBar(QWidget* parent, bool scriptingDisabled);
    ~MainMenuBar() override;

    // Null for a name the bar does not hold.
    QAction* Action(const std::string& name) const;
    QMenu* Menu(const std::string& name) const;
    QActionGroup* ArrangementGroup() const { return m_arrangement; }
    QWidgetAction* QuickConnectAction() const { return m_quickConnect; }
    const std::map<std::string, QAction*>& Actions() const { return m_actions; }

private:
    QAction* Create(const MenuActionSpec& spec, QObject* owner, QMenu* menu);
    void BuildMenus(bool scriptingDisabled);
    void BuildToolbarActions();

    std::map<std::string, QAction*> m_actions;
    std::map<std::string, QMenu*> m_menus;
    QActionGroup* m_arrangement = nullptr;
    QWidgetAction* m_quickConnect = nullptr;
};

// The key sequences the key tables bind to a key-map function by name.
QList<QKeySequence> KeysOfFunction(const char* function);

}  // namespace Halyard
