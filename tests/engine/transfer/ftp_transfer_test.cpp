// Transfer jobs between the local file system and a live vsftpd, plain and
// with explicit TLS: a generated tree goes up and comes back equal, a move
// lets its sources go only after they arrived, bad destinations end the job
// with their message, a local write that fails part-way ends the job with
// the system's error, PGP commands run around files whatever their names
// hold, a cancel while the server is stopped ends within the closure's
// time-outs, and a download cut off with its connection or its server
// session goes on from where it stopped.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <functional>
#include <memory>
#include <regex>

#include "../../config/model/test_protocols.h"
#include "config/crypto/encrypted_string.h"
#include "config/model/config_passphrase.h"
#include "engine/ftp/ftp_connection.h"
#include "engine/queue/file_operation_queue.h"
#include "foundation/runtime/resolver.h"
#include "net/tls_context.h"
#include "support/process.h"
#include "support/socat_peer.h"
#include "support/temp_dir.h"
#include "support/vsftpd_peer.h"
#include "transfer_harness.h"

namespace {

using twtest::PathItem;
using twtest::RecordingTransferSink;

// 500 files in nested folders, an empty folder and UTF-8 names.
void MakeTree(const std::string& root, int files)
{
    mkdir(root.c_str(), 0755);
    mkdir((root + "/empty").c_str(), 0755);
    const char* folders[] = {"a", "a/b", "a/b/c", "d", "d/ünï cödé"};
    for (const char* folder : folders)
        mkdir((root + "/" + folder).c_str(), 0755);
    for (int i = 0; i < files; ++i) {
        std::string folder = i % 6 == 5 ? "" : std::string("/") + folders[i % 6];
        std::string name = i % 7 == 0 ? "fïle " + std::to_string(i) + ".txt" : "f" + std::to_string(i) + ".bin";
        std::string data(size_t(i * 37 % 5000), char('a' + i % 26));
        twtest::WriteFile(root + folder + "/" + name, data);
    }
}

// rchar of /proc/self/io: every byte this process read from any file or
// socket.
uint64_t ReadBytesOfThisProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

class FtpTransferTest : public ::testing::TestWithParam<twtest::FtpsMode> {
protected:
    FtpTransferTest() : peer_(GetParam())
    {
        // The cut downloads need the server still sending when the cut lands:
        // with the system's receive window it could send the rest first, and
        // on a loaded machine the test sees the progress seconds late.
        if (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).rfind("DownloadResumes", 0) == 0)
            peer_.LimitRate(32L << 20);
    }

    void SetUp() override
    {
        TW_START_PEER_OR_SKIP(peer_);
        if (!GetProcessResolver())
            StartProcessResolver();
        scope_.Global().SetFlag("Auto Save Options", false);
        twtest::RegisterFileClientProtocols();
        const char* protocol = "FTP";
        if (GetParam() == twtest::FtpsMode::kExplicit) {
            std::string why;
            ASSERT_TRUE(peer_.MakeTrustedRoots(roots_.path() + "/trusted", why)) << why;
            SetTrustedRootsPath((roots_.path() + "/trusted").c_str());
            protocol = "FTP/SSL (explicit)";
            ProtocolModuleEntry entry;
            entry.productId = kProductFileClient;
            entry.protocolName = entry.displayName = protocol;
            entry.createConnectConfig = twtest::CreatePlainRemoteConfig<21>;
            GetProtocolModuleRegistry().Append(entry);
        }
        RegisterFtpConnections();
        protocol_ = protocol;
        id_ = AddSession(peer_);
        ASSERT_NE(id_, 0u);
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        remote_ = peer_.home() + "/xfer-" + std::to_string(getpid()) + "-" + name;
        twtest::RemoveTree(remote_);
        mkdir(remote_.c_str(), 0777);
        struct passwd* account = getpwnam(peer_.user().c_str());
        chown(remote_.c_str(), account->pw_uid, account->pw_gid);
    }
    void TearDown() override
    {
        if (!remote_.empty())
            twtest::RemoveTree(remote_);
        for (uint32_t id : ids_)
            while (GetSessionCache()->GetUseCount(id) > 0)
                GetSessionCache()->Release(id);
        twtest::UnregisterProtocols();
    }

