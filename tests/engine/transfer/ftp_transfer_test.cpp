// Transfer jobs between the local file system and a live vsftpd, plain and
// with explicit TLS: a generated tree goes up and comes back equal, a move
// lets its sources go only after they arrived, bad destinations end the job
// with their message, a local write that fails part-way ends the job with
// the system's error.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <functional>

#include "../../config/model/test_protocols.h"
#include "engine/ftp/ftp_connection.h"
#include "foundation/runtime/resolver.h"
#include "net/tls_context.h"
#include "support/process.h"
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

class FtpTransferTest : public ::testing::TestWithParam<twtest::FtpsMode> {
protected:
    FtpTransferTest() : peer_(GetParam()) {}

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
        VUnknownPointer<SessionConfig> config(new SessionConfig);
        config->SetSessionPath("Work/vsftpd");
        config->SetTransferProtocolName(protocol);
        IConnectConfig* connect = config->GetTransferConnectConfig();
        connect->SetHostName(GetParam() == twtest::FtpsMode::kNone ? peer_.host().c_str() : "localhost");
        connect->SetPort(uint16_t(peer_.port()));
        static_cast<RemoteConnectConfig*>(connect)->GetHostPart()->SetUserName(peer_.user().c_str());
        VReportMessageParams errors;
        ASSERT_TRUE(GetSessionCache()->AddSession(config, &id_, &errors)) << errors.GetText();
        VUnknownPointer<Session> session(GetSessionCache()->Find(id_));
        session->SetPassword(peer_.password().c_str());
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
        while (id_ && GetSessionCache()->GetUseCount(id_) > 0)
            GetSessionCache()->Release(id_);
        twtest::UnregisterProtocols();
    }

    // One job; existing files are overwritten unless told otherwise.
    uint32_t Run(uint32_t sourceId, const std::string& source, uint32_t sourceBits, uint32_t destinationId,
                 const std::string& destination, int32_t move = 0, int32_t action = 1,
                 const std::function<void(TransferOperation*)>& during = {})
    {
        FileObjectList sources{PathItem(source, sourceBits)};
        FileObjectList destinations{PathItem(destination, FileAttributes::kFolder)};
        TransferRequest request(sourceId, sources, destinationId, destinations, move);
        request.existingFileAction = action;
        request.transferMode = 2;
        sink_ = RecordingTransferSink();
        operation_ = twtest::RunTransfer(request, sink_, 180000, during);
        return sink_.result;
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

INSTANTIATE_TEST_SUITE_P(Modes, FtpTransferTest,
                         ::testing::Values(twtest::FtpsMode::kNone, twtest::FtpsMode::kExplicit),
                         [](const ::testing::TestParamInfo<twtest::FtpsMode>& info) {
                             return info.param == twtest::FtpsMode::kNone ? "plain" : "explicit_tls";
                         });

}  // namespace
