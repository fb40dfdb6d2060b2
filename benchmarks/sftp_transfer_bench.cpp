// SFTP download and upload of one file, the stream file against OpenSSH's
// `sftp -b` (get / put, default request size and count), with the same
// cipher and MAC in every row; both copy file to file in one folder, or
// with --devnull to and from /dev/null. Copies are checked by hash.
//
//   sftp_transfer_bench [--devnull] [--upload-requests=N] [MiB]     (64, 1024)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_harness.h"
#include "filesystems/sftp_channel.h"
#include "filesystems/sftp_file_system.h"
#include "filesystems/stream_file.h"
#include "foundation/containers/buffer.h"
#include "ssh/library_settings.h"
#include "ssh/transport/remote_capabilities.h"

namespace {

// Measures raw stream transfers in both directions against OpenSSH, with Parent organising the
// runs and Ours carrying out one transfer per child process. Within a child, Transfer moves the
// data between a local descriptor and the stream: completions call Issue, which sends the next
// request until the source ends or something fails. Ours pumps events and watches the flags set by
// Owner and Transfer, and tears everything down in a fixed order. Parent subtracts the cost of a
// one-byte transfer and checks copies by hash unless they go to /dev/null.
const uint32_t kChunk = 32768;
// Requests in flight, as OpenSSH's sftp keeps by default.
const int kInFlight = 64;
// The note under the tables spells this number out, so the two change together.
const int kRuns = 3;

class Capabilities : public SSH2::IRemoteCapabilities {
public:
    uint32_t GetFlags() override { return SSH2::kCapUnknownSftpExtensions; }
};

// Holds the two outcomes the pump loops wait for. Either flag ends the wait for a connection; gone
// also ends the wait at teardown.
class Owner : public VUnknown<IFileSystemStatusSink> {
public:
    void OnConnected(IFileSystem*, uint32_t) override { connected = true; }
    void OnDisconnected(IFileSystem*, IReportMessageParams*, uint32_t) override { gone = true; }
    bool connected = false;
    bool gone = false;
};

// Keeps kInFlight requests outstanding: each completion asks for the next.
// Downloads write what arrives to `fd` in order; uploads read it from `fd`.
class Transfer : public VUnknown<IStreamFileSink> {
public:
    // The descriptor and the stream are borrowed. Ours opens both, and releases them only after
    // the pumping for the transfer is over.
    Transfer(IStreamFile* stream, int fd, bool upload, int inFlight)
        : m_stream(stream), m_fd(fd), m_upload(upload), m_inFlight(inFlight) {}
    void Start()
    {
        // An upload can reach the end of its source while the window is still being filled. With
        // the one-byte file the first Issue sends that byte, the second reads nothing and sets
        // ended, and the loop stops with one request outstanding instead of 64.
        for (int i = 0; i < m_inFlight && !ended; i++)
            Issue(nullptr);
    }
    void OnOpen(IStreamFile*, uintptr_t, IReportMessageParams* report) override
    {
        opened = true;
        // A report with code 0 counts as success here and in the other completions, so the
        // presence of a report alone is not an error.
        failed = report && report->GetCode() != 0;
    }
    void OnRead(IStreamFile*, uintptr_t, IReportMessageParams* report, IBuffer* buffer) override
    {
        outstanding--;
        if (report && report->GetCode() != 0) {
            if (report->GetCode() != kFsErrEndOfFile)
                failed = true;
            // No further reads are issued, but the ones in flight still come back and are counted
            // down before Done turns true.
            ended = true;
            return;
        }
        uint32_t n = buffer->GetDataLength();
        // Data goes to the current file position without an offset, so the copy is right only if
        // completions arrive in file order. A short write counts as a failure.
        if (write(m_fd, buffer->GetData(), n) != ssize_t(n))
            failed = true;
        bytes += n;
        if (!ended)
            Issue(buffer);
    }
    void OnWrite(IStreamFile*, uintptr_t, IReportMessageParams* report, IBuffer* buffer, uint32_t written) override
    {
        outstanding--;
        // An upload has to be accepted whole: fewer bytes than the buffer holds is an error even
        // without a report.
        if ((report && report->GetCode() != 0) || written != buffer->GetDataLength()) {
            fprintf(stderr, "write failed: %s (%u of %u bytes)\n", report ? report->GetText() : "",
                    written, buffer->GetDataLength());
            failed = true;
        }
        bytes += written;
        if (!ended && !failed)
            Issue(buffer);
    }
    void OnFStat(IStreamFile*, uintptr_t, IReportMessageParams*, const SSH2::SftpAttributes*) override {}
    void OnFSetStat(IStreamFile*, uintptr_t, IReportMessageParams*) override {}
    void OnRequestReceipt(IStreamFile*, uintptr_t, IReportMessageParams*, IPacket*) override {}
    void OnSendReceipt(IStreamFile*, uintptr_t, IReportMessageParams*) override {}
    void OnClose(IStreamFile*, uintptr_t, IReportMessageParams*) override { closed = true; }

