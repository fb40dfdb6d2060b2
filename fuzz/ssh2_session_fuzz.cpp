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
#include "ssh/transport/remote_capabilities.h"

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

// The quirks of a server the client recognises: its own extension
// requests follow the version reply.
class KnownServer : public SSH2::IRemoteCapabilities {
public:
    uint32_t GetFlags() override { return SSH2::kDefaultRemoteCapabilities; }
};

// The channel's rarer requests and the extended ones (OPEN-EX, directory
// changes, hashes, free space, volumes, links, an overwriting rename), and
// what the windows ask of a ready channel.
void SendExtendedRequests(SSH2::SftpChannel* channel, IUnknown* sink, VArray<SSH2::SftpVolumeInfo>* volumes)
{
    SSH2::SftpDefaultFsAttribs fsAttribs;
    channel->GetVersionText();
    channel->CanRename();
    channel->SupportsLink();
    channel->SupportsTextMode();
    channel->SupportsSwitchUser();
    channel->GetSupported();
    channel->GetNewline();
    channel->GetDefaultFsAttribs(&fsAttribs);
    channel->GetVendor();
    channel->GetLastError();
    channel->GetOutstandingCount();
    channel->GetFlags();
    for (unsigned i = 0; channel->HasRoots() && i < channel->GetRootCount() && i < 8; i++) {
        channel->GetRoot(i);
        channel->GetRootFlags(i);
    }
    SSH2::SftpAttributes attributes(channel->GetVersion());
    attributes.SetPermissions(0600);
    channel->OpenFileEx("/x", 0x3, 0x1, &attributes, sink, 30);
    channel->OpenDirectoryChange("/d", true, 1, 2, sink, 31);
    channel->CheckFileName("/a", "md5,sha1", 0, 0, 0, sink, 32);
    channel->GetSpaceAvailable("/", sink, 33);
    channel->GetVolumeInformation("/", volumes, sink, 34);
    channel->Rename("/a", "/b", SSH2::SftpChannel::kRenameOverwrite, sink, 35);
    channel->Link("/l", "/t", true, sink, 36);
    channel->ReadLink("/l", sink, 37);
    channel->LStat("/a", 0xFFFFFFFF, sink, 38);
    channel->SetStat("/a", attributes, sink, 39);
}

// More of what a handle is used for.
void UseHandleFurther(SSH2::SftpChannel* channel, SSH2::SftpHandle* handle, IUnknown* sink)
{
    static const char kData[] = "data";
    SSH2::SftpAttributes attributes(channel->GetVersion());
    attributes.SetPermissions(0644);
    channel->Write(handle, 0, kData, 4, sink, 22);
    channel->FStat(handle, 0xFFFFFFFF, sink, 23);
    channel->FSetStat(handle, attributes, sink, 24);
    channel->Block(handle, 0, 4, 1, sink, 25);
    channel->Unblock(handle, 0, 4, sink, 26);
    channel->CheckFileHandle(handle, "sha256", 0, 0, 4096, sink, 27);
    channel->ReadDirectoryChanges(handle, sink, 28);
    channel->RequestReceipt(handle, VString("md5"), true, sink, 29);
    channel->SendReceipt(handle, VString("receipt"), sink, 29);
}

// Free-space and hash answers of the file-system layer.
class FileSystemAnswers : public VUnknown<IVFStatSink>, public IFileHashSink {
public:
    int32_t AddRef() override { return VUnknown<IVFStatSink>::AddRef(); }
    int32_t Release() override { return VUnknown<IVFStatSink>::Release(); }
    uint32_t QueryInterface(const IID& iid, void** out) override { return VUnknown<IVFStatSink>::QueryInterface(iid, out); }
    void OnVFStatError(IFileSystem*, IReportMessageParams*, uint32_t) override {}
    void OnVFStat(IFileSystem*, const SSH2::SftpFsStats*, uint32_t) override {}
    void OnHashError(IFileSystem*, IReportMessageParams*, uint32_t) override {}
    void OnHash(IFileSystem*, int, const char*, const unsigned char*, int, uint32_t) override {}
    void OnHashesDone(IFileSystem*, uint32_t) override {}
};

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
    // The layer's rarer calls, with the extended requests below them.
    // `volumes` must outlive the channel's requests.
    void Extended(VArray<SSH2::SftpVolumeInfo>* volumes)
    {
        SSH2::SftpAttributes attributes(fs->GetProtocolVersion());
        VReportMessageParams description;
        bool a = false, b = false;
        fs->HasServerNewline();
        fs->GetNewline();
        fs->GetServerDescription(&description);
        fs->SanitizeFileName(L"a:b*c");
        fs->SupportsCopyFile();
        fs->GetReceiptHashAlgorithms();
        fs->QueryReceiptRequirement1(&a);
        fs->QueryReceiptRequirement2(&a);
        fs->QueryReceiptRequirement3(&a, &b);
        fs->QueryReceiptRequirement4(&a);
        fs->QueryReceiptRequirement5(&a);
        fs->SetOption(fs->GetOption());
        for (int i = 0; fs->HasRoots() && i < fs->GetRootCount() && i < 8; i++) {
            fs->GetRoot(i);
            fs->GetRootFlags(i);
        }
        fs->LStat(requests->AsStat(), "/l", 0, 10);
        fs->Link(requests, "/l", "/f", true, 11);
        fs->ReadLink(requests->AsPath(), "/l", 12);
        fs->CopyFile(requests, "/f", "/g", true, attributes, 13);
        fs->GetTempFolder(requests->AsPath(), true, attributes, 14);
        fs->GetHomeDirectory(requests->AsPath(), L"other", 15);
        fs->GetSpaceAvailable(answers, "/", 16);
        fs->GetVolumeInformation(requests, "/", volumes, 17);
        fs->CheckFileName(answers, "/f", "md5,sha1", 0, 0, 0, 18);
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
    VUnknownPointer<FileSystemAnswers> answers{new FileSystemAnswers};
    size_t reads = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::StartTransportRuntime();
    // The input's last byte: bit 0 allows plain "gssapi", bit 1 uses the
    // system's GSSAPI library instead of the played mechanism, bit 2 gives
    // the channel a recognised server's quirks, OPEN-EX and the rarer and
    // extended requests.
    const uint8_t last = size > 0 ? data[size - 1] : 0;
    const bool extended = last & 4;
    static KnownServer knownServer;
    // Filled by the channel's volume answers, so they outlive it.
    VArray<SSH2::SftpVolumeInfo> volumes, fileSystemVolumes;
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
            sftp = new SSH2::SftpChannel(extended ? &knownServer : nullptr, nullptr);
            if (extended)
                sftp->SetFlags(SSH2::SftpChannel::kOptionOpenEx, 0);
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
            if (extended) {
                SendExtendedRequests(sftp, sink, &volumes);
                fileSystem->Extended(&fileSystemVolumes);
            }
        }
        if (fileSystem)
            fileSystem->Continue();
        for (; handlesUsed < sftpSink->results.size(); handlesUsed++) {
            SSH2::SftpHandle* handle = sftpSink->results[handlesUsed].handle;
            if (!handle)
                continue;
            sftp->Read(handle, 0, 4096, sink, 20);
            sftp->ReadDirectory(handle, sink, 21);
            if (extended)
                UseHandleFurther(sftp, handle, sink);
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
