// Transfer jobs between the local file system and a live sshd over SFTP: a
// generated tree goes up and comes back equal with its times, the
// existing-file rules decide per file with answers "to all" held for the
// rest of one job only, and parallel child items share one login with at
// most four files open at a time.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/crypto/encrypted_string.h"
#include "config/model/config_passphrase.h"
#include "config/model/session_config.h"
#include "engine/queue/file_operation_queue.h"
#include "support/case_names.h"
#include "support/process.h"
#include "support/socat_peer.h"
#include "support/temp_dir.h"
#include "../sshd_site.h"
#include "sftp_transfer_fixture.h"

namespace {

using twtest::PathItem;
using twtest::RecordingTransferSink;

TEST_F(SftpTransferTest, TreeGoesUpAndComesBackEqualWithItsTimes)
{
    std::string tree = local_.File("tree");
    mkdir(tree.c_str(), 0755);
    const char* folders[] = {"", "/a", "/a/b", "/ünï", "/empty"};
    for (const char* folder : folders)
        mkdir((tree + folder).c_str(), 0755);
    for (int i = 0; i < 500; ++i) {
        std::string path = tree + folders[i % 4] + "/f" + std::to_string(i) + (i % 9 ? ".bin" : " ë.txt");
        twtest::WriteFile(path, std::string(size_t(i * 131 % 9000), char(i)));
        twtest::SetModificationTime(path, 1500000000 + i * 60);
    }
    ASSERT_EQ(Run({PathItem(tree, FileAttributes::kFolder)}, 0, id_, remote_), 0u) << sink_.Log();
    EXPECT_TRUE(sink_.Logged("SUMMARY: Transferred 500 files successfully.")) << sink_.Log();
    EXPECT_EQ(Diff(tree, remote_ + "/tree"), "");
    EXPECT_EQ(ModificationTime(remote_ + "/tree/a/f1.bin"), 1500000000 + 60);

    std::string back = local_.File("back");
    mkdir(back.c_str(), 0755);
    ASSERT_EQ(Run({PathItem(remote_ + "/tree", FileAttributes::kFolder)}, id_, 0, back), 0u) << sink_.Log();
    EXPECT_TRUE(sink_.Logged("SUMMARY: Transferred 500 files successfully.")) << sink_.Log();
    EXPECT_EQ(Diff(tree, back + "/tree"), "");
    EXPECT_EQ(ModificationTime(back + "/tree/a/b/f2.bin"), 1500000000 + 120);
}

TEST_F(SftpTransferTest, AnUploadSetsItsTimesOnTheOpenFileBeforeTheClose)
{
    std::string tree = local_.File("timed");
    mkdir(tree.c_str(), 0755);
    for (int i = 0; i < 6; ++i) {
        std::string path = tree + "/f" + std::to_string(i);
        twtest::WriteFile(path, std::string(size_t(1000 + i * 40000), char('a' + i)));
        twtest::SetModificationTime(path, 1400000000 + i * 3600);
    }
    ASSERT_EQ(Run({PathItem(tree, FileAttributes::kFolder)}, 0, id_, remote_), 0u) << sink_.Log();
    EXPECT_EQ(Diff(tree, remote_ + "/timed"), "");
    std::string log = twtest::ReadFileContents(sftpLog_);
    for (int i = 0; i < 6; ++i) {
        std::string path = remote_ + "/timed/f" + std::to_string(i);
        EXPECT_EQ(ModificationTime(path), 1400000000 + i * 3600) << path;
        // The server names the file behind a handle: a time set by handle
        // shows before that file's close, and only once.
        std::string set = "set \"" + path + "\" modtime ";
        size_t first = log.find(set), close = log.find("close \"" + path + "\"");
        ASSERT_NE(first, std::string::npos) << log;
        ASSERT_NE(close, std::string::npos) << log;
        EXPECT_LT(first, close) << "the times waited for the close: " << log;
        EXPECT_EQ(log.find(set, first + 1), std::string::npos) << "the times were set twice: " << log;
    }
}

// One row of the existing-file table: what the destination holds, the
// action, and what it must hold afterwards.
struct ExistingCase {
    const char* name;
    int32_t action;
    std::string destination;   // "" for none
    int sourceAge;             // seconds; the destination is 1000 s old
    std::string expected;
    const char* logged;
};
void PrintTo(const ExistingCase& c, std::ostream* os) { *os << c.name; }

class SftpExistingFileTest : public SftpTransferTest, public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(SftpExistingFileTest, ActionDecides)
{
    const ExistingCase& c = GetParam();
    std::string source = local_.Write("file.txt", "0123456789ABCDEF");
    twtest::SetModificationTime(source, time(nullptr) - c.sourceAge);
    std::string target = remote_ + "/file.txt";
    if (!c.destination.empty()) {
        twtest::WriteFile(target, c.destination);
        Own(target);
        twtest::SetModificationTime(target, time(nullptr) - 1000);
    }
    ASSERT_EQ(Run({PathItem(source, FileAttributes::kRegularFile, 16)}, 0, id_, remote_, c.action), 0u)
        << sink_.Log();
    EXPECT_EQ(twtest::ReadFileContents(target), c.expected) << sink_.Log();
    if (c.logged) {
        EXPECT_TRUE(sink_.Logged(c.logged)) << sink_.Log();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SftpExistingFileTest,
    ::testing::Values(ExistingCase{"overwrite", 1, "old", 10, "0123456789ABCDEF", nullptr},
                      ExistingCase{"skip", 2, "old", 10, "old", "Skipping file transfer: target exists"},
                      ExistingCase{"older_source_kept", 3, "old", 5000, "old",
                                   "Skipping file transfer: target is not older than the source."},
                      ExistingCase{"newer_source_copied", 3, "old", 10, "0123456789ABCDEF", nullptr},
                      ExistingCase{"resume_from_half", 4, "01234567", 10, "0123456789ABCDEF", nullptr},
                      ExistingCase{"resume_larger_from_start", 4, "0123456789ABCDEFXYZ", 10, "0123456789ABCDEF",
                                   "is larger than the source"},
                      ExistingCase{"no_destination", 2, "", 10, "0123456789ABCDEF", nullptr}),
    twtest::NameOfCase());

TEST_F(SftpTransferTest, AnswerToAllHoldsForTheRestOfTheJobOnly)
{
    VUnknownPointer<FileOperationOverrides> overrides(new FileOperationOverrides);
    overrides_ = overrides;
    FileObjectList sources;
    for (const char* name : {"one", "two", "three"}) {
        sources.push_back(PathItem(local_.Write(name, "new"), FileAttributes::kRegularFile, 3));
        twtest::WriteFile(remote_ + "/" + name, "old");
        Own(remote_ + "/" + name);
    }
    scope_.App().existingAnswers = {{2, true}};
    ASSERT_EQ(Run(sources, 0, id_, remote_, 0), 0u) << sink_.Log();
    EXPECT_EQ(scope_.App().existingAsked.size(), 1u);
    for (const char* name : {"one", "two", "three"})
        EXPECT_EQ(twtest::ReadFileContents(remote_ + "/" + name), "old");
    EXPECT_TRUE(sink_.Logged("Skipping file transfer: requested by user.")) << sink_.Log();

    // A new job asks again; a cancelled question cancels the job.
    overrides_ = nullptr;
    scope_.App().existingAsked.clear();
    scope_.App().existingAnswers = {{1, false}, {0, false}};
    EXPECT_EQ(Run(sources, 0, id_, remote_, 0), kEngineCancelled) << sink_.Log();
    EXPECT_EQ(scope_.App().existingAsked.size(), 2u);
    EXPECT_EQ(twtest::ReadFileContents(remote_ + "/one"), "new");
    EXPECT_EQ(twtest::ReadFileContents(remote_ + "/two"), "old");
}

// A folder download whose only file's type question is declined: the
// folders the job made go again, one that was there before stays, and no
// restart record is left.
TEST_F(SftpTransferTest, ATypeQuestionDeclinedBeforeAnyFileLeavesNothingMade)
{
    std::string job = remote_ + "/job";
    mkdir(job.c_str(), 0755);
    mkdir((job + "/inner").c_str(), 0755);
    twtest::WriteFile(job + "/inner/odd.qzx", "odd");
    Own(job);
    twtest::RunProcess({"chown", "-R", site_.peer().user(), job});
    scope_.Global().SetTransferType(kTransferAutomatic);
    for (bool wasThere : {false, true}) {
        SCOPED_TRACE(wasThere ? "the destination folder was there" : "the job made every folder");
        std::string into = local_.File(wasThere ? "into-was-there" : "into");
        mkdir(into.c_str(), 0755);
        if (wasThere)
            mkdir((into + "/job").c_str(), 0755);
        sink_ = RecordingTransferSink();
        TransferRequest request(id_, {PathItem(job, FileAttributes::kFolder)}, 0,
                                {PathItem(into, FileAttributes::kFolder)}, 0);
        twtest::RunTransfer(request, sink_, 60000);
        EXPECT_EQ(sink_.result, kEngineCancelled) << sink_.Log();
        EXPECT_NE(access((into + "/job/inner").c_str(), F_OK), 0) << sink_.Log();
        EXPECT_EQ(access((into + "/job").c_str(), F_OK) == 0, wasThere) << sink_.Log();
        EXPECT_TRUE(sink_.restart.IsEmpty()) << "a declined job left a restart record";
    }
}

// A command-line download names its source without saying what it is: a
// file, a folder or nothing at all.
struct UntypedCase {
    const char* name;
    const char* source;   // under the remote folder
    uint32_t result;
    const char* arrives;   // under the local folder, "" for nothing
    const char* contents;
    const char* attempted;   // the summary's count of files
};
void PrintTo(const UntypedCase& c, std::ostream* os) { *os << c.name; }

class SftpUntypedSourceTest : public SftpTransferTest, public ::testing::WithParamInterface<UntypedCase> {};

TEST_P(SftpUntypedSourceTest, CommandLineDownloadFindsWhatTheNameIs)
{
    const UntypedCase& c = GetParam();
    mkdir((remote_ + "/folder").c_str(), 0755);
    twtest::WriteFile(remote_ + "/folder/inner.txt", "inner");
    twtest::WriteFile(remote_ + "/file.txt", "plain file");
    twtest::SetModificationTime(remote_ + "/file.txt", 1500000000);
    twtest::RunProcess({"chown", "-R", site_.peer().user(), remote_});
    std::string into = local_.File("into");
    mkdir(into.c_str(), 0755);
    twtest::RunCommandLineDownload(id_, remote_ + "/" + c.source, into, sink_);
    EXPECT_EQ(sink_.result, c.result) << sink_.Log();
    if (*c.arrives) {
        EXPECT_EQ(twtest::ReadFileContents(into + "/" + c.arrives), c.contents) << sink_.Log();
    }
    // Tried as a folder, then as a file, the name is still one file, and
    // a single file's time is handed on.
    EXPECT_TRUE(sink_.Logged(std::string("SUMMARY: Attempted to transfer ") + c.attempted + " files.")) << sink_.Log();
    EXPECT_EQ(sink_.time != 0, c.result == 0) << sink_.Log();
    if (std::string(c.source) == "file.txt") {
        struct stat kept {};
        ASSERT_EQ(stat((into + "/file.txt").c_str(), &kept), 0);
        EXPECT_EQ(kept.st_mtime, 1500000000);
        EXPECT_FALSE(sink_.Logged("file.txt/file.txt")) << sink_.Log();
    }
    // Nothing of the wrong kind is left behind.
    struct stat status {};
    EXPECT_FALSE(stat((into + "/file.txt").c_str(), &status) == 0 && S_ISDIR(status.st_mode));
    EXPECT_NE(stat((into + "/missing.txt").c_str(), &status), 0);
}

INSTANTIATE_TEST_SUITE_P(Names, SftpUntypedSourceTest,
                         ::testing::Values(UntypedCase{"file", "file.txt", 0, "file.txt", "plain file", "1"},
                                           UntypedCase{"folder", "folder", 0, "folder/inner.txt", "inner", "1"},
                                           UntypedCase{"missing", "missing.txt", kEngineFailureReported, "", "",
                                                       "1"}),
                         twtest::NameOfCase());

TEST_F(SftpTransferTest, CancelledJobResumesFromItsSavedRecord)
{
    std::string job = remote_ + "/job";
    mkdir(job.c_str(), 0755);
    Own(job);
    const size_t size = 6 << 20;
    std::vector<std::string> names = {"a.bin", "b.bin", "c.bin"};
    for (size_t n = 0; n < names.size(); ++n) {
        std::string data(size, '\0');
        for (size_t i = 0; i < size; i += 4)
            data[i] = char((i >> 9) + n);
        twtest::WriteFile(job + "/" + names[n], data);
    }
    std::string into = local_.File("into");
    mkdir(into.c_str(), 0755);
    scope_.Global().SetNumber("Bandwidth Limit", 8192);
    FileObjectList destinations{PathItem(into, FileAttributes::kFolder)};
    TransferRequest first(id_, {PathItem(job, FileAttributes::kFolder)}, 0, destinations, 0);
    first.existingFileAction = 1;
    first.transferMode = 2;
    sink_ = RecordingTransferSink();
    bool cancelled = false;
    twtest::RunTransfer(first, sink_, 120000, [&](TransferOperation* op) {
        // In the middle of the second file.
        if (!cancelled && op->GetFilesTransferred() == 1 && op->GetFileBytes() > size / 2) {
            cancelled = true;
            op->Cancel();
        }
    });
    scope_.Global().SetNumber("Bandwidth Limit", 0);
    ASSERT_TRUE(cancelled) << sink_.Log();
    EXPECT_EQ(sink_.result, kEngineCancelled);
    ASSERT_FALSE(sink_.restart.IsEmpty()) << "a cancelled job left no restart record";
    struct stat status {};
    ASSERT_EQ(stat((into + "/job/b.bin").c_str(), &status), 0);
    ASSERT_LT(uint64_t(status.st_size), uint64_t(size));
    EXPECT_NE(access((into + "/job/c.bin").c_str(), F_OK), 0);

    RunResumed(sink_.restart);
    EXPECT_EQ(sink_.result, 0u) << sink_.Log();
    EXPECT_TRUE(sink_.restart.IsEmpty()) << "a finished job keeps its record";
    for (const std::string& name : names) {
        EXPECT_TRUE(twtest::ReadFileContents(into + "/job/" + name) == twtest::ReadFileContents(job + "/" + name))
            << name << " differs";
    }
    // Nothing was transferred twice: the first file was read once, the
    // second went on from where it stopped.
    EXPECT_EQ(ServerReads(job + "/a.bin").second, 1) << twtest::ReadFileContents(sftpLog_);
    EXPECT_EQ(ServerReads(job + "/b.bin").second, 2) << twtest::ReadFileContents(sftpLog_);
    EXPECT_LT(ServerReads(job + "/b.bin").first, size * 3 / 2) << twtest::ReadFileContents(sftpLog_);
    EXPECT_EQ(ServerReads(job + "/c.bin").first, size) << twtest::ReadFileContents(sftpLog_);
}

// A job cancelled in its first file resumes from its record with that file
// (not past it), and the file is one file of the job, also when it was
// named without type information and found to be a file.
struct ResumedFileCase {
    const char* name;
    bool typed;
};
void PrintTo(const ResumedFileCase& c, std::ostream* os) { *os << c.name; }

class SftpResumedFileTest : public SftpTransferTest, public ::testing::WithParamInterface<ResumedFileCase> {};

TEST_P(SftpResumedFileTest, ItArrivesWholeAndIsCountedOnce)
{
    const size_t size = 4 << 20;
    std::string data(size, '\0');
    for (size_t i = 0; i < size; i += 4)
        data[i] = char(i >> 10);
    std::string source = remote_ + "/named.bin";
    twtest::WriteFile(source, data);
    Own(source);
    std::string into = local_.File("into");
    mkdir(into.c_str(), 0755);
    scope_.Global().SetNumber("Bandwidth Limit", 8192);
    FileObjectList sources{GetParam().typed ? PathItem(source, FileAttributes::kRegularFile, size) : PathItem(source)};
    TransferRequest first(id_, sources, 0, {PathItem(into, FileAttributes::kFolder)}, 0);
    first.existingFileAction = 1;
    first.transferMode = 2;
    if (!GetParam().typed)
        first.jobKind = TransferRequest::kJobCommandLineDownload;
    sink_ = RecordingTransferSink();
    bool cancelled = false;
    twtest::RunTransfer(first, sink_, 120000, [&](TransferOperation* op) {
        if (!cancelled && op->GetFileBytes() > size / 2) {
            cancelled = true;
            op->Cancel();
        }
    });
    scope_.Global().SetNumber("Bandwidth Limit", 0);
    ASSERT_TRUE(cancelled) << sink_.Log();
    EXPECT_TRUE(sink_.Logged("SUMMARY: Attempted to transfer 1 files.")) << sink_.Log();
    ASSERT_FALSE(sink_.restart.IsEmpty());

    RunResumed(sink_.restart);
    EXPECT_EQ(sink_.result, 0u) << sink_.Log();
    EXPECT_TRUE(twtest::ReadFileContents(into + "/named.bin") == data) << "the resumed copy differs";
    EXPECT_TRUE(sink_.Logged("SUMMARY: Attempted to transfer 1 files.")) << sink_.Log();
    EXPECT_TRUE(sink_.Logged("SUMMARY: Transferred 1 files successfully.")) << sink_.Log();
    // It went on from where it stopped.
    std::pair<uint64_t, int> reads = ServerReads(source);
    EXPECT_EQ(reads.second, 2) << twtest::ReadFileContents(sftpLog_);
    EXPECT_LT(reads.first, size * 3 / 2) << twtest::ReadFileContents(sftpLog_);
}

INSTANTIATE_TEST_SUITE_P(Names, SftpResumedFileTest,
                         ::testing::Values(ResumedFileCase{"typed", true}, ResumedFileCase{"untyped", false}),
                         twtest::NameOfCase());

TEST_F(SftpTransferTest, SkippedFilesAreCountedAndNamedInTheSummary)
{
    FileObjectList sources;
    for (const char* name : {"kept", "fresh"}) {
        sources.push_back(PathItem(local_.Write(name, "new"), FileAttributes::kRegularFile, 3));
    }
    twtest::WriteFile(remote_ + "/kept", "old");
    Own(remote_ + "/kept");
    FileObjectList destinations{PathItem(remote_, FileAttributes::kFolder)};
    TransferRequest request(0, sources, id_, destinations, 0);
    request.existingFileAction = 2;
    request.transferMode = 2;
    sink_ = RecordingTransferSink();
    VUnknownPointer<TransferOperation> operation = twtest::RunTransfer(request, sink_);
    ASSERT_TRUE(operation);
    EXPECT_EQ(sink_.result, 0u) << sink_.Log();
    EXPECT_EQ(operation->GetFilesSkipped(), 1u);
    EXPECT_EQ(operation->GetFilesTransferred(), 1u);
    EXPECT_TRUE(sink_.Logged("SUMMARY: kept: Skipping file transfer: target exists")) << sink_.Log();
    EXPECT_EQ(twtest::ReadFileContents(remote_ + "/kept"), "old");
}

// A server that lists names holding "/" ("../escape.txt",
// "a/../../escape.txt", "sub/../../escape.txt") beside a real file.
class SftpPathNameServerTest : public SftpTransferTest {
protected:
    SftpPathNameServerTest()
    {
        subsystem_ = twtest::ScriptedSftpServerCommand("--fault path-name");
    }
};

TEST_F(SftpPathNameServerTest, ADownloadLeavesNamesThatArePathsOutNamedAndCountedAsSkipped)
{
    mkdir((remote_ + "/listed").c_str(), 0755);
    twtest::WriteFile(remote_ + "/listed/inside.txt", "in");
    twtest::RunProcess({"chown", "-R", site_.peer().user(), remote_});
    std::string into = local_.File("into");
    mkdir(into.c_str(), 0755);
    twtest::RunCommandLineDownload(id_, remote_ + "/listed", into, sink_);
    EXPECT_EQ(sink_.result, 0u) << sink_.Log();
    EXPECT_EQ(twtest::ReadFileContents(into + "/listed/inside.txt"), "in");
    EXPECT_EQ(twtest::RunProcess({"find", local_.path(), dir_.path(), "-name", "*escape*"}).output, "");
    for (const char* name : {"../escape.txt", "a/../../escape.txt", "sub/../../escape.txt"}) {
        std::string log = sink_.Log(), line = std::string("Skipping '") + name + "'";
        size_t first = log.find(line);
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "one line names it\n" << log;
        EXPECT_TRUE(sink_.Logged(std::string("SUMMARY: ") + name + ": Skipped")) << sink_.Log();
    }
    EXPECT_TRUE(sink_.Logged("SUMMARY: Transferred 1 files successfully.")) << sink_.Log();
}

// The acceptance case of a reconnect: a 1 GiB download through a forwarder
// whose connection is killed at about 40 %.
TEST_F(SftpTransferTest, LargeDownloadResumesAfterItsConnectionIsKilled)
{
    twtest::SocatPeer forwarder(twtest::SocatPeer::Mode::Forward, site_.peer().port());
    TW_START_PEER_OR_SKIP(forwarder);
    // The reconnect after the cut is an attempt the retry count allows.
    scope_.Global().SetRetryAttempts(1);
    twtest::ConnectThrough(id_, uint16_t(forwarder.port()));
    const uint64_t size = uint64_t(1) << 30;
    if (!twtest::HasFreeSpace(local_.path(), 2 * size))
        GTEST_SKIP() << "less than 2 GiB free for the 1 GiB copy";
    std::string source = remote_ + "/large.bin";
    ASSERT_TRUE(twtest::MakeSparseFile(source, size));
    std::string into = local_.File("into");
    mkdir(into.c_str(), 0755);
    bool killed = false;
    FileObjectList sources{PathItem(source, FileAttributes::kRegularFile, size)};
    FileObjectList destinations{PathItem(into, FileAttributes::kFolder)};
    TransferRequest request(id_, sources, 0, destinations, 0);
    request.existingFileAction = 1;
    request.transferMode = 2;
    sink_ = RecordingTransferSink();
    twtest::RunTransfer(request, sink_, 300000, [&](TransferOperation* op) {
        if (killed || op->GetFileBytes() < size * 2 / 5)
            return;
        killed = forwarder.KillOneConnection();
    });
    std::string copy = into + "/large.bin";
    std::string sent = twtest::Sha256OfFile(source), arrived = twtest::Sha256OfFile(copy);
    unlink(copy.c_str());
    unlink(source.c_str());
    ASSERT_TRUE(killed) << sink_.Log();
    EXPECT_EQ(sink_.result, 0u) << sink_.Log();
    EXPECT_TRUE(sink_.Logged("Reconnecting to ")) << sink_.Log();
    ASSERT_NE(sent, "");
    EXPECT_EQ(sent, arrived) << "the resumed copy differs";
    // The server read less than 1.6 times the file.
    std::pair<uint64_t, int> reads = ServerReads(source);
    EXPECT_EQ(reads.second, 2) << twtest::ReadFileContents(sftpLog_);
    EXPECT_LT(reads.first, size * 8 / 5);
}

// A relay that stops mid-file: its connection goes silent, and the new one
// of the reconnect is taken by the kernel and never greeted. The silent one
// is closed at once and the reconnect ends by the time-out too, instead of
// waiting for ever on the orderly close or the greeting.
TEST_F(SftpTransferTest, AReconnectToAServerThatNeverGreetsEndsByTheTimeOut)
{
    twtest::SocatPeer forwarder(twtest::SocatPeer::Mode::Forward, site_.peer().port());
    TW_START_PEER_OR_SKIP(forwarder);
    scope_.Global().SetRetryAttempts(1);
    scope_.Global().SetRetryDelay(0);
    scope_.Global().SetNumber("Connection Idle Timeout", 2);
    twtest::ConnectThrough(id_, uint16_t(forwarder.port()));
    const uint64_t size = uint64_t(256) << 20;
    std::string source = remote_ + "/stalled.bin";
    ASSERT_TRUE(twtest::MakeSparseFile(source, size));
    std::unique_ptr<TransferRequest> request = DownloadIntoFolder(source, size, "into");
    sink_ = RecordingTransferSink();
    std::unique_ptr<twtest::StoppedProcesses> stopped;
    twtest::RunTransfer(*request, sink_, 120000, [&](TransferOperation* op) {
        if (stopped || op->GetFileBytes() < (uint64_t(1) << 20))
            return;
        std::vector<pid_t> relay = twtest::ChildProcesses(forwarder.pid());
        relay.push_back(forwarder.pid());
        stopped.reset(new twtest::StoppedProcesses(relay));
    });
    unlink(source.c_str());
    ASSERT_TRUE(stopped) << sink_.Log();
    ASSERT_TRUE(sink_.done) << "the job still waits\n" << sink_.Log();
    EXPECT_NE(sink_.result, 0u) << sink_.Log();
    std::string host = "No answer from 127.0.0.1:" + std::to_string(forwarder.port()) + " within 2 seconds ";
    EXPECT_TRUE(sink_.Logged(host + "to the SFTP request READ")) << sink_.Log();
    EXPECT_TRUE(sink_.Logged(host + "to the connection (SSH identification and key exchange)")) << sink_.Log();
}

// Writes cut off by a lost connection, unlike writes the server refuses,
// are taken up again after a reconnect from what the server holds.
TEST_F(SftpTransferTest, AnUploadWhoseConnectionIsKilledMidWriteResumes)
{
    twtest::SocatPeer forwarder(twtest::SocatPeer::Mode::Forward, site_.peer().port());
    TW_START_PEER_OR_SKIP(forwarder);
    // The reconnect after the cut is an attempt the retry count allows.
    scope_.Global().SetRetryAttempts(1);
    twtest::ConnectThrough(id_, uint16_t(forwarder.port()));
    const size_t size = 24 << 20;
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = char(i * 29 + i / 8191);
    std::string source = local_.Write("cut.bin", data);
    bool killed = false;
    FileObjectList sources{PathItem(source, FileAttributes::kRegularFile, size)};
    FileObjectList destinations{PathItem(remote_, FileAttributes::kFolder)};
    TransferRequest request(0, sources, id_, destinations, 0);
    request.existingFileAction = 1;
    request.transferMode = 2;
    sink_ = RecordingTransferSink();
    twtest::RunTransfer(request, sink_, 300000, [&](TransferOperation* op) {
        if (killed || op->GetFileBytes() < size / 3)
            return;
        killed = forwarder.KillOneConnection();
    });
    ASSERT_TRUE(killed) << sink_.Log();
    EXPECT_EQ(sink_.result, 0u) << sink_.Log();
    EXPECT_TRUE(sink_.Logged("Reconnecting to ")) << sink_.Log();
    EXPECT_TRUE(sink_.Logged("SUMMARY: Transferred 1 files successfully.")) << sink_.Log();
    EXPECT_TRUE(twtest::ReadFileContents(remote_ + "/cut.bin") == data) << "the resumed copy differs";
}

// A folder whose connection is killed while it is being made or given its
// permissions is taken up again after the reconnect as the same folder: its
// files land in it (not in a copy of it made inside itself), it gets its
// permissions, and the job goes on.
struct FolderCutCase {
    const char* name;
    const char* request;   // the folder's request that the kill cuts off
};
void PrintTo(const FolderCutCase& c, std::ostream* os) { *os << c.name; }

class SftpFolderCutTest : public SftpTransferTest, public ::testing::WithParamInterface<FolderCutCase> {};

TEST_P(SftpFolderCutTest, TheFolderIsEnteredOnceAfterTheReconnect)
{
    twtest::SocatPeer forwarder(twtest::SocatPeer::Mode::Forward, site_.peer().port());
    TW_START_PEER_OR_SKIP(forwarder);
    // The reconnect after the cut is an attempt the retry count allows.
    scope_.Global().SetRetryAttempts(1);
    twtest::ConnectThrough(id_, uint16_t(forwarder.port()));
    // The requests' own lines tell when the folder's request goes out.
    VUnknownPointer<Session>(GetSessionCache()->Find(id_))->GetConfig()->m_traceLevel = 5;
    scope_.Global().SetText("Directory Permissions", "750");
    std::string tree = local_.File("tree");
    for (const char* folder : {"", "/sub", "/sub/deep"})
        mkdir((tree + folder).c_str(), 0755);
    twtest::WriteFile(tree + "/top.txt", "top");
    twtest::WriteFile(tree + "/sub/a.txt", "in sub");
    twtest::WriteFile(tree + "/sub/deep/b.txt", "in deep");
    std::string cut = std::string("SEND : ") + GetParam().request + " " + remote_ + "/tree/sub";
    bool killed = false;
    FileObjectList destinations{PathItem(remote_, FileAttributes::kFolder)};
    TransferRequest request(0, {PathItem(tree, FileAttributes::kFolder)}, id_, destinations, 0);
    request.existingFileAction = 1;
    request.transferMode = 2;
    sink_ = RecordingTransferSink();
    sink_.onLine = [&](const std::string& line) {
        // Killed before the request is sent: it is never answered.
        if (!killed && line.size() >= cut.size() && line.compare(line.size() - cut.size(), cut.size(), cut) == 0)
            killed = forwarder.KillOneConnection();
    };
    twtest::RunTransfer(request, sink_, 120000);
    scope_.Global().SetText("Directory Permissions", "");
    ASSERT_TRUE(killed) << sink_.Log();
    EXPECT_EQ(sink_.result, 0u) << sink_.Log();
    EXPECT_EQ(Diff(tree, remote_ + "/tree"), "") << sink_.Log();
    struct stat status {};
    EXPECT_NE(stat((remote_ + "/tree/sub/sub").c_str(), &status), 0) << sink_.Log();
    for (const char* folder : {"", "/sub", "/sub/deep"}) {
        ASSERT_EQ(stat((remote_ + "/tree" + folder).c_str(), &status), 0) << folder;
        EXPECT_EQ(status.st_mode & 0777, 0750u) << folder << "\n" << sink_.Log();
    }
    // One reconnect.
    std::string log = sink_.Log();
    size_t first = log.find("Reconnecting to ");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("Reconnecting to ", first + 1), std::string::npos) << log;
    EXPECT_TRUE(sink_.Logged("SUMMARY: Transferred 3 files successfully.")) << log;
}

INSTANTIATE_TEST_SUITE_P(Requests, SftpFolderCutTest,
                         ::testing::Values(FolderCutCase{"make", "MkDir"}, FolderCutCase{"permissions", "SetStat"}),
                         twtest::NameOfCase());

TEST_F(SftpTransferTest, FourParallelTransfersShareOneLogin)
{
    std::string tree = local_.File("many");
    mkdir(tree.c_str(), 0755);
    for (int i = 0; i < 200; ++i)
        twtest::WriteFile(tree + "/f" + std::to_string(i), std::string(size_t(500 + i * 97), char(i)));
    twtest::ItemOwner owner;
    TransferRequest* request = FolderRequest(tree, 0, id_, remote_, 1);
    uint32_t mostRunning = 0;
    RunQueued(scope_, request, owner,
              [&](FileOperationQueue* queue) { mostRunning = std::max(mostRunning, queue->GetRunningCount()); });
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(owner.result, 0u) << owner.log;
    EXPECT_EQ(Diff(tree, remote_ + "/many"), "");
    EXPECT_EQ(site_.Logins(), 1u) << site_.peer().Log();
    // At most four files were open at a time, and more than one.
    EXPECT_LE(mostRunning, 4u);
    EXPECT_GE(mostRunning, 2u);
}

// The status of each file of a parallel download reaches an owner that
// shows texts, through the job's item; an owner that shows none is handed
// none made from the files' status messages.
TEST_F(SftpTransferTest, AParallelDownloadsFileStatusReachesOnlyAnOwnerThatShowsIt)
{
    std::string tree = remote_ + "/status";
    mkdir(tree.c_str(), 0755);
    for (int i = 0; i < 6; ++i)
        twtest::WriteFile(tree + "/f" + std::to_string(i), std::string(size_t(300 + i), 'x'));
    Own(tree);
    for (bool shows : {true, false}) {
        SCOPED_TRACE(shows ? "shows texts" : "shows none");
        std::string into = local_.File(shows ? "shown" : "unshown");
        mkdir(into.c_str(), 0755);
        twtest::ItemOwner owner;
        owner.showsTexts = shows;
        RunQueued(scope_, FolderRequest(tree, id_, 0, into, 0), owner);
        ASSERT_TRUE(owner.finished);
        EXPECT_EQ(owner.result, 0u) << owner.log;
        EXPECT_EQ(Diff(tree, into + "/status"), "");
        long opening = std::count(owner.texts.begin(), owner.texts.end(), std::string("Opening file ..."));
        if (shows)
            EXPECT_GE(opening, 6) << "one a file";
        else
            EXPECT_EQ(opening, 0);
    }
}

// With a channel per connection every file still closing keeps its channel
// open on the server, which allows a login ten sessions: the job's channel,
// the slots' and the closing files' stay within them, so no file is refused
// its channel (at four slots the closing files take four, at six three).
TEST_F(SftpTransferTest, ParallelTransfersOnAChannelEachStayWithinTheServersSessions)
{
    std::string tree = local_.File("channels");
    mkdir(tree.c_str(), 0755);
    for (int i = 0; i < 200; ++i)
        twtest::WriteFile(tree + "/f" + std::to_string(i), std::string(size_t(65536), char(i)));
    size_t seen = 0;
    for (int parallel : {4, 6}) {
        SCOPED_TRACE(parallel);
        // A login of its own, whose channels are all opened by this run.
        VUnknownPointer<SessionConfig> config = site_.NewSessionConfig("SFTP");
        config->m_multipleSftpChannels = true;
        uint32_t id = site_.AddSession(config);
        ASSERT_NE(id, 0u);
        const std::string into = remote_ + "/" + std::to_string(parallel);
        mkdir(into.c_str(), 0755);
        Own(into);
        twtest::ItemOwner owner;
        RunQueued(scope_, FolderRequest(tree, 0, id, into, 1), owner, {}, nullptr, parallel);
        ASSERT_TRUE(owner.finished);
        EXPECT_EQ(owner.result, 0u) << owner.log;
        EXPECT_EQ(Diff(tree, into + "/channels"), "");
        // Channels open at once, by the server's log of this run.
        int most = site_.MostChannelsAtOnce(seen);
        EXPECT_GT(most, parallel) << "the files had no channels of their own";
        EXPECT_LE(most, 10);
    }
}

// A file the user chose to overwrite is overwritten by the child item that
// copies it, never resumed: the old, shorter file is no part of the new one.
TEST_F(SftpTransferTest, AParallelJobOverwritesWhatTheUserAnsweredOverwrite)
{
    std::string tree = local_.File("asked");
    mkdir(tree.c_str(), 0755);
    std::string remoteTree = remote_ + "/asked";
    mkdir(remoteTree.c_str(), 0755);
    Own(remoteTree);
    const int files = 6;
    for (int i = 0; i < files; ++i) {
        std::string name = "/f" + std::to_string(i);
        twtest::WriteFile(tree + name, "new contents of file " + std::to_string(i));
        twtest::WriteFile(remoteTree + name, "old");
        Own(remoteTree + name);
        scope_.App().existingAnswers.push_back({1, false});
    }
    twtest::ItemOwner owner;
    TransferRequest* request = FolderRequest(tree, 0, id_, remote_, 0);
    RunQueued(scope_, request, owner);
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(owner.result, 0u) << owner.log;
    EXPECT_EQ(scope_.App().existingAsked.size(), size_t(files));
    EXPECT_EQ(Diff(tree, remoteTree), "") << owner.log;
}

// A parallel move cancelled while one of its files deletes its source: the
// delete answered after the cancel still counts that file as moved, so the
// job's restart record leaves it out and the resumed job moves the rest
// without asking for a source that is gone.
TEST_F(SftpTransferTest, ACancelledParallelMoveCountsTheFileWhoseSourceWentAfterTheCancel)
{
    std::string tree = remote_ + "/moving";
    mkdir(tree.c_str(), 0755);
    const int files = 12;
    std::vector<std::string> contents;
    for (int i = 0; i < files; ++i) {
        contents.push_back(std::string(size_t(20000 + i * 301), char('a' + i)));
        twtest::WriteFile(tree + "/f" + std::to_string(i), contents.back());
    }
    twtest::RunProcess({"chown", "-R", site_.peer().user(), tree});
    std::string into = local_.File("into");
    mkdir(into.c_str(), 0755);
    FileObjectList sources{PathItem(tree, FileAttributes::kFolder)};
    FileObjectList destinations{PathItem(into, FileAttributes::kFolder)};
    TransferRequest* request = new TransferRequest(id_, sources, 0, destinations, 1);
    request->existingFileAction = 1;
    request->transferMode = 2;
    twtest::ItemOwner owner;
    // The first file to arrive sends its delete straight after this line:
    // the server stops before it can answer, the job is cancelled, and the
    // server goes on.
    std::unique_ptr<twtest::StoppedProcesses> stopped;
    owner.onLine = [&](const std::string& line) {
        if (!stopped && line.find(" transferred in ") != std::string::npos)
            stopped.reset(new twtest::StoppedProcesses(site_.peer().SessionProcesses()));
    };
    bool cancelled = false;
    int64_t cancelledAt = 0;
    VUnknownPointer<FileOperationQueueItem> job;
    RunQueued(
        scope_, request, owner,
        [&](FileOperationQueue* queue) {
            if (stopped && !cancelled) {
                cancelled = true;
                cancelledAt = twtest::NowMs();
                queue->CancelOwnedItems(&owner, false);
            }
            if (cancelled && stopped && twtest::NowMs() - cancelledAt > 300)
                stopped.reset();
        },
        &job);
    stopped.reset();
    ASSERT_TRUE(cancelled) << owner.log;
    // Every delete sent has been carried out by the server, answered or not.
    auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    int sent = count(owner.log, "SEND : Remove ");
    EXPECT_TRUE(twtest::PumpUntil(
        [&] { return count(twtest::ReadFileContents(sftpLog_), "remove name ") >= sent; }, 10000))
        << twtest::ReadFileContents(sftpLog_);
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(owner.result, kEngineCancelled) << owner.log;
    ASSERT_TRUE(job);
    ASSERT_FALSE(job->GetRestartParameters()->IsEmpty()) << owner.log;
    int moved = 0;
    for (int i = 0; i < files; ++i)
        moved += access((tree + "/f" + std::to_string(i)).c_str(), F_OK) != 0;
    ASSERT_GE(moved, 1) << owner.log;
    ASSERT_LT(moved, files) << owner.log;
    // What went is what the job counts.
    EXPECT_NE(owner.log.find("SUMMARY: Transferred " + std::to_string(moved) + " files successfully."),
              std::string::npos)
        << owner.log;

    RunResumed(*job->GetRestartParameters());
    EXPECT_EQ(sink_.result, 0u) << owner.log << sink_.Log();
    EXPECT_FALSE(sink_.Logged("Failed to retrieve information on the source item")) << sink_.Log();
    for (int i = 0; i < files; ++i)
        EXPECT_TRUE(twtest::ReadFileContents(into + "/moving/f" + std::to_string(i)) == contents[size_t(i)])
            << "f" << i << " differs";
    EXPECT_NE(access(tree.c_str(), F_OK), 0) << "the moved folder is still there";
}

// A file moved or copied with the answer "resume" onto a file there already,
// each with the contents and time given; `source` and `copy` get their paths.
VUnknownPointer<TransferOperation> SftpTransferTest::ResumeOnto(const ResumeCase& c, std::string& source,
                                                                std::string& copy)
{
    std::string into = local_.File(c.download ? "into" : "from");
    mkdir(into.c_str(), 0755);
    source = (c.download ? remote_ : into) + "/" + c.file;
    copy = (c.download ? into : remote_) + "/" + c.file;
    twtest::WriteFile(source, c.sourceText);
    twtest::WriteFile(copy, c.copyText);
    twtest::SetModificationTime(source, c.sourceTime);
    twtest::SetModificationTime(copy, c.copyTime);
    Own(remote_ + "/" + c.file);
    FileObjectList sources{PathItem(source, FileAttributes::kRegularFile, c.sourceText.size())};
    FileObjectList destinations{PathItem(c.download ? into : remote_, FileAttributes::kFolder)};
    TransferRequest request(c.download ? id_ : 0, sources, c.download ? 0 : id_, destinations, c.move ? 1 : 0);
    request.existingFileAction = 4;   // resume
    request.transferMode = 2;
    sink_ = RecordingTransferSink();
    return twtest::RunTransfer(request, sink_);
}

// A resumed file that finds its copy whole already (the end of it came before
// a cancel or a lost connection: the copy has the source's time) counts as
// transferred, and a move lets its source go, both ways; a job resumed from
// its record meets the same.
TEST_F(SftpTransferTest, AFileWhoseCopyIsWholeAlreadyIsCountedAndAMoveLetsTheSourceGo)
{
    const std::string contents = "whole\n";
    for (bool move : {true, false}) {
        for (bool download : {true, false}) {
            SCOPED_TRACE(std::string(move ? "move, " : "copy, ") + (download ? "download" : "upload"));
            std::string source, copy;
            std::string name = std::string(move ? "moved-" : "copied-") + (download ? "down.txt" : "up.txt");
            VUnknownPointer<TransferOperation> operation = ResumeOnto(
                {name.c_str(), download, move, contents, contents, 1500000000, 1500000000}, source, copy);
            ASSERT_TRUE(operation);
            EXPECT_EQ(sink_.result, 0u) << sink_.Log();
            EXPECT_EQ(access(source.c_str(), F_OK) == 0, !move) << sink_.Log();
            EXPECT_EQ(twtest::ReadFileContents(copy), contents);
            EXPECT_EQ(operation->GetFilesTransferred(), 1u) << sink_.Log();
        }
    }
}

// A resume that finds a file of the source's size that is not its copy (an
// older file of the same length) sends the file again: a move deletes its
// source only once the copy is there, a copy never dates the old file as the
// source.
TEST_F(SftpTransferTest, AResumeSendsAgainAFileOfTheSourcesSizeNotKnownToBeItsCopy)
{
    const std::string fresh = "fresh\n", stale = "stale\n";
    time_t now = time(nullptr);
    time_t sourceTime = now - 60, copyTime = now - 31 * 86400;
    for (const ResumeCase& c : {ResumeCase{"down-move.csv", true, true, fresh, stale, sourceTime, copyTime},
                                ResumeCase{"down-copy.csv", true, false, fresh, stale, sourceTime, copyTime},
                                ResumeCase{"up-move.csv", false, true, fresh, stale, sourceTime, copyTime},
                                ResumeCase{"up-copy.csv", false, false, fresh, stale, sourceTime, copyTime}}) {
        SCOPED_TRACE(c.file);
        std::string source, copy;
        VUnknownPointer<TransferOperation> operation = ResumeOnto(c, source, copy);
        ASSERT_TRUE(operation);
        EXPECT_EQ(sink_.result, 0u) << sink_.Log();
        EXPECT_EQ(twtest::ReadFileContents(copy), fresh) << "the old file was taken as the copy\n" << sink_.Log();
        if (c.move)
            EXPECT_NE(access(source.c_str(), F_OK), 0) << "the source is still there\n" << sink_.Log();
        else
            EXPECT_EQ(twtest::ReadFileContents(source), fresh);
        EXPECT_EQ(ModificationTime(copy), c.sourceTime);
        EXPECT_EQ(operation->GetFilesTransferred(), 1u) << sink_.Log();
    }
}

// A job that encrypts what it uploads sends no file as it is, whatever the
// number of parallel transfers.
TEST_F(SftpTransferTest, AParallelJobWithPgpSendsOnlyEncryptedFiles)
{
    if (access("/usr/bin/gpg", X_OK) != 0)
        TW_SKIP_WITHOUT_PEER("gpg is not installed (scripts/setup installs gnupg)");
    twtest::TempDir home("gpg-home");
    std::string passphrase = local_.Write("passphrase", "correct horse");
    std::string encrypt = "gpg --homedir " + home.path() +
                          " --batch --yes --pinentry-mode loopback --passphrase-file " + passphrase +
                          " -c -o \"%OUTPUT_PATH\" \"%INPUT_PATH\"";
    std::string tree = local_.File("sealed");
    mkdir(tree.c_str(), 0755);
    const int files = 6;
    for (int i = 0; i < files; ++i)
        twtest::WriteFile(tree + "/f" + std::to_string(i), "secret " + std::to_string(i));
    twtest::ItemOwner owner;
    TransferRequest* request = FolderRequest(tree, 0, id_, remote_, 1);
    VEncryptedString stored;
    EncryptWithConfigPassphrase(stored, encrypt.c_str());
    request->pgpFlag = 1;
    request->pgpCommand = stored.GetString();
    RunQueued(scope_, request, owner);
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(owner.result, 0u) << owner.log;
    for (int i = 0; i < files; ++i) {
        std::string sent = remote_ + "/sealed/f" + std::to_string(i);
        EXPECT_EQ(access(sent.c_str(), F_OK), -1) << sent;
        ASSERT_EQ(access((sent + ".pgp").c_str(), F_OK), 0) << sent << owner.log;
        EXPECT_EQ(twtest::ReadFileContents(sent + ".pgp").find("secret"), std::string::npos)
            << sent << " went in the clear";
    }
}

// OpenSSH's SFTP server writes down every request it serves.
class SftpVerboseTransferTest : public SftpTransferTest {
protected:
    SftpVerboseTransferTest() { sftpLogLevel_ = "VERBOSE"; }
};

TEST_F(SftpVerboseTransferTest, AParallelDownloadTakesEachFilesStatusFromItsListing)
{
    std::string tree = remote_ + "/many";
    mkdir(tree.c_str(), 0755);
    for (int i = 0; i < 40; ++i)
        twtest::WriteFile(tree + "/f" + std::to_string(i), std::string(size_t(700 + i * 31), char(i)));
    twtest::ItemOwner owner;
    TransferRequest* request = FolderRequest(tree, id_, 0, local_.path(), 1);
    RunQueued(scope_, request, owner);
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(owner.result, 0u) << owner.log;
    EXPECT_EQ(Diff(tree, local_.File("many")), "");
    std::string log = twtest::ReadFileContents(sftpLog_);
    size_t opens = 0, fileStats = 0;
    for (size_t at = log.find("open \"" + tree + "/f"); at != std::string::npos;
         at = log.find("open \"" + tree + "/f", at + 1))
        ++opens;
    for (const char* request : {"stat name \"", "lstat name \""})
        for (size_t at = log.find(request + tree + "/f"); at != std::string::npos;
             at = log.find(request + tree + "/f", at + 1))
            ++fileStats;
    EXPECT_EQ(opens, 40u) << log;
    EXPECT_EQ(fileStats, 0u) << "a file's status was asked for again";
}

// How often the server's log names `request` (a verbose line's start)
// followed by `path`.
size_t CountRequests(const std::string& log, const std::string& request, const std::string& path)
{
    size_t count = 0;
    std::string key = request + " \"" + path;
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
        ++count;
    return count;
}

TEST_F(SftpVerboseTransferTest, AParallelUploadEntersItsFoldersOncePerJobNotOncePerFile)
{
    std::string tree = local_.File("many");
    mkdir(tree.c_str(), 0755);
    mkdir((tree + "/sub").c_str(), 0755);
    for (int i = 0; i < 40; ++i)
        twtest::WriteFile(tree + (i % 2 ? "/sub/f" : "/f") + std::to_string(i),
                          std::string(size_t(900 + i * 53), char(i)));
    twtest::ItemOwner owner;
    TransferRequest* request = FolderRequest(tree, 0, id_, remote_, 1);
    RunQueued(scope_, request, owner);
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(owner.result, 0u) << owner.log;
    EXPECT_EQ(Diff(tree, remote_ + "/many"), "");
    std::string log = twtest::ReadFileContents(sftpLog_);
    EXPECT_EQ(CountRequests(log, "open", remote_ + "/many/"), 40u) << log;
    // The job looks at its two folders; the files' own items ask nothing
    // about the folders they go into.
    size_t folderLooks = CountRequests(log, "realpath", remote_) + CountRequests(log, "stat name", remote_);
    EXPECT_LT(folderLooks, 10u) << log;
}

// A remote tree of the named folders, `files` files of `size` bytes in each,
// owned by the server's user: the walk reaches each next folder while the
// files of the one before are still going. The folders' names come back in
// the order the server lists them, which is the walk's.
std::vector<std::string> MakeRemoteFolders(twtest::SshdSite& site, const std::string& tree,
                                           const std::vector<std::string>& folders, int files, size_t size)
{
    mkdir(tree.c_str(), 0755);
    for (const std::string& folder : folders) {
        mkdir((tree + "/" + folder).c_str(), 0755);
        for (int i = 0; i < files; ++i)
            twtest::WriteFile(tree + "/" + folder + "/f" + std::to_string(i), std::string(size, char('a' + i)));
    }
    twtest::RunProcess({"chown", "-R", site.peer().user(), tree});
    std::vector<std::string> listed;
    if (DIR* dir = opendir(tree.c_str())) {
        while (struct dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                listed.push_back(entry->d_name);
        closedir(dir);
    }
    return listed;
}

// The next folder is listed ahead at several transfers and at one alike.
class SftpListedAheadTest : public SftpVerboseTransferTest, public ::testing::WithParamInterface<SlotsCase> {
protected:
    int Parallel() const { return GetParam().parallel; }
};

// Each folder is listed once; the second, which the server will not open,
// is told once and in its place in the walk (after the files of the folder
// before it, before the listing of the one after), and the others arrive
// whole, with no more files open on the server than the slots allow.
TEST_P(SftpListedAheadTest, EachFolderIsListedOnceAndAnUnreadableOneToldInItsPlace)
{
    std::string tree = remote_ + "/walk";
    std::vector<std::string> order = MakeRemoteFolders(site_, tree, {"a", "b", "c"}, 8, 200000);
    ASSERT_EQ(order.size(), 3u);
    const std::string before = tree + "/" + order[0], unreadable = tree + "/" + order[1], after = tree + "/" + order[2];
    chmod(unreadable.c_str(), 0);
    twtest::OpenFilesWatch watch(tree);
    twtest::ItemOwner owner;
    RunQueued(scope_, FolderRequest(tree, id_, 0, local_.path(), 1), owner, {}, nullptr, Parallel());
    watch.Stop();
    chmod(unreadable.c_str(), 0755);
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(owner.result, kEngineFailureReported) << owner.log;
    EXPECT_EQ(Diff(before, local_.File("walk/" + order[0])), "");
    EXPECT_EQ(Diff(after, local_.File("walk/" + order[2])), "");
    std::string log = twtest::ReadFileContents(sftpLog_);
    for (const std::string& folder : {before, unreadable, after})
        EXPECT_EQ(CountRequests(log, "opendir", folder + "\""), 1u) << folder << "\n" << log;
    // Twice the slots, or what one connection may keep open for its small files.
    const int mostOnOneConnection = 16;
    EXPECT_LE(watch.MostAtOnce(), Parallel() > 1 ? 2 * Parallel() : mostOnOneConnection);
    const std::string failed = "Failed to open directory '" + unreadable + "'";
    size_t at = owner.log.find(failed);
    ASSERT_NE(at, std::string::npos) << owner.log;
    EXPECT_EQ(owner.log.find(failed, at + 1), std::string::npos) << "told twice\n" << owner.log;
    EXPECT_GT(at, owner.log.rfind(before + "/f")) << owner.log;
    EXPECT_LT(at, owner.log.find("OpenDir " + after + "\n")) << owner.log;
}

// Files already there are asked about one by one while the next folder is
// listed ahead: each question comes, each answer holds for its file, and
// each folder is listed once.
TEST_P(SftpListedAheadTest, EachFileThereIsAskedAboutWhileTheNextFolderIsListed)
{
    std::string tree = remote_ + "/asked";
    const int files = 6;
    std::vector<std::string> order = MakeRemoteFolders(site_, tree, {"a", "b"}, files, 50000);
    for (const std::string& folder : order) {
        mkdir(local_.File("asked").c_str(), 0755);
        mkdir(local_.File("asked/" + folder).c_str(), 0755);
        for (int i = 0; i < files; ++i) {
            twtest::WriteFile(local_.File("asked/" + folder + "/f" + std::to_string(i)), "old");
            scope_.App().existingAnswers.push_back({1, false});
        }
    }
    twtest::ItemOwner owner;
    RunQueued(scope_, FolderRequest(tree, id_, 0, local_.path(), 0), owner, {}, nullptr, Parallel());
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(owner.result, 0u) << owner.log;
    EXPECT_EQ(scope_.App().existingAsked.size(), size_t(2 * files));
    EXPECT_EQ(Diff(tree, local_.File("asked")), "") << owner.log;
    std::string log = twtest::ReadFileContents(sftpLog_);
    for (const std::string& folder : order)
        EXPECT_EQ(CountRequests(log, "opendir", tree + "/" + folder + "\""), 1u) << folder << "\n" << log;
}

// The job is cancelled once the second folder is being listed ahead, with
// files of the first unfinished: it ends cancelled, leaves nothing open on
// the server, and shows none of the listing the walk never took up.
TEST_P(SftpListedAheadTest, ACancelWhileTheNextFolderIsListedLeavesNothingOpen)
{
    std::string tree = remote_ + "/ahead";
    const int files = 8;
    std::vector<std::string> order = MakeRemoteFolders(site_, tree, {"a", "b"}, files, 2000000);
    ASSERT_EQ(order.size(), 2u);
    const std::string next = tree + "/" + order[1];
    twtest::ItemOwner owner;
    int arrived = 0;
    owner.onLine = [&](const std::string& line) { arrived += line.find(" transferred in ") != std::string::npos; };
    int arrivedWhenListed = -1;
    RunQueued(
        scope_, FolderRequest(tree, id_, 0, local_.path(), 1), owner,
        [&](FileOperationQueue* queue) {
            if (arrivedWhenListed < 0 &&
                CountRequests(twtest::ReadFileContents(sftpLog_), "opendir", next + "\"") > 0) {
                arrivedWhenListed = arrived;
                queue->CancelOwnedItems(&owner, false);
            }
        },
        nullptr, Parallel());
    ASSERT_GE(arrivedWhenListed, 0) << owner.log;
    ASSERT_TRUE(owner.finished);
    EXPECT_LT(arrivedWhenListed, files) << "the folder was not listed ahead of the files before it";
    EXPECT_EQ(owner.result, kEngineCancelled) << owner.log;
    std::string log = twtest::ReadFileContents(sftpLog_);
    EXPECT_EQ(CountRequests(log, "opendir", next + "\""), CountRequests(log, "closedir", next + "\"")) << log;
    EXPECT_EQ(twtest::CountOpenFilesUnder(tree), 0);
    EXPECT_EQ(owner.log.find(next), std::string::npos) << owner.log;
}

INSTANTIATE_TEST_SUITE_P(Slots, SftpListedAheadTest,
                         ::testing::ValuesIn(kSlotsCases),
                         twtest::NameOfCase());

// At one transfer the listing goes on the connection that carries the
// files. What the job tells of each folder's listing comes where the walk
// takes the folder up, as it would with the listing made then: after every
// line of the folder before and after each of its files has ended, the
// channel's own lines of the listing's requests and answers included (the
// session logs every line). The server's log shows the listing went ahead of
// the files before it.
TEST_F(SftpVerboseTransferTest, AListingMadeAheadAtOneTransferIsToldWhereTheWalkTakesItsFolderUp)
{
    std::string tree = remote_ + "/told";
    const int files = 8;
    std::vector<std::string> order = MakeRemoteFolders(site_, tree, {"a", "b", "c", "d"}, files, 1000000);
    ASSERT_EQ(order.size(), 4u);
    twtest::ItemOwner owner;
    RunQueued(scope_, FolderRequest(tree, id_, 0, local_.path(), 1), owner, {}, nullptr, 1);
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(owner.result, 0u) << owner.log;
    EXPECT_EQ(Diff(tree, local_.File("told")), "") << owner.log;
    const std::string& told = owner.log;
    for (size_t k = 1; k < order.size(); ++k) {
        const std::string folder = tree + "/" + order[k], before = tree + "/" + order[k - 1];
        size_t first = told.find(folder + "\n");
        ASSERT_NE(first, std::string::npos) << folder << "\n" << told;
        ASSERT_EQ(told.find(folder + "/"), told.find(folder + "/", first)) << folder << "\n" << told;
        EXPECT_GT(first, told.rfind(before + "/")) << folder << "\n" << told;
        size_t ended = 0;
        for (size_t at = told.find(" transferred in "); at < first; at = told.find(" transferred in ", at + 1))
            ++ended;
        EXPECT_EQ(ended, size_t(files) * k) << folder << "\n" << told;
    }
    std::string log = twtest::ReadFileContents(sftpLog_);
    int ahead = 0;
    for (size_t k = 1; k < order.size(); ++k) {
        size_t listed = log.find("opendir \"" + tree + "/" + order[k] + "\"");
        size_t lastClose = log.rfind("close \"" + tree + "/" + order[k - 1] + "/");
        ASSERT_NE(listed, std::string::npos) << log;
        ahead += lastClose != std::string::npos && listed < lastClose;
    }
    EXPECT_GT(ahead, 0) << "no folder was listed ahead of the files before it\n" << log;
}

// The connection cut while the next folder is listed ahead at one transfer:
// the job reconnects once, lists that folder again on the new connection and
// ends with the whole tree, telling no failure of the listing that was cut.
TEST_F(SftpVerboseTransferTest, AConnectionCutWhileTheNextFolderIsListedAheadIsTakenUpAgain)
{
    twtest::SocatPeer forwarder(twtest::SocatPeer::Mode::Forward, site_.peer().port());
    TW_START_PEER_OR_SKIP(forwarder);
    scope_.Global().SetRetryAttempts(1);
    twtest::ConnectThrough(id_, uint16_t(forwarder.port()));
    std::string tree = remote_ + "/cut";
    std::vector<std::string> order = MakeRemoteFolders(site_, tree, {"a", "b", "c"}, 8, 300000);
    ASSERT_EQ(order.size(), 3u);
    twtest::ItemOwner owner;
    int begun = 0;
    bool killed = false;
    // The listing of the second folder goes out with the first file's.
    owner.onLine = [&](const std::string& line) {
        if (!killed && line.find("Opening file") != std::string::npos && ++begun == 2)
            killed = forwarder.KillOneConnection();
    };
    RunQueued(scope_, FolderRequest(tree, id_, 0, local_.path(), 1), owner, {}, nullptr, 1);
    owner.onLine = nullptr;
    ASSERT_TRUE(killed) << owner.log;
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(owner.result, 0u) << owner.log;
    EXPECT_EQ(Diff(tree, local_.File("cut")), "") << owner.log;
    size_t first = owner.log.find("Reconnecting to ");
    ASSERT_NE(first, std::string::npos) << owner.log;
    EXPECT_EQ(owner.log.find("Reconnecting to ", first + 1), std::string::npos) << owner.log;
    EXPECT_EQ(owner.log.find("Failed to open directory"), std::string::npos) << owner.log;
}

// A download at one transfer opens its next files ahead; cancelled once its
// second file has begun, the job closes those it never took before it ends,
// as its connection goes back to the session for the next job.
TEST_F(SftpVerboseTransferTest, ACancelledDownloadAtOneTransferLeavesNoFileItOpenedAheadOpen)
{
    std::string tree = remote_ + "/opened";
    const int files = 8;
    MakeRemoteFolders(site_, tree, {"a"}, files, 2000000);
    twtest::ItemOwner owner;
    int begun = RunCancelledAfter(scope_, FolderRequest(tree, id_, 0, local_.path(), 1), owner, 2, {}, {}, 1);
    ASSERT_GT(begun, 0) << owner.log;
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(owner.result, kEngineCancelled) << owner.log;
    std::string log = twtest::ReadFileContents(sftpLog_);
    EXPECT_GT(CountRequests(log, "open", tree + "/a/"), size_t(begun)) << "no file was opened ahead\n" << log;
    EXPECT_EQ(CountRequests(log, "open", tree + "/a/"), CountRequests(log, "close", tree + "/a/")) << log;
    EXPECT_EQ(twtest::CountOpenFilesUnder(tree), 0) << log;
}

// The server's debug lines name every read with its offset.
class SftpDebugTransferTest : public SftpTransferTest {
protected:
    SftpDebugTransferTest() { sftpLogLevel_ = "DEBUG"; }
};

TEST_F(SftpDebugTransferTest, ADownloadReadsToTheListedEndOfEachFileAndOnceMore)
{
    // Sizes below, at and above whole read blocks, and an empty file.
    std::string tree = remote_ + "/sized";
    mkdir(tree.c_str(), 0755);
    const std::vector<size_t> sizes = {0, 700, 32768, 65536, 100000, 300001};
    for (size_t size : sizes) {
        std::string data(size, '\0');
        for (size_t i = 0; i < size; ++i)
            data[i] = char(i * 7 + size);
        twtest::WriteFile(tree + "/s" + std::to_string(size), data);
    }
    FileObjectList sources{PathItem(tree, FileAttributes::kFolder)};
    ASSERT_EQ(Run(sources, id_, 0, local_.path()), 0u) << sink_.Log();
    EXPECT_EQ(Diff(tree, local_.File("sized")), "");
    std::string log = twtest::ReadFileContents(sftpLog_);
    for (size_t size : sizes) {
        std::string key = "read \"" + tree + "/s" + std::to_string(size) + "\"";
        size_t beyond = 0, reads = 0;
        for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
            size_t off = log.find(" off ", at);
            ASSERT_NE(off, std::string::npos) << log.substr(at, 200);
            ++reads;
            beyond += std::stoull(log.substr(off + 5)) >= size;
        }
        EXPECT_GT(reads, 0u) << "size " << size << "\n" << log;
        // One read finds the end; none was cut short and asked for again.
        EXPECT_EQ(beyond, 1u) << "size " << size << ": reads at or past the end\n" << log;
    }
}

// The server's most detailed lines name each request's number.
class SftpRequestTraceTest : public SftpTransferTest {
protected:
    SftpRequestTraceTest() { sftpLogLevel_ = "DEBUG3"; }

