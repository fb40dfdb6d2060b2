// The size a text upload will have once its line ends are converted. An
// SCP upload announces the file's size before the first byte, so a text
// upload to a server with other line ends is measured first: the local
// file is read in blocks through a translating stream set up like the
// upload's, into a file that only counts what it is given.
#pragma once

#include <cstdint>

#include "filesystems/remote_file_system.h"
#include "filesystems/stream_file.h"
#include "foundation/containers/buffer.h"
#include "foundation/files/vfile.h"
#include "foundation/runtime/deferred_procedure.h"
#include "foundation/text/vstring.h"

class IFileTranslatorSink : public IUnknown {
public:
    // The converted size, and 0 or the system error that ended the run.
    virtual void OnTranslationComplete(uint64_t size, uint32_t status) = 0;
};

namespace Interface {
class TranslationFile : public IFile, public IDeferredProcedure {};
class FileTranslator : public IStreamFileSink, public IDeferredProcedure {};
}  // namespace Interface

// Counts the bytes written to it; every completion comes from the dispatcher.
class TranslationFile : public VUnknown<Interface::TranslationFile> {
public:
    explicit TranslationFile(IDeferredProcedureDispatcher* dispatcher);
    ~TranslationFile() override;

    uint64_t GetTotal() const { return m_total; }

    void SetSink(IFileSink* sink) override;
    void Open(const char*, uint32_t, int, const SSH2::SftpAttributes&, uintptr_t) override {}
    void Read(uintptr_t, IBuffer*, uint64_t, uint32_t) override {}
    void Write(uintptr_t cookie, IBuffer* buffer, uint64_t offset) override;
    void FStat(uint32_t, uintptr_t) override {}
    void FSetStat(const SSH2::SftpAttributes&, uintptr_t) override {}
    void RequestReceipt(uintptr_t, const char*, unsigned char) override {}
    void SendReceipt(uintptr_t, const VString&) override {}
    void Close(uintptr_t cookie) override;
    bool IsOpen() override { return false; }
    void SetExpectedSize(uint64_t) override {}

    void Execute(uintptr_t argument) override;

private:
    struct Record {
        int kind;   // 0 write, 1 close
        uintptr_t cookie;
        VUnknownPointer<IBuffer> buffer;
    };

    VUnknownPointer<IDeferredProcedureDispatcher> m_dispatcher;
    VUnknownPointer<IFileSink> m_sink;
    uint64_t m_total = 0;
};

class FileTranslator : public VUnknown<Interface::FileTranslator> {
public:
    static const uint32_t kBlockSize = 32768;

    // `stream` is the translating stream, made by the caller.
    FileTranslator(const char* localPath, IStreamFile* stream, IFileTranslatorSink* sink);
    ~FileTranslator() override;

    // The result always comes later through the sink.
    void Start();
    // No further block is read and the sink is not called; the stream and
    // the counting file let go of each other.
    void Cancel();

    // IStreamFileSink: each written block brings the next; the close ends.
    void OnOpen(IStreamFile*, uintptr_t, IReportMessageParams*) override {}
    void OnRead(IStreamFile*, uintptr_t, IReportMessageParams*, IBuffer*) override {}
    void OnWrite(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* status, IBuffer* buffer,
                 uint32_t written) override;
    void OnFStat(IStreamFile*, uintptr_t, IReportMessageParams*, const SSH2::SftpAttributes*) override {}
    void OnFSetStat(IStreamFile*, uintptr_t, IReportMessageParams*) override {}
    void OnRequestReceipt(IStreamFile*, uintptr_t, IReportMessageParams*, IPacket*) override {}
    void OnSendReceipt(IStreamFile*, uintptr_t, IReportMessageParams*) override {}
    void OnClose(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* status) override;

    // IDeferredProcedure: the report.
    void Execute(uintptr_t argument) override;

private:
    void ReadBlock(IBuffer* buffer);
    void Detach();

    VString m_localPath;
    VUnknownPointer<IStreamFile> m_stream;
    VUnknownPointer<IFileTranslatorSink> m_sink;
    VFile m_file;
    VUnknownPointer<TranslationFile> m_counter;
    uint64_t m_readOffset = 0;
    uint32_t m_result = 0;
    bool m_cancelled = false;
    bool m_writing = false;   // a block is in the stream
};
