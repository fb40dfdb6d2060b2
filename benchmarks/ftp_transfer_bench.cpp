// FTP download and upload of one file through the engine against curl, on
// vsftpd plain and with explicit TLS, in the same run on the same file;
// both copy file to file. Prints MiB/s (median of three runs).
//
//   ftp_transfer_bench [MiB]     (default 256)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_harness.h"
#include "filesystems/ftp/ftp.h"
#include "foundation/qt_test_loop.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/runtime/resolver.h"
#include "support/vsftpd_peer.h"

namespace {

// Size of each buffer. One request is outstanding at a time, since the next is made only from the
// callback of the one before.
const uint32_t kChunk = 65536;
const int kRuns = 3;

// Drives one engine: each reply calls the next step; data moves between
// the file `fd` and the data connection one chunk at a time.
class Session : public VUnknown<IFtpSink> {
public:
    bool IsActiveModeAllowed() override { return false; }
    void OnConnected(uint32_t status, const char*) override { Step(status); }
    void OnDisconnected(uint32_t) override {}
    void OnStructureReply(uint32_t) override {}
    void OnModeReply(uint32_t) override {}
    // This one nonzero status is passed on as 0, so that the login goes on to the step that sends
    // the password. Any other nonzero status ends the session in Fail.
    void OnLoginReply(uint32_t status) override { Step(status == 0xE0000331 ? 0 : status); }
    void OnRenameReply(uint32_t) override {}
    void OnMakeDirectoryReply(uint32_t) override {}
    void OnListingOpened(uint32_t) override {}
    void OnListingData(uint32_t) override {}
    void OnListingComplete(uint32_t) override {}
    void OnRemoveDirectoryReply(uint32_t) override {}
    void OnChangeDirectoryReply(uint32_t) override {}
    void OnCurrentDirectoryReply(uint32_t, const char*) override {}
    // Starts the data loop. From here on OnDataRead or OnDataWritten asks for the next chunk, and
    // Step isn't called again.
    void OnTransferOpened(uint32_t status) override
    {
        if (status != 0)
            return Fail(status);
        upload ? WriteNext() : ReadNext();
    }
    // A download ends with an empty buffer or a nonzero status. Both close the transfer, and the
    // session finishes later, in OnTransferClosed.
    void OnDataRead(uint32_t status, IBuffer* buffer) override
    {
        uint32_t n = buffer->GetDataLength();
        if (status != 0 || n == 0) {
            ftp->CloseTransfer();
            return;
        }
        // A short write counts as a failure too, because the rest of the chunk would be missing
        // from the local file.
        if (write(fd, buffer->GetData(), n) != ssize_t(n))
            return Fail(1);
        ReadNext();
    }
    void OnDataWritten(uint32_t status, IBuffer*, uint32_t) override
    {
        if (status != 0)
            return Fail(status);
        WriteNext();
    }
    void OnDeleteReply(uint32_t) override {}
    void OnTransferClosed(uint32_t status) override
    {
        // Keeps a failure noted earlier even when the close itself reports success.
        failed = failed || status != 0;
        // Engine waits on this flag, so it's set after the result is final.
        done = true;
    }
    void OnStatReply(const char*, uint32_t, bool, bool) override {}
    void OnSiteReply(const char*, uint32_t) override {}
    void OnSystemReply(int, uint32_t) override {}
    void OnFeaturesReply() override {}
    void OnNoopReply(uint32_t) override {}
    void OnSizeReply(uint32_t, uint64_t) override {}
    void OnCommandReply(const char*, uint32_t) override {}
    void OnDataChannelReady(uint32_t, uint32_t) override {}
    void OnLogText(const FtpLogItem*, uint32_t) override {}
    void OnUtf8OptionReply() override {}

    // Sends the next command of the login, moved on by the replies: the connection leads to the
    // user name, its reply to the password, and the reply to that to opening the transfer. The
    // counter goes up before the call is made, so a reply finds it already at the following step.
    void Step(uint32_t status)
    {
        if (status != 0)
            return Fail(status);
        uint32_t r = 0;
        switch (step++) {
        case 0:
            r = ftp->SendLogin(user.c_str(), kFtpUser);
            break;
        case 1:
            r = ftp->SendLogin(password.c_str(), kFtpPass);
            break;
        default:
            r = ftp->OpenTransfer(path.c_str(), upload ? uint32_t(kFtpUpload) : 0u, nullptr);
            break;
        }
        // Only a pending call is followed by a callback here. Anything else is turned into a
        // failure at once, or the session would wait for a reply with nothing to set done.
        if (r != kFtpPending)
            Fail(r);
    }
    void ReadNext()
    {
        VUnknownPointer<IBuffer> buffer(new VBasicBuffer(kChunk));
        if (ftp->Read(buffer) != kFtpPending)
            Fail(2);
    }
    // Sends the file from its current position, one chunk per call. A file of 150000 bytes goes
    // out as 65536, 65536 and 18928 bytes; the next read returns 0 and closes the transfer.
    void WriteNext()
    {
        VUnknownPointer<IBuffer> buffer(new VBasicBuffer(kChunk));
        ssize_t n = read(fd, buffer->GetData(), kChunk);
        if (n <= 0) {
            ftp->CloseTransfer();
            return;
        }
        // The last chunk is usually shorter than the buffer, so the length must be set or bytes
        // that aren't from the file could be sent.
        buffer->SetDataLength(uint32_t(n));
        uint32_t count = 0;
        if (ftp->Write(buffer, &count) != kFtpPending)
            Fail(3);
    }
    // Ends the wait in Engine without closing the transfer; Engine then closes the connection. The
    // small codes come from this class: 1 for a failed file write, 2 for a read and 3 for a write
    // that didn't become pending. Other values are the engine's own.
    void Fail(uint32_t status)
    {
        fprintf(stderr, "engine failed: 0x%08X\n", status);
        failed = true;
        done = true;
    }

