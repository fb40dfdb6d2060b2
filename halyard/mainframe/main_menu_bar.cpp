/*
 * Fills the menu bar from the action and menu tables in two passes that the constructor runs in a
 * fixed order. BuildMenus walks the menu tree and makes the menus with their actions;
 * BuildToolbarActions then adds the actions that sit in no menu and copies texts and tips from
 * those the first pass made. Table actions go through Create, which enters them by object name in
 * m_actions, and menus go into m_menus. Action and Menu afterwards only look names up, so a
 * pointer found there is the one the bar built.
 */
#include "halyard/mainframe/main_menu_bar.h"

#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QWidgetAction>

#include "config/keys/keymap_functions.h"
#include "foundation/reports/report_message.h"
#include "halyard/mainframe/main_menu_actions.h"
#include "widgets/widgets/line_edit.h"
#include "widgets/widgets/toolbar_pictures.h"
#include "options/helpers/command_shortcuts.h"

namespace Halyard {

QIcon MenuIcon(const char* files)
{
    return ActionPicture(QStringLiteral(":/HlyQt/Resources/"), files, QApplication::style());
}

QString MenuText(uint32_t code)
{
    if (code == 0)
        return QString();
    // The table ends every text with a line end.
    return QString::fromUtf8(MakeReportMessage(code).GetOneLineTextTrimmed());
}

QList<QKeySequence> KeysOfFunction(const char* function)
{
    // A name without a positive code gives an empty list. Without the test a code of -1 would turn
    // into 4294967295 in the cast and be looked up as a command.
    int code = MenuCommandFromName(function);
    if (code <= 0)
        return {};
    return GetShortcutForCommand(uint32_t(code), 0);
}

MainMenuBar::MainMenuBar(QWidget* parent, bool scriptingDisabled) : QMenuBar(parent)
{
    setObjectName("MainMenuBar");
    BuildMenus(scriptingDisabled);
    BuildToolbarActions();
}

MainMenuBar::~MainMenuBar() = default;

QAction* MainMenuBar::Action(const std::string& name) const
{
    auto it = m_actions.find(name);
    return it == m_actions.end() ? nullptr : it->second;
}

QMenu* MainMenuBar::Menu(const std::string& name) const
{
    auto it = m_menus.find(name);
    return it == m_menus.end() ? nullptr : it->second;
}

// With a menu, QMenu::addAction makes the action, shows it at the menu's end and makes the menu
// its parent; `owner` then plays no part. Without one, the action is a plain child of `owner` and
// appears nowhere until something adds it.
QAction* MainMenuBar::Create(const MenuActionSpec& spec, QObject* owner, QMenu* menu)
{
    QString text = MenuText(spec.text);
    QAction* action;
    // Only the first character is tested, so a spec without icons needs an empty string here, not
    // null.
    if (menu)
        action = spec.icons[0] ? menu->addAction(MenuIcon(spec.icons), text) : menu->addAction(text);
    else
        action = new QAction(MenuIcon(spec.icons), text, owner);
    action->setObjectName(spec.name);
    // Code 0 skips the setter on purpose: Qt then derives the icon text and tool tip from the
    // action's text, while setting an empty one is a different request.
    if (spec.iconText)
        action->setIconText(MenuText(spec.iconText));
    if (spec.toolTip)
        action->setToolTip(MenuText(spec.toolTip));
    if (spec.statusTip == kEmptyTip)
        action->setStatusTip(QString());
    else if (spec.statusTip)
        action->setStatusTip(MenuText(spec.statusTip));
    if (spec.flags & kCheckable)
        action->setCheckable(true);
    // Assignment, not insertion: a second action of the same name takes over the map entry, while
    // the first lives on under its parent.
    m_actions[spec.name] = action;
    return action;
}

void MainMenuBar::BuildMenus(bool scriptingDisabled)
{
    for (const MenuTreeSpec& tree : MenuTree()) {
        QMenu* menu;
        if (std::string(tree.name) == "menuPrint")
            continue;   // made where the File menu names it
        menu = addMenu(MenuText(tree.title));
        menu->setObjectName(tree.name);
        m_menus[tree.name] = menu;
        // Only the Window menu has an arrangement group. It is exclusive, so checking one
        // arrangement unchecks the others.
        bool window = std::string(tree.name) == "menuWindow";
        if (window) {
            m_arrangement = new QActionGroup(menu);
            m_arrangement->setObjectName("actionGroupWindowArrangement");
            m_arrangement->setExclusive(true);
        }
        for (const char* item : tree.items) {
            std::string name = item;
            if (name == "-") {
                menu->addSeparator();
            } else if (name.rfind("menu:", 0) == 0) {
                // The name after "menu:" is not read. The submenu is the last entry of the tree,
                // so Print has to stay last there.
                const MenuTreeSpec& print = MenuTree().back();
                // The menu-less twins come first, each before its submenu one.
                for (const char* twin : {"actionPrintAuto", "actionPrintScreen", "actionPrintSelection"})
                    Create(*FindMenuAction(twin), this, nullptr);
                QMenu* sub = menu->addMenu(MenuText(print.title));
                sub->setObjectName(print.name);
                m_menus[print.name] = sub;
                for (const char* entry : print.items)
                    Create(*FindMenuAction(entry), sub, sub);
            } else if (name[0] == '+') {
                // The pointer steps over the "+" to the bare name. Every name in the tree must be
                // in the action table, as the result is dereferenced at once.
                Create(*FindMenuAction(item + 1), menu, nullptr);
            } else {
                const MenuActionSpec& spec = *FindMenuAction(item);
                QAction* action = Create(spec, menu, menu);
                if (window && m_actions.size() && (spec.flags & kCheckable)) {
                    // Create does not apply kChecked. The initial check is set here, after the
                    // action has joined the group, so that the group knows which one is on.
                    m_arrangement->addAction(action);
                    action->setChecked(spec.flags & kChecked);
                }
                if (spec.flags & kHidden)
                    action->setVisible(false);
            }
        }
        // This takes only the title off the bar. The menu and its actions still exist, so
        // Menu("menuScript") is not null without scripting.
        if (scriptingDisabled && std::string(tree.name) == "menuScript")
            removeAction(menu->menuAction());
    }
}

void MainMenuBar::BuildToolbarActions()
{
    // The getters return the tip Qt derives when none was set, and the copy makes it an explicit
    // one. A later change of the source action's text does not reach the copy.
    auto copyTips = [](QAction* to, QAction* from) {
        to->setStatusTip(from->statusTip());
        to->setToolTip(from->toolTip());
    };
    QAction* group = Create(*FindMenuAction("actionFileConnectGroup"), this, nullptr);
    copyTips(group, Action("actionFileConnect"));
    group->setText(Action("actionFileConnect")->text());
    QAction* print = Create(*FindMenuAction("actionToolbarPrint"), this, nullptr);
    copyTips(print, Action("actionPrintScreen"));
    print->setText(Action("actionPrintScreen")->text());
    QAction* tools = Create(*FindMenuAction("actionToolbarTools"), this, nullptr);
    tools->setText(QCoreApplication::translate("MainMenuBar", "&Tools"));
    copyTips(tools, Action("actionToolsKeymapEditor"));
    Create(*FindMenuAction("actionOpenPortage"), this, nullptr);

    // The quick-connect field: its placeholder names the one key that reaches it.
    QList<QKeySequence> keys = KeysOfFunction("MENU_GOTO_CONNECT_BAR");
    // Exactly one binding is named. With none, or with two, the text stays empty rather than
    // picking one of them.
    QString keyText = keys.size() == 1 ? keys.front().toString(QKeySequence::NativeText) : QString();
    m_quickConnect = new QWidgetAction(this);
    m_quickConnect->setObjectName("actionQuickConnectBar");
    auto* edit = new QuickConnectBarEdit(keyText);
    edit->setObjectName("quickConnectBarEdit");
    // The widget action takes ownership of the edit, which is why it is made without a parent.
    m_quickConnect->setDefaultWidget(edit);
    // Return in the field triggers the action, so a handler needs to connect to the action alone.
    connect(edit, &QLineEdit::returnPressed, m_quickConnect, &QAction::trigger);
    // Entered by hand, since a QWidgetAction cannot come from Create.
    m_actions["actionQuickConnectBar"] = m_quickConnect;

    Create(*FindMenuAction("actionOpenSessionManager"), this, nullptr);
}

}  // namespace Halyard
