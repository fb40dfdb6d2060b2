// The fixture of the transfer jobs against a live sshd over SFTP: the
// server's own log of what it was asked, a local and a remote folder, and a
// job run by a queue as its item.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/queue/file_operation_queue.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "../sshd_site.h"
#include "transfer_harness.h"

namespace {

using twtest::PathItem;
using twtest::RecordingTransferSink;

class SftpTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scope_.App().configurationFolder = dir_.File("cfg");
        chmod(dir_.path().c_str(), 0777);
        // The server logs what it read of every file it closes. Without a
        // system log that goes to a file: the same server as a program,
        // its errors output kept.
        sftpLog_ = dir_.Write("sftp.log", "");
        chmod(sftpLog_.c_str(), 0666);
        twtest::SshdOptions options;
        std::string server = "/usr/lib/openssh/sftp-server -e -l " + sftpLogLevel_ + " 2>>" + sftpLog_;
        if (!sftpServer_.empty())
            server = sftpServer_;
        // A server whose connection was cut may be writing to the pipe its
        // session closed; with the signal ignored the write fails and the
        // server logs its forced closes, which the tests count, instead of
        // dying silently.
        std::string wrapper = "#!/bin/sh\ntrap '' PIPE\n";
        if (sftpFileBlocks_) {
            // A file-size limit on the server's process: its writes past
            // the limit fail (the signal ignored) rather than end it.
            wrapper += "trap '' XFSZ\nulimit -f " + std::to_string(sftpFileBlocks_) + "\n";
        }
        options.scripts = {{"sftp-server", wrapper + "exec " + server + "\n"}};
        options.subsystems = {{"sftp", subsystem_.empty() ? "{dir}/sftp-server" : subsystem_}};
        if (!site_.Start(options))
            TW_SKIP_WITHOUT_PEER(site_.why());
        id_ = site_.AddSession("SFTP");
        ASSERT_NE(id_, 0u);
        remote_ = dir_.File("remote");
        mkdir(remote_.c_str(), 0777);
        site_.Own(remote_);
    }
    void Own(const std::string& path) { site_.Own(path); }
    // `onLine` sees each log line inside the job's call.
    uint32_t Run(FileObjectList sources, uint32_t sourceId, uint32_t destinationId, const std::string& destination,
                 int32_t action = 1, const std::function<void(const std::string&)>& onLine = {})
    {
        FileObjectList destinations{PathItem(destination, FileAttributes::kFolder)};
        TransferRequest request(sourceId, sources, destinationId, destinations, 0);
        request.existingFileAction = action;
        request.transferMode = 2;
        sink_ = RecordingTransferSink();
        sink_.overrides = overrides_;
        sink_.onLine = onLine;
        twtest::RunTransfer(request, sink_, 300000);
        sink_.onLine = nullptr;
        return sink_.result;
    }
    std::string Diff(const std::string& a, const std::string& b)
    {
        twtest::ProcessResult diff = twtest::RunProcess({"diff", "-r", a, b});
        return diff.exitCode == 0 ? "" : diff.output + diff.errors;
    }
    // What the SFTP server read of the file at `path` over all the times it
    // opened it, and how often it closed it, from its "close" log lines.
    std::pair<uint64_t, int> ServerReads(const std::string& path) const
    {
        std::string log = twtest::ReadFileContents(sftpLog_);
        std::string key = "close \"" + path + "\" bytes read ";
        uint64_t total = 0;
        int closes = 0;
        for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
            total += std::stoull(log.substr(at + key.size()));
            ++closes;
        }
        return {total, closes};
    }
    // Runs the job a restart record describes, the record taken as it is
    // saved between runs (it may be sink_'s own).
    void RunResumed(TransferRestartParameters& record)
    {
        VString saved;
        record.Serialize(&saved);
        sink_ = RecordingTransferSink();
        sink_.restart = saved.GetString();
        TransferRequest resume(id_, {}, 0, {}, 0);
        resume.jobKind = TransferRequest::kJobResume;
        twtest::RunTransfer(resume, sink_, 120000);
    }
    // A download of `source` into the local folder `folder` (made), each
    // file overwritten.
    std::unique_ptr<TransferRequest> DownloadIntoFolder(const std::string& source, uint64_t size,
                                                        const std::string& folder)
    {
        std::string into = local_.File(folder);
        mkdir(into.c_str(), 0755);
        FileObjectList sources{PathItem(source, FileAttributes::kRegularFile, size)};
        FileObjectList destinations{PathItem(into, FileAttributes::kFolder)};
        std::unique_ptr<TransferRequest> request(new TransferRequest(id_, sources, 0, destinations, 0));
        request->existingFileAction = 1;
        request->transferMode = 2;
        return request;
    }
    struct ResumeCase {
        const char* file;
        bool download;
        bool move;
        std::string sourceText, copyText;
        time_t sourceTime = 0, copyTime = 0;
    };
    VUnknownPointer<TransferOperation> ResumeOnto(const ResumeCase& c, std::string& source, std::string& copy);
    static time_t ModificationTime(const std::string& path)
    {
        struct stat status {};
        stat(path.c_str(), &status);
        return status.st_mtime;
    }

    std::string sftpLogLevel_ = "INFO";
    std::string sftpServer_;   // the Subsystem command, when not sftp-server
    int sftpFileBlocks_ = 0;   // the server's `ulimit -f`, when not 0
    std::string subsystem_;    // another server's command line
    twtest::EngineAppScope scope_;
    twtest::TempDir dir_{"sftp-xfer"};
    twtest::TempDir local_{"sftp-xfer-local"};
    twtest::SshdSite site_{scope_};
    uint32_t id_ = 0;
    std::string remote_;
    std::string sftpLog_;
    RecordingTransferSink sink_;
    FileOperationOverrides* overrides_ = nullptr;
};

