/*
 * Runs file and folder requests as small pieces of queued work and turns their results into sink
 * calls. A request copies or holds its arguments and posts a lambda, which calls into the VFile
 * base, reads errno on failure and hands the answer to Reply. File work may run on a worker, so it
 * reaches the sink only through Reply; folder work runs on the dispatcher and calls its sink
 * directly. Requests rely on their order: a Read or FStat posted after an Open works on the
 * descriptor that Open left.
 */
#include "halyard/sftp/local_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "foundation/runtime/deferred_call.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/file_retry.h"
#include "halyard/sftp/sftp_codes.h"

namespace {

// Reference counted, so a lambda can carry the report to a later turn. Success is passed to the
// sinks as a null report.
VUnknownPointer<IReportMessageParams> Report(uint32_t code)
{
    return VUnknownPointer<IReportMessageParams>(new VReportMessageParams(code));
}

// Call it straight after the failed call and on the same thread: errno is per thread, and a later
// system call may overwrite it.
VUnknownPointer<IReportMessageParams> LastError() { return Report(GetErrno()); }

}  // namespace

// ---- LocalFile ----

LocalFile::LocalFile(IDeferredProcedureDispatcher* dispatcher, ITextCodec* codec, LocalFileWorker* worker)
    : m_dispatcher(AddRefPointer(dispatcher)),
      m_codec(AddRefPointer(codec)),
      m_worker(AddRefPointer(worker)),
      m_writeAccess(false),
      m_dataRead(false),
      m_open(false)
{
    // Opens take no lock until SetShareMode asks for one.
    VFile::SetShareMode(3);
}

LocalFile::~LocalFile() {}

// Takes effect at once rather than in request order: Reply reads the sink when it answers, so an
// answer still pending goes to the new sink. Close keeps this hold, unlike the directory's Close.
void LocalFile::SetSink(IFileSink* sink) { m_sink = AddRefPointer(sink); }

void LocalFile::Open(const char* path, uint32_t access, int disposition, const SSH2::SftpAttributes&,
                     uintptr_t cookie)
{
    // Copied because the caller's string may be gone by the time the work runs.
    VString p(path);
    Post([p, access, disposition, cookie](LocalFile* file) {
        bool ok = file->VFile::Open(p.GetString(), access, unsigned(disposition));
        VUnknownPointer<IReportMessageParams> error = ok ? VUnknownPointer<IReportMessageParams>() : LastError();
        file->m_writeAccess = (access & (kAccessWrite | kAccessWriteData | kAccessAppendData)) != 0;
        // Comes before Reply, so IsOpen is already up to date when the sink hears of the open.
        file->NoteOpen();
        file->Reply([file, cookie, error](IFileSink* sink) { sink->OnOpen(file, cookie, error); });
    });
}

// Reads at an explicit offset, so several requests can be queued without sharing a file position.
// End of file is answered as an error with an empty buffer. With a 100-byte file, a read of 64 at
// offset 60 gives 40 bytes and no error; the next, at offset 100, gives 0 bytes and
// kFsErrEndOfFile.
void LocalFile::Read(uintptr_t cookie, IBuffer* buffer, uint64_t offset, uint32_t length)
{
    VUnknownPointer<IBuffer> held = AddRefPointer(buffer);
    Post([held, offset, length, cookie](LocalFile* file) {
        int read = 0;
        bool ok = file->ReadAt(held->GetData(), length, int64_t(offset), &read);
        // Saved before the buffer calls below, which could change errno.
        uint32_t systemError = ok ? 0 : GetErrno();
        held->SetDataLength(ok ? uint32_t(read) : 0);
        VUnknownPointer<IReportMessageParams> error;
        // Once some data has been read, a failure is reported as the general kFsErrCannotRead.
        // Before that, and for a bad descriptor at any time, the system's own code is kept.
        if (ok && read > 0)
            file->m_dataRead = true;
        else if (ok)
            error = Report(kFsErrEndOfFile);
        else if (file->m_dataRead && systemError != EBADF)
            error = Report(kFsErrCannotRead);
        else
            error = Report(systemError);
        file->Reply([file, cookie, error, held](IFileSink* sink) { sink->OnRead(file, cookie, error, held); });
    });
}

void LocalFile::Write(uintptr_t cookie, IBuffer* buffer, uint64_t offset)
{
    VUnknownPointer<IBuffer> held = AddRefPointer(buffer);
    Post([held, offset, cookie](LocalFile* file) {
        int written = 0;
        bool ok = file->WriteAt(held->GetData(), held->GetDataLength(), int64_t(offset), &written);
        VUnknownPointer<IReportMessageParams> error = ok ? VUnknownPointer<IReportMessageParams>() : LastError();
        // The sink gets the count the write reported, or 0 on failure, and the buffer back to
        // compare it with.
        int count = ok ? written : 0;
        file->Reply([file, cookie, error, held, count](IFileSink* sink) {
            sink->OnWrite(file, cookie, error, held, count);
        });
    });
}

void LocalFile::FStat(uint32_t, uintptr_t cookie)
{
    Post([cookie](LocalFile* file) {
        SSH2::SftpAttributes attributes;
        bool ok = attributes.FromLocalFile(file->GetDescriptor());
        VUnknownPointer<IReportMessageParams> error = ok ? VUnknownPointer<IReportMessageParams>() : LastError();
        file->Reply([file, cookie, error, ok, attributes](IFileSink* sink) {
            // The pointer refers to the lambda's own copy and is good only during the call; a sink
            // that needs the attributes later must copy them.
            sink->OnFStat(file, cookie, error, ok ? &attributes : nullptr);
        });
    });
}

