/*
 * Copies or moves one file between two file systems as a chain of asynchronous callbacks. Start
 * connects the source; its open leads to the destination's connect and open, and IssueReads then
 * sets up to m_maxOutstanding buffers circulating, with OnRead passing a filled buffer to a write
 * and OnWrite passing it back for the next read. m_readState and m_writeState track the two
 * streams, and Finish reports the outcome once both are kClosed. End of file, errors and Cancel
 * lead to CloseSource and CloseDestination, whose results say whether a callback is still due.
 * Paths, file systems and attributes must be set before Start.
 */
#include "halyard/sftp/file_transfer_operation.h"

#include <algorithm>
#include <string>

#include "filesystems/sftp_channel.h"
#include "filesystems/text_stream_file.h"
#include "foundation/containers/buffer.h"
#include "foundation/containers/packet.h"
#include "foundation/runtime/scoped_lock.h"
#include "halyard/sftp/sftp_codes.h"

namespace {

// The subsecond flag travels with the two time flags, so switching timestamps off leaves no
// fraction flag behind without its time.
const uint32_t kPreservedTimes = SSH2::kSftpAttrAccessTime | SSH2::kSftpAttrModifyTime | SSH2::kSftpAttrSubsecondTimes;
const uint32_t kDefaultBlockSize = 16384;
// Cookies for the receipt calls: in a request they name the side that produces the receipt, in a
// send the side that gets it.
const uintptr_t kSourceSide = 0;
const uintptr_t kDestinationSide = 1;

// An aborted read also counts as the end once readState has reached 2, so reads cut off by our own
// close are not recorded as errors. A null result is a success and so not the end.
bool IsEndOfFile(IReportMessageParams* result, uint32_t readState)
{
    if (!result)
        return false;
    uint32_t code = result->GetCode();
    return code == kFsErrEndOfFile || (code == kFsErrAborted && readState >= 2);
}

// The packet's unread bytes, as the receipt extensions carry them.
VString PacketBytes(IPacket* packet)
{
    // Reading consumes the packet, so this works once per receipt. The length is passed on
    // explicitly because the bytes may include zeros; a null packet gives an empty string.
    std::string bytes;
    unsigned char c;
    while (packet && packet->GetReadableLength() > 0 && packet->ReadUInt8(&c))
        bytes += char(c);
    return VString(bytes.data(), int(bytes.size()), kStringNormal);
}

}  // namespace

// A caller may supply a lock to share with other objects. It has to be re-entrant: OnWrite calls
// GetBytesDone and OnRead calls Record while already holding it.
FileTransferOperation::FileTransferOperation(ISynchObject* lock, ITextCodec* codec)
    : m_attributes(6), m_keptFlags(0), m_move(false), m_removeSourceAfterClose(false), m_sourceAwaitsRemoval(false),
      m_overwrite(false), m_textMode(false), m_maxOutstanding(kDefaultOutstandingReads), m_sourceReceipt(0),
      m_destinationReceipt(0), m_readState(kClosed), m_writeState(kClosed), m_endOfFile(false),
      m_writesOutstanding(0), m_buffers(0), m_bytesDone(0), m_cancelled(false), m_sourceOpenIssued(false),
      m_destinationOpenIssued(false), m_finished(false), m_noLock(false), m_codec(AddRefPointer(codec))
{
    if (lock)
        m_lock = AddRefPointer(lock);
    else
        m_lock = new VCriticalSection;
}

FileTransferOperation::~FileTransferOperation()
{
    // The streams may outlive this object, so they must let go of it as their sink first.
    Drop(m_sourceStream);
    Drop(m_destinationStream);
}

void FileTransferOperation::SetPaths(const VString& source, const VString& destination)
{
    m_sourcePath = source;
    m_destinationPath = destination;
    // An empty name marks the paths as complete; SourcePath and DestinationPath then return them
    // unchanged.
    m_name = VString();
}

void FileTransferOperation::SetPaths(const VString& sourceFolder, const VString& destinationFolder,
                                     const VString& name)
{
    m_sourcePath = sourceFolder;
    m_destinationPath = destinationFolder;
    m_name = name;
}