    // A session of the test account on that server; 0 on failure.
    uint32_t AddSession(const twtest::VsftpdPeer& peer)
    {
        VUnknownPointer<SessionConfig> config(new SessionConfig);
        config->SetSessionPath(("Work/vsftpd-" + std::to_string(peer.port())).c_str());
        config->SetTransferProtocolName(protocol_.c_str());
        IConnectConfig* connect = config->GetTransferConnectConfig();
        connect->SetHostName(GetParam() == twtest::FtpsMode::kNone ? peer.host().c_str() : "localhost");
        connect->SetPort(uint16_t(peer.port()));
        static_cast<RemoteConnectConfig*>(connect)->GetHostPart()->SetUserName(peer.user().c_str());
        VReportMessageParams errors;
        uint32_t id = 0;
        if (!GetSessionCache()->AddSession(config, &id, &errors))
            return 0;
        ids_.push_back(id);
        VUnknownPointer<Session> session(GetSessionCache()->Find(id));
        session->SetPassword(peer.password().c_str());
        return id;
    }

    // One job; existing files are overwritten unless told otherwise.
    uint32_t Run(uint32_t sourceId, const std::string& source, uint32_t sourceBits, uint32_t destinationId,
                 const std::string& destination, int32_t move = 0, int32_t action = 1,
                 const std::function<void(TransferOperation*)>& during = {}, const std::string& pgp = "")
    {
        FileObjectList sources{PathItem(source, sourceBits)};
        FileObjectList destinations{PathItem(destination, FileAttributes::kFolder)};
        TransferRequest request(sourceId, sources, destinationId, destinations, move);
        request.existingFileAction = action;
        request.transferMode = 2;
        if (!pgp.empty()) {
            VEncryptedString stored;
            EncryptWithConfigPassphrase(stored, pgp.c_str());
            request.pgpFlag = 1;
            request.pgpCommand = stored.GetString();
        }
        sink_ = RecordingTransferSink();
        operation_ = twtest::RunTransfer(request, sink_, 300000, during);
        return sink_.result;
    }
    // vsftpd's lines for the downloads of `name`: whether each ended well,
    // and the bytes it sent.
    std::vector<std::pair<bool, uint64_t>> Downloads(const std::string& name) const
    {
        std::string log = twtest::ReadFileContents(peer_.transferLogPath());
        std::regex line("(OK|FAIL) DOWNLOAD: [^\\n]*/" + name + "\", ([0-9]+) bytes");
        std::vector<std::pair<bool, uint64_t>> downloads;
        for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
            downloads.emplace_back((*it)[1] == "OK", std::stoull((*it)[2]));
        return downloads;
    }
    // Where the job's download went on after the reconnect: its REST
    // command's offset, 0 when it sent none.
    uint64_t RestartOffset() const
    {
        std::string log = sink_.Log();
        std::smatch rest;
        return std::regex_search(log, rest, std::regex("REST ([0-9]+)")) ? std::stoull(rest[1]) : 0;
    }
    // Downloads a sparse large.bin of `size` bytes, which `cut` interrupts
    // once about 40 % has arrived, and expects the job to reconnect and end
    // with an equal copy (by SHA-256). Source and copy are removed.
    void RunCutDownload(uint64_t size, const std::function<bool()>& cut)
    {
        std::string source = remote_ + "/large.bin";
        ASSERT_TRUE(twtest::MakeSparseFile(source, size));
        std::string into = local_.File("into");
        mkdir(into.c_str(), 0755);
        bool cutOff = false;
        Run(id_, source, FileAttributes::kRegularFile, 0, into, 0, 1, [&](TransferOperation* op) {
            if (!cutOff && op->GetFileBytes() >= size * 2 / 5)
                cutOff = cut();
        });
        std::string copy = into + "/large.bin";
        std::string sent = twtest::Sha256OfFile(source), arrived = twtest::Sha256OfFile(copy);
        unlink(copy.c_str());
        unlink(source.c_str());
        ASSERT_TRUE(cutOff) << sink_.Log();
        EXPECT_EQ(sink_.result, 0u) << sink_.Log();
        EXPECT_TRUE(sink_.Logged("Reconnecting to ")) << sink_.Log();
        ASSERT_NE(sent, "");
        EXPECT_EQ(sent, arrived) << "the resumed copy differs";
    }
    std::string Diff(const std::string& a, const std::string& b)
    {
        twtest::ProcessResult diff = twtest::RunProcess({"diff", "-r", a, b});
        return diff.exitCode == 0 ? "" : diff.output + diff.errors;
    }

    twtest::VsftpdPeer peer_;
    twtest::EngineAppScope scope_;
    twtest::TempDir roots_{"xfer-roots"};
    twtest::TempDir local_{"xfer-local"};
    uint32_t id_ = 0;
    std::vector<uint32_t> ids_;
    std::string protocol_;
    std::string remote_;
    RecordingTransferSink sink_;
    VUnknownPointer<TransferOperation> operation_;
};