// How many times `text` occurs in `log`.
inline int Occurrences(const std::string& log, const std::string& text)
{
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

// A binary copy of one folder into another.
TransferRequest* FolderRequest(const std::string& folder, uint32_t sourceId, uint32_t destinationId,
                               const std::string& destination, int32_t existingFileAction)
{
    FileObjectList sources{PathItem(folder, FileAttributes::kFolder)};
    FileObjectList destinations{PathItem(destination, FileAttributes::kFolder)};
    TransferRequest* request = new TransferRequest(sourceId, sources, destinationId, destinations, 0);
    request->existingFileAction = existingFileAction;
    request->transferMode = 2;
    return request;
}

// A job's transfers at once, for tests run at one and at several.
struct SlotsCase {
    const char* name;
    int parallel;
};
inline void PrintTo(const SlotsCase& c, std::ostream* os) { *os << c.name; }
const SlotsCase kSlotsCases[] = {{"one_transfer", 1}, {"parallel", 4}};

// One job run by a queue as its item, up to four files at a time; `during`
// sees the queue between events, and `ran` (when given) keeps the item.
void RunQueued(twtest::EngineAppScope& scope, TransferRequest* request, twtest::ItemOwner& owner,
               const std::function<void(FileOperationQueue*)>& during = {},
               VUnknownPointer<FileOperationQueueItem>* ran = nullptr, int parallel = 4)
{
    std::unique_ptr<FileOperationQueue> queue(CreateFileOperationQueue());
    scope.App().queue = queue.get();
    scope.Global().SetNumber("Maximum Parallel Transfers", parallel);
    VUnknownPointer<FileOperationOverrides> overrides(new FileOperationOverrides);
    VUnknownPointer<FileOperationQueueItem> item(new FileOperationQueueItem(&owner, nullptr, overrides));
    item->SetTransferRequest(request);
    if (ran)
        *ran = item;
    queue->Add(item);
    queue->Start();
    twtest::PumpUntil(
        [&] {
            if (during)
                during(queue.get());
            return owner.finished;
        },
        300000);
    scope.Global().SetNumber("Maximum Parallel Transfers", 1);
    scope.App().queue = nullptr;
}

// A job run as RunQueued runs it, cancelled once `after` of its files were
// begun (`atCancel` sees the queue just before); `during` sees the queue
// between events as well. Answers how many files were begun, 0 when the job
// ended before the cancel.
inline int RunCancelledAfter(twtest::EngineAppScope& scope, TransferRequest* request, twtest::ItemOwner& owner,
                             int after, const std::function<void()>& atCancel,
                             const std::function<void(FileOperationQueue*)>& during, int parallel)
{
    int begun = 0;
    owner.onLine = [&](const std::string& line) { begun += line.find("Opening file") != std::string::npos; };
    bool cancelled = false;
    RunQueued(
        scope, request, owner,
        [&](FileOperationQueue* queue) {
            if (!cancelled && begun >= after) {
                cancelled = true;
                if (atCancel)
                    atCancel();
                queue->CancelOwnedItems(&owner, false);
            }
            if (during)
                during(queue);
        },
        nullptr, parallel);
    owner.onLine = nullptr;
    return cancelled ? begun : 0;
}

}  // namespace