void FileTransferOperation::SetSourceFileSystem(IFileSystem* fs) { m_sourceFs = AddRefPointer(fs); }

void FileTransferOperation::SetDestinationFileSystem(IFileSystem* fs) { m_destinationFs = AddRefPointer(fs); }

void FileTransferOperation::SetAttributes(const SSH2::SftpAttributes& attributes)
{
    m_attributes = attributes;
    // The flags are set aside and cleared, so nothing is preserved until SetPreserveTimestamps or
    // SetPreservePermissions brings its bits back. Those must therefore be called after this
    // method. The size field stays usable for GetBytesTotal even though its flag is gone.
    m_keptFlags = attributes.flags;
    m_attributes.flags = 0;
}

void FileTransferOperation::SetPreserveTimestamps(bool on)
{
    // Masking with m_keptFlags restores only the times that the given attributes really had; a
    // missing one is not switched on with an empty value.
    if (on)
        m_attributes.flags |= m_keptFlags & kPreservedTimes;
    else
        m_attributes.flags &= ~kPreservedTimes;
}

void FileTransferOperation::SetPreservePermissions(bool on)
{
    if (on)
        m_attributes.flags |= m_keptFlags & SSH2::kSftpAttrPermissions;
    else
        m_attributes.flags &= ~uint32_t(SSH2::kSftpAttrPermissions);
}

// Falls back to the string class's own conversion when there is no codec or the codec reports
// failure, so a path always comes out. Decode does the same in the other direction.
VString FileTransferOperation::Encode(const VUnicodeString& text)
{
    VString out;
    if (m_codec && m_codec->FromUnicodeString(out, text.GetString()))
        return out;
    return VString(text.GetString());
}

VUnicodeString FileTransferOperation::Decode(const VString& text)
{
    VUnicodeString out;
    if (m_codec && m_codec->ToUnicodeString(out, text.GetString()))
        return out;
    return VUnicodeString(text.GetString());
}

VString FileTransferOperation::SourcePath()
{
    if (m_name.IsEmpty())
        return m_sourcePath;
    return m_sourcePath + VString("/") + m_name;
}

VString FileTransferOperation::DestinationPath()
{
    if (m_name.IsEmpty())
        return m_destinationPath;
    // Only the name is sanitized, by the rules of the file system that will store it; the
    // destination folder is used as given. The name has to pass through Unicode for this and is
    // encoded again afterwards.
    VUnicodeString clean = m_destinationFs ? m_destinationFs->SanitizeFileName(Decode(m_name).GetString())
                                           : Decode(m_name);
    return m_destinationPath + VString("/") + Encode(clean);
}

// ---- ITransferOperation ----

void FileTransferOperation::SetSink(ITransferOperationSink* sink)
{
    ScopedLock guard(m_lock);
    m_sink = AddRefPointer(sink);
}

void FileTransferOperation::SetQueue(ITransferQueue* queue)
{
    ScopedLock guard(m_lock);
    m_queue = AddRefPointer(queue);
}

void FileTransferOperation::SetMessage(const VReportMessageParams& message) { m_message = message; }

void FileTransferOperation::Start()
{
    VUnknownPointer<IFileSystem> source = m_sourceFs;
    // With either side missing no callback would ever arrive, so the outcome has to be reported
    // from here. Both states are still kClosed, which lets Finish go through.
    if (!source || !m_destinationFs) {
        Record(VUnknownPointer<IReportMessageParams>(new VReportMessageParams(kErrSourceNotOpened)));
        Finish();
        return;
    }
    source->Connect(this, nullptr, 0);
}

void FileTransferOperation::Cancel()
{
    {
        ScopedLock guard(m_lock);
        m_cancelled = true;
    }
    // Both closes must run, so their results are stored first rather than joined in one
    // short-circuiting condition. If either is pending, its callback reaches Finish later.
    bool sourcePending = CloseSource();
    bool destinationPending = CloseDestination();
    if (!sourcePending && !destinationPending)
        Finish();
}