    // One opening of a file as the server's log tells it: the numbers of
    // its reads or writes, the statuses its writes were answered with, and
    // its close's.
    struct Opening {
        std::vector<unsigned> data;
        std::vector<unsigned> writeStatuses;
        long close = -1;
    };
    // Downloads `source` into the folder `into` as a listing of `listed`
    // bytes named it.
    uint32_t DownloadListedAs(const std::string& source, uint64_t listed, const std::string& into)
    {
        FileObjectList sources{PathItem(source, FileAttributes::kRegularFile, listed)};
        FileObjectList destinations{PathItem(into, FileAttributes::kFolder)};
        TransferRequest request(id_, sources, 0, destinations, 0);
        request.existingFileAction = 1;
        request.transferMode = 2;
        sink_ = RecordingTransferSink();
        twtest::RunTransfer(request, sink_, 300000);
        return sink_.result;
    }
    std::vector<Opening> Openings(const std::string& path) const
    {
        std::vector<Opening> openings;
        std::istringstream log(twtest::ReadFileContents(sftpLog_));
        std::string line, handle;
        long pendingWrite = -1, pendingClose = -1;
        while (std::getline(log, line)) {
            std::smatch number;
            bool numbered = std::regex_search(line, number, std::regex("request ([0-9]+): "));
            size_t at = numbered ? size_t(number.position(0)) : std::string::npos;
            unsigned id = numbered ? unsigned(std::stoul(number[1].str())) : 0;
            if (line.find("open \"" + path + "\" flags") != std::string::npos) {
                openings.push_back(Opening());
            } else if (at != std::string::npos && line.find(": read \"" + path + "\"") != std::string::npos) {
                if (!openings.empty())
                    openings.back().data.push_back(id);
            } else if (at != std::string::npos && line.find(": write \"" + path + "\"") != std::string::npos) {
                if (!openings.empty())
                    openings.back().data.push_back(id);
                pendingWrite = long(id);
            } else if (at != std::string::npos && line.find(": sent status ") != std::string::npos &&
                       long(id) == pendingWrite) {
                if (!openings.empty())
                    openings.back().writeStatuses.push_back(
                        unsigned(std::stoul(line.substr(line.find(": sent status ") + 14))));
                pendingWrite = -1;
            } else if (at != std::string::npos && line.find(": close handle ") != std::string::npos) {
                pendingClose = long(id);
            } else if (line.find("close \"" + path + "\"") != std::string::npos && !openings.empty()) {
                openings.back().close = pendingClose;
            }
        }
        return openings;
    }
};

// A request number is free again once its reply has come back: a close
// asked for after the write replies would take one of their numbers.
TEST_F(SftpRequestTraceTest, AnUploadSendsItsCloseBehindItsWrites)
{
    std::string tree = local_.File("sized");
    mkdir(tree.c_str(), 0755);
    const std::vector<size_t> sizes = {40000, 65536, 100000};   // two to four writes, all in flight at once
    for (size_t size : sizes) {
        twtest::WriteFile(tree + "/s" + std::to_string(size), std::string(size, char(size)));
        twtest::SetModificationTime(tree + "/s" + std::to_string(size), 1500000000 + time_t(size));
    }
    ASSERT_EQ(Run({PathItem(tree, FileAttributes::kFolder)}, 0, id_, remote_), 0u) << sink_.Log();
    EXPECT_EQ(Diff(tree, remote_ + "/sized"), "");
    for (size_t size : sizes) {
        std::string path = remote_ + "/sized/s" + std::to_string(size);
        EXPECT_EQ(ModificationTime(path), 1500000000 + time_t(size)) << path;
        std::vector<Opening> openings = Openings(path);
        ASSERT_EQ(openings.size(), 1u) << path << "\n" << twtest::ReadFileContents(sftpLog_);
        const Opening& file = openings[0];
        ASSERT_GE(file.data.size(), 2u) << path;
        ASSERT_NE(file.close, -1) << path;
        for (unsigned write : file.data)
            EXPECT_NE(long(write), file.close) << path << ": the close waited for the write replies";
    }
}

TEST_F(SftpRequestTraceTest, ADownloadSendsItsCloseBehindTheReadThatFindsTheEnd)
{
    std::string tree = remote_ + "/sized";
    mkdir(tree.c_str(), 0755);
    const std::vector<size_t> sizes = {0, 700, 65536};   // the reads and the one past the end in flight at once
    for (size_t size : sizes)
        twtest::WriteFile(tree + "/s" + std::to_string(size), std::string(size, char('a' + size % 7)));
    ASSERT_EQ(Run({PathItem(tree, FileAttributes::kFolder)}, id_, 0, local_.path()), 0u) << sink_.Log();
    EXPECT_EQ(Diff(tree, local_.File("sized")), "");
    for (size_t size : sizes) {
        std::string path = tree + "/s" + std::to_string(size);
        std::vector<Opening> openings = Openings(path);
        ASSERT_EQ(openings.size(), 1u) << path << "\n" << twtest::ReadFileContents(sftpLog_);
        ASSERT_FALSE(openings[0].data.empty()) << path;
        ASSERT_NE(openings[0].close, -1) << path;
        for (unsigned read : openings[0].data)
            EXPECT_NE(long(read), openings[0].close) << path << ": the close waited for the read replies";
    }
}

// What the server was asked of one file: each read or write by offset and
// length, and how many request numbers they took. A number is free again
// once its reply has come back, so that is the most the client had in
// flight at once (the server answers each before it reads the next).
struct ServerRequests {
    std::vector<std::pair<uint64_t, uint64_t>> pieces;
    size_t mostInFlight = 0;
};

ServerRequests RequestsOf(const std::string& log, const std::string& path, bool writes)
{
    ServerRequests seen;
    std::set<unsigned> numbers;
    std::istringstream lines(log);
    std::string line;
    const std::regex request(std::string("request ([0-9]+): ") + (writes ? "write" : "read") + " \"" + path +
                             "\" \\(handle [0-9]+\\) off ([0-9]+) len ([0-9]+)");
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_search(line, m, request)) {
            numbers.insert(unsigned(std::stoul(m[1].str())));
            seen.pieces.push_back({std::stoull(m[2].str()), std::stoull(m[3].str())});
        }
    }
    seen.mostInFlight = numbers.size();
    return seen;
}

