// Download speed over SFTP: a file fetched from sshd through the stream file
// with a given cipher and MAC, then the same file fetched by OpenSSH's sftp
// with the same cipher and MAC, both printed in MiB/s.
//
//   sftp_download_bench [cipher [mac [MiB]]]   (aes128-ctr hmac-sha2-256 1024)
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "filesystems/sftp_channel.h"
#include "filesystems/sftp_file_system.h"
#include "filesystems/stream_file.h"
#include "foundation/containers/buffer.h"
#include "foundation/runtime/debug_output.h"
#include "ssh/channels/connection_service.h"
#include "ssh/library_settings.h"
#include "ssh/transport/remote_capabilities.h"
#include "ssh/scripted_auth_ui.h"
#include "ssh/transport_harness.h"
#include "ssh/auth/userauth_service.h"
#include "support/process.h"
#include "support/sshd_peer.h"
#include "support/temp_dir.h"

namespace {

// Writes a pseudo-random file, starts an sshd and times two clients fetching that file, returning
// 0 only when both delivered the full size. The in-process client works by callbacks: OwnDownload
// pumps events until a flag in AuthSink, Owner or Reader turns true or a time limit passes. Its
// steps depend on each other, from login through channel, file system and open to the reads and
// the close, and a failed step skips the later ones but not the teardown once the channel exists.
// The OpenSSH client runs as a separate process, twice, so that its fixed cost can be subtracted.
const uint32_t kChunk = 32768;
// With chunks of 32768 bytes this asks for 64 * 32768 bytes, or 2 MiB, ahead of what has arrived.
const int kInFlight = 64;

// Stands in as the transport's sink, recording a disconnect and its text through the base class,
// and also hands out the user interface that answers the login from the script. It holds one
// reference to that interface from construction to destruction.
class AuthSink : public sshtest::TransportSinkRecorder, public SSH2::IAuthenticatorUISource {
public:
    explicit AuthSink(sshtest::AuthScript& script) : ui(new sshtest::ScriptedAuthenticatorUI(script)) {}
    ~AuthSink() override { ui->Release(); }
    uint32_t QueryInterface(const IID& iid, void** out) override
    {
        // The cast selects the IAuthenticatorUISource base. With two base classes its address can
        // differ from that of the object, so a plain this stored as void* would be the wrong
        // pointer for the caller.
        void* p = iid == SSH2::IID_IAuthenticatorUISource ? static_cast<SSH2::IAuthenticatorUISource*>(this) : nullptr;
        return AnswerQueryInterface(this, p, out);
    }
    SSH2::IAuthenticatorUI* GetAuthenticatorUI() override
    {
        // The caller gets a reference of its own to release; the one dropped in the destructor
        // stays with this object.
        ui->AddRef();
        return ui;
    }
    SSH2::IAuthenticatorUI* ui;
};

class Capabilities : public SSH2::IRemoteCapabilities {
public:
    uint32_t GetFlags() override { return SSH2::kCapUnknownSftpExtensions; }
};

// Turns the file system's status callbacks into flags that PumpUntil can test. The gone flag
// serves twice: it ends the wait for a connection early, and it tells the teardown that the file
// system has shut down.
class Owner : public VUnknown<IFileSystemStatusSink> {
public:
    void OnConnected(IFileSystem*, uint32_t) override { connected = true; }
    void OnDisconnected(IFileSystem*, IReportMessageParams*, uint32_t) override { gone = true; }
    bool connected = false;
    bool gone = false;
};

// Keeps kInFlight reads outstanding: each completion asks for the next.
class Reader : public VUnknown<IStreamFileSink> {
public:
    explicit Reader(IStreamFile* stream) : m_stream(stream) {}
    void Start()
    {
        // Fills the window once. After that OnRead replaces each successful read with a new one,
        // so the count stays at 64 until the end of the file or an error.
        for (int i = 0; i < kInFlight; i++)
            Issue();
    }
    void OnOpen(IStreamFile*, uintptr_t, IReportMessageParams* report) override
    {
        opened = true;
        // A null report is the success case; whatever report does come counts as a failed open.
        failed = report != nullptr;
    }
    void OnRead(IStreamFile*, uintptr_t, IReportMessageParams* report, IBuffer* buffer) override
    {
        outstanding--;
        if (report) {
            if (report->GetCode() != kFsErrEndOfFile)
                failed = true;
            // Stops new requests, while those already sent still complete. If the first of 64
            // reads to come back finds the end, 63 are still to be counted down, and data in a
            // late one would still be added to bytes.
            ended = true;
        } else {
            bytes += buffer->GetDataLength();
            if (!ended)
                Issue();
        }
    }
    void OnWrite(IStreamFile*, uintptr_t, IReportMessageParams*, IBuffer*, uint32_t) override {}
    void OnFStat(IStreamFile*, uintptr_t, IReportMessageParams*, const SSH2::SftpAttributes*) override {}
    void OnFSetStat(IStreamFile*, uintptr_t, IReportMessageParams*) override {}
    void OnRequestReceipt(IStreamFile*, uintptr_t, IReportMessageParams*, IPacket*) override {}
    void OnSendReceipt(IStreamFile*, uintptr_t, IReportMessageParams*) override {}
    void OnClose(IStreamFile*, uintptr_t, IReportMessageParams*) override { closed = true; }