uint64_t FileTransferOperation::GetBytesDone()
{
    ScopedLock guard(m_lock);
    return m_bytesDone;
}

uint64_t FileTransferOperation::GetBytesTotal()
{
    ScopedLock guard(m_lock);
    // A file that grows during the copy must not show more than its total: with size 100 and 120
    // bytes done the total is 120.
    return m_attributes.size > m_bytesDone ? m_attributes.size : m_bytesDone;
}

VString FileTransferOperation::GetName() { return m_name.IsEmpty() ? m_sourcePath : m_name; }

bool FileTransferOperation::GetStatusMessage(IReportMessageParams** message)
{
    if (m_message.GetCode() == 0)
        return false;
    // The stored message stays as a template and the arguments go onto a copy, so repeated calls
    // don't pile them up. Their order is source path, destination path, source name, destination
    // name.
    VReportMessageParams* copy = new VReportMessageParams(m_message);
    VString source = SourcePath(), destination = DestinationPath();
    VString sourceName, destinationName;
    // For "/a/b.txt" the last slash is at 2 and Mid(3) gives "b.txt"; a path without a slash is
    // its own name.
    int slash = source.ReverseFind('/');
    sourceName = slash >= 0 ? source.Mid(slash + 1) : source;
    slash = destination.ReverseFind('/');
    destinationName = slash >= 0 ? destination.Mid(slash + 1) : destination;
    copy->AddArgumentWide(Decode(source).GetString());
    copy->AddArgumentWide(Decode(destination).GetString());
    copy->AddArgumentWide(Decode(sourceName).GetString());
    copy->AddArgumentWide(Decode(destinationName).GetString());
    *message = copy;
    return true;
}

// ---- Opening ----

void FileTransferOperation::OnConnected(IFileSystem* fs, uint32_t)
{
    // A status sink hears every connect of its file system (a server that
    // says hello twice): each side is opened once.
    bool source, destination;
    {
        // Testing and setting the flags under one lock keeps two connects from opening the same
        // side. If both sides are the same file system object, the first call opens the source and
        // the next one the destination.
        ScopedLock guard(m_lock);
        source = fs == m_sourceFs.Get() && !m_sourceOpenIssued;
        if (source)
            m_sourceOpenIssued = true;
        destination = !source && fs == m_destinationFs.Get() && !m_destinationOpenIssued;
        if (destination)
            m_destinationOpenIssued = true;
    }
    if (source)
        OpenSource();
    else if (destination)
        OpenDestination();
}

// Losing either file system takes the cancel path, which asks for the streams still open to be
// closed before the outcome is reported.
void FileTransferOperation::OnDisconnected(IFileSystem*, IReportMessageParams*, uint32_t) { Cancel(); }

// The first byte tells a file that it will be sent a receipt, the second that it will be asked for
// one. OpenSource and OpenDestination therefore pass the two fields in opposite order. For true
// and false the data is 1, 0, with its length given because of the zero.
void FileTransferOperation::AddReceiptIntent(SSH2::SftpAttributes& attributes, bool first, bool second)
{
    SSH2::SftpExtensionPair pair;
    pair.name = VString("receipt-intent@" SFTP_MAKER_DOMAIN);
    char data[2] = {char(first ? 1 : 0), char(second ? 1 : 0)};
    pair.data = VString(data, 2, kStringNormal);
    attributes.flags |= SSH2::kSftpAttrExtended;
    attributes.extended.Add(pair);
}

