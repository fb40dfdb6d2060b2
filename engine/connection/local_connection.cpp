#include "engine/connection/local_connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include "engine/base/app_services.h"
#include "engine/base/engine_status.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/directory.h"
#include "foundation/files/find_data.h"
#include "foundation/runtime/critical_section.h"
#include "foundation/runtime/deferred_call.h"
#include "foundation/runtime/dispatcher.h"
#include "foundation/runtime/local_file_worker.h"
#include "foundation/runtime/vevent.h"
#include "foundation/runtime/scoped_lock.h"
#include "foundation/runtime/vmutex.h"
#include "foundation/time/time_functions.h"

namespace {

const uint32_t kNoSuchPath = 2;
const uint32_t kAlreadyExists = 17;
const uint32_t kNotSupported = 95;
const uint32_t kNoFileOpen = 9;
const uint32_t kOpenTargetFailed = 0xE13D00C2;
const uint32_t kResumeTargetFailed = 0xE13D00C3;
const uint32_t kOpenSourceFailed = 0xE13D00C4;
const uint32_t kResumeSourceFailed = 0xE13D00C5;

uint32_t LastError()
{
    uint32_t error = GetErrno();
    return error ? error : uint32_t(EIO);
}

// Write buffers outlive their connections: a parallel download opens a
// connection per file, and a fresh 256 KiB block is mapped anew each time
// and faults on every page it fills.
class WriteBufferPool {
public:
    VUnknownPointer<VBasicBuffer> Take()
    {
        {
            ScopedLock lock(m_lock);
            if (!m_free.empty()) {
                VUnknownPointer<VBasicBuffer> buffer = std::move(m_free.back());
                m_free.pop_back();
                return buffer;
            }
        }
        return VUnknownPointer<VBasicBuffer>(new VBasicBuffer(LocalConnection::kWriteBufferSize));
    }

    void Give(VUnknownPointer<VBasicBuffer>& buffer)
    {
        if (!buffer)
            return;
        buffer->SetDataLength(0);
        {
            ScopedLock lock(m_lock);
            if (m_free.size() < kKept) {
                m_free.push_back(std::move(buffer));
                return;
            }
        }
        buffer.Reset();
    }

private:
    // As many as the closes set aside hold, and a few more.
    static const size_t kKept = LocalConnection::kMostClosedAside + 8;
    VUnknownPointer<VCriticalSection> m_lock{new VCriticalSection};
    std::vector<VUnknownPointer<VBasicBuffer>> m_free;
};

// Never destroyed: connections the session cache holds at exit give theirs
// back after static destructors ran.
WriteBufferPool& Pool()
{
    static WriteBufferPool* pool = new WriteBufferPool;
    return *pool;
}

// One thread for the closes of every local connection, in the order asked.
// Never destroyed, as the pool: a close is asked for only by an operation
// that waits for its answer.
LocalFileWorker* DiskWorker()
{
    static LocalFileWorker* worker = [] {
        LocalFileWorker* made = new LocalFileWorker;
        made->AddRef();
        return made;
    }();
    return worker;
}

// 0, or the system's error for the first write that failed.
uint32_t WriteAll(VFile& file, const uint8_t* data, uint32_t length)
{
    while (length > 0) {
        int written = 0;
        if (!file.Write(data, length, &written) || written <= 0)
            return LastError();
        data += written;
        length -= uint32_t(written);
    }
    return kStatusSuccess;
}

// Dates a written file on its descriptor, before it is closed; a file any
// of whose bytes failed gets the incomplete date, whatever was asked.
uint32_t DateWritten(VFile& file, bool failed, const uint64_t* times, uint32_t result)
{
    uint64_t incomplete = LocalConnection::IncompleteCopyTime();
    FILETIME access = UInt64ToFileTime(failed ? incomplete : times[1]);
    FILETIME modification = UInt64ToFileTime(failed ? incomplete : times[2]);
    if (!file.SetTimes(nullptr, &access, &modification) && result == kStatusSuccess)
        return LastError();
    return result;
}

}  // namespace

