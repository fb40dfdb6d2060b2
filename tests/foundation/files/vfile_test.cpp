#include "foundation/files/vfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utime.h>
#include <climits>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <ostream>
#include <string>

#include "foundation/base/platform_utils.h"
#include "foundation/reports/report_message.h"
#include "lock_holder.h"
#include "support/case_names.h"
#include "support/process.h"
#include "support/started_program.h"
#include "support/temp_dir.h"
#include "support/peer.h"

using twtest::ReadFileContents;
using twtest::TempDir;

namespace {

struct DispositionCase {
    unsigned disposition;
    unsigned shareMode;   // 0 takes a lock, so truncation happens after it
    bool exists;
    bool ok;
    int error;            // GetErrno() after the call
    const char* contents; // the file afterwards, or null when it must not exist
};

const DispositionCase kDispositionCases[] = {
    {kCreateNew, 3, true, false, EEXIST, "old"},
    {kCreateNew, 0, false, true, 0, ""},
    {kCreateAlways, 3, true, true, 0, ""},
    {kCreateAlways, 0, true, true, 0, ""},
    {kCreateAlways, 1, false, true, 0, ""},
    {kOpenExisting, 3, true, true, 0, "old"},
    {kOpenExisting, 0, false, false, ENOENT, nullptr},
    {kOpenAlways, 3, true, true, EEXIST, "old"},
    {kOpenAlways, 0, true, true, EEXIST, "old"},
    {kOpenAlways, 3, false, true, 0, ""},
    {kTruncateExisting, 3, true, true, 0, ""},
    {kTruncateExisting, 0, true, true, 0, ""},
    {kTruncateExisting, 3, false, false, ENOENT, nullptr},
};

std::string DispositionLabel(const DispositionCase& c)
{
    static const char* const kNames[] = {"", "CreateNew", "CreateAlways", "OpenExisting", "OpenAlways",
                                         "TruncateExisting"};
    return std::string(kNames[c.disposition]) + (c.exists ? "_existing" : "_missing") + "_share" +
           std::to_string(c.shareMode);
}

void PrintTo(const DispositionCase& c, std::ostream* os) { *os << DispositionLabel(c); }

class Disposition : public ::testing::TestWithParam<DispositionCase> {};

TEST_P(Disposition, OpensCreatesAndTruncates)
{
    const DispositionCase& c = GetParam();
    TempDir dir("vfile");
    std::string path = dir.File("f");
    if (c.exists)
        dir.Write("f", "old");

    VFile file;
    file.SetShareMode(c.shareMode);
    bool ok = file.Open(path.c_str(), kAccessRead | kAccessWrite, c.disposition);
    EXPECT_EQ(c.ok, ok);
    EXPECT_EQ((uint32_t)c.error, GetErrno());
    EXPECT_EQ(c.ok, file.IsOpen());
    if (!ok) {
        EXPECT_EQ(-1, file.GetDescriptor());
    }
    file.Close();
    if (c.contents) {
        EXPECT_EQ(c.contents, ReadFileContents(path));
    } else {
        EXPECT_NE(0, access(path.c_str(), F_OK));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Disposition, ::testing::ValuesIn(kDispositionCases),
                         [](const ::testing::TestParamInfo<DispositionCase>& info) {
                             return DispositionLabel(info.param);
                         });

TEST(VFile, OpenModeFollowsAccessBits)
{
    TempDir dir("vfile");
    std::string path = dir.Write("f", "abc");
    {
        VFile file;   // read only: writing fails
        ASSERT_TRUE(file.Open(path.c_str(), kAccessRead, kOpenExisting));
        int n = 0;
        EXPECT_FALSE(file.Write("x", 1, &n));
        EXPECT_EQ(EBADF, errno);
    }
    {
        VFile file;   // append without write data: every write goes to the end
        ASSERT_TRUE(file.Open(path.c_str(), kAccessReadData | kAccessAppendData, kOpenExisting));
        int n = 0;
        ASSERT_TRUE(file.WriteAt("Z", 1, 0, &n));
        char buf[8] = {};
        ASSERT_TRUE(file.ReadAt(buf, sizeof buf, 0, &n));
        EXPECT_EQ("abcZ", std::string(buf, n));
    }
    {
        VFile file;   // write only: reading fails
        ASSERT_TRUE(file.Open(path.c_str(), kAccessWriteData, kOpenExisting));
        char ch;
        int n = 0;
        EXPECT_FALSE(file.Read(&ch, 1, &n));
        EXPECT_EQ(-1, n);
    }
}

TEST(VFile, NewFileTakesPermissionsMode)
{
    TempDir dir("vfile");
    std::string path = dir.File("secret");
    VFile file;
    file.SetPermissions(VFilePermissions(0600));
    ASSERT_TRUE(file.Open(path.c_str(), kAccessWrite, kCreateNew));
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
}

struct ShareCase {
    const char* holder;   // the other process's flock
    unsigned shareMode;   // ours
    bool conflict;
};

const ShareCase kShareCases[] = {
    {"flock-ex", 0, true},  {"flock-ex", 1, true},  {"flock-ex", 2, false}, {"flock-ex", 3, false},
    {"flock-sh", 0, true},  {"flock-sh", 1, false}, {"flock-sh", 2, false}, {"flock-sh", 3, false},
};

std::string ShareLabel(const ShareCase& c) { return twtest::CaseName(c.holder) + "_share" + std::to_string(c.shareMode); }

void PrintTo(const ShareCase& c, std::ostream* os) { *os << ShareLabel(c); }

class ShareMode : public ::testing::TestWithParam<ShareCase> {};

TEST_P(ShareMode, AgainstAnotherProcess)
{
    const ShareCase& c = GetParam();
    TempDir dir("vfile");
    std::string path = dir.Write("shared", "keep me");
    twtest::LockHolder holder(path, c.holder);
    ASSERT_TRUE(holder.Ready()) << holder.Log();

    // Dispositions that truncate must leave the file alone when the open fails.
    for (unsigned disposition : {kOpenExisting, kCreateAlways, kTruncateExisting}) {
        VFile file;
        file.SetShareMode(c.shareMode);
        bool ok = file.Open(path.c_str(), kAccessRead | kAccessWrite, disposition);
        if (c.conflict) {
            EXPECT_FALSE(ok) << disposition;
            EXPECT_EQ(kErrorSharingViolation, GetErrno());
            EXPECT_EQ(-1, file.GetDescriptor());
            EXPECT_FALSE(file.IsOpen());
            EXPECT_EQ("keep me", ReadFileContents(path)) << disposition;
        } else {
            EXPECT_TRUE(ok) << disposition;
            if (disposition != kOpenExisting)
                break;   // it has truncated, as it should
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShareMode, ::testing::ValuesIn(kShareCases),
                         [](const ::testing::TestParamInfo<ShareCase>& info) { return ShareLabel(info.param); });

TEST(VFile, SharingViolationHasItsText)
{
    VReportMessageParams message(kErrorSharingViolation);
    EXPECT_STREQ("The process cannot access the file because it is being used by another process.",
                 message.GetTextNoNewline());
    VReportMessageParams eof(kErrorEndOfFile);
    EXPECT_STREQ("Reached the end of the file.", eof.GetTextNoNewline());
}

TEST(VFile, TwoOpensInOneProcessConflictToo)
{
    // flock locks belong to the open file, so a second open here conflicts.
    TempDir dir("vfile");
    std::string path = dir.Write("f", "x");
    VFile first, second;
    first.SetShareMode(0);
    second.SetShareMode(0);
    ASSERT_TRUE(first.Open(path.c_str(), kAccessRead, kOpenExisting));
    EXPECT_FALSE(second.Open(path.c_str(), kAccessRead, kOpenExisting));
    EXPECT_EQ(kErrorSharingViolation, GetErrno());
    first.Close();   // releases the lock
    EXPECT_TRUE(second.Open(path.c_str(), kAccessRead, kOpenExisting));
}

TEST(VFile, AProgramStartedWhileAFileIsOpenDoesNotInheritIt)
{
    // An editor or command started from the client would keep the file
    // open (and a deleted one's space taken) for as long as it runs.
    TempDir dir("vfile");
    std::string path = dir.Write("open", "x");
    VFile file;
    file.SetShareMode(0);
    ASSERT_TRUE(file.Open(path.c_str(), kAccessRead | kAccessWrite, kOpenExisting));
    twtest::StartedProgram program;
    ASSERT_TRUE(program.Started());
    std::vector<std::string> targets = program.OpenTargets();
    ASSERT_FALSE(targets.empty());   // its standard descriptors at least
    for (const std::string& target : targets)
        EXPECT_NE(path, target);
}

TEST(VFile, ReadAtEndAndReadLine)
{
    TempDir dir("vfile");
    std::string path = dir.Write("lines", "a\r\nb");
    VFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kAccessRead, kOpenExisting));
    VString line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(VString("a"), line);
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(VString("b"), line);
    EXPECT_EQ(kErrorEndOfFile, GetErrno());
    EXPECT_FALSE(file.ReadLine(line));

    char buf[4];
    int n = 99;
    SetErrno(0);
    EXPECT_TRUE(file.Read(buf, sizeof buf, &n));
    EXPECT_EQ(0, n);
    EXPECT_EQ(kErrorEndOfFile, GetErrno());
}

TEST(VFile, ReadAtAndWriteAtKeepThePosition)
{
    TempDir dir("vfile");
    std::string path = dir.Write("f", "0123456789");
    VFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kAccessRead | kAccessWrite, kOpenExisting));
    ASSERT_TRUE(file.Seek(2, SEEK_SET));
    char buf[3];
    int n = 0;
    ASSERT_TRUE(file.ReadAt(buf, 3, 6, &n));
    EXPECT_EQ("678", std::string(buf, n));
    EXPECT_EQ(2, file.GetPosition());
    SetErrno(0);
    ASSERT_TRUE(file.ReadAt(buf, 3, 10, &n));   // at the end: no data, end of file
    EXPECT_EQ(0, n);
    EXPECT_EQ(kErrorEndOfFile, GetErrno());
    EXPECT_EQ(2, file.GetPosition());
    ASSERT_TRUE(file.WriteAt("xy", 2, 8, &n));
    EXPECT_EQ(2, file.GetPosition());
    EXPECT_EQ(10, file.GetSize());
    file.Close();
    EXPECT_EQ("01234567xy", ReadFileContents(path));
}