void FileTransferOperation::OpenSource()
{
    SSH2::SftpAttributes openAttributes(6);
    bool isSigned = false;
    // The requirements cross over: what the source demands is a receipt from the destination, and
    // the reverse. The fields hold 0 for none, 1 for unsigned and 2 for signed.
    if (m_sourceFs->QueryReceiptRequirement3(&isSigned, nullptr))
        m_destinationReceipt = isSigned ? 2 : 1;
    isSigned = false;
    if (m_destinationFs->QueryReceiptRequirement1(&isSigned))
        m_sourceReceipt = isSigned ? 2 : 1;

    VUnknownPointer<IFile> file(m_sourceFs->CreateFile());
    if (!file) {
        Record(VUnknownPointer<IReportMessageParams>(new VReportMessageParams(kErrSourceNotOpened)));
        Finish();
        return;
    }
    file->SetShareMode(m_noLock || m_sourceFs->GetOption() ? 3 : 1);
    VUnknownPointer<IStreamFile> stream(new StreamFile);
    stream->Attach(file, 0);
    if (m_sourceReceipt || m_destinationReceipt)
        AddReceiptIntent(openAttributes, m_destinationReceipt != 0, m_sourceReceipt != 0);
    {
        // The stream and its state must be in place before Open, because OnOpen recognises the
        // source by comparing pointers and a Cancel in between has to find kOpening.
        ScopedLock guard(m_lock);
        m_sourceStream = stream;
        m_readState = kOpening;
    }
    stream->SetSink(this);
    stream->Open(SourcePath().GetString(), 0x81, kFileOpenExisting, openAttributes, 0);
}

void FileTransferOperation::OpenDestination()
{
    VUnknownPointer<IFile> file(m_destinationFs->CreateFile());
    if (!file) {
        VUnknownPointer<IReportMessageParams> error(new VReportMessageParams(kErrDestinationNotOpened));
        DestinationOpenFailed(error);
        return;
    }
    VUnknownPointer<IStreamFile> stream;
    // Text mode swaps in a stream that is given the newline of both sides. Bytes written may then
    // differ from bytes read.
    if (m_textMode)
        stream = new TextStreamFile(m_destinationFs->GetNewline(), m_sourceFs->GetNewline());
    else
        stream = new StreamFile;
    stream->Attach(file, 0);
    SSH2::SftpAttributes openAttributes = m_attributes;
    openAttributes.SetVersionNumber(6);
    uint32_t access = 0x102;
    if (m_sourceReceipt || m_destinationReceipt) {
        AddReceiptIntent(openAttributes, m_sourceReceipt != 0, m_destinationReceipt != 0);
        access = 0x103;
    }
    {
        ScopedLock guard(m_lock);
        m_destinationStream = stream;
        m_writeState = kOpening;
    }
    stream->SetSink(this);
    stream->Open(DestinationPath().GetString(), access, m_overwrite ? kFileCreateAlways : kFileCreateNew,
                 openAttributes, 0);
}

// The source is already open at this point, so it has to be closed too. m_writeState goes to
// kClosed first, as Finish would otherwise return without reporting.
void FileTransferOperation::DestinationOpenFailed(IReportMessageParams* error)
{
    {
        ScopedLock guard(m_lock);
        m_writeState = kClosed;
        Drop(m_destinationStream);
    }
    Record(error);
    if (!CloseSource())
        Finish();
}

void FileTransferOperation::OnOpen(IStreamFile* stream, uintptr_t, IReportMessageParams* result)
{
    bool source = stream == m_sourceStream.Get();
    if (IsFailure(result)) {
        if (!source) {
            DestinationOpenFailed(result);
            return;
        }
        {
            ScopedLock guard(m_lock);
            m_readState = kClosed;
            Drop(m_sourceStream);
        }
        // The destination is connected only after a successful source open, so nothing is left to
        // close here.
        Record(result);
        Finish();
        return;
    }
    bool cancelled;
    {
        // Cancel sends no close to a stream that is still opening; it relies on this callback.
        // Reading m_cancelled together with the change to kOpen means such a cancel is seen here,
        // and running Cancel again now closes the stream.
        ScopedLock guard(m_lock);
        (source ? m_readState : m_writeState) = kOpen;
        cancelled = m_cancelled;
    }
    if (cancelled)
        Cancel();
    else if (source)
        m_destinationFs->Connect(this, nullptr, 0);
    else
        IssueReads();
}

// ---- Data ----

