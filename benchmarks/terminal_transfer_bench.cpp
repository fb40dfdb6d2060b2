// Terminal file transfers over a socat pty pair: our Zmodem, Xmodem and
// Kermit engines against lrzsz and C-Kermit at the other end, and the same
// programs at both ends over an identical pair, in MB/s.
//
//   terminal_transfer_bench [MB [small MB]]
// MB (default 20) is the Zmodem file; the stop-and-wait protocols (Xmodem,
// Kermit) move `small MB` (default 2).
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
    auto deadline = start + std::chrono::seconds(600);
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
    engine.engine.reset();  // before its host
    close(host.fd);
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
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
    waitpid(b, &sb, 0);
    waitpid(a, &sa, 0);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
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

}  // namespace

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    size_t big = (argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20) << 20;
    size_t small = (argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2) << 20;
    double bigMb = double(big) / 1e6, smallMb = double(small) / 1e6;

    {
        // Zmodem, receiving: sz -b to us, and to rz -b.
        Bed bed;
        if (!bed.Open())
            return 1;
        transfertest::WriteAll(bed.Path("in/f"), transfertest::RandomBytes(big));
        Halyard::ZmodemOptions options;
        options.downloadFolder = bed.Path("out");
        Late<Halyard::ZmodemTransfer> ours{
            [&](Host* h) { return std::make_unique<Halyard::ZmodemTransfer>(h, options, std::deque<std::string>{}); },
            [](Halyard::ZmodemTransfer& e) { e.Start(); },
            [&](Halyard::ZmodemTransfer& e) {
                return e.GetState() == Halyard::ZmodemTransfer::Completed && SameFile(bed.Path("in/f"), bed.Path("out/f"));
            }, {}};
        double a = RunOurs(bed, ours, bed.Path("in"), "sz -b f");
        Bed pair2;
        pair2.Open();
        transfertest::WriteAll(pair2.Path("in/f"), transfertest::ReadAll(bed.Path("in/f")));
        double b = RunTheirs(pair2, pair2.Path("in"), "sz -b f", pair2.Path("out"), "rz -b");
        Row("Zmodem receive (sz -b ->)", bigMb, a, b, "sz -b -> rz -b");

        // Zmodem, sending: us to rz -b, and sz -b to rz -b.
        Bed send;
        send.Open();
        transfertest::WriteAll(send.Path("in/f"), transfertest::ReadAll(bed.Path("in/f")));
        Late<Halyard::ZmodemTransfer> sender{
            [&](Host* h) {
                return std::make_unique<Halyard::ZmodemTransfer>(h, Halyard::ZmodemOptions(),
                                                                 std::deque<std::string>{send.Path("in/f")});
            },
            [](Halyard::ZmodemTransfer& e) { e.Start(); },
            [&](Halyard::ZmodemTransfer& e) {
                return e.GetState() == Halyard::ZmodemTransfer::Completed && SameFile(send.Path("in/f"), send.Path("out/f"));
            }, {}};
        double c = RunOurs(send, sender, send.Path("out"), "rz -b");
        Row("Zmodem send (-> rz -b)", bigMb, c, b, "sz -b -> rz -b");
    }
    {
        // Xmodem 1K, receiving from sx and sending to rx.
        Bed bed;
        bed.Open();
        transfertest::WriteAll(bed.Path("in/f"), transfertest::RandomBytes(small));
        Late<Halyard::XYModemTransfer> ours{
            [](Host* h) { return std::make_unique<Halyard::XYModemTransfer>(h, "xmodem", true); },
            [&](Halyard::XYModemTransfer& e) { e.Start(); e.ReceiveXmodem(bed.Path("out/f")); },
            [&](Halyard::XYModemTransfer& e) {
                return e.GetState() == Halyard::XYModemTransfer::Done && SameFile(bed.Path("in/f"), bed.Path("out/f"));
            }, {}};
        double a = RunOurs(bed, ours, bed.Path("in"), "sx -k f");
        Bed pair2;
        pair2.Open();
        transfertest::WriteAll(pair2.Path("in/f"), transfertest::ReadAll(bed.Path("in/f")));
        double b = RunTheirs(pair2, pair2.Path("in"), "sx -k f", pair2.Path("out"), "rx f");
        Row("Xmodem 1K receive (sx -k ->)", smallMb, a, b, "sx -k -> rx");
        Bed send;
        send.Open();
        transfertest::WriteAll(send.Path("in/f"), transfertest::ReadAll(bed.Path("in/f")));
        Late<Halyard::XYModemTransfer> sender{
            [](Host* h) { return std::make_unique<Halyard::XYModemTransfer>(h, "xmodem", true); },
            [&](Halyard::XYModemTransfer& e) { e.Start(); e.SendXmodem(send.Path("in/f")); },
            [&](Halyard::XYModemTransfer& e) {
                return e.GetState() == Halyard::XYModemTransfer::Done && SameFile(send.Path("in/f"), send.Path("out/f"));
            }, {}};
        double c = RunOurs(send, sender, send.Path("out"), "rx f");
        Row("Xmodem 1K send (-> rx)", smallMb, c, b, "sx -k -> rx");
    }
    if (twtest::HaveProgram("kermit")) {
        // Kermit with long packets, both ways, against C-Kermit to C-Kermit.
        Bed bed;
        bed.Open();
        setenv("HOME", bed.dir.path().c_str(), 1);
        transfertest::WriteAll(bed.Path("kermit.ini"), kKermitLong);
        transfertest::WriteAll(bed.Path("in/f"), transfertest::RandomBytes(small));
        // C-Kermit opens the line itself; its own output goes to a log.
        auto kermit = [](Bed& b, int end, const std::string& action) {
            return "(kermit -y " + b.Path("kermit.ini") + " -l " + b.pair->ptyPath(end) + " -i " + action + " >" +
                   b.Path("kermit" + std::to_string(end) + ".log") + " 2>&1 </dev/null)";
        };
        Late<Halyard::KermitTransfer> ours{
            [](Host* h) { return std::make_unique<Halyard::KermitTransfer>(h, false); },
            [&](Halyard::KermitTransfer& e) { e.Start(); e.ReceiveFiles(bed.Path("out")); },
            [&](Halyard::KermitTransfer& e) {
                return e.GetState() == Halyard::KermitTransfer::KermitDone && SameFile(bed.Path("in/f"), bed.Path("out/f"));
            }, {}};
        double a = RunOurs(bed, ours, bed.Path("in"), kermit(bed, 1, "-s f"));
        Bed pair2;
        pair2.Open();
        transfertest::WriteAll(pair2.Path("in/f"), transfertest::ReadAll(bed.Path("in/f")));
        transfertest::WriteAll(pair2.Path("kermit.ini"), kKermitLong);
        double b = RunTheirs(pair2, pair2.Path("in"), kermit(pair2, 0, "-s f"), pair2.Path("out"), kermit(pair2, 1, "-r"));
        Row("Kermit 4000 receive (kermit -s ->)", smallMb, a, b, "kermit -s -> kermit -r");
        Bed send;
        send.Open();
        transfertest::WriteAll(send.Path("in/f"), transfertest::ReadAll(bed.Path("in/f")));
        Late<Halyard::KermitTransfer> sender{
            [](Host* h) { return std::make_unique<Halyard::KermitTransfer>(h, false); },
            [&](Halyard::KermitTransfer& e) { e.Start(); e.SendFiles({send.Path("in/f")}); },
            [&](Halyard::KermitTransfer& e) {
                return e.GetState() == Halyard::KermitTransfer::KermitDone && SameFile(send.Path("in/f"), send.Path("out/f"));
            }, {}};
        transfertest::WriteAll(send.Path("kermit.ini"), kKermitLong);
        double c = RunOurs(send, sender, send.Path("out"), kermit(send, 1, "-r"));
        Row("Kermit 4000 send (-> kermit -r)", smallMb, c, b, "kermit -s -> kermit -r");
    }
    return 0;
}
