// Terminal file transfers over a socat pty pair: our Zmodem, Xmodem and
// Kermit engines against lrzsz and C-Kermit at the other end, and the same
// programs at both ends over an identical pair, in MB/s.
//
//   terminal_transfer_bench [MB [small MB]]
// MB (default 20) is the Zmodem file; the stop-and-wait protocols (Xmodem,
// Kermit) move `small MB` (default 2); 0 leaves them out.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "halyard/transfers/kermit_transfer.h"
#include "halyard/transfers/pty_peer.h"
#include "halyard/transfers/xymodem_transfer.h"
#include "halyard/transfers/zmodem_transfer.h"
#include "support/process.h"
#include "support/socat_peer.h"
#include "support/temp_dir.h"

namespace {

using transfertest::Clock;
using transfertest::Host;

struct Bed {
    twtest::TempDir dir{"tw-transfer-bench"};
    std::unique_ptr<twtest::SocatPeer> pair;
    std::string Path(const std::string& name) { return dir.File(name); }
    bool Open()
    {
        pair = std::make_unique<twtest::SocatPeer>(twtest::SocatPeer::Mode::PtyPair);
        if (!pair->Start())
            return false;
        mkdir(Path("in").c_str(), 0700);
        mkdir(Path("out").c_str(), 0700);
        return true;
    }
    // `command` in `folder` with end `end` of the pair as its terminal.
    pid_t Spawn(int end, const std::string& folder, const std::string& command)
    {
        std::string line = pair->ptyPath(end);
        return twtest::SpawnProcess({"sh", "-c", "cd '" + folder + "' && " + command + " <" + line + " >" + line},
                                    Path("peer" + std::to_string(end) + ".log"));
    }
};

bool Exited(pid_t pid, int* status) { return waitpid(pid, status, WNOHANG) == pid; }

// The time one run may take; a run still going then has failed, and its
// programs are ended.
const auto kRunLimit = std::chrono::seconds(600);

// Our engine on end 0, `command` on end 1; seconds, or -1 on failure.
template <class Engine>
double RunOurs(Bed& bed, Engine& engine, const std::string& folder, const std::string& command)
{
    Host host;
    host.fd = open(bed.pair->ptyPath(0).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (host.fd < 0)
        return -1;
    auto start = Clock::now();
    pid_t pid = bed.Spawn(1, folder, command);
    engine.Rebind(&host);
    Halyard::TermDataBuffer buffer;
    int status = -1;
    bool exited = false;
    auto deadline = start + kRunLimit;
    while (Clock::now() < deadline && !(exited && engine.Get().IsFinished())) {
        pollfd p{host.fd, POLLIN, 0};
        poll(&p, 1, 1);
        char bytes[65536];
        ssize_t n;
        bool arrived = false;
        while ((n = read(host.fd, bytes, sizeof bytes)) > 0) {
            buffer.Append(bytes, static_cast<int>(n));
            arrived = true;
            if (buffer.FreeRoom() < static_cast<int>(sizeof bytes))
                break;
        }
        if (arrived && !engine.Get().IsFinished())
            engine.Get().ProcessReceived(buffer);
        // As the session's stream: the engine writes until the line is full
        // (Host::Send waits for room), its answers are read in between.
        host.room = 1024;
        engine.Get().OnCanSend();
        for (auto it = host.timers.begin(); it != host.timers.end();) {
            int id = it->first;
            bool due = it->second <= Clock::now();
            ++it;
            if (due)
                engine.Get().OnTimer(id);
        }
        if (!exited && Exited(pid, &status))
            exited = true;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    bool ok = exited && engine.Ok() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) {
        std::fprintf(stderr, "run failed: peer %s exit %d, reports", exited ? "did" : "did not", status);
        for (uint32_t r : host.reports)
            std::fprintf(stderr, " %08X", r);
        std::fprintf(stderr, "\n");
    }
    engine.engine.reset();  // before its host
    close(host.fd);
    if (!exited)
        twtest::StopProcessGroup(pid, 1000);
    return ok ? seconds : -1;
}

// Both ends programs; seconds, or -1 on failure.
double RunTheirs(Bed& bed, const std::string& senderFolder, const std::string& sender,
                 const std::string& receiverFolder, const std::string& receiver)
{
    auto start = Clock::now();
    pid_t a = bed.Spawn(1, receiverFolder, receiver);
    pid_t b = bed.Spawn(0, senderFolder, sender);
    int sa = -1, sb = -1;
    bool aDone = false, bDone = false;
    auto deadline = start + kRunLimit;
    while (!(aDone && bDone) && Clock::now() < deadline) {
        aDone = aDone || Exited(a, &sa);
        bDone = bDone || Exited(b, &sb);
        if (!(aDone && bDone))
            usleep(1000);
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!aDone || !bDone) {
        std::fprintf(stderr, "their run did not end in %lld s\n", static_cast<long long>(kRunLimit.count()));
        if (!aDone)
            twtest::StopProcessGroup(a, 1000);
        if (!bDone)
            twtest::StopProcessGroup(b, 1000);
        return -1;
    }
    bool ok = WIFEXITED(sa) && WEXITSTATUS(sa) == 0 && WIFEXITED(sb) && WEXITSTATUS(sb) == 0;
    return ok ? seconds : -1;
}

// An engine made once its host exists.
template <class Engine>
struct Late {
    std::function<std::unique_ptr<Engine>(Host*)> make;
    std::function<void(Engine&)> entry;
    std::function<bool(Engine&)> ok;
    std::unique_ptr<Engine> engine;
    void Rebind(Host* host)
    {
        engine = make(host);
        entry(*engine);
    }
    Engine& Get() { return *engine; }
    bool Ok() { return ok(*engine); }
};

bool SameFile(const std::string& a, const std::string& b)
{
    return transfertest::ReadAll(a) == transfertest::ReadAll(b);
}

void Row(const char* label, double mb, double ours, double theirs, const char* theirsName)
{
    auto rate = [mb](double s) { return s > 0 ? mb / s : 0.0; };
    std::printf("%-34s ours %8.2f MB/s   %-22s %8.2f MB/s%s\n", label, rate(ours), theirsName, rate(theirs),
                ours < 0 || theirs < 0 ? "   (a run failed)" : "");
}

const char* kKermitLong =
    "set carrier-watch off\nset delay 0\nset file names literal\nset file type binary\n"
    "set receive packet-length 4000\nset send packet-length 4000\n";

// One protocol: its programs' commands for a pair's end, and the rows' labels.
struct Protocol {
    const char* receiveLabel;
    const char* sendLabel;
    const char* theirsLabel;
    std::string ini;  // written as kermit.ini when not empty
    std::function<std::string(Bed&, int end)> sender;    // sends "f" from its folder
    std::function<std::string(Bed&, int end)> receiver;  // receives into its folder
    // The programs at both ends, when not the two above.
    std::function<std::string(Bed&, int end)> theirSender = nullptr;
    std::function<std::string(Bed&, int end)> theirReceiver = nullptr;
};

// A pair with in/f holding `bytes`.
std::unique_ptr<Bed> Prepared(const Protocol& p, const std::string& bytes)
{
    auto bed = std::make_unique<Bed>();
    if (!bed->Open())
        return nullptr;
    transfertest::WriteAll(bed->Path("in/f"), bytes);
    if (!p.ini.empty())
        transfertest::WriteAll(bed->Path("kermit.ini"), p.ini);
    return bed;
}

// Our receive and send against the programs at both ends, one row each.
template <class Engine>
void Compare(const Protocol& p, size_t size,
             std::function<std::unique_ptr<Engine>(Host*, Bed&, bool receiving)> make,
             std::function<void(Engine&, Bed&, bool receiving)> entry, std::function<bool(Engine&)> done)
{
    std::string bytes = transfertest::RandomBytes(size);
    double mb = double(size) / 1e6;
    auto ours = [&](bool receiving) {
        std::unique_ptr<Bed> bed = Prepared(p, bytes);
        if (!bed)
            return -1.0;
        Late<Engine> engine{[&](Host* h) { return make(h, *bed, receiving); },
                            [&](Engine& e) {
                                e.Start();
                                entry(e, *bed, receiving);
                            },
                            [&](Engine& e) { return done(e) && SameFile(bed->Path("in/f"), bed->Path("out/f")); },
                            {}};
        return receiving ? RunOurs(*bed, engine, bed->Path("in"), p.sender(*bed, 1))
                         : RunOurs(*bed, engine, bed->Path("out"), p.receiver(*bed, 1));
    };
    std::unique_ptr<Bed> pair = Prepared(p, bytes);
    if (!pair)
        return;
    double theirs = RunTheirs(*pair, pair->Path("in"), (p.theirSender ? p.theirSender : p.sender)(*pair, 0),
                              pair->Path("out"), (p.theirReceiver ? p.theirReceiver : p.receiver)(*pair, 1));
    Row(p.receiveLabel, mb, ours(true), theirs, p.theirsLabel);
    Row(p.sendLabel, mb, ours(false), theirs, p.theirsLabel);
}

}  // namespace

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    size_t big = (argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20) << 20;
    size_t small = (argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2) << 20;
    auto fixed = [](const std::string& command) { return [command](Bed&, int) { return command; }; };

