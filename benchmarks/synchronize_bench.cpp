// A type-3 synchronize of a generated tree between a local folder and
// sshd's SFTP: the time of the first run (every entry compared and written
// to the snapshot), of a second run with nothing changed, the snapshot's
// row count, and rsync's dry run over ssh on the same tree as the
// reference for a pass that finds nothing to do.
//
//   synchronize_bench [files] [folders]     (default 20000 and 200)
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "config/model/config_folder.h"
#include "config/model/session_config.h"
#include "config/model/session_database.h"
#include "config/model/test_protocols.h"
#include "engine/sftp/sftp_connection.h"
#include "engine/synchronize/compare_operation.h"
#include "engine/synchronize/synchronize_decisions.h"
#include "foundation/qt_test_loop.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"
#include "sshd_bench_site.h"
#include "synchronize_bench_tree.h"

namespace {

// Counts what a run reports; the rest is not needed here.
class CountingSink : public ICompareOperationSink {
public:
    void OnStatusText(const char*) override {}
    void OnStatusMessage(VReportMessageParams*) override {}
    // Text comes as pointer and length, so it is appended by length. The parameter items hides the
    // member count of the same name here.
    void OnLogText(uint32_t, const LogTextItem* items, unsigned int count, uint32_t) override
    {
        for (unsigned int i = 0; i < count; ++i)
            log.append(items[i].text, items[i].length);
    }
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
    // Only enabled is counted; overwrite is there because the call needs somewhere to put it.
    // TimedRun reads actions after EnumerateItems has returned, not when the comparison completes.
    void OnItemReady(ComparisonItem* item) override
    {
        bool enabled = false;
        int overwrite = 0;
        GetSynchronizeAction(item, 63, -1, enabled, overwrite);
        actions += enabled ? 1 : 0;
    }
    void OnAllItemsQueued() override {}
    void OnCompareStarted() override {}
    void OnWatchEvent(bool) override {}
    void ReportMessage(int32_t, VReportMessageParams* message) override { log += message->GetText(); }

    bool done = false;
    // Starts nonzero because TimedRun takes zero as success: a run that never completes cannot
    // pass for a good one.
    uint32_t result = 1;
    size_t items = 0;
    size_t actions = 0;
    std::string log;
};

// Seconds for one comparison, or -1 if it could not be created, timed out or ended with a nonzero
// status. The two counts are written only on success; on failure they keep what the caller had in
// them.
double TimedRun(const SynchronizeProfile& profile, size_t& items, size_t& actions)
{
    // Declared before the operation, so it is destroyed after it; the operation is given its
    // address.
    CountingSink sink;
    VUnknownPointer<CompareOperation> op(CompareOperation::Create(profile, 0, &sink));
    if (!op)
        return -1;
    // Creating the operation stays outside the time, and so does EnumerateItems below, since the
    // clock is read before it.
    QElapsedTimer clock;
    clock.start();
    op->Start();
    // The callbacks need the event loop to run, so this pumps it until OnCompareComplete sets
    // done, for an hour at most.
    twtest::PumpUntil([&] { return sink.done; }, 3600 * 1000);
    double seconds = clock.elapsed() / 1000.0;
    if (!sink.done || sink.result != 0) {
        fprintf(stderr, "run failed (%08x):\n%s\n", sink.result, sink.log.c_str());
        return -1;
    }
    op->EnumerateItems();
    items = sink.items;
    actions = sink.actions;
    op->Detach();
    return seconds;
}

// The command's standard output, pieced together from reads of up to 255 characters with its
// newlines kept; empty if the pipe cannot be opened.
std::string Capture(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    if (pipe)
        pclose(pipe);
    return out;
}

// Wall time of a shell command, the shell's own start included; -1 when it exits with anything but
// 0.
double Seconds(const std::string& command)
{
    QElapsedTimer clock;
    clock.start();
    int rc = system(command.c_str());
    return rc == 0 ? clock.elapsed() / 1000.0 : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    int files = 0, folders = 0;
    if (!bench::ReadTreeSize(argc, argv, files, folders))
        return 2;
    setlocale(LC_CTYPE, "C.UTF-8");
    twtest::SshdPeer sshd{twtest::SshdOptions()};
    if (!bench::StartSshdWithPassword(sshd))
        return 1;
    twtest::EngineAppScope scope;
    bench::BenchSessionStore config;
    bench::SshdBenchSite site(scope, sshd, config.Path());
    config.SaveSession(site);

    // The tree, and the same tree on the server's side.
    twtest::TempDir dir("sync-bench");
    // Opens the folder to every account, as sshd may log in a different one from the one running
    // the bench.
    chmod(dir.path().c_str(), 0777);
    std::string source = dir.File("source"), target = dir.File("target");
    if (!bench::WriteSynchronizeTree(source, target, files, folders))
        return 1;

    // The name matters further down: the row count is read from bench.db, so the two must change
    // together.
    SynchronizeProfile profile;
    profile.name = "bench";
    SynchronizeTask task;
    task.name = "Tree";
    task.type = 3;
    task.masterOverwrites = true;
    task.sources.push_back({"", source.c_str(), true});
    // Names the session that SaveSession stored above; the path is the copied tree as the server
    // sees it.
    task.targets.push_back({"Bench/sshd", target.c_str()});
    profile.tasks.push_back(task);

    size_t items = 0, actions = 0;
    double first = TimedRun(profile, items, actions);
    printf("first run:        %8.2f s  (%zu items, %zu actions)\n", first, items, actions);
    double second = TimedRun(profile, items, actions);
    printf("no-change run:    %8.2f s  (%zu items, %zu actions)\n", second, items, actions);
    // The count arrives with sqlite3's own newline, which is why the printf below has none.
    std::string rows = Capture("sqlite3 '" + config.Path() + "/SynchronizeDB/bench.db' 'SELECT count(*) FROM direntries'");
    printf("snapshot rows:    %8s", rows.c_str());

    if (system("command -v rsync >/dev/null 2>&1") == 0) {
        // This string goes inside single quotes after -e, so it must not hold any itself. The host
        // key options keep ssh from stopping at a question about an unknown key.
        std::string ssh = "ssh -p " + std::to_string(sshd.port()) +
                          " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR";
        // The slash after source makes rsync compare the folder's contents with target. Without it
        // rsync would look for target/source and find every file new.
        std::string rsync = "sshpass -p '" + sshd.password() + "' rsync -a --dry-run -e '" + ssh + "' '" + source +
                            "/' " + sshd.user() + "@" + sshd.host() + ":'" + target + "/' >/dev/null";
        double reference = Seconds(rsync);
        printf("rsync dry run:    %8.2f s\n", reference);
        // A failed run is -1, so both times must be positive before they are divided: 3.0 s
        // against 1.5 s prints 2.00x.
        if (reference > 0 && second > 0)
            printf("no-change / rsync: %7.2fx (target 2x)\n", second / reference);
    } else {
        printf("rsync dry run:    not installed (scripts/setup installs it)\n");
    }
    return 0;
}