void FileTransferOperation::IssueReads()
{
    ScopedLock guard(m_lock);
    if (m_cancelled)
        return;
    // The destination's write limit comes first so that a block fits into one write. If it is 0
    // the source's read limit counts, and if that is 0 too, 16384 bytes are used.
    uint32_t blockSize = uint32_t(m_destinationFs->GetMaxWritePayload());
    if (blockSize == 0)
        blockSize = uint32_t(m_sourceFs->GetMaxReadPayload());
    if (blockSize == 0)
        blockSize = kDefaultBlockSize;
    // m_buffers is not counted down, since OnWrite reuses each buffer, so memory stays within
    // m_maxOutstanding times blockSize. The state is tested on each round because a Read that
    // calls back at once may already have closed the source.
    while (m_buffers < m_maxOutstanding && m_readState == kOpen) {
        VUnknownPointer<IBuffer> buffer(new VBasicBuffer(blockSize));
        m_buffers++;
        VUnknownPointer<IStreamFile> stream = m_sourceStream;
        stream->Read(0, buffer, blockSize);
    }
}

void FileTransferOperation::OnRead(IStreamFile*, uintptr_t, IReportMessageParams* result, IBuffer* buffer)
{
    ScopedLock guard(m_lock);
    if (!IsFailure(result)) {
        // The write is issued under the lock and carries no offset, so blocks must go out in the
        // order their reads are reported. Data that arrives once the destination is no longer open
        // is dropped.
        if (m_writeState == kOpen) {
            m_writesOutstanding++;
            VUnknownPointer<IStreamFile> stream = m_destinationStream;
            stream->Write(0, buffer);
        }
        return;
    }
    if (IsEndOfFile(result, m_readState)) {
        // Several reads are usually in flight, and each of them can report the end. Only the first
        // may act on it.
        if (m_endOfFile)
            return;
        m_endOfFile = true;
        // With receipts both streams stay open past the end of the data, as the requests run on
        // them; OnSendReceipt closes them later. Each side is offered the hash algorithms of the
        // side that will get its receipt.
        if (m_sourceReceipt || m_destinationReceipt) {
            if (m_sourceReceipt) {
                VUnknownPointer<IStreamFile> stream = m_sourceStream;
                stream->RequestReceipt(kSourceSide, m_destinationFs->GetReceiptHashAlgorithms().GetString(),
                                       m_sourceReceipt == 2);
            }
            if (m_destinationReceipt) {
                VUnknownPointer<IStreamFile> stream = m_destinationStream;
                stream->RequestReceipt(kDestinationSide, m_sourceFs->GetReceiptHashAlgorithms().GetString(),
                                       m_destinationReceipt == 2);
            }
            return;
        }
        // A source is removed only after a whole, clean copy.
        if (m_move && !m_firstError && !m_cancelled)
            m_removeSourceAfterClose = true;
        // Writes still in flight need the destination open. In that case the last OnWrite closes
        // it, as it finds the source no longer kOpen.
        bool closeDestination = m_writesOutstanding == 0;
        guard.Unlock();
        CloseSource();
        if (closeDestination)
            CloseDestination();
        return;
    }
    // Every failure, a read error of the local disk included, ends this
    // transfer alone: the tab stays open and the error is the outcome.
    Record(result);
    // As at the end of file, a destination with writes in flight is left for the last OnWrite to
    // close.
    bool closeDestination = m_writesOutstanding == 0;
    guard.Unlock();
    CloseSource();
    if (closeDestination)
        CloseDestination();
}

void FileTransferOperation::OnWrite(IStreamFile*, uintptr_t, IReportMessageParams* result, IBuffer* buffer,
                                    uint32_t count)
{
    ScopedLock guard(m_lock);
    // Counted down before the result is looked at, so failed writes don't hold the count above
    // zero.
    m_writesOutstanding--;
    if (IsFailure(result)) {
        guard.Unlock();
        Record(result);
        CloseSource();
        CloseDestination();
        return;
    }
    m_bytesDone += count;
    bool closeDestination = false;
    // The same buffer goes straight back for the next read, which keeps the window full. Once
    // reading has stopped, the last write closes the destination: with two outstanding, the first
    // leaves 1 and the second leaves 0 and closes.
    if (m_readState == kOpen && !m_cancelled) {
        VUnknownPointer<IStreamFile> stream = m_sourceStream;
        stream->Read(0, buffer, buffer->GetCapacity());
    } else {
        closeDestination = m_writesOutstanding == 0;
    }
    VUnknownPointer<ITransferOperationSink> sink = m_sink;
    // The figures are taken under the lock as a matching pair, but the sink is called after it is
    // released, so it can call back in without blocking other threads.
    uint64_t done = GetBytesDone(), total = GetBytesTotal();
    guard.Unlock();
    if (closeDestination)
        CloseDestination();
    if (sink)
        sink->OnProgress(this, done, total);
}

