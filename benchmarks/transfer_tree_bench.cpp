// A tree of many small files up and down through the engine's transfer
// jobs over FTP (vsftpd), with 1 and with 4 parallel transfers, against
// wget -r (download) and curl (upload, one file per call) in the same run.
// Prints files per second and MiB/s, and checks every copy with diff -r.
//
//   transfer_tree_bench [files] [KiB per file]     (default 2000 and 64)
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_harness.h"
#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "engine/ftp/ftp_connection.h"
#include "engine/queue/file_operation_queue.h"
#include "engine/session/session_cache.h"
#include "engine/transfer/transfer_operation.h"
#include "foundation/qt_test_loop.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/runtime/resolver.h"
#include "support/process.h"
#include "support/vsftpd_peer.h"
#include "engine/engine_test_app.h"
#include "config/model/test_protocols.h"

namespace {

class Owner : public IQueueItemSink {
public:
    void OnItemText(FileOperationQueueItem*, const char*) override {}
    void OnItemStatus(FileOperationQueueItem*, VReportMessageParams*) override {}
    void OnItemLogText(uint32_t, const LogTextItem*, unsigned int, uint32_t) override {}
    void OnItemProgress(FileOperationQueueItem*, bool, bool) override {}
    uintptr_t QueryItem(bool) override { return 0; }
    void OnTransferBegin() override {}
    void OnTransferEnd() override {}
    void OnItemFinished(FileOperationQueueItem*, uint32_t status) override
    {
        done = true;
        result = status;
    }
    bool done = false;
    uint32_t result = 1;
};

VUnknownPointer<FileSystemObject> Item(const std::string& path)
{
    VUnknownPointer<FileAttributes> entry(new FileAttributes);
    size_t slash = path.rfind('/');
    entry->SetName(path.substr(slash + 1).c_str());
    entry->SetParentPath(path.substr(0, slash).c_str(), -1);
    entry->SetAttributeBits(FileAttributes::kFolder);
    return VUnknownPointer<FileSystemObject>(entry.Detach());
}

// One job through the queue; seconds, or -1 on failure.
double Transfer(FileOperationQueue* queue, uint32_t source, const std::string& from, uint32_t destination,
                const std::string& to)
{
    Owner owner;
    VUnknownPointer<FileOperationOverrides> overrides(new FileOperationOverrides);
    VUnknownPointer<FileOperationQueueItem> item(new FileOperationQueueItem(&owner, nullptr, overrides));
    FileObjectList sources{Item(from)};
    FileObjectList destinations{Item(to)};
    TransferRequest* request = new TransferRequest(source, sources, destination, destinations, 0);
    request->existingFileAction = 1;
    request->transferMode = 2;
    item->SetTransferRequest(request);
    QElapsedTimer clock;
    clock.start();
    queue->Add(item);
    queue->Start();
    twtest::PumpUntil([&] { return owner.done; }, 3600 * 1000);
    return owner.done && owner.result == 0 ? double(clock.nsecsElapsed()) / 1e9 : -1;
}

double Timed(const std::vector<std::string>& argv)
{
    QElapsedTimer clock;
    clock.start();
    twtest::ProcessResult run = twtest::RunProcess(argv);
    if (run.exitCode != 0) {
        fprintf(stderr, "%s failed: %s\n", argv[0].c_str(), run.errors.c_str());
        return -1;
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

void Row(const char* label, int files, uint64_t bytes, double seconds)
{
    if (seconds <= 0) {
        printf("%-40s %12s %12s\n", label, "failed", "-");
        return;
    }
    printf("%-40s %12.1f %12.2f\n", label, files / seconds, double(bytes) / seconds / 1048576.0);
}

bool Same(const std::string& a, const std::string& b)
{
    return twtest::RunProcess({"diff", "-r", a, b}).exitCode == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    int files = argc > 1 ? atoi(argv[1]) : 2000;
    int kib = argc > 2 ? atoi(argv[2]) : 64;
    twtest::QtApp();
    if (!GetDeferredProcedureDispatcher())
        CreateDeferredProcedureDispatcher();
    if (!GetProcessResolver())
        StartProcessResolver();
    twtest::VsftpdPeer peer;
    if (!peer.Start()) {
        fprintf(stderr, "vsftpd could not start: %s\n", peer.why().c_str());
        return 1;
    }
    twtest::EngineAppScope scope;
    scope.Global().SetFlag("Auto Save Options", false);
    twtest::RegisterFileClientProtocols();
    RegisterFtpConnections();
    std::unique_ptr<FileOperationQueue> queue(CreateFileOperationQueue());
    scope.App().queue = queue.get();

    twtest::TempDir local("tree-bench");
    std::string tree = local.File("tree");
    mkdir(tree.c_str(), 0755);
    std::string block(size_t(kib) * 1024, '\0');
    for (int i = 0; i < files; ++i) {
        for (size_t j = 0; j < block.size(); j += 64)
            block[j] = char(i + j);
        std::string folder = tree + "/d" + std::to_string(i % 20);
        mkdir(folder.c_str(), 0755);
        FILE* out = fopen((folder + "/f" + std::to_string(i)).c_str(), "wb");
        fwrite(block.data(), 1, block.size(), out);
        fclose(out);
    }
    uint64_t bytes = uint64_t(files) * block.size();
    std::string remote = peer.home() + "/tree-bench-" + std::to_string(getpid());
    mkdir(remote.c_str(), 0777);
    struct passwd* account = getpwnam(peer.user().c_str());
    chown(remote.c_str(), account->pw_uid, account->pw_gid);

    VUnknownPointer<SessionConfig> config(new SessionConfig);
    config->SetSessionPath("Bench/vsftpd");
    config->SetTransferProtocolName("FTP");
    IConnectConfig* connect = config->GetTransferConnectConfig();
    connect->SetHostName(peer.host().c_str());
    connect->SetPort(uint16_t(peer.port()));
    static_cast<RemoteConnectConfig*>(connect)->GetHostPart()->SetUserName(peer.user().c_str());
    uint32_t id = 0;
    VReportMessageParams errors;
    if (!GetSessionCache()->AddSession(config, &id, &errors))
        return 1;
    VUnknownPointer<Session>(GetSessionCache()->Find(id))->SetPassword(peer.password().c_str());

    printf("FTP: %d files of %d KiB\n%-40s %12s %12s\n", files, kib, "copy", "files/s", "MiB/s");
    bool allSame = true;
    for (int parallel : {1, 4}) {
        scope.Global().SetNumber("Maximum Parallel Transfers", parallel);
        std::string up = remote + "/p" + std::to_string(parallel);
        mkdir(up.c_str(), 0777);
        chown(up.c_str(), account->pw_uid, account->pw_gid);
        std::string label = "engine upload, " + std::to_string(parallel) + " parallel";
        Row(label.c_str(), files, bytes, Transfer(queue.get(), 0, tree, id, up));
        allSame = Same(tree, up + "/tree") && allSame;
        std::string down = local.File("down" + std::to_string(parallel));
        mkdir(down.c_str(), 0755);
        label = "engine download, " + std::to_string(parallel) + " parallel";
        Row(label.c_str(), files, bytes, Transfer(queue.get(), id, up + "/tree", 0, down));
        allSame = Same(tree, down + "/tree") && allSame;
    }
    std::string url = "ftp://" + peer.user() + ":" + peer.password() + "@127.0.0.1:" + std::to_string(peer.port());
    std::string wgetInto = local.File("wget");
    mkdir(wgetInto.c_str(), 0755);
    // FTP URL paths are relative to the login folder.
    std::string relative = remote.substr(peer.home().size() + 1);
    double wget = Timed({"wget", "-q", "-r", "-nH", "--cut-dirs=3", "-P", wgetInto, url + "/" + relative + "/p1/tree/"});
    Row("wget -r download", files, bytes, wget);
    if (wget > 0)
        allSame = Same(tree, wgetInto) && allSame;
    std::string curlUp = remote + "/curl";
    std::vector<std::string> curl = {"curl", "-s", "--ftp-create-dirs"};
    for (int i = 0; i < files; ++i) {
        std::string rel = "d" + std::to_string(i % 20) + "/f" + std::to_string(i);
        curl.push_back("-T");
        curl.push_back(tree + "/" + rel);
        curl.push_back(url + "/" + curlUp.substr(peer.home().size() + 1) + "/" + rel);
    }
    double curlSeconds = Timed(curl);
    Row("curl upload (one call, all files)", files, bytes, curlSeconds);
    printf("copies compare equal (diff -r): %s\n", allSame ? "yes" : "NO");
    twtest::RemoveTree(remote);
    scope.App().queue = nullptr;
    queue.reset();
    while (GetSessionCache()->GetUseCount(id) > 0)
        GetSessionCache()->Release(id);
    return allSame ? 0 : 1;
}
