// A session window's listing of a large folder. First as a user meets it:
// Portage's own main window (offscreen, in a child process of this
// program), the address typed into its connect bar and Return, timed until
// the list shows every entry, with the resident memory before and after
// (and per entry) and the longest time the window's thread went without
// processing its events. Then a document opened on the folder over SFTP
// (and over FTP from vsftpd) with a counting view; the time to the last
// hint, the peak resident memory, a second listing on the same pooled
// connection, and the time per 1,000 entries of the first and the last
// tenth of the batches (which must not grow). References on the same
// server: `sftp -b` with "ls -l" (run after each of the window's five rounds, so
// both meet the same load) and `prtgcl /List`.
//
//   remote_listing_bench [entries]     (default 20000)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../tests/portage/app/window_user.h"
#include "bench_harness.h"
#include "bench_remote_document.h"
#include "sshd_bench_site.h"
#include "config/model/session_config.h"
#include "config/model/test_protocols.h"
#include "engine/ftp/ftp_connection.h"
#include "engine/sftp/sftp_connection.h"
#include "foundation/qt_test_loop.h"
#include "foundation/runtime/resolver.h"
#include "portage/documents/remote_document.h"
#include "protocols/sftp/sftp_config.h"
#include "ssh/sshd_login.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"
#include "support/vsftpd_peer.h"

namespace {

class NoFrame : public TemplateFrame {
public:
    bool CreateFrameWindow() override { return true; }
    void AdoptDocument(TemplateDocument*) override {}
    void InitialUpdate(bool) override {}
};

using bench::BenchDocument;

// Times every listing hint as a view sees it.
struct Listing {
    QElapsedTimer clock;
    bool ended = false;
    double lastHint = 0;
    size_t entries = 0;
    // Per batch: entries, and the time from views off to views on.
    std::vector<std::pair<size_t, double>> batches;
    double batchStart = 0;
    size_t batchEntries = 0;

    void Reset()
    {
        ended = false;
        entries = 0;
        batches.clear();
        clock.start();
    }
    void OnHint(int hint, ViewUpdateData* data)
    {
        if (hint != kHintListingStep || data == nullptr)
            return;
        double now = clock.nsecsElapsed() / 1e9;
        lastHint = now;
        if (data->action == kListingUpdatesOff) {
            batchStart = now;
            batchEntries = 0;
        } else if (data->action == kListingAddItems) {
            batchEntries += data->items.size();
            entries += data->items.size();
        } else if (data->action == kListingUpdatesOn && batchEntries) {
            batches.emplace_back(batchEntries, now - batchStart);
        } else if (data->action == kListingEnd) {
            ended = true;
        }
    }
    double PerThousand(const std::pair<size_t, double>& batch) const
    {
        return batch.first ? batch.second * 1000.0 / batch.first * 1000.0 : 0;
    }
};

long PeakRssKiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Opens a document on the folder and lists it twice; false on failure.
bool ListTwice(SessionConfig* config, const char* password, const char* label)
{
    NoFrame frame;
    BenchDocument document(nullptr, nullptr, config);
    if (password)
        document.GetSession()->SetPassword(password);
    document.SetFrame(&frame);
    Listing listing;
    QObject::connect(&document, &FileSystemDocument::UpdateView,
                     [&](int hint, ViewUpdateData* data) { listing.OnHint(hint, data); });
    document.OnNewDocument();
    listing.Reset();
    document.OpenSessionWindow("bench");
    twtest::PumpUntil([&] { return listing.ended && document.GetOperation() == 0; }, 600000);
    if (!listing.ended || listing.batches.empty()) {
        fprintf(stderr, "%s: the listing did not end\n", label);
        return false;
    }
    double first = listing.lastHint;
    size_t entries = listing.entries;
    // The first and the last tenth of the batches, each taken together:
    // single batches of a few dozen entries are too short to time alone.
    size_t tenth = std::max<size_t>(1, listing.batches.size() / 10);
    auto sum = [&](size_t from) {
        std::pair<size_t, double> total{0, 0};
        for (size_t i = from; i < from + tenth && i < listing.batches.size(); i++) {
            total.first += listing.batches[i].first;
            total.second += listing.batches[i].second;
        }
        return total;
    };
    auto firstBatch = sum(0), lastBatch = sum(listing.batches.size() - tenth);
    size_t batches = listing.batches.size();
    long rss = PeakRssKiB();
    listing.Reset();
    VUnknownPointer<FileAttributes> folder(document.GetCurrentFolderItem());
    document.Refresh(&frame, 1);
    twtest::PumpUntil([&] { return listing.ended && document.GetOperation() == 0; }, 600000);
    double second = listing.lastHint;
    printf("%-5s listing (login included): %8.3f s, %zu entries in %zu batches, peak RSS %ld KiB\n", label, first,
           entries, batches, rss);
    printf("%-5s first batches %6zu entries: %8.3f ms per 1,000; last batches %6zu entries: %8.3f ms per 1,000\n",
           label, firstBatch.first, listing.PerThousand(firstBatch), lastBatch.first, listing.PerThousand(lastBatch));
    printf("%-5s second listing, same connection: %8.3f s (%zu entries)\n", label, second, listing.entries);
    return true;
}


// The resident memory now, from /proc.
long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return atol(line.c_str() + 6);
    return 0;
}

