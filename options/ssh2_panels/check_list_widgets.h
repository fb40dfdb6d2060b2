// The parts the ordered check-list panels and pages build alike.
#pragma once

class QListWidget;
class QToolButton;
class QWidget;

namespace SSH2 {

// A list of fixed height, as the panels show it.
QListWidget* MakeCheckList(QWidget* parent, const char* name, int height);
// A move button with its arrow icon; `text` may be null.
QToolButton* MakeMoveButton(QWidget* parent, const char* name, bool down, const char* text);
// An exact, case-sensitive match of an item's text.
bool ListHasItem(QListWidget* list, const char* text);

}  // namespace SSH2
