// What the file-operation tests record: the result an operation reports
// with its log lines and listed entries, what a queue item tells its owner,
// and entries made from the disk as a listing of the same files shows them.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/operations/file_operation.h"
#include "engine/queue/queue_item.h"

namespace twtest {

// An operation's owner: the one result, its log lines and listed names.
class ResultSink : public IFileOperationSink {
public:
    void OnDeleteComplete(uint32_t status) override { Done("delete", status); }
    void OnRenameComplete(uint32_t status) override { Done("rename", status); }
    void OnSetPermissionsComplete(uint32_t status) override { Done("permissions", status); }
    void OnResolveLinkComplete(uint32_t status, const char*, const FileOperationItems& items) override
    {
        resolved = items;
        Done("resolve", status);
    }
    void OnCreateDirectoryComplete(uint32_t status) override { Done("folder", status); }
    void OnCreateFileComplete(uint32_t status) override { Done("file", status); }
    void OnListEntry(FileAttributes* entry) override { listed.push_back(entry->GetName()); }
    void OnListComplete(uint32_t status) override { Done("list", status); }
    void OnLog(uint32_t, uint32_t traceLevel, const LogTextItem* items, unsigned int count, uint32_t) override
    {
        for (unsigned int i = 0; i < count; ++i) {
            logs.emplace_back(items[i].text, items[i].length);
            logLevels.push_back({items[i].level, traceLevel});
        }
    }
    void OnStatus(uint32_t, VReportMessageParams*) override {}

    void Done(const char* what, uint32_t status)
    {
        kind = what;
        result = status;
        ++completions;
    }
    std::string kind;
    uint32_t result = 0xFFFFFFFF;
    int completions = 0;
    std::vector<std::string> logs;
    std::vector<std::pair<uint32_t, uint32_t>> logLevels;   // each line's level and trace level
    std::vector<std::string> listed;
    FileOperationItems resolved;
};

// A queue item's owner: its texts, log lines and final statuses.
class OwnerSink : public IQueueItemSink {
public:
    void OnItemText(FileOperationQueueItem*, const char* text) override { texts.push_back(text); }
    void OnItemStatus(FileOperationQueueItem*, VReportMessageParams*) override {}
    void OnItemLogText(uint32_t, const LogTextItem* items, unsigned int count, uint32_t) override
    {
        for (unsigned int i = 0; i < count; ++i)
            logs.emplace_back(items[i].text, items[i].length);
    }
    void OnItemProgress(FileOperationQueueItem*, bool, bool) override {}
    uintptr_t QueryItem(bool) override { return 0; }
    void OnTransferBegin() override {}
    void OnTransferEnd() override {}
    void OnItemFinished(FileOperationQueueItem*, uint32_t status) override { statuses.push_back(status); }
    std::vector<std::string> texts;
    std::vector<std::string> logs;
    std::vector<uint32_t> statuses;
};

// The entry as a listing reports it: links are not followed.
inline VUnknownPointer<FileAttributes> ListedEntry(const std::string& path)
{
    VUnknownPointer<FileAttributes> entry(new FileAttributes);
    struct stat st;
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    size_t slash = path.rfind('/');
    entry->SetParentPath(path.substr(0, slash).c_str(), -1);
    entry->SetName(path.substr(slash + 1).c_str());
    entry->SetMode(st.st_mode);
    entry->SetAttributeBits(S_ISLNK(st.st_mode)   ? FileAttributes::kLink
                            : S_ISDIR(st.st_mode) ? FileAttributes::kFolder
                                                  : FileAttributes::kRegularFile);
    return entry;
}

// Where the first "Operation(...)" line ending in `wanted` stands; -1 when
// none does.
inline int OperationLinePosition(const std::vector<std::string>& logs, const std::string& wanted)
{
    for (size_t i = 0; i < logs.size(); ++i)
        if (logs[i].find("Operation(") == 0 && logs[i].size() >= wanted.size() &&
            logs[i].compare(logs[i].size() - wanted.size(), wanted.size(), wanted) == 0)
            return int(i);
    return -1;
}

}  // namespace twtest
