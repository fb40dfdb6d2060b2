// The main window's menus and actions as tables: per action its object name,
// text, tips, shortcut, icons, check mark and what it is connected to. The
// window builds its menu bar from them once; the toolbar layouts name the
// same actions.
#pragma once

#include <vector>

class IMainFrameCommands;
class MainFrame;

// What an action is connected to at construction.
enum ActionConnection {
    kConnectApp,     // an application command
    kConnectFrame,   // a slot of the main window
    kConnectBound,   // bound to the active child window at each refresh
    kConnectNone,    // a placeholder
};

using AppCommand = void (IMainFrameCommands::*)();
using FrameCommand = void (MainFrame::*)();

struct ActionSpec {
    const char* name;     // object name; null for a separator
    const char* text;
    const char* statusTip;
    const char* toolTip;
    // A key sequence in portable text, "std:Cut", "std:Copy", "std:Paste",
    // "std:SelectAll", "cmd:N" (the session manager's command N) or null.
    const char* shortcut;
    // Resource file names, comma-separated; the first makes the icon.
    const char* icons;
    bool checkable;
    ActionConnection connection;
    AppCommand command;   // kConnectApp
    FrameCommand slot;    // kConnectFrame
    const char* iconText = nullptr;
};

struct MenuSpec {
    const char* name;    // object name of the menu
    const char* title;
    const char* parent;  // the menu it sits in; null: the menu bar; "" none
    // A row named "menu:NAME" places that submenu; a row without name is a
    // separator.
    std::vector<ActionSpec> actions;
};

// The menus in menu-bar order, submenus after their parents; "&Go To" is
// kept apart from the menu bar.
const std::vector<MenuSpec>& MainFrameMenus();
// Actions in no menu (CD Up).
const std::vector<ActionSpec>& MainFrameLooseActions();

// Toolbar layouts: object names in order, "|" a separator, "@connect",
// "@sync", "@tools" the drop-down buttons, "@halyard" the launcher,
// "@spacer", "@bar" the connect bar, "@manager" the session-manager or
// connect action.
std::vector<const char*> ToolbarLayout(bool classic, bool halyard);
