// The main window's refresh with a full house: 20 session windows connected
// to the test bed's sshd in one main window (offscreen), 2,000 finished
// rows in the transfer queue, then 1,000 idle passes (the routing refresh
// included) and 1,000 activations of one window after another. Per kind:
// the median, the 99th percentile and the longest, and the mean of the
// first and the last hundred, which must not grow.
//
//   main_frame_bench [windows] [rows] [passes]     (default 20 2000 1000)
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_harness.h"
#include "bench_remote_document.h"
#include "sshd_bench_site.h"
#include "config/model/global_config.h"
#include "engine/session/session_cache.h"
#include "foundation/qt_test_loop.h"
#include "foundation/runtime/resolver.h"
#include "portage/core/stand_in_documents.h"
#include "portage/documents/remote_document.h"
#include "portage/mainframe/command_routes.h"
#include "portage/mainframe/main_frame.h"
#include "portage/mainframe/main_frame_commands.h"
#include "portage/transfers/queue_test_support.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"
#include "widgets/mdi/client_area.h"

// The toolkit's font library keeps its cache until exit.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer calls this hook by name at startup; the rule drops leak reports whose stack
    // passes through that library, and other leaks are still reported.
    return "leak:libfontconfig.so\n";
}

namespace {

using bench::BenchDocument;

// A session window over its document, answering the routing questions
// from the document's own state.
class SessionWindow : public ChildFrame, public TemplateFrame, public IRoutedWindow {
    Q_OBJECT
    Q_INTERFACES(IRoutedWindow)
public:
    SessionWindow(ChildFrameHost* host, SessionConfig* config, const char* password) : ChildFrame(host)
    {
        setWidget(new QWidget(this));
        m_document = std::make_unique<BenchDocument>(nullptr, nullptr, config);
        // The password and the frame are set before OnNewDocument, so the document has both by the
        // time it is initialised.
        m_document->GetSession()->SetPassword(password);
        m_document->SetFrame(this);
        m_document->OnNewDocument();
    }
    // The document was given this window by SetFrame, so it goes first, while the ChildFrame and
    // TemplateFrame bases still exist.
    ~SessionWindow() override { m_document.reset(); }
    BenchDocument* Document() const { return m_document.get(); }

    bool IsLocalWindow() const override { return false; }
    void OnInitialUpdate() override {}
    TemplateFrame* AsTemplateFrame() override { return this; }
    bool CreateFrameWindow() override { return true; }
    void AdoptDocument(TemplateDocument*) override {}
    void InitialUpdate(bool) override {}