TEST_P(FtpTransferTest, TreeGoesUpAndComesBackEqual)
{
    std::string tree = local_.File("tree");
    MakeTree(tree, 500);
    ASSERT_EQ(Run(0, tree, FileAttributes::kFolder, id_, remote_), 0u) << sink_.Log() << peer_.Log();
    EXPECT_TRUE(sink_.Logged("SUMMARY: Transferred 500 files successfully.")) << sink_.Log();
    EXPECT_TRUE(sink_.Logged("SUMMARY: Attempted to transfer 500 files.")) << sink_.Log();
    EXPECT_EQ(Diff(tree, remote_ + "/tree"), "");

    std::string back = local_.File("back");
    mkdir(back.c_str(), 0755);
    ASSERT_EQ(Run(id_, remote_ + "/tree", FileAttributes::kFolder, 0, back), 0u) << sink_.Log();
    EXPECT_TRUE(sink_.Logged("SUMMARY: Transferred 500 files successfully.")) << sink_.Log();
    EXPECT_EQ(Diff(tree, back + "/tree"), "");
    EXPECT_TRUE(sink_.Logged("Opening file '")) << sink_.Log();
    EXPECT_TRUE(sink_.Logged(" for download as '")) << sink_.Log();
}

// A download reads several blocks a buffer and a TLS read opens records
// straight into it: sizes that end inside a buffer, a block and a record
// come back whole, and a file of whole buffers ends cleanly.
TEST_P(FtpTransferTest, LargeFilesOfUnevenSizesGoUpAndComeBackEqual)
{
    struct Case {
        const char* name;
        uint32_t size;
    };
    const Case cases[] = {{"buffers_and_a_tail.bin", 3 * 262144 + 12345},
                          {"whole_buffers.bin", 4 * 262144},
                          {"one_byte_short_of_a_block.bin", 65535}};
    std::string back = local_.File("back");
    mkdir(back.c_str(), 0755);
    uint32_t x = 99;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data(c.size, '\0');
        for (char& byte : data) {
            x = x * 1103515245u + 12345u;
            byte = char(x >> 16);
        }
        std::string source = local_.Write(c.name, data);
        ASSERT_EQ(Run(0, source, FileAttributes::kRegularFile, id_, remote_), 0u) << sink_.Log();
        ASSERT_EQ(Run(id_, remote_ + "/" + c.name, FileAttributes::kRegularFile, 0, back), 0u) << sink_.Log();
        EXPECT_EQ(twtest::Sha256OfFile(remote_ + "/" + c.name), twtest::Sha256OfFile(source));
        EXPECT_EQ(twtest::Sha256OfFile(back + "/" + c.name), twtest::Sha256OfFile(source));
    }
}

TEST_P(FtpTransferTest, MoveLetsEachSourceGoAfterItArrivedAndFoldersLast)
{
    std::string tree = local_.File("moved");
    MakeTree(tree, 20);
    std::string copy = local_.File("copy");
    twtest::RunProcess({"cp", "-a", tree, copy});
    ASSERT_EQ(Run(0, tree, FileAttributes::kFolder, id_, remote_, 1), 0u) << sink_.Log();
    EXPECT_EQ(access(tree.c_str(), F_OK), -1) << "the moved folder is still there";
    EXPECT_EQ(Diff(copy, remote_ + "/moved"), "");
}

TEST_P(FtpTransferTest, MoveWhoseWriteFailsKeepsTheSource)
{
    // The destination folder cannot be written by the server's account.
    std::string locked = remote_ + "/locked";
    mkdir(locked.c_str(), 0555);
    std::string file = local_.Write("keep.txt", "keep me");
    Run(0, file, FileAttributes::kRegularFile, id_, locked, 1);
    EXPECT_NE(sink_.result, 0u) << sink_.Log();
    EXPECT_EQ(twtest::ReadFileContents(file), "keep me");
}

