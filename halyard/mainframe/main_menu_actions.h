// The terminal main window's menu actions as a table: per action its object
// name, message codes of its texts, icon files, flags and the key-map
// function that triggers it. The menu bar builds every menu from it once,
// in the menu-tree order below; what each action runs is wired in code.
#pragma once

#include <cstdint>
#include <vector>

namespace Halyard {

enum MenuActionFlag : uint32_t {
    kCheckable = 1,
    kChecked = 2,
    kHidden = 4,
};

// A status tip that is set, but empty.
constexpr uint32_t kEmptyTip = 1;

struct MenuActionSpec {
    const char* name;
    uint32_t text;        // message code; 0: not from the message table
    uint32_t statusTip;   // 0 none, kEmptyTip an empty one
    const char* icons;    // comma-separated files under ":/HlyQt/Resources/"
    uint32_t iconText;
    uint32_t toolTip;
    uint32_t flags;
    const char* function; // the key-map menu function that triggers it
    const char* keys;     // the key-map function whose keys it is bound to
};

// Every action of the menu bar, the toolbar-only ones last.
const std::vector<MenuActionSpec>& MenuActions();
const MenuActionSpec* FindMenuAction(const char* name);

struct MenuTreeSpec {
    const char* name;    // "menuFile"...
    uint32_t title;
    // Action names in order; "-" a separator, "menu:NAME" a submenu,
    // "+NAME" an action owned by the menu but not shown in it.
    std::vector<const char*> items;
};

// The nine menus in menu-bar order, the Print submenu last.
const std::vector<MenuTreeSpec>& MenuTree();
// Actions owned by the menu bar and in no menu.
const std::vector<const char*>& MenuBarOnlyActions();

}  // namespace Halyard