// In the "--ours" child: Portage's window lists `address` ("URL ENTRIES").
// Prints "window SECONDS ROWS RSS-BEFORE RSS-AFTER LONGEST-STALL-MS".
int WindowChild(const std::vector<std::string>& words)
{
    if (words.size() != 2)
        return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string address = words[0];
    const int entries = atoi(words[1].c_str());
    double seconds = -1, stallMs = 0;
    int rows = 0;
    long before = 0, after = 0;
    twtest::PortageRun run;
    run.Run([&](twtest::WindowUser& user) {
        user.Gui([] { GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true); });
        QLineEdit* bar = user.Gui([&] { return user.Main()->findChild<QLineEdit*>("quickConnectBar"); });
        if (bar == nullptr)
            return;
        user.Type(bar, address);
        // The window's thread ticks every 5 ms; the longest gap is how long
        // it went without answering.
        QElapsedTimer clock;
        std::atomic<double> lastTick{0}, longest{0};
        QTimer* ticker = user.Gui([&] {
            auto* timer = new QTimer(qApp);
            QObject::connect(timer, &QTimer::timeout, [&] {
                double now = clock.nsecsElapsed() / 1e6;
                longest = std::max(longest.load(), now - lastTick.load());
                lastTick = now;
            });
            timer->start(5);
            return timer;
        });
        before = ResidentKiB();
        user.Gui([&] { clock.start(); });
        user.Key(bar, Qt::Key_Return);
        auto listed = [&] {
            for (QWidget* session : user.Main()->findChildren<QWidget*>("SessionExplorerFrame")) {
                auto* document = session->findChild<RemoteDocument*>();
                QAbstractItemView* list = user.FileList(session);
                // The entries and "..".
                if (list && list->model() && document && document->GetOperation() == 0 &&
                    list->model()->rowCount() > entries) {
                    rows = list->model()->rowCount() - 1;
                    return true;
                }
            }
            return false;
        };
        if (!user.WaitFor(listed, 600000))
            return;
        seconds = user.Gui([&] { return clock.nsecsElapsed() / 1e9; });
        stallMs = longest;

        user.Gui([&] { delete ticker; });
        after = ResidentKiB();
    });
    if (seconds < 0) {
        fprintf(stderr, "the window did not list %d entries\n", entries);
        return 1;
    }
    printf("window %.3f %d %ld %ld %.1f\n", seconds, rows, before, after, stallMs);
    return 0;
}

// The load average over the last minute, from /proc.
double LoadAverage()
{
    std::ifstream load("/proc/loadavg");
    double minute = 0;
    load >> minute;
    return minute;
}

// Portage's window as a child process, five times, each round followed by
// the `reference` command when one is given, so that both meet the same
// load; false when the window failed.
bool TimeWindow(const char* label, const std::string& address, int entries, const std::string& home,
                const std::vector<std::string>& reference = {})
{
    std::vector<double> times, stalls, perEntry, theirs;
    long before = 0, after = 0;
    double loadBefore = LoadAverage();
    for (int i = 0; i < 5; i++) {
        bench::Sample s = bench::Run({bench::SelfFolder() + "/remote_listing_bench", "--ours", address,
                                      std::to_string(entries)},
                                     {{"HOME", home}});
        double seconds = 0, stall = 0;
        int rows = 0;
        if (!s.ok || sscanf(s.output.c_str(), "window %lf %d %ld %ld %lf", &seconds, &rows, &before, &after,
                            &stall) != 5) {
            fprintf(stderr, "%s window: %s%s\n", label, s.output.c_str(), s.errors.c_str());
            return false;
        }
        if (rows != entries)
            fprintf(stderr, "%s window: %d rows for %d entries\n", label, rows, entries);
        times.push_back(seconds);
        stalls.push_back(stall);
        perEntry.push_back((after - before) * 1024.0 / entries);
        if (!reference.empty()) {
            bench::Sample r = bench::Run(reference);
            if (r.ok)
                theirs.push_back(r.seconds);
        }
    }
    printf("%-5s window, Enter to the list shown: %8.3f s (median of 5), longest stall %.0f ms, "
           "resident %ld -> %ld KiB, %.0f bytes per entry\n",
           label, bench::Median(times), bench::Median(stalls), before, after, bench::Median(perEntry));
    if (!theirs.empty())
        printf("%-5s sftp -b \"ls -l\" (login included), the same rounds: %8.3f s (median of %zu); "
               "window / sftp %.2f; load average %.1f -> %.1f\n",
               label, bench::Median(theirs), theirs.size(), bench::Median(times) / bench::Median(theirs),
               loadBefore, LoadAverage());
    return true;
}