TEST_P(FtpTransferTest, BadDestinationsEndTheJobWithTheirMessage)
{
    std::string file = local_.Write("one.txt", "1");
    Run(0, file, FileAttributes::kRegularFile, id_, remote_ + "/missing/deeper");
    EXPECT_EQ(sink_.result, kEngineFailureReported);
    EXPECT_TRUE(sink_.Logged("Invalid destination specified: " + remote_ + "/missing/deeper.  Terminating transfer."))
        << sink_.Log();
    EXPECT_TRUE(sink_.notStarted);

    // Two files into a destination that is a plain file.
    std::string target = remote_ + "/plain.txt";
    twtest::WriteFile(target, "x");
    std::string second = local_.Write("two.txt", "2");
    FileObjectList sources{PathItem(file, FileAttributes::kRegularFile, 1),
                           PathItem(second, FileAttributes::kRegularFile, 1)};
    FileObjectList destinations{PathItem(target, FileAttributes::kRegularFile)};
    TransferRequest request(0, sources, id_, destinations, 0);
    request.existingFileAction = 1;
    request.transferMode = 2;
    sink_ = RecordingTransferSink();
    twtest::RunTransfer(request, sink_);
    EXPECT_EQ(sink_.result, kEngineFailureReported);
    EXPECT_TRUE(sink_.Logged("Terminating transfer on non-existent destination folder '" + remote_ + "'."))
        << sink_.Log();
    EXPECT_EQ(twtest::ReadFileContents(target), "x");
}

TEST_P(FtpTransferTest, WildcardMatchingNothingGivesTwo)
{
    twtest::WriteFile(remote_ + "/a.txt", "a");
    std::string into = local_.File("into");
    mkdir(into.c_str(), 0755);
    EXPECT_EQ(Run(id_, remote_ + "/*.nothing", 0, 0, into), 2u) << sink_.Log();
    EXPECT_EQ(Run(id_, remote_ + "/*.txt", 0, 0, into), 0u) << sink_.Log();
    EXPECT_EQ(twtest::ReadFileContents(into + "/a.txt"), "a");
}

TEST_P(FtpTransferTest, LocalWriteFailingPartWayEndsWithTheSystemError)
{
    std::string big(3 << 20, 'z');
    twtest::WriteFile(remote_ + "/big.bin", big);
    std::string into = local_.File("into");
    mkdir(into.c_str(), 0755);
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit limited = old;
    limited.rlim_cur = 1 << 20;
    auto previous = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    Run(id_, remote_ + "/big.bin", FileAttributes::kRegularFile, 0, into);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(sink_.result, uint32_t(EFBIG)) << sink_.Log();
    EXPECT_TRUE(sink_.Logged("SUMMARY: Transferred 0 files successfully.")) << sink_.Log();
    EXPECT_TRUE(sink_.Logged("partial file " + into + "/big.bin")) << sink_.Log();
}

TEST_P(FtpTransferTest, PgpCommandsRunAroundFilesWhateverTheirNames)
{
    if (access("/usr/bin/gpg", X_OK) != 0)
        TW_SKIP_WITHOUT_PEER("gpg is not installed (scripts/setup installs gnupg)");
    twtest::TempDir home("gpg-home");
    std::string passphrase = local_.Write("passphrase", "correct horse");
    std::string gpg = "gpg --homedir " + home.path() + " --batch --yes --pinentry-mode loopback --passphrase-file " +
                      passphrase;
    std::string encrypt = gpg + " -c -o \"%OUTPUT_PATH\" \"%INPUT_PATH\"";
    std::string decrypt = gpg + " -d -o \"%OUTPUT_PATH\" \"%INPUT_PATH\"";

    std::string plain = local_.Write("a.txt", "secret a");
    ASSERT_EQ(Run(0, plain, FileAttributes::kRegularFile, id_, remote_, 0, 1, {}, encrypt), 0u) << sink_.Log();
    EXPECT_EQ(access((remote_ + "/a.txt").c_str(), F_OK), -1);
    ASSERT_EQ(access((remote_ + "/a.txt.pgp").c_str(), F_OK), 0) << sink_.Log();
    EXPECT_NE(twtest::ReadFileContents(remote_ + "/a.txt.pgp").find("secret a"), 0u);
    EXPECT_TRUE(sink_.Logged("Executing PGP command.")) << sink_.Log();
    EXPECT_TRUE(sink_.Logged("The PGP command succeeded.")) << sink_.Log();
    EXPECT_FALSE(sink_.Logged("--passphrase-file")) << "the command line reached the log";

    // The encrypted upload comes back as b.txt.gpg and is decrypted to b.txt.
    twtest::RunProcess({"cp", "-p", remote_ + "/a.txt.pgp", remote_ + "/b.txt.gpg"});
    std::string into = local_.File("into");
    mkdir(into.c_str(), 0755);
    ASSERT_EQ(Run(id_, remote_ + "/b.txt.gpg", FileAttributes::kRegularFile, 0, into, 0, 1, {}, decrypt), 0u)
        << sink_.Log();
    EXPECT_EQ(twtest::ReadFileContents(into + "/b.txt"), "secret a") << sink_.Log();

    // A name that would run a command in the shell is only a name.
    // (The shell runs in this process's folder: a command would leave the
    // marker there.)
    std::string marker = "P-" + std::to_string(getpid());
    std::string name = "q\"$(touch " + marker + ")`touch " + marker + "`.txt";
    std::string hostile = local_.Write(name, "secret q");
    ASSERT_EQ(Run(0, hostile, FileAttributes::kRegularFile, id_, remote_, 0, 1, {}, encrypt), 0u) << sink_.Log();
    EXPECT_EQ(access(marker.c_str(), F_OK), -1) << "the file name ran a command";
    unlink(marker.c_str());
    EXPECT_EQ(access((remote_ + "/" + name + ".pgp").c_str(), F_OK), 0) << sink_.Log();

    // A file already encrypted goes as it is, and a failing command ends the job.
    std::string done = local_.Write("c.pgp", "already");
    ASSERT_EQ(Run(0, done, FileAttributes::kRegularFile, id_, remote_, 0, 1, {}, "false %INPUT_PATH"), 0u);
    EXPECT_EQ(twtest::ReadFileContents(remote_ + "/c.pgp"), "already");
    std::string other = local_.Write("d.txt", "d");
    EXPECT_EQ(Run(0, other, FileAttributes::kRegularFile, id_, remote_, 0, 1, {}, "false %INPUT_PATH"),
              kEngineFailureReported);
    EXPECT_TRUE(sink_.Logged("The PGP command failed (256).")) << sink_.Log();
    EXPECT_EQ(access((remote_ + "/d.txt.pgp").c_str(), F_OK), -1);

    // A server's file named only by the extension arrives as it is, inside
    // the folder: decrypted it would have no name.
    for (const char* bare : {".pgp", "..gpg", "...pgp"}) {
        twtest::WriteFile(remote_ + "/" + bare, "plain");
        ASSERT_EQ(Run(id_, remote_ + "/" + bare, FileAttributes::kRegularFile, 0, into, 0, 1, {}, decrypt), 0u)
            << bare << sink_.Log();
        EXPECT_EQ(twtest::ReadFileContents(into + "/" + bare), "plain") << bare << sink_.Log();
        EXPECT_FALSE(sink_.Logged("Executing PGP command.")) << bare << sink_.Log();
    }
    EXPECT_EQ(access((into + ".pgp").c_str(), F_OK), -1) << "a copy landed beside the folder";
}

