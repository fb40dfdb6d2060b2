// File streams of SFTPConnection: one remote file at a time, buffered or
// with its line ends converted, the measured size of a text upload over
// SCP, and the SSH connection of its own each file of a network device gets.

#include <algorithm>
#include <cstring>

#include "engine/base/engine_status.h"
#include "engine/connection/connection_manager.h"
#include "engine/session/session.h"
#include "engine/sftp/sftp_connection.h"
#include "engine/sftp/sftp_connection_internal.h"
#include "engine/sftp/ssh2_connection_manager.h"
#include "engine/sftp/sshcm_transport.h"
#include "filesystems/scp/scp_file.h"
#include "filesystems/text_stream_file.h"

using namespace sftpconnection;

namespace {

// The connections that have opened files ahead, for the others of their
// channel to take those files from. Main thread only.
std::vector<SFTPConnection*>& Lenders()
{
    static std::vector<SFTPConnection*> lenders;
    return lenders;
}

}  // namespace

uint32_t SFTPConnection::OpenFile(const char* path, uint32_t flags, uint32_t offsetLow, uint32_t offsetHigh,
                                  const char* localPath, uint64_t localSize)
{
    if (!m_fileSystem)
        return 107;
    m_early = EarlyAttributes();
    m_openPath = ToServerPath(path);
    m_openFlags = flags;
    m_openOffset = (uint64_t(offsetHigh) << 32) | offsetLow;
    m_openLocalPath = (flags & kOpenWrite) && localPath ? localPath : "";
    m_openAccess = ((flags & kOpenRead) ? 1 : 0) | ((flags & kOpenWrite) ? 2 : 0);
    bool create = (flags & kOpenCreateA) != 0, truncate = (flags & kOpenCreateB) != 0;
    m_openDisposition = create && truncate ? kFileCreateAlways
                        : create           ? kFileOpenAlways
                        : truncate         ? kFileTruncateExisting
                                           : kFileOpenExisting;
    VString remoteLineEnd = m_session ? m_session->GetRemoteLineEnd() : VString("\n");
    if (m_mode == kScp && (flags & kOpenWrite) && localPath && *localPath && (flags & kOpenText) &&
        remoteLineEnd != "\n") {
        // scp announces the size before the data: measure the converted file.
        VUnknownPointer<TextStreamFile> measure(new TextStreamFile(remoteLineEnd, VString("\n")));
        if (m_translator)
            m_translator->Cancel();
        m_translator = new FileTranslator(localPath, measure, this);
        VUnknownPointer<FileTranslator> translator = m_translator;
        translator->Start();
        VReportMessageParams determining(kMsgDeterminingSize);
        NotifyStatus(&determining);
        return kStatusPending;
    }
    if (AdoptOpenedAhead(m_openPath, flags))
        return kStatusPending;
    uint32_t status = OpenStream(m_mode == kScp && (flags & kOpenWrite) ? localSize : 0, nullptr);
    return status != kStatusSuccess ? status : kStatusPending;
}

VUnknownPointer<StreamFile> SFTPConnection::NewPlainStream()
{
    // An SFTP server serves one handle's requests in the order sent;
    // an SCP file is a stream of its own.
    VUnknownPointer<StreamFile> plain(new StreamFile);
    bool behind = m_mode == kSftp;
    plain->SetCloseBehindWrites(behind);
    if (behind)
        plain->SetRequestSizes(GetReadBlockSize(), GetWriteBlockSize());
    return plain;
}

