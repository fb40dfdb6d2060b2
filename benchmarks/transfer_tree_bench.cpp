// A tree of many small files up and down through the engine's transfer
// jobs, over SFTP (the test bed's sshd) and FTP (vsftpd), with 1 and with 4
// parallel transfers, against the tools administrators compare it with in
// the same run: OpenSSH's sftp -r (put -r / get -r in a batch, the same
// cipher, MAC and Ed25519 key login as ours), wget -r (download) and curl
// (upload, every file in one call). Each copy runs `runs` times, the rows
// of one round alternating; the table gives the medians in files per second
// and MiB/s. Every copy is checked with diff -r.
//
//   transfer_tree_bench [files] [KiB per file] [runs] [rows]
//
// Defaults 2000, 64, 3; `rows`, when given, measures only the rows whose
// title and label contain it (for profiling one of them).
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_harness.h"
#include "config/model/global_config.h"
#include "config/model/session_config.h"
#include "config/model/test_protocols.h"
#include "engine/engine_test_app.h"
#include "engine/scripted_ssh_login.h"
#include "engine/ftp/ftp_connection.h"
#include "engine/queue/file_operation_queue.h"
#include "engine/session/session_cache.h"
#include "engine/sftp/sftp_connection.h"
#include "engine/transfer/transfer_operation.h"
#include "foundation/qt_test_loop.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/runtime/resolver.h"
#include "protocols/sftp/sftp_config.h"
#include "ssh/sshd_login.h"
#include "support/process.h"
#include "support/vsftpd_peer.h"

