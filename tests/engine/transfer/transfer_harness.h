// What the transfer tests share: an owner that records everything a job
// reports, the owner of a queued transfer item, and runs of a job from a
// request until it ends.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../../foundation/qt_test_loop.h"
#include "../engine_test_app.h"
#include "config/model/connect_config.h"
#include "config/model/session_config.h"
#include "engine/base/engine_status.h"
#include "engine/queue/queue_item.h"
#include "engine/session/session_cache.h"
#include "engine/transfer/transfer_kinds.h"
#include "support/process.h"
#include "support/vsftpd_peer.h"

namespace twtest {

class RecordingTransferSink : public ITransferOperationSink {
public:
    void SetStatusText(const char* text) override { statuses.push_back(text ? text : ""); }
    void SetStatusMessage(VReportMessageParams* message) override
    {
        statuses.push_back(message ? message->GetOneLineTextTrimmed() : "");
    }
    void LogText(uint32_t, const LogTextItem* items, unsigned int count, uint32_t) override
    {
        for (unsigned int i = 0; i < count; ++i) {
            log.emplace_back(items[i].text, items[i].length);
            if (onLine)
                onLine(log.back());
        }
    }
    void OnProgressChanged(int, int) override {}
    void OnTick() override {}
    void SetWaitingForUser(bool) override {}
    void SetItemNames(const char*, const char*) override {}
    void SetTransferType(int32_t) override {}
    void OnTransferStarted(int mode) override { startedModes.push_back(mode); }
    void OnOperationComplete(TransferRequest* summary, uint32_t status, bool notStartedFlag, uint64_t t) override
    {
        done = true;
        result = status;
        notStarted = notStartedFlag;
        time = t;
        summaryDestinations.clear();
        for (const auto& item : summary->destinationItems)
            summaryDestinations.push_back(item->GetName());
    }
    TransferRestartParameters* GetRestartParameters() override { return &restart; }
    bool HasOtherQueuedItems() override { return false; }
    FileOperationOverrides* GetOverrides() override { return overrides; }
    FileOperationQueueItem* GetQueueItem() override { return nullptr; }
    void ReportJobError(int32_t, VReportMessageParams* message) override
    {
        errors.push_back(message ? message->GetOneLineTextTrimmed() : "");
    }

    std::string Log() const
    {
        std::string all;
        for (const std::string& line : log)
            all += line + "\n";
        return all;
    }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
    bool ShowedStatus(const std::string& text) const
    {
        for (const std::string& s : statuses)
            if (s.find(text) != std::string::npos)
                return true;
        return false;
    }

