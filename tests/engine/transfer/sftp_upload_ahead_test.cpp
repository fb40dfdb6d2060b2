// An upload of many small files at one transfer opens the next files on the
// server while the current one is written: only files that are not there
// yet, made new, so that what is there is replaced only in its turn; a file
// that fails still fails alone with its reason, and a cancel leaves neither a
// file made ahead nor one dated as its source that is not whole.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/process.h"
#include "support/socat_peer.h"
#include "sftp_transfer_fixture.h"

namespace {

// The server's log lines of every open, with their flags, and every remove.
class SftpUploadAheadTest : public SftpTransferTest {
protected:
    SftpUploadAheadTest() { sftpLogLevel_ = "DEBUG"; }

    // `count` files of a few KiB, each with its own time and mode.
    std::string MakeTree(int count)
    {
        std::string tree = local_.File("small");
        mkdir(tree.c_str(), 0755);
        for (int i = 0; i < count; ++i) {
            std::string path = tree + "/f" + std::to_string(i) + ".bin";
            twtest::WriteFile(path, std::string(size_t(1000 + 37 * i), char('a' + i % 26)));
            twtest::SetModificationTime(path, 1400000000 + i * 61);
            chmod(path.c_str(), i % 2 ? 0640 : 0604);
        }
        return tree;
    }
    // How many opens of files under `folder` the server logged whose flags
    // hold `flag`.
    int OpensWith(const std::string& folder, const std::string& flag) const
    {
        std::string log = twtest::ReadFileContents(sftpLog_);
        std::string key = "open \"" + folder + "/";
        int count = 0;
        for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
            size_t end = log.find('\n', at);
            count += log.substr(at, end - at).find(flag) != std::string::npos;
        }
        return count;
    }
    static std::vector<std::string> Names(const std::string& folder)
    {
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* entry = readdir(dir))
                if (entry->d_name[0] != '.')
                    names.push_back(entry->d_name);
            closedir(dir);
        }
        return names;
    }
};

TEST_F(SftpUploadAheadTest, NewFilesAreMadeAheadAndArriveWithTheirTimesAndModes)
{
    const int files = 60;
    std::string tree = MakeTree(files);
    ASSERT_EQ(Run({PathItem(tree, FileAttributes::kFolder)}, 0, id_, remote_), 0u) << sink_.Log();
    std::string copy = remote_ + "/small";
    EXPECT_EQ(Diff(tree, copy), "");
    for (int i = 0; i < files; ++i) {
        std::string path = copy + "/f" + std::to_string(i) + ".bin";
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0) << path;
        EXPECT_EQ(status.st_mtime, 1400000000 + i * 61) << path;
        EXPECT_EQ(status.st_mode & 0777, i % 2 ? 0640u : 0604u) << path;
    }
    // All but the first were opened while the one before them was written.
    EXPECT_GE(OpensWith(copy, "EXCL"), files - 1) << twtest::ReadFileContents(sftpLog_);
    EXPECT_EQ(OpensWith(copy, "TRUNCATE"), 1);
    EXPECT_EQ(twtest::ReadFileContents(sftpLog_).find("remove name"), std::string::npos);
    EXPECT_EQ(twtest::CountOpenFilesUnder(copy), 0);
}

// What stands on the server where one file of the tree goes, and how that
// file then ends; the others arrive whatever it is.
struct InTheWayCase {
    const char* name;
    enum Kind { kOlderFile, kReadOnlyFile, kFolder } kind;
    bool fails;
};

void PrintTo(const InTheWayCase& c, std::ostream* os) { *os << c.name; }

class SftpUploadAheadInTheWayTest : public SftpUploadAheadTest,
                                    public ::testing::WithParamInterface<InTheWayCase> {};