namespace {

// Keeps what a transfer window keeps: nothing above the trace level.
class Owner : public IQueueItemSink {
public:
    void OnItemText(FileOperationQueueItem*, const char*) override {}
    void OnItemStatus(FileOperationQueueItem*, VReportMessageParams*) override {}
    void OnItemLogText(uint32_t, const LogTextItem*, unsigned int, uint32_t) override {}
    void OnItemProgress(FileOperationQueueItem*, bool, bool) override {}
    uintptr_t QueryItem(bool) override { return 0; }
    void OnTransferBegin() override {}
    void OnTransferEnd() override {}
    // Ends the wait in Transfer, which polls done and then takes a status of 0 as success and
    // anything else as failure.
    void OnItemFinished(FileOperationQueueItem*, uint32_t status) override
    {
        done = true;
        result = status;
    }
    LogConsumerScope logConsumer{0};
    bool done = false;
    // Starts as a non-zero value, so a job that never reports cannot read as a success.
    uint32_t result = 1;
};

// Splits at the last slash: "/tmp/x/tree" becomes the name "tree" under the parent "/tmp/x". The
// path must hold a slash and must not end in one, or the name comes out empty or the parent wrong.
VUnknownPointer<FileSystemObject> Folder(const std::string& path)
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
    // The sink must outlive the wait below, as the item reports its end through this pointer.
    Owner owner;
    VUnknownPointer<FileOperationOverrides> overrides(new FileOperationOverrides);
    VUnknownPointer<FileOperationQueueItem> item(new FileOperationQueueItem(&owner, nullptr, overrides));
    // The source is the folder itself, not its contents, so a job from ".../tree" into ".../copy3"
    // is expected to leave ".../copy3/tree", the place where Measure looks.
    FileObjectList sources{Folder(from)};
    FileObjectList destinations{Folder(to)};
    // A session id of 0 stands for the local side: uploads pass it as the source and downloads as
    // the destination.
    TransferRequest* request = new TransferRequest(source, sources, destination, destinations, 0);
    request->existingFileAction = 1;
    request->transferMode = 2;
    item->SetTransferRequest(request);
    // Started before the item is added, so the time covers queueing and starting as well as the
    // copying itself.
    QElapsedTimer clock;
    clock.start();
    queue->Add(item);
    queue->Start();
    // The wait ends when OnItemFinished has set done or when the limit runs out, which is why done
    // is tested again before the result.
    twtest::PumpUntil([&] { return owner.done; }, 3600 * 1000);
    if (!owner.done || owner.result != 0) {
        fprintf(stderr, "transfer %s -> %s ended with 0x%08X\n", from.c_str(), to.c_str(), owner.result);
        return -1;
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

// Turns a failed run of an outside tool into -1, the same sign Transfer gives, so that Measure and
// Median treat every kind of copy alike.
double Seconds(const bench::Sample& run, const char* what)
{
    if (!run.ok) {
        fprintf(stderr, "%s failed: %s%s\n", what, run.output.c_str(), run.errors.c_str());
        return -1;
    }
    return run.seconds;
}

// A folder the server's account owns, so that both clients may write in it.
std::string OwnedFolder(const std::string& path, const std::string& user)
{
    // An existing folder is left as it is, since the result of mkdir is not looked at. The mode is
    // still cut by the umask, so write access for the server's account comes from the chown, which
    // needs the right to give files away.
    mkdir(path.c_str(), 0777);
    if (struct passwd* account = getpwnam(user.c_str()))
        chown(path.c_str(), account->pw_uid, account->pw_gid);
    return path;
}

// A copy of the tree the server's account owns, which every download reads.
bool CopyOwnedTree(const std::string& tree, const std::string& into, const std::string& user)
{
    // Since `into` already exists, cp puts the copy beneath it under the source's own name. The
    // chown path therefore holds only while the source folder is called "tree".
    return twtest::RunProcess({"cp", "-r", tree, into}).exitCode == 0 &&
           twtest::RunProcess({"chown", "-R", user, into + "/tree"}).exitCode == 0;
}

// User plus system CPU of this process so far.
double OwnCpuSeconds()
{
    // RUSAGE_SELF counts all threads of this process but not its children, so sftp, curl and wget
    // do not show up here. Seconds and microseconds are added apart: 2 s and 500,000 us give 2.5.
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The rows in the order they were first measured, each with its samples.
class Results {
public:
    Results(int files, uint64_t bytes, std::string only) : m_files(files), m_bytes(bytes), m_only(std::move(only))
    {
    }
    // Times one copy into a fresh folder made by `prepare`, checks it
    // against the tree and removes it again.
    void Measure(const std::string& title, const std::string& label, const std::string& tree,
                 const std::function<std::string()>& prepare, const std::function<double(const std::string&)>& copy,
                 const std::string& copied = "tree")
    {
        // A plain substring test over "title label": "4 parallel" keeps the four-way engine rows
        // of both protocols. It comes before prepare, so a skipped row makes no folder and gets no
        // entry in m_rows.
        if (!m_only.empty() && (title + " " + label).find(m_only) == std::string::npos)
            return;
        // The folder is made before the CPU reading and before `copy` starts its own clock, so its
        // cost is in neither figure.
        std::string into = prepare();
        const double cpuBefore = OwnCpuSeconds();
        double seconds = copy(into);
        const double cpu = OwnCpuSeconds() - cpuBefore;
        // The engine, sftp -r and wget leave a "tree" folder inside `into`. The curl row writes
        // d0, d1 and so on straight into it and passes an empty `copied`, so there the folder
        // itself is compared.
        std::string result = copied.empty() ? into : into + "/" + copied;
        // Only a copy that claims to have worked is compared. One that failed already keeps its -1
        // and leaves m_allSame alone; it shows up as "failed" in the table instead.
        if (seconds > 0 && twtest::RunProcess({"diff", "-r", tree, result}).exitCode != 0) {
            fprintf(stderr, "%s: the copy in %s differs from the tree\n", label.c_str(), result.c_str());
            m_allSame = false;
            seconds = -1;
        }
        // Must follow the diff, which reads the folder. Removing it each time keeps the disk from
        // filling with one tree per row and round.
        twtest::RemoveTree(into);
        // The reference is good only until Find next adds a row, so it is used at once and not
        // kept.
        Row& row = Find(title, label);
        row.seconds.push_back(seconds);
        row.cpu.push_back(cpu);
    }
    // Files per second from the median time: 2,000 files in 4 s give 500. A failed row gives 0.
    // Find adds an empty row for a pair never measured, so a call before Print could put that row
    // in the table.
    double Rate(const std::string& title, const std::string& label)
    {
        double median = Median(Find(title, label));
        return median > 0 ? m_files / median : 0;
    }
    void Print(int kib, int runs)
    {
        std::string title;
        for (const Row& row : m_rows) {
            // The heading is printed when the title changes, so rows of one title must stand
            // together in m_rows. They do because the first round measures the SFTP rows before
            // any FTP row.
            if (row.title != title) {
                title = row.title;
                printf("\n%s: %d files of %d KiB, median of %d\n%-40s %12s %12s %14s\n", title.c_str(), m_files,
                       kib, runs, "copy", "files/s", "MiB/s", "CPU ms/file");
            }
            double median = Median(row);
            // Our own process's CPU; the other tools run in processes of their own.
            std::string cpu = "-";
            // The prefix comes from Parallel and marks the rows whose work is done in this
            // process; a label worded otherwise would show "-". A median of 1.2 s of CPU over
            // 2,000 files prints as 0.600 ms per file.
            if (row.label.rfind("engine ", 0) == 0) {
                char text[32];
                snprintf(text, sizeof text, "%.3f", bench::Median(row.cpu) * 1000.0 / m_files);
                cpu = text;
            }
            if (median <= 0)
                printf("%-40s %12s %12s %14s\n", row.label.c_str(), "failed", "-", "-");
            else
                printf("%-40s %12.1f %12.2f %14s\n", row.label.c_str(), m_files / median,
                       double(m_bytes) / median / 1048576.0, cpu.c_str());
        }
    }
    bool AllSame() const { return m_allSame; }

private:
    // Both vectors get one entry per measured round, in step. A failed round still adds its CPU
    // time, next to a -1 in seconds.
    struct Row {
        std::string title;
        std::string label;
        std::vector<double> seconds;
        std::vector<double> cpu;
    };
    // Title and label together are the key, so a caller must spell both exactly as when measuring.
    // Adding a row may move the others, which ends any reference handed out earlier.
    Row& Find(const std::string& title, const std::string& label)
    {
        for (Row& row : m_rows)
            if (row.title == title && row.label == label)
                return row;
        m_rows.push_back({title, label, {}, {}});
        return m_rows.back();
    }
    // One failed round fails the whole row: 3.1, -1, 3.0 gives -1, not a median of the two good
    // times, so a copy that works only now and then cannot pass for a fast one.
    static double Median(const Row& row)
    {
        for (double s : row.seconds)
            if (s <= 0)
                return -1;
        return bench::Median(row.seconds);
    }

    int m_files;
    uint64_t m_bytes;
    std::string m_only;
    std::vector<Row> m_rows;
    // Only ever goes from true to false, so a single differing copy in any round decides the last
    // line of the report and the exit code.
    bool m_allSame = true;
};

// Returns 0 on failure, after printing the reason. The caller must check for it, since Transfer
// would take a 0 as the local side.
uint32_t AddSession(SessionConfig* config)
{
    uint32_t id = 0;
    VReportMessageParams errors;
    if (!GetSessionCache()->AddSession(config, &id, &errors)) {
        fprintf(stderr, "session not added: %s\n", errors.GetText());
        return 0;
    }
    return id;
}

IConnectConfig* NewSftp(VProfileKey* key, ConnectConfigOwner* owner) { return new SFTPConfig(key, owner); }

// The label is also the key for Rate, so the rows and the targets at the end of main both build it
// here, as in "engine upload, 4 parallel".
std::string Parallel(const char* what, int parallel)
{
    return std::string("engine ") + what + ", " + std::to_string(parallel) + " parallel";
}

}  // namespace

int main(int argc, char** argv)
{
    int files = argc > 1 ? atoi(argv[1]) : 2000;
    int kib = argc > 2 ? atoi(argv[2]) : 64;
    int runs = argc > 3 ? atoi(argv[3]) : 3;
    twtest::QtApp();
    // The dispatcher and the resolver belong to the whole process and are made only when nothing
    // has made them yet.
    if (!GetDeferredProcedureDispatcher())
        CreateDeferredProcedureDispatcher();
    if (!GetProcessResolver())
        StartProcessResolver();
    sshtest::StartTransportRuntime();
    bench::TestBed bed;
    if (!bed.Start())
        return 1;
    twtest::VsftpdPeer ftp;
    if (!ftp.Start()) {
        fprintf(stderr, "vsftpd could not start: %s\n", ftp.why().c_str());
        return 1;
    }
    twtest::EngineAppScope scope;
    scope.Global().SetFlag("Auto Save Options", false);
    twtest::RegisterFileClientProtocols(NewSftp);
    RegisterFtpConnections();
    RegisterSftpConnections();
    std::unique_ptr<FileOperationQueue> queue(CreateFileOperationQueue());
    // The app gets a plain pointer while the unique_ptr keeps ownership, so it has to be cleared
    // before the queue is destroyed.
    scope.App().queue = queue.get();

    twtest::TempDir local("tree-bench");
    std::string tree = local.File("tree");
    mkdir(tree.c_str(), 0755);
    std::string block(size_t(kib) * 1024, '\0');
    for (int i = 0; i < files; ++i) {
        // Every 64th byte depends on the file's number, so neighbouring files differ and diff
        // notices contents that were swapped. The value wraps at 256, so f0 and f256 hold the same
        // bytes.
        for (size_t j = 0; j < block.size(); j += 64)
            block[j] = char(i + j);
        // Spreads the files over d0 to d19: file 41 becomes d1/f41. The curl row builds the same
        // names again, so both places must change together. From the second file of a folder on,
        // mkdir merely finds it there.
        std::string folder = tree + "/d" + std::to_string(i % 20);
        mkdir(folder.c_str(), 0755);
        FILE* out = fopen((folder + "/f" + std::to_string(i)).c_str(), "wb");
        fwrite(block.data(), 1, block.size(), out);
        fclose(out);
    }
    uint64_t bytes = uint64_t(files) * block.size();

    // Our SFTP session: the bed's key, cipher and MAC, the host key taken
    // as OpenSSH takes it here (no known-hosts file).
    const bench::Algorithms& algorithms = bench::StandardRows().front();
    twtest::ScriptedSshLogin login;
    login.script.user = sshtest::Wide(bed.sshd().user());
    login.script.methods = "publickey";
    login.script.identities = {bed.sshd().clientKeyPath()};
    login.script.hasIdentityFile = true;
    scope.App().transportSetup = twtest::ScriptedSshLoginSetup(login);
    VUnknownPointer<SessionConfig> sftpConfig(new SessionConfig);
    sftpConfig->SetSessionPath("Bench/sshd");
    sftpConfig->SetTransferProtocolName("SFTP");
    auto* sftp = QueryHeldInterface<SFTPConfig>(sftpConfig->GetTransferConnectConfig(), IID_SFTPConfig);
    sftp->SetHostName(bed.sshd().host().c_str());
    sftp->SetPort(uint16_t(bed.sshd().port()));
    sftp->SetUserName(bed.sshd().user().c_str(), true);
    sftp->SetCipherList(algorithms.cipher.c_str());
    sftp->SetMacList(algorithms.mac.c_str());
    uint32_t sftpId = AddSession(sftpConfig);

    VUnknownPointer<SessionConfig> ftpConfig(new SessionConfig);
    ftpConfig->SetSessionPath("Bench/vsftpd");
    ftpConfig->SetTransferProtocolName("FTP");
    IConnectConfig* connect = ftpConfig->GetTransferConnectConfig();
    connect->SetHostName(ftp.host().c_str());
    connect->SetPort(uint16_t(ftp.port()));
    // The cast is unchecked and relies on the "FTP" protocol name set above having chosen a config
    // of this type.
    static_cast<RemoteConnectConfig*>(connect)->GetHostPart()->SetUserName(ftp.user().c_str());
    uint32_t ftpId = AddSession(ftpConfig);
    if (!sftpId || !ftpId)
        return 1;
    // The password goes to the cached session, not to the config, so this can only come after
    // AddSession has given the id.
    VUnknownPointer<Session>(GetSessionCache()->Find(ftpId))->SetPassword(ftp.password().c_str());

    std::string sshUser = bed.sshd().user();
    std::string sftpRoot = OwnedFolder(bed.dir().File("tree-bench"), sshUser);
    // The process id keeps two runs apart, as this folder lies in the FTP account's home and not
    // in a folder of the run's own.
    std::string ftpRoot = OwnedFolder(ftp.home() + "/tree-bench-" + std::to_string(getpid()), ftp.user());
    if (!CopyOwnedTree(tree, sftpRoot, sshUser) || !CopyOwnedTree(tree, ftpRoot, ftp.user())) {
        fprintf(stderr, "the servers' copies of the tree could not be made\n");
        return 1;
    }
    std::string url = "ftp://" + ftp.user() + ":" + ftp.password() + "@127.0.0.1:" + std::to_string(ftp.port());
    // FTP URL paths are relative to the login folder.
    std::string ftpRelative = ftpRoot.substr(ftp.home().size() + 1);
    std::string sftpTitle = "SFTP (sshd, " + algorithms.label + ", Ed25519 key)";
    const char* ftpTitle = "FTP (vsftpd)";

    Results results(files, bytes, argc > 4 ? argv[4] : "");
    // Shared by the server and the local folder makers, so no two copies of the run meet in one
    // folder and none finds files left by another.
    int serial = 0;
    auto fresh = [&](const std::string& root, const std::string& user) {
        // The inner function is called later, from Measure, when the references passed to `fresh`
        // may be gone; root and user are therefore copied, while serial stays a reference so that
        // the count goes on.
        return [&, root, user] { return OwnedFolder(root + "/copy" + std::to_string(++serial), user); };
    };
    auto freshLocal = [&] { return OwnedFolder(local.File("copy" + std::to_string(++serial)), "root"); };
    auto engine = [&](uint32_t from, const std::string& source, uint32_t to) {
        // Same rule as above: the source and the ids are copied for the later call. The queue is
        // shared by all engine rows, which run one after the other because Transfer waits for its
        // job.
        return [&, from, source, to](const std::string& into) { return Transfer(queue.get(), from, source, to, into); };
    };
    auto openSsh = [&](const char* command, const std::string& source) {
        return [&, command, source](const std::string& into) {
            // The batch holds a single line such as "put -r <tree> <into>". In batch mode sftp
            // stops with an error when that command fails, so a broken copy is seen as a failed
            // run.
            std::string batch = local.Write("batch", std::string(command) + " -r " + source + " " + into + "\n");
            return Seconds(bed.RunOpenSsh("sftp", {"-b", batch, bed.Login()}, algorithms), "sftp -r");
        };
    };
    for (int round = 0; round < runs; ++round) {
        for (int parallel : {1, 4}) {
            // A global setting that stays in force for the rows that follow, so it has to be set
            // before each engine row. The outside tools do not read it.
            scope.Global().SetNumber("Maximum Parallel Transfers", parallel);
            results.Measure(sftpTitle, Parallel("upload", parallel), tree, fresh(sftpRoot, sshUser),
                            engine(0, tree, sftpId));
        }
        results.Measure(sftpTitle, "sftp -r put", tree, fresh(sftpRoot, sshUser), openSsh("put", tree));
        for (int parallel : {1, 4}) {
            scope.Global().SetNumber("Maximum Parallel Transfers", parallel);
            results.Measure(sftpTitle, Parallel("download", parallel), tree, freshLocal,
                            engine(sftpId, sftpRoot + "/tree", 0));
        }
        results.Measure(sftpTitle, "sftp -r get", tree, freshLocal, openSsh("get", sftpRoot + "/tree"));

        for (int parallel : {1, 4}) {
            scope.Global().SetNumber("Maximum Parallel Transfers", parallel);
            results.Measure(ftpTitle, Parallel("upload", parallel), tree, fresh(ftpRoot, ftp.user()),
                            engine(0, tree, ftpId));
        }
        results.Measure(ftpTitle, "curl upload (one call, all files)", tree, fresh(ftpRoot, ftp.user()),
                        [&](const std::string& into) {
                            std::vector<std::string> curl = {"curl", "-s", "--ftp-create-dirs"};
                            // Cuts the login folder and its slash off: with a home of /home/u,
                            // /home/u/tree-bench-7/copy3 becomes tree-bench-7/copy3.
                            std::string target = url + "/" + into.substr(ftp.home().size() + 1);
                            for (int i = 0; i < files; ++i) {
                                std::string rel = "d" + std::to_string(i % 20) + "/f" + std::to_string(i);
                                // curl pairs each -T with a URL by their order, so file and target
                                // must be pushed together. The missing d folders are made by
                                // --ftp-create-dirs.
                                curl.push_back("-T");
                                curl.push_back(tree + "/" + rel);
                                curl.push_back(target + "/" + rel);
                            }
                            return Seconds(bench::Run(curl), "curl");
                        },
                        "");
        for (int parallel : {1, 4}) {
            scope.Global().SetNumber("Maximum Parallel Transfers", parallel);
            results.Measure(ftpTitle, Parallel("download", parallel), tree, freshLocal,
                            engine(ftpId, ftpRoot + "/tree", 0));
        }
        results.Measure(ftpTitle, "wget -r download", tree, freshLocal, [&](const std::string& into) {
            // The folders above the tree are cut off.
            int depth = 1;
            // One folder plus one for each slash: "tree-bench-7" gives 1. With -nH dropping the
            // host's folder, the files land in <into>/tree; a wrong depth would put them where the
            // diff does not look.
            for (char c : ftpRelative)
                depth += c == '/';
            return Seconds(bench::Run({"wget", "-q", "-r", "-nH", "--cut-dirs=" + std::to_string(depth), "-P",
                                       into, url + "/" + ftpRelative + "/tree/"}),
                           "wget");
        });
    }
    scope.Global().SetNumber("Maximum Parallel Transfers", 1);
    results.Print(kib, runs);

    printf("\ntargets (2,000 files of 64 KiB):\n");
    for (const char* way : {"upload", "download"}) {
        // The first letter tells the two ways apart: "upload" is held against put, "download"
        // against get.
        double theirs = results.Rate(sftpTitle, way[0] == 'u' ? "sftp -r put" : "sftp -r get");
        double one = results.Rate(sftpTitle, Parallel(way, 1));
        double four = results.Rate(sftpTitle, Parallel(way, 4));
        // A reference that failed gives a ratio of 0 and so "not met", without a division by zero.
        // Against 500 files/s of sftp, 600 gives 1.20x and meets the first target; four parallel
        // need 1,000.
        double r1 = theirs > 0 ? one / theirs : 0;
        double r4 = theirs > 0 ? four / theirs : 0;
        printf("SFTP %-8s 1 parallel %.2fx sftp -r (target 1x: %s), 4 parallel %.2fx (target 2x: %s)\n", way, r1,
               r1 >= 1 ? "met" : "not met", r4, r4 >= 2 ? "met" : "not met");
    }
    printf("copies compare equal (diff -r): %s\n", results.AllSame() ? "yes" : "NO");
    twtest::RemoveTree(ftpRoot);
    twtest::RemoveTree(sftpRoot);
    // The app's pointer goes first, so that it never points at a destroyed queue.
    scope.App().queue = nullptr;
    queue.reset();
    // A session may be in use more than once, so each is released until its count is down to 0.
    for (uint32_t id : {sftpId, ftpId})
        while (GetSessionCache()->GetUseCount(id) > 0)
            GetSessionCache()->Release(id);
    // login is declared after scope and so destroyed before it; the hook made from it is dropped
    // while both still exist.
    scope.App().transportSetup = nullptr;
    return results.AllSame() ? 0 : 1;
}
