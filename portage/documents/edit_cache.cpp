/*
 * Keeps a table from a document and remote file to the local copies made for it, and creates those
 * copies on disk. CreateCacheFile picks a folder, tries names until one is free and puts the new
 * path at the front of the entry's copies. The other calls find the entry by the same key and work
 * on that front copy. MarkComplete, MarkUploaded and ReplaceCacheFile record a modification time
 * as the copy's clean state. Clear later compares the file with it to decide between deleting and
 * keeping.
 */
#include "portage/documents/edit_cache.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/reports/report_message.h"

namespace {

const uint32_t kMsgNoCacheFile = 0xE1050062;   // "Failed to generate file name for the cache. ..."

// A slash passes here, since CacheName turns it into "_" afterwards.
bool IsSafeRemoteName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // The bytes are read as unsigned so that UTF-8 bytes from 0x80 up do not turn negative and
    // fall below 0x20.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// An encryption extension stays last: "data.tar.pgp" numbers the "tar" part.
bool IsEncryptionExtension(const std::string& extension)
{
    // At most three characters are compared, without regard to case, so "PGP", the shorter "pg"
    // and the longer "pgpx" all match. The n > 0 test keeps an empty extension from matching, as
    // comparing zero characters gives equality.
    size_t n = extension.size() < 3 ? extension.size() : 3;
    return n > 0 && (strncasecmp(extension.c_str(), "pgp", n) == 0 || strncasecmp(extension.c_str(), "gpg", n) == 0);
}

bool ModificationTime(const std::string& path, struct timespec& out)
{
    struct stat st;
    // lstat does not follow a link, so a link put in place of the copy counts as no file, just
    // like a folder or a missing path.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    out = st.st_mtim;
    return true;
}

}  // namespace

RemoteEditCache::RemoteEditCache(std::string folder) : m_folder(std::move(folder)) {}

RemoteEditCache::~RemoteEditCache() = default;

std::string RemoteEditCache::CacheName(const std::string& remoteName, int attempt)
{
    if (!IsSafeRemoteName(remoteName))
        return std::string();
    std::string rest = remoteName;
    std::string encryption;
    size_t dot = rest.rfind('.');
    // The dot must have text on both sides: ".pgp" is a whole name and "notes." has no extension.
    // For "data.tar.pgp" the dot is at 8, which leaves ".pgp" in encryption and "data.tar" in
    // rest. The next split makes that "data" and ".tar", so attempt 2 gives "data_2.tar.pgp".
    if (dot != std::string::npos && dot > 0 && dot + 1 < rest.size() && IsEncryptionExtension(rest.substr(dot + 1))) {
        encryption = rest.substr(dot);
        rest = rest.substr(0, dot);
    }
    dot = rest.rfind('.');
    // A leading dot leaves the base empty: ".profile" is all extension, and attempt 1 gives
    // "_1.profile".
    std::string base = dot == std::string::npos ? rest : rest.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : rest.substr(dot);
    // A slash can be in any of the three parts, because the split looks for dots alone: "a.b/c"
    // has the extension ".b/c". One left in place would make the name point into another folder.
    for (std::string* part : {&base, &extension, &encryption})
        for (char& c : *part)
            if (c == '/')
                c = '_';
    std::string name = base;
    if (attempt > 0)
        name += "_" + std::to_string(attempt);
    name += extension + encryption;
    if (name == "." || name == "..")
        return std::string();
    return name;
}

std::string RemoteEditCache::GetFileFolder(std::string& error)
{
    struct stat st;
    // stat follows links here, so the configured folder may itself be a link to a folder.
    if (m_folder.empty() || stat(m_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = VReportMessageParams(kMsgNoCacheFile).GetText();
        return std::string();
    }
    // A shared folder with mode 1777 has both write bits set, so user 1000 gets
    // "/tmp/portage-1000" in place of "/tmp". A folder with mode 0755 is used as it is.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return m_folder;
    // Others may write here: a private folder of this user, never a link.
    std::string own = m_folder + "/portage-" + std::to_string(getuid());
    // EEXIST is no failure, since an earlier run may have made the folder. What stands there is
    // then checked below.
    if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
        error = VReportMessageParams(kMsgNoCacheFile).GetText();
        return std::string();
    }
    // mkdir may have found something made by another user, so the type, the owner and the absence
    // of group and other permissions are all required before the path is used.
    if (lstat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0) {
        error = VReportMessageParams(kMsgNoCacheFile).GetText();
        return std::string();
    }
    return own;
}

std::string RemoteEditCache::Key(uint32_t documentId, const FileAttributes& remote)
{
    // The document number is part of the key, so the same remote file opened from two documents
    // has two entries with separate copies and counts.
    return std::to_string(documentId) + ":" + remote.GetParentPath() + ":" + remote.GetName();
}

RemoteEditCache::Entry* RemoteEditCache::Find(uint32_t documentId, const FileAttributes& remote)
{
    auto found = m_entries.find(Key(documentId, remote));
    return found == m_entries.end() ? nullptr : &found->second;
}

const RemoteEditCache::Entry* RemoteEditCache::Find(uint32_t documentId, const FileAttributes& remote) const
{
    auto found = m_entries.find(Key(documentId, remote));
    return found == m_entries.end() ? nullptr : &found->second;
}

