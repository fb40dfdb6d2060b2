// The connection to the local file system: the local side of transfers and
// of folder comparisons. Everything is synchronous except the listing,
// which completes through two deferred helper events, and the change
// notifications of the application's folder watcher. Relative paths are
// resolved against the connection's current folder.
//
// Writes are collected in a 256 KiB buffer and reach the file when more
// than 131071 bytes are held, on close, or after a write failed. With
// kOptionCloseOnDiskThread and a sink, the close of a file that still holds
// kDiskCloseThreshold gathered bytes or more answers 11 and completes
// through the sink once another thread wrote them, set the times and
// closed it; a close or open asked for before that waits for it and
// answers its status, once (an open answers a failed close's status
// instead of opening).
//
// CloseAside hands any file open for writing to the same thread and answers
// at once, so the next file may open meanwhile; each answers through
// OnClosedAsideComplete, in the order closed. They go to the thread
// kClosedAsideBatch at a time, when the open file's bytes start to go out
// on the way, or when HandOverClosedAside is called (as a caller that waits
// for their answers must, and now and then), waking it once for them all.
// At most kMostClosedAside wait for the thread: the next waits there for
// the oldest. A call naming the file of one (its open, times, rename,
// deletion, attributes) waits for it.
//
// Once the last file written was closed aside, a new file opened for
// writing from its start is made by that thread too, with its close, where
// its open cannot fail: in a folder this connection made that no one else
// may write in, or at a free name in the folder its last new file was made
// in, while its file system has room. Until then a call naming it, bytes
// that go out before the close, or a close in place make it there and
// then; a folder that refused such a file is not trusted again.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "engine/connection/connection.h"
#include "engine/os/local_os.h"
#include "foundation/files/vfile.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/fs_watcher.h"

namespace Interface {
class LocalConnection : public Connection, public IFileSystemWatcherSink {};
}  // namespace Interface

class LocalConnection : public VUnknown<Interface::LocalConnection> {
public:
    static const uint32_t kWriteBufferSize = 0x40000;
    static const uint32_t kWriteThreshold = 0x1FFFF;
    // Fewer gathered bytes close in place: the hand-over to the disk thread
    // and back (two thread wake-ups, and the transfer idle in between) costs
    // more than writing them, a file of 64 KiB included.
    static const uint32_t kDiskCloseThreshold = 0x10001;
    static const size_t kMostClosedAside = 32;
    static const size_t kClosedAsideBatch = 8;

    LocalConnection();
    ~LocalConnection() override;

    bool IsConnected() override { return false; }
    bool IsConnecting() override { return false; }
    bool IsEncrypted() override { return false; }
    void GetLastErrorText(VString& out) override;
    uint32_t Connect() override;
    uint32_t Disconnect(bool immediate) override;
    uint32_t AttachSession(Session* session) override;
    uint32_t Rename(const char* from, const char* to) override;
    uint32_t CreateDirectory(const char* path) override;
    uint32_t ReadDirectory(uint32_t flags, const char* path) override;
    uint32_t RemoveDirectory(const char* path) override;
    uint32_t ChangeDirectory(const char* path, uint32_t flag) override;
    uint32_t ChangeToParentDirectory(uint32_t flag) override;
    uint32_t GetCurrentDirectory(VString& out) override;
    uint32_t ClearListing() override;
    uint32_t OpenFile(const char* path, uint32_t flags, uint32_t offsetLow, uint32_t offsetHigh,
                      const char* localPath, uint64_t localSize) override;
    uint32_t ReadFile(IBuffer* buffer) override;
    uint32_t WriteFile(IBuffer* buffer, uint32_t* taken) override;
    uint32_t DeleteFile(const char* path) override;
    uint32_t CloseFile() override;
    bool CloseAside(uint32_t token) override;
    void HandOverClosedAside();
    // While a close set aside is answered: the file was to be made at its
    // close and could not be, so it failed as its open would have.
    bool AnswersUnmadeFile() const { return m_answeringUnmade; }
    // The open file's write or close failed because the file, to be made
    // on the way, could not be: the failure is its open's.
    bool OpenFileUnmade() const { return m_openUnmade; }
    uint32_t GetAttributes(const char* path, FileAttributes** entry, uint32_t flags) override;
    uint32_t SendKeepAlive() override;
    uint32_t SetPermissions(const char* path, uint32_t mode) override;
    uint32_t SetAttributes(const char* path, const uint64_t* modificationTime, const char* permissions) override;
    uint32_t SetOption(uint32_t kind, uintptr_t value) override;
    void SwitchUser(const char*, const char*) override {}
    void PopUser() override {}
    uint32_t GetFileSystemCapabilities() override { return 0; }
    uint32_t GetUserLevel() override { return 0; }
    bool WatchDirectory(const char* path, IConnectionWatchSink* sink, uint32_t cookie, uint32_t* handle,
                        VReportMessageParams* errors) override;
    bool UnwatchDirectory(uint32_t handle, VReportMessageParams* errors) override;
    uint32_t GetRootCount() override { return 0; }
    VString GetRootName(uint32_t) override { return VString(); }
    uint32_t GetRootFlags(uint32_t) override { return FileAttributes::kRootOther; }
    uint32_t GetWriteBlockSize() override { return 0; }
    uint32_t GetReadBlockSize() override { return 0; }
    // A local file reads and writes any length in one call.
    uint32_t GetBlocksPerBuffer() override { return 0; }
    bool GetSshConnectionService(IUnknown** out) override;
    uint32_t GetFileSize(const char* path, uint64_t* size, uint32_t attributeBits) override;
    // The bytes the file takes in a text transfer, each lone LF sent as CR LF;
    // GetFileSize answers 95 for text, as a transfer must not resume a text
    // file by that count.
    uint32_t GetTextTransferSize(const char* path, uint64_t* size);
    IOperatingSystem* GetOperatingSystem() override { return m_os.Get(); }
    int32_t GetOperatingSystemType() override { return 0; }