int Parent(const std::vector<std::string>& words)
{
    int count = words.empty() ? 20000 : atoi(words[0].c_str());
    if (count <= 0) {
        fprintf(stderr, "usage: remote_listing_bench [entries]\n");
        return 2;
    }
    setlocale(LC_CTYPE, "C.UTF-8");
    twtest::SshdPeer sshd{twtest::SshdOptions()};
    if (!bench::StartSshdWithPassword(sshd))
        return 1;
    std::string folder = bench::AccountFolder(sshd, "listing-bench");
    if (folder.empty())
        return 1;
    for (int i = 0; i < count; i++)
        close(open((folder + "/entry-" + std::to_string(i) + ".txt").c_str(), O_CREAT | O_WRONLY, 0644));
    system(("chown -R '" + sshd.user() + "' '" + folder + "'").c_str());
    twtest::TempDir home("listing-bench-home");
    twtest::TempDir work("listing-bench-ref");
    std::string batch = work.Write("batch", "ls -l " + folder + "\n", 0644);
    // Batch mode logs in by key only.
    std::vector<std::string> sftpRun = {"sftp", "-P", std::to_string(sshd.port()), "-i", sshd.clientKeyPath(),
                                        "-o", "IdentitiesOnly=yes", "-o", "StrictHostKeyChecking=no",
                                        "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR",
                                        "-b", batch, sshd.user() + "@" + sshd.host()};
    TimeWindow("SFTP", "sftp://" + sshd.user() + ":" + sshd.password() + "@127.0.0.1:" + std::to_string(sshd.port()) +
                           folder, count, home.path(), sftpRun);
    twtest::VsftpdPeer vsftpd;
    bool ftp = vsftpd.Start() && vsftpd.user() == sshd.user();
    if (ftp)
        TimeWindow("FTP", "ftp://" + vsftpd.user() + ":" + vsftpd.password() + "@127.0.0.1:" +
                              std::to_string(vsftpd.port()) + "/%2F" + folder.substr(1),
                   count, home.path());

    twtest::EngineAppScope scope;
    twtest::TempDir config("listing-bench");
    bench::SshdBenchSite site(scope, sshd, config.path());
    RegisterFtpConnections();
    if (!GetProcessResolver())
        StartProcessResolver();
    {
        VUnknownPointer<SessionConfig> session = site.NewSession("Bench/sshd");
        bench::SshdBenchSite::Sftp(session.Get())->SetInitialDirectory(folder.c_str());
        ListTwice(session.Get(), nullptr, "SFTP");
    }

    // The references on the same server and folder.
    std::vector<double> times;
    for (int i = 0; i < 3; i++) {
        bench::Sample s = bench::Run(sftpRun);
        if (s.ok)
            times.push_back(s.seconds);
    }
    if (!times.empty())
        printf("sftp -b \"ls -l\" (login included): %8.3f s (median of %zu)\n", bench::Median(times), times.size());
    std::string prtgcl = bench::SelfFolder() + "/../prtgcl/prtgcl";
    if (access(prtgcl.c_str(), X_OK) == 0) {
        std::string url = "sftp://" + sshd.user() + "@127.0.0.1:" + std::to_string(sshd.port()) + folder + "/";
        times.clear();
        for (int i = 0; i < 3; i++) {
            bench::Sample s = bench::Run({prtgcl, "/F", config.File("prtgcl"), "/RetryCount", "0", "/Password",
                                          sshd.password(), "/AcceptHostKeys", "/List", url},
                                         {{"HOME", work.path()}}, "", work.File("list.txt"));
            if (s.ok)
                times.push_back(s.seconds);
        }
        if (!times.empty())
            printf("prtgcl /List (login included):     %8.3f s (median of %zu)\n", bench::Median(times),
                   times.size());
    } else {
        printf("prtgcl /List: %s is not built\n", prtgcl.c_str());
    }

    // The same folder over FTP from vsftpd, which serves the account's home.
    if (ftp) {
        VUnknownPointer<SessionConfig> session(new SessionConfig);
        session->SetSessionPath("Bench/vsftpd");
        session->SetTransferProtocolName("FTP");
        IConnectConfig* connect = session->GetTransferConnectConfig();
        connect->SetHostName("127.0.0.1");
        connect->SetPort(uint16_t(vsftpd.port()));
        static_cast<RemoteConnectConfig*>(connect)->GetHostPart()->SetUserName(vsftpd.user().c_str());
        session->SetInitialRemoteDirectory(folder.c_str());
        ListTwice(session.Get(), vsftpd.password().c_str(), "FTP");
    } else {
        printf("FTP: vsftpd did not start or serves another account: %s\n", vsftpd.why().c_str());
    }

    system(("rm -rf '" + folder + "'").c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return bench::Main(argc, argv, Parent, WindowChild);
}