TEST_P(SftpUploadAheadInTheWayTest, OnlyThatFileIsAffected)
{
    const InTheWayCase& c = GetParam();
    const int files = 30, blocked = 11;
    std::string tree = MakeTree(files);
    std::string copy = remote_ + "/small";
    mkdir(copy.c_str(), 0755);
    std::string target = copy + "/f" + std::to_string(blocked) + ".bin";
    if (c.kind == InTheWayCase::kFolder) {
        mkdir(target.c_str(), 0755);
    } else {
        twtest::WriteFile(target, "what was there before, longer than nothing at all");
        chmod(target.c_str(), c.kind == InTheWayCase::kReadOnlyFile ? 0444 : 0644);
    }
    Own(copy);
    Own(target);
    Run({PathItem(tree, FileAttributes::kFolder)}, 0, id_, remote_);
    std::string log = sink_.Log();
    for (int i = 0; i < files; ++i) {
        if (i == blocked)
            continue;
        std::string name = "/f" + std::to_string(i) + ".bin";
        EXPECT_EQ(twtest::ReadFileContents(copy + name), twtest::ReadFileContents(tree + name)) << name << "\n" << log;
    }
    if (c.fails) {
        EXPECT_NE(sink_.result, 0u) << log;
        EXPECT_NE(log.find("f" + std::to_string(blocked) + ".bin"), std::string::npos) << log;
        // Its reason is the server's, as its own open met it.
        EXPECT_NE(log.find("could not be opened by server"), std::string::npos) << log;
        if (c.kind == InTheWayCase::kReadOnlyFile) {
            EXPECT_EQ(twtest::ReadFileContents(target), "what was there before, longer than nothing at all");
        }
    } else {
        EXPECT_EQ(sink_.result, 0u) << log;
        EXPECT_EQ(twtest::ReadFileContents(target), twtest::ReadFileContents(tree + "/f11.bin"));
    }
    EXPECT_EQ(twtest::ReadFileContents(sftpLog_).find("remove name"), std::string::npos);
    EXPECT_EQ(twtest::CountOpenFilesUnder(copy), 0);
}