void LocalFile::FSetStat(const SSH2::SftpAttributes& attributes, uintptr_t cookie)
{
    SSH2::SftpAttributes copy = attributes;
    // Cleared on the copy, so the caller's attributes stay as they were and no ACL is requested of
    // the local file.
    copy.flags &= ~uint32_t(SSH2::kSftpAttrAcl);
    Post([copy, cookie](LocalFile* file) mutable {
        bool ok = copy.ApplyToLocalFile(file->GetDescriptor(), file->GetPath().GetString());
        VUnknownPointer<IReportMessageParams> error = ok ? VUnknownPointer<IReportMessageParams>() : LastError();
        file->Reply([file, cookie, error](IFileSink* sink) { sink->OnFSetStat(file, cookie, error); });
    });
}

void LocalFile::Close(uintptr_t cookie)
{
    Post([cookie](LocalFile* file) {
        file->VFile::Close();
        // Refreshes the flag after the close, so IsOpen is already false when OnClose arrives.
        file->NoteOpen();
        file->Reply([file, cookie](IFileSink* sink) { sink->OnClose(file, cookie, nullptr); });
    });
}

// ---- LocalDirectory ----

LocalDirectory::LocalDirectory(IDeferredProcedureDispatcher* dispatcher, ITextCodec* codec)
    : m_dispatcher(AddRefPointer(dispatcher)), m_codec(AddRefPointer(codec)), m_userData(0)
{
}

// The reader (and its folder handle) goes with the directory.
LocalDirectory::~LocalDirectory() {}

// Holds the directory until the work has run, so a caller may drop its own reference right after a
// request.
template <class Work>
void LocalDirectory::Post(Work work)
{
    VUnknownPointer<LocalDirectory> self = AddRefPointer(this);
    DeferredCall::Post(m_dispatcher, [self, work]() mutable { work(self.Get()); });
}

void LocalDirectory::SetSink(IDirectorySink* sink) { m_sink = AddRefPointer(sink); }

void LocalDirectory::Open(const char* path)
{
    VString p(path);
    Post([p](LocalDirectory* directory) {
        // A listing still open is closed first; its sink stays for this one.
        if (directory->m_reader) {
            directory->m_reader.reset();
            if (VUnknownPointer<IDirectorySink> sink = directory->m_sink)
                sink->OnClose(directory, nullptr);
        }
        // Opened aside and installed only on success, so a non-null m_reader means an open
        // listing. After a failure m_reader stays null, and ReadNext reports just the end.
        std::unique_ptr<VDirectoryReader> reader(new VDirectoryReader);
        int error = reader->Open(p.GetString());
        if (error == 0) {
            directory->m_reader = std::move(reader);
            directory->m_path = p;
        }
        VUnknownPointer<IReportMessageParams> report;
        if (error != 0)
            report = Report(uint32_t(error));
        if (VUnknownPointer<IDirectorySink> sink = directory->m_sink)
            sink->OnOpen(directory, report);
    });
}

// Answers through OnOpen like a real open, so the caller's usual failure path handles it. A
// listing already open is left alone.
void LocalDirectory::OpenChangeWatch(const char*, bool, uint32_t, uint32_t)
{
    Post([](LocalDirectory* directory) {
        VUnknownPointer<IReportMessageParams> report = Report(kFsErrNotImplemented);
        if (VUnknownPointer<IDirectorySink> sink = directory->m_sink)
            sink->OnOpen(directory, report);
    });
}

// Delivers all remaining entries in one turn, then OnReadEnd, which also comes when no listing is
// open.
void LocalDirectory::ReadNext()
{
    Post([](LocalDirectory* directory) {
        VUnknownPointer<IDirectorySink> sink = directory->m_sink;
        if (directory->m_reader) {
            VString name;
            while (directory->m_reader->Next(name)) {
                // A link is listed as the link itself, never as what it names,
                // so walks over the listing stay inside their tree.
                VString path = directory->m_path + VString("/") + name;
                struct stat st;
                // An entry may vanish between the listing and this call. It is still reported,
                // with attributes taken from a zeroed stat.
                if (!RetryTransient([&] { return lstat(path.GetString(), &st) == 0; }))
                    memset(&st, 0, sizeof(st));
                SSH2::SftpAttributes attributes(6);
                attributes.FromLocalStat(st);
                if (sink)
                    sink->OnEntry(directory, name.GetString(), &attributes, true);
                if (!directory->m_reader)
                    break;   // the sink closed the listing
            }
        }
        if (sink)
            sink->OnReadEnd(directory, nullptr);
    });
}

void LocalDirectory::ReadChanges()
{
    Post([](LocalDirectory* directory) {
        VUnknownPointer<IReportMessageParams> report = Report(kFsErrNotImplemented);
        VUnknownPointer<IDirectorySink> sink = directory->m_sink;
        // A sink that does not offer the change interface gets no answer at all.
        IDirectorySink::IChange* change =
            sink ? QueryHeldInterface<IDirectorySink::IChange>(sink, IID_IDirectoryChangeSink) : nullptr;
        if (change)
            change->OnChangesRead(directory, report);
    });
}

void LocalDirectory::Close()
{
    Post([](LocalDirectory* directory) {
        directory->m_reader.reset();
        // Moved out so that the directory's hold ends here, while the local one keeps the sink
        // alive through OnClose. Requests run after this find no sink until SetSink is called
        // again.
        VUnknownPointer<IDirectorySink> sink = std::move(directory->m_sink);
        if (sink)
            sink->OnClose(directory, nullptr);
    });
}