    // Document and remote routes land on the same object, the explorer's on the window itself. Any
    // other kind gets null, meaning this window has no target for it.
    QObject* GetRouteTarget(RouteTargetKind kind) override
    {
        switch (kind) {
        case kTargetDocument:
        case kTargetRemote:
            return m_document.get();
        case kTargetExplorer:
            return this;
        default:
            return nullptr;
        }
    }
    // Each answer is asked of the document at the time of the call, nothing is cached. With a
    // connected document, actionFileDisconnect is enabled and actionFileReconnect is not; an
    // action not named here follows IsBrowsable. `checked` may be null and is otherwise cleared,
    // as no command here is a toggle.
    bool IsCommandEnabled(const CommandRoute& route, bool* checked) override
    {
        if (checked)
            *checked = false;
        std::string name(route.action);
        if (name == "actionViewStop")
            return m_document->CanStop();
        if (name == "actionToolsQuoteCommand")
            return m_document->CanQuoteCommand();
        if (name == "actionFileResume")
            return m_document->CanRestart();
        if (name == "actionFileDisconnect")
            return m_document->IsConnected();
        if (name == "actionFileReconnect")
            return !m_document->IsConnected();
        return m_document->IsBrowsable();
    }
    // The bench measures the refresh, not the commands: every route gets a
    // handler that does nothing.
    RouteHandler GetRouteHandler(const CommandRoute&, QObject* target) override
    {
        return RouteHandler{target, [] {}};
    }

private:
    std::unique_ptr<BenchDocument> m_document;
};

// All in milliseconds. `first` and `last` are means over the passes in the order they ran; the
// other three come from the sorted times.
struct Spread {
    double median, p99, longest, first, last;
};

// Takes its own copy of the times, because it sorts them. An empty vector gives all zeros.
Spread Summarise(std::vector<double> ms)
{
    Spread s{};
    if (ms.empty())
        return s;
    // With fewer than 200 samples the two ends overlap, and with 100 or fewer they are the same
    // samples, so `first` equals `last` and shows no growth.
    size_t tail = std::min<size_t>(100, ms.size());
    // Must run before the sort, which destroys the order of the passes that these two means depend
    // on.
    for (size_t i = 0; i < tail; ++i) {
        s.first += ms[i] / double(tail);
        s.last += ms[ms.size() - tail + i] / double(tail);
    }
    std::sort(ms.begin(), ms.end());
    // With 1000 samples the median is index 500 of the sorted times and the 99th percentile index
    // 990, which leaves nine samples above it.
    s.median = ms[ms.size() / 2];
    s.p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    s.longest = ms.back();
    return s;
}

void Print(const char* what, const Spread& s, double target)
{
    // The verdict goes by the 99th percentile, not the longest pass, so a single slow pass among
    // 1000 does not print OVER. It is only printed; the exit status does not depend on it.
    printf("%-12s median %7.3f ms  p99 %7.3f ms  longest %7.3f ms  first 100 %7.3f ms  last 100 %7.3f ms  "
           "(target %.0f ms)%s\n",
           what, s.median, s.p99, s.longest, s.first, s.last, target, s.p99 < target ? "" : "  OVER");
}

// Tiny files uploaded through the queue until every row reads finished.
int FillQueue(MainFrame& frame, twtest::StandInDocument& site, const std::string& from,
              const std::string& into, int rows)
{
    mkdir(from.c_str(), 0755);
    FileObjectList sources;
    for (int i = 0; i < rows; ++i) {
        std::string name = "row-" + std::to_string(i);
        FILE* file = fopen((from + "/" + name).c_str(), "wb");
        // Nothing has been queued yet at this point, so main reports 0 finished rows and carries
        // on.
        if (file == nullptr)
            return 0;
        fputc('x', file);
        fclose(file);
        VUnknownPointer<FileAttributes> entry(new FileAttributes);
        entry->SetName(name.c_str());
        entry->SetParentPath(from.c_str(), -1);
        // Detach gives up this pointer's reference, and the list's new pointer takes it over; the
        // entry must not be used here afterwards.
        sources.emplace_back(entry.Detach());
    }
    VUnknownPointer<FileAttributes> target(new FileAttributes);
    // Splits the path at its last slash: "/home/u/frame-bench" becomes the name "frame-bench"
    // under the parent "/home/u".
    target->SetName(into.substr(into.rfind('/') + 1).c_str());
    target->SetParentPath(into.substr(0, into.rfind('/')).c_str(), -1);
    target->SetAttributeBits(FileAttributes::kFolder);
    TransferOptions options;
    options.existingFileAction = 1;
    TransferQueueView* view = frame.Queue()->GetView();
    view->QueueTransfer(nullptr, sources, &site, FileObjectList{VUnknownPointer<FileSystemObject>(target.Detach())},
                        options, 1);
    // Keeps the event loop running while the queue works, for an hour at most.
    twtest::PumpUntil([&] { return !view->IsBusy(); }, 3600 * 1000);
    return int(view->GetItems(false).size());
}

}  // namespace

