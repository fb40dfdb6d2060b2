// Login latency: connect, key exchange, login and the first command's exit,
// ours against `ssh -o BatchMode=yes`, median of 20 alternating runs each.
// Both log in with the test bed's Ed25519 key, and again both by password.
//
//   login_bench [runs]     (20)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_harness.h"
#include "foundation/text/istring.h"
#include "ssh/channels/session_channel.h"

namespace {

// Answers the channel for a session that runs `true` and nothing else: every optional feature is
// refused, so what remains to time is the login and one command. It also keeps the two facts Ours
// waits for, the exit status and the closing.
class Owner : public VUnknown<SSH2::ISessionControl> {
public:
    void SetExitStatus(uint32_t status) override { exitStatus = int(status); }
    bool WantsPty() override { return false; }
    bool WantsX11() override { return false; }
    bool WantsAgentForwarding() override { return false; }
    bool GetSubsystem(IString*) override { return false; }
    bool GetCommand(IString* text) override
    {
        text->AssignNarrow("true", 0);
        return true;
    }
    void GetX11AuthData(IString*, IBuffer*) override {}
    void SetError(IReportMessageParams*) override {}
    void ShowMessage(IReportMessageParams*, int) override {}
    void OnChannelClosed(SSH2::SessionChannel*, IReportMessageParams*) override { closed = true; }
    // Stays -1 until the server reports a status, so a channel that closes without one does not
    // pass for the success of `true`, which is 0.
    int exitStatus = -1;
    bool closed = false;
};

// Drops all output but reports its length through ConsumeData, for ordinary and extended data
// alike, so that received bytes are accounted for as consumed.
class Session : public VUnknown<SSH2::SessionChannel> {
public:
    void OnWindowAdjust() override {}
    void OnData(const unsigned char*, uint32_t n, SSH2::SSHPacket*) override { ConsumeData(n); }
    void OnExtendedData(uint32_t, const unsigned char*, uint32_t n, SSH2::SSHPacket*) override { ConsumeData(n); }
    bool SendPtyRequest() override { return false; }
    void OnStarted(bool) override {}
};

int Ours(const std::vector<std::string>& words)
{
    bench::OwnConnection connection;
    // Parent passes the word "password" for the password rows and no words for the key rows.
    if (!connection.Login(!words.empty() && words[0] == "password"))
        return 1;
    Owner* owner = new Owner;
    Session* session = new Session;
    // The order matters: pumping starts only if Open succeeded, and the status is read only after
    // the wait. A lost connection ends the wait early instead of using up the 30000 ms.
    bool ok = session->Open(connection.pump(), owner, nullptr) &&
              bench::PumpUntil([&] { return owner->closed || connection.Disconnected(); }, 30000) &&
              owner->exitStatus == 0;
    session->Release();
    owner->Release();
    return ok ? 0 : 1;
}

int Parent(const std::vector<std::string>& words)
{
    int runs = words.empty() ? 20 : atoi(words[0].c_str());
    bench::TestBed bed;
    if (!bed.Start())
        return 2;
    bench::Table table("Login latency: connect, key exchange, login, `true` and its exit (ms)");
    for (const bench::Algorithms& row : bench::StandardRows()) {
        if (row.compression)
            continue;
        std::vector<bench::Sample> ours, theirs;
        bench::Alternate(
            runs, [&] { return bed.RunOurs({}, row); },
            [&] { return bed.RunOpenSsh("ssh", {bed.Login(), "true"}, row); }, ours, theirs);
        table.Add(row.label + " (key)", 0, ours, theirs);
        std::vector<bench::Sample> oursAgain, byPassword;
        // The closing `true` puts OpenSSH on password login too, so both sides of this row
        // authenticate the same way.
        bench::Alternate(
            runs, [&] { return bed.RunOurs({"password"}, row); },
            [&] { return bed.RunOpenSsh("ssh", {bed.Login(), "true"}, row, "", "", true); }, oursAgain, byPassword);
        table.Add(row.label + " (password)", 0, oursAgain, byPassword);
    }
    table.Note("Median of " + std::to_string(runs) +
               " alternating runs each, whole client process; both ecdh-sha2-nistp256.");
    table.Note("(key) rows: both by the same Ed25519 key file, OpenSSH with BatchMode=yes;");
    table.Note("(password) rows: both by password, OpenSSH's through SSH_ASKPASS.");
    table.Print();
    // A test bed that does not start gives 2, a table with a failure 1.
    return table.AllOk() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    return bench::Main(argc, argv, Parent, Ours);
}