TEST(VFile, TruncateRewindsSoTheNextWriteLeavesNoHole)
{
    TempDir dir("vfile");
    std::string path = dir.Write("f", "0123456789");
    VFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kAccessRead | kAccessWrite, kOpenExisting));
    ASSERT_TRUE(file.Seek(0, SEEK_END));
    ASSERT_TRUE(file.Truncate());
    int n = 0;
    ASSERT_TRUE(file.Write("ab", 2, &n));
    file.Close();
    EXPECT_EQ("ab", ReadFileContents(path));
}

TEST(VFile, DeleteOnCloseRemovesTheNameAtOnce)
{
    TempDir dir("vfile");
    std::string path = dir.File("gone");
    VFile file;
    file.SetFlags(kFlagDeleteOnClose);
    ASSERT_TRUE(file.Open(path.c_str(), kAccessRead | kAccessWrite, kCreateNew));
    EXPECT_NE(0, access(path.c_str(), F_OK));
    int n = 0;
    ASSERT_TRUE(file.Write("data", 4, &n));
    char buf[4];
    ASSERT_TRUE(file.ReadAt(buf, 4, 0, &n));
    EXPECT_EQ("data", std::string(buf, n));
}

// Every disposition a writer uses refuses a link at the name, and a file
// of another user's under kFlagOwnFileOnly, and leaves the file alone; the
// process's own plain file still opens.
TEST(VFile, UserNamedFileRefusesALinkAndAnotherUsersFile)
{
    if (getuid() != 0)
        TW_SKIP_WITHOUT_PEER("needs root to give a file to another user");
    TempDir dir("vfile");
    std::string target = dir.Write("target", "kept");
    std::string link = dir.File("link");
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
    std::string others = dir.Write("others", "kept");
    ASSERT_EQ(0, chown(others.c_str(), 65534, 65534));
    struct Case {
        const char* name;
        std::string path;
        unsigned flags;
        uint32_t error;
    } cases[] = {
        {"link", link, kFlagNoFollow, kErrorLinkAtName},
        {"link_user_named", link, kFlagsUserNamedFile, kErrorLinkAtName},
        {"others_user_named", others, kFlagsUserNamedFile, kErrorFileOfAnotherUser},
    };
    for (const Case& c : cases)
        for (unsigned disposition : {kCreateAlways, kOpenExisting, kOpenAlways, kTruncateExisting}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(disposition));
            VFile file;
            file.SetShareMode(kShareRead);
            file.SetFlags(c.flags);
            EXPECT_FALSE(file.Open(c.path.c_str(), kAccessWrite, disposition));
            EXPECT_EQ(c.error, GetErrno());
            EXPECT_EQ("kept", ReadFileContents(c.path));
            EXPECT_TRUE(file.Open(target.c_str(), kAccessWrite, kOpenExisting));
        }
    EXPECT_NE(std::string(MakeReportMessage(kErrorLinkAtName).GetOneLineTextTrimmed()).find("symbolic link"),
              std::string::npos);
}

