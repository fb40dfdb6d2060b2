// The synchronize window over a generated tree against sshd's SFTP, where
// a tenth of the files differ: the engine's own comparison time, the time
// until the window shows every row, each sort, and how many rows an idle
// pass of the enabled checks visits once the answers are cached.
//
//   synchronize_window_bench [files] [folders]     (default 20000 and 200)
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/model/config_folder.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "engine/synchronize/compare_operation.h"
#include "foundation/qt_test_loop.h"
#include "portage/synchronize/synchronize_frame.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"
#include "sshd_bench_site.h"
#include "synchronize_bench_tree.h"

namespace {

// Takes in the engine's callbacks for the comparison timed without a window. It keeps just the
// completion, its status and the number of items added, so little of the sink's own work enters
// the time.
class DoneSink : public ICompareOperationSink {
public:
    void OnStatusText(const char*) override {}
    void OnStatusMessage(VReportMessageParams*) override {}
    void OnLogText(uint32_t, const LogTextItem*, unsigned int, uint32_t) override {}
    void OnProgress(uint32_t, uint64_t) override {}
    void OnTick() override {}
    void OnPromptDeferred(bool) override {}
    void OnItemAdded(ComparisonItem*) override { ++items; }
    void OnItemRemoved(ComparisonItem*) override {}
    void OnItemUpdated(ComparisonItem*) override {}
    void OnCompareComplete(uint32_t status, bool) override
    {
        done = true;
        result = status;
    }
    void OnRefreshComplete() override {}
    void OnItemReady(ComparisonItem*) override {}
    void OnAllItemsQueued() override {}
    void OnCompareStarted() override {}
    void OnWatchEvent(bool) override {}
    void ReportMessage(int32_t, VReportMessageParams*) override {}
    bool done = false;
    // Nonzero until completion, so a wait that times out ends in the same error exit as a failed
    // comparison.
    uint32_t result = 1;
    size_t items = 0;
};

// The least a SynchronizeFrame needs from its host: transfers and log text are dropped, and the
// window is told it is not in a tabbed view.
struct BenchHost : ISynchronizeWindowHost {
    void AddBusyTransfer() override {}
    void ReleaseBusyTransfer() override {}
    void WriteOperationLog(uint32_t, const LogTextItem*, unsigned int, uint32_t) override {}
    bool IsTabbedView() override { return false; }
};

// Milliseconds with their fraction, so 2,500,000 ns gives 2.5. The timer's elapsed() returns whole
// milliseconds and would show a short idle pass as 0. The clock runs on.
double Elapsed(QElapsedTimer& clock)
{
    return clock.nsecsElapsed() / 1e6;
}

// Sorts its own copy, so the caller's rounds stay in order. The list must not be empty. Times of
// 12, 9 and 30 sort to 9, 12, 30 and index 1 gives 12; an even count gives the upper of the middle
// two.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    int files = 0, folders = 0;
    if (!bench::ReadTreeSize(argc, argv, files, folders))
        return 2;
    setlocale(LC_CTYPE, "C.UTF-8");
    // Has to be set before the QApplication is constructed, which is when Qt picks its platform. A
    // value already in the environment wins.
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    twtest::SshdPeer sshd{twtest::SshdOptions()};
    if (!bench::StartSshdWithPassword(sshd))
        return 1;
    twtest::EngineAppScope scope;
    bench::BenchSessionStore config;
    bench::SshdBenchSite site(scope, sshd, config.Path());
    config.SaveSession(site);

    // The tree; on the server's side every tenth file is older and longer.
    twtest::TempDir dir("sync-window-bench");
    chmod(dir.path().c_str(), 0777);
    std::string source = dir.File("source"), target = dir.File("target");
    if (!bench::WriteSynchronizeTree(source, target, files, folders))
        return 1;
    int differing = 0;
    // Counts from 0, so a remainder adds one: 25 files give 0, 10 and 20, which is three. With 200
    // folders the changed files all lie in d0, d10 and so on up to d190, 20 folders in all.
    for (int i = 0; i < files; i += 10, ++differing) {
        std::string path = bench::TreeFilePath(target, i, folders);
        // Appending keeps the copied line and makes the file longer than its source.
        FILE* out = fopen(path.c_str(), "ab");
        if (out) {
            fputs("changed on the server\n", out);
            fclose(out);
        }
        // Access and modification time, set after fclose because writing would move the
        // modification time to now again.
        struct timeval times[2] = {{1600000000, 0}, {1600000000, 0}};
        utimes(path.c_str(), times);
    }