bool SFTPConnection::OpenAhead(const char* path, uint32_t flags, int32_t localMode, const uint32_t* reads,
                               size_t readCount)
{
    // Only what opens as a plain read, or a plain write of a new file, from
    // the start, as the file's own OpenFile would open it. A write ahead
    // makes the file only where there is none, so that nothing existing is
    // cut short before its turn: where one is, its own open makes it as ever.
    VString remoteLineEnd = m_session ? m_session->GetRemoteLineEnd() : VString("\n");
    bool write = (flags & kOpenWrite) != 0;
    bool replaces = (flags & kOpenCreateA) && (flags & kOpenCreateB);
    if (!HasRoomAhead() || !path || write == ((flags & kOpenRead) != 0) || (write && !replaces) ||
        ((flags & kOpenText) && remoteLineEnd != "\n"))
        return false;
    VString serverPath = ToServerPath(path);
    for (const OpenedAhead& ahead : m_ahead)
        if (ahead.path == serverPath)
            return true;
    VUnknownPointer<IFile> file(m_fileSystem->CreateFile());
    if (!file)
        return false;
    VUnknownPointer<StreamFile> plain = NewPlainStream();
    VUnknownPointer<IStreamFile> stream(plain.Detach());
    if (!m_lending) {
        m_lending = true;
        Lenders().push_back(this);
    }
    m_ahead.emplace_back();
    OpenedAhead& ahead = m_ahead.back();
    ahead.path = serverPath;
    ahead.flags = flags;
    ahead.write = write;
    ahead.stream = stream;
    if (reads && !write)
        ahead.readLengths.assign(reads, reads + readCount);
    file->SetExpectedSize(0);
    stream->Attach(file, 0);
    stream->SetSink(this);
    SSH2::SftpAttributes attributes(unsigned(m_fileSystem->GetProtocolVersion()));
    if (write && localMode >= 0) {
        attributes.flags |= SSH2::kSftpAttrPermissions;
        attributes.permissions = uint32_t(localMode);
    }
    stream->Open(serverPath.GetString(), write ? 2 : 1, write ? kFileCreateNew : kFileOpenExisting, attributes, 0);
    return true;
}

bool SFTPConnection::HasRoomAhead() const
{
    return m_mode == kSftp && m_fileSystem && m_connected &&
           m_ahead.size() + std::max<size_t>(m_aside.size(), 1) <= kOpenAheadFiles;
}

void SFTPConnection::LetGoOfOpenedAhead(OpenedAhead& ahead)
{
    if (ahead.write && ahead.stream && !ahead.answered) {
        // Whether it made the file is known once its open answers.
        m_unwanted.push_back(std::move(ahead));
        return;
    }
    if (ahead.write && ahead.stream) {
        RemoveMadeAhead(ahead);
        return;
    }
    // The close goes (behind the open, if that is still out); nobody hears
    // of it, but DropOpenedAhead answers once the server has closed it.
    if (VUnknownPointer<IStreamFile> stream = std::move(ahead.stream)) {
        m_closingAhead.push_back(stream);
        stream->Close(0);
    }
}

void SFTPConnection::RemoveMadeAhead(OpenedAhead& ahead)
{
    // Closed, then removed behind the close: the server takes them in turn.
    if (VUnknownPointer<IStreamFile> stream = std::move(ahead.stream)) {
        stream->SetSink(nullptr);
        stream->Close(0);
    }
    if (!m_fileSystem)
        return;
    VUnknownPointer<StatusSink> sink(new StatusSink(this, &SFTPConnection::OnMadeAheadRemoved));
    ++m_removalsOut;
    m_fileSystem->Remove(sink, ahead.path.GetString(), 0);
}

void SFTPConnection::OnMadeAheadRemoved(IReportMessageParams*, uint32_t)
{
    if (m_removalsOut)
        --m_removalsOut;
    AnswerDropWhenDone();
}

void SFTPConnection::AnswerDropWhenDone()
{
    // A connection that is gone answers no more.
    bool done = (m_unwanted.empty() && m_closingAhead.empty() && m_removalsOut == 0) || !m_fileSystem || !m_connected;
    if (!m_dropAnswerOwed || !done)
        return;
    m_dropAnswerOwed = false;
    VUnknownPointer<SFTPConnection> self = AddRefPointer(this);
    if (m_sink)
        m_sink->OnDeleteFileComplete(m_cookie, kStatusSuccess);
}

uint32_t SFTPConnection::DropOpenedAhead()
{
    std::deque<OpenedAhead> dropped;
    dropped.swap(m_ahead);
    for (OpenedAhead& ahead : dropped)
        LetGoOfOpenedAhead(ahead);
    // Nobody to answer (a connection let go of by its owner): the next
    // owner is not told of it.
    m_dropAnswerOwed = false;
    if ((m_unwanted.empty() && m_closingAhead.empty() && m_removalsOut == 0) || !m_fileSystem || !m_connected ||
        !m_sink)
        return kStatusSuccess;
    m_dropAnswerOwed = true;
    return kStatusPending;
}