// A pipe or a socket is refused at once, whether or not its other end is
// there; a device or a regular file still opens, and blocks as files do.
TEST(VFile, NoPipeRefusesPipesAndSocketsAtOnce)
{
    TempDir dir("vfile");
    std::string pipe = dir.File("pipe"), socketPath = dir.File("socket"), plain = dir.Write("plain", "kept");
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0644));
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
    struct Case {
        const char* name;
        std::string path;
        unsigned access;
        unsigned disposition;
        bool reader;    // a reader holds the pipe open
        bool refused;
    } cases[] = {
        {"pipe_read", pipe, kAccessRead, kOpenExisting, false, true},
        {"pipe_write_nobody_reads", pipe, kAccessWrite, kCreateAlways, false, true},
        {"pipe_write_read_by_another", pipe, kAccessWrite, kCreateAlways, true, true},
        {"socket_read", socketPath, kAccessRead, kOpenExisting, false, true},
        {"device_read", "/dev/zero", kAccessRead, kOpenExisting, false, false},
        {"device_write", "/dev/null", kAccessWrite, kCreateAlways, false, false},
        {"plain_read", plain, kAccessRead, kOpenExisting, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int reader = c.reader ? open(pipe.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        if (c.reader) {
            ASSERT_GE(reader, 0) << strerror(errno);
        }
        VFile file;
        file.SetFlags(kFlagNoPipe | kFlagNoFollow);
        EXPECT_EQ(!c.refused, file.Open(c.path.c_str(), c.access, c.disposition));
        if (c.refused) {
            EXPECT_EQ(kErrorPipeOrSocket, GetErrno());
        } else {
            EXPECT_EQ(0, fcntl(file.GetDescriptor(), F_GETFL) & O_NONBLOCK);
        }
        EXPECT_EQ(!c.refused, file.IsOpen());
        if (reader >= 0)
            close(reader);
    }
    close(listener);
    EXPECT_EQ("kept", ReadFileContents(plain));
    EXPECT_NE(std::string(MakeReportMessage(kErrorPipeOrSocket).GetOneLineTextTrimmed()).find("not a regular file"),
              std::string::npos);
}

// A device whose driver is not there fails with its own reason, not as a
// pipe nobody reads, which fails the same way.
TEST(VFile, NoPipeTellsADeviceWithoutItsDriverAsItself)
{
    TempDir dir("vfile");
    std::string device = dir.File("device");
    // A major number the kernel keeps for local use: no driver behind it.
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(240, 0)) != 0)
        GTEST_SKIP() << "a device node cannot be made here: " << strerror(errno);
    int probe = open(device.c_str(), O_RDONLY | O_NONBLOCK);
    if (probe >= 0 || errno != ENXIO) {
        if (probe >= 0)
            close(probe);
        GTEST_SKIP() << "this file system's device nodes do not fail for want of a driver";
    }
    for (unsigned access : {kAccessRead, kAccessWrite}) {
        SCOPED_TRACE(access);
        VFile file;
        file.SetFlags(kFlagNoPipe | kFlagNoFollow);
        EXPECT_FALSE(file.Open(device.c_str(), access, kOpenExisting));
        EXPECT_EQ(uint32_t(ENXIO), GetErrno());
    }
}

