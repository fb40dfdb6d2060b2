#include "support/temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace twtest {

TempDir::TempDir(const std::string& tag) {
    const char* base = getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/" + tag + ".XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        // The reason matters: a full disk fails whole sets of tests at once.
        int error = errno;
        throw std::runtime_error("mkdtemp failed for " + templ + ": " + strerror(error));
    }
    path_ = buf.data();
}

namespace {

std::vector<TempDir*>& ProgramDirs() {
    static auto* dirs = new std::vector<TempDir*>;
    return *dirs;
}

pid_t g_programDirsOwner = 0;

void RemoveProgramDirs() {
    if (getpid() != g_programDirsOwner) return;
    for (TempDir* dir : ProgramDirs()) delete dir;
    ProgramDirs().clear();
}

}  // namespace

TempDir& ProgramTempDir(const std::string& tag) {
    if (g_programDirsOwner == 0) {
        g_programDirsOwner = getpid();
        std::atexit(RemoveProgramDirs);
    }
    ProgramDirs().push_back(new TempDir(tag));
    return *ProgramDirs().back();
}

TempDir::~TempDir() {
    if (!path_.empty() && !getenv("TW_KEEP_TEMP")) RemoveTree(path_);
}

std::string TempDir::Write(const std::string& name, const std::string& contents, int mode) const {
    std::string file = File(name);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) throw std::runtime_error("cannot create " + file);
    size_t done = 0;
    while (done < contents.size()) {
        ssize_t w = write(fd, contents.data() + done, contents.size() - done);
        if (w <= 0) { close(fd); throw std::runtime_error("cannot write " + file); }
        done += static_cast<size_t>(w);
    }
    fchmod(fd, static_cast<mode_t>(mode));
    close(fd);
    return file;
}

std::string ReadFileContents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

static std::string FuzzRegressionFolder(const std::string& target) {
    const char* source = getenv("TW_SOURCE_DIR");
    return std::string(source ? source : ".") + "/fuzz/regressions/" + target;
}

std::vector<std::string> FuzzRegressionNames(const std::string& target) {
    std::vector<std::string> names;
    if (DIR* d = opendir(FuzzRegressionFolder(target).c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string FuzzRegressionInput(const std::string& target, const std::string& name) {
    std::string path = FuzzRegressionFolder(target) + "/" + name;
    std::string contents = ReadFileContents(path);
    EXPECT_FALSE(contents.empty()) << "missing regression input " << path;
    return contents;
}

void RemoveTree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        chmod(path.c_str(), 0700);
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n == "." || n == "..") continue;
                RemoveTree(path + "/" + n);
            }
            closedir(d);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

void RemoveStaleRunFolders(const std::string& parent, const std::string& prefix) {
    std::vector<std::string> stale;
    if (DIR* d = opendir(parent.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.compare(0, prefix.size(), prefix) != 0) continue;
            const char* digits = n.c_str() + prefix.size();
            char* end = nullptr;
            long pid = strtol(digits, &end, 10);
            if (pid <= 0 || end == digits || *end != '-') continue;
            if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
            stale.push_back(parent + "/" + n);
        }
        closedir(d);
    }
    for (const std::string& path : stale) RemoveTree(path);
}

std::string OwnTraceFile() {
    const std::string prefix = "/tmp/TarnwickTrace";
    std::string found;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            char target[4096];
            ssize_t n = readlinkat(dirfd(d), e->d_name, target, sizeof target - 1);
            if (n <= 0) continue;
            std::string path(target, size_t(n));
            // A removed file reads as "<path> (deleted)"; its name may be another's by now.
            if (path.compare(0, prefix.size(), prefix) == 0 && path.find(' ') == std::string::npos) found = path;
        }
        closedir(d);
    }
    return found;
}

}  // namespace twtest
