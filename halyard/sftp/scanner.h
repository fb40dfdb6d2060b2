// Turns a recursive transfer of a folder into single operations: walks the
// source tree breadth-first and queues, on the queue that runs the scanner,
// a file transfer per regular file, a make-folder for every missing
// destination folder and, after a move, the removal of the source folders.
// It occupies the queue while it scans, so the transfers start after it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "filesystems/remote_file_system.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/text/text_codec.h"
#include "halyard/sftp/transfer_queue.h"

namespace Interface {
class Scanner : public ITransferOperation, public IDirectorySink, public IStatSink {};
}  // namespace Interface

class Scanner : public VUnknown<Interface::Scanner> {
public:
    enum Option : uint32_t {
        kRecursive = 0x1,
        kPreserveTimestamps = 0x2,
        kUpdateIfNewer = 0x4,
        kPreservePermissions = 0x8,
        kOverwrite = 0x10,
        kTextMode = 0x20,
        kSourceReceipt = 0x40,
        kDestinationReceipt = 0x80,
        kSignedReceipts = 0x100,
        kMove = 0x200,
    };

    // The lock is handed to every file transfer; null gives each its own.
    Scanner(ISynchObject* lock, ITextCodec* codec);
    ~Scanner() override;
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    void SetSource(IFileSystem* fs, const VString& folder);
    void SetDestination(IFileSystem* fs, const VString& folder);
    void SetOptions(uint32_t options) { m_options = options; }
    void SetMaxOutstandingRequests(uint32_t n) { m_maxOutstanding = n; }
    void SetFileMessage(const VReportMessageParams& message) { m_fileMessage = message; }

    static VString JoinPath(const VString& a, const VString& b);

    void SetSink(ITransferOperationSink* sink) override { m_sink = AddRefPointer(sink); }
    void SetQueue(ITransferQueue* queue) override { m_queue = AddRefPointer(queue); }
    void SetMessage(const VReportMessageParams& message) override { m_message = message; }
    void Start() override;
    void Cancel() override { m_cancelled = true; }
    uint64_t GetBytesDone() override { return 0; }
    uint64_t GetBytesTotal() override { return 0; }
    VString GetName() override { return m_sourceFolder; }
    bool GetStatusMessage(IReportMessageParams** message) override;

    void OnOpen(IDirectory* directory, IReportMessageParams* result) override;
    void OnEntry(IDirectory* directory, const char* name, const SSH2::SftpAttributes* attributes,
                 bool caseSensitive) override;
    void OnReadEnd(IDirectory* directory, IReportMessageParams* result) override;
    void OnClose(IDirectory* directory, IReportMessageParams* result) override;

    void OnStatError(IFileSystem* fs, IReportMessageParams* error, uint32_t cookie) override;
    void OnStat(IFileSystem* fs, const SSH2::SftpAttributes* attributes, uint32_t cookie) override;

private:
    enum DestinationState : uint32_t { kExists = 0, kMissing = 1, kUnknown = 2 };
    struct PendingFolder {
        VString path;
        uint32_t state;
    };

    void Step();
    void List(bool destination);
    void Queue(ITransferOperation* operation);
    void QueueFile(const VString& relative, const SSH2::SftpAttributes& attributes);
    void Warn(uint32_t code, const VString& relative);
    void Record(IReportMessageParams* error) { KeepFirstError(m_firstError, error); }
    // Exactly once: the outcome, then the scanner leaves its queue.
    void Finish(IReportMessageParams* error, bool cancelled);

    VReportMessageParams m_message;
    VReportMessageParams m_fileMessage;
    VUnknownPointer<ITransferOperationSink> m_sink;
    VUnknownPointer<ITransferQueue> m_queue;
    VString m_sourceFolder;
    VString m_destinationFolder;
    VString m_current;
    uint32_t m_destinationState;
    VUnknownPointer<IFileSystem> m_sourceFs;
    VUnknownPointer<IFileSystem> m_destinationFs;
    uint32_t m_maxOutstanding;
    uint32_t m_options;
    VUnknownPointer<IDirectory> m_directory;
    std::deque<PendingFolder> m_pending;
    std::vector<VString> m_scanned;
    bool m_comparing;
    std::unordered_map<std::string, SSH2::SftpAttributes> m_destinationEntries;
    VUnknownPointer<IReportMessageParams> m_firstError;
    VUnknownPointer<ISynchObject> m_lock;
    VUnknownPointer<ITextCodec> m_codec;
    bool m_cancelled;
    bool m_finished;
};

// A listed name that stays inside its folder: not "." or "..", no "/".
bool IsPlainEntryName(const char* name);