TEST(VFile, CreateTempFileNumbers)
{
    TempDir dir("vfile");
    VString path;
    {
        VFile file;
        ASSERT_TRUE(file.CreateTempFile(dir.path().c_str(), "TEST", 0, path));
        EXPECT_EQ(VString((dir.path() + "/TEST1").c_str()), path);
    }
    {
        VFile file;
        ASSERT_TRUE(file.CreateTempFile(dir.path().c_str(), "TEST", 0, path));
        EXPECT_EQ(VString((dir.path() + "/TEST2").c_str()), path);
    }
    {
        VFile file;   // a given number is tried once, in upper-case hex
        ASSERT_TRUE(file.CreateTempFile((dir.path() + "/").c_str(), "TEST", 0x2a, path));
        EXPECT_EQ(VString((dir.path() + "/TEST2A").c_str()), path);
        VFile again;
        EXPECT_FALSE(again.CreateTempFile(dir.path().c_str(), "TEST", 0x2a, path));
        EXPECT_EQ(EEXIST, errno);
    }
}

TEST(VFile, LoadWholeFileAndCopy)
{
    TempDir dir("vfile");
    std::string big(10000, 'q');
    big += "end";
    std::string src = dir.Write("src", big);

    VFile loaded;
    ASSERT_TRUE(loaded.LoadWholeFile(src.c_str()));
    ASSERT_EQ(big.size(), loaded.GetLoadedSize());
    EXPECT_EQ(big, std::string((const char*)loaded.GetLoadedData(), loaded.GetLoadedSize()));
    ASSERT_TRUE(loaded.CopyFile(dir.File("copy1").c_str(), false));
    EXPECT_EQ(big, ReadFileContents(dir.File("copy1")));

    VFile streamed;   // copied in 4096-byte reads
    ASSERT_TRUE(streamed.Open(src.c_str(), kAccessRead, kOpenExisting));
    ASSERT_TRUE(streamed.CopyFile(dir.File("copy2").c_str(), false));
    EXPECT_EQ(big, ReadFileContents(dir.File("copy2")));

    VFile empty;
    ASSERT_TRUE(empty.LoadWholeFile(dir.Write("empty", "").c_str()));
    EXPECT_EQ(nullptr, empty.GetLoadedData());
    EXPECT_FALSE(empty.LoadWholeFile(dir.File("missing").c_str()));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_FALSE(empty.IsOpen());
}