// ---- Receipts ----

void FileTransferOperation::OnRequestReceipt(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* result,
                                             IPacket* receipt)
{
    (void)stream;
    // Without a receipt there is nothing to send, so the failure is passed on as if sending to the
    // other side had failed. That records the error and starts the closing.
    if (IsFailure(result)) {
        uintptr_t other = cookie == kSourceSide ? kDestinationSide : kSourceSide;
        OnSendReceipt(other == kSourceSide ? m_sourceStream.Get() : m_destinationStream.Get(), other, result);
        return;
    }
    VString bytes = PacketBytes(receipt);
    VUnknownPointer<IStreamFile> target = CopyUnderLock(m_lock, cookie == kSourceSide ? m_destinationStream
                                                                                    : m_sourceStream);
    if (target)
        target->SendReceipt(cookie == kSourceSide ? kDestinationSide : kSourceSide, bytes);
}

void FileTransferOperation::OnSendReceipt(IStreamFile*, uintptr_t cookie, IReportMessageParams* result)
{
    Record(result);
    // The side that got its receipt is closed. The other one is closed along with it unless a
    // receipt travels the opposite way too. With only m_sourceReceipt set, the source's receipt
    // goes to the destination and both are closed here.
    if (cookie == kDestinationSide) {
        CloseDestination();
        if (!m_destinationReceipt)
            CloseSource();
    } else {
        CloseSource();
        if (!m_sourceReceipt)
            CloseDestination();
    }
}

// ---- Closing ----

void FileTransferOperation::Drop(VUnknownPointer<IStreamFile>& stream)
{
    // Emptying the member first means that a nested call finds no stream, while the local
    // reference keeps it alive until both links are cut.
    VUnknownPointer<IStreamFile> held = std::move(stream);
    if (held) {
        held->SetSink(nullptr);
        // A file that never opened still holds the stream as its sink.
        held->Attach(nullptr, 0);
    }
}

// Returns true while a callback for this side is still due, and false when it is closed and the
// caller may have to call Finish itself.
bool FileTransferOperation::CloseSource()
{
    ScopedLock guard(m_lock);
    switch (m_readState) {
    case kOpening:
    case kClosing:
        return true;
    case kClosed:
        Drop(m_sourceStream);
        return false;
    default:
        break;
    }
    // Set before the lock is released, so a second caller sees kClosing and sends no second Close.
    m_readState = kClosing;
    VUnknownPointer<IStreamFile> stream = m_sourceStream;
    guard.Unlock();
    stream->Close(0);
    return true;
}

bool FileTransferOperation::CloseDestination()
{
    ScopedLock guard(m_lock);
    switch (m_writeState) {
    case kOpening:
    case kClosing:
        return true;
    case kClosed:
        Drop(m_destinationStream);
        return false;
    default:
        break;
    }
    m_writeState = kClosing;
    VUnknownPointer<IStreamFile> stream = m_destinationStream;
    // Writing changes the modification time, so the attributes given at the open are set again
    // before the close. Cancelled or failed copies skip this. Cookie 1 makes OnFSetStat go on to
    // the Close.
    bool setStat = m_attributes.flags != 0 && !m_cancelled && !m_firstError;
    SSH2::SftpAttributes attributes = m_attributes;
    guard.Unlock();
    if (setStat)
        stream->FSetStat(attributes, 1);
    else
        stream->Close(0);
    return true;
}

