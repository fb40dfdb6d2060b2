// The open local file and the local folder listing of the SFTP tab, behind
// the interfaces the remote objects implement. Every request is queued on
// the dispatcher and answered later through the sink, on the dispatcher's
// thread. With a worker, the file's requests run on the worker in request
// order and only their answers come back to the dispatcher.
#pragma once

#include <cstdint>
#include <memory>

#include "filesystems/remote_file_system.h"
#include "foundation/files/directory.h"
#include "foundation/files/vfile.h"
#include "foundation/runtime/deferred_procedure.h"
#include "foundation/runtime/deferred_call.h"
#include "foundation/text/text_codec.h"
#include "foundation/runtime/local_file_worker.h"

class LocalFile : public VUnknown<IFile>, public VFile {
public:
    // A null worker: the file's work runs on the dispatcher's thread.
    LocalFile(IDeferredProcedureDispatcher* dispatcher, ITextCodec* codec, LocalFileWorker* worker = nullptr);
    ~LocalFile() override;
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    using VFile::Open;
    void SetSink(IFileSink* sink) override;
    // For the next open: 3 no lock, 1 others may read, 0 exclusive.
    void SetShareMode(unsigned mode) override { VFile::SetShareMode(mode); }
    void Open(const char* path, uint32_t access, int disposition, const SSH2::SftpAttributes& attributes,
              uintptr_t cookie) override;
    void Read(uintptr_t cookie, IBuffer* buffer, uint64_t offset, uint32_t length) override;
    void Write(uintptr_t cookie, IBuffer* buffer, uint64_t offset) override;
    void FStat(uint32_t flags, uintptr_t cookie) override;
    void FSetStat(const SSH2::SftpAttributes& attributes, uintptr_t cookie) override;
    void RequestReceipt(uintptr_t cookie, const char* algorithms, unsigned char isSigned) override;
    void SendReceipt(uintptr_t cookie, const VString& receipt) override;
    void Close(uintptr_t cookie) override;
    bool IsOpen() override { return __atomic_load_n(&m_open, __ATOMIC_ACQUIRE); }
    void SetExpectedSize(uint64_t) override {}

    // The digest of the whole open file under a hash of the SSH library;
    // null with *error filled on failure. The file position is kept.
    VUnknownPointer<IBuffer> HashContents(const char* algorithm, VReportMessageParams* error);
    bool HasWriteAccess() const { return m_writeAccess; }

private:
    // Runs later, on the worker or else on the dispatcher's thread, the file
    // held meanwhile.
    template <class Work>
    void Post(Work work)
    {
        VUnknownPointer<LocalFile> self = AddRefPointer(this);
        // The worker lets go of the file on the dispatcher's thread, so the
        // file and its sink never go on the worker.
        if (m_worker && m_worker->Queue([self, work]() mutable {
                work(self.Get());
                IDeferredProcedureDispatcher* dispatcher = self->m_dispatcher;
                DeferredCall::Post(dispatcher, [held = std::move(self)] {});
            }))
            return;
        DeferredCall::Post(m_dispatcher, [self, work]() mutable { work(self.Get()); });
    }
    // Gives the sink to `answer` on the dispatcher's thread: at once when the
    // work runs there, else on a later turn. The sink is read there only.
    template <class Answer>
    void Reply(Answer answer)
    {
        if (!m_worker) {
            if (IFileSink* sink = m_sink)
                answer(sink);
            return;
        }
        VUnknownPointer<LocalFile> self = AddRefPointer(this);
        DeferredCall::Post(m_dispatcher, [self, answer]() mutable {
            if (IFileSink* sink = self->m_sink)
                answer(sink);
        });
    }
    void NoteOpen() { __atomic_store_n(&m_open, VFile::IsOpen(), __ATOMIC_RELEASE); }

    VUnknownPointer<IDeferredProcedureDispatcher> m_dispatcher;
    VUnknownPointer<ITextCodec> m_codec;
    VUnknownPointer<LocalFileWorker> m_worker;
    VUnknownPointer<IFileSink> m_sink;
    bool m_writeAccess;
    bool m_dataRead;
    bool m_open;   // read from any thread
};

class LocalDirectory : public VUnknown<IDirectory> {
public:
    LocalDirectory(IDeferredProcedureDispatcher* dispatcher, ITextCodec* codec);
    ~LocalDirectory() override;
    LocalDirectory(const LocalDirectory&) = delete;
    LocalDirectory& operator=(const LocalDirectory&) = delete;

    void SetCookie(int cookie) override { m_userData = cookie; }
    int GetCookie() override { return m_userData; }
    void SetSink(IDirectorySink* sink) override;
    void Open(const char* path) override;
    void OpenChangeWatch(const char* path, bool subdirectories, uint32_t filter, uint32_t value) override;
    void ReadNext() override;
    void ReadChanges() override;
    void Close() override;
    bool IsCaseSensitive() override { return true; }

private:
    template <class Work>
    void Post(Work work);

    VUnknownPointer<IDeferredProcedureDispatcher> m_dispatcher;
    VUnknownPointer<ITextCodec> m_codec;
    VUnknownPointer<IDirectorySink> m_sink;
    std::unique_ptr<VDirectoryReader> m_reader;
    VString m_path;
    int m_userData;
};