TEST_P(FtpTransferTest, CancelWhileTheServerIsStoppedEndsWithinTheClosureTimeouts)
{
    twtest::WriteFile(remote_ + "/slow.bin", std::string(16 << 20, 'q'));
    std::string into = local_.File("into");
    mkdir(into.c_str(), 0755);
    // Slow enough to be caught in the middle.
    scope_.Global().SetNumber("Bandwidth Limit", 1024);
    std::unique_ptr<twtest::StoppedProcesses> stopped;
    int64_t cancelledAt = 0;
    Run(id_, remote_ + "/slow.bin", FileAttributes::kRegularFile, 0, into, 0, 1, [&](TransferOperation* op) {
        if (cancelledAt || op->GetFileBytes() < (1 << 20))
            return;
        stopped.reset(new twtest::StoppedProcesses(peer_.SessionProcesses()));
        cancelledAt = twtest::NowMs();
        op->Cancel();
    });
    int64_t took = twtest::NowMs() - cancelledAt;
    stopped.reset();
    scope_.Global().SetNumber("Bandwidth Limit", 0);
    ASSERT_TRUE(sink_.done);
    ASSERT_NE(cancelledAt, 0) << "the job ended before it could be cancelled";
    EXPECT_EQ(sink_.result, kEngineCancelled);
    EXPECT_TRUE(sink_.ShowedStatus("Graceful closure failed.  Forcing connection closure...")) << sink_.Log();
    EXPECT_LT(took, 6000);
}