// The relay keeps many requests in flight, each of them as long and at the
// offset it would be one at a time: one block each, in order, the last
// reaching the end and, for a download, one block past it.
TEST_F(SftpRequestTraceTest, ManyRequestsOfOneBlockEachAreInFlightAtOnce)
{
    const std::vector<size_t> sizes = {1000003, 2097152, 3000017};
    for (bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        std::string tree = upload ? local_.File("up") : remote_ + "/down";
        mkdir(tree.c_str(), 0755);
        for (size_t size : sizes) {
            std::string data(size, '\0');
            for (size_t i = 0; i < size; ++i)
                data[i] = char(i * 13 + size);
            twtest::WriteFile(tree + "/s" + std::to_string(size), data);
        }
        std::string copy = upload ? remote_ + "/up" : local_.File("down");
        ASSERT_EQ(upload ? Run({PathItem(tree, FileAttributes::kFolder)}, 0, id_, remote_)
                         : Run({PathItem(tree, FileAttributes::kFolder)}, id_, 0, local_.path()),
                  0u)
            << sink_.Log();
        EXPECT_EQ(Diff(tree, copy), "");
        std::string log = twtest::ReadFileContents(sftpLog_);
        for (size_t size : sizes) {
            std::string path = (upload ? copy : tree) + "/s" + std::to_string(size);
            ServerRequests seen = RequestsOf(log, path, upload);
            ASSERT_GE(seen.pieces.size(), 2u) << path;
            uint64_t block = seen.pieces[0].second, at = 0;
            for (size_t i = 0; i < seen.pieces.size(); ++i) {
                EXPECT_EQ(seen.pieces[i].first, at) << path << " request " << i;
                uint64_t expected = at < size ? std::min<uint64_t>(block, size - at) : block;
                EXPECT_EQ(seen.pieces[i].second, expected) << path << " request " << i;
                at += seen.pieces[i].second;
            }
            EXPECT_EQ(seen.pieces.back().first, upload ? size - seen.pieces.back().second : size) << path;
            // Four buffers of one block each kept four.
            EXPECT_GT(seen.mostInFlight, 8u) << path;
        }
    }
}

