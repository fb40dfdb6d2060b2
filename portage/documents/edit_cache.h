// The local copies of remote files opened in an editor, process-wide so
// they outlive the session window: one entry per document and remote file,
// its copies most recent first, a use count for the editors running on it,
// and the modification time of each copy at its last upload. Cache files
// are made only by this table, each new (never an existing file, never
// through a link) and readable by the user alone.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/records/file_attributes.h"

class RemoteEditCache {
public:
    // `folder`: the "Cache Directory" option with its macros expanded.
    explicit RemoteEditCache(std::string folder);
    ~RemoteEditCache();
    RemoteEditCache(const RemoteEditCache&) = delete;
    RemoteEditCache& operator=(const RemoteEditCache&) = delete;

    // The cache name for a remote name and a try number (0 the plain name):
    // "notes.txt", "notes_1.txt"; "data.tar.pgp", "data_1.tar.pgp". Empty
    // for a name that cannot be one ("", ".", "..", NUL or a control
    // character); "/" becomes "_".
    static std::string CacheName(const std::string& remoteName, int attempt);

    // A new empty file for the remote file, registered as the entry's most
    // recent copy with use count 1. False with the message when the folder
    // is missing or the name cannot be made.
    bool CreateCacheFile(uint32_t documentId, const FileAttributes& remote, int32_t transferType,
                         std::string& path, std::string& error);
    // The most recent copy, only while it still exists on disk.
    bool GetCachedFile(uint32_t documentId, const FileAttributes& remote, std::string& path, int32_t& useCount,
                       int32_t& transferType, bool& complete) const;
    // The download into the most recent copy ended.
    bool MarkComplete(uint32_t documentId, const FileAttributes& remote);
    bool AddUse(uint32_t documentId, const FileAttributes& remote);
    bool ReleaseUse(uint32_t documentId, const FileAttributes& remote);
    // Another local file becomes the most recent copy.
    bool ReplaceCacheFile(uint32_t documentId, const FileAttributes& remote, const std::string& newPath,
                          int32_t transferType, std::string& message);
    // The copy's state was uploaded: its modification time now.
    bool MarkUploaded(uint32_t documentId, const FileAttributes& remote);
    // At exit: every copy is deleted unless it changed after it last
    // matched the server; those are kept and returned so that the user can
    // be told. A copy whose download never ended is deleted.
    std::vector<std::string> Clear();

    // The option changed: new copies go into the new folder, the entries
    // made so far keep theirs.
    void SetFolder(std::string folder) { m_folder = std::move(folder); }

    // The folder cache files go into: the option's folder, or a private
    // 0700 folder inside it when others may write there. Empty when none.
    std::string GetFileFolder(std::string& error);

private:
    struct Copy {
        std::string path;
        // The modification time when the copy last matched the server (its
        // download ended or it was uploaded); unset before.
        struct timespec clean;
        bool cleanKnown;
    };
    struct Entry {
        int32_t useCount = 0;
        int32_t transferType = -1;
        bool complete = false;
        std::vector<Copy> copies;
    };
    static std::string Key(uint32_t documentId, const FileAttributes& remote);
    Entry* Find(uint32_t documentId, const FileAttributes& remote);
    const Entry* Find(uint32_t documentId, const FileAttributes& remote) const;

    std::string m_folder;
    std::map<std::string, Entry> m_entries;
};
