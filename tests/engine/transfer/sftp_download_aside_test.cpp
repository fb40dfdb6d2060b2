// A download of a folder's files at one transfer hands each whole file's
// write, dating and close to the disk thread and goes on to the next file (at
// several transfers each file item does so with its one file):
// the files still arrive identical and dated as their sources, each counted
// once its close has answered; a local failure in a file set aside fails it
// with the message of a failed close and ends the job; a file that cannot
// be made fails at its open as ever; a cancel leaves no file dated as its
// source that is not whole, and nothing open.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/process.h"
#include "support/small_mount.h"
#include "sftp_transfer_fixture.h"

namespace {

time_t TimeOf(int i) { return 1400000000 + i * 61; }

class SftpDownloadAsideTest : public SftpTransferTest {
protected:
    // `count` files on the server under small/, the first `inTop` in the
    // folder itself and the rest in two subfolders, each with its own time;
    // `size` gives each file's length. Answers the relative names.
    std::vector<std::string> MakeRemoteTree(int count, int inTop, const std::function<size_t(int)>& size)
    {
        std::string tree = remote_ + "/small";
        mkdir(tree.c_str(), 0755);
        mkdir((tree + "/a").c_str(), 0755);
        mkdir((tree + "/b").c_str(), 0755);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            std::string folder = i < inTop ? "" : (i % 2 ? "a/" : "b/");
            names.push_back(folder + "f" + std::to_string(i) + ".bin");
            std::string path = tree + "/" + names.back();
            twtest::WriteFile(path, std::string(size(i), char('a' + i % 26)));
            twtest::SetModificationTime(path, TimeOf(i));
        }
        return names;
    }
    // Downloads small/ into `into`; answers the local copy's folder.
    std::string Download(const std::string& into)
    {
        mkdir(into.c_str(), 0755);
        Run({PathItem(remote_ + "/small", FileAttributes::kFolder)}, id_, 0, into);
        return into + "/small";
    }
    // The same at `parallel` transfers: the job alone at one, a queue's item
    // with a file item per file at several; `onLine` sees each line inside
    // the job's call. Answers the job's log and result.
    struct Outcome {
        std::string log;
        uint32_t result = 0;
    };
    Outcome DownloadAt(int parallel, const std::string& into,
                       const std::function<void(const std::string&)>& onLine = {})
    {
        mkdir(into.c_str(), 0755);
        if (parallel == 1) {
            Run({PathItem(remote_ + "/small", FileAttributes::kFolder)}, id_, 0, into, 1, onLine);
            return {sink_.Log(), sink_.result};
        }
        twtest::ItemOwner owner;
        owner.onLine = onLine;
        RunQueued(scope_, FolderRequest(remote_ + "/small", id_, 0, into, 1), owner, {}, nullptr, parallel);
        owner.onLine = nullptr;
        EXPECT_TRUE(owner.finished);
        return {owner.log, owner.result};
    }
    static time_t ModifiedAt(const std::string& path)
    {
        struct stat status {};
        return stat(path.c_str(), &status) == 0 ? status.st_mtime : -1;
    }
    // Each of `names` under `copy` but those `skipped` is its source's bytes,
    // dated as its source.
    void ExpectWholeAndDated(const std::string& copy, const std::vector<std::string>& names,
                             const std::function<bool(int)>& skipped)
    {
        for (int i = 0; i < int(names.size()); ++i) {
            if (skipped(i))
                continue;
            std::string path = copy + "/" + names[i];
            EXPECT_EQ(twtest::ReadFileContents(path), twtest::ReadFileContents(remote_ + "/small/" + names[i]))
                << names[i];
            EXPECT_EQ(ModifiedAt(path), TimeOf(i)) << names[i];
        }
    }
    static bool Made(const std::string& copy, const std::string& name)
    {
        return access((copy + "/" + name).c_str(), F_OK) == 0;
    }
    // A job that could make only some of `names` under `copy`: it failed,
    // and each file not made failed at its open with the system's `reason`,
    // told once in the log and once in the summary. Answers how many were made.
    int ExpectMadeOrFailedAtTheirOpen(const std::string& copy, const std::vector<std::string>& names,
                                      const std::string& reason)
    {
        return ExpectMadeOrFailedAtTheirOpen(copy, names, reason, sink_.Log(), sink_.result);
    }
    // The same of a job that logged `jobLog` and ended with `result`.
    int ExpectMadeOrFailedAtTheirOpen(const std::string& copy, const std::vector<std::string>& names,
                                      const std::string& reason, const std::string& jobLog, uint32_t result)
    {
        // The engine's own lines, the job's steps without its packets, first:
        // a failure's message shows its beginning.
        std::string log, packets;
        std::istringstream lines(jobLog);
        for (std::string line; std::getline(lines, line);)
            (line.find("SEND :") == std::string::npos && line.find("RECV :") == std::string::npos ? log : packets) +=
                line + "\n";
        log += packets;
        EXPECT_NE(result, 0u) << log;
        const std::string told = "Failed to open target file for writing.: " + reason;
        int made = 0;
        std::vector<std::string> untold;
        for (const std::string& name : names) {
            if (Made(copy, name))
                ++made;
            else if (jobLog.find("SUMMARY: " + name + ": " + told) == std::string::npos)
                untold.push_back(name);
        }
        EXPECT_TRUE(untold.empty()) << "not made and not told as failed at their open: "
                                    << ::testing::PrintToString(untold) << "\n" << log;
        EXPECT_GT(made, 0) << log;
        EXPECT_LT(made, int(names.size())) << log;
        EXPECT_EQ(Occurrences(log, told), 2 * (int(names.size()) - made)) << "each told once, and once in the summary\n"
                                                                           << log;
        return made;
    }
    // How many of `names` are under `copy`, and how many of those whole:
    // each whole one dated as its source, each other one as incomplete.
    struct Tally {
        int present = 0, whole = 0;
    };
    Tally Look(const std::string& copy, const std::vector<std::string>& names)
    {
        Tally tally;
        for (size_t i = 0; i < names.size(); ++i) {
            std::string path = copy + "/" + names[i];
            if (access(path.c_str(), F_OK) != 0)
                continue;
            ++tally.present;
            bool whole = twtest::ReadFileContents(path) == twtest::ReadFileContents(remote_ + "/small/" + names[i]);
            tally.whole += whole;
            EXPECT_EQ(ModifiedAt(path), whole ? TimeOf(int(i)) : 0) << names[i] << (whole ? "" : " is not whole");
        }
        return tally;
    }
};

