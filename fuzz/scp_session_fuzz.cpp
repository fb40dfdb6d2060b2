// What an SSH server's scp and shell send back over session channels: a
// download ("scp -f": status bytes, the "C" line, the file's bytes), an
// upload ("scp -t": the status after each step) and a listing ("ls" output
// through the listing parser), all started at once on channels 0, 1 and 2
// of a running connection service. The first byte picks the shell
// executor (bit 0) instead of one exec per command, a device shell with
// a ready prompt, a pager and a password question, which the user answers
// (bit 1) or declines; the rest is messages to the connection service,
// each a 2-byte length and its payload, message number first.
#include <string>

#include "filesystems/listing/file_system_parser.h"
#include "filesystems/scp/scp_file_system.h"
#include "filesystems/sftp_attributes.h"
#include "foundation/runtime/dispatcher.h"
#include "fuzz_pump.h"
#include "fuzz_support.h"
#include "scp/scp_recorders.h"
#include "transport_test_doubles.h"

namespace {

void RunDeferred() { DispatchDeferredProcedures(GetDeferredProcedureDispatcher()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz::StartTransportRuntime();
    VUnknownPointer<fuzz::SessionPump> pump(new fuzz::SessionPump);
    VUnknownPointer<sshtest::PlainTransportConfig> config(new sshtest::PlainTransportConfig(sshtest::TransportSettings()));
    pump->config = config;
    VUnknownPointer<SSH2::ConnectionService> service(SSH2::CreateConnectionService(pump));
    pump->SetService(service);
    VUnknownPointer<scptest::Commands> commands(new scptest::Commands);
    commands->shell = (data[0] & 1) != 0;
    if (commands->shell) {
        commands->prompts = {{"#\\s*$", kShellPromptReady, true, "", false},
                             {"--More--", kShellPromptAutomatic, false, " ", false},
                             {"assword:", kShellPromptQuestion, false, "", true},
                             {"[y/n]", kShellPromptQuestion, false, "y\n", false}};
        commands->initial = {"terminal length 0"};
    }
    const bool userAnswers = (data[0] & 2) != 0;
    VUnknownPointer<ScpFileSystem> fs(new ScpFileSystem(pump, GetDeferredProcedureDispatcher(), commands));
    VUnknownPointer<IFileSystemParser> parser(CreateFileSystemParser(kParserUnix, 0, L'/', nullptr));
    fs->SetListingParser(parser);
    std::vector<std::string> log;
    VUnknownPointer<scptest::StatusRecorder> status(new scptest::StatusRecorder(&log, "fuzz"));
    fs->Connect(status, nullptr, 1);
    RunDeferred();

    VUnknownPointer<IFile> download(fs->CreateFile());
    VUnknownPointer<scptest::FileRecorder> downloadSink(new scptest::FileRecorder);
    download->SetSink(downloadSink);
    download->Open("/remote/file.bin", 0x1, kFileOpenExisting, SSH2::SftpAttributes(6), 1);
    VUnknownPointer<IFile> upload(fs->CreateFile());
    VUnknownPointer<scptest::FileRecorder> uploadSink(new scptest::FileRecorder);
    upload->SetSink(uploadSink);
    upload->SetExpectedSize(6);
    SSH2::SftpAttributes mode(6);
    mode.SetPermissions(0644);
    upload->Open("/remote/up.txt", 0x2, kFileCreateAlways, mode, 1);
    VUnknownPointer<IDirectory> folder(fs->CreateDirectory());
    VUnknownPointer<scptest::DirectoryRecorder> folderSink(new scptest::DirectoryRecorder);
    folder->SetSink(folderSink);
    folder->Open("/remote");
    RunDeferred();

    size_t reads = 0;
    bool written = false, readMore = true;
    fuzz::Messages(data + 1, size - 1, [&](const uint8_t* bytes, size_t length) {
        pump->Deliver(bytes, length);
        RunDeferred();
        // A client reads on while the download gives data, and writes once.
        if (downloadSink->Count('o') && downloadSink->events[0].code == 0 && readMore &&
            downloadSink->Count('r') == reads) {
            const scptest::FileEvent* last = downloadSink->Last('r');
            if (last && (last->code || last->data.empty())) {
                readMore = false;
            } else {
                VUnknownPointer<IBuffer> buffer(new VBasicBuffer(0x4000));
                download->Read(2, buffer, 0, 0x4000);
                reads++;
            }
        }
        if (!written && uploadSink->Count('o') && uploadSink->events[0].code == 0) {
            written = true;
            VUnknownPointer<IBuffer> buffer(new VBasicBuffer("hello\n", 6));
            upload->Write(2, buffer, 0);
            upload->Close(3);
        }
        if (folderSink->opened && !folderSink->ended)
            folder->ReadNext();
        if (commands->responder) {
            VUnknownPointer<IShellPromptResponseSink> responder = std::move(commands->responder);
            responder->OnPromptResponse(userAnswers, userAnswers ? "secret\n" : "", true);
        }
        RunDeferred();
    });
    download->Close(3);
    folder->Close();
    RunDeferred();
    fs->Close();
    RunDeferred();
    pump->Shut();
    RunDeferred();
    download->SetSink(nullptr);
    upload->SetSink(nullptr);
    folder->SetSink(nullptr);
    return 0;
}
