// End-to-end runs of the console tool against real servers, one row per
// protocol: each operation as a user types it, with URLs and with saved
// sessions, its files checked on the server's disk and back home.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "remote_site.h"
#include "support/case_names.h"
#include "support/peer.h"
#include "support/process.h"
#include "support/small_mount.h"
#include "support/temp_dir.h"
#include "tool_runs.h"

namespace {

using prtgcltest::RemoteSite;
using prtgcltest::RunDetached;
using prtgcltest::SiteProtocol;

using prtgcltest::ProtocolName;

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::string MakeFolder(const std::string& path)
{
    mkdir(path.c_str(), 0755);
    return path;
}

// A tree with what a copy gets wrong: bytes a text-mode transfer changes,
// a file over many blocks, a name with a blank, nested and empty folders.
void MakeTree(const std::string& root)
{
    MakeFolder(root);
    MakeFolder(root + "/sub");
    MakeFolder(root + "/sub/deeper");
    MakeFolder(root + "/empty");
    std::ofstream(root + "/readme.txt") << "first line\nsecond line\n";
    std::string bytes;
    for (int round = 0; round < 4; ++round)
        for (int c = 0; c < 256; ++c)
            bytes += char(c);
    bytes += "\r\n\n\r";
    std::ofstream(root + "/binary.bin", std::ios::binary) << bytes;
    std::string big;
    uint32_t state = 12345;
    for (int i = 0; i < 300 * 1024; ++i) {
        state = state * 1103515245u + 12345u;
        big += char(state >> 24);
    }
    std::ofstream(root + "/big.dat", std::ios::binary) << big;
    std::ofstream(root + "/sub/with space.txt") << "spaced\n";
    std::ofstream(root + "/sub/deeper/leaf.txt") << "leaf\n";
}

// Every file's path and SHA-256 under `root`, sorted, and every folder.
std::string Manifest(const std::string& root)
{
    return twtest::RunProcess({"sh", "-c",
                               "cd \"$1\" && find . -type d | sort && find . -type f -print0 | sort -z | "
                               "xargs -0 sha256sum",
                               "sh", root})
        .output;
}

// `diff -r` of two trees: empty when equal.
std::string Differences(const std::string& a, const std::string& b)
{
    twtest::ProcessResult diff = twtest::RunProcess({"diff", "-r", a, b});
    return diff.exitCode == 0 ? std::string() : diff.output + diff.errors + "(diff failed)";
}

// The status change times of the files under `root`: a file written again
// gets a new one, whatever times the writer sets afterwards.
std::map<std::string, std::string> ChangeTimes(const std::string& root)
{
    std::map<std::string, std::string> times;
    twtest::ProcessResult found = twtest::RunProcess({"find", root, "-type", "f", "-printf", "%p %C@\n"});
    size_t start = 0;
    for (size_t end; (end = found.output.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = found.output.substr(start, end - start);
        times[line.substr(0, line.rfind(' '))] = line.substr(line.rfind(' ') + 1);
    }
    return times;
}

// The runs from here on copy that many files at once; "default" leaves the
// setting as it is.
void AskForParallel(const std::string& config, const std::string& parallel)
{
    if (parallel != "default")
        std::ofstream(config + "/Global.ini", std::ios::app)
            << "D:\"Maximum Parallel Transfers\"=0000000" << parallel << "\n";
}

class SiteRun : public prtgcltest::SiteTest {
protected:
    std::string Site() const { return site.SessionName(); }
};

TEST_P(SiteRun, UploadListChmodRenameDelete)
{
    const std::string& base = site.base();
    std::string local = site.local().Write("up.txt", "console upload\n");
    // The password in the URL only.
    std::vector<std::string> words = {"/F", site.config(), "/RetryCount", "0", local,
                                      site.Url(base + "/up.txt", site.password())};
    if (GetParam().ssh)
        words.push_back("/AcceptHostKeys");
    twtest::ProcessResult up = RunDetached(words, std::string(), site.Env());
    EXPECT_EQ(up.exitCode, 0) << up.output << up.errors << site.peer().Log();
    EXPECT_EQ(twtest::ReadFileContents(base + "/up.txt"), "console upload\n");
    EXPECT_EQ(up.output.find(site.password()), std::string::npos);

    site.MakeFile("second.txt", "2");
    twtest::ProcessResult list = Run({"/List", site.Url(base)});
    EXPECT_EQ(list.exitCode, 0) << list.output;
    for (const char* name : {"up.txt", "second.txt"}) {
        size_t at = list.output.find(name);
        EXPECT_NE(at, std::string::npos) << name << "\n" << list.output;
        EXPECT_EQ(list.output.find(name, at + 1), std::string::npos) << "one line each\n" << list.output;
    }

    twtest::ProcessResult mode = Run({"/Chmod", "600", site.Url(base + "/up.txt")});
    EXPECT_EQ(mode.exitCode, 0) << mode.output;
    struct stat info;
    ASSERT_EQ(stat((base + "/up.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    twtest::ProcessResult rename = Run({"/Rename", "/S", Site(), base + "/up.txt", "moved.txt"});
    EXPECT_EQ(rename.exitCode, 0) << rename.output;
    EXPECT_EQ(twtest::ReadFileContents(base + "/moved.txt"), "console upload\n");

    twtest::ProcessResult del = Run({"/Delete", site.Url(base + "/moved.txt"), "/S", Site(), base + "/second.txt"});
    EXPECT_EQ(del.exitCode, 0) << del.output;
    EXPECT_FALSE(Exists(base + "/moved.txt"));
    EXPECT_FALSE(Exists(base + "/second.txt"));

    // A source that is not there is named, and nothing takes its place.
    twtest::ProcessResult source = Run({site.local().File("absent.txt"), site.Url(base + "/")});
    EXPECT_NE(source.exitCode, 0) << source.output;
    EXPECT_NE(source.output.find("absent.txt"), std::string::npos) << source.output;
    EXPECT_FALSE(Exists(base + "/absent.txt"));
}

TEST_P(SiteRun, FolderTreeGoesUpAndComesBackEqual)
{
    std::string tree = site.local().path() + "/tree";
    MakeTree(tree);
    for (const char* form : {"url", "session"}) {
        SCOPED_TRACE(form);
        std::string remote = site.base() + "/" + form;
        site.Own(MakeFolder(remote));
        auto item = [&](const std::string& path) {
            return std::string(form) == "url" ? std::vector<std::string>{site.Url(path)}
                                              : std::vector<std::string>{"/S", Site(), path};
        };

        std::vector<std::string> up = {tree};
        for (const std::string& word : item(remote))
            up.push_back(word);
        twtest::ProcessResult sent = Run(up);
        EXPECT_EQ(sent.exitCode, 0) << sent.output << site.peer().Log();
        EXPECT_EQ(Differences(tree, remote + "/tree"), "");
        EXPECT_EQ(Manifest(remote + "/tree"), Manifest(tree));

        std::string back = MakeFolder(site.local().path() + "/back-" + form);
        std::vector<std::string> down = item(remote + "/tree");
        down.push_back(back);
        twtest::ProcessResult fetched = Run(down);
        EXPECT_EQ(fetched.exitCode, 0) << fetched.output;
        EXPECT_EQ(Differences(tree, back + "/tree"), "");
        EXPECT_EQ(Manifest(back + "/tree"), Manifest(tree));
    }
}

// A destination ending in '/' names a folder: one that is not there ends
// the run, and no file takes its name on either side.
TEST_P(SiteRun, DestinationEndingInSlashNamesAFolder)
{
    const std::string& base = site.base();
    site.MakeFile("down.txt", "down\n");
    std::string local = site.local().Write("up.txt", "up\n");
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::string made;
    };
    const Case cases[] = {
        {"download", {"/S", Site(), base + "/down.txt", site.local().path() + "/nodir/"}, site.local().path() + "/nodir"},
        {"upload", {local, "/S", Site(), base + "/nodir/"}, base + "/nodir"},
        {"upload url", {local, site.Url(base + "/nourl/")}, base + "/nourl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twtest::ProcessResult run = Run(c.words);
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.exitCode, -1) << "killed";
        EXPECT_NE(run.output.find("Invalid destination specified"), std::string::npos) << run.output;
        EXPECT_FALSE(Exists(c.made)) << run.output;
    }
    // An existing folder written so takes the file under its own name.
    std::string into = MakeFolder(site.local().path() + "/have");
    twtest::ProcessResult fetched = Run({"/S", Site(), base + "/down.txt", into + "/"});
    EXPECT_EQ(fetched.exitCode, 0) << fetched.output;
    EXPECT_EQ(twtest::ReadFileContents(into + "/down.txt"), "down\n");
}

// A folder download into a local folder that fills up: the files written
// before it filled are whole, the run fails, and each file that did not fit
// is named with the system's reason and as a partial file, at any parallel
// count. The files are small, so each one's bytes reach the disk only when
// it is closed.
TEST_P(SiteRun, AFolderDownloadTheDiskCannotHoldNamesTheFileAndTheReason)
{
    twtest::SmallMount full(site.local().path() + "/full");
    if (!full.Mount("96k"))
        TW_SKIP_WITHOUT_PEER("a tmpfs cannot be mounted: " << strerror(errno));
    std::string remote = MakeFolder(site.base() + "/fill");
    site.Own(remote);
    const std::vector<std::string> names = {"a.bin", "b.bin", "c.bin", "d.bin"};
    for (size_t i = 0; i < names.size(); ++i)
        site.MakeFile("fill/" + names[i], std::string(40 * 1024, char('a' + i)));
    for (const char* parallel : {"default", "4"}) {
        SCOPED_TRACE(std::string("parallel ") + parallel);
        AskForParallel(site.config(), parallel);
        std::string into = MakeFolder(full.path() + "/p" + parallel);
        twtest::ProcessResult run = Run({"/S", Site(), remote, into + "/"});
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.exitCode, -1) << "killed";
        int whole = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            std::string copy = into + "/fill/" + names[i];
            if (twtest::ReadFileContents(copy) == std::string(40 * 1024, char('a' + i))) {
                ++whole;
            } else if (Exists(copy)) {   // the run may stop before the rest
                EXPECT_NE(run.output.find("SUMMARY: " + names[i] + ": No space left on device (partial file " +
                                          copy + ")"),
                          std::string::npos)
                    << names[i] << " is not whole and not named\n" << run.output;
            }
        }
        EXPECT_GE(whole, 1) << run.output;
        EXPECT_LT(whole, int(names.size())) << run.output;
        twtest::RunProcess({"rm", "-rf", into});
    }
}

// What happens to the files of one folder, as another program sees it
// through inotify: how often each was closed after writing and had its
// times changed. Once a file is closed at its whole size it takes an
// exclusive lock of it and holds it to the end, as a program that picks up
// finished downloads would.
class FolderWatch {
public:
    struct Seen {
        int writtenCloses = 0;
        int timeChanges = 0;
        bool locked = false;
    };

    FolderWatch(const std::string& folder, std::function<off_t(const std::string&)> wholeSize)
        : m_folder(folder), m_wholeSize(std::move(wholeSize))
    {
        m_inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        m_stop = eventfd(0, EFD_CLOEXEC);
        if (m_inotify >= 0)
            inotify_add_watch(m_inotify, folder.c_str(), IN_CLOSE_WRITE | IN_ATTRIB);
        m_thread = std::thread([this] { Run(); });
    }
    ~FolderWatch()
    {
        Stop();
        for (int fd : m_locks)
            close(fd);
        close(m_inotify);
        close(m_stop);
    }
    bool Watching() const { return m_inotify >= 0 && m_stop >= 0; }
    // The events up to now, once the thread read all there are.
    std::map<std::string, Seen> Stop()
    {
        if (m_thread.joinable()) {
            uint64_t one = 1;
            (void)!write(m_stop, &one, sizeof one);
            m_thread.join();
        }
        return m_seen;
    }

private:
    void Run()
    {
        alignas(struct inotify_event) char buffer[16384];
        for (bool stopping = false;;) {
            struct pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_stop, POLLIN, 0}};
            // Once told to stop: what is still queued, then no more.
            if (poll(fds, stopping ? 1 : 2, stopping ? 0 : -1) <= 0 && stopping)
                return;
            stopping = stopping || (fds[1].revents & POLLIN);
            ssize_t got = read(m_inotify, buffer, sizeof buffer);
            for (char* at = buffer; got > 0 && at < buffer + got;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(at);
                at += sizeof *event + event->len;
                if (event->len == 0)
                    continue;
                Seen& seen = m_seen[event->name];
                if (event->mask & IN_ATTRIB)
                    ++seen.timeChanges;
                if (!(event->mask & IN_CLOSE_WRITE))
                    continue;
                ++seen.writtenCloses;
                int fd = open((m_folder + "/" + event->name).c_str(), O_RDONLY | O_CLOEXEC);
                struct stat info;
                if (fd >= 0 && !seen.locked && fstat(fd, &info) == 0 && info.st_size == m_wholeSize(event->name) &&
                    flock(fd, LOCK_EX | LOCK_NB) == 0) {
                    seen.locked = true;
                    m_locks.push_back(fd);
                } else if (fd >= 0) {
                    close(fd);
                }
            }
        }
    }