// At one transfer the job itself, at several each file item of it, hands a
// file's making, write, dating and close to the disk thread of its local
// connection; an item ends once that close has answered.
class SftpDownloadAsideSlotsTest : public SftpDownloadAsideTest, public ::testing::WithParamInterface<SlotsCase> {};

TEST_P(SftpDownloadAsideSlotsTest, ATreeArrivesWholeDatedAndCountedOnce)
{
    // Empty, small, past the disk-thread threshold, and written out on the way.
    const size_t sizes[] = {0, 4096, 1000, 70000, 200000};
    const int files = 90;
    std::vector<std::string> names = MakeRemoteTree(files, 30, [&](int i) { return sizes[i % 5] + size_t(i); });
    std::string into = local_.File("into"), copy = into + "/small";
    Outcome job = DownloadAt(GetParam().parallel, into);
    EXPECT_EQ(job.result, 0u) << job.log;
    EXPECT_EQ(Diff(remote_ + "/small", copy), "");
    for (int i = 0; i < files; ++i)
        EXPECT_EQ(ModifiedAt(copy + "/" + names[i]), TimeOf(i)) << names[i];
    EXPECT_EQ(Occurrences(job.log, " transferred in "), files) << job.log;
    EXPECT_EQ(Occurrences(job.log, "File transfer completed"), files) << job.log;
    EXPECT_NE(job.log.find("SUMMARY: Transferred " + std::to_string(files) + " files successfully."),
              std::string::npos)
        << job.log;
    EXPECT_EQ(twtest::CountOpenFilesUnder(copy), 0);
}

// A local write that fails on the disk thread, in a file of a folder's
// files: the file is named as partial with the system's reason, dated as
// incomplete, and the job stops (at several transfers the items under way
// end too); every file counted is whole.
struct LocalFailureCase {
    const char* name;
    enum Kind { kDiskFull, kFileSizeLimit } kind;
    const char* reason;
    int parallel;
};
class SftpDownloadAsideFailureTest : public SftpDownloadAsideTest,
                                     public ::testing::WithParamInterface<LocalFailureCase> {};

