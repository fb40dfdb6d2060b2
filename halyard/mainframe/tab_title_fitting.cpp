/*
 * Computes one width limit for all titles of a bar and cuts those that exceed it. FitTabTitles
 * measures the full titles and the room left for text, CommonTitleWidth derives the limit, and the
 * shortened texts are then written to the tabs.
 */
#include "halyard/mainframe/tab_title_fitting.h"

#include <QFontMetrics>
#include <QTabBar>

#include <algorithm>
#include <climits>
#include <numeric>

#include "halyard/mainframe/tab_names.h"

namespace Halyard {

int CommonTitleWidth(std::vector<int> widths, int remaining, int minWidth)
{
    int n = int(widths.size());
    if (n == 0)
        return std::max(remaining, minWidth);
    std::sort(widths.begin(), widths.end());
    // Try leaving the k + 1 narrowest whole, from the most down.
    for (int k = n - 2; k >= 0; --k) {
        // Widths 30, 50, 200 and 220 with 300 left and a minimum of 40: keeping three whole leaves
        // 20 for the last, too little; keeping two leaves 220 for two, so the limit is 110.
        int narrow = std::accumulate(widths.begin(), widths.begin() + k + 1, 0);
        int candidate = (remaining - narrow) / (n - k - 1);
        if (candidate >= minWidth && candidate >= widths[size_t(k)])
            return candidate;
    }
    return std::max(remaining / n, minWidth);
}

bool FitTabTitles(QTabBar* bar, const std::vector<QString>& titles, int minWidth)
{
    int count = bar ? std::min(bar->count(), int(titles.size())) : 0;
    if (count == 0)
        return false;
    QFontMetrics metrics(bar->font());
    std::vector<int> widths;
    int remaining = bar->width();
    for (int i = 0; i < count; ++i) {
        widths.push_back(metrics.horizontalAdvance(ElideTitle(titles[size_t(i)], INT_MAX, metrics)));
        // What the tab needs beside its text: margins, icon, close button.
        QString shown = bar->tabText(i);
        // Tab texts are stored with doubled "&" but drawn with one, so they are measured in the
        // drawn form.
        shown.replace("&&", "&");
        remaining -= bar->tabRect(i).width() - metrics.horizontalAdvance(shown);
    }
    int widest = CommonTitleWidth(widths, remaining, minWidth);
    for (int i = 0; i < count; ++i) {
        QString text = LiteralMnemonics(ElideTitle(titles[size_t(i)], widest, metrics));
        // Unchanged texts are not set again, which spares the bar a new layout.
        if (bar->tabText(i) != text)
            bar->setTabText(i, text);
    }
    return widest * count <= remaining;
}

}  // namespace Halyard