TEST_P(FtpTransferTest, ServerToServerCopiesIntactDirectOrRelayed)
{
    twtest::VsftpdPeer second(GetParam());
    TW_START_PEER_OR_SKIP(second);
    if (GetParam() != twtest::FtpsMode::kNone) {
        std::string why;
        ASSERT_TRUE(second.MakeTrustedRoots(roots_.path() + "/trusted", why)) << why;
    }
    uint32_t other = AddSession(second);
    ASSERT_NE(other, 0u);
    std::string data(5 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 2654435761u >> 13);
    twtest::WriteFile(remote_ + "/big.bin", data);
    std::string into = remote_ + "/into";
    mkdir(into.c_str(), 0777);
    chown(into.c_str(), getpwnam(peer_.user().c_str())->pw_uid, getpwnam(peer_.user().c_str())->pw_gid);
    for (bool disabled : {true, false}) {
        scope_.Global().SetFlag("Disable Server To Server Transfers", disabled);
        unlink((into + "/big.bin").c_str());
        uint64_t readBefore = ReadBytesOfThisProcess();
        ASSERT_EQ(Run(id_, remote_ + "/big.bin", FileAttributes::kRegularFile, other, into), 0u) << sink_.Log();
        uint64_t read = ReadBytesOfThisProcess() - readBefore;
        EXPECT_TRUE(twtest::ReadFileContents(into + "/big.bin") == data) << "disabled " << disabled;
        EXPECT_TRUE(sink_.Logged("2x Transfer(")) << sink_.Log();
        EXPECT_TRUE(sink_.Logged("for transfer as 'big.bin'")) << sink_.Log();
        if (disabled || GetParam() != twtest::FtpsMode::kNone) {
            EXPECT_EQ(operation_->GetDataPathMode(), TransferOperation::kRelay);
        } else {
            // Directly between the servers: the data never passes here.
            EXPECT_NE(operation_->GetDataPathMode(), TransferOperation::kRelay) << sink_.Log();
            EXPECT_LT(read, data.size() / 4) << sink_.Log();
        }
    }
    scope_.Global().SetFlag("Disable Server To Server Transfers", false);
}

// A file copied or moved within one session onto itself is refused before
// anything opens: the upload would empty it (or wait on the server's lock
// forever), and a move would delete what arrived.
TEST_P(FtpTransferTest, ServerToServerRefusesAFileAsItsOwnDestination)
{
    std::string data(200000, 'x');
    std::string self = remote_ + "/self.bin";
    twtest::WriteFile(self, data);
    chown(self.c_str(), getpwnam(peer_.user().c_str())->pw_uid, getpwnam(peer_.user().c_str())->pw_gid);
    for (bool disabled : {true, false}) {
        scope_.Global().SetFlag("Disable Server To Server Transfers", disabled);
        for (int kind = 0; kind < 3; ++kind) {
            FileObjectList sources{PathItem(self, FileAttributes::kRegularFile, data.size())};
            FileObjectList destinations{PathItem(remote_, FileAttributes::kFolder)};
            TransferRequest request(id_, sources, id_, destinations, kind == 0 ? 0 : 1);
            request.existingFileAction = 1;
            request.transferMode = 2;
            request.temporaryName = kind == 2;
            request.temporarySuffix = ".part";
            sink_ = RecordingTransferSink();
            twtest::RunTransfer(request, sink_, 60000);
            std::string what = std::string(disabled ? "relayed" : "direct") + (kind == 0 ? " copy" : " move") +
                               (kind == 2 ? " with a temporary name" : "");
            ASSERT_TRUE(sink_.done) << what << sink_.Log();
            EXPECT_EQ(sink_.result, kEngineFailureReported) << what << sink_.Log();
            EXPECT_TRUE(sink_.Logged("is its own destination")) << what << sink_.Log();
            EXPECT_TRUE(twtest::ReadFileContents(self) == data) << what;
            EXPECT_NE(access((self + ".part").c_str(), F_OK), 0) << what;
        }
    }
    scope_.Global().SetFlag("Disable Server To Server Transfers", false);
}

TEST_P(FtpTransferTest, TemporaryNamesAndTimesArriveAsTheSource)
{
    std::string file = local_.Write("stamped.txt", "first");
    twtest::SetModificationTime(file, 1500000000);
    for (const char* contents : {"first", "second, over the first"}) {
        // The first copy has no old file to delete, the second replaces one.
        twtest::WriteFile(file, contents);
        twtest::SetModificationTime(file, 1500000000);
        FileObjectList sources{PathItem(file, FileAttributes::kRegularFile, strlen(contents))};
        FileObjectList destinations{PathItem(remote_, FileAttributes::kFolder)};
        TransferRequest request(0, sources, id_, destinations, 0);
        request.existingFileAction = 1;
        request.transferMode = 2;
        request.temporaryName = 1;
        request.temporarySuffix = ".part";
        sink_ = RecordingTransferSink();
        twtest::RunTransfer(request, sink_);
        EXPECT_EQ(sink_.result, 0u) << sink_.Log() << peer_.Log();
        EXPECT_EQ(twtest::ReadFileContents(remote_ + "/stamped.txt"), contents);
        EXPECT_NE(access((remote_ + "/stamped.txt.part").c_str(), F_OK), 0);
        struct stat status {};
        ASSERT_EQ(stat((remote_ + "/stamped.txt").c_str(), &status), 0);
        EXPECT_EQ(status.st_mtime, 1500000000) << sink_.Log();
    }
}