void SFTPConnection::ForgetOpenedAhead(const char* path)
{
    VString serverPath = ToServerPath(path);
    for (auto it = m_ahead.begin(); it != m_ahead.end(); ++it) {
        if (it->path != serverPath)
            continue;
        OpenedAhead forgotten = std::move(*it);
        m_ahead.erase(it);
        LetGoOfOpenedAhead(forgotten);
        return;
    }
}

void SFTPConnection::StopLending()
{
    if (!m_lending)
        return;
    m_lending = false;
    std::vector<SFTPConnection*>& lenders = Lenders();
    lenders.erase(std::remove(lenders.begin(), lenders.end(), this), lenders.end());
}

bool SFTPConnection::TakeLentAhead(const VString& path)
{
    // A handle is the channel's, whichever connection opened it: the file
    // comes here with the answers held for it, and its stream's answers
    // from now on.
    if (!m_channel || m_mode != kSftp)
        return false;
    for (SFTPConnection* lender : Lenders()) {
        if (lender == this || lender->m_channel.Get() != m_channel.Get())
            continue;
        auto it = lender->m_ahead.begin();
        while (it != lender->m_ahead.end() && it->path != path)
            ++it;
        if (it == lender->m_ahead.end())
            continue;
        m_ahead.push_back(std::move(*it));
        lender->m_ahead.erase(it);
        if (m_ahead.back().stream)
            m_ahead.back().stream->SetSink(this);
        return true;
    }
    return false;
}

bool SFTPConnection::AdoptOpenedAhead(const VString& path, uint32_t flags)
{
    if (m_ahead.empty() && !TakeLentAhead(path))
        return false;
    size_t at = 0;
    while (at < m_ahead.size() && m_ahead[at].path != path)
        ++at;
    bool usable = at < m_ahead.size() && m_ahead[at].flags == flags && m_openOffset == 0;
    // Those named before this file will not be opened (nor this one, when
    // it opens otherwise); those after it still may.
    size_t keepFrom = at < m_ahead.size() ? at + 1 : at;
    // The adopted one is taken from where it lies until the others are
    // erased: a moved-to copy would make a new deque of reads.
    for (size_t i = 0; i < keepFrom; ++i)
        if (!usable || i != at)
            LetGoOfOpenedAhead(m_ahead[i]);
    // A write whose open ahead failed (a file was there) opens as its own.
    if (!usable || (m_ahead[at].write && !m_ahead[at].stream)) {
        m_ahead.erase(m_ahead.begin(), m_ahead.begin() + long(keepFrom));
        return false;
    }
    OpenedAhead& adopted = m_ahead[at];
    LetGoOfStream();
    m_stream = std::move(adopted.stream);
    m_streamClosesBehind = true;
    m_openPending = true;
    m_held.reads = std::move(adopted.reads);
    m_held.aheadOnly = !adopted.write;
    m_held.madeAhead = adopted.write && !adopted.answered;
    bool answered = adopted.answered;
    if (answered)
        m_held.answer = std::move(adopted.status);
    m_ahead.erase(m_ahead.begin(), m_ahead.begin() + long(keepFrom));
    StartFileIdleTimer();
    if (answered) {
        m_held.answerOwed = true;
        m_helper->PostFileAnswers();
    }
    return true;
}

void SFTPConnection::OnFileAnswersDeferred()
{
    VUnknownPointer<SFTPConnection> self = AddRefPointer(this);
    AnswerDropWhenDone();
    if (m_held.answerOwed) {
        m_held.answerOwed = false;
        VUnknownPointer<VReportMessageParams> status = std::move(m_held.answer);
        AnswerOpen(status.Get());
        return;
    }
    DeliverHeldReads();
}

void SFTPConnection::DeliverHeldReads()
{
    VUnknownPointer<SFTPConnection> self = AddRefPointer(this);
    while (!m_held.reads.empty() && m_held.reads.front().answered && m_held.reads.front().target) {
        HeldRead read = std::move(m_held.reads.front());
        m_held.reads.pop_front();
        if (read.ahead) {
            uint32_t length = std::min(read.ahead->GetDataLength(), read.target->GetCapacity());
            memcpy(read.target->GetData(), read.ahead->GetData(), length);
            read.target->SetDataLength(length);
        }
        m_idleStart = Now();
        uint32_t code = MapStatus(read.status.Get());
        if (m_sink)
            m_sink->OnReadComplete(m_cookie, code, read.target);
    }
    if (m_held.reads.empty() && m_held.closeOwed) {
        m_held.closeOwed = false;
        if (m_sink)
            m_sink->OnCloseFileComplete(m_cookie, kStatusSuccess);
    }
}

