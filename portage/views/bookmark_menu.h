// The "Open Bookmark" submenu of a window: one action per bookmark, or one
// disabled "<empty>" entry. The explorer window fills the main window's
// submenu with it, the file list its folder-background menu.
#pragma once

#include <functional>

#include "foundation/text/string_array.h"

class QMenu;

// `open` gets the chosen bookmark's index, which is also each action's data.
void FillBookmarkMenu(QMenu* menu, const VStringArray& bookmarks, std::function<void(int)> open);