    bool done = false;
    uint32_t result = 1;
    bool notStarted = false;
    uint64_t time = 0;
    std::vector<std::string> statuses;
    std::vector<std::string> log;
    std::vector<std::string> errors;
    std::vector<int> startedModes;
    std::vector<std::string> summaryDestinations;
    TransferRestartParameters restart;
    FileOperationOverrides* overrides = nullptr;
    // Sees each line as it is logged, inside the job's call.
    std::function<void(const std::string&)> onLine;
};

// An entry for a request: a path on either side, typed as folder or file
// when asked (0 leaves it without type information).
inline VUnknownPointer<FileSystemObject> PathItem(const std::string& path, uint32_t bits = 0, uint64_t size = 0)
{
    VUnknownPointer<FileAttributes> entry(new FileAttributes);
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "" : (slash == 0 ? "/" : path.substr(0, slash));
    entry->SetName(path.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
    entry->SetParentPath(folder.c_str(), -1);
    entry->SetAttributeBits(bits);
    entry->SetSize(size);
    return VUnknownPointer<FileSystemObject>(entry.Detach());
}

// Runs the job to its end (or the time-out); the operation is returned for
// its counters.
inline VUnknownPointer<TransferOperation> RunTransfer(TransferRequest& request, RecordingTransferSink& sink,
                                                      int timeoutMs = 120000,
                                                      const std::function<void(TransferOperation*)>& during = {})
{
    VUnknownPointer<TransferOperation> operation(CreateTransferOperation(request, &sink));
    if (!operation)
        return operation;
    if (!operation->Initialize(request)) {
        sink.done = true;
        sink.result = kStatusNotStarted;
        return operation;
    }
    PumpUntil(
        [&] {
            if (during)
                during(operation);
            return sink.done;
        },
        timeoutMs);
    return operation;
}

// A download as the command line asks for it: the source named by its path
// alone, the destination a local folder.
inline void RunCommandLineDownload(uint32_t sessionId, const std::string& source, const std::string& into,
                                   RecordingTransferSink& sink)
{
    FileObjectList sources{PathItem(source)};
    FileObjectList destinations{PathItem(into, FileAttributes::kFolder)};
    TransferRequest request(sessionId, sources, 0, destinations, 0);
    request.existingFileAction = 1;
    request.transferMode = 2;
    request.jobKind = TransferRequest::kJobCommandLineDownload;
    sink = RecordingTransferSink();
    RunTransfer(request, sink);
}

// An FTP session of the peer's test account in the session cache, with or
// without its password; 0 when it cannot be added (the errors fail the test).
inline uint32_t AddFtpSession(const VsftpdPeer& peer, const char* path, const char* name, bool withPassword)
{
    VUnknownPointer<SessionConfig> config(new SessionConfig);
    config->SetSessionPath(path);
    if (name)
        config->SetSessionName(name);
    config->SetTransferProtocolName("FTP");
    IConnectConfig* connect = config->GetTransferConnectConfig();
    connect->SetHostName(peer.host().c_str());
    connect->SetPort(uint16_t(peer.port()));
    static_cast<RemoteConnectConfig*>(connect)->GetHostPart()->SetUserName(peer.user().c_str());
    VReportMessageParams errors;
    uint32_t id = 0;
    EXPECT_TRUE(GetSessionCache()->AddSession(config, &id, &errors)) << errors.GetText();
    if (id != 0 && withPassword) {
        VUnknownPointer<Session> session(GetSessionCache()->Find(id));
        session->SetPassword(peer.password().c_str());
    }
    return id;
}

// The session's next connections go to `port` (a forwarder in front of its
// server) instead.
inline void ConnectThrough(uint32_t sessionId, uint16_t port)
{
    VUnknownPointer<Session> session(GetSessionCache()->Find(sessionId));
    session->GetConfig()->GetTransferConnectConfig()->SetPort(port);
}

inline int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

inline void WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary) << data;
}

// A sparse file of `size` bytes (at least 8), "head" at its start and
// "tail" at its end: a large source that costs the disk nothing.
inline bool MakeSparseFile(const std::string& path, uint64_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool made = ftruncate(fd, off_t(size)) == 0 && pwrite(fd, "head", 4, 0) == 4 &&
                pwrite(fd, "tail", 4, off_t(size - 4)) == 4;
    return close(fd) == 0 && made;
}

// The SHA-256 of a file in hex, "" when it cannot be read; openssl's is
// several times faster than sha256sum's on a large copy.
inline std::string Sha256OfFile(const std::string& path)
{
    std::string output = RunProcess({"openssl", "dgst", "-sha256", "-r", path}).output;
    return output.size() > 64 && output[64] == ' ' ? output.substr(0, 64) : "";
}

// True when the disk that holds `folder` has `bytes` free for a copy.
inline bool HasFreeSpace(const std::string& folder, uint64_t bytes)
{
    struct statvfs disk {};
    return statvfs(folder.c_str(), &disk) != 0 || uint64_t(disk.f_bavail) * disk.f_frsize >= bytes;
}

inline void SetModificationTime(const std::string& path, time_t seconds)
{
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The owner of a queued transfer item: records its log and its end.
class ItemOwner : public IQueueItemSink {
public:
    void OnItemText(FileOperationQueueItem*, const char* text) override { texts.push_back(text ? text : ""); }
    bool ShowsItemText() const override { return showsTexts; }
    void OnItemStatus(FileOperationQueueItem*, VReportMessageParams*) override {}
    void OnItemLogText(uint32_t, const LogTextItem* items, unsigned int count, uint32_t) override
    {
        for (unsigned int i = 0; i < count; ++i) {
            std::string line(items[i].text, items[i].length);
            log += line + "\n";
            if (onLine)
                onLine(line);
        }
    }
    void OnItemProgress(FileOperationQueueItem*, bool, bool) override {}
    uintptr_t QueryItem(bool) override { return 0; }
    void OnTransferBegin() override { ++begun; }
    void OnTransferEnd() override { ++ended; }
    void OnItemFinished(FileOperationQueueItem*, uint32_t status) override
    {
        finished = true;
        result = status;
    }
    bool finished = false;
    uint32_t result = 1;
    int begun = 0;
    int ended = 0;
    std::string log;
    std::vector<std::string> texts;
    bool showsTexts = true;
    // Sees each line as it is logged, inside the job's call.
    std::function<void(const std::string&)> onLine;
};

}  // namespace twtest