TEST_P(FtpTransferTest, CommandLineDownloadTakesAnUntypedNameForWhatItIs)
{
    mkdir((remote_ + "/folder").c_str(), 0755);
    twtest::WriteFile(remote_ + "/folder/inner.txt", "inner");
    twtest::WriteFile(remote_ + "/file.txt", "plain file");
    std::string into = local_.File("into");
    mkdir(into.c_str(), 0755);
    for (const char* name : {"file.txt", "folder"}) {
        twtest::RunCommandLineDownload(id_, remote_ + "/" + name, into, sink_);
        EXPECT_EQ(sink_.result, 0u) << name << "\n" << sink_.Log();
        // Tried as a folder first, a file is still counted once.
        EXPECT_TRUE(sink_.Logged("SUMMARY: Attempted to transfer 1 files.")) << name << "\n" << sink_.Log();
        EXPECT_NE(sink_.time, 0u) << name << "\n" << sink_.Log();
    }
    EXPECT_EQ(twtest::ReadFileContents(into + "/file.txt"), "plain file");
    EXPECT_EQ(twtest::ReadFileContents(into + "/folder/inner.txt"), "inner");
}

TEST_P(FtpTransferTest, ParallelChildItemsShareTheJobThroughTheQueue)
{
    std::unique_ptr<FileOperationQueue> queue(CreateFileOperationQueue());
    ASSERT_TRUE(queue);
    scope_.App().queue = queue.get();
    scope_.Global().SetNumber("Maximum Parallel Transfers", 4);
    std::string tree = local_.File("many");
    mkdir(tree.c_str(), 0755);
    for (int i = 0; i < 60; ++i)
        twtest::WriteFile(tree + "/file" + std::to_string(i), std::string(size_t(1000 + i * 911), char('A' + i % 26)));
    twtest::ItemOwner owner;
    VUnknownPointer<FileOperationOverrides> overrides(new FileOperationOverrides);
    VUnknownPointer<FileOperationQueueItem> item(new FileOperationQueueItem(&owner, nullptr, overrides));
    FileObjectList sources{PathItem(tree, FileAttributes::kFolder)};
    FileObjectList destinations{PathItem(remote_, FileAttributes::kFolder)};
    TransferRequest* request = new TransferRequest(0, sources, id_, destinations, 0);
    request->existingFileAction = 1;
    request->transferMode = 2;
    item->SetTransferRequest(request);
    queue->Add(item);
    queue->Start();
    twtest::PumpUntil([&] { return owner.finished; }, 120000);
    scope_.Global().SetNumber("Maximum Parallel Transfers", 1);
    scope_.App().queue = nullptr;
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(owner.result, 0u) << owner.log;
    EXPECT_EQ(Diff(tree, remote_ + "/many"), "");
    EXPECT_NE(owner.log.find("SUMMARY: Transferred 60 files successfully."), std::string::npos) << owner.log;
    // The children's lines carry their parent's id.
    EXPECT_TRUE(std::regex_search(owner.log, std::regex("Transfer\\([0-9A-F]+:[0-9A-F]+\\): Opening file")))
        << owner.log;
    queue.reset();
}

// The acceptance case of a reconnect: a 1 GiB download whose control
// connection, through a forwarder, is killed at about 40 %. The data
// connection goes to the passive port directly; the client gives it up with
// the control connection, so vsftpd logs the cut transfer with what it sent.
TEST_P(FtpTransferTest, DownloadResumesAfterItsConnectionIsKilled)
{
    twtest::SocatPeer forwarder(twtest::SocatPeer::Mode::Forward, peer_.port());
    TW_START_PEER_OR_SKIP(forwarder);
    twtest::ConnectThrough(id_, uint16_t(forwarder.port()));
    const uint64_t size = uint64_t(1) << 30;
    if (!twtest::HasFreeSpace(local_.path(), 2 * size))
        GTEST_SKIP() << "less than 2 GiB free for the 1 GiB copy";
    ASSERT_NO_FATAL_FAILURE(RunCutDownload(size, [&] { return forwarder.KillOneConnection(); }));
    // The first transfer was cut; the second sent the rest from where the
    // copy stopped: the server sent less than 1.6 times the file.
    std::string log = twtest::ReadFileContents(peer_.transferLogPath());
    std::vector<std::pair<bool, uint64_t>> downloads = Downloads("large.bin");
    ASSERT_EQ(downloads.size(), 2u) << log;
    EXPECT_FALSE(downloads[0].first) << log;
    EXPECT_TRUE(downloads[1].first) << log;
    uint64_t offset = RestartOffset();
    EXPECT_GE(offset, size / 3) << sink_.Log();
    EXPECT_LE(offset, downloads[0].second) << log;
    EXPECT_EQ(downloads[1].second, size - offset) << log;
    EXPECT_LT(downloads[0].second + downloads[1].second, size * 8 / 5) << log;
}

