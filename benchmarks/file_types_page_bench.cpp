// Fills the global options' "File Types" page with 5,000 types holding
// 10,000 extensions, offscreen: the time to build the page (fill and sort),
// the time of a search, and how many icons were loaded against the rows
// drawn.
//
//   file_types_page_bench [runs]      (default 10)
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTreeWidget>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "config/model/file_types.h"
#include "options_dialog_bench_setup.h"
#include "widgets/widgets/icon_manager.h"
#include "options/global_options/file_types_page.h"

namespace {

const int kTypes = 5000;

// The names are the numbers below kTypes in scattered order and without repeats, because 7919 is a
// prime that doesn't divide 5000. For i = 1 the name is "Type 2919", for i = 2 "Type 838".
void Fill(VFileTypeManager& types)
{
    for (int i = 0; i < kTypes; ++i) {
        VFileTypeDefinition definition;
        // Not in sorted order, so the sort has work to do.
        definition.SetName(("Type " + std::to_string((i * 7919) % kTypes)).c_str());
        // The extensions follow i, not the number in the name: the type made at i = 977 is "Type
        // 1863" and holds a977 and b977.
        definition.m_extensions.Add(("a" + std::to_string(i)).c_str());
        definition.m_extensions.Add(("b" + std::to_string(i)).c_str());
        VReportMessageParams report;
        types.Add(definition, report);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 10;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("Portage");
    FileClientBenchSetup setup("file-types-page-bench");
    VFileTypeManager types;
    Fill(types);

    std::vector<double> build, search;
    int loaded = 0, drawn = 0;
    for (int run = 0; run < runs; ++run) {
        // The types outlive the runs but the icon manager doesn't, so indexes left by the last run
        // are cleared before a new manager starts.
        for (int i = 0; i < types.GetCount(); ++i)
            types.SetIconIndex(i, -1);
        VIconManager icons(&types);
        bool changed = false;
        QElapsedTimer timer;
        timer.start();
        auto page = std::make_unique<GlobalFileTypesPage>(&types, &icons, &changed);
        // Read before the page is shown, so the figure covers the constructor alone.
        build.push_back(timer.nsecsElapsed() / 1e6);
        page->resize(640, 480);
        page->show();
        QApplication::processEvents();
        auto* list = page->findChild<QTreeWidget*>("plistFileTypes");
        // Paints the visible rows at once, so that the icon count below is taken after drawing.
        list->viewport()->repaint();
        const int rowHeight = list->visualItemRect(list->topLevelItem(0)).height();
        // The added one stands for a row cut off at the bottom: 400 pixels with rows of 17 give 23
        // + 1 = 24.
        drawn = rowHeight > 0 ? list->viewport()->height() / rowHeight + 1 : 0;
        loaded = icons.GetIconCount();
        auto* edit = page->findChild<QLineEdit*>("peditSearch");
        edit->setText(QString("notes.b%1").arg((run * 977) % kTypes));
        // Restarted after setText, which keeps the edit's own work out of the search time.
        timer.restart();
        page->OnSearch();
        search.push_back(timer.nsecsElapsed() / 1e6);
    }
    printf("File Types page, %d types, %d extensions, %d runs\n", kTypes, 2 * kTypes, runs);
    printf("  build (fill and sort)  %8.1f ms median   (target < 200)\n", Median(build));
    printf("  search                 %8.3f ms median   (target < 5)\n", Median(search));
    printf("  icons loaded           %8d of %d rows drawn   (target: no more than drawn)\n", loaded, drawn);
    return 0;
}