    // One profile serves both sides: the engine is created from session->profile and the window is
    // started with the same session, so they compare the same trees.
    VUnknownPointer<SynchronizeConfig> session(new SynchronizeConfig("bench"));
    session->profile.EnsureTask();
    session->profile.SetPaths(source.c_str(), "Bench/sshd", target.c_str(), true, 0);

    // The engine alone and the window, in turns: on a shared machine the
    // two sides of the ratio then meet the same load. Medians of three.
    const int kRounds = 3;
    // Each gets one value per round, and a failed round leaves main, so Median finds three in
    // both.
    std::vector<double> engineTimes, shownTimes;
    size_t items = 0;
    BenchHost host;
    SynchronizeFrame* frame = nullptr;
    SynchronizeView* view = nullptr;
    QElapsedTimer clock;
    for (int round = 0; round < kRounds; ++round) {
        DoneSink sink;
        VUnknownPointer<CompareOperation> op(CompareOperation::Create(session->profile, 0, &sink));
        clock.start();
        op->Start();
        twtest::PumpUntil([&] { return sink.done; }, 3600 * 1000);
        engineTimes.push_back(Elapsed(clock));
        op->Detach();
        // The engine's operation is released before the window starts, so the two comparisons do
        // not overlap. The sink, declared earlier, outlives it.
        op.Reset();
        if (sink.result != 0) {
            fprintf(stderr, "the comparison failed: %08x\n", sink.result);
            return 1;
        }
        items = sink.items;

        if (frame) {
            // The last window goes before the clock starts.
            frame->close();
            // A window closed with WA_DeleteOnClose is deleted through a deferred event, which
            // processEvents does not deliver by itself. Sending it here keeps the old window's
            // teardown out of the next time.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            app.processEvents();
        }
        frame = new SynchronizeFrame(&host, nullptr);
        // The frame deletes itself when closed, so nothing here deletes it, and the pointer must
        // not be used after close().
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->resize(1000, 700);
        frame->show();
        // Building and showing the empty frame are left out; the time covers Initialize, the
        // comparison and the filling of the rows.
        clock.restart();
        if (!frame->Initialize(session, "Quick Synchronize", true)) {
            fprintf(stderr, "the window did not start\n");
            return 1;
        }
        view = frame->GetView();
        twtest::PumpUntil([&] { return !view->IsBusy(); }, 3600 * 1000);
        // Handles the updates still queued when the view stops being busy, so that they count in
        // the window's time.
        app.processEvents();
        shownTimes.push_back(Elapsed(clock));
        printf("round %d: engine %7.1f ms, window %7.1f ms (%.2fx)\n", round + 1, engineTimes.back(),
               shownTimes.back(), shownTimes.back() / engineTimes.back());
    }
    // The ratio printed below is between the two medians, so it need not equal any one round's.
    double engine = Median(engineTimes), shown = Median(shownTimes);
    printf("files %d, differing %d, rows %d\n", files, differing, view->RowCount());
    printf("engine comparison:   %9.1f ms (%zu items, median of %d)\n", engine, items, kRounds);
    printf("window rows shown:   %9.1f ms  (%.2fx the engine's; target 1.5x)\n", shown, shown / engine);

    // The low bits of a key hold the column and the top bit asks for descending order: 0x80000005
    // is column 5, descending. That value does not fit an int, hence the explicit cast; the braces
    // would refuse to narrow it.
    const struct {
        const char* name;
        int key;
    } sorts[] = {
        {"Name", 0},
        {"Name, descending", int(0x80000000u)},
        {"Description", 5},
        {"Description, descending", int(0x80000005u)},
    };
    // The sorts run one after another on the last round's window, each starting from the order the
    // one before left.
    for (const auto& sort : sorts) {
        clock.restart();
        view->SortWithKey(sort.key);
        app.processEvents();
        printf("sort by %-24s %7.1f ms (target 300 ms)\n", (std::string(sort.name) + ":").c_str(), Elapsed(clock));
    }

    // Idle passes: the one after the comparison walked the rows once; the
    // next ones answer from the cache.
    frame->OnIdleProcessing();
    printf("rows visited so far: %9llu (the checks after the comparison)\n",
           static_cast<unsigned long long>(view->GetRowsVisited()));
    for (int pass = 0; pass < 3; ++pass) {
        // The view's counter only adds up, so a pass is the difference: 40,000 before and after
        // means it visited no rows.
        uint64_t before = view->GetRowsVisited();
        clock.restart();
        frame->OnIdleProcessing();
        printf("idle pass %d:          %9.3f ms, %llu rows visited\n", pass + 1, Elapsed(clock),
               static_cast<unsigned long long>(view->GetRowsVisited() - before));
    }
    frame->close();
    app.processEvents();
    return 0;
}