    // After a failure nothing more is waited for. Otherwise the source must have ended and the
    // last reply be in, so an upload is not called finished while writes are unanswered.
    bool Done() const { return failed || (ended && outstanding == 0); }

    bool opened = false, failed = false, ended = false, closed = false;
    int outstanding = 0;
    uint64_t bytes = 0;

private:
    // Reuses the buffer that just came back, when there is one.
    void Issue(IBuffer* reuse)
    {
        // Uploads take a new buffer every time. A download can use the returned one again only if
        // it has room for a full chunk.
        if (reuse && (m_upload || reuse->GetCapacity() < kChunk))
            reuse = nullptr;
        IBuffer* b = reuse ? reuse : new VBasicBuffer(kChunk);
        // Evens out the two cases: a new buffer comes with a reference and a reused one gets one
        // here, so the single Release at the end fits both.
        if (reuse)
            b->AddRef();
        if (m_upload) {
            ssize_t n = read(m_fd, b->GetData(), kChunk);
            // Zero is the end of the file and a negative result an error. Both end the issuing,
            // and nothing was sent, so outstanding stays as it is.
            if (n <= 0) {
                failed = n < 0;
                ended = true;
                b->Release();
                return;
            }
            // The last piece may be shorter than a chunk, and the length set here is what OnWrite
            // compares with the bytes written; for the one-byte file it is 1.
            b->SetDataLength(uint32_t(n));
            // Raised before the request goes out, so a completion from inside the call would find
            // it counted.
            outstanding++;
            m_stream->Write(0, b);
        } else {
            // The stream appends what arrives.
            b->SetDataLength(0);
            outstanding++;
            m_stream->Read(0, b, kChunk);
        }
        b->Release();
    }
    IStreamFile* m_stream;
    int m_fd;
    bool m_upload;
    int m_inFlight;
};

// The child: "download REMOTE LOCAL" or "upload LOCAL REMOTE", then the
// requests in flight.
int Ours(const std::vector<std::string>& words)
{
    if (words.size() != 4)
        return 2;
    int inFlight = atoi(words[3].c_str());
    bool upload = words[0] == "upload";
    const std::string& remote = upload ? words[2] : words[1];
    const std::string& local = upload ? words[1] : words[2];
    // Opened before the login, so a bad local path fails without a connection. A download empties
    // whatever the file held before.
    int fd = upload ? open(local.c_str(), O_RDONLY) : open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        perror(local.c_str());
        return 1;
    }
    bench::OwnConnection connection;
    if (!connection.Login())
        return 1;
    Capabilities caps;
    SSH2::SftpChannel* channel = new SSH2::SftpChannel(&caps, nullptr);
    SftpFileSystem* fs = new SftpFileSystem(SSH2::GetDispatcher(), channel, true);
    Owner* owner = new Owner;
    // Comes before the channel is opened, so the owner is in place for the first status callback.
    fs->Connect(owner, nullptr, 0);
    channel->Open(connection.pump());
    bool ok = bench::PumpUntil([&] { return owner->connected || owner->gone; }, 20000) && owner->connected;
    IFile* file = ok ? fs->CreateFile() : nullptr;
    IStreamFile* stream = new StreamFile();
    // The count arrives as text; zero, a negative number or a word that is not a number falls back
    // to 64.
    Transfer* transfer = new Transfer(stream, fd, upload, inFlight > 0 ? inFlight : kInFlight);
    if (file) {
        stream->Attach(file, 0);
        // The sink has to be set before Open, since the result of the open is delivered to it.
        stream->SetSink(transfer);
        if (upload)
            stream->Open(remote.c_str(), 0x2, kFileCreateAlways, SSH2::SftpAttributes(), 0);
        else
            stream->Open(remote.c_str(), 0x1, kFileOpenExisting, SSH2::SftpAttributes(), 0);
        ok = bench::PumpUntil([&] { return transfer->opened; }, 20000) && !transfer->failed;
    }
    if (ok) {
        transfer->Start();
        bench::PumpUntil([&] { return transfer->Done(); }, 600000);
        ok = !transfer->failed;
        stream->Close(0);
        // The file system is shut down only after the close has been answered or ten seconds have
        // passed.
        bench::PumpUntil([&] { return transfer->closed; }, 10000);
    }
    if (!ok)
        fprintf(stderr, "transfer failed after %llu bytes\n", (unsigned long long)transfer->bytes);
    // From here no completion can reach the transfer, which makes it possible to release it while
    // requests are still unanswered after a failure.
    stream->SetSink(nullptr);
    stream->Release();
    transfer->Release();
    if (file)
        file->Release();
    fs->Close();
    // Keeps owner alive until the shutdown has been reported, or for five seconds at most.
    bench::PumpUntil([&] { return owner->gone; }, 5000);
    static_cast<IFileSystem*>(fs)->Release();
    owner->Release();
    channel->Release();
    close(fd);
    printf("%llu\n", (unsigned long long)transfer->bytes);
    return ok ? 0 : 1;
}