// A file longer than its listing said (it grew in between): the close
// that went with the read past the listed end does not cut it short.
TEST_F(SftpRequestTraceTest, ADownloadOfAFileThatGrewSinceItsListingArrivesWhole)
{
    scope_.Global().SetFlag("Verify Retrieve File Status", false);
    std::string data(200000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 13 + i / 251);
    std::string source = remote_ + "/grown.bin";
    twtest::WriteFile(source, data);
    std::string into = local_.File("into");
    mkdir(into.c_str(), 0755);
    EXPECT_EQ(DownloadListedAs(source, 70000, into), 0u) << sink_.Log();
    EXPECT_EQ(twtest::ReadFileContents(into + "/grown.bin"), data);
    EXPECT_GE(Openings(source).size(), 2u) << "the listed size was not the one read\n"
                                           << twtest::ReadFileContents(sftpLog_);
    EXPECT_FALSE(sink_.Logged("Reconnecting")) << sink_.Log();
}

// A file whose size changed since its listing, so that a read comes back
// short after the close went out behind the read at the listed end: cut
// down to less than the listing said (the read at the listed end goes out
// before the short reply of a read ahead of it comes in), or grown by less
// than a read (the read at the listed end is the short one). What the file
// holds arrives, without a read error or a reconnect.
TEST_F(SftpRequestTraceTest, ADownloadWhoseReadComesBackShortAfterTheCloseArrivesAsTheFileIs)
{
    scope_.Global().SetFlag("Verify Retrieve File Status", false);
    struct Case {
        size_t size;
        uint64_t listed;
    };
    for (const Case& c : {Case{50000, 100000}, Case{50000, 120000}, Case{50000, 130000}, Case{80000, 70000}}) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes listed as " + std::to_string(c.listed));
        std::string data(c.size, '\0');
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = char(i * 7 + i / 509);
        std::string name = "changed" + std::to_string(c.size) + "-" + std::to_string(c.listed) + ".bin";
        twtest::WriteFile(remote_ + "/" + name, data);
        std::string into = local_.File("into-" + name);
        mkdir(into.c_str(), 0755);
        EXPECT_EQ(DownloadListedAs(remote_ + "/" + name, c.listed, into), 0u) << sink_.Log();
        EXPECT_EQ(twtest::ReadFileContents(into + "/" + name), data);
        EXPECT_FALSE(sink_.Logged("Reconnecting")) << sink_.Log();
    }
}