TEST_P(SftpDownloadAsideFailureTest, FailsThatFileAndTheJob)
{
    const LocalFailureCase& c = GetParam();
    const size_t limit = 16384;
    const int files = 60, tooBig = 10;
    std::vector<std::string> names = MakeRemoteTree(files, files, [&](int i) {
        return c.kind == LocalFailureCase::kFileSizeLimit && i == tooBig ? 3 * limit : 4096;
    });
    std::string into = local_.File("into");
    twtest::SmallMount small(into);
    struct rlimit kept {};
    if (c.kind == LocalFailureCase::kDiskFull) {
        if (!small.Mount("64k"))
            GTEST_SKIP() << "a tmpfs cannot be mounted: " << strerror(errno);
    } else {
        // Past the limit a write fails (the signal ignored) instead of ending the test.
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &kept);
        struct rlimit low = kept;
        low.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
    }
    std::string copy = into + "/small";
    Outcome job = DownloadAt(c.parallel, into);
    if (c.kind == LocalFailureCase::kFileSizeLimit)
        setrlimit(RLIMIT_FSIZE, &kept);
    const std::string& log = job.log;
    EXPECT_NE(job.result, 0u) << log;
    EXPECT_NE(log.find("Destination file closed with error"), std::string::npos) << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_NE(log.find("(partial file " + copy + "/"), std::string::npos) << log;
    Tally tally = Look(copy, names);
    EXPECT_GT(tally.whole, 0) << log;
    // Once the failure is told the job ends after the file under way.
    size_t failed = log.find("Destination file closed with error");
    if (failed != std::string::npos && c.parallel == 1) {
        EXPECT_LE(Occurrences(log.substr(failed), "Opening file"), 1) << log;
    }
    EXPECT_EQ(Occurrences(log, " transferred in "), tally.whole) << log;
    EXPECT_NE(log.find("SUMMARY: Transferred " + std::to_string(tally.whole) + " files successfully."),
              std::string::npos)
        << log;
    EXPECT_EQ(twtest::CountOpenFilesUnder(copy), 0);
}

const LocalFailureCase kLocalFailureCases[] = {
    {"ADiskThatFillsUp", LocalFailureCase::kDiskFull, "No space left on device", 1},
    {"AFilePastTheSizeLimit", LocalFailureCase::kFileSizeLimit, "File too large", 1},
    {"ADiskThatFillsUpAtSeveralTransfers", LocalFailureCase::kDiskFull, "No space left on device", 4},
};
INSTANTIATE_TEST_SUITE_P(Cases, SftpDownloadAsideFailureTest, ::testing::ValuesIn(kLocalFailureCases),
                         twtest::NameOfCase());

// Into copy folders that are there already: a stale file is replaced whole,
// and a link planted at a name is refused at that file's open, as ever,
// the file it leads to untouched; every other file arrives whole and dated.
TEST_F(SftpDownloadAsideTest, IntoFoldersThatAreThereAStaleFileIsReplacedAndAPlantedLinkRefused)
{
    const int files = 60, stale = 4, planted = 12;
    std::vector<std::string> names = MakeRemoteTree(files, 20, [](int i) { return size_t(4096 + i); });
    std::string into = local_.File("into");
    std::string copy = into + "/small";
    for (const std::string& folder : {into, copy, copy + "/a", copy + "/b"})
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
    twtest::WriteFile(copy + "/" + names[stale], "stale");
    std::string victim = local_.File("victim");
    twtest::WriteFile(victim, "kept");
    std::string link = copy + "/" + names[planted];
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    Download(into);
    std::string log = sink_.Log();
    EXPECT_NE(sink_.result, 0u) << log;
    ASSERT_EQ(sink_.errors.size(), 1u) << log;
    EXPECT_NE(sink_.errors[0].find("Failed to open target file for writing."), std::string::npos) << log;
    EXPECT_NE(sink_.errors[0].find(link), std::string::npos) << log;
    EXPECT_EQ(twtest::ReadFileContents(victim), "kept");
    struct stat status {};
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ExpectWholeAndDated(copy, names, [&](int i) { return i == planted; });
    EXPECT_EQ(Occurrences(log, " transferred in "), files - 1) << log;
    EXPECT_EQ(twtest::CountOpenFilesUnder(copy), 0);
}