    // Doesn't own the engine. The pointer in Engine keeps it alive for as long as callbacks can
    // use it.
    FTP* ftp = nullptr;
    std::string user, password, path;
    bool upload = false;
    // Opened and closed by Engine. Its file position is what carries an upload from chunk to
    // chunk.
    int fd = -1;
    int step = 0;
    bool done = false;
    bool failed = false;
};

// Seconds for one engine transfer, or a negative number on failure.
double Engine(twtest::VsftpdPeer& peer, bool upload, const std::string& remote, const std::string& local)
{
    VUnknownPointer<Session> session(new Session);
    VUnknownPointer<FTP> ftp(new FTP(session, nullptr));
    session->ftp = ftp;
    session->user = peer.user();
    session->password = peer.password();
    session->path = remote;
    session->upload = upload;
    // A download truncates its target, so each run writes the whole file anew and nothing of an
    // earlier copy remains.
    session->fd = upload ? open(local.c_str(), O_RDONLY) : open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int tls = peer.mode() == twtest::FtpsMode::kNone ? kFtpTlsNone : kFtpTlsExplicit;
    ftp->Initialize(tls, nullptr, true, false, false, false);
    QElapsedTimer clock;
    // The time includes connecting, logging in and, where used, the TLS handshake, not just the
    // data.
    clock.start();
    ftp->Connect(peer.host().c_str(), uint16_t(peer.port()), false);
    twtest::PumpUntil([&] { return session->done; }, 600000);
    double seconds = clock.nsecsElapsed() / 1e9;
    ftp->Close(0);
    close(session->fd);
    return session->failed ? -1 : seconds;
}

// Runs curl on the same server, account and files as Engine, and like it returns a negative number
// on failure. With -s the progress meter is off, while -S still lets error messages through for
// the report below.
double Curl(twtest::VsftpdPeer& peer, bool upload, const std::string& remote, const std::string& local)
{
    std::vector<std::string> argv = {"curl", "-s", "-S", "--user", peer.user() + ":" + peer.password()};
    // With --ssl-reqd curl fails rather than going on without TLS, so the TLS row can't show a
    // plain transfer by accident.
    if (peer.mode() != twtest::FtpsMode::kNone)
        argv.insert(argv.end(), {"--ssl-reqd", "--insecure"});
    if (upload)
        argv.insert(argv.end(), {"-T", local});
    else
        argv.insert(argv.end(), {"-o", local});
    argv.push_back("ftp://" + peer.host() + ":" + std::to_string(peer.port()) + "/" + remote);
    bench::Sample s = bench::Run(argv);
    if (!s.ok)
        fprintf(stderr, "curl failed: %s\n", s.errors.c_str());
    return s.ok ? s.seconds : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    uint64_t mib = argc > 1 ? strtoull(argv[1], nullptr, 10) : 256;
    twtest::QtApp();
    CreateDeferredProcedureDispatcher();
    StartProcessResolver();
    twtest::TempDir work("ftpbench");
    std::string source = work.File("source.bin");
    {
        int fd = open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::string block(1 << 20, '\0');
        // The product alone would repeat every 256 bytes; the second term shifts the pattern by
        // one every 4099 bytes.
        for (size_t i = 0; i < block.size(); i++)
            block[i] = char(i * 131 + i / 4099);
        for (uint64_t i = 0; i < mib; i++)
            if (write(fd, block.data(), block.size()) != ssize_t(block.size()))
                return 1;
        close(fd);
    }
    printf("FTP, %llu MiB, file to file, MiB/s (median of %d)\n", (unsigned long long)mib, kRuns);
    printf("%-14s %-9s %10s %10s\n", "server", "direction", "engine", "curl");
    for (twtest::FtpsMode mode : {twtest::FtpsMode::kNone, twtest::FtpsMode::kExplicit}) {
        twtest::VsftpdPeer peer(mode);
        if (!peer.Start()) {
            fprintf(stderr, "vsftpd could not start: %s\n", peer.why().c_str());
            return 1;
        }
        std::string remote = "ftpbench-" + std::to_string(getpid()) + ".bin";
        // The upload has to come first: it leaves on the server the file that the download then
        // fetches.
        for (bool upload : {true, false}) {
            std::vector<double> ours, theirs;
            for (int run = 0; run < kRuns; run++) {
                std::string local = upload ? source : work.File("copy.bin");
                // The engine and curl take turns, so a change in the machine's load tends to touch
                // both.
                ours.push_back(Engine(peer, upload, remote, local));
                theirs.push_back(Curl(peer, upload, remote, local));
            }
            // One failed run makes the whole cell -1, rather than a median over the runs that
            // worked. With 256 MiB and times of 2.0, 1.6 and 1.8 seconds the rate is 256 / 1.8 =
            // 142.2.
            auto rate = [&](std::vector<double> seconds) {
                for (double s : seconds)
                    if (s <= 0)
                        return -1.0;
                return double(mib) / bench::Median(seconds);
            };
            printf("%-14s %-9s %10.1f %10.1f\n", mode == twtest::FtpsMode::kNone ? "plain" : "explicit TLS",
                   upload ? "upload" : "download", rate(ours), rate(theirs));
            fflush(stdout);
        }
        // Removed directly from the server's home folder, so the next mode starts without the
        // file.
        unlink((peer.home() + "/" + remote).c_str());
    }
    return 0;
}