// The request numbers under which the server was asked to STAT and to
// resolve `path`, in the order asked.
std::vector<std::pair<std::string, unsigned>> LooksAt(const std::string& log, const std::string& path)
{
    std::vector<std::pair<std::string, unsigned>> looks;
    std::istringstream lines(log);
    std::string line;
    unsigned last = 0;
    const std::regex numbered("request ([0-9]+): ");
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_search(line, m, numbered))
            last = unsigned(std::stoul(m[1].str()));
        else if (line.find("stat name \"" + path + "\"") != std::string::npos && line.find("lstat") == std::string::npos)
            looks.push_back({"stat", last});
        else if (line.find("realpath \"" + path + "\"") != std::string::npos)
            looks.push_back({"realpath", last});
    }
    return looks;
}

// A destination the request types as a folder is checked with its REALPATH
// sent beside its STAT: the server has both in hand at once, under two
// numbers (a request sent after the STAT's answer takes the number that
// answer freed). One that is no folder on the server ends the job as ever.
TEST_F(SftpRequestTraceTest, AFolderDestinationIsCheckedWithoutWaitingBetweenItsRequests)
{
    std::string file = local_.Write("one.txt", "one");
    ASSERT_EQ(Run({PathItem(file, FileAttributes::kRegularFile, 3)}, 0, id_, remote_), 0u) << sink_.Log();
    EXPECT_EQ(twtest::ReadFileContents(remote_ + "/one.txt"), "one");
    std::vector<std::pair<std::string, unsigned>> looks = LooksAt(twtest::ReadFileContents(sftpLog_), remote_);
    ASSERT_EQ(looks.size(), 2u) << twtest::ReadFileContents(sftpLog_);
    EXPECT_EQ(looks[0].first, "stat");
    EXPECT_EQ(looks[1].first, "realpath");
    EXPECT_NE(looks[0].second, looks[1].second) << "the REALPATH waited for the STAT's answer";

    twtest::WriteFile(remote_ + "/plain", "keep");
    for (const char* name : {"plain", "missing"}) {
        SCOPED_TRACE(name);
        std::string into = remote_ + "/" + name;
        EXPECT_EQ(Run({PathItem(file, FileAttributes::kRegularFile, 3)}, 0, id_, into), kEngineFailureReported)
            << sink_.Log();
        EXPECT_TRUE(sink_.Logged("Invalid destination specified: " + into + ".  Terminating transfer."))
            << sink_.Log();
        EXPECT_TRUE(sink_.notStarted);
    }
    EXPECT_EQ(twtest::ReadFileContents(remote_ + "/plain"), "keep");
    EXPECT_NE(0, access((remote_ + "/missing").c_str(), F_OK));
}

