// Host output through the terminal's SSH stream, ours against OpenSSH's
// `ssh -tt` with the same cipher and MAC: `head -c N /dev/urandom | base64`
// run in a pty, ours into a session that only counts what it takes, theirs
// to /dev/null. Then 200,000,000 zero bytes as base64 into a terminal that
// takes only a set rate, to show that flow control holds the host back and
// memory stays flat.
//
//   terminal_stream_bench [MiB]     (1024)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QTimer>

#include "bench_harness.h"
#include "connection/connection_test_support.h"
#include "halyard/recording_session.h"
#include "halyard/ssh/ssh_stream.h"
#include "protocols/protocol_test_support.h"
#include "protocols/ssh2/ssh2_config.h"

namespace {

const int kRuns = 3;

const uint64_t kSlowBytes = 200000000;
const uint64_t kSlowRate = 16 << 20;   // bytes a second the slow terminal takes

// Takes what the stream has as the terminal would, keeping nothing; with a
// rate, no more than that many bytes a second (a slow emulator).
class CountingSession : public twtest::RecordingSession {
public:
    CountingSession(IConnectConfig* config, uint64_t rate)
        : RecordingSession(config), m_scratch(1 << 20), m_rate(rate), m_start(std::chrono::steady_clock::now())
    {
        if (m_rate) {
            // The stream says nothing more once its buffer is full: look again.
            QObject::connect(&m_timer, &QTimer::timeout, [this] { OnDataReady(); });
            m_timer.start(5);
        }
    }
    void OnDataReady() override
    {
        if (!stream)
            return;
        Halyard::TermDataBuffer& buffer = stream->ReceiveBuffer();
        while (int n = std::min(buffer.Unread(), int(std::min<uint64_t>(m_scratch.size(), Allowed())))) {
            buffer.Read(m_scratch.data(), n);
            count += uint64_t(n);
        }
    }
    uint64_t count = 0;

private:
    uint64_t Allowed() const
    {
        if (!m_rate)
            return UINT64_MAX;
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        uint64_t due = uint64_t(seconds * double(m_rate));
        return due > count ? due - count : 0;
    }
    std::vector<char> m_scratch;
    uint64_t m_rate;
    std::chrono::steady_clock::time_point m_start;
    QTimer m_timer;
};

std::string Variable(const char* name)
{
    const char* value = getenv(name);
    return value ? value : "";
}

// The child: runs "COMMAND" in a pty over our stream.
int Ours(const std::vector<std::string>& words)
{
    if (words.empty() || words.size() > 2)
        return 2;
    uint64_t rate = words.size() == 2 ? strtoull(words[1].c_str(), nullptr, 10) : 0;
    // No display: the stream's prompts are never shown here.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    twtest::RegisterTerminalSshModules();
    // The saved session's store first: the global settings are read from it.
    conntest::SavedSession saved;
    GetSSH2GlobalConfig()->m_autoAcceptHostKeys.SetValue(true);
    std::string key = Variable("TW_BENCH_KEY"), cipher = Variable("TW_BENCH_CIPHER"), mac = Variable("TW_BENCH_MAC");
    std::string compression = Variable("TW_BENCH_COMPRESSION");
    saved.Load(atoi(Variable("TW_BENCH_PORT").c_str()), Variable("TW_BENCH_USER"), "publickey", [&](VProfileKey& k) {
        k.SetDword("Use Global Public Key", 0);
        k.SetString("Identity Filename", VString(key.c_str()));
        if (!cipher.empty())
            k.SetString("Cipher List", VString(cipher.c_str()));
        if (!mac.empty())
            k.SetString("MAC List", VString(mac.c_str()));
        if (!compression.empty())
            k.SetString("Compression List", VString(compression.c_str()));
        k.SetDword("Use Shell Command", 1);
        k.SetString("Shell Command", VString(words[0].c_str()));
    });
    SSH2Config* config = QueryHeldInterface<SSH2Config>(saved.Session()->GetTerminalConnectConfig(), IID_SSH2Config);
    if (!config)
        return 2;
    CountingSession* session = new CountingSession(config, rate);
    Halyard::SSHStream* stream = new Halyard::SSHStream(session);
    session->stream = stream;
    bool ok = stream->Connect() && bench::PumpUntil([&] { return session->closed; }, 600000) &&
              stream->GetExitStatus() == 0;
    // A slow terminal is still taking what came before the close.
    uint64_t before = UINT64_MAX;
    while (ok && rate && session->count != before) {
        before = session->count;
        bench::PumpUntil([] { return false; }, 200);
    }
    fprintf(stderr, "received %llu, exit %lld, %s\n%s\n", (unsigned long long)session->count,
            (long long)stream->GetExitStatus(), session->closeText.c_str(), session->Notes().c_str());
    twtest::RecordingSession* recording = session;
    twtest::EndStream(stream, recording);
    return ok ? 0 : 1;
}

int Parent(const std::vector<std::string>& words)
{
    uint64_t mib = words.empty() ? 1024 : strtoull(words[0].c_str(), nullptr, 10);
    uint64_t size = mib * 1024 * 1024;
    bench::TestBed bed;
    if (!bed.Start())
        return 2;
    // base64 makes 4 bytes of 3 and a line end every 76.
    uint64_t shown = size * 4 / 3 * 77 / 76;
    std::string produce = "head -c " + std::to_string(size) + " /dev/urandom | base64";
    bench::Table table("Terminal SSH stream, `" + produce + "` in a pty (about " +
                       std::to_string(shown >> 20) + " MiB shown)");
    for (const bench::Algorithms& row : bench::StandardRows()) {
        if (row.compression)
            continue;
        auto ours = [&](const std::string& command) { return bed.RunOurs({command}, row); };
        auto theirs = [&](const std::string& command) {
            return bed.RunOpenSsh("ssh", {"-tt", bed.Login(), command}, row, "", "/dev/null");
        };
        std::vector<bench::Sample> oursBase, theirsBase, a, b;
        bench::Alternate(
            kRuns, [&] { return ours("true"); }, [&] { return theirs("true"); }, oursBase, theirsBase);
        bench::Alternate(
            kRuns, [&] { return ours(produce); }, [&] { return theirs(produce); }, a, b);
        table.Add(row.label, shown, a, b, bench::MedianOf(oursBase), bench::MedianOf(theirsBase));
    }
    table.Note("Median of 3 alternating runs each; start-up and login (`true`) taken off time and CPU.");
    table.Note("Ours: the stream's session takes every byte out as the terminal would, then drops it.");
    table.Note("Rates are of the base64 text shown; the random bytes are made on the server in both.");
    table.Print();

    // Flow control: the host produces far faster than this terminal takes.
    const bench::Algorithms& row = bench::StandardRows().front();
    std::string zeros = "head -c " + std::to_string(kSlowBytes) + " /dev/zero | base64";
    bench::Sample slow = bed.RunOurs({zeros, std::to_string(kSlowRate)}, row);
    uint64_t slowShown = kSlowBytes * 4 / 3 * 77 / 76;
    // The child says how much it took: all of it, with the pty's CR before each LF.
    size_t at = slow.errors.find("received ");
    uint64_t taken = at == std::string::npos ? 0 : strtoull(slow.errors.c_str() + at + 9, nullptr, 10);
    uint64_t expected = (kSlowBytes + 2) / 3 * 4;
    expected += (expected + 75) / 76 * 2;
    slow.ok = slow.ok && taken == expected;
    printf("\nSlow terminal, `%s` (%s) taken at %llu MiB/s: %llu of %llu bytes, %s in %.1f s (%.1f MiB/s), "
           "peak RSS %.1f MiB\n",
           zeros.c_str(), row.label.c_str(), (unsigned long long)(kSlowRate >> 20), (unsigned long long)taken,
           (unsigned long long)expected, slow.ok ? "completed" : "FAILED", slow.seconds,
           slow.seconds > 0 ? double(slowShown) / 1048576.0 / slow.seconds : 0.0, double(slow.peakRssKiB) / 1024.0);
    return table.AllOk() && slow.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    return bench::Main(argc, argv, Parent, Ours);
}