bool RemoteEditCache::CreateCacheFile(uint32_t documentId, const FileAttributes& remote, int32_t transferType,
                                      std::string& path, std::string& error)
{
    std::string folder = GetFileFolder(error);
    if (folder.empty())
        return false;
    // The loop ends by success, by a name that cannot be made or by an error other than EEXIST.
    // With "notes.txt" and "notes_1.txt" taken, the third pass creates "notes_2.txt".
    for (int attempt = 0;; attempt++) {
        std::string name = CacheName(remote.GetName(), attempt);
        if (name.empty()) {
            error = VReportMessageParams(kMsgNoCacheFile).GetText();
            return false;
        }
        std::string candidate = folder + "/" + name;
        // O_EXCL makes the test for an existing file and the creation one step, so no other
        // process can slip a file or link in between. Mode 0600 keeps other users out.
        int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            error = VReportMessageParams(kMsgNoCacheFile).GetText() + std::string(strerror(errno)) + "\n";
            return false;
        }
        // The empty file holds the name from here on; whoever fills it opens it again by its path.
        close(fd);
        // An entry from an earlier download is reused: its count and state start over, while its
        // older copies stay in the list behind the new one so that Clear still deals with them.
        Entry& entry = m_entries[Key(documentId, remote)];
        entry.useCount = 1;
        entry.transferType = transferType;
        entry.complete = false;
        entry.copies.insert(entry.copies.begin(), Copy{candidate, {0, 0}, false});
        path = candidate;
        return true;
    }
}

bool RemoteEditCache::GetCachedFile(uint32_t documentId, const FileAttributes& remote, std::string& path,
                                    int32_t& useCount, int32_t& transferType, bool& complete) const
{
    const Entry* entry = Find(documentId, remote);
    struct timespec unused;
    // The time itself is not needed; reading it tests that the copy is still a regular file. Older
    // copies are not tried in its place, and the out values stay untouched on failure.
    if (entry == nullptr || entry->copies.empty() || !ModificationTime(entry->copies.front().path, unused))
        return false;
    path = entry->copies.front().path;
    useCount = entry->useCount;
    transferType = entry->transferType;
    complete = entry->complete;
    return true;
}

bool RemoteEditCache::MarkComplete(uint32_t documentId, const FileAttributes& remote)
{
    Entry* entry = Find(documentId, remote);
    if (entry == nullptr)
        return false;
    entry->complete = true;
    if (!entry->copies.empty()) {
        Copy& copy = entry->copies.front();
        // The finished download is the clean state. If the file cannot be read, cleanKnown becomes
        // false and the time must not be used.
        copy.cleanKnown = ModificationTime(copy.path, copy.clean);
    }
    return true;
}

bool RemoteEditCache::AddUse(uint32_t documentId, const FileAttributes& remote)
{
    Entry* entry = Find(documentId, remote);
    if (entry)
        entry->useCount++;
    return entry != nullptr;
}

// Reaching zero removes neither the entry nor its files; they stay for reuse until Clear.
bool RemoteEditCache::ReleaseUse(uint32_t documentId, const FileAttributes& remote)
{
    Entry* entry = Find(documentId, remote);
    if (entry)
        entry->useCount--;
    return entry != nullptr;
}

bool RemoteEditCache::ReplaceCacheFile(uint32_t documentId, const FileAttributes& remote, const std::string& newPath,
                                       int32_t transferType, std::string& message)
{
    Entry* entry = Find(documentId, remote);
    if (entry == nullptr) {
        message += "Failed to replace cache file: cache entry not found.\n";
        return false;
    }
    // The path is already the front copy: nothing is added, and the transfer type and clean time
    // stay as they were.
    if (!entry->copies.empty() && entry->copies.front().path == newPath)
        return true;
    struct timespec when;
    if (!ModificationTime(newPath, when)) {
        message += "Failed to replace cache file: file not found (" + newPath + ").\n";
        return false;
    }
    // The earlier copies move back one place and remain known to Clear. The new file's present
    // time becomes the state that later changes are measured against.
    entry->copies.insert(entry->copies.begin(), Copy{newPath, when, true});
    entry->transferType = transferType;
    return true;
}

bool RemoteEditCache::MarkUploaded(uint32_t documentId, const FileAttributes& remote)
{
    Entry* entry = Find(documentId, remote);
    if (entry == nullptr || entry->copies.empty())
        return false;
    Copy& copy = entry->copies.front();
    // Call this when the upload has taken the file's content: a save made before this line counts
    // as uploaded, and Clear would then delete it.
    copy.cleanKnown = ModificationTime(copy.path, copy.clean);
    return copy.cleanKnown;
}

std::vector<std::string> RemoteEditCache::Clear()
{
    std::vector<std::string> kept;
    for (auto& keyed : m_entries) {
        for (const Copy& copy : keyed.second.copies) {
            struct timespec now;
            if (!ModificationTime(copy.path, now))
                continue;
            // Any difference counts, an earlier time too, as when an older file was put back over
            // the copy. The nanoseconds tell apart two saves within the same second. The time is
            // read only when cleanKnown is set.
            bool changed = copy.cleanKnown && (now.tv_sec != copy.clean.tv_sec || now.tv_nsec != copy.clean.tv_nsec);
            if (changed)
                kept.push_back(copy.path);
            else
                unlink(copy.path.c_str());
        }
    }
    // The kept files are forgotten as well, so the returned paths are the last trace of them here.
    m_entries.clear();
    return kept;
}
