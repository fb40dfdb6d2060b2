// An SSH2 server past the key exchange: what it sends the user-
// authentication service (failures with method lists, banners, password
// change requests, keyboard-interactive prompts, public-key OK, success),
// then the connection service (global requests and their replies, channel
// opens of its own, and for the client's SFTP channel, opened through a
// real packet channel, the confirmation, window, data, requests, EOF,
// close). Each message is a 2-byte length and its payload, message number
// first. The client tries a public key (an Ed25519 key, then a PEM key
// behind a passphrase), keyboard-interactive, a password, then GSSAPI (the
// mechanism of played_gss_context.h, or the system's); once the SFTP
// server is ready it makes a fixed set of requests on the channel and,
// through the SFTP file system above it, a
// stat, a real path, a file read and a folder listing; it asks for a port
// forward once the connection service runs.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "filesystems/sftp_attributes.h"
#include "filesystems/sftp_channel.h"
#include "filesystems/sftp_file_system.h"
#include "foundation/runtime/dispatcher.h"
#include "fuzz_pump.h"
#include "fuzz_support.h"
#include "played_gss_context.h"
#include "scp/scp_recorders.h"
#include "scripted_auth_ui.h"
#include "sftp_test_link.h"
#include "net/user_context.h"
#include "ssh/auth/gssapi_auth.h"
#include "ssh/auth/userauth_service.h"
#include "ssh/channels/connection_service.h"