// A server that goes down under a download ends both connections at once:
// the data connection as cleanly as if the file had ended, so that only the
// control connection's loss tells it had not. The file carries on from what
// arrived once the job has reconnected.
TEST_P(FtpTransferTest, DownloadResumesAfterItsServerSessionDies)
{
    const uint64_t size = uint64_t(256) << 20;
    if (!twtest::HasFreeSpace(local_.path(), 2 * size))
        GTEST_SKIP() << "less than 512 MiB free for the 256 MiB copy";
    ASSERT_NO_FATAL_FAILURE(RunCutDownload(size, [&] { return peer_.KillSessions(); }));
    // The killed session logged nothing; the next one sent only the rest.
    std::string log = twtest::ReadFileContents(peer_.transferLogPath());
    std::vector<std::pair<bool, uint64_t>> downloads = Downloads("large.bin");
    ASSERT_EQ(downloads.size(), 1u) << log;
    EXPECT_TRUE(downloads[0].first) << log;
    uint64_t offset = RestartOffset();
    EXPECT_GE(offset, size / 3) << sink_.Log();
    EXPECT_EQ(downloads[0].second, size - offset) << log;
}

// A folder whose control connection is killed while it is being made or
// given its permissions is taken up again after the reconnect as the same
// folder, with its permissions, and the job goes on.
TEST_P(FtpTransferTest, AFolderCutOffWhileMadeOrGivenItsPermissionsIsEnteredOnce)
{
    twtest::SocatPeer forwarder(twtest::SocatPeer::Mode::Forward, peer_.port());
    TW_START_PEER_OR_SKIP(forwarder);
    twtest::ConnectThrough(id_, uint16_t(forwarder.port()));
    for (const char* command : {"MKD ", "SITE chmod "}) {
        SCOPED_TRACE(command);
        scope_.Global().SetText("Directory Permissions", "750");
        std::string tree = local_.File(std::string("tree-") + (command[0] == 'M' ? "make" : "chmod"));
        for (const char* folder : {"", "/sub", "/sub/deep"})
            mkdir((tree + folder).c_str(), 0755);
        twtest::WriteFile(tree + "/top.txt", "top");
        twtest::WriteFile(tree + "/sub/a.txt", "in sub");
        twtest::WriteFile(tree + "/sub/deep/b.txt", "in deep");
        bool killed = false;
        sink_ = RecordingTransferSink();
        std::string folderName = tree.substr(tree.rfind('/') + 1);
        auto cut = [&](const std::string& line) {
            if (!killed && line.find(command) != std::string::npos && line.find(folderName + "/sub") != std::string::npos &&
                line.find("deep") == std::string::npos)
                killed = forwarder.KillOneConnection();
        };
        FileObjectList sources{PathItem(tree, FileAttributes::kFolder)};
        FileObjectList destinations{PathItem(remote_, FileAttributes::kFolder)};
        TransferRequest request(0, sources, id_, destinations, 0);
        request.existingFileAction = 1;
        request.transferMode = 2;
        sink_.onLine = cut;
        twtest::RunTransfer(request, sink_, 60000);
        scope_.Global().SetText("Directory Permissions", "");
        ASSERT_TRUE(killed) << sink_.Log();
        EXPECT_EQ(sink_.result, 0u) << sink_.Log();
        std::string arrived = remote_ + "/" + folderName;
        EXPECT_EQ(Diff(tree, arrived), "") << sink_.Log();
        struct stat status {};
        for (const char* folder : {"", "/sub", "/sub/deep"}) {
            ASSERT_EQ(stat((arrived + folder).c_str(), &status), 0) << folder;
            EXPECT_EQ(status.st_mode & 0777, 0750u) << folder << "\n" << sink_.Log();
        }
        EXPECT_TRUE(sink_.Logged("Reconnecting to ")) << sink_.Log();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpTransferTest,
                         ::testing::Values(twtest::FtpsMode::kNone, twtest::FtpsMode::kExplicit),
                         [](const ::testing::TestParamInfo<twtest::FtpsMode>& info) {
                             return info.param == twtest::FtpsMode::kNone ? "plain" : "explicit_tls";
                         });

}  // namespace