    using Halyard::KermitTransfer;
    using Halyard::XYModemTransfer;
    using Halyard::ZmodemTransfer;
    Protocol zmodem{"Zmodem receive (sz -b ->)", "Zmodem send (-> rz -b)", "sz -b -> rz -b", "",
                    fixed("sz -b f"), fixed("rz -b")};
    Compare<ZmodemTransfer>(
        zmodem, big,
        [](Host* h, Bed& bed, bool receiving) {
            Halyard::ZmodemOptions options;
            options.downloadFolder = bed.Path("out");
            std::deque<std::string> uploads;
            if (!receiving)
                uploads.push_back(bed.Path("in/f"));
            return std::make_unique<ZmodemTransfer>(h, options, uploads);
        },
        [](ZmodemTransfer&, Bed&, bool) {}, [](ZmodemTransfer& e) { return e.GetState() == ZmodemTransfer::Completed; });

    if (small == 0)
        return 0;
    Protocol xmodem{"Xmodem 1K receive (sx -k ->)", "Xmodem 1K send (-> rx)", "sx -k -> rx", "", fixed("sx -k f"),
                    fixed("rx f")};
    Compare<XYModemTransfer>(
        xmodem, small, [](Host* h, Bed&, bool) { return std::make_unique<XYModemTransfer>(h, "xmodem", true); },
        [](XYModemTransfer& e, Bed& bed, bool receiving) {
            if (receiving)
                e.ReceiveXmodem(bed.Path("out/f"));
            else
                e.SendXmodem(bed.Path("in/f"));
        },
        [](XYModemTransfer& e) { return e.GetState() == XYModemTransfer::Done; });