    // A failure finishes the run at once, with requests possibly still open. A normal end waits
    // until the last outstanding read has come back.
    bool Done() const { return failed || (ended && outstanding == 0); }

    bool opened = false, failed = false, ended = false, closed = false;
    int outstanding = 0;
    uint64_t bytes = 0;

private:
    void Issue()
    {
        // Counted before the call, so the number is already right if a completion were to arrive
        // from inside Read.
        outstanding++;
        IBuffer* b = new VBasicBuffer(kChunk);
        m_stream->Read(0, b, kChunk);
        // Drops the reference that came with new. From here on the buffer lives by the reference
        // the stream holds for the pending read.
        b->Release();
    }
    // Not reference-counted: OwnDownload keeps the stream alive for as long as reads can be
    // issued.
    IStreamFile* m_stream;
};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Login counts as done once the pump has a connection service. The lookup yields a reference that
// must be released, and afterwards the pointer is only compared with null, not used.
bool LoggedIn(SSH2::IPacketPump* pump)
{
    SSH2::ConnectionService* connection = SSH2::GetConnectionService(pump);
    if (connection)
        connection->Release();
    return connection != nullptr;
}

// Ours: log in, open the channel and the file system, stream the file.
bool OwnDownload(twtest::SshdPeer& sshd, const std::string& path, const std::string& cipher,
                 const std::string& mac, uint64_t size, double* mibs)
{
    sshtest::AuthScript script;
    script.user = std::wstring(sshd.user().begin(), sshd.user().end());
    script.passwords = {std::wstring(sshd.password().begin(), sshd.password().end())};
    sshtest::TransportSettings settings;
    settings.host = sshd.host();
    settings.port = uint16_t(sshd.port());
    settings.ciphers = cipher;
    settings.macs = mac;
    sshtest::ClientRun run(settings, sshtest::ScriptedHostKeyPrompt::kAccept, 0);
    // Replaces the sink that came with the run, which has to happen before Connect so that login
    // callbacks reach the scripted one. The new sink's reference passes to the run, so this
    // function does not release it.
    run.sink->Release();
    AuthSink* auth = new AuthSink(script);
    run.sink = auth;
    run.transport->RegisterService("ssh-userauth", SSH2::CreateAuthenticationService);
    SSH2::IPacketPump* pump = QueryHeldInterface<SSH2::IPacketPump>(run.transport, SSH2::IID_IPacketPump);
    run.Connect();
    // The wait also ends on a disconnect, so its true result does not prove a login; LoggedIn is
    // therefore asked again.
    if (!twtest::PumpUntil([&] { return auth->disconnected || LoggedIn(pump); }, 30000) || !LoggedIn(pump)) {
        fprintf(stderr, "login failed: %s\n", auth->disconnectText.c_str());
        return false;
    }

    // Declared ahead of the channel and at function scope because the channel gets only its
    // address; it is still there when the channel is released at the end.
    Capabilities caps;
    SSH2::SftpChannel* channel = new SSH2::SftpChannel(&caps, nullptr);
    SftpFileSystem* fs = new SftpFileSystem(SSH2::GetDispatcher(), channel, true);
    Owner* owner = new Owner;
    // The owner is registered before the channel opens, so that neither a quick connection nor a
    // quick refusal goes unnoticed.
    fs->Connect(owner, nullptr, 0);
    channel->Open(pump);
    bool ok = twtest::PumpUntil([&] { return owner->connected || owner->gone; }, 20000) && owner->connected;
    IFile* file = ok ? fs->CreateFile() : nullptr;
    IStreamFile* stream = new StreamFile();
    Reader* reader = new Reader(stream);
    if (file) {
        stream->Attach(file, 0);
        stream->SetSink(reader);
        stream->Open(path.c_str(), 0x1, kFileOpenExisting, SSH2::SftpAttributes(), 0);
        ok = twtest::PumpUntil([&] { return reader->opened; }, 20000) && !reader->failed;
    }
    if (ok) {
        // Login, channel set-up and the open are over by now, so the measured time starts with the
        // first read request.
        auto start = std::chrono::steady_clock::now();
        reader->Start();
        // The result is not looked at; a run cut off after ten minutes with data missing is caught
        // by the byte count below.
        twtest::PumpUntil([&] { return reader->Done(); }, 600000);
        double seconds = Seconds(start);
        ok = !reader->failed && reader->bytes == size;
        if (!ok)
            fprintf(stderr, "download ended after %llu of %llu bytes\n", (unsigned long long)reader->bytes,
                    (unsigned long long)size);
        *mibs = double(reader->bytes) / (1024.0 * 1024.0) / seconds;
        stream->Close(0);
        twtest::PumpUntil([&] { return reader->closed; }, 10000);
    }
    // Detaching the sink first keeps late completions, such as those left after a failure or a
    // timeout, from reaching a released reader.
    stream->SetSink(nullptr);
    stream->Release();
    reader->Release();
    if (file)
        file->Release();
    fs->Close();
    // The owner must outlive the shutdown notice, so it is released only after this wait, which
    // gives up after five seconds.
    twtest::PumpUntil([&] { return owner->gone; }, 5000);
    static_cast<IFileSystem*>(fs)->Release();
    owner->Release();
    channel->Release();
    return ok;
}

// OpenSSH's sftp, logged in with the peer's client key; the seconds it takes.
double RunSftp(twtest::SshdPeer& sshd, const twtest::TempDir& dir, const std::string& path,
               const std::string& cipher, const std::string& mac, uint64_t size)
{
    std::string batch = dir.Write("batch", "get " + path + " " + dir.File("copy") + "\n");
    auto start = std::chrono::steady_clock::now();
    twtest::ProcessResult r = twtest::RunProcess(
        {"/usr/bin/sftp", "-q", "-b", batch, "-P", std::to_string(sshd.port()), "-i", sshd.clientKeyPath(), "-o",
         "Ciphers=" + cipher, "-o", "MACs=" + mac, "-o", "StrictHostKeyChecking=no", "-o",
         "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes", "-o", "LogLevel=ERROR", "root@" + sshd.host()});
    // Covers the whole life of the process: start-up, login, transfer and exit.
    double seconds = Seconds(start);
    struct stat st;
    // A zero exit code is not enough: the copy must exist with the expected size. The order
    // matters, as st is filled in only when stat succeeds. The content is not compared.
    bool ok = r.exitCode == 0 && stat(dir.File("copy").c_str(), &st) == 0 && uint64_t(st.st_size) == size;
    if (!ok)
        fprintf(stderr, "sftp failed (%d): %s\n", r.exitCode, r.errors.c_str());
    // Removed on failure too, so that the next run cannot pass on a copy left by this one.
    unlink(dir.File("copy").c_str());
    return ok ? seconds : -1;
}

// Without its start-up and login, timed on a one-byte file: ours is timed
// from the first read too.
bool OpenSshDownload(twtest::SshdPeer& sshd, const twtest::TempDir& dir, const std::string& path,
                     const std::string& cipher, const std::string& mac, uint64_t size, double* mibs)
{
    std::string tiny = dir.Write("tiny", "x", 0644);
    double setup = RunSftp(sshd, dir, tiny, cipher, mac, 1);
    // If the one-byte file takes 0.3 s and the big one 2.3 s, 1024 MiB are counted over 2.0 s,
    // which gives 512 MiB/s.
    double whole = RunSftp(sshd, dir, path, cipher, mac, size);
    if (setup < 0 || whole < 0)
        return false;
    printf("OpenSSH sftp start-up and login: %.2f s\n", setup);
    *mibs = double(size) / (1024.0 * 1024.0) / (whole - setup);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string cipher = argc > 1 ? argv[1] : "aes128-ctr";
    std::string mac = argc > 2 ? argv[2] : "hmac-sha2-256";
    uint64_t mib = argc > 3 ? strtoull(argv[3], nullptr, 10) : 1024;
    uint64_t size = mib * 1024 * 1024;

    twtest::TempDir dir("sftp-bench");
    // The login user reads the file.
    chmod(dir.path().c_str(), 0755);
    std::string path = dir.File("big");
    {
        // The enclosing block closes the stream, which flushes the last data to disk before a
        // client asks for the file.
        std::ofstream out(path, std::ios::binary);
        std::string block(1024 * 1024, '\0');
        // A fixed seed gives the same bytes on every run. The unsigned arithmetic wraps at 32
        // bits, and x carries over between blocks, so a block continues the sequence instead of
        // repeating the one before it.
        uint32_t x = 12345;
        for (uint64_t i = 0; i < mib; i++) {
            for (char& c : block) {
                x = x * 1103515245u + 12345u;
                c = char(x >> 16);
            }
            out.write(block.data(), std::streamsize(block.size()));
        }
    }
    chmod(path.c_str(), 0644);

    twtest::SshdPeer sshd;
    if (!sshd.Start()) {
        fprintf(stderr, "sshd could not start: %s\n", sshd.why().c_str());
        return 2;
    }
    // The in-process client logs in by password, unlike the OpenSSH run with its key, so sshd
    // alone is not enough. Exit code 2 marks a missing precondition, 1 a failed download.
    if (sshd.password().empty()) {
        fprintf(stderr, "no password user (run as root)\n");
        return 2;
    }

    double ours = 0, theirs = 0;
    // Both downloads run even if the first fails. A rate stays 0 when its client never got to the
    // transfer, but a short in-process transfer still reports the speed it reached.
    bool ok = OwnDownload(sshd, path, cipher, mac, size, &ours);
    bool ok2 = OpenSshDownload(sshd, dir, path, cipher, mac, size, &theirs);
    printf("%s %s, %llu MiB\n", cipher.c_str(), mac.c_str(), (unsigned long long)mib);
    printf("stream file:   %8.1f MiB/s%s\n", ours, ok ? "" : " (failed)");
    printf("OpenSSH sftp:  %8.1f MiB/s%s\n", theirs, ok2 ? "" : " (failed)");
    return ok && ok2 ? 0 : 1;
}
