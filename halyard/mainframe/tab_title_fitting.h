// Tab titles fitted into their bar: narrow titles keep their width and the
// wide ones share the rest equally, never below "Min Tab Width".
#pragma once

#include <QString>

#include <vector>

class QTabBar;

namespace Halyard {

// The widest a title may be, from every title's width, the width left
// for the titles and the least a title gets.
int CommonTitleWidth(std::vector<int> widths, int remaining, int minWidth);

// Sets each tab's text to its title (one per tab, in tab order) cut to
// the common width; true when every tab fits the bar at that width.
bool FitTabTitles(QTabBar* bar, const std::vector<QString>& titles, int minWidth);

}  // namespace Halyard