struct Paths {
    std::string source, copy;
};

int Parent(const std::vector<std::string>& words)
{
    bool devnull = false;
    uint64_t mib = 1024;
    std::string uploadRequests = std::to_string(kInFlight);
    // The option name with its equals sign is 18 characters long, so "--upload-requests=16" leaves
    // "16". A word that matches neither option is read as the size in MiB.
    for (const std::string& w : words) {
        if (w == "--devnull")
            devnull = true;
        else if (w.compare(0, 18, "--upload-requests=") == 0)
            uploadRequests = w.substr(18);
        else
            mib = strtoull(w.c_str(), nullptr, 10);
    }
    // Downloads keep the default count; the option affects only our uploads, not OpenSSH's.
    std::string downloadRequests = std::to_string(kInFlight);
    uint64_t size = mib * 1024 * 1024;
    bench::TestBed bed;
    if (!bed.Start())
        return 2;
    std::string random = bed.MakeFile("random", size, false);
    std::string text = bed.MakeFile("text", size, true);
    std::string tiny = bed.MakeFile("tiny", 1, false);
    std::string copy = devnull ? "/dev/null" : bed.dir().File("copy");
    std::string batch = bed.dir().File("batch");

    // Both directions share one batch file, rewritten before each run, so two runs must not
    // overlap.
    auto sftp = [&](const bench::Algorithms& row, const std::string& command) {
        bed.dir().Write("batch", command + "\n");
        return bed.RunOpenSsh("sftp", {"-b", batch, bed.Login()}, row);
    };
    // A copy of the wrong size or content fails the run.
    auto checked = [&](bench::Sample s, const std::string& source, const std::string& target) {
        // Nothing can be read back from /dev/null, so those runs are judged by the client's own
        // result alone.
        if (s.ok && target != "/dev/null" && bench::Sha256OfFile(source) != bench::Sha256OfFile(target)) {
            s.ok = false;
            s.errors += "copy differs from " + source + "\n";
        }
        // The guard matters for a run as root, where unlink would remove the device itself.
        if (target != "/dev/null")
            unlink(target.c_str());
        return s;
    };

    bench::Table down(std::string("SFTP download, ") + std::to_string(mib) + " MiB, " +
                      (devnull ? "to /dev/null" : "file to file"));
    bench::Table up(std::string("SFTP upload, ") + std::to_string(mib) + " MiB, " +
                    (devnull ? "to /dev/null" : "file to file"));
    for (const bench::Algorithms& row : bench::StandardRows()) {
        // Rows with compression use the text file, the others the random one; the one-byte
        // baseline is the same for both kinds.
        const std::string& source = row.compression ? text : random;
        // Start-up and login, taken off every run of the same client.
        std::vector<bench::Sample> oursBase, theirsBase;
        // Taken anew for each row, because the login runs with that row's algorithms. The upload
        // table reuses these download baselines.
        bench::Alternate(
            kRuns, [&] { return checked(bed.RunOurs({"download", tiny, copy, downloadRequests}, row), tiny, copy); },
            [&] { return checked(sftp(row, "get " + tiny + " " + copy), tiny, copy); }, oursBase, theirsBase);
        std::vector<bench::Sample> ours, theirs;
        bench::Alternate(
            kRuns, [&] { return checked(bed.RunOurs({"download", source, copy, downloadRequests}, row), source, copy); },
            [&] { return checked(sftp(row, "get " + source + " " + copy), source, copy); }, ours, theirs);
        down.Add(row.label, size, ours, theirs, bench::MedianOf(oursBase), bench::MedianOf(theirsBase));

        std::string target = devnull ? "/dev/null" : bed.dir().File("uploaded");
        // Empties the download samples, which would otherwise count in the upload medians.
        ours.clear();
        theirs.clear();
        bench::Alternate(
            kRuns, [&] { return checked(bed.RunOurs({"upload", source, target, uploadRequests}, row), source, target); },
            [&] { return checked(sftp(row, "put " + source + " " + target), source, target); }, ours, theirs);
        up.Add(row.label, size, ours, theirs, bench::MedianOf(oursBase), bench::MedianOf(theirsBase));
    }
    for (bench::Table* table : {&down, &up}) {
        table->Note("Median of 3 alternating runs each; start-up and login (a 1-byte file) taken off time and CPU.");
        table->Note("CPU: user + system of the client's processes (OpenSSH: sftp and its ssh).");
        table->Print();
    }
    // Compared as text, so the line appears only when the option gave something other than "64".
    if (uploadRequests != std::to_string(kInFlight))
        printf("Our uploads kept %s requests in flight.\n", uploadRequests.c_str());
    return down.AllOk() && up.AllOk() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    return bench::Main(argc, argv, Parent, Ours);
}
