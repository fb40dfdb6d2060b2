// Bulk data through a session channel, ours against OpenSSH's `ssh` with
// the same cipher and MAC: the output of `head -c` on the server written
// to /dev/null, and a file sent into `cat > /dev/null` on the server.
//
//   session_channel_bench [MiB]     (1024)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_harness.h"
#include "foundation/text/istring.h"
#include "ssh/channels/session_channel.h"
#include "ssh/transport/ssh_packet.h"

namespace {

// Runs for each side of a comparison. The note printed under the tables spells out "Median of 3",
// so the two must change together.
const int kRuns = 3;
// 65,536 bytes: both the size of the send buffer and the most that one read may put into it.
const uint32_t kReadSize = 0x10000;

// The side of the channel that decides what is asked of the server: one command, with no terminal,
// forwarding or subsystem. It also records how the channel ended, and Ours polls `closed` to know
// when to stop pumping.
class Owner : public VUnknown<SSH2::ISessionControl> {
public:
    explicit Owner(std::string command) : m_command(std::move(command)) {}
    void SetExitStatus(uint32_t status) override { exitStatus = int(status); }
    bool WantsPty() override { return false; }
    bool WantsX11() override { return false; }
    bool WantsAgentForwarding() override { return false; }
    bool GetSubsystem(IString*) override { return false; }
    bool GetCommand(IString* text) override
    {
        text->AssignNarrow(m_command.c_str(), 0);
        return true;
    }
    void GetX11AuthData(IString*, IBuffer*) override {}
    void SetError(IReportMessageParams* error) override
    {
        fprintf(stderr, "session error: %s\n", error->GetText());
        failed = true;
    }
    void ShowMessage(IReportMessageParams*, int) override {}
    void OnChannelClosed(SSH2::SessionChannel*, IReportMessageParams* reason) override
    {
        closed = true;
        // A missing reason or a zero code is an ordinary close; only a nonzero code fails the run.
        if (reason && reason->GetCode()) {
            fprintf(stderr, "channel closed: %s\n", reason->GetText());
            failed = true;
        }
    }
    // Starts at -1 so that a channel that closes without delivering an exit status is not taken
    // for success, which requires 0.
    int exitStatus = -1;
    bool closed = false, failed = false;

private:
    std::string m_command;
};

// Writes what arrives to `out`; sends `in` as the window allows, then EOF.
class Session : public VUnknown<SSH2::SessionChannel> {
public:
    Session(int in, int out) : m_in(in), m_out(out), m_buffer(new unsigned char[kReadSize]) {}
    void OnWindowAdjust() override { SendMore(); }
    void OnData(const unsigned char* data, uint32_t n, SSH2::SSHPacket*) override
    {
        // A short write marks the run as failed but does not stop it: the bytes are still counted
        // and consumed.
        if (write(m_out, data, n) != ssize_t(n))
            failed = true;
        received += n;
        ConsumeData(n);
    }
    void OnExtendedData(uint32_t, const unsigned char* data, uint32_t n, SSH2::SSHPacket*) override
    {
        // The command's error output goes to our own stderr, apart from the measured stream, and
        // is left out of `received`.
        fwrite(data, 1, n, stderr);
        ConsumeData(n);
    }
    bool SendPtyRequest() override { return false; }
    void OnStarted(bool accepted) override
    {
        started = accepted;
        SendMore();
    }
    // Called once the start is answered and again on each window adjustment, so it must be able to
    // resume. If 65,536 bytes were read and SendData took 32,768, m_used stands at 32,768; when
    // the next call takes 0 the loop leaves, and the next adjustment carries on from that offset.
    void SendMore()
    {
        SSH2::IChannelProcessor* processor = GetChannelProcessor();
        // A negative m_in means there is nothing to send. The eofSent test keeps later window
        // adjustments from reading again or sending a second EOF.
        if (!processor || !started || m_in < 0 || eofSent)
            return;
        for (;;) {
            // Equal at the start (both 0) and whenever the buffer has been sent in full. Reading
            // only then keeps unsent bytes from being overwritten.
            if (m_have == m_used) {
                ssize_t n = read(m_in, m_buffer.get(), kReadSize);
                // End of input and a read error both send EOF, so that the remote command sees its
                // input end; only the error counts as a failure.
                if (n <= 0) {
                    failed = failed || n < 0;
                    eofSent = true;
                    processor->SendEof();
                    return;
                }
                m_have = uint32_t(n);
                m_used = 0;
            }
            uint32_t n = processor->SendData(m_buffer.get() + m_used, m_have - m_used);
            if (n == 0)
                return;
            m_used += n;
            sent += n;
        }
    }
    bool started = false, eofSent = false, failed = false;
    uint64_t received = 0, sent = 0;

private:
    int m_in, m_out;
    std::unique_ptr<unsigned char[]> m_buffer;
    uint32_t m_have = 0, m_used = 0;
};

// The child: "COMMAND", its standard input and output being ours.
int Ours(const std::vector<std::string>& words)
{
    // Expects the mode and the command. A wrong count returns 2, a failed login or transfer 1.
    if (words.size() != 2)
        return 2;
    bool sending = words[0] == "send";
    bench::OwnConnection connection;
    if (!connection.Login())
        return 1;
    Owner* owner = new Owner(words[1]);
    // When receiving, -1 as the input turns SendMore into a no-op, so standard input is left
    // unread.
    Session* session = new Session(sending ? 0 : -1, 1);
    // A lost connection also ends the wait, which is why `closed` is tested again afterwards: a
    // disconnect without a channel close is a failure.
    bool ok = session->Open(connection.pump(), owner, nullptr) &&
              bench::PumpUntil([&] { return owner->closed || connection.Disconnected(); }, 600000) &&
              owner->closed && !owner->failed && !session->failed && owner->exitStatus == 0;
    fprintf(stderr, "sent %llu, received %llu, exit %d\n", (unsigned long long)session->sent,
            (unsigned long long)session->received, owner->exitStatus);
    // Released only now, because the result and the line above still read both objects.
    session->Release();
    owner->Release();
    return ok ? 0 : 1;
}

// For each algorithm row, runs our child and `ssh` in alternation three ways: an empty command,
// data out of the server and data into it. The exit status is 0 only if both tables report all
// their runs as good.
int Parent(const std::vector<std::string>& words)
{
    uint64_t mib = words.empty() ? 1024 : strtoull(words[0].c_str(), nullptr, 10);
    uint64_t size = mib * 1024 * 1024;
    bench::TestBed bed;
    if (!bed.Start())
        return 2;
    std::string random = bed.MakeFile("random", size, false);
    std::string text = bed.MakeFile("text", size, true);
    std::string empty = bed.MakeFile("empty", 0, false);

    bench::Table out(std::string("Session channel, ") + std::to_string(mib) + " MiB out of `head -c` to /dev/null");
    bench::Table in(std::string("Session channel, ") + std::to_string(mib) + " MiB into `cat > /dev/null`");
    for (const bench::Algorithms& row : bench::StandardRows()) {
        // Zeros compress too well to say anything; the text file is sent then.
        std::string produce = row.compression ? "head -c " + std::to_string(size) + " " + text
                                              : "head -c " + std::to_string(size) + " /dev/zero";
        std::string source = row.compression ? text : random;
        auto ours = [&](const std::string& mode, const std::string& command, const std::string& input) {
            return bed.RunOurs({mode, command}, row, input, "/dev/null");
        };
        auto theirs = [&](const std::string& command, const std::string& input) {
            return bed.RunOpenSsh("ssh", {bed.Login(), command}, row, input, "/dev/null");
        };
        // `true` moves no data, so its median stands for start-up and login alone. If a transfer
        // takes 5.0 s and this takes 0.4 s, 4.6 s is left for the data. The same baselines serve
        // both directions.
        std::vector<bench::Sample> oursBase, theirsBase;
        bench::Alternate(
            kRuns, [&] { return ours("receive", "true", ""); }, [&] { return theirs("true", ""); }, oursBase,
            theirsBase);
        std::vector<bench::Sample> a, b;
        bench::Alternate(
            kRuns, [&] { return ours("receive", produce, ""); }, [&] { return theirs(produce, ""); }, a, b);
        out.Add(row.label, size, a, b, bench::MedianOf(oursBase), bench::MedianOf(theirsBase));
        // Emptied so that the sending figures hold no samples from receiving, which the table has
        // been given already.
        a.clear();
        b.clear();
        bench::Alternate(
            kRuns, [&] { return ours("send", "cat > /dev/null", source); },
            [&] { return theirs("cat > /dev/null", source); }, a, b);
        in.Add(row.label, size, a, b, bench::MedianOf(oursBase), bench::MedianOf(theirsBase));
    }
    for (bench::Table* table : {&out, &in}) {
        table->Note("Median of 3 alternating runs each; start-up and login (`true`) taken off time and CPU.");
        table->Note("Input is read from a file in both cases; output goes to /dev/null.");
        table->Print();
    }
    return out.AllOk() && in.AllOk() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    return bench::Main(argc, argv, Parent, Ours);
}