// A copy folder that takes no files: each file fails at its open with the
// system's reason and its own path, as ever, and nothing is made.
TEST_F(SftpDownloadAsideTest, AFolderThatTakesNoFilesFailsEachFileAtItsOpenAndMakesNothing)
{
    const int files = 12;
    std::vector<std::string> names = MakeRemoteTree(files, files, [](int) { return size_t(4096); });
    std::string into = local_.File("into");
    twtest::SmallMount small(into);
    if (!small.Mount("64k"))
        GTEST_SKIP() << "a tmpfs cannot be mounted: " << strerror(errno);
    std::string copy = into + "/small";
    for (const std::string& folder : {copy, copy + "/a", copy + "/b"})
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0) << folder;
    ASSERT_TRUE(small.MakeReadOnly()) << strerror(errno);
    Download(into);
    std::string log = sink_.Log();
    EXPECT_NE(sink_.result, 0u) << log;
    const std::string reason = "Failed to open target file for writing.: Read-only file system";
    EXPECT_EQ(Occurrences(log, reason), 2 * files) << "each told once, and once in the summary\n" << log;
    for (const std::string& name : names)
        EXPECT_TRUE(sink_.Logged("SUMMARY: " + name + ": " + reason)) << name << "\n" << log;
    EXPECT_TRUE(sink_.Logged("SUMMARY: Transferred 0 files successfully.")) << log;
    EXPECT_EQ(twtest::RunProcess({"find", copy, "-type", "f"}).output, "");
}

// A file system that runs out of files part way: each file past the last
// one made fails at its open with the system's reason, as ever, and the
// job goes on; every file made is whole and dated.
TEST_F(SftpDownloadAsideTest, AFileSystemOutOfFilesFailsEachFurtherFileAtItsOpen)
{
    const int files = 12;
    std::vector<std::string> names = MakeRemoteTree(files, files, [](int i) { return size_t(4096 + i); });
    std::string into = local_.File("into");
    twtest::SmallMount small(into);
    // The copy's three folders and some of the files.
    if (!small.Mount("128m,nr_inodes=10"))
        GTEST_SKIP() << "a tmpfs cannot be mounted: " << strerror(errno);
    std::string copy = Download(into);
    ExpectMadeOrFailedAtTheirOpen(copy, names, "No space left on device");
    ExpectWholeAndDated(copy, names, [&](int i) { return !Made(copy, names[i]); });
}

// A file system another writer fills while files wait to be made, small
// ones at their close and large ones by their first write: each that cannot
// be made fails as its open would have, nothing partial is told, and the job
// goes on through every file (at several transfers, each file item).
struct FilledMeanwhileCase {
    const char* name;
    int files;
    size_t size;
    int parallel;
};

void PrintTo(const FilledMeanwhileCase& c, std::ostream* out)
{
    *out << c.name;
}

class SftpDownloadFilledMeanwhileTest : public SftpDownloadAsideTest,
                                        public ::testing::WithParamInterface<FilledMeanwhileCase> {};

TEST_P(SftpDownloadFilledMeanwhileTest, EachFileNotMadeFailsAsItsOpen)
{
    const int files = GetParam().files;
    const size_t size = GetParam().size;
    std::vector<std::string> names = MakeRemoteTree(files, files, [&](int i) { return size + size_t(i); });
    std::string into = local_.File("into");
    twtest::SmallMount small(into);
    // Room enough that the files are made on the way.
    if (!small.Mount("128m,nr_inodes=2000"))
        GTEST_SKIP() << "a tmpfs cannot be mounted: " << strerror(errno);
    std::string copy = into + "/small", filler = into + "/filler";
    ASSERT_EQ(mkdir(filler.c_str(), 0755), 0);
    int ended = 0;
    bool filled = false;
    // Inside the job's call that tells the second file's end (the first is
    // made at its open, those after it later), so with most files still to
    // come whatever the machine's speed.
    auto fillAtTheSecondEnd = [&](const std::string& line) {
        if (filled || line.find(" transferred in ") == std::string::npos || ++ended < 2)
            return;
        filled = true;
        for (int n = 0;; ++n) {
            int fd = open((filler + "/" + std::to_string(n)).c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd < 0)
                break;
            close(fd);
        }
    };
    Outcome job = DownloadAt(GetParam().parallel, into, fillAtTheSecondEnd);
    const std::string& log = job.log;
    ASSERT_TRUE(filled) << log;
    int made = ExpectMadeOrFailedAtTheirOpen(copy, names, "No space left on device", log, job.result);
    EXPECT_EQ(log.find("Destination file closed with error"), std::string::npos) << log;
    EXPECT_EQ(log.find("(partial file"), std::string::npos) << log;
    EXPECT_EQ(Occurrences(log, "Opening file"), files) << "the job stopped short\n" << log;
    EXPECT_EQ(Occurrences(log, " transferred in "), made) << log;
    EXPECT_NE(log.find("SUMMARY: Transferred " + std::to_string(made) + " files successfully."), std::string::npos)
        << log;
    ExpectWholeAndDated(copy, names, [&](int i) { return !Made(copy, names[i]); });
    EXPECT_EQ(twtest::CountOpenFilesUnder(copy), 0);
}

