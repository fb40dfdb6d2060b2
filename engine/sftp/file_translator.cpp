/*
 * Measures a converted file by pushing it block by block through a translating stream into a file
 * that adds up lengths and drops the data. Start reads the first block, each OnWrite reads the
 * next, and the end of the file or a read error closes the stream. OnClose then queues Execute,
 * which reports the total and the result.
 */
#include "engine/sftp/file_translator.h"

#include <cerrno>

#include "foundation/runtime/dispatcher.h"

TranslationFile::TranslationFile(IDeferredProcedureDispatcher* dispatcher)
    : m_dispatcher(AddRefPointer(dispatcher))
{
}

TranslationFile::~TranslationFile() = default;

void TranslationFile::SetSink(IFileSink* sink)
{
    m_sink = AddRefPointer(sink);
}

void TranslationFile::Write(uintptr_t cookie, IBuffer* buffer, uint64_t)
{
    m_total += buffer->GetDataLength();
    // The raw pointer owns the record until Execute takes it over, so each queued call must be run
    // once for its record to be freed.
    m_dispatcher->Queue(this, uintptr_t(new Record{0, cookie, AddRefPointer(buffer)}));
}

void TranslationFile::Close(uintptr_t cookie)
{
    m_dispatcher->Queue(this, uintptr_t(new Record{1, cookie, {}}));
}

void TranslationFile::Execute(uintptr_t argument)
{
    std::unique_ptr<Record> record(reinterpret_cast<Record*>(argument));
    // The sink may drop the last outside reference to this file during its callback.
    VUnknownPointer<TranslationFile> self = AddRefPointer(this);
    VUnknownPointer<IFileSink> sink = m_sink;
    if (record->kind == 0) {
        if (sink)
            sink->OnWrite(this, record->cookie, nullptr, record->buffer, int(record->buffer->GetDataLength()));
        return;
    }
    if (sink)
        sink->OnClose(this, record->cookie, nullptr);
    m_sink.Reset();
}

FileTranslator::FileTranslator(const char* localPath, IStreamFile* stream, IFileTranslatorSink* sink)
    : m_localPath(localPath ? localPath : ""), m_stream(AddRefPointer(stream)), m_sink(AddRefPointer(sink))
{
}

FileTranslator::~FileTranslator()
{
    m_file.Close();
}

void FileTranslator::Cancel()
{
    m_cancelled = true;
    // A block still in the stream lets go when it comes back.
    if (!m_writing)
        Detach();
}

void FileTranslator::Detach()
{
    // The stream and its counting file hold each other until the stream is
    // closed; nobody hears that close.
    VUnknownPointer<FileTranslator> self = AddRefPointer(this);
    // Moved out first, so that a second Detach finds nothing to close.
    if (VUnknownPointer<IStreamFile> stream = std::move(m_stream)) {
        stream->SetSink(nullptr);
        stream->Close(0);
    }
}

void FileTranslator::Start()
{
    IDeferredProcedureDispatcher* dispatcher = GetDeferredProcedureDispatcher();
    m_counter = new TranslationFile(dispatcher);
    m_stream->Attach(m_counter, 0);
    m_stream->SetSink(this);
    m_file.SetShareMode(kShareRead);
    if (!m_file.Open(m_localPath.GetString(), kAccessRead, kOpenExisting)) {
        // The open error is reported through the dispatcher, so the sink is not called from inside
        // Start. A missing errno becomes 2.
        m_result = errno ? uint32_t(errno) : 2;
        dispatcher->Queue(this, 0);
        Detach();
        return;
    }
    VUnknownPointer<VBasicBuffer> buffer(new VBasicBuffer(kBlockSize));
    ReadBlock(buffer);
}

void FileTranslator::ReadBlock(IBuffer* buffer)
{
    if (m_cancelled)
        return;
    int count = 0;
    bool ok = m_file.ReadAt(buffer->GetData(), kBlockSize, int64_t(m_readOffset), &count);
    if (ok && count > 0) {
        m_readOffset += uint64_t(count);
        buffer->SetDataLength(uint32_t(count));
        // Set before the write, because the answer may come inside the call and clears it.
        m_writing = true;
        m_stream->Write(0, buffer);
        return;
    }
    m_result = ok ? 0 : (errno ? uint32_t(errno) : 5);
    m_file.Close();
    // OnClose resets m_stream, so a local reference keeps the stream alive through its own Close.
    VUnknownPointer<IStreamFile> stream = m_stream;
    stream->Close(0);
}

void FileTranslator::OnWrite(IStreamFile*, uintptr_t, IReportMessageParams* status, IBuffer* buffer, uint32_t)
{
    m_writing = false;
    if (m_cancelled) {
        Detach();
        return;
    }
    if (status && status->GetCode() != 0 && m_result == 0)
        m_result = status->GetCode();
    ReadBlock(buffer);
}

void FileTranslator::OnClose(IStreamFile* stream, uintptr_t, IReportMessageParams*)
{
    GetDeferredProcedureDispatcher()->Queue(this, 0);
    if (stream)
        stream->SetSink(nullptr);
    m_stream.Reset();
}

void FileTranslator::Execute(uintptr_t)
{
    // A Cancel made after the report was queued still silences it.
    if (m_cancelled)
        return;
    VUnknownPointer<FileTranslator> self = AddRefPointer(this);
    VUnknownPointer<IFileTranslatorSink> sink = m_sink;
    if (sink)
        sink->OnTranslationComplete(m_counter ? m_counter->GetTotal() : 0, m_result);
}