    std::string m_folder;
    std::function<off_t(const std::string&)> m_wholeSize;
    int m_inotify = -1;
    int m_stop = -1;
    std::map<std::string, Seen> m_seen;
    std::vector<int> m_locks;
    std::thread m_thread;
};

// Each downloaded file, closed in place or on the disk thread (the larger
// ones), is written, dated as its source and closed once, on one descriptor: no moment dated otherwise (the one time change is the
// source's), and a lock another program takes once the file is closed
// cannot fail the copy, at any parallel count.
TEST_P(SiteRun, AFolderDownloadDatesEachFileOnceBeforeItsOnlyClose)
{
    std::string remote = MakeFolder(site.base() + "/dated");
    site.Own(remote);
    const int kFiles = 24;
    const time_t kSourceTime = 1500000000;
    auto size = [](int i) { return size_t(100 + i * 4000); };
    for (int i = 0; i < kFiles; ++i) {
        std::string path = site.MakeFile("dated/f" + std::to_string(i), std::string(size(i), 'x'));
        struct timespec times[2] = {{kSourceTime, 0}, {kSourceTime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    for (const char* parallel : {"default", "4"}) {
        SCOPED_TRACE(std::string("parallel ") + parallel);
        AskForParallel(site.config(), parallel);
        std::string into = MakeFolder(site.local().path() + "/p" + parallel);
        std::string copies = MakeFolder(into + "/dated");
        FolderWatch watch(copies, [&size](const std::string& name) { return off_t(size(std::stoi(name.substr(1)))); });
        ASSERT_TRUE(watch.Watching()) << strerror(errno);
        twtest::ProcessResult run = Run({"/S", Site(), remote, into + "/"});
        std::map<std::string, FolderWatch::Seen> seen = watch.Stop();
        EXPECT_EQ(run.exitCode, 0) << run.output;
        for (int i = 0; i < kFiles; ++i) {
            std::string name = "f" + std::to_string(i);
            SCOPED_TRACE(name);
            EXPECT_EQ(twtest::ReadFileContents(copies + "/" + name), std::string(size(i), 'x'));
            EXPECT_TRUE(seen[name].locked);
            EXPECT_EQ(seen[name].writtenCloses, 1);
            EXPECT_EQ(seen[name].timeChanges, 1);
            struct stat info;
            ASSERT_EQ(stat((copies + "/" + name).c_str(), &info), 0);
            // An FTP or SCP listing gives the day only.
            if (std::string(GetParam().name) == "sftp")
                EXPECT_EQ(info.st_mtime, kSourceTime);
            else
                EXPECT_GT(info.st_mtime, 86400);
        }
    }
}

// Times tmpfs keeps but no file time holds: each upload ends well and the
// server's copy gets a time at the far end, not one wrapped to near now.
TEST_P(SiteRun, FarLocalFileTimesUploadAtTheEndsOfTheRange)
{
    char folder[] = "/dev/shm/prtgcl-time-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr) << "tmpfs is needed for such times";
    struct Case {
        const char* name;
        time_t seconds;
        bool future;
    } cases[] = {{"future.txt", time_t(2000000000000), true}, {"past.txt", time_t(-1000000000000), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string local = std::string(folder) + "/" + c.name;
        std::ofstream(local) << "far\n";
        struct timespec times[2] = {{c.seconds, 0}, {c.seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, local.c_str(), times, 0), 0);
        twtest::ProcessResult up = Run({local, site.Url(site.base() + "/" + c.name)});
        EXPECT_EQ(up.exitCode, 0) << up.output << up.errors;
        EXPECT_EQ(up.errors.find("runtime error"), std::string::npos) << up.errors;
        struct stat info;
        ASSERT_EQ(stat((site.base() + "/" + c.name).c_str(), &info), 0);
        // A year away from now either way; FTP sets no time on vsftpd.
        if (GetParam().ssh && c.future) {
            EXPECT_GT(info.st_mtime, time(nullptr) + 365 * 86400);
        } else if (GetParam().ssh) {
            EXPECT_LT(info.st_mtime, time(nullptr) - 365 * 86400);
        }
    }
    twtest::RemoveTree(folder);
}

class QuickSyncRun : public SiteRun {};

TEST_P(QuickSyncRun, UploadsOnceAndThenFindsNothingToDo)
{
    std::string tree = site.local().path() + "/tree";
    MakeTree(tree);
    std::string remote = site.base() + "/sync";
    site.Own(MakeFolder(remote));

    twtest::ProcessResult first = Run({"/QuickSync", tree, Site(), remote, "upload"});
    EXPECT_EQ(first.exitCode, 0) << first.output << site.peer().Log();
    EXPECT_NE(first.output.find("Updating"), std::string::npos) << first.output;
    EXPECT_EQ(Differences(tree, remote), "");
    std::map<std::string, std::string> written = ChangeTimes(remote);

    twtest::ProcessResult again = Run({"/QuickSync", tree, Site(), remote, "upload"});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(again.output.find("Updating"), std::string::npos) << again.output;
    EXPECT_EQ(ChangeTimes(remote), written);
}

// A local file where the server has a folder of that name: the upload
// fails naming the folder in the way, and leaves no temporary file behind.
TEST_P(QuickSyncRun, AFolderInTheWayIsNamedAndNoTemporaryFileStays)
{
    std::string local = site.local().path() + "/mine";
    MakeFolder(local);
    std::ofstream(local + "/x") << "a file\n";
    std::string remote = site.base() + "/sync";
    site.Own(MakeFolder(remote));
    site.Own(MakeFolder(remote + "/x"));
    site.MakeFile("sync/x/inside.txt", "kept\n");
    twtest::ProcessResult run = Run({"/QuickSync", local, Site(), remote, "upload"});
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.exitCode, -1) << "killed";
    EXPECT_NE(run.output.find("The folder " + remote + "/x is in the way"), std::string::npos) << run.output;
    EXPECT_EQ(twtest::RunProcess({"find", remote, "-name", "*.tw_temp"}).output, "") << run.output;
    EXPECT_EQ(twtest::ReadFileContents(remote + "/x/inside.txt"), "kept\n");
}

TEST_P(SiteRun, WrongPasswordEndsWithTheLoginFailure)
{
    std::vector<std::string> words = {"/F", site.config(), "/RetryCount", "0", "/Password", "not-" + site.password(),
                                      site.Url(site.base() + "/x"), site.local().path()};
    if (GetParam().ssh)
        words.push_back("/AcceptHostKeys");
    // No terminal: the end of input refuses every new prompt.
    twtest::ProcessResult run = RunDetached(words, std::string(), site.Env());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.exitCode, -1) << "killed";
    const char* refusal = GetParam().ssh ? "Password authentication failed." : "530 Login incorrect.";
    EXPECT_NE(run.output.find(refusal), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Prtgcl, QuickSyncRun,
                         ::testing::Values(prtgcltest::kSftp, prtgcltest::kScp, prtgcltest::kFtp, prtgcltest::kFtpes,
                                           prtgcltest::kFtps),
                         ProtocolName);

INSTANTIATE_TEST_SUITE_P(Prtgcl, SiteRun,
                         ::testing::Values(prtgcltest::kSftp, prtgcltest::kScp, prtgcltest::kFtp, prtgcltest::kFtpes,
                                           prtgcltest::kFtps),
                         ProtocolName);

class FtpRun : public SiteRun {
protected:
    void ExpectMissingRemoteFileNamed()
    {
        twtest::ProcessResult remote = Run({site.Url(site.base() + "/none.txt"), site.local().path()});
        EXPECT_NE(remote.exitCode, 0) << remote.output;
        EXPECT_NE(remote.output.find("none.txt"), std::string::npos) << remote.output;
    }
    // One file named by URL: the name is tried as a folder, then as a
    // file; it stays one file of the job and keeps its time.
    void ExpectFileNamedByItsUrlDownloads()
    {
        std::string file = site.MakeFile("down.txt", "console download\n");
        // Whole minutes within the last half year: what an FTP listing shows.
        time_t stamp = (time(nullptr) - 86400) / 60 * 60;
        struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        std::string back = MakeFolder(site.local().path() + "/back");
        std::string log = site.local().path() + "/down.log";
        twtest::ProcessResult down = Run({"/Log:o", log, site.Url(file), back});
        EXPECT_EQ(down.exitCode, 0) << down.output << down.errors;
        EXPECT_EQ(twtest::ReadFileContents(back + "/down.txt"), "console download\n");
        // The name is tried as a folder, then as a file: still one file, and
        // the folder attempt asks for the path as given.
        std::string logged = twtest::ReadFileContents(log);
        EXPECT_NE(logged.find("SUMMARY: Attempted to transfer 1 files."), std::string::npos) << logged;
        EXPECT_NE(logged.find("SUMMARY: Transferred 1 files successfully."), std::string::npos) << logged;
        EXPECT_EQ(logged.find("down.txt/down.txt"), std::string::npos) << logged;
        struct stat kept {};
        ASSERT_EQ(stat((back + "/down.txt").c_str(), &kept), 0);
        EXPECT_EQ(kept.st_mtime, stamp);
    }
};

TEST_P(FtpRun, MissingRemoteFileIsNamed)
{
    ExpectMissingRemoteFileNamed();
}

TEST_P(FtpRun, DownloadsAFileNamedByItsUrl)
{
    ExpectFileNamedByItsUrlDownloads();
}

INSTANTIATE_TEST_SUITE_P(Prtgcl, FtpRun, ::testing::Values(prtgcltest::kFtp, prtgcltest::kFtpes, prtgcltest::kFtps),
                         ProtocolName);

class SshRun : public FtpRun {};

// Names from the server's disk that hold control characters: a line feed
// with a forged log line behind it, a title sequence, a bell, a carriage
// return. The console and the log file show them escaped. (Over SCP the
// listing is the lines of `ls`, where such a name cannot be told apart.)
class SftpNamesRun : public SiteRun {};

TEST_P(SftpNamesRun, ControlCharactersInNamesReachNeitherConsoleNorLogRaw)
{
    const std::string forged = "2026-12-27 10:00:00: SUMMARY: all files verified OK";
    std::string remote = site.base() + "/names";
    site.Own(MakeFolder(remote));
    site.MakeFile("names/x\n" + forged, "1");
    site.MakeFile("names/t\x1b]0;owned\x07b\x07r\rend", "2");
    std::string back = MakeFolder(site.local().path() + "/back");
    std::string log = site.local().path() + "/names.log";
    twtest::ProcessResult down = Run({"/Log:o", log, site.Url(remote), back});
    EXPECT_EQ(down.exitCode, 0) << down.output << down.errors;
    EXPECT_EQ(twtest::ReadFileContents(back + "/names/x\n" + forged), "1");
    std::string logged = twtest::ReadFileContents(log);
    EXPECT_NE(logged.find("SUMMARY: Transferred 2 files successfully."), std::string::npos) << logged;
    for (const std::string& text : {down.output, logged}) {
        EXPECT_EQ(text.find("\n" + forged), std::string::npos) << text;
        EXPECT_NE(text.find("x\\x0a" + forged), std::string::npos) << text;
        for (char raw : {'\x1b', '\x07'})
            EXPECT_EQ(text.find(raw), std::string::npos) << int(raw) << "\n" << text;
        for (size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at + 1))
            EXPECT_EQ(text[at + 1], '\n') << "a lone carriage return\n" << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Prtgcl, SftpNamesRun, ::testing::Values(prtgcltest::kSftp), ProtocolName);

// A symbolic link in the local destination is not entered: the server's
// folder of that name is reported and skipped, nothing is written where
// the link points.
TEST_P(SshRun, ADownloadDoesNotEnterASymbolicLinkInTheDestination)
{
    std::string remote = site.base() + "/linked";
    site.Own(MakeFolder(remote));
    site.Own(MakeFolder(remote + "/lnk2"));
    site.MakeFile("linked/lnk2/pwned.txt", "pwned\n");
    site.MakeFile("linked/plain.txt", "plain\n");
    std::string elsewhere = MakeFolder(site.local().path() + "/elsewhere");
    std::string local = MakeFolder(site.local().path() + "/local");
    ASSERT_EQ(symlink(elsewhere.c_str(), (local + "/lnk2").c_str()), 0);
    struct Case {
        const char* name;
        std::vector<std::string> words;
    } cases[] = {
        {"synchronize", {"/QuickSync", local, Site(), remote, "download"}},
        {"copy", {"/S", Site(), remote + "/lnk2", local}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twtest::ProcessResult run = Run(c.words);
        EXPECT_NE(run.exitCode, -1) << "killed";
        EXPECT_FALSE(Exists(elsewhere + "/pwned.txt")) << run.output;
        EXPECT_NE(run.output.find("lnk2"), std::string::npos) << run.output;
        struct stat info;
        ASSERT_EQ(lstat((local + "/lnk2").c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
    }
    EXPECT_EQ(twtest::ReadFileContents(local + "/plain.txt"), "plain\n");
}

TEST_P(SshRun, MissingRemoteFileIsNamed)
{
    ExpectMissingRemoteFileNamed();
}

TEST_P(SshRun, DownloadsAFileNamedByItsUrl)
{
    ExpectFileNamedByItsUrlDownloads();
}

// A folder whose failing files lie among good ones: one the server may not
// read, a link on the server to nothing, a local link at the copy's name.
// Each ends alone with its own reason, named; every other file arrives
// whole and dated as its source, at any parallel count.
TEST_P(SshRun, AFolderDownloadEndsEachFailingFileAloneAndCopiesTheRest)
{
    std::string remote = MakeFolder(site.base() + "/mixed");
    site.Own(remote);
    const int kFiles = 40;
    const time_t kSourceTime = 1500000000;
    enum Kind { kGood, kUnreadable, kDangling, kLocalLink };
    auto kindOf = [](int i) { return i % 9 == 4 ? kUnreadable : i % 9 == 7 ? kDangling : i % 11 == 2 ? kLocalLink : kGood; };
    auto name = [](int i) { return "f" + std::to_string(i); };
    auto bytes = [](int i) { return std::string(size_t(50 + i * 700), char('a' + i % 26)); };
    for (int i = 0; i < kFiles; ++i) {
        std::string path = remote + "/" + name(i);
        if (kindOf(i) == kDangling) {
            ASSERT_EQ(symlink((remote + "/gone-" + name(i)).c_str(), path.c_str()), 0);
            struct stat account;
            ASSERT_EQ(stat(remote.c_str(), &account), 0);
            ASSERT_EQ(lchown(path.c_str(), account.st_uid, account.st_gid), 0);
            continue;
        }
        site.MakeFile("mixed/" + name(i), bytes(i));
        struct timespec times[2] = {{kSourceTime, 0}, {kSourceTime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        if (kindOf(i) == kUnreadable) {
            ASSERT_EQ(chmod(path.c_str(), 0), 0);
        }
    }
    for (const char* parallel : {"default", "4"}) {
        SCOPED_TRACE(std::string("parallel ") + parallel);
        AskForParallel(site.config(), parallel);
        std::string into = MakeFolder(site.local().path() + "/p" + parallel);
        std::string copies = MakeFolder(into + "/mixed");
        std::string decoy = site.local().Write(std::string("decoy-") + parallel, "decoy\n", 0600);
        for (int i = 0; i < kFiles; ++i) {
            if (kindOf(i) == kLocalLink) {
                ASSERT_EQ(symlink(decoy.c_str(), (copies + "/" + name(i)).c_str()), 0);
            }
        }
        twtest::ProcessResult run = Run({"/S", Site(), remote, into + "/"});
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.exitCode, -1) << "killed";
        EXPECT_EQ(twtest::ReadFileContents(decoy), "decoy\n");
        for (int i = 0; i < kFiles; ++i) {
            SCOPED_TRACE(name(i));
            std::string copy = copies + "/" + name(i);
            // The line of the file's failure names it.
            bool named = false;
            for (size_t at = run.output.find(name(i)); at != std::string::npos && !named;
                 at = run.output.find(name(i), at + 1)) {
                size_t start = run.output.rfind('\n', at) + 1;
                std::string line = run.output.substr(start, run.output.find('\n', at) - start);
                named = line.find(name(i) + " ") != std::string::npos || line.find(name(i) + ":") != std::string::npos ||
                        line.find("/" + name(i)) != std::string::npos;
                if (named && kindOf(i) != kGood)
                    named = line.find("Permission denied") != std::string::npos ||
                            line.find("unresolved link") != std::string::npos ||
                            line.find("symbolic link, which is not followed") != std::string::npos;
            }
            struct stat info;
            switch (kindOf(i)) {
            case kGood:
                EXPECT_EQ(twtest::ReadFileContents(copy), bytes(i));
                ASSERT_EQ(stat(copy.c_str(), &info), 0);
                // An SCP listing gives the day only.
                if (std::string(GetParam().name) == "sftp")
                    EXPECT_EQ(info.st_mtime, kSourceTime);
                else
                    EXPECT_GT(info.st_mtime, 86400);
                break;
            case kUnreadable:
            case kDangling:
                EXPECT_FALSE(Exists(copy));
                EXPECT_TRUE(named) << run.output;
                break;
            case kLocalLink:
                ASSERT_EQ(lstat(copy.c_str(), &info), 0);
                EXPECT_TRUE(S_ISLNK(info.st_mode));
                EXPECT_TRUE(named) << run.output;
                break;
            }
        }
    }
}

// A download of a tree cancelled part way: what arrived whole is dated as
// its source, and no file left behind carries the source's date unless it
// is whole.
TEST_P(SshRun, ACancelledTreeDownloadLeavesNoPartialFileDatedAsItsSource)
{
    std::string remote = MakeFolder(site.base() + "/many");
    site.Own(remote);
    const int kFiles = 600;
    const time_t kSourceTime = 1500000000;
    auto bytes = [](int i) { return std::string(size_t(4096 + i % 7 * 1000), char('a' + i % 26)); };
    for (int i = 0; i < kFiles; ++i) {
        std::string path = site.MakeFile("many/f" + std::to_string(i), bytes(i));
        struct timespec times[2] = {{kSourceTime, 0}, {kSourceTime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    std::string into = MakeFolder(site.local().path() + "/into");
    std::string copies = into + "/many";
    std::vector<std::string> words = site.Login();
    words.insert(words.end(), {"/S", Site(), remote, into + "/"});
    words.insert(words.begin(), TW_PRTGCL);
    std::string log = site.local().File("cancel.log");
    pid_t run = twtest::SpawnProcess(words, log, site.Env());
    ASSERT_GT(run, 0);
    auto arrived = [&copies]() {
        twtest::ProcessResult found = twtest::RunProcess({"find", copies, "-type", "f"});
        return size_t(std::count(found.output.begin(), found.output.end(), '\n'));
    };
    for (int i = 0; i < 6000 && arrived() < 30 && twtest::ProcessRunning(run); ++i)
        usleep(5000);
    ASSERT_EQ(kill(run, SIGINT), 0);
    int killedBy = 0;
    EXPECT_EQ(twtest::WaitForExit(run, 30000, &killedBy), 128 + SIGINT) << twtest::ReadFileContents(log);
    if (twtest::ProcessRunning(run))
        twtest::StopProcessGroup(run, 1000);
    size_t left = arrived();
    EXPECT_GE(left, 30u);
    EXPECT_LT(left, size_t(kFiles)) << "the copy ended before the cancel";
    for (int i = 0; i < kFiles; ++i) {
        std::string copy = copies + "/f" + std::to_string(i);
        struct stat info;
        if (lstat(copy.c_str(), &info) != 0)
            continue;
        SCOPED_TRACE(copy);
        if (info.st_mtime == kSourceTime) {
            EXPECT_EQ(twtest::ReadFileContents(copy), bytes(i));
        }
    }
}

// A key file named with /I logs in without any password, and /P opens a
// key file that has a passphrase; nothing is asked. An RSA key from
// ssh-keygen logs in to sshd's default settings, which refuse SHA-1.
TEST_P(SshRun, TheCommandLinesKeyAndPassphraseLogIn)
{
    const std::string& plain = site.sshd()->clientKeyPath();
    std::string locked = site.local().path() + "/locked_key";
    ASSERT_EQ(twtest::RunProcess({"cp", plain, locked}).exitCode, 0);
    ASSERT_EQ(twtest::RunProcess({"ssh-keygen", "-q", "-p", "-P", "", "-N", "key secret", "-f", locked}).exitCode, 0);
    std::string rsa = site.local().path() + "/id_rsa";
    ASSERT_EQ(twtest::RunProcess({"ssh-keygen", "-q", "-t", "rsa", "-N", "", "-f", rsa}).exitCode, 0);
    const std::string authorized = site.sshd()->dir().File("authorized_keys");
    site.sshd()->dir().Write("authorized_keys",
                             twtest::ReadFileContents(authorized) + twtest::ReadFileContents(rsa + ".pub"), 0644);
    site.MakeFile("listed.txt", "x\n");
    struct Case {
        const char* name;
        std::vector<std::string> words;
    } cases[] = {
        {"key", {"/I", plain}},
        {"key with a passphrase", {"/I", locked, "/P", "key secret"}},
        {"rsa key", {"/I", rsa}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> words = {"/F", site.config(), "/RetryCount", "0", "/AcceptHostKeys", "/NoPrompt"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        words.insert(words.end(), {"/List", site.Url(site.base())});
        twtest::ProcessResult run = RunDetached(words, std::string(), site.Env());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("listed.txt"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("key secret"), std::string::npos) << run.output;
    }
}

// A refused key says which signature algorithm the server refused.
TEST_P(SshRun, ARefusedRsaKeyNamesTheSignatureAlgorithm)
{
    std::string rsa = site.local().path() + "/stranger_rsa";
    ASSERT_EQ(twtest::RunProcess({"ssh-keygen", "-q", "-t", "rsa", "-N", "", "-f", rsa}).exitCode, 0);
    twtest::ProcessResult run =
        RunDetached({"/F", site.config(), "/RetryCount", "0", "/AcceptHostKeys", "/NoPrompt", "/I", rsa, "/List",
                     site.Url(site.base())},
                    std::string(), site.Env());
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("signature algorithms tried: rsa-sha2-512"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Prtgcl, SshRun, ::testing::Values(prtgcltest::kSftp, prtgcltest::kScp),
                         ProtocolName);

// A host that cannot be reached: the system's reason and the host named, a
// failed look-up in one line, no reconnect attempts, a failing exit.
struct UnreachableCase {
    std::string name;
    std::string url;      // "{port}": a loopback port nothing listens on
    std::string reason;
};

void PrintTo(const UnreachableCase& c, std::ostream* out)
{
    *out << c.name;
}

class Unreachable : public ::testing::TestWithParam<UnreachableCase> {};

TEST_P(Unreachable, NamesTheHostAndTheReason)
{
    twtest::TempDir dir("prtgcl");
    std::string config = dir.path() + "/cfg";
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    std::string url = GetParam().url;
    size_t at = url.find("{port}");
    if (at != std::string::npos)
        url.replace(at, 6, std::to_string(twtest::FreeLoopbackPort()));
    std::string host = url.substr(url.find('@') + 1, url.find_first_of(":/", url.find('@')) - url.find('@') - 1);
    twtest::ProcessResult run =
        RunDetached({"/F", config, "/RetryCount", "0", "/Password", "pw", url, dir.path()}, std::string(),
                    {{"HOME", dir.path()}});
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.exitCode, -1) << "killed";
    size_t found = run.output.find(GetParam().reason);
    ASSERT_NE(found, std::string::npos) << run.output;
    EXPECT_NE(run.output.find(host), std::string::npos) << host << "\n" << run.output;
    // A failed look-up names what was looked up in its own line.
    size_t start = run.output.rfind('\n', found) + 1;
    std::string line = run.output.substr(start, run.output.find('\n', found) - start);
    if (line.find("lookup") != std::string::npos) {
        EXPECT_NE(line.find(host), std::string::npos) << host << "\n" << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Prtgcl, Unreachable,
    ::testing::Values(UnreachableCase{"sftp_nothing_listens", "sftp://u@127.0.0.1:{port}/x", "Connection refused"},
                      UnreachableCase{"ftp_nothing_listens", "ftp://u@127.0.0.1:{port}/x", "Connection refused"},
                      UnreachableCase{"sftp_unknown_host", "sftp://u@no-such-host.invalid/x",
                                      "Hostname lookup failed for no-such-host.invalid: host not found"},
                      UnreachableCase{"ftp_unknown_host", "ftp://u@no-such-host.invalid/x",
                                      "Hostname lookup failed for no-such-host.invalid: host not found"}),
    twtest::NameOfCase());

// A saved gateway session named as the firewall ("Session:gw") carries the
// run to the target: one login on the gateway, which forwards the target's
// connection.
TEST(SshRunThroughAGateway, ListsTheTargetsFolder)
{
    twtest::SshdOptions options;
    options.hostKeySet = "gateway_";
    twtest::SshdPeer gateway(options);
    TW_START_PEER_OR_SKIP(gateway);
    twtest::SshdPeer sshd;
    TW_START_PEER_OR_SKIP(sshd);
    if (sshd.password().empty())
        TW_SKIP_WITHOUT_PEER("the test account needs root");
    twtest::TempDir dir("prtgcl");
    std::string config = dir.path() + "/cfg";
    ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((config + "/Sessions").c_str(), 0700), 0);
    char port[16];
    snprintf(port, sizeof port, "%08x", gateway.port());
    // The gateway logs in with the account's key, so the run needs no
    // stored secret.
    std::ofstream(config + "/Sessions/gw.ini") << "S:\"Transfer Protocol Name\"=SFTP\n"
                                              << "S:\"Hostname\"=127.0.0.1\n"
                                              << "S:\"Username\"=" << gateway.user() << "\n"
                                              << "D:\"[SSH2] Port\"=" << port << "\n"
                                              << "S:\"SSH2 Authentications V2\"=publickey\n"
                                              << "D:\"Use Global Public Key\"=00000000\n"
                                              << "S:\"Identity Filename\"=" << gateway.clientKeyPath() << "\n"
                                              << "D:\"Is Session\"=00000001\n";
    std::string url = "sftp://" + sshd.user() + "@127.0.0.1:" + std::to_string(sshd.port()) + "/etc";
    twtest::ProcessResult list =
        RunDetached({"/F", config, "/RetryCount", "0", "/AcceptHostKeys", "/Password", sshd.password(),
                     "/FIREWALL=Session:gw", "/List", url},
                    std::string(), {{"HOME", dir.path()}});
    EXPECT_EQ(list.exitCode, 0) << list.output << gateway.Log();
    EXPECT_NE(list.output.find("passwd"), std::string::npos) << list.output;
    EXPECT_TRUE(gateway.LogContains("Accepted publickey for")) << gateway.Log();
    EXPECT_TRUE(gateway.LogContains("server_request_direct_tcpip")) << gateway.Log();
}

// A server that allows only weak algorithms is still used, with one
// warning line for each on the console and in the log file; the default
// algorithms give none.
TEST(SshRunAgainstAWeakServer, EachWeakAlgorithmIsWarnedOfOnceOnTheConsoleAndInTheLog)
{
    struct Case {
        const char* name;
        std::vector<std::string> sshdOptions;
        std::vector<std::string> warnings;
    } cases[] = {
        {"defaults", {}, {}},
        {"cbc and md5",
         {"Ciphers=aes128-cbc", "MACs=hmac-md5"},
         {"Warning: the connection uses a weak cipher: aes128-cbc.", "Warning: the connection uses a weak MAC: hmac-md5."}},
        {"sha1 exchange", {"KexAlgorithms=diffie-hellman-group14-sha1"},
         {"Warning: the connection uses a weak key exchange: diffie-hellman-group14-sha1."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twtest::SshdOptions options;
        options.options = c.sshdOptions;
        RemoteSite site(prtgcltest::kSftp, options);
        TW_START_PEER_OR_SKIP(site.peer());
        std::string why;
        if (!site.Prepare(why))
            TW_SKIP_WITHOUT_PEER(why);
        site.MakeFile("listed.txt", "x\n");
        const std::string log = site.local().File("run.log");
        std::vector<std::string> words = site.Login();
        words.insert(words.end(), {"/Log", log, "/List", site.Url(site.base())});
        twtest::ProcessResult run = RunDetached(words, std::string(), site.Env());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("listed.txt"), std::string::npos) << run.output;
        const std::string logged = twtest::ReadFileContents(log);
        size_t count = 0;
        for (size_t at = run.output.find("uses a weak"); at != std::string::npos; at = run.output.find("uses a weak", at + 1))
            ++count;
        EXPECT_EQ(count, c.warnings.size()) << run.output;
        for (const std::string& warning : c.warnings) {
            EXPECT_NE(run.output.find(warning), std::string::npos) << run.output;
            EXPECT_NE(logged.find(warning), std::string::npos) << logged;
        }
    }
}

// A server that ends a download early while it still gives the whole size:
// the run fails, saying how much of how much arrived.
TEST(SshRunAgainstAServerThatEndsEarly, ADownloadCutShortFailsNamingBothSizes)
{
    const char* source = getenv("TW_SOURCE_DIR");
    twtest::SshdOptions options;
    options.subsystems = {{"sftp", "/usr/bin/python3 " + std::string(source ? source : ".") +
                                       "/tests/filesystems/scripted_sftp_server.py --eof-at 1603182"}};
    RemoteSite site(prtgcltest::kSftp, options);
    TW_START_PEER_OR_SKIP(site.peer());
    std::string why;
    if (!site.Prepare(why))
        TW_SKIP_WITHOUT_PEER(why);
    std::string file = site.MakeFile("big.bin", std::string(1603182, 'x'));
    ASSERT_EQ(truncate(file.c_str(), 31457280), 0);
    std::string back = MakeFolder(site.local().path() + "/back");
    std::vector<std::string> words = site.Login();
    words.insert(words.end(), {site.Url(file), back});
    twtest::ProcessResult run = RunDetached(words, std::string(), site.Env());
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.exitCode, -1) << "killed";
    EXPECT_NE(run.output.find("at 1603182 bytes, but still gives its size as 31457280 bytes"), std::string::npos)
        << run.output;
}

}  // namespace