const FilledMeanwhileCase kFilledMeanwhileCases[] = {
    {"SmallFilesMadeAtTheirClose", 100, 4096, 1},
    {"LargeFilesMadeByTheirFirstWrite", 30, 200000, 1},
    {"SmallFilesAtSeveralTransfers", 100, 4096, 4},
};
INSTANTIATE_TEST_SUITE_P(Cases, SftpDownloadFilledMeanwhileTest, ::testing::ValuesIn(kFilledMeanwhileCases),
                         twtest::NameOfCase());

// A cancel while files are set aside, at one transfer or at several: the job
// ends once their closes have run, so at its end nothing is open and every
// file there is either whole or dated as incomplete; no file is counted that
// is not whole.
TEST_P(SftpDownloadAsideSlotsTest, ACancelMidTreeLeavesNoFileDatedAsItsSourceThatIsNotWhole)
{
    const int files = 400;
    std::vector<std::string> names = MakeRemoteTree(files, files, [](int i) { return size_t(3000 + i); });
    std::string into = local_.File("into");
    mkdir(into.c_str(), 0755);
    std::string copy = into + "/small";
    twtest::ItemOwner owner;
    // Once some files were begun after those told: the latest are likely
    // still set aside.
    int openAtEnd = -1;
    int begun = RunCancelledAfter(
        scope_, FolderRequest(remote_ + "/small", id_, 0, into, 1), owner, 30, {},
        [&](FileOperationQueue*) {
            if (owner.finished && openAtEnd < 0)
                openAtEnd = twtest::CountOpenFilesUnder(copy);
        },
        GetParam().parallel);
    ASSERT_GT(begun, 0) << owner.log;
    ASSERT_TRUE(owner.finished);
    EXPECT_EQ(owner.result, kEngineCancelled) << owner.log;
    EXPECT_EQ(openAtEnd, 0) << "files still being written when the job ended";
    Tally tally = Look(copy, names);
    EXPECT_GE(tally.whole, 20);
    EXPECT_LT(tally.present, files) << "the cancel came after the last file";
    EXPECT_LE(tally.present, begun) << "a file there that was never begun";
    EXPECT_LE(Occurrences(owner.log, " transferred in "), tally.whole) << owner.log;
}

INSTANTIATE_TEST_SUITE_P(Slots, SftpDownloadAsideSlotsTest, ::testing::ValuesIn(kSlotsCases), twtest::NameOfCase());

// The file items of a parallel download hand their local connection on to
// the next: each file still arrives whole and dated as its own source, also
// after a file whose source could not be read, and nothing is left open.
TEST_F(SftpDownloadAsideTest, AParallelDownloadsFilesKeepTheirOwnDatesPastAFailedOne)
{
    const size_t sizes[] = {4096, 0, 70000, 1000, 200000};
    const int files = 41, unreadable = 7;
    std::vector<std::string> names = MakeRemoteTree(files, files, [&](int i) { return sizes[i % 5] + size_t(i); });
    Own(remote_ + "/small");
    chmod((remote_ + "/small/" + names[unreadable]).c_str(), 0);
    std::string into = local_.File("into");
    mkdir(into.c_str(), 0755);
    std::string copy = into + "/small";
    twtest::ItemOwner owner;
    RunQueued(scope_, FolderRequest(remote_ + "/small", id_, 0, into, 1), owner);
    ASSERT_TRUE(owner.finished);
    EXPECT_NE(owner.result, 0u) << owner.log;
    ExpectWholeAndDated(copy, names, [&](int i) { return i == unreadable; });
    EXPECT_NE(ModifiedAt(copy + "/" + names[unreadable]), TimeOf(unreadable));
    EXPECT_EQ(Occurrences(owner.log, " transferred in "), files - 1) << owner.log;
    EXPECT_EQ(twtest::CountOpenFilesUnder(copy), 0);
}

}  // namespace