void SFTPConnection::ReopenForReads()
{
    // What was read ahead sits where the stream's next reads would go: a
    // new stream of the file takes the caller's reads from the start.
    std::deque<HeldRead> waiting;
    for (HeldRead& read : m_held.reads)
        if (read.target && !read.ahead)
            waiting.push_back(std::move(read));
    VUnknownPointer<IStreamFile> old = std::move(m_stream);
    old->SetSink(nullptr);
    old->Close(0);
    m_held.reads.clear();
    m_openPending = false;
    m_held.aheadOnly = false;
    m_stream = VUnknownPointer<IStreamFile>(NewPlainStream().Detach());
    VUnknownPointer<IFile> file(m_fileSystem ? m_fileSystem->CreateFile() : nullptr);
    m_held.reads = std::move(waiting);
    m_held.reopening = true;
    VUnknownPointer<IStreamFile> stream = m_stream;
    stream->Attach(file, 0);
    stream->SetSink(this);
    SSH2::SftpAttributes attributes(unsigned(m_fileSystem ? m_fileSystem->GetProtocolVersion() : 3));
    stream->Open(m_openPath.GetString(), 1, kFileOpenExisting, attributes, 0);
}

void SFTPConnection::OnTranslationComplete(uint64_t size, uint32_t status)
{
    VUnknownPointer<SFTPConnection> self = AddRefPointer(this);
    m_translator.Reset();
    if (status == kStatusSuccess)
        status = OpenStream(size, nullptr);
    if (status != kStatusSuccess && m_sink)
        m_sink->OnOpenFileComplete(m_cookie, status);
}

uint32_t SFTPConnection::OpenStream(uint64_t size, SSH2::IPacketPump* transport)
{
    if (!m_fileSystem)
        return 107;
    if (transport == nullptr && m_mode == kScp && (GetOperatingSystemType() == 13 || GetOperatingSystemType() == 14))
        return OpenDeviceTransport(size);
    // A file opened over one whose open or close has not come back: the
    // earlier stream goes, or its answers would be taken for this file's
    // and, replaced, it would keep its file and this connection forever.
    LetGoOfStream();
    VString remoteLineEnd = m_session ? m_session->GetRemoteLineEnd() : VString("\n");
    if ((m_openFlags & kOpenText) && remoteLineEnd != "\n") {
        m_stream = VUnknownPointer<IStreamFile>(new TextStreamFile(remoteLineEnd, VString("\n")));
        m_streamClosesBehind = false;
    } else {
        m_streamClosesBehind = m_mode == kSftp;
        m_stream = VUnknownPointer<IStreamFile>(NewPlainStream().Detach());
    }
    VUnknownPointer<IFile> file(m_fileSystem->CreateFile());
    if (!file)
        return kEngineFailure;
    file->SetExpectedSize(size);
    if (transport) {
        ScpFile* scp = QueryHeldInterface<ScpFile>(file.Get(), IID_ScpFile);
        if (scp == nullptr)
            return kEngineBadParameter;
        scp->SetTransport(transport);
        scp->SetNoQuotes(true);
    }
    VUnknownPointer<IStreamFile> stream = m_stream;
    stream->Attach(file, m_openOffset);
    stream->SetSink(this);
    m_openPending = true;
    SSH2::SftpAttributes attributes(unsigned(m_fileSystem->GetProtocolVersion()));
    // A file opened ahead was given its mode then: only its own open asks.
    int32_t mode = CreationMode(m_openLocalPath.GetString());
    if (mode >= 0) {
        attributes.flags |= SSH2::kSftpAttrPermissions;
        attributes.permissions = uint32_t(mode);
    }
    stream->Open(m_openPath.GetString(), m_openAccess, m_openDisposition, attributes, 0);
    StartFileIdleTimer();
    return kStatusSuccess;
}