int main(int argc, char** argv)
{
    int windows = argc > 1 ? atoi(argv[1]) : 20;
    int rows = argc > 2 ? atoi(argv[2]) : 2000;
    int passes = argc > 3 ? atoi(argv[3]) : 1000;
    // Zero rows is allowed and skips the queue. Zero windows is not, since the activation loop
    // takes its index modulo the number of windows.
    if (windows <= 0 || rows < 0 || passes <= 0) {
        fprintf(stderr, "usage: %s [windows] [rows] [passes]\n", argv[0]);
        return 2;
    }
    setlocale(LC_CTYPE, "C.UTF-8");
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // Set before twtest::App, because Qt chooses its platform plugin when the application object
    // is created. A value from the environment wins, so the bench can be run on a real display.
    if (getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    twtest::App();
    twtest::SshdPeer sshd{twtest::SshdOptions()};
    if (!bench::StartSshdWithPassword(sshd))
        return 1;
    std::string into = bench::AccountFolder(sshd, "frame-bench");
    if (into.empty())
        return 1;
    // The sessions log in as this user, who has to be able to write the uploaded rows here.
    twtest::RunProcess({"chown", sshd.user(), into});
    twtest::TempDir work("frame-bench");
    chmod(work.path().c_str(), 0755);

    twtest::EngineAppScope scope;
    bench::SshdBenchSite site(scope, sshd, work.File("cfg"));
    if (!GetProcessResolver())
        StartProcessResolver();
    LogConsumerScope quiet(0);
    scope.Global().SetText("Transfer Queue State", "");
    // FillQueue waits for the transfers to finish, so the queue must not start out suspended.
    scope.Global().SetFlag("Suspend Queued Transfers", false);
    uint32_t id = site.CacheSession("Bench/sshd");
    if (id == 0)
        return 1;
    {
        VUnknownPointer<twtest::QueueApp> app(new twtest::QueueApp);
        twtest::InstallStandInTemplates(*app);
        IMainFrameCommands commands;
        auto* frame = new MainFrame(app.Get(), &commands, &scope.Global(), false);
        frame->InitializeLayout();
        frame->resize(1200, 800);
        frame->show();
        std::vector<std::string> told;
        twtest::StandInDocument target(app->GetRemoteTemplate(), 2, id, told);
        QElapsedTimer clock;
        clock.start();
        int queued = rows ? FillQueue(*frame, target, work.File("rows"), into, rows) : 0;
        printf("%d finished rows in the queue in %.1f s\n", queued, double(clock.nsecsElapsed()) / 1e9);

        std::vector<SessionWindow*> opened;
        clock.restart();
        for (int i = 0; i < windows; ++i) {
            // The temporary holding the new session lives until the end of this statement, so the
            // configuration is valid throughout the constructor.
            auto* window = new SessionWindow(frame, site.NewSession("Bench/sshd").Get(), sshd.password().c_str());
            window->setWindowTitle(QString("sshd %1").arg(i + 1));
            window->ShowChild();
            window->Document()->OpenSessionWindow("bench");
            opened.push_back(window);
        }
        // Connected is not enough: an operation still running would put its work into the timed
        // passes. After 120000 ms the bench goes on anyway, and the next line printed tells how
        // many windows made it.
        twtest::PumpUntil(
            [&] {
                for (SessionWindow* window : opened)
                    if (!window->Document()->IsConnected() || window->Document()->GetOperation() != 0)
                        return false;
                return true;
            },
            120000);
        int connected = 0;
        for (SessionWindow* window : opened)
            connected += window->Document()->IsConnected() ? 1 : 0;
        printf("%d of %d session windows connected in %.1f s\n", connected, windows,
               double(clock.nsecsElapsed()) / 1e9);

        std::vector<double> idle, activations;
        for (int i = 0; i < passes; ++i) {
            clock.restart();
            // No events are processed in this loop, so a sample holds the refresh alone.
            frame->RefreshNow();
            idle.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        for (int i = 0; i < passes; ++i) {
            // Goes round the windows in turn: 20 windows and 1000 passes activate each one 50
            // times. With a single window, every pass activates the same one again.
            SessionWindow* next = opened[size_t(i) % opened.size()];
            clock.restart();
            frame->Area()->ActivateSubWindow(next);
            // Inside the timed span, so that work the activation leaves to the event loop counts
            // as well.
            QCoreApplication::processEvents();
            activations.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        Print("idle pass", Summarise(idle), 5);
        Print("activation", Summarise(activations), 20);
        // The windows go before the frame that hosts them, and the frame before the application
        // and commands it was given pointers to.
        for (SessionWindow* window : opened)
            delete window;
        delete frame;
    }
    // Uses of the cached session can be left over, so it is released until its count reaches zero.
    while (GetSessionCache()->GetUseCount(id) > 0)
        GetSessionCache()->Release(id);
    // This folder was not made inside `work`, whose cleanup therefore does not cover it.
    twtest::RunProcess({"rm", "-rf", into});
    return 0;
}

#include "main_frame_bench.moc"