    // Ymodem's file goes under its own name into the receiving folder. sb and rb at both ends
    // do not finish (rb leaves on the batch's end unanswered, sb asks on), so the programs'
    // column is their Xmodem 1K. rb's last answer can be lost as it exits; at a terminal the
    // shell's prompt follows and ends our send, so a line ends rb's run here too.
    Protocol ymodem{"Ymodem 1K receive (sb -k ->)", "Ymodem 1K send (-> rb)", "sx -k -> rx", "", fixed("sb -k f"),
                    fixed("{ rb; c=$?; echo; exit $c; }"), fixed("sx -k f"), fixed("rx f")};
    Compare<XYModemTransfer>(
        ymodem, small, [](Host* h, Bed&, bool) { return std::make_unique<XYModemTransfer>(h, "ymodem", true); },
        [](XYModemTransfer& e, Bed& bed, bool receiving) {
            if (receiving)
                e.ReceiveYmodem(bed.Path("out"));
            else
                e.SendYmodem({bed.Path("in/f")});
        },
        [](XYModemTransfer& e) {
            if (e.Screen().Errors() != 0)
                std::fprintf(stderr, "Ymodem: %u errors\n", unsigned(e.Screen().Errors()));
            return e.GetState() == XYModemTransfer::Done;
        });

    if (twtest::HaveProgram("kermit")) {
        // C-Kermit opens the line itself; its own output goes to a log.
        auto kermit = [](const std::string& action) {
            return [action](Bed& b, int end) {
                return "(kermit -y " + b.Path("kermit.ini") + " -l " + b.pair->ptyPath(end) + " -i " + action + " >" +
                       b.Path("kermit" + std::to_string(end) + ".log") + " 2>&1 </dev/null)";
            };
        };
        Protocol long_packets{"Kermit 4000 receive (kermit -s ->)", "Kermit 4000 send (-> kermit -r)",
                              "kermit -s -> kermit -r", kKermitLong, kermit("-s f"), kermit("-r")};
        Compare<KermitTransfer>(
            long_packets, small, [](Host* h, Bed&, bool) { return std::make_unique<KermitTransfer>(h, false); },
            [](KermitTransfer& e, Bed& bed, bool receiving) {
                if (receiving)
                    e.ReceiveFiles(bed.Path("out"));
                else
                    e.SendFiles({bed.Path("in/f")});
            },
            [](KermitTransfer& e) { return e.GetState() == KermitTransfer::KermitDone; });
    }
    return 0;
}