    // IConnectionHelperSink: the two steps of the local listing.
    void OnListingOpened(uint32_t status) override;
    void OnListingRead(uint32_t status) override;
    // IFileSystemWatcherSink.
    void OnFileSystemChange(int handle, intptr_t cookie) override;

    // Starts listing the folder; 11, the results come through the sink.
    uint32_t ListDirectory(const FileAttributes* folder);
    // The times the file open for writing gets on its descriptor just
    // before it is closed (the creation time is not applied on this
    // system); a file any of whose bytes failed gets IncompleteCopyTime.
    void SetTimesOnClose(uint64_t creation, uint64_t access, uint64_t modification);
    // The access and modification times of a closed file.
    uint32_t SetFileTimes(const char* path, uint64_t access, uint64_t modification);
    // What a copy that did not complete is dated: the start of 1970, older
    // than any source, so that no rule comparing times takes it for a whole
    // copy, while its bytes stay where a resume finds them.
    static uint64_t IncompleteCopyTime();

    // A connection its user is done with, made what a new one is for the
    // next: false, and nothing changed, while it has work under way (a file
    // open, closes not answered, a listing, watches, timers) or a holder
    // besides the caller.
    bool ReadyForReuse();

private:
    VString Resolve(const char* path);
    // Records the failure as the last error and answers it.
    uint32_t Fail(uint32_t status);
    uint32_t Flush();
    // Open for reading or writing, made or still to be made.
    bool FileOpen() const { return m_file->IsOpen() || m_createPending; }
    static VString ParentOf(const VString& path);
    // Whether a new file at the path may be made only when it is closed.
    bool CreatesLater(const VString& path);
    // Makes a file whose making waits, with the failure of its open.
    uint32_t CreateNow();
    bool RoomToMakeFiles(const VString& folder);
    // A folder just made that only this user may write in.
    void NoteOwnFolder(const VString& folder);
    void ForgetFolderUnder(const VString& path);
    // A file whose making failed on the way.
    void NoteUnmade(const VString& path);
    struct DiskClose;
    bool CloseOnDiskThread();
    // Whether a job of the disk thread can answer on this thread.
    static bool DiskThreadAnswers();
    // The open file, its gathered bytes and times, for the disk thread.
    std::shared_ptr<DiskClose> TakeOpenFile();
    // One job for them, answered as closes aside or not.
    void QueueOnDiskThread(std::vector<std::shared_ptr<DiskClose>> closes, bool aside);
    void OnDiskCloseDone(DiskClose* close);
    void OnClosedAsideDone(DiskClose* close);
    void WaitForAside(const VString& path);
    // Waits for the close on the disk thread, if any, and answers its status.
    uint32_t TakeDiskClose();
    uint32_t WriteOut(const uint8_t* data, uint32_t length);
    // Either time may be null: it is kept.
    uint32_t ApplyTimes(const char* path, const uint64_t* access, const uint64_t* modification);

    VUnknownPointer<LocalOS> m_os;
    VReportMessageParams m_lastError;
    LocalDirectoryState m_reader;
    std::unique_ptr<VFile> m_file;
    uint32_t m_openFlags;
    bool m_setTimes;
    uint64_t m_times[3];
    VUnknownPointer<VBasicBuffer> m_writeBuffer;
    bool m_writeFailed;
    bool m_closeOnDiskThread;
    bool m_createPending;    // opened, to be made at m_pendingPath
    VString m_pendingPath;
    bool m_closesAside;      // the last file written was closed aside
    bool m_answeringUnmade = false;
    bool m_openUnmade = false;
    // The failure of a making a call on its name brought forward, owed to
    // the file's next write or its close.
    uint32_t m_makingFailure = 0;
    VString m_madeFilesIn;   // the folder the last new file was made in
    static const size_t kMostOwnFolders = 16;
    std::vector<VString> m_ownFolders;   // the last made by CreateDirectory
    // Files made later in m_roomFolder before its room is looked at again;
    // the room asked for covers them many times over.
    static const uint32_t kRoomCheckEvery = 64;
    static const uint64_t kRoomFiles = 1024;
    static const uint64_t kRoomBytes = uint64_t(64) << 20;
    uint32_t m_roomLeft;
    VString m_roomFolder;
    std::shared_ptr<DiskClose> m_diskClose;   // not answered yet
    std::deque<std::shared_ptr<DiskClose>> m_aside;   // not answered yet, in order
    std::vector<std::shared_ptr<DiskClose>> m_asideBatch;   // not handed over yet
    std::map<int, VUnknownPointer<IConnectionWatchSink>> m_nativeWatches;
    VUnknownPointer<ISynchObject> m_watchLock;
};

// The local connections the file items of one parallel job are done with:
// the next file item takes one of them rather than making its own. Held by
// the job and by each item's request; main thread only.
class LocalConnectionShelf : public VUnknown<IUnknown> {
public:
    static const size_t kMostKept = 8;
    // One kept, or null.
    VUnknownPointer<LocalConnection> Take();
    // Kept when it is ready for reuse and there is room; let go otherwise.
    void Give(VUnknownPointer<LocalConnection> connection);

private:
    std::vector<VUnknownPointer<LocalConnection>> m_kept;
};