// A write the server refuses (its file-size limit) is its answer, not a
// lost connection: the job ends once the file is closed, without a
// reconnect, with the partial file named and never counted as
// transferred, and a move keeps its source. The refusal comes either
// while the close is on its way behind the last writes or while the file
// is still being read.
struct RefusedWriteCase {
    const char* name;
    size_t size;
    bool move;
    bool closedBehindWrites;
};
void PrintTo(const RefusedWriteCase& c, std::ostream* os) { *os << c.name; }

class SftpFullServerTest : public SftpRequestTraceTest, public ::testing::WithParamInterface<RefusedWriteCase> {
protected:
    SftpFullServerTest() { sftpFileBlocks_ = 100; }   // 50 KiB in dash's 512-byte blocks
};

TEST_P(SftpFullServerTest, ARefusedWriteEndsTheJobWithoutAReconnect)
{
    const RefusedWriteCase& c = GetParam();
    std::string data(c.size, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 31 + i / 4093);
    std::string source = local_.Write("big.bin", data);
    std::string later = local_.Write("later.bin", "never sent");
    FileObjectList sources{PathItem(source, FileAttributes::kRegularFile, c.size),
                           PathItem(later, FileAttributes::kRegularFile, 10)};
    FileObjectList destinations{PathItem(remote_, FileAttributes::kFolder)};
    TransferRequest request(0, sources, id_, destinations, c.move ? 1 : 0);
    request.existingFileAction = 1;
    request.transferMode = 2;
    sink_ = RecordingTransferSink();
    twtest::RunTransfer(request, sink_, 300000);
    EXPECT_NE(sink_.result, 0u) << sink_.Log();
    EXPECT_FALSE(sink_.Logged("Reconnecting")) << sink_.Log();
    EXPECT_TRUE(sink_.Logged("An error occurred attempting to write to the transfer file")) << sink_.Log();
    EXPECT_TRUE(sink_.Logged("(partial file " + remote_ + "/big.bin)")) << sink_.Log();
    EXPECT_TRUE(sink_.Logged("SUMMARY: Transferred 0 files successfully.")) << sink_.Log();
    EXPECT_EQ(twtest::ReadFileContents(source), data) << "the moved source went";
    EXPECT_EQ(twtest::ReadFileContents(later), "never sent");
    struct stat status {};
    EXPECT_NE(stat((remote_ + "/later.bin").c_str(), &status), 0) << "the job went on after the refusal";
    std::vector<Opening> openings = Openings(remote_ + "/big.bin");
    ASSERT_EQ(openings.size(), 1u) << twtest::ReadFileContents(sftpLog_);
    const Opening& first = openings[0];
    ASSERT_EQ(first.writeStatuses.size(), first.data.size());
    bool refused = false;
    for (size_t i = 0; i < first.data.size(); ++i) {
        refused = refused || first.writeStatuses[i] != 0;
        if (c.closedBehindWrites) {
            EXPECT_NE(long(first.data[i]), first.close) << "the close waited for the write replies";
        }
    }
    EXPECT_TRUE(refused) << twtest::ReadFileContents(sftpLog_);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SftpFullServerTest,
    ::testing::Values(RefusedWriteCase{"UploadRefusedBehindItsClose", 100000, false, true},
                      RefusedWriteCase{"MoveRefusedBehindItsClose", 100000, true, true},
                      RefusedWriteCase{"UploadRefusedMidFile", 8 << 20, false, false},
                      RefusedWriteCase{"MoveRefusedMidFile", 8 << 20, true, false}),
    twtest::NameOfCase());