const InTheWayCase kInTheWayCases[] = {
    {"AnOlderFileIsReplaced", InTheWayCase::kOlderFile, false},
    {"AReadOnlyFileFailsAndIsKept", InTheWayCase::kReadOnlyFile, true},
    {"AFolderFails", InTheWayCase::kFolder, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, SftpUploadAheadInTheWayTest, ::testing::ValuesIn(kInTheWayCases),
                         twtest::NameOfCase());

TEST_F(SftpUploadAheadTest, ACancelLeavesNoFileMadeAheadNorOneDatedAsItsSourceThatIsNotWhole)
{
    const int files = 400;
    std::string tree = MakeTree(files);
    std::string copy = remote_ + "/small";
    twtest::ItemOwner owner;
    int arrived = 0;
    owner.onLine = [&](const std::string& line) { arrived += line.find(" transferred in ") != std::string::npos; };
    bool cancelled = false;
    RunQueued(
        scope_, FolderRequest(tree, 0, id_, remote_, 1), owner,
        [&](FileOperationQueue* queue) {
            if (!cancelled && arrived >= 20) {
                cancelled = true;
                queue->CancelOwnedItems(&owner, false);
            }
        },
        nullptr, 1);
    ASSERT_TRUE(cancelled) << owner.log;
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(owner.result, kEngineCancelled) << owner.log;
    // Those not whole, and whether any of them is dated as its source.
    bool misdated = false;
    auto notWhole = [&] {
        int count = 0;
        for (const std::string& name : Names(copy)) {
            std::string source = tree + "/" + name, server = copy + "/" + name;
            struct stat sourceStatus {}, serverStatus {};
            if (stat(source.c_str(), &sourceStatus) != 0 || stat(server.c_str(), &serverStatus) != 0 ||
                twtest::ReadFileContents(server) == twtest::ReadFileContents(source))
                continue;
            ++count;
            misdated = misdated || serverStatus.st_mtime == sourceStatus.st_mtime;
        }
        return count;
    };
    // The files made ahead and not wanted go once their opens have answered:
    // at most the one being written when the cancel came is left.
    bool tidied = twtest::PumpUntil([&] { return notWhole() <= 1 && twtest::CountOpenFilesUnder(copy) == 0; }, 30000);
    EXPECT_TRUE(tidied) << "waited for the files made ahead to be removed and closed: " << notWhole()
                        << " not whole, " << twtest::CountOpenFilesUnder(copy) << " open\n"
                        << twtest::ReadFileContents(sftpLog_);
    EXPECT_FALSE(misdated) << "a file not whole is dated as its source";
    int named = int(Names(copy).size());
    EXPECT_GE(named, 20);
    EXPECT_LT(named, files) << "the cancel came after the last file";
}

// The next files are written while the closes of those before them are still
// to answer. A file counts, and its lines come, only once its close has
// answered: one the server refused is named as partial and ends the job after
// the files already under way; a connection cut while closes are unanswered
// sends those files again after the reconnect. Either way every file counted
// is whole, each is counted once, and nothing is left open.
struct ClosedAsideCase {
    const char* name;
    bool refused;   // one file is past the server's file-size limit
};
void PrintTo(const ClosedAsideCase& c, std::ostream* os) { *os << c.name; }

class SftpClosedAsideTest : public SftpUploadAheadTest, public ::testing::WithParamInterface<ClosedAsideCase> {
protected:
    SftpClosedAsideTest()
    {
        if (GetParam().refused)
            sftpFileBlocks_ = 100;   // 50 KiB in dash's 512-byte blocks
    }
};

TEST_P(SftpClosedAsideTest, OnlyFilesWhoseCloseAnsweredAreCounted)
{
    const ClosedAsideCase& c = GetParam();
    const int files = 150, tooBig = 40;
    std::string tree = MakeTree(files);
    if (c.refused)
        twtest::WriteFile(tree + "/f" + std::to_string(tooBig) + ".bin", std::string(60000, 'z'));
    std::unique_ptr<twtest::SocatPeer> forwarder;
    if (!c.refused) {
        forwarder.reset(new twtest::SocatPeer(twtest::SocatPeer::Mode::Forward, site_.peer().port()));
        TW_START_PEER_OR_SKIP(*forwarder);
        scope_.Global().SetRetryAttempts(1);
        twtest::ConnectThrough(id_, uint16_t(forwarder->port()));
    }
    std::string copy = remote_ + "/small";
    bool killed = false;
    std::unique_ptr<TransferRequest> request(FolderRequest(tree, 0, id_, remote_, 1));
    sink_ = RecordingTransferSink();
    twtest::RunTransfer(*request, sink_, 300000, [&](TransferOperation* op) {
        if (forwarder && !killed && op->GetFilesTransferred() >= 30)
            killed = forwarder->KillOneConnection();
    });
    std::string log = sink_.Log();
    int whole = 0;
    for (const std::string& name : Names(copy))
        whole += twtest::ReadFileContents(copy + "/" + name) == twtest::ReadFileContents(tree + "/" + name);
    int counted = Occurrences(log, " transferred in ");
    if (c.refused) {
        EXPECT_NE(sink_.result, 0u) << log;
        EXPECT_FALSE(sink_.Logged("Reconnecting")) << log;
        EXPECT_TRUE(sink_.Logged("(partial file " + copy + "/f" + std::to_string(tooBig) + ".bin)")) << log;
        EXPECT_EQ(counted, whole) << log;
        EXPECT_TRUE(sink_.Logged("SUMMARY: Transferred " + std::to_string(whole) + " files successfully.")) << log;
        // The files made ahead and never sent are gone.
        EXPECT_EQ(int(Names(copy).size()), whole + 1) << log;
    } else {
        ASSERT_TRUE(killed) << log;
        EXPECT_EQ(sink_.result, 0u) << log;
        EXPECT_TRUE(sink_.Logged("Reconnecting to ")) << log;
        EXPECT_EQ(Diff(tree, copy), "");
        EXPECT_EQ(counted, files) << log;
        EXPECT_TRUE(sink_.Logged("SUMMARY: Transferred " + std::to_string(files) + " files successfully.")) << log;
    }
    EXPECT_EQ(twtest::CountOpenFilesUnder(copy), 0);
}

const ClosedAsideCase kClosedAsideCases[] = {
    {"ARefusedWriteIsNamedAndEndsTheJob", true},
    {"ACutConnectionSendsTheUnansweredFilesAgain", false},
};
INSTANTIATE_TEST_SUITE_P(Cases, SftpClosedAsideTest, ::testing::ValuesIn(kClosedAsideCases), twtest::NameOfCase());

// A file that grew after the walk listed it is read to its end as it now is:
// a read short of what was asked ends it, a full one reads on. The file the
// walk takes last grows as the first file opens, inside the job's call, so
// before anything of it is opened or read whatever the machine's speed.
TEST_F(SftpUploadAheadTest, AFileThatGrewSinceItsListingArrivesAsItNowIs)
{
    const int files = 60;
    std::string tree = MakeTree(files);
    std::string last;
    if (DIR* dir = opendir(tree.c_str())) {
        while (struct dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                last = entry->d_name;
        closedir(dir);
    }
    ASSERT_FALSE(last.empty());
    twtest::ItemOwner owner;
    bool grew = false;
    std::string lastOpened;
    owner.onLine = [&](const std::string& line) {
        size_t at = line.find("Opening file '");
        if (at == std::string::npos)
            return;
        lastOpened = line.substr(at + 14, line.find('\'', at + 14) - at - 14);
        if (!grew) {
            grew = true;
            twtest::WriteFile(tree + "/" + last, std::string(100000, 'g'));
        }
    };
    RunQueued(scope_, FolderRequest(tree, 0, id_, remote_, 1), owner, {}, nullptr, 1);
    owner.onLine = nullptr;
    ASSERT_TRUE(grew) << owner.log;
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(owner.result, 0u) << owner.log;
    ASSERT_EQ(lastOpened, last) << "the walk took the files in another order than they are listed";
    EXPECT_EQ(Diff(tree, remote_ + "/small"), "");
}

}  // namespace