TEST(VFile, CopyFileFailures)
{
    TempDir dir("vfile");
    std::string src = dir.Write("src", "new");
    std::string target = dir.Write("target", "existing");

    VFile file;
    ASSERT_TRUE(file.Open(src.c_str(), kAccessRead, kOpenExisting));
    EXPECT_FALSE(file.CopyFile(target.c_str(), false));
    EXPECT_EQ(EEXIST, errno);
    EXPECT_EQ("existing", ReadFileContents(target)) << "an existing target is not ours to delete";

    // A source that cannot be read: the partly made target is removed.
    VFile writeOnly;
    ASSERT_TRUE(writeOnly.Open(src.c_str(), kAccessWriteData, kOpenExisting));
    EXPECT_FALSE(writeOnly.CopyFile(dir.File("partial").c_str(), true));
    EXPECT_EQ(EBADF, errno);
    EXPECT_NE(0, access(dir.File("partial").c_str(), F_OK));
}

TEST(VFile, SetTimesKeepsAMissingTime)
{
    TempDir dir("vfile");
    std::string path = dir.Write("f", "x");
    struct utimbuf before = {1200000000, 1300000000};
    ASSERT_EQ(0, utime(path.c_str(), &before));

    VFile file;
    ASSERT_TRUE(file.Open(path.c_str(), kAccessRead, kOpenExisting));
    // 2001-09-09 01:46:40 UTC, and 2040 (past the 32-bit POSIX range).
    const uint64_t kOffset = 116444736000000000ull;
    for (int64_t seconds : {1000000000LL, 2208988800LL}) {
        uint64_t ticks = (uint64_t)seconds * 10000000ull + kOffset;
        FILETIME modification = {(uint32_t)ticks, (uint32_t)(ticks >> 32)};
        ASSERT_TRUE(file.SetTimes(nullptr, nullptr, &modification));
        struct stat st;
        ASSERT_EQ(0, stat(path.c_str(), &st));
        EXPECT_EQ(seconds, (int64_t)st.st_mtime);
        EXPECT_EQ(1200000000, (int64_t)st.st_atime);
    }
}

