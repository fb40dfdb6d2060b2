// 2,000 files (1 KiB to 64 KiB each) queued for upload to the test bed's
// sshd through the transfer queue's list in a main window: the time to add
// the rows, the time until the last row reads "Finished", the longest gap
// between two turns of the event loop while the queue runs, and the same
// again with the finished rows still in the list, then the time to take all
// rows out when the window closes. The reference is the same copy by
// prtgcl into an empty folder, taken in turns with the queue's runs.
// Every copy is checked with diff -r.
//
//   transfer_queue_bench [files]     (default 2000)
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise (xvfb-run -a works).
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_harness.h"
#include "sshd_bench_site.h"
#include "config/model/global_config.h"
#include "engine/session/session_cache.h"
#include "foundation/qt_test_loop.h"
#include "foundation/runtime/resolver.h"
#include "portage/core/stand_in_documents.h"
#include "portage/transfers/queue_test_support.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"

namespace {

// The files of the run, sizes spread evenly over 1 KiB to 64 KiB; their
// total in bytes.
uint64_t MakeFiles(const std::string& folder, int count, std::vector<std::string>& paths)
{
    std::mt19937_64 random(2026);
    std::vector<char> data(64 * 1024);
    uint64_t total = 0;
    mkdir(folder.c_str(), 0755);
    for (int i = 0; i < count; ++i) {
        size_t size = 1024 + size_t(random() % (63 * 1024 + 1));
        for (size_t at = 0; at < size; at += 8) {
            uint64_t word = random();
            memcpy(&data[at], &word, std::min<size_t>(8, size - at));
        }
        std::string path = folder + "/file-" + std::to_string(i) + ".bin";
        FILE* f = fopen(path.c_str(), "wb");
        if (f == nullptr)
            return 0;
        fwrite(data.data(), 1, size, f);
        fclose(f);
        paths.push_back(path);
        total += size;
    }
    return total;
}

std::string OwnedFolder(const std::string& path, const std::string& user)
{
    mkdir(path.c_str(), 0755);
    twtest::RunProcess({"chown", user, path});
    return path;
}

bool Same(const std::string& a, const std::string& b)
{
    twtest::ProcessResult diff = twtest::RunProcess({"diff", "-r", a, b});
    if (diff.exitCode != 0)
        fprintf(stderr, "copy differs: %s%s\n", diff.output.substr(0, 400).c_str(), diff.errors.c_str());
    return diff.exitCode == 0;
}

struct QueueRun {
    double addSeconds = -1;
    double totalSeconds = -1;
    double firstSeconds = -1;
    double cpuSeconds = -1;   // this process's own, user and system
    double longestGapMs = 0;
    int finished = 0;
};

// One upload of every file through the list into `into`.
QueueRun RunThroughQueue(twtest::QueueWindow& window, twtest::StandInDocument& site,
                         const std::vector<std::string>& paths, const std::string& into)
{
    QueueRun run;
    FileObjectList sources;
    for (const std::string& path : paths) {
        VUnknownPointer<FileAttributes> entry(new FileAttributes);
        entry->SetName(path.substr(path.rfind('/') + 1).c_str());
        entry->SetParentPath(path.substr(0, path.rfind('/')).c_str(), -1);
        sources.emplace_back(entry.Detach());
    }
    VUnknownPointer<FileAttributes> target(new FileAttributes);
    target->SetName(into.substr(into.rfind('/') + 1).c_str());
    target->SetParentPath(into.substr(0, into.rfind('/')).c_str(), -1);
    target->SetAttributeBits(FileAttributes::kFolder);
    TransferOptions options;
    options.existingFileAction = 1;
    int firstRow = window.Rows();

    // The event loop's turns, seen by a short repeating timer.
    QElapsedTimer sinceTurn;
    double longest = 0;
    QTimer turns;
    turns.setInterval(5);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longest = std::max(longest, double(sinceTurn.nsecsElapsed()) / 1e6);
        sinceTurn.restart();
    });

    auto cpu = [] {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    double cpuBefore = cpu();
    QElapsedTimer clock;
    clock.start();
    window.view()->QueueTransfer(nullptr, sources, &site, FileObjectList{VUnknownPointer<FileSystemObject>(target.Detach())},
                                 options, 1);
    run.addSeconds = double(clock.nsecsElapsed()) / 1e9;
    sinceTurn.start();
    turns.start();
    // The first row's end shows what the login and the first folder check cost.
    twtest::PumpUntil(
        [&] {
            if (run.firstSeconds < 0 && window.Cell(firstRow, "Status") == "Finished")
                run.firstSeconds = double(clock.nsecsElapsed()) / 1e9;
            return !window.view()->IsBusy();
        },
        3600 * 1000);
    run.totalSeconds = double(clock.nsecsElapsed()) / 1e9;
    run.cpuSeconds = cpu() - cpuBefore;
    turns.stop();
    // The first gap includes the adding of the rows, measured apart.
    run.longestGapMs = std::max(0.0, longest - 5.0);
    for (int row = firstRow; row < window.Rows(); ++row) {
        std::string status = window.Cell(row, "Status");
        if (status == "Finished")
            ++run.finished;
        else if (run.finished == row - firstRow)
            fprintf(stderr, "row %d: %s\n", row, status.c_str());
    }
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    int count = argc > 1 ? atoi(argv[1]) : 2000;
    if (count <= 0) {
        fprintf(stderr, "usage: %s [files]\n", argv[0]);
        return 2;
    }
    setlocale(LC_CTYPE, "C.UTF-8");
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    twtest::App();
    twtest::SshdPeer sshd{twtest::SshdOptions()};
    if (!bench::StartSshdWithPassword(sshd))
        return 1;
    std::string base = bench::AccountFolder(sshd, "queue-bench");
    if (base.empty())
        return 1;
    OwnedFolder(base, sshd.user());
    twtest::TempDir work("queue-bench");
    chmod(work.path().c_str(), 0755);
    std::vector<std::string> paths;
    std::string tree = work.File("files");
    uint64_t bytes = MakeFiles(tree, count, paths);
    if (bytes == 0)
        return 1;
    printf("%d files, %.1f MB\n", count, double(bytes) / 1e6);

    // The reference: prtgcl copies the folder into an empty one, before
    // each queue run and after the last, so that both sides meet the same
    // load on a shared machine; the queue is held to their median.
    std::string prtgcl = bench::SelfFolder() + "/../prtgcl/prtgcl";
    bool havePrtgcl = access(prtgcl.c_str(), X_OK) == 0;
    if (!havePrtgcl)
        printf("prtgcl: %s is not built\n", prtgcl.c_str());
    std::vector<double> references;
    // Copying an empty folder times prtgcl's start and login alone.
    std::vector<double> logins;
    std::string emptyTree = work.File("empty");
    mkdir(emptyTree.c_str(), 0755);
    auto copyByPrtgcl = [&](int round, const std::string& from, std::vector<double>& times) {
        if (!havePrtgcl)
            return;
        std::string into = OwnedFolder(base + "/by-prtgcl-" + std::to_string(round), sshd.user());
        std::string url = "sftp://" + sshd.user() + "@127.0.0.1:" + std::to_string(sshd.port()) + into + "/";
        bench::Sample s = bench::Run({prtgcl, "/F", work.File("prtgcl"), "/RetryCount", "0", "/Password",
                                      sshd.password(), "/AcceptHostKeys", "/Overwrite", "always", from, url},
                                     {{"HOME", work.path()}});
        std::string name = from.substr(from.rfind('/') + 1);
        if (s.ok && Same(from, into + "/" + name)) {
            times.push_back(s.seconds);
            printf("prtgcl%s into an empty folder (login included): %8.3f s\n",
                   &times == &logins ? " (no files)" : "", s.seconds);
        } else {
            fprintf(stderr, "prtgcl failed: %s%s\n", s.output.c_str(), s.errors.c_str());
        }
    };

    twtest::EngineAppScope scope;
    bench::SshdBenchSite site(scope, sshd, work.File("cfg"));
    if (!GetProcessResolver())
        StartProcessResolver();
    scope.Global().SetFlag("Suspend Queued Transfers", false);
    scope.Global().SetText("Transfer Queue State", "");
    scope.Global().SetNumber("Transfer Type", 2);
    LogConsumerScope quiet(0);
    VUnknownPointer<SessionConfig> session = site.NewSession("Bench/sshd");
    uint32_t id = 0;
    VReportMessageParams errors;
    if (!GetSessionCache()->AddSession(session, &id, &errors)) {
        fprintf(stderr, "no session: %s\n", errors.GetText());
        return 1;
    }
    {
        VUnknownPointer<twtest::QueueApp> app(new twtest::QueueApp);
        twtest::InstallStandInTemplates(*app);
        std::vector<std::string> told;
        twtest::StandInDocument target(app->GetRemoteTemplate(), 2, id, told);
        twtest::QueueWindow window(app.Get());
        window.main.show();
        const char* names[] = {"first run", "second run (finished rows kept)"};
        QueueRun runs[2];
        for (int round = 0; round < 2; ++round) {
            copyByPrtgcl(round, tree, references);
            copyByPrtgcl(10 + round, emptyTree, logins);
            std::string into = OwnedFolder(base + "/by-queue-" + std::to_string(round), sshd.user());
            runs[round] = RunThroughQueue(window, target, paths, into);
            const QueueRun& run = runs[round];
            bool same = run.finished == count && Same(tree, into);
            printf("queue %-32s add %7.3f s  all finished %8.3f s  longest loop gap %6.1f ms  %d/%d finished%s"
                   "  (first row finished at %.3f s, %.3f s of this process's CPU)\n",
                   names[round], run.addSeconds, run.totalSeconds, run.longestGapMs, run.finished, count,
                   same ? "" : "  COPY DIFFERS", run.firstSeconds, run.cpuSeconds);
        }
        copyByPrtgcl(2, tree, references);
        if (!references.empty()) {
            double reference = bench::Median(references);
            printf("prtgcl median of %zu copies: %8.3f s\n", references.size(), reference);
            if (!logins.empty())
                printf("prtgcl median of %zu copies of no files: %8.3f s\n", logins.size(), bench::Median(logins));
            for (int round = 0; round < 2; ++round)
                printf("queue %-32s %.2fx the reference (target 1.25x)\n", names[round],
                       runs[round].totalSeconds / reference);
        }
        // Saving the layout also takes every row out of the list.
        int rows = window.Rows();
        QElapsedTimer removing;
        removing.start();
        window.frame->SaveState();
        printf("removing the %d rows on close: %.3f s\n", rows, double(removing.nsecsElapsed()) / 1e9);
    }
    while (GetSessionCache()->GetUseCount(id) > 0)
        GetSessionCache()->Release(id);
    twtest::RunProcess({"rm", "-rf", base});
    return 0;
}
