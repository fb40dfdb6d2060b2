// get and put of one file through the SFTP tab's command engine (its
// transfer operation, local file system and queue) against OpenSSH's
// `sftp -b`, with the same cipher and MAC in every row; copies are checked
// by hash.
//
//   sftp_tab_bench [MiB]     (1024)
//
// Build it in Release with -DTW_SANITIZE=OFF (the option is on by default).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_harness.h"
#include "filesystems/sftp_channel.h"
#include "filesystems/sftp_file_system.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/text/message_format.h"
#include "halyard/sftp/sftp_tab_engine.h"
#include "ssh/library_settings.h"
#include "ssh/transport/remote_capabilities.h"

namespace {

// Compares two clients row by row, where a row is one choice of algorithms. Parent creates the
// files, lets the clients take turns and fills one table for get and one for put; Ours is a single
// in-process transfer whose exit status tells whether it worked. Ours logs in, starts the engine
// on a file system, opens the channel, and then follows the command through QuietTerminal, which
// counts prompts and collects text. Both functions are handed to bench::Main.
const int kRuns = 3;

class Capabilities : public SSH2::IRemoteCapabilities {
public:
    uint32_t GetFlags() override { return SSH2::kCapUnknownSftpExtensions; }
};

// Keeps only what a failure needs; progress is not drawn.
class QuietTerminal : public VUnknown<IUserInterface> {
public:
    void SetSink(IUserInterfaceSink*) override {}
    // Counts how often the engine has become ready. Ours relies on the sequence: the first call
    // follows start-up, the second follows the one command it executes.
    void ReadyForCommand() override { ready++; }
    void PrintV(const char* format, va_list* args) override
    {
        char* out = nullptr;
        // The formatted text comes back as an array that has to be deleted here. If none is
        // produced, out stays null, which adds nothing to the text and is harmless to delete[].
        FormatMessageFromString(0, format, &out, args);
        text += out ? out : "";
        delete[] out;
    }
    void PrintProgressV(const char*, va_list*) override {}
    void PrintUnlessCompletingV(const char* format, va_list* args) override { PrintV(format, args); }
    void PrintMessage(IReportMessageParams* m) override { text += m->GetText(); }
    void ReportError(IReportMessageParams* m) override { text += m->GetText(); }
    // Gives up a reference to the message, which PrintMessage and ReportError leave alone.
    void PrintStatus(IReportMessageParams* m) override { m->Release(); }
    bool ShowsProgress() override { return false; }
    void Prompt(IUserInterfacePromptSink*, const char*, bool, uint32_t) override {}
    int ready = 0;
    std::string text;
};

// The child: "get REMOTE LOCAL" or "put LOCAL REMOTE".
int Ours(const std::vector<std::string>& words)
{
    if (words.size() != 3)
        return 2;
    bench::OwnConnection connection;
    if (!connection.Login())
        return 1;
    Capabilities caps;
    // These pointers are released in reverse order of declaration: the engine goes first, then
    // terminal, file system and channel, and only then caps and the connection, which the channel
    // was given by plain pointer.
    VUnknownPointer<SSH2::SftpChannel> channel(new SSH2::SftpChannel(&caps, nullptr));
    VUnknownPointer<SftpFileSystem> fs(new SftpFileSystem(SSH2::GetDispatcher(), channel, true));
    VUnknownPointer<QuietTerminal> terminal(new QuietTerminal);
    VUnknownPointer<SftpTabEngine> engine(new SftpTabEngine(fs, nullptr, nullptr, nullptr));
    engine->Start(terminal, GetDeferredProcedureDispatcher(), VString("/"), VString("/"));
    // Opened after the engine has started, so that the engine is already attached to the file
    // system when the connection comes up.
    channel->Open(connection.pump());
    bool ok = bench::PumpUntil([&] { return terminal->ready > 0; }, 20000);
    SftpCommand command;
    // For a download this becomes, for example, "get --last-file-is-destination /dir/random
    // /dir/copy", with the second path as the target name.
    std::string line = words[0] + " --last-file-is-destination " + words[1] + " " + words[2];
    ok = ok && SftpEngine::ParseCommandLine(VString(line.c_str()), command, true);
    if (ok) {
        // Drops the start-up output, so that the search below sees only what this command printed.
        terminal->text.clear();
        engine->Execute(&command);
        // A second prompt says only that the command is over, not that it worked, so the summary
        // text must be there as well. If the engine's wording changes, this condition has to
        // change with it.
        ok = bench::PumpUntil([&] { return terminal->ready > 1; }, 600000) &&
             terminal->text.find("bytes transferred") != std::string::npos;
    }
    if (!ok)
        fprintf(stderr, "%s", terminal->text.c_str());
    engine->Close(3 | 4);
    // Pumping goes on until the engine has let go of its file system, or for five seconds, because
    // the connection underneath is destroyed on return.
    bench::PumpUntil([&] { return !engine->HasFileSystem(); }, 5000);
    return ok ? 0 : 1;
}

int Parent(const std::vector<std::string>& words)
{
    uint64_t mib = words.empty() ? 1024 : strtoull(words[0].c_str(), nullptr, 10);
    uint64_t size = mib * 1024 * 1024;
    bench::TestBed bed;
    if (!bed.Start())
        return 2;
    std::string random = bed.MakeFile("random", size, false);
    std::string tiny = bed.MakeFile("tiny", 1, false);
    std::string copy = bed.dir().File("copy");
    std::string batch = bed.dir().File("batch");
    // The batch file is overwritten for each command, so these runs must follow one another and
    // not overlap.
    auto sftp = [&](const bench::Algorithms& row, const std::string& command) {
        bed.dir().Write("batch", command + "\n");
        return bed.RunOpenSsh("sftp", {"-b", batch, bed.Login()}, row);
    };
    // Takes a finished run and turns it into a failed one when the hashes differ. The target is
    // removed in either case, so the next client, which writes to the same path, cannot pass on an
    // old copy.
    auto checked = [&](bench::Sample s, const std::string& source, const std::string& target) {
        if (s.ok && bench::Sha256OfFile(source) != bench::Sha256OfFile(target)) {
            s.ok = false;
            s.errors += "copy differs from " + source + "\n";
        }
        unlink(target.c_str());
        return s;
    };
    bench::Table down("SFTP tab get, " + std::to_string(mib) + " MiB, file to file");
    bench::Table up("SFTP tab put, " + std::to_string(mib) + " MiB, file to file");
    for (const bench::Algorithms& row : bench::StandardRows()) {
        if (row.compression)
            continue;
        // Runs with the one-byte file measure start-up and login. Their medians go into both
        // tables, so the put rows are corrected with times taken from get.
        std::vector<bench::Sample> oursBase, theirsBase;
        bench::Alternate(
            kRuns, [&] { return checked(bed.RunOurs({"get", tiny, copy}, row), tiny, copy); },
            [&] { return checked(sftp(row, "get " + tiny + " " + copy), tiny, copy); }, oursBase, theirsBase);
        std::vector<bench::Sample> ours, theirs;
        bench::Alternate(
            kRuns, [&] { return checked(bed.RunOurs({"get", random, copy}, row), random, copy); },
            [&] { return checked(sftp(row, "get " + random + " " + copy), random, copy); }, ours, theirs);
        down.Add(row.label, size, ours, theirs, bench::MedianOf(oursBase), bench::MedianOf(theirsBase));
        std::string target = bed.dir().File("uploaded");
        // The vectors are used again for put; without clearing them the get runs would enter its
        // median.
        ours.clear();
        theirs.clear();
        bench::Alternate(
            kRuns, [&] { return checked(bed.RunOurs({"put", random, target}, row), random, target); },
            [&] { return checked(sftp(row, "put " + random + " " + target), random, target); }, ours, theirs);
        up.Add(row.label, size, ours, theirs, bench::MedianOf(oursBase), bench::MedianOf(theirsBase));
    }
    for (bench::Table* table : {&down, &up}) {
        // The number in this text is written out and has to follow kRuns.
        table->Note("Median of 3 alternating runs each; start-up and login (a 1-byte file) taken off time and CPU.");
        table->Print();
    }
    return down.AllOk() && up.AllOk() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    return bench::Main(argc, argv, Parent, Ours);
}
