// The local window's file list with a large folder: the fill from the
// document's listing, a sort by each of the five columns in both
// directions (with the comparisons made), and a re-listing after one entry
// changed, which must keep the top row and the current row. Times are the
// list's own work; the memory is what the rows hold beyond the listing.
//
//   file_list_bench [entries]     (default 20000)
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <ctime>

#include "config/model/global_config.h"
#include "engine_test_app.h"
#include "portage/documents/local_document.h"
#include "portage/documents/view_update.h"
#include "portage/views/explorer_list_view.h"
#include "support/temp_dir.h"

namespace {

class BenchFrame : public TemplateFrame {
public:
    bool CreateFrameWindow() override { return true; }
    void AdoptDocument(TemplateDocument*) override {}
    void InitialUpdate(bool) override {}
};

// The thread's own time: under a loaded machine the wall clock mostly
// measures the other processes.
double ThreadCpuMs()
{
    struct timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

size_t HeapInUse()
{
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

}  // namespace

int main(int argc, char** argv)
{
    int entries = argc > 1 ? atoi(argv[1]) : 20000;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    twtest::EngineAppScope scope;
    scope.Global().SetFlag("Display Attributes Column", true);

    twtest::TempDir dir("filelistbench");
    for (int i = 0; i < entries; i++) {
        char name[64];
        snprintf(name, sizeof name, "%s%06d.%s", i % 7 == 0 ? "dir" : "file", (i * 7919) % entries,
                 i % 3 ? "txt" : "dat");
        if (i % 7 == 0)
            mkdir(dir.File(name).c_str(), 0755);
        else
            dir.Write(name, std::string(size_t(i % 97), 'x'));
    }

    LocalDocument document(nullptr, nullptr);
    BenchFrame frame;
    document.SetFrame(&frame);
    QElapsedTimer clock;
    qint64 fillStart = 0, fillMs = 0;
    size_t heapBefore = 0, heapAfter = 0;
    // Around the list's own handling: the rows added, then the end step.
    QObject::connect(&document, &FileSystemDocument::UpdateView, [&](int hint, ViewUpdateData* data) {
        if (hint == kHintListingStep && data->action == kListingAddItems) {
            heapBefore = HeapInUse();
            clock.start();
        }
    });
    QMainWindow window;
    window.resize(1000, 700);
    auto* list = new ExplorerListView(&document, &document, &frame, &window);
    window.setCentralWidget(list);
    window.show();
    QObject::connect(&document, &FileSystemDocument::UpdateView, [&](int hint, ViewUpdateData* data) {
        if (hint == kHintListingStep && data->action == kListingEnd) {
            fillMs = clock.elapsed();
            heapAfter = HeapInUse();
        }
    });
    list->SetUpColumns();
    scope.Global().SetText("Initial Local Folder", dir.path().c_str());
    document.Start(&frame);
    (void)fillStart;
    printf("fill: %d rows in %lld ms, %.0f bytes per row beyond the listing\n", list->GetRowCount(),
           (long long)fillMs, double(heapAfter - heapBefore) / double(list->GetRowCount()));

    const char* names[] = {"Name", "Size", "Type", "Date Modified", "Attributes"};
    for (int column = 0; column < 5; column++) {
        for (int pass = 0; pass < 2; pass++) {
            ExplorerListViewBase::s_comparisons = 0;
            clock.start();
            double cpuStart = ThreadCpuMs();
            list->ExplorerListViewBase::OnColumnClick(column);
            qint64 ms = clock.elapsed();
            double cpuMs = ThreadCpuMs() - cpuStart;
            printf("sort %-13s %-10s %4lld ms (%4.0f ms cpu), %llu comparisons\n", names[column],
                   list->GetSortDirection() == 2 ? "descending" : "ascending", (long long)ms, cpuMs,
                   (unsigned long long)ExplorerListViewBase::s_comparisons);
        }
    }

    list->scrollTo(list->model()->index(entries / 2, 0), QAbstractItemView::PositionAtTop);
    list->SetCurrentIndex(entries / 2 + 3);
    int top = list->GetTopRow();
    int current = list->GetCurrentIndex();
    std::string changed = dir.File("file000001.txt");
    dir.Write("file000001.txt", "changed contents");
    clock.start();
    document.RefreshFrame(&frame);
    qint64 relistMs = clock.elapsed();
    printf("re-listing: %lld ms (listing included); top row %d -> %d, current row %d -> %d: %s\n",
           (long long)relistMs, top, list->GetTopRow(), current, list->GetCurrentIndex(),
           top == list->GetTopRow() && current == list->GetCurrentIndex() ? "kept" : "MOVED");
    return 0;
}