// A server that answers a read part of the way into a file with EOF while
// it still gives the file's whole size: after the reconnects that resume it
// the copy fails, naming both sizes; only a file that really shrank (the
// server cuts it where it ended) is copied as it now is. The size is
// either asked for or taken from the listing.
struct EndedShortCase {
    const char* name;
    bool shrinks;
    bool listed;
};
void PrintTo(const EndedShortCase& c, std::ostream* os) { *os << c.name; }

class SftpEndedShortTest : public SftpTransferTest, public ::testing::WithParamInterface<EndedShortCase> {
protected:
    SftpEndedShortTest()
    {
        sftpServer_ = twtest::ScriptedSftpServerCommand(std::string("--eof-at 1603182") +
                                                        (GetParam().shrinks ? " --fault shrink-at-eof" : ""));
    }
};

TEST_P(SftpEndedShortTest, OnlyAFileThatShrankEndsAsCopied)
{
    const EndedShortCase& c = GetParam();
    const size_t size = 31457280, end = 1603182;
    scope_.Global().SetFlag("Verify Retrieve File Status", !c.listed);
    std::string data(end, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 11 + i / 307);
    std::string source = remote_ + "/big.bin";
    twtest::WriteFile(source, data);
    ASSERT_EQ(truncate(source.c_str(), off_t(size)), 0);
    Own(source);
    std::string into = local_.File("into");
    std::unique_ptr<TransferRequest> request = DownloadIntoFolder(source, size, "into");
    twtest::RunTransfer(*request, sink_, 300000);
    EXPECT_EQ(twtest::ReadFileContents(into + "/big.bin"), data);
    if (c.shrinks) {
        EXPECT_EQ(sink_.result, 0u) << sink_.Log();
        EXPECT_TRUE(sink_.Logged("SUMMARY: Transferred 1 files successfully.")) << sink_.Log();
        EXPECT_FALSE(sink_.Logged("Reconnecting")) << sink_.Log();
        return;
    }
    EXPECT_NE(sink_.result, 0u) << sink_.Log();
    EXPECT_TRUE(sink_.Logged("The server ended " + source + " at 1603182 bytes, but still gives its size as "
                             "31457280 bytes.  The copy is incomplete."))
        << sink_.Log();
    EXPECT_TRUE(sink_.Logged("SUMMARY: Transferred 0 files successfully.")) << sink_.Log();
    std::string log = sink_.Log();
    size_t resumed = 0;
    for (size_t at = log.find("; resuming."); at != std::string::npos; at = log.find("; resuming.", at + 1))
        ++resumed;
    EXPECT_EQ(resumed, size_t(TransferOperation::kFileReconnects)) << log;
}

