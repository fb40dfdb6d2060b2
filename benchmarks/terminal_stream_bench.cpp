// Host output through the terminal's SSH stream, ours against OpenSSH's
// `ssh -tt` with the same cipher and MAC: `head -c N /dev/urandom | base64`
// run in a pty, ours into a session that only counts what it takes, theirs
// to /dev/null.
//
//   terminal_stream_bench [MiB]     (1024)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_harness.h"
#include "connection/connection_test_support.h"
#include "halyard/recording_session.h"
#include "halyard/ssh/ssh_stream.h"
#include "protocols/protocol_test_support.h"
#include "protocols/ssh2/ssh2_config.h"

namespace {

const int kRuns = 3;

// Takes everything the stream has as the terminal would, keeping nothing.
class CountingSession : public twtest::RecordingSession {
public:
    explicit CountingSession(IConnectConfig* config) : RecordingSession(config), m_scratch(1 << 20) {}
    void OnDataReady() override
    {
        Halyard::TermDataBuffer& buffer = stream->ReceiveBuffer();
        while (int n = std::min(buffer.Unread(), int(m_scratch.size()))) {
            buffer.Read(m_scratch.data(), n);
            count += uint64_t(n);
        }
    }
    uint64_t count = 0;

private:
    std::vector<char> m_scratch;
};

std::string Variable(const char* name)
{
    const char* value = getenv(name);
    return value ? value : "";
}

// The child: runs "COMMAND" in a pty over our stream.
int Ours(const std::vector<std::string>& words)
{
    if (words.size() != 1)
        return 2;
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
    CountingSession* session = new CountingSession(config);
    Halyard::SSHStream* stream = new Halyard::SSHStream(session);
    session->stream = stream;
    bool ok = stream->Connect() && bench::PumpUntil([&] { return session->closed; }, 600000) &&
              stream->GetExitStatus() == 0;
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
    return table.AllOk() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    return bench::Main(argc, argv, Parent, Ours);
}
