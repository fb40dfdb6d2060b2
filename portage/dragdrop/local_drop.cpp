/*
 * Copies or moves dropped local paths into a folder, one after another. DropLocalPaths resolves
 * the target, asks before using a name that exists, and tries a rename for a move; otherwise
 * CopyEntry copies by file type, recursing through CopyTree, and RemoveTree then deletes a moved
 * source. Failures travel up as false with a text in `error`, and the first one ends the drop
 * without undoing paths already handled. Symbolic links met as entries are handled as links and
 * not followed.
 */
#include "portage/dragdrop/local_drop.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

std::string SystemError(int error)
{
    return std::string(strerror(error)) + "\n";
}

// Returns false so that a caller can set the text and leave in one statement. `error` must be an
// errno value captured before another call changes it.
bool Fail(std::string& out, int error)
{
    out = SystemError(error);
    return false;
}

// An empty string means failure, with errno set by realpath.
std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The mask 07777 keeps the set-id and sticky bits with the permissions. The owner is not carried
// over.
bool KeepModeAndTimes(int fd, const struct stat& from)
{
    struct timespec times[2] = {from.st_atim, from.st_mtim};
    return fchmod(fd, from.st_mode & 07777) == 0 && futimens(fd, times) == 0;
}

bool KeepModeAndTimes(const char* path, const struct stat& from)
{
    struct timespec times[2] = {from.st_atim, from.st_mtim};
    return chmod(path, from.st_mode & 07777) == 0 && utimensat(AT_FDCWD, path, times, 0) == 0;
}

bool CopyFileContents(const std::string& source, const std::string& target, const struct stat& st, std::string& error)
{
    // O_NOFOLLOW makes the open fail if the source has become a symbolic link since CopyEntry
    // looked at it.
    int in = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return Fail(error, errno);
    // A new file starts with mode 0600, so others cannot read it while it is incomplete; the
    // source's mode follows after the last write. A link at the target makes the open fail instead
    // of being written through.
    int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        // close() may change errno, so the cause is saved first.
        int e = errno;
        close(in);
        return Fail(error, e);
    }
    char buffer[65536];
    bool ok = true;
    int e = 0;
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            e = errno;
            break;
        }
        // write() may take fewer bytes than offered, so the rest is offered again: 65536 read and
        // 40000 written leaves 25536 for the next round.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                ok = false;
                e = errno;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    // Has to follow the last write, because writing would set the modification time anew.
    if (ok && !KeepModeAndTimes(out, st)) {
        ok = false;
        e = errno;
    }
    close(in);
    // close() can report a delayed write error, so its result counts too. An earlier error is kept
    // in preference.
    if (close(out) != 0 && ok) {
        ok = false;
        e = errno;
    }
    return ok || Fail(error, e);
}

// Declared ahead because CopyEntry and CopyTree call each other.
bool CopyTree(const std::string& source, const std::string& target, std::string& error);

bool CopyEntry(const std::string& source, const std::string& target, std::string& error)
{
    struct stat st;
    if (lstat(source.c_str(), &st) != 0)
        return Fail(error, errno);
    if (S_ISLNK(st.st_mode)) {
        char link[PATH_MAX];
        // readlink adds no terminator, so one byte is held back for it.
        ssize_t n = readlink(source.c_str(), link, sizeof link - 1);
        if (n < 0)
            return Fail(error, errno);
        link[n] = '\0';
        // symlink() does not replace an existing entry. The result is ignored because the target
        // is often absent, and a real obstacle makes symlink() fail.
        unlink(target.c_str());
        return symlink(link, target.c_str()) == 0 || Fail(error, errno);
    }
    if (S_ISDIR(st.st_mode))
        return CopyTree(source, target, error);
    if (S_ISREG(st.st_mode))
        return CopyFileContents(source, target, st, error);
    // Devices, sockets and pipes are not files to copy.
    return true;
}

bool CopyTree(const std::string& source, const std::string& target, std::string& error)
{
    struct stat st;
    if (lstat(source.c_str(), &st) != 0)
        return Fail(error, errno);
    // The folder starts with owner access so that entries can be created in it even when the
    // source is read-only. An existing folder is accepted for merging.
    if (mkdir(target.c_str(), 0700) != 0 && errno != EEXIST)
        return Fail(error, errno);
    struct stat made;
    // EEXIST also arises for a file or a link to a folder. lstat tells these apart, so the copy
    // does not go through a link.
    if (lstat(target.c_str(), &made) != 0 || !S_ISDIR(made.st_mode))
        return Fail(error, ENOTDIR);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(source.c_str()), closedir);
    if (!dir)
        return Fail(error, errno);
    while (struct dirent* entry = readdir(dir.get())) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        if (!CopyEntry(source + "/" + entry->d_name, target + "/" + entry->d_name, error))
            return false;
    }
    // Done after the entries, since creating them changes the folder's modification time and a
    // read-only mode would block them.
    return KeepModeAndTimes(target.c_str(), st) || Fail(error, errno);
}