uint32_t SFTPConnection::OpenDeviceTransport(uint64_t size)
{
    NetworkConnectionManager* manager = ::CreateConnectionManager("SCP", m_session);
    SSH2ConnectionManager* ssh = QueryHeldInterface<SSH2ConnectionManager>(manager, IID_SSH2ConnectionManager);
    if (ssh == nullptr) {
        ReleaseConnectionManager(manager);
        return kStatusNotStarted;
    }
    static uint32_t s_nextId = 0;
    FileTransportRequest* request = new FileTransportRequest;
    request->id = ++s_nextId ? s_nextId : ++s_nextId;
    request->manager = manager;
    request->size = size;
    m_fileTransports.push_back(request);
    SshcmTransport* transport = nullptr;
    uint32_t status = kStatusPending;
    if (ssh->GetTransport(&transport, this, request->id, &status)) {
        VUnknownPointer<SshcmTransport> held(transport);
        OnFileTransportReady(kStatusSuccess, held, request->id);
        return kStatusSuccess;
    }
    if (status != kStatusPending) {
        OnFileTransportClosed(request->id);
        return status;
    }
    return kStatusSuccess;
}

SFTPConnection::FileTransportRequest* SFTPConnection::FindFileTransport(uint32_t cookie)
{
    for (FileTransportRequest* request : m_fileTransports)
        if (request->id == cookie)
            return request;
    return nullptr;
}

void SFTPConnection::OnFileTransportReady(uint32_t status, SshcmTransport* transport, uint32_t cookie)
{
    FileTransportRequest* request = FindFileTransport(cookie);
    if (request == nullptr)
        return;
    if (status == kStatusSuccess && transport) {
        request->transport = AddRefPointer(transport);
        VUnknownPointer<SSH2::IPacketPump> pump;
        if (transport->GetConnectionService(pump.Receive()))
            status = OpenStream(request->size, pump);
        else
            status = 107;
    }
    if (status != kStatusSuccess && m_sink)
        m_sink->OnOpenFileComplete(m_cookie, status);
}

void SFTPConnection::OnFileTransportClosed(uint32_t cookie)
{
    FileTransportRequest* request = FindFileTransport(cookie);
    if (request == nullptr)
        return;
    m_fileTransports.erase(std::find(m_fileTransports.begin(), m_fileTransports.end(), request));
    SSH2ConnectionManager* ssh =
        QueryHeldInterface<SSH2ConnectionManager>(request->manager, IID_SSH2ConnectionManager);
    if (request->transport)
        request->transport->RemoveUser(this);
    if (ssh)
        ssh->CancelRequests(this);
    ReleaseConnectionManager(request->manager);
    delete request;
}

uint32_t SFTPConnection::ReadFile(IBuffer* buffer)
{
    if (!m_stream)
        return kEngineFileNotOpened;
    HeldRead* unbound = nullptr;
    bool bound = false;
    for (HeldRead& read : m_held.reads) {
        if (!read.ahead)
            continue;
        if (!read.target) {
            unbound = &read;
            break;
        }
        bound = true;
    }
    if (unbound && unbound->length == buffer->GetCapacity()) {
        unbound->target = AddRefPointer(buffer);
        if (unbound->answered)
            m_helper->PostFileAnswers();
        return kStatusPending;
    }
    // Past a read made ahead the stream's offsets are those of the reads
    // planned; the caller plans them as it reads.
    if (unbound && bound)
        return kEngineFailure;
    if (unbound || m_held.reopening) {
        // Not the read made ahead: it waits for the file's new opening.
        HeldRead read;
        read.target = AddRefPointer(buffer);
        m_held.reads.push_back(std::move(read));
        if (!m_held.reopening)
            ReopenForReads();
        return kStatusPending;
    }
    m_held.aheadOnly = false;
    VUnknownPointer<IStreamFile> stream = m_stream;
    stream->Read(0, buffer, buffer->GetCapacity());
    return kStatusPending;
}

uint32_t SFTPConnection::WriteFile(IBuffer* buffer, uint32_t* taken)
{
    if (!m_stream)
        return kEngineFileNotOpened;
    if (taken)
        *taken = buffer->GetDataLength();
    VUnknownPointer<IStreamFile> stream = m_stream;
    stream->Write(0, buffer);
    return kStatusPending;
}

bool SFTPConnection::ClosesBehindRequests()
{
    return m_stream && m_streamClosesBehind;
}

