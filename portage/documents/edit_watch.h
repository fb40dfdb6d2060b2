// The editors started on cached copies of remote files, watched from the
// idle pass: a copy saved since it was last seen is uploaded (or the user
// asked, as "Remote Edit Upload Action" says), and an editor that ended is
// checked once more and let go. Times are nanoseconds since the epoch.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/records/file_attributes.h"
#include "portage/core/app_utilities.h"

class TemplateFrame;

struct WatchedEditor {
    ProcessHolder process;   // null once it ended
    uint32_t ownerId = 0;    // 0 once its window closed
    TemplateFrame* frame = nullptr;
    std::string localPath;
    VUnknownPointer<FileAttributes> remote;
    int32_t transferType = -1;
    int64_t lastUploaded = 0;
    int64_t lastSeen = 0;
};

class EditorWatch {
public:
    using Clock = std::function<int64_t()>;
    // "Remote Edit Upload Action": 1 upload, 2 never; else the question
    // (true for upload). `upload` sends the copy; `ended` hears an editor
    // that ended, before its last check.
    struct Hooks {
        std::function<int()> uploadAction;
        std::function<bool(const WatchedEditor&)> ask;
        std::function<void(WatchedEditor&)> upload;
        std::function<void(WatchedEditor&)> ended;
    };
    explicit EditorWatch(Hooks hooks, Clock clock = Clock());

    // Starts the program on the copy (the path one argument, the copy's
    // folder the working folder) and watches it. False when the copy is
    // missing or the program did not start (`error` says why).
    bool Launch(const VString& program, bool quoted, const std::string& localPath, uint32_t ownerId,
                TemplateFrame* frame, FileAttributes* remote, int32_t transferType, std::string& error);
    // The idle pass. Every record stays to be compared again.
    void Poll(bool uploadOnModify);
    // The owner window closed: its records upload nothing from now on.
    void ForgetOwner(uint32_t ownerId);
    // Editors of the owner still running (a closing window warns of them).
    int CountRunning(uint32_t ownerId) const;
    const std::vector<std::unique_ptr<WatchedEditor>>& Records() const { return m_records; }
    // At exit; the editors themselves go on running.
    void RemoveAll();

private:
    int64_t Now() const;
    void Check(WatchedEditor& record, int64_t since);

    Hooks m_hooks;
    Clock m_clock;
    std::vector<std::unique_ptr<WatchedEditor>> m_records;
};