TEST(VFile, DetachHandsOverTheDescriptor)
{
    TempDir dir("vfile");
    std::string path = dir.Write("f", "x");
    int fd;
    {
        VFile file;
        ASSERT_TRUE(file.Open(path.c_str(), kAccessRead, kOpenExisting));
        fd = file.Detach();
        EXPECT_FALSE(file.IsOpen());
    }
    char ch;
    EXPECT_EQ(1, read(fd, &ch, 1)) << "the destructor must not close a detached descriptor";
    VFile other;
    other.Attach(fd);
    EXPECT_TRUE(other.IsOpen());
}

// Permission failures: as root every open succeeds, so this part runs again
// as the unprivileged user "nobody".
const char* kUnprivilegedEnv = "TW_VFILE_UNPRIVILEGED_PATH";

TEST(VFileUnprivileged, PermissionDeniedIsFinal)
{
    const char* target = getenv(kUnprivilegedEnv);
    if (!target) {
        if (getuid() != 0)
            TW_SKIP_WITHOUT_PEER("needs root to switch to an unprivileged user");
        if (!twtest::HaveProgram("setpriv"))
            TW_SKIP_WITHOUT_PEER("setpriv is missing");
        TempDir dir("vfile");
        chmod(dir.path().c_str(), 0755);
        std::string path = dir.Write("root-only", "secret", 0600);
        char self[PATH_MAX] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        twtest::ProcessResult result = twtest::RunProcess(
            {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", self,
             "--gtest_filter=VFileUnprivileged.*"},
            "", {{kUnprivilegedEnv, path}});
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        EXPECT_NE(std::string::npos, result.output.find("[  PASSED  ] 1 test"));
        return;
    }
    ASSERT_NE(0u, geteuid());
    for (unsigned disposition : {kOpenExisting, kCreateAlways, kOpenAlways, kTruncateExisting}) {
        VFile file;
        EXPECT_FALSE(file.Open(target, kAccessRead, disposition));
        EXPECT_EQ((uint32_t)EACCES, GetErrno());
    }
    std::string dir = std::string(target).substr(0, std::string(target).rfind('/'));
    VString path;
    VFile file;
    EXPECT_FALSE(file.CreateTempFile(dir.c_str(), "x", 0, path)) << "EACCES must end the search";
    EXPECT_EQ(EACCES, errno);
    EXPECT_FALSE(DeleteFile(target));
    EXPECT_EQ(EACCES, errno);
}