// A close on the disk thread, shared by the connection and the thread's job.
struct LocalConnection::DiskClose {
    std::unique_ptr<VFile> file;
    VUnknownPointer<VBasicBuffer> data;
    bool setTimes = false;
    uint64_t times[3] = {0, 0, 0};
    uint32_t token = 0;   // a close set aside: its caller's token
    VString path;
    VUnknownPointer<VEvent> done{new VEvent};   // set once the job ran
    bool create = false;  // the file is made here, at `path`
    // Written by the job before `done`.
    uint32_t status = kStatusSuccess;
    bool writeFailed = false;
    bool createFailed = false;

    // As the synchronous close, step by step; the buffer goes back as soon
    // as it is written, so a close waiting for its answer holds no more.
    void Run()
    {
        if (create && !file->Open(path.GetString(), kAccessWrite, kCreateAlways)) {
            // Nothing written, so nothing to date: the open made nothing,
            // or what it made is left as a failed open leaves it.
            status = LastError();
            createFailed = writeFailed = true;
            Pool().Give(data);
            done->Set();
            return;
        }
        status = data ? WriteAll(*file, data->GetData(), data->GetDataLength()) : kStatusSuccess;
        writeFailed = status != kStatusSuccess;
        if (setTimes)
            status = DateWritten(*file, writeFailed, times, status);
        file->Close();
        Pool().Give(data);
        done->Set();
    }
};

LocalConnection::LocalConnection()
    : m_os(new LocalOS), m_file(new VFile), m_openFlags(0), m_setTimes(false), m_times{0, 0, 0},
      m_writeFailed(false), m_closeOnDiskThread(false), m_createPending(false), m_closesAside(false),
      m_roomLeft(0), m_watchLock(NewMutex())
{
}

LocalConnection::~LocalConnection()
{
    // The sinks are let go after the lock.
    std::map<int, VUnknownPointer<IConnectionWatchSink>> watches;
    {
        ScopedLock guard(m_watchLock);
        watches.swap(m_nativeWatches);
    }
    watches.clear();
    // Closes set aside and never handed over (their answers would hold the
    // connection): written and closed here, unanswered.
    for (const auto& close : m_asideBatch)
        close->Run();
    m_file->Close();
    Pool().Give(m_writeBuffer);
}

bool LocalConnection::ReadyForReuse()
{
    if (FileOpen() || m_diskClose || !m_aside.empty() || !m_asideBatch.empty() || m_reader.reader ||
        !m_listing.empty() || m_listingComplete || !m_watches.empty() || !m_nativeWatches.empty() ||
        (m_helper && (m_helper->IsTimerRunning() || m_helper->IsWatchTimerRunning())))
        return false;
    // A disk thread's answer on its way holds a reference too.
    if (!HoldsOnlyReference(this))
        return false;
    ForgetUsers();
    m_lastError = VReportMessageParams();
    m_file.reset(new VFile);
    m_openFlags = 0;
    m_setTimes = false;
    std::fill(m_times, m_times + 3, 0);
    Pool().Give(m_writeBuffer);
    m_writeFailed = false;
    m_closeOnDiskThread = false;
    m_closesAside = false;
    m_madeFilesIn = VString();
    m_ownFolders.clear();
    m_roomLeft = 0;
    m_refusedNames.clear();
    m_listingCut = false;
    return true;
}

VUnknownPointer<LocalConnection> LocalConnectionShelf::Take()
{
    if (m_kept.empty())
        return VUnknownPointer<LocalConnection>();
    VUnknownPointer<LocalConnection> connection = std::move(m_kept.back());
    m_kept.pop_back();
    return connection;
}

void LocalConnectionShelf::Give(VUnknownPointer<LocalConnection> connection)
{
    if (connection && m_kept.size() < kMostKept && connection->ReadyForReuse())
        m_kept.push_back(std::move(connection));
}

void LocalConnection::GetLastErrorText(VString& out)
{
    out = m_lastError.GetOneLineText();
    int length = out.GetLength();
    if (length > 0 && isspace(static_cast<unsigned char>(out[length - 1])))
        out = out.Left(length - 1);
}

uint32_t LocalConnection::Connect()
{
    return kEngineFailure;
}

uint32_t LocalConnection::Disconnect(bool)
{
    return kStatusSuccess;
}

uint32_t LocalConnection::AttachSession(Session*)
{
    return kEngineFailure;
}