// The same server under a queue: the job opens the file once and again for
// each resume, and its owner (the window that counts running transfers)
// hears one begin and one end.
class SftpEndedShortQueuedTest : public SftpTransferTest {
protected:
    SftpEndedShortQueuedTest()
    {
        sftpServer_ = twtest::ScriptedSftpServerCommand("--eof-at 100000");
    }
};

TEST_F(SftpEndedShortQueuedTest, TheOwnerHearsOneBeginAndOneEnd)
{
    std::string source = remote_ + "/big.bin";
    twtest::WriteFile(source, std::string(300000, 'q'));
    Own(source);
    twtest::ItemOwner owner;
    FileObjectList sources{PathItem(source, FileAttributes::kRegularFile, 300000)};
    FileObjectList destinations{PathItem(local_.path(), FileAttributes::kFolder)};
    auto* request = new TransferRequest(id_, sources, 0, destinations, 0);
    request->existingFileAction = 1;
    request->transferMode = 2;
    RunQueued(scope_, request, owner);
    ASSERT_TRUE(owner.finished);
    EXPECT_NE(owner.result, 0u) << owner.log;
    EXPECT_NE(owner.log.find("; resuming."), std::string::npos) << owner.log;
    EXPECT_EQ(owner.begun, 1) << owner.log;
    EXPECT_EQ(owner.ended, 1) << owner.log;
}

INSTANTIATE_TEST_SUITE_P(Cases, SftpEndedShortTest,
                         ::testing::Values(EndedShortCase{"StillLargerWhenAskedAgain", false, false},
                                           EndedShortCase{"StillLargerThanListed", false, true},
                                           EndedShortCase{"ShrankWhereItEnded", true, false}),
                         twtest::NameOfCase());

}  // namespace