bool SFTPConnection::CloseAside(uint32_t token)
{
    // Only a plain write whose open has answered: its writes are out, and
    // the server answers them, the attributes and the close in turn.
    if (m_mode != kSftp || !m_connected || !m_stream || !m_streamClosesBehind || m_openPending ||
        !(m_openAccess & 2) || m_held.closing || m_held.reopening || m_aside.size() >= kMostClosedAside)
        return false;
    m_aside.emplace_back();
    ClosedAside& aside = m_aside.back();
    aside.stream = std::move(m_stream);
    aside.token = token;
    aside.early = m_early;
    m_early = EarlyAttributes();
    m_held.Reset();
    StopFileIdleTimer();
    VUnknownPointer<IStreamFile> stream = aside.stream;
    stream->Close(0);
    return true;
}

SFTPConnection::ClosedAside* SFTPConnection::FindAside(IStreamFile* stream)
{
    for (ClosedAside& aside : m_aside)
        if (aside.stream.Get() == stream)
            return &aside;
    return nullptr;
}

void SFTPConnection::AnswerClosedAside(IStreamFile* stream, IReportMessageParams* status)
{
    VUnknownPointer<SFTPConnection> self = AddRefPointer(this);
    auto it = m_aside.begin();
    while (it != m_aside.end() && it->stream.Get() != stream)
        ++it;
    if (it == m_aside.end())
        return;
    ClosedAside done = std::move(*it);
    m_aside.erase(it);
    uint32_t code = MapStatus(done.failure ? done.failure.Get() : status);
    if (code == kStatusSuccess && done.early.state == EarlyAttributes::kFailed && m_fileSystem) {
        // Refused on the handle: by name, as SetAttributes would, reported
        // only should it fail again.
        SSH2::SftpAttributes attributes(unsigned(m_fileSystem->GetProtocolVersion()));
        if (BuildAttributes(done.early.hasTime ? &done.early.modificationTime : nullptr,
                            done.early.permissions.IsEmpty() ? nullptr : done.early.permissions.GetString(),
                            attributes)) {
            VUnknownPointer<StatusSink> sink(new StatusSink(this, &SFTPConnection::OnAsideAttributesSet));
            m_fileSystem->SetStat(sink, done.early.path.GetString(), attributes, 0);
        }
    }
    if (m_sink)
        m_sink->OnClosedAsideComplete(m_cookie, done.token, code);
}

void SFTPConnection::OnAsideAttributesSet(IReportMessageParams* status, uint32_t)
{
    if (!status || status->GetCode() == 0)
        return;
    VReportMessageParams failed(kMsgSetAttributesFailed);
    failed.AddTextArgument(status->GetTextNoNewline());
    LogMessage(failed, kLogError);
}

void SFTPConnection::ForgetClosedAside()
{
    std::deque<ClosedAside> gone;
    gone.swap(m_aside);
    for (ClosedAside& aside : gone)
        if (aside.stream)
            aside.stream->SetSink(nullptr);
}

uint32_t SFTPConnection::GetBlocksPerBuffer()
{
    // The plain SFTP stream splits a long read or write into requests of
    // the block size; as many in flight as OpenSSH's client keeps.
    if (!m_stream || !m_streamClosesBehind)
        return 1;
    return (m_openAccess & 2) ? kStreamWriteBlocksPerBuffer : kStreamBlocksPerBuffer;
}

uint32_t SFTPConnection::CloseFile()
{
    if (m_held.reopening) {
        // It goes behind the reads waiting for the new opening.
        m_held.closeAfterReopen = true;
    } else if (m_stream && m_held.closing) {
        m_helper->PostCloseFile();
    } else if (m_stream && m_held.aheadOnly && !m_openPending) {
        // A read-only handle all of whose reads were made ahead: its close
        // is answered once they are, as the server would answer it, and
        // goes to the server behind them; nothing waits for its answer.
        while (!m_held.reads.empty() && !m_held.reads.back().target)
            m_held.reads.pop_back();
        m_held.closing = true;
        m_held.closeOwed = true;
        StopFileIdleTimer();
        VUnknownPointer<IStreamFile> stream = m_stream;
        stream->Close(0);
        m_helper->PostFileAnswers();
    } else if (m_stream) {
        if (m_openPending) {
            // The late open result is not delivered; the stream still closes
            // its file so that the two let go of each other.
            StopFileIdleTimer();
            LetGoOfStream();
            m_helper->PostCloseFile();
        } else {
            VUnknownPointer<IStreamFile> stream = m_stream;
            stream->Close(0);
        }
    } else if (m_translator) {
        m_translator->Cancel();
        m_translator.Reset();
        m_helper->PostCloseFile();
    } else {
        m_helper->PostCloseFile();
    }
    return kStatusPending;
}