VString LocalConnection::Resolve(const char* path)
{
    if (path == nullptr || *path == '\0')
        return m_currentFolder;
    VString out;
    if (!m_os->ResolvePath(path, m_currentFolder.GetString(), out) || out.IsEmpty())
        out = path;
    return out;
}

uint32_t LocalConnection::Fail(uint32_t status)
{
    m_lastError.Reset(status);
    return status;
}

uint32_t LocalConnection::Rename(const char* from, const char* to)
{
    VString source = Resolve(from), target = Resolve(to);
    WaitForAside(source);
    WaitForAside(target);
    // Either may have been a folder of ours.
    ForgetFolderUnder(source);
    ForgetFolderUnder(target);
    if (!::MoveFile(source.GetString(), target.GetString()))
        return Fail(LastError());
    return kStatusSuccess;
}

uint32_t LocalConnection::CreateDirectory(const char* path)
{
    VString folder = Resolve(path);
    if (::CreateDirectory(folder.GetString())) {
        NoteOwnFolder(folder);
        return kStatusSuccess;
    }
    uint32_t error = LastError();
    VFindData data;
    if (error == kAlreadyExists && GetFindDataForPath(folder.GetString(), data, true))
        return kStatusSuccess;
    return error;
}

uint32_t LocalConnection::ReadDirectory(uint32_t, const char*)
{
    return kEngineFailure;
}

uint32_t LocalConnection::RemoveDirectory(const char* path)
{
    VString folder = Resolve(path);
    ForgetFolderUnder(folder);
    return ::RemoveDirectory(folder.GetString()) ? kStatusSuccess : LastError();
}

uint32_t LocalConnection::ChangeDirectory(const char* path, uint32_t)
{
    VString folder = Resolve(path);
    VFindData data;
    if (folder.IsEmpty() || !GetFindDataForPath(folder.GetString(), data, true))
        return kNoSuchPath;
    m_currentFolder = folder;
    return kStatusSuccess;
}

uint32_t LocalConnection::ChangeToParentDirectory(uint32_t flag)
{
    VString parent, name;
    m_os->SplitPath(m_currentFolder.GetString(), parent, name);
    return ChangeDirectory(parent.GetString(), flag);
}

uint32_t LocalConnection::GetCurrentDirectory(VString& out)
{
    out = m_currentFolder;
    return kStatusSuccess;
}

uint32_t LocalConnection::ClearListing()
{
    ResetListing();
    return kStatusSuccess;
}

uint32_t LocalConnection::ListDirectory(const FileAttributes* folder)
{
    ResetListing();
    int result = m_os->OpenDirectory(folder, false, nullptr, m_reader);
    if (m_helper)
        m_helper->PostListingOpened(uint32_t(result));
    return kStatusPending;
}

void LocalConnection::OnListingOpened(uint32_t status)
{
    if (m_sink)
        m_sink->OnReadDirectoryComplete(m_cookie, status);
    if (status != kStatusSuccess)
        return;
    EntryList entries;
    m_os->ReadDirectoryEntries(m_reader, entries);
    for (auto& entry : entries)
        if (!RefuseListedName(entry->GetName()))
            m_listing.push_back(std::move(entry));
    if (m_helper)
        m_helper->PostListingRead(kStatusSuccess);
}

void LocalConnection::OnListingRead(uint32_t status)
{
    m_os->CloseDirectory(m_reader);
    m_listingComplete = true;
    m_listingStatus = status;
    if (m_sink)
        m_sink->OnDirectoryEntries(m_cookie, status);
}