void FileTransferOperation::OnFSetStat(IStreamFile* stream, uintptr_t cookie, IReportMessageParams* result)
{
    // Failing to set attributes is only a warning, as the data itself was copied. It is not
    // recorded as an error, so it neither changes the outcome nor stops a move from removing its
    // source.
    if (IsFailure(result)) {
        VUnknownPointer<ITransferOperationSink> sink = CopyUnderLock(m_lock, m_sink);
        if (sink) {
            VUnknownPointer<IReportMessageParams> warning(new VReportMessageParams(kWarnSetStatFailed));
            warning->AddArgument(result->GetOneLineText());
            sink->OnWarning(this, warning);
        }
    }
    if (cookie == 1) {
        VUnknownPointer<IStreamFile> held = AddRefPointer(stream);
        held->Close(0);
    }
}

// The two closes may arrive in either order. In a move, whichever comes second goes on to the
// removal below; a source that closes first sets m_sourceAwaitsRemoval and leaves m_readState at
// kClosing, which holds Finish back.
void FileTransferOperation::OnClose(IStreamFile* stream, uintptr_t, IReportMessageParams* result)
{
    Record(result);
    ScopedLock guard(m_lock);
    if (stream == m_destinationStream.Get()) {
        m_writeState = kClosed;
        Drop(m_destinationStream);
        if (!m_sourceAwaitsRemoval) {
            guard.Unlock();
            Finish();
            return;
        }
        m_sourceAwaitsRemoval = false;
    } else if (!m_removeSourceAfterClose) {
        m_readState = kClosed;
        Drop(m_sourceStream);
        guard.Unlock();
        Finish();
        return;
    } else if (m_writeState != kClosed) {
        // A moved source goes only once the copy is whole and closed.
        m_sourceAwaitsRemoval = true;
        return;
    }
    m_removeSourceAfterClose = false;
    // Tested again because a late write or the destination's own close may have failed since the
    // end of file. The source is then kept.
    if (m_firstError || m_cancelled) {
        m_readState = kClosed;
        Drop(m_sourceStream);
        guard.Unlock();
        Finish();
        return;
    }
    VUnknownPointer<IFileSystem> fs = m_sourceFs;
    VString path = SourcePath();
    guard.Unlock();
    // m_readState stays kClosing during the removal, so Finish can't report before OnComplete
    // arrives.
    fs->Remove(this, path.GetString(), 0);
}

// Ends the removal of a moved source. A failure here becomes the outcome if no earlier error was
// recorded, even though the copy itself is complete.
void FileTransferOperation::OnComplete(IFileSystem*, IReportMessageParams* result, uint32_t)
{
    Record(result);
    {
        ScopedLock guard(m_lock);
        m_readState = kClosed;
        Drop(m_sourceStream);
    }
    Finish();
}

void FileTransferOperation::Record(IReportMessageParams* error)
{
    // Several callers hand over their result unchecked, so successes arrive here as well as
    // errors.
    ScopedLock guard(m_lock);
    KeepFirstError(m_firstError, error);
}

void FileTransferOperation::Finish()
{
    // Letting go of the sink, the queue and the file systems' references could release the last
    // hold on this object, so it keeps one on itself until the end.
    VUnknownPointer<FileTransferOperation> self = AddRefPointer(this);
    VUnknownPointer<ITransferOperationSink> sink;
    VUnknownPointer<ITransferQueue> queue;
    VUnknownPointer<IReportMessageParams> error;
    bool cancelled;
    {
        ScopedLock guard(m_lock);
        // Many paths call this, often while one side is still closing. Those calls return, and the
        // one that finds both sides closed reports, exactly once.
        if (m_finished || m_readState != kClosed || m_writeState != kClosed)
            return;
        m_finished = true;
        // Moving the pointers out also breaks any reference cycle with the sink and the queue.
        sink = std::move(m_sink);
        queue = std::move(m_queue);
        error = std::move(m_firstError);
        cancelled = m_cancelled;
    }
    // The file systems may live on after the transfer, and their later connects and disconnects
    // should no longer reach it.
    if (m_sourceFs)
        m_sourceFs->RemoveSink(this);
    if (m_destinationFs)
        m_destinationFs->RemoveSink(this);
    ReportOutcome(this, sink, queue, cancelled, error);
}