namespace {

class GlobalReplies : public VUnknown<SSH2::IGlobalResponseSink> {
public:
    void OnSuccess(SSH2::SSHPacket*, uint32_t) override {}
    void OnFailure(SSH2::SSHPacket*, uint32_t) override {}
};

// A key file of the corpus, copied to the scratch folder under `name`.
std::string KeyFile(const char* seed, const char* name)
{
    FILE* in = fopen((std::string(TW_SOURCE_DIR "/fuzz/corpus/key_file/") + seed).c_str(), "rb");
    if (!in)
        abort();
    std::string text(4096, '\0');
    text.resize(fread(&text[0], 1, text.size(), in));
    fclose(in);
    return fuzz::WriteScratchFile(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void SendSftpRequests(SSH2::SftpChannel* channel, IUnknown* sink)
{
    SSH2::SftpAttributes attributes(channel->GetVersion());
    attributes.SetPermissions(0644);
    channel->RealPath(".", nullptr, SSH2::SftpChannel::kRealPathStatIf, sink, 1);
    channel->Stat("/a", 0xFFFFFFFF, sink, 2);
    channel->OpenFile("/a", 1, &attributes, sink, 3);
    channel->OpenDirectory("/d", sink, 4);
    channel->Remove("/r", sink, 5);
}

void RunDeferred() { DispatchDeferredProcedures(GetDeferredProcedureDispatcher()); }

// The file-system layer's requests, and its file and folder reads.
struct FileSystemUse {
    explicit FileSystemUse(SSH2::SftpChannel* channel)
        : fs(new SftpFileSystem(GetDeferredProcedureDispatcher(), channel, false))
    {
        fs->Connect(status, nullptr, 1);
        fs->Stat(requests->AsStat(), "/f", 0, 1);
        fs->RealPath(requests->AsPath(), "..", nullptr, 0, 2);
        fs->Rename(requests, "/a", "/b", 0, 3);
        file->SetSink(fileSink);
        file->Open("/f", 0x1, kFileOpenExisting, SSH2::SftpAttributes(fs->GetProtocolVersion()), 4);
        folder->SetSink(folderSink);
        folder->Open("/d");
    }
    ~FileSystemUse()
    {
        file->Close(6);
        folder->Close();
        RunDeferred();
        fs->Close();
        file->SetSink(nullptr);
        folder->SetSink(nullptr);
    }
    void Continue()
    {
        if (fileSink->Count('o') && fileSink->events[0].code == 0 && fileSink->Count('r') == reads && reads < 4) {
            VUnknownPointer<IBuffer> buffer(new VBasicBuffer(4096));
            file->Read(5, buffer, reads * 4096, 4096);
            reads++;
        }
        if (folderSink->opened && !folderSink->ended)
            folder->ReadNext();
    }

    std::vector<std::string> log;
    VUnknownPointer<SftpFileSystem> fs;
    VUnknownPointer<scptest::StatusRecorder> status{new scptest::StatusRecorder(&log, "sftp")};
    VUnknownPointer<scptest::RequestRecorder> requests{new scptest::RequestRecorder};
    VUnknownPointer<IFile> file{fs->CreateFile()};
    VUnknownPointer<scptest::FileRecorder> fileSink{new scptest::FileRecorder};
    VUnknownPointer<IDirectory> folder{fs->CreateDirectory()};
    VUnknownPointer<scptest::DirectoryRecorder> folderSink{new scptest::DirectoryRecorder};
    size_t reads = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartTransportRuntime();
    // The input's last byte: bit 0 allows plain "gssapi", bit 1 uses the
    // system's GSSAPI library instead of the played mechanism.
    const uint8_t last = size > 0 ? data[size - 1] : 0;
    SSH2::SetGssapiContextMaker(last & 2 ? nullptr : fuzz::MakePlayedGssContext);
    sshtest::AuthScript script;
    script.allowDeprecatedGssapi = last & 1;
    script.methods = "publickey,keyboard-interactive,password,gssapi";
    // The second identity is a PEM key whose passphrase is the second one.
    static const std::vector<std::string> identities = {KeyFile("openssh-v1-ed25519", "id_ed25519"),
                                                        KeyFile("pem-ecdsa256-passphrase", "id_ecdsa")};
    script.identities = identities;
    script.passphrases = {L"wrong", L"fuzzing"};
    script.hasIdentityFile = true;
    script.confirmWarnings = true;
    script.passwords = {L"first", L"second"};
    script.newPassword = L"changed";
    script.answers = {L"one", L"two"};

    VUnknownPointer<fuzz::SessionPump> pump(new fuzz::SessionPump);
    VUnknownPointer<sshtest::ScriptedUISource> ui(new sshtest::ScriptedUISource(script));
    pump->transportSink = ui;
    static unsigned char id[] = "0123456789abcdef0123456789abcdef";
    SSH2::SSHBuffer sessionId;
    sessionId.Attach(id, 32);
    pump->sessionId = &sessionId;
    {
        VUnknownPointer<SSH2::Service> auth(SSH2::CreateAuthenticationService("ssh-userauth", pump));
        pump->SetService(auth);
        auth->Start();
    }

    VUnknownPointer<SSH2::SftpChannel> sftp;
    VUnknownPointer<twtest::RecordingSink> sftpSink;
    VUnknownPointer<GlobalReplies> replies(new GlobalReplies);
    bool requested = false;
    std::unique_ptr<FileSystemUse> fileSystem;
    size_t handlesUsed = 0;
    fuzz::Messages(data, size, [&](const uint8_t* bytes, size_t length) {
        if (pump->disconnected)
            return;
        pump->Deliver(bytes, length);
        RunDeferred();
        if (!sftp) {
            VUnknownPointer<SSH2::ConnectionService> connection(SSH2::GetConnectionService(pump));
            if (!connection)
                return;
            // Authenticated: the SFTP channel is the first channel (id 0).
            sftp = new SSH2::SftpChannel(nullptr, nullptr);
            sftpSink = new twtest::RecordingSink;
            sftp->AddSink(sftpSink);
            sftp->Open(pump);
            VUnknownPointer<SSH2::SSHPacket> forward(new SSH2::SSHPacket(64, false));
            forward->BeginMessage(SSH2::SSH_MSG_GLOBAL_REQUEST);
            forward->PutCString("tcpip-forward");
            forward->PutBoolean(true);
            forward->PutCString("127.0.0.1");
            forward->PutUInt32(8022);
            connection->SendGlobalRequest(forward.Detach(), replies, 7);
            RunDeferred();
            return;
        }
        IUnknown* sink = static_cast<SSH2::ISftpChannelSink*>(sftpSink.Get());
        if (!requested && sftp->IsReady()) {
            requested = true;
            SendSftpRequests(sftp, sink);
            fileSystem.reset(new FileSystemUse(sftp));
        }
        if (fileSystem)
            fileSystem->Continue();
        for (; handlesUsed < sftpSink->results.size(); handlesUsed++) {
            SSH2::SftpHandle* handle = sftpSink->results[handlesUsed].handle;
            if (!handle)
                continue;
            sftp->Read(handle, 0, 4096, sink, 20);
            sftp->ReadDirectory(handle, sink, 21);
        }
        RunDeferred();
    });
    fileSystem.reset();
    if (sftp) {
        sftp->Close(true);
        sftp->RemoveSink(sftpSink);
        sftpSink->DropHandles();
    }
    RunDeferred();
    pump->Shut();
    RunDeferred();
    sftp.Reset();
    sftpSink.Reset();
    return 0;
}