TEST(VFileDevices, CreateAlwaysWithASharingLockOpensACharacterDevice)
{
    // A device has no length to cut: opening it to write anew must not fail.
    VFile file;
    file.SetShareMode(kShareRead);
    ASSERT_TRUE(file.Open("/dev/null", kAccessWrite, kCreateAlways)) << GetErrno();
    int written = 0;
    EXPECT_TRUE(file.Write("x", 1, &written));
    EXPECT_EQ(1, written);
}

}  // namespace

// Names from the network open below their folder only: no way up, no link
// followed, and a new file never created through a link.
struct BeneathCase {
    const char* name;
    const char* relative;
    unsigned access;
    unsigned disposition;
    int error;  // 0: opens
};

void PrintTo(const BeneathCase& c, std::ostream* os) { *os << c.name; }

class OpenBeneath : public ::testing::TestWithParam<BeneathCase> {};

TEST_P(OpenBeneath, StaysInsideTheFolder)
{
    twtest::TempDir dir("beneath");
    twtest::TempDir outside("outside");
    mkdir(dir.File("in").c_str(), 0700);
    mkdir(dir.File("in/sub").c_str(), 0700);
    dir.Write("in/sub/file", "inside");
    dir.Write("in/file", "inside");
    outside.Write("secret", "outside");
    symlink(outside.File("secret").c_str(), dir.File("in/link").c_str());
    symlink(outside.path().c_str(), dir.File("in/linked").c_str());
    symlink(outside.File("planted").c_str(), dir.File("in/dangling").c_str());
    const BeneathCase& c = GetParam();
    VFile file;
    bool opened = file.OpenBeneath(dir.File("in").c_str(), c.relative, c.access, c.disposition);
    EXPECT_EQ(opened, c.error == 0);
    if (c.error)
        EXPECT_EQ(errno, c.error);
    else
        EXPECT_EQ(std::string(file.GetPath().GetString()), dir.File("in") + "/" + c.relative);
    EXPECT_NE(access(outside.File("planted").c_str(), F_OK), 0) << "nothing made outside";
    EXPECT_EQ(twtest::ReadFileContents(outside.File("secret")), "outside");
}

const BeneathCase kBeneathCases[] = {
    {"FileInTheFolder", "file", kAccessRead, kOpenExisting, 0},
    {"FileInASubfolder", "sub/file", kAccessRead, kOpenExisting, 0},
    {"NewFile", "sub/new", kAccessWrite, kCreateNew, 0},
    {"ExistingFileNotCreatedAgain", "file", kAccessWrite, kCreateNew, EEXIST},
    {"Missing", "none", kAccessRead, kOpenExisting, ENOENT},
    {"Empty", "", kAccessRead, kOpenExisting, EACCES},
    {"Absolute", "/etc/passwd", kAccessRead, kOpenExisting, EACCES},
    {"Parent", "../x", kAccessRead, kOpenExisting, EACCES},
    {"ParentOfASubfolder", "sub/../../x", kAccessRead, kOpenExisting, EACCES},
    {"LinkToAFile", "link", kAccessRead, kOpenExisting, EACCES},
    {"LinkToAFileTruncated", "link", kAccessWrite, kCreateAlways, EACCES},
    {"LinkedFolder", "linked/secret", kAccessRead, kOpenExisting, EACCES},
    {"NewFileThroughADanglingLink", "dangling", kAccessWrite, kCreateNew, EEXIST},
};

INSTANTIATE_TEST_SUITE_P(Names, OpenBeneath, ::testing::ValuesIn(kBeneathCases), twtest::NameOfCase());