void SFTPConnection::OnOpen(IStreamFile* stream, uintptr_t, IReportMessageParams* status)
{
    if (stream != m_stream.Get()) {
        for (auto it = m_unwanted.begin(); it != m_unwanted.end(); ++it) {
            if (it->stream.Get() != stream)
                continue;
            OpenedAhead unwanted = std::move(*it);
            m_unwanted.erase(it);
            if (status && status->GetCode() != 0) {
                unwanted.stream->SetSink(nullptr);
                unwanted.stream->Attach(nullptr, 0);
            } else {
                RemoveMadeAhead(unwanted);
            }
            AnswerDropWhenDone();
            return;
        }
        // A file opened ahead: its answer waits for its OpenFile, and a
        // failure leaves no stream holding its file.
        for (OpenedAhead& ahead : m_ahead) {
            if (ahead.stream.Get() != stream)
                continue;
            ahead.answered = true;
            if (status && status->GetCode() != 0) {
                ahead.status = VUnknownPointer<VReportMessageParams>(new VReportMessageParams);
                ahead.status->CopyFrom(status);
                VUnknownPointer<IStreamFile> failed = std::move(ahead.stream);
                failed->SetSink(nullptr);
                failed->Attach(nullptr, 0);
                break;
            }
            VUnknownPointer<IStreamFile> held = ahead.stream;
            for (uint32_t length : ahead.readLengths) {
                HeldRead read;
                read.ahead = VUnknownPointer<IBuffer>(new VBasicBuffer(length));
                read.length = length;
                ahead.reads.push_back(read);
                held->Read(0, read.ahead, length);
            }
            break;
        }
        return;
    }
    if (m_held.reopening) {
        VUnknownPointer<SFTPConnection> self = AddRefPointer(this);
        m_held.reopening = false;
        bool closeOwed = m_held.closeAfterReopen;
        m_held.closeAfterReopen = false;
        if (status == nullptr || status->GetCode() == 0) {
            std::deque<HeldRead> waiting = std::move(m_held.reads);
            m_held.reads.clear();
            VUnknownPointer<IStreamFile> reader = m_stream;
            for (HeldRead& read : waiting)
                reader->Read(0, read.target, read.target->GetCapacity());
            if (closeOwed)
                CloseFile();
            return;
        }
        if (VUnknownPointer<IStreamFile> failed = std::move(m_stream)) {
            failed->SetSink(nullptr);
            failed->Attach(nullptr, 0);
        }
        for (HeldRead& read : m_held.reads) {
            read.answered = true;
            read.status = VUnknownPointer<VReportMessageParams>(new VReportMessageParams);
            read.status->CopyFrom(status);
        }
        DeliverHeldReads();
        if (closeOwed)
            m_helper->PostCloseFile();
        return;
    }
    if (m_held.madeAhead) {
        m_held.madeAhead = false;
        if (status && status->GetCode() != 0) {
            // A file was there: it opens as its own OpenFile opens it.
            VUnknownPointer<SFTPConnection> self = AddRefPointer(this);
            if (VUnknownPointer<IStreamFile> failed = std::move(m_stream)) {
                failed->SetSink(nullptr);
                failed->Attach(nullptr, 0);
            }
            m_openPending = false;
            uint32_t opened = OpenStream(0, nullptr);
            if (opened != kStatusSuccess && m_sink)
                m_sink->OnOpenFileComplete(m_cookie, opened);
            return;
        }
    }
    AnswerOpen(status);
}

void SFTPConnection::AnswerOpen(IReportMessageParams* status)
{
    VUnknownPointer<SFTPConnection> self = AddRefPointer(this);
    m_openPending = false;
    uint32_t code = MapStatus(status);
    if (code != kStatusSuccess) {
        StopFileIdleTimer();
        if (VUnknownPointer<IStreamFile> stream = std::move(m_stream)) {
            // The stream and the file that did not open hold each other:
            // let the file go, which lets the stream go.
            stream->SetSink(nullptr);
            stream->Attach(nullptr, 0);
        }
    }
    m_idleStart = Now();
    if (m_sink)
        m_sink->OnOpenFileComplete(m_cookie, code);
}