uint32_t LocalConnection::OpenFile(const char* path, uint32_t flags, uint32_t offsetLow, uint32_t offsetHigh,
                                   const char*, uint64_t)
{
    // A file opened again (a resume) finds the earlier one whole; a close
    // that failed on the disk thread answers here, as that file's failure.
    if (m_diskClose) {
        uint32_t closed = TakeDiskClose();
        if (closed != kStatusSuccess)
            return closed;
    }
    // One opened and never closed is left as it always was: made.
    CreateNow();
    m_file->Close();
    if (m_writeBuffer)
        m_writeBuffer->SetDataLength(0);
    m_openFlags = flags;
    m_setTimes = false;
    m_writeFailed = false;
    m_openUnmade = false;
    m_makingFailure = 0;
    VString file = Resolve(path);
    WaitForAside(file);
    int64_t offset = int64_t((uint64_t(offsetHigh) << 32) | offsetLow);
    bool write = (flags & kOpenWrite) != 0;
    m_file->SetShareMode(write ? kShareRead : kShareRead | kShareWrite);
    // A link another user planted at the name is refused, not written through.
    // Nor is a pipe opened: its open would wait for its other end.
    m_file->SetFlags((write ? kFlagNoFollow : 0) | kFlagNoPipe);
    unsigned disposition = write && offset == 0 ? kCreateAlways : kOpenExisting;
    if (disposition == kCreateAlways && CreatesLater(file)) {
        m_createPending = true;
        m_pendingPath = file;
        return kStatusSuccess;
    }
    if (!m_file->Open(file.GetString(), write ? kAccessWrite : kAccessRead, disposition)) {
        uint32_t error = LastError();
        m_lastError.Reset(write ? kOpenTargetFailed : kOpenSourceFailed);
        return error;
    }
    if (disposition == kCreateAlways)
        m_madeFilesIn = ParentOf(file);
    if (offset != 0 && !m_file->Seek(offset, SEEK_SET)) {
        uint32_t error = LastError();
        m_lastError.Reset(write ? kResumeTargetFailed : kResumeSourceFailed);
        m_file->Close();
        return error;
    }
    return kStatusSuccess;
}

VString LocalConnection::ParentOf(const VString& path)
{
    int slash = path.ReverseFind('/');
    return slash > 0 ? path.Left(slash) : VString();
}