bool RemoveTree(const std::string& path, std::string& error)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return Fail(error, errno);
    // A link to a folder is not a folder to lstat, so the link is removed and its destination
    // stays.
    if (!S_ISDIR(st.st_mode))
        return unlink(path.c_str()) == 0 || Fail(error, errno);
    {
        // The inner block closes the directory before rmdir is called on it.
        std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(path.c_str()), closedir);
        if (!dir)
            return Fail(error, errno);
        while (struct dirent* entry = readdir(dir.get())) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
                continue;
            if (!RemoveTree(path + "/" + entry->d_name, error))
                return false;
        }
    }
    return rmdir(path.c_str()) == 0 || Fail(error, errno);
}

// "/a/b/" gives "b". The root gives an empty string, which DropLocalPaths refuses.
std::string LastComponent(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool DropLocalPaths(const std::vector<std::string>& paths, const std::string& targetFolder, bool move,
                    const DropReplaceQuestion& ask, std::string& error)
{
    error.clear();
    std::string folder = RealPath(targetFolder);
    // ENOENT stands in if errno is 0, which would otherwise give the text for success.
    if (folder.empty())
        return Fail(error, errno ? errno : ENOENT);
    for (const std::string& path : paths) {
        struct stat source;
        if (lstat(path.c_str(), &source) != 0)
            return Fail(error, errno);
        std::string name = LastComponent(path);
        if (name.empty() || name == "." || name == ".." || name == "/") {
            error = "Path operation failed on '" + path + "'.\n";
            return false;
        }
        // The root needs its own case, or the result would be "//name".
        std::string target = folder == "/" ? "/" + name : folder + "/" + name;
        struct stat existing;
        // lstat also finds a link whose destination is missing, so the question is asked for that
        // name as well.
        bool exists = lstat(target.c_str(), &existing) == 0;
        // Onto itself: nothing to copy, and a copy would empty it.
        if (exists && existing.st_dev == source.st_dev && existing.st_ino == source.st_ino)
            continue;
        if (exists) {
            bool isFolder = S_ISDIR(existing.st_mode);
            std::string question =
                isFolder ? "The destination already contains a folder named '" + name +
                               "'.\n\nIf any files have the same names, the operation will fail.\n\n"
                               "Do you want to merge this folder?\n"
                         : "There is already a file with the same name in this location:\n\n  " + name +
                               "\n\nWould you like to replace the file in the destination folder?\n";
            // A refusal, or having no callback, ends the whole drop with true and an empty
            // `error`. Earlier paths stay done and later ones are not tried.
            if (!ask || !ask(isFolder, question))
                return true;
        }
        if (S_ISDIR(source.st_mode)) {
            std::string real = RealPath(path);
            // The added slash keeps similar names apart: source "/a/b" blocks the target "/a/b/c"
            // but not "/a/bc". Without this check the copy would keep descending into its own
            // output.
            if (real == folder || folder.compare(0, real.size() + 1, real + "/") == 0) {
                error = "The destination folder is a subfolder of the source folder.\n";
                return false;
            }
        }
        if (move) {
            // One file system: the entry keeps its inode, mode and times.
            if (rename(path.c_str(), target.c_str()) == 0)
                continue;
            // Three errors lead on to copy and remove: EXDEV for another file system, and
            // ENOTEMPTY or EEXIST for a filled target folder, which rename cannot merge into.
            if (errno != EXDEV && errno != ENOTEMPTY && errno != EEXIST)
                return Fail(error, errno);
        }
        if (!CopyEntry(path, target, error))
            return false;
        // The source is removed after its whole copy has succeeded, so a failed copy leaves it in
        // place.
        if (move && !RemoveTree(path, error))
            return false;
    }
    return true;
}

// `error` brings its own line break, as the texts set in DropLocalPaths and SystemError do.
std::string LocalDropFailureText(const std::string& error)
{
    return "The file operation failed:\n\n  " + error;
}