void SFTPConnection::OnRead(IStreamFile* stream, uintptr_t, IReportMessageParams* status, IBuffer* buffer)
{
    if (stream != m_stream.Get() || !m_held.reads.empty() || m_held.closing) {
        // A read made ahead, or one behind such reads: kept for its turn.
        std::deque<HeldRead>* reads = &m_held.reads;
        if (stream != m_stream.Get()) {
            reads = nullptr;
            for (OpenedAhead& ahead : m_ahead)
                if (ahead.stream.Get() == stream)
                    reads = &ahead.reads;
            if (!reads)
                return;
        }
        HeldRead* held = nullptr;
        for (HeldRead& read : *reads)
            if (read.ahead.Get() == buffer)
                held = &read;
        if (!held) {
            // A file its caller closed has no reads but those it took:
            // the rest were made ahead for it and are nobody's now.
            if (reads == &m_held.reads && m_held.closing)
                return;
            reads->emplace_back();
            held = &reads->back();
            held->target = AddRefPointer(buffer);
        }
        held->answered = true;
        if (status && status->GetCode() != 0) {
            held->status = VUnknownPointer<VReportMessageParams>(new VReportMessageParams);
            held->status->CopyFrom(status);
        }
        if (reads == &m_held.reads)
            DeliverHeldReads();
        return;
    }
    m_idleStart = Now();
    uint32_t code = MapStatus(status);
    if (m_sink)
        m_sink->OnReadComplete(m_cookie, code, buffer);
}

void SFTPConnection::OnWrite(IStreamFile* stream, uintptr_t, IReportMessageParams* status, IBuffer* buffer,
                             uint32_t written)
{
    if (ClosedAside* aside = FindAside(stream)) {
        m_idleStart = Now();
        if (status && status->GetCode() != 0 && !aside->failure) {
            aside->failure = VUnknownPointer<VReportMessageParams>(new VReportMessageParams);
            aside->failure->CopyFrom(status);
        }
        return;
    }
    m_idleStart = Now();
    uint32_t code = MapStatus(status);
    if (m_sink)
        m_sink->OnWriteComplete(m_cookie, code, buffer, written);
}

void SFTPConnection::OnFSetStat(IStreamFile* stream, uintptr_t, IReportMessageParams* status)
{
    if (ClosedAside* aside = FindAside(stream)) {
        if (aside->early.state == EarlyAttributes::kSent)
            aside->early.state = status && status->GetCode() != 0 ? EarlyAttributes::kFailed : EarlyAttributes::kSet;
        return;
    }
    if (m_early.state == EarlyAttributes::kSent)
        m_early.state = MapStatus(status) == kStatusSuccess ? EarlyAttributes::kSet : EarlyAttributes::kFailed;
}

void SFTPConnection::OnClose(IStreamFile* stream, uintptr_t, IReportMessageParams* status)
{
    VUnknownPointer<SFTPConnection> self = AddRefPointer(this);
    if (stream)
        stream->SetSink(nullptr);
    auto letGo = std::find_if(m_closingAhead.begin(), m_closingAhead.end(),
                              [stream](const VUnknownPointer<IStreamFile>& held) { return held.Get() == stream; });
    if (letGo != m_closingAhead.end()) {
        m_closingAhead.erase(letGo);
        AnswerDropWhenDone();
        return;
    }
    if (FindAside(stream)) {
        AnswerClosedAside(stream, status);
        return;
    }
    if (m_held.closing && stream == m_stream.Get()) {
        // Answered already.
        m_held.closing = false;
        m_stream.Reset();
        return;
    }
    StopFileIdleTimer();
    if (m_stream.Get() == stream)
        m_stream.Reset();
    uint32_t code = MapStatus(status);
    if (m_sink)
        m_sink->OnCloseFileComplete(m_cookie, code);
    // A network device's file had its own connection.
    while (!m_fileTransports.empty())
        OnFileTransportClosed(m_fileTransports.front()->id);
}