bool LocalConnection::CreatesLater(const VString& path)
{
    // A file made when it closes aside saves the transfer thread its
    // creation; one closed in place would only add the look at its name.
    // Only where the outcome is known: in the folder the last file was made
    // in, at a name nothing holds (a link or a file there takes the open
    // of today, with its refusal or its lock).
    if (!m_closesAside || !m_sink || !DiskThreadAnswers())
        return false;
    VString folder = ParentOf(path);
    // No one else adds names to a folder of ours: its own files' are all.
    bool own = std::find(m_ownFolders.begin(), m_ownFolders.end(), folder) != m_ownFolders.end();
    if (!own && (m_madeFilesIn.IsEmpty() || folder != m_madeFilesIn))
        return false;
    if (!RoomToMakeFiles(folder))
        return false;
    struct stat st;
    return own || (fstatat(AT_FDCWD, path.GetString(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT);
}

bool LocalConnection::RoomToMakeFiles(const VString& folder)
{
    // A file system short of inodes or space fails the making of a file,
    // which must then fail as its open: those files are made at once.
    if (m_roomLeft > 0 && folder == m_roomFolder) {
        --m_roomLeft;
        return true;
    }
    m_roomLeft = 0;
    struct statvfs room;
    if (statvfs(folder.GetString(), &room) != 0 || (room.f_files != 0 && room.f_favail < kRoomFiles) ||
        uint64_t(room.f_bavail) * room.f_frsize < kRoomBytes)
        return false;
    m_roomFolder = folder;
    m_roomLeft = kRoomCheckEvery - 1;
    return true;
}

uint32_t LocalConnection::CreateNow()
{
    if (!m_createPending)
        return kStatusSuccess;
    m_createPending = false;
    if (!m_file->Open(m_pendingPath.GetString(), kAccessWrite, kCreateAlways)) {
        uint32_t error = LastError();
        m_writeFailed = true;
        m_openUnmade = true;
        NoteUnmade(m_pendingPath);
        return error;
    }
    return kStatusSuccess;
}

void LocalConnection::NoteUnmade(const VString& path)
{
    // Its folder is not trusted again, and the failure is its open's.
    ForgetFolderUnder(ParentOf(path));
    m_lastError.Reset(kOpenTargetFailed);
}

void LocalConnection::NoteOwnFolder(const VString& folder)
{
    struct stat st;
    if (fstatat(AT_FDCWD, folder.GetString(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
        (st.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR))
        return;
    if (m_ownFolders.size() >= kMostOwnFolders)
        m_ownFolders.erase(m_ownFolders.begin());
    m_ownFolders.push_back(folder);
}

void LocalConnection::ForgetFolderUnder(const VString& path)
{
    // A folder files were made in, or one above it, goes, moves, or
    // refused a file.
    auto under = [&path](const VString& folder) {
        return !folder.IsEmpty() && folder.Left(path.GetLength()) == path &&
               (folder.GetLength() == path.GetLength() || folder[path.GetLength()] == '/');
    };
    if (under(m_madeFilesIn))
        m_madeFilesIn = VString();
    m_ownFolders.erase(std::remove_if(m_ownFolders.begin(), m_ownFolders.end(), under), m_ownFolders.end());
}

uint32_t LocalConnection::ReadFile(IBuffer* buffer)
{
    if (!m_file->IsOpen() || buffer == nullptr)
        return kNoFileOpen;
    int read = 0;
    if (!m_file->Read(buffer->GetData(), buffer->GetCapacity(), &read)) {
        buffer->SetDataLength(0);
        uint32_t error = GetErrno();
        if (error == kErrorEndOfFile)
            return Fail(kErrorEndOfFile);
        return error ? Fail(error) : kStatusSuccess;
    }
    buffer->SetDataLength(uint32_t(read > 0 ? read : 0));
    if (read <= 0)
        return Fail(kErrorEndOfFile);
    return kStatusSuccess;
}

uint32_t LocalConnection::WriteFile(IBuffer* buffer, uint32_t* taken)
{
    if (!FileOpen())
        return m_makingFailure ? m_makingFailure : kNoFileOpen;
    if (taken)
        *taken = 0;
    if (buffer) {
        uint32_t length = buffer->GetDataLength();
        if (!m_writeFailed && length > kWriteThreshold && (!m_writeBuffer || m_writeBuffer->GetDataLength() == 0)) {
            // As large as a gathered write: it goes out from where it lies.
            if (taken)
                *taken = length;
            return WriteOut(buffer->GetData(), length);
        }
        // Made on the first write: a connection that only reads (every
        // file of a parallel upload has one) never needs it.
        if (!m_writeBuffer)
            m_writeBuffer = Pool().Take();
        m_writeBuffer->Append(buffer->GetData(), buffer->GetDataLength(), 0);
        if (taken)
            *taken = buffer->GetDataLength();
        if (!m_writeFailed && m_writeBuffer->GetDataLength() <= kWriteThreshold)
            return kStatusSuccess;
    }
    return Flush();
}

uint32_t LocalConnection::Flush()
{
    if (!m_writeBuffer)
        return kStatusSuccess;
    uint32_t result = WriteOut(m_writeBuffer->GetData(), m_writeBuffer->GetDataLength());
    // After a failure the data is dropped: the caller learns of it now.
    m_writeBuffer->SetDataLength(0);
    return result;
}

uint32_t LocalConnection::WriteOut(const uint8_t* data, uint32_t length)
{
    // Bytes that go out before the close need the file now.
    uint32_t made = CreateNow();
    if (made != kStatusSuccess)
        return made;
    // A file long enough to be written on the way takes a while: the files
    // closed before it are not left waiting for it.
    HandOverClosedAside();
    uint32_t result = WriteAll(*m_file, data, length);
    if (result == kStatusSuccess)
        return kStatusSuccess;
    m_writeFailed = true;
    return Fail(result);
}

uint32_t LocalConnection::DeleteFile(const char* path)
{
    VString file = Resolve(path);
    WaitForAside(file);
    if (!::DeleteFile(file.GetString()))
        return Fail(LastError());
    return kStatusSuccess;
}

uint32_t LocalConnection::CloseFile()
{
    if (m_diskClose)
        return TakeDiskClose();
    if (!FileOpen()) {
        // Nothing was made: what was gathered for it goes.
        uint32_t owed = m_makingFailure;
        m_makingFailure = 0;
        if (owed)
            Pool().Give(m_writeBuffer);
        return owed;
    }
    if (m_openFlags & kOpenWrite)
        m_closesAside = false;
    if ((m_openFlags & kOpenWrite) && m_closeOnDiskThread && m_sink && !m_writeFailed && m_writeBuffer &&
        m_writeBuffer->GetDataLength() >= kDiskCloseThreshold && CloseOnDiskThread())
        return kStatusPending;
    // A cancelled or failed file is made here, as it was at its open.
    uint32_t result = CreateNow();
    if (result != kStatusSuccess) {
        Pool().Give(m_writeBuffer);
        return result;
    }
    if (m_openFlags & kOpenWrite) {
        result = WriteFile(nullptr, nullptr);
        if (m_setTimes)
            result = DateWritten(*m_file, m_writeFailed, m_times, result);
    }
    m_file->Close();
    Pool().Give(m_writeBuffer);
    return result;
}

// The gathered bytes, the times and the close go to the disk thread, so the
// thread that runs the transfers does not wait on the page cache; the same
// status comes back through the sink.
bool LocalConnection::CloseOnDiskThread()
{
    if (!DiskThreadAnswers())
        return false;
    m_diskClose = TakeOpenFile();
    QueueOnDiskThread({m_diskClose}, false);
    return true;
}

bool LocalConnection::DiskThreadAnswers()
{
    IDeferredProcedureDispatcher* dispatcher = GetDeferredProcedureDispatcher();
    return dispatcher && dispatcher->DrainsWorkFromOtherThreads();
}

std::shared_ptr<LocalConnection::DiskClose> LocalConnection::TakeOpenFile()
{
    auto close = std::make_shared<DiskClose>();
    close->file = std::move(m_file);
    m_file.reset(new VFile);
    close->data = std::move(m_writeBuffer);
    close->setTimes = m_setTimes;
    std::copy(m_times, m_times + 3, close->times);
    close->create = m_createPending;
    close->path = m_createPending ? m_pendingPath : close->file->GetPath();
    m_createPending = false;
    return close;
}

void LocalConnection::QueueOnDiskThread(std::vector<std::shared_ptr<DiskClose>> closes, bool aside)
{
    VUnknownPointer<IDeferredProcedureDispatcher> dispatcher(
        AddRefPointer<IDeferredProcedureDispatcher>(GetDeferredProcedureDispatcher()));
    // One job and one answer for them all. The answer takes the
    // connection's reference along, so that its last reference never goes
    // on the disk thread.
    auto answer = [dispatcher, self = AddRefPointer(this), aside](std::vector<std::shared_ptr<DiskClose>> done) mutable {
        DeferredCall::Post(dispatcher, [self = std::move(self), done = std::move(done), aside] {
            for (const auto& close : done) {
                if (aside)
                    self->OnClosedAsideDone(close.get());
                else
                    self->OnDiskCloseDone(close.get());
            }
        });
    };
    auto run = [](const std::vector<std::shared_ptr<DiskClose>>& jobs) {
        for (const auto& close : jobs)
            close->Run();
    };
    if (!DiskWorker()->Queue([closes, answer, run]() mutable {
            run(closes);
            answer(std::move(closes));
        })) {
        // No thread: the closes happen here, and still answer through the sink.
        run(closes);
        answer(std::move(closes));
    }
}

bool LocalConnection::CloseAside(uint32_t token)
{
    if (m_diskClose || !FileOpen() || !(m_openFlags & kOpenWrite) || !m_sink || m_writeFailed ||
        !DiskThreadAnswers())
        return false;
    // Above the bound the caller waits for the oldest still on the disk
    // thread, so a disk slower than the network holds the transfer back.
    size_t running = 0;
    for (const auto& close : m_aside)
        running += !close->done->Wait(0);
    if (running >= kMostClosedAside)
        HandOverClosedAside();
    for (auto it = m_aside.begin(); running >= kMostClosedAside && it != m_aside.end(); ++it)
        if (!(*it)->done->Wait(0)) {
            (*it)->done->Wait(VEvent::kInfinite);
            --running;
        }
    std::shared_ptr<DiskClose> close = TakeOpenFile();
    close->token = token;
    m_closesAside = true;
    m_aside.push_back(close);
    m_asideBatch.push_back(std::move(close));
    if (m_asideBatch.size() >= kClosedAsideBatch)
        HandOverClosedAside();
    return true;
}

void LocalConnection::HandOverClosedAside()
{
    if (m_asideBatch.empty())
        return;
    std::vector<std::shared_ptr<DiskClose>> batch;
    batch.swap(m_asideBatch);
    QueueOnDiskThread(std::move(batch), true);
}

void LocalConnection::OnClosedAsideDone(DiskClose* close)
{
    auto it = m_aside.begin();
    while (it != m_aside.end() && it->get() != close)
        ++it;
    if (it == m_aside.end())
        return;
    std::shared_ptr<DiskClose> done = std::move(*it);
    m_aside.erase(it);
    if (done->status != kStatusSuccess)
        Fail(done->status);
    if (done->createFailed)
        NoteUnmade(done->path);
    m_answeringUnmade = done->createFailed;
    if (m_sink)
        m_sink->OnClosedAsideComplete(m_cookie, done->token, done->status);
    m_answeringUnmade = false;
}

void LocalConnection::WaitForAside(const VString& path)
{
    // A file named while it waits to be made is made, as it was at its open.
    if (m_createPending && path == m_pendingPath)
        m_makingFailure = CreateNow();
    for (const auto& close : m_aside)
        if (close->path == path) {
            HandOverClosedAside();
            close->done->Wait(VEvent::kInfinite);
        }
}

void LocalConnection::OnDiskCloseDone(DiskClose* close)
{
    // A close or open asked for meanwhile took the answer already.
    if (m_diskClose.get() != close)
        return;
    uint32_t status = TakeDiskClose();
    if (m_sink)
        m_sink->OnCloseFileComplete(m_cookie, status);
}

uint32_t LocalConnection::TakeDiskClose()
{
    std::shared_ptr<DiskClose> close = std::move(m_diskClose);
    if (!close)
        return kStatusSuccess;
    // Short: at most one file's gathered bytes.
    close->done->Wait(VEvent::kInfinite);
    if (close->writeFailed)
        m_writeFailed = true;
    if (close->status != kStatusSuccess)
        Fail(close->status);
    if (close->createFailed) {
        m_openUnmade = true;
        NoteUnmade(close->path);
    }
    return close->status;
}

uint32_t LocalConnection::SetOption(uint32_t kind, uintptr_t value)
{
    if (kind != kOptionCloseOnDiskThread)
        return Connection::SetOption(kind, value);
    m_closeOnDiskThread = value != 0;
    return kStatusSuccess;
}

uint32_t LocalConnection::GetAttributes(const char* path, FileAttributes** entry, uint32_t)
{
    VString resolved = Resolve(path);
    WaitForAside(resolved);
    VUnknownPointer<FileAttributes> made(m_os->CreateEntryForPath(resolved.GetString()));
    if (made == nullptr)
        return kNoSuchPath;
    if (entry) {
        VUnknownPointer<FileAttributes> old(*entry);
        *entry = made.Detach();
    }
    return kStatusSuccess;
}

uint32_t LocalConnection::SendKeepAlive()
{
    return kEngineFailure;
}

uint32_t LocalConnection::SetPermissions(const char*, uint32_t)
{
    return kEngineFailure;
}

uint32_t LocalConnection::SetAttributes(const char* path, const uint64_t* modificationTime, const char*)
{
    return ApplyTimes(path, nullptr, modificationTime);
}

uint32_t LocalConnection::SetFileTimes(const char* path, uint64_t access, uint64_t modification)
{
    return ApplyTimes(path, &access, &modification);
}

uint32_t LocalConnection::ApplyTimes(const char* path, const uint64_t* access, const uint64_t* modification)
{
    VString resolved = Resolve(path);
    WaitForAside(resolved);
    VFile file;
    file.SetShareMode(kShareRead);
    if (!file.Open(resolved.GetString(), kAccessWrite, kOpenExisting))
        return Fail(LastError());
    if (access || modification) {
        FILETIME accessed = UInt64ToFileTime(access ? *access : 0);
        FILETIME modified = UInt64ToFileTime(modification ? *modification : 0);
        if (!file.SetTimes(nullptr, access ? &accessed : nullptr, modification ? &modified : nullptr)) {
            uint32_t error = LastError();
            file.Close();
            return Fail(error);
        }
    }
    file.Close();
    return kStatusSuccess;
}

uint64_t LocalConnection::IncompleteCopyTime()
{
    return UnixToFileTicks(0);
}

bool LocalConnection::WatchDirectory(const char* path, IConnectionWatchSink* sink, uint32_t cookie,
                                     uint32_t* handle, VReportMessageParams* errors)
{
    IApp* app = GetApp();
    VUnknownPointer<VFileSystemWatcher> watcher;
    if (app == nullptr || !app->GetFileSystemWatcher(watcher.Receive()) || watcher == nullptr) {
        if (errors)
            errors->Reset(kNotSupported);
        return false;
    }
    int made = 0;
    bool ok = sink && watcher->AddWatch(Resolve(path).GetString(), 1, this, intptr_t(cookie), &made, errors);
    watcher.Reset();
    if (!ok)
        return false;
    VUnknownPointer<IConnectionWatchSink> replaced = AddRefPointer(sink);   // let go after the lock
    {
        ScopedLock guard(m_watchLock);
        std::swap(m_nativeWatches[made], replaced);
    }
    if (handle)
        *handle = uint32_t(made);
    return true;
}

bool LocalConnection::UnwatchDirectory(uint32_t handle, VReportMessageParams* errors)
{
    if (handle & kPolledWatchBit)
        return RemoveDirectoryWatch(handle, errors);
    bool answer = true;
    IApp* app = GetApp();
    VUnknownPointer<VFileSystemWatcher> watcher;
    if (app && app->GetFileSystemWatcher(watcher.Receive()) && watcher) {
        answer = watcher->RemoveWatch(int(handle), errors);
        watcher.Reset();
    }
    VUnknownPointer<IConnectionWatchSink> sink;
    {
        ScopedLock guard(m_watchLock);
        auto found = m_nativeWatches.find(int(handle));
        if (found != m_nativeWatches.end()) {
            sink = std::move(found->second);
            m_nativeWatches.erase(found);
        }
    }
    if (sink == nullptr) {
        if (answer && errors)
            errors->Reset(kEngineBadParameter);
        return false;
    }
    return answer;
}

void LocalConnection::OnFileSystemChange(int handle, intptr_t cookie)
{
    VUnknownPointer<IConnectionWatchSink> sink;
    {
        ScopedLock guard(m_watchLock);
        auto found = m_nativeWatches.find(handle);
        if (found == m_nativeWatches.end())
            return;
        sink = found->second;
    }
    // The watcher says only that something changed: look again.
    sink->OnDirectoryChanged(uint32_t(handle), kWatchChangePoll, nullptr, nullptr, uint32_t(cookie), 0);
}

bool LocalConnection::GetSshConnectionService(IUnknown** out)
{
    if (out)
        *out = nullptr;
    return false;
}

// The bytes a text transfer puts on the wire: a line end written as LF
// alone goes as CR LF.
static uint32_t TextTransferSize(const char* path, uint64_t& size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? uint32_t(kNoSuchPath) : uint32_t(errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return kNoSuchPath;
    }
    uint64_t total = 0;
    char previous = 0;
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            uint32_t failed = uint32_t(errno);
            close(fd);
            return failed;
        }
        if (got == 0)
            break;
        total += uint64_t(got);
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] == '\n' && previous != '\r')
                ++total;
            previous = buffer[i];
        }
    }
    close(fd);
    size = total;
    return kStatusSuccess;
}

uint32_t LocalConnection::GetFileSize(const char* path, uint64_t* size, uint32_t attributeBits)
{
    if (attributeBits & FileAttributes::kFolder)
        return kNotSupported;
    VUnknownPointer<FileAttributes> entry;
    uint32_t status = GetAttributes(path, entry.Receive(), 0);
    if (status != kStatusSuccess)
        return status;
    if (size)
        *size = entry->GetSize();
    return kStatusSuccess;
}

uint32_t LocalConnection::GetTextTransferSize(const char* path, uint64_t* size)
{
    uint64_t found = 0;
    VString resolved = Resolve(path);
    WaitForAside(resolved);
    uint32_t status = TextTransferSize(resolved.GetString(), found);
    if (status == kStatusSuccess && size)
        *size = found;
    return status;
}

void LocalConnection::SetTimesOnClose(uint64_t creation, uint64_t access, uint64_t modification)
{
    m_setTimes = true;
    m_times[0] = creation;
    m_times[1] = access;
    m_times[2] = modification;
}
