// Builds and destroys the global options dialog again and again, offscreen,
// with both clients installed and the SSH modules' pages: the first and the
// later construction times, and what each page built here takes of it
// (each built alone as often).
//
//   global_options_bench [runs]      (default 50)
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "config/model/global_config.h"
#include "options_dialog_bench_setup.h"
#include "options/global_options/configuration_paths_page.h"
#include "options/global_options/default_session_page.h"
#include "options/global_options/file_transfer_page.h"
#include "options/global_options/firewall_page.h"
#include "options/global_options/general_page.h"
#include "options/global_options/global_options_dialog.h"
#include "options/global_options/transfer_advanced_page.h"
#include "options/global_options/transfer_options_page.h"

namespace {

// Times each call of the step separately, in milliseconds, so that one slow call barely moves the
// result. The std::function call is part of the time.
double MedianOf(int runs, const std::function<void()>& step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return Median(times);
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 50;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("Portage");
    FileClientBenchSetup setup("global-options-bench");
    SetTerminalClientInstalled(true);
    if (!setup.LoadModules())
        return 1;
    GlobalConfig global(nullptr, kProductFileClient);

    std::vector<double> build;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        {
            GlobalOptionsDialog dialog(global, "", true, false, false, 100, false, false, nullptr, nullptr,
                                       nullptr, nullptr, false);
            // Taken while the dialog still exists, so its destruction at the end of the block
            // isn't counted.
            build.push_back(timer.nsecsElapsed() / 1e6);
        }
        // Handles events left over from the dialog outside the timed span, so they don't pile up
        // into the next construction.
        QApplication::processEvents();
    }
    // The first construction also pays for whatever is set up only once, so it's reported alone
    // and kept out of the median.
    std::vector<double> later(build.begin() + 1, build.end());
    const double laterMedian = Median(later);
    printf("global options dialog, both clients, SSH pages, %d runs\n", runs);
    printf("  first construction  %8.1f ms   (target < 300)\n", build[0]);
    // With a single run there are no later ones, and max_element would return an end iterator that
    // must not be dereferenced.
    printf("  later construction  %8.1f ms median, %8.1f ms worst   (target < 150)\n", laterMedian,
           later.empty() ? 0 : *std::max_element(later.begin(), later.end()));
    // Each entry creates one page without a parent and deletes it again. These times therefore
    // include destruction, unlike those of the dialog.
    struct Page {
        const char* name;
        std::function<void()> make;
    } pages[] = {
        {"General", [&] { delete new GlobalGeneralPage(global, true, false, false); }},
        {"Config Paths", [&] { delete new GlobalConfigurationPathsPage(false); }},
        {"Default Session", [&] { delete new GlobalAutoSessionPage(global, 100); }},
        {"File Transfer", [&] { delete new GlobalFileTransferPage(global); }},
        {"Options", [&] { delete new GlobalOptionsPage(global); }},
        {"Advanced", [&] { delete new GlobalAdvancedOptionsPage(global); }},
        {"Firewall", [&] { delete new GlobalNewFirewallPage(); }},
    };
    double pagesTotal = 0;
    for (const Page& page : pages) {
        // The pages run after the dialogs, when one-time setup they share is already paid for.
        // That is why they're set against the later median and not the first time.
        double ms = MedianOf(runs, page.make);
        pagesTotal += ms;
        // A page taking 12 ms beside a later median of 80 ms is shown as 15.0 %.
        printf("  %-14s      %8.2f ms  %5.1f %%\n", page.name, ms, laterMedian > 0 ? 100 * ms / laterMedian : 0);
    }
    // A difference of separately measured medians, so it's an estimate and noise can even make it
    // negative. With 80 ms for the dialog and 62 ms for the pages it gives 18 ms, or 22.5 %.
    printf("  the rest (tree, placeholders, SSH pages) %8.2f ms  %5.1f %%\n", laterMedian - pagesTotal,
           laterMedian > 0 ? 100 * (laterMedian - pagesTotal) / laterMedian : 0);
    return 0;
}
