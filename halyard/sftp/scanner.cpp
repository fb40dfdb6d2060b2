/*
 * Runs a folder scan as a loop of callbacks around Step(). Step() looks at the front of m_pending,
 * asks the destination about a folder whose state is unknown, then takes the folder off and lists
 * it; OnClose() calls Step() again for the next one. With kUpdateIfNewer an existing folder is
 * listed twice, first at the destination into m_destinationEntries and then at the source, and
 * m_comparing tells the callbacks which listing they are serving. OnEntry() turns source entries
 * into queued transfers or further pending folders. Errors, cancellation and normal completion all
 * end in Finish().
 */
#include "halyard/sftp/scanner.h"

#include <cstring>

#include "halyard/sftp/file_transfer_operation.h"
#include "halyard/sftp/sftp_codes.h"
#include "halyard/sftp/simple_file_system_operation.h"

bool IsPlainEntryName(const char* name)
{
    // Null and empty names are refused along with the dot names; a name that merely contains dots,
    // such as "a..b", passes.
    if (!name || !*name || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        return false;
    return strchr(name, '/') == nullptr;
}

Scanner::Scanner(ISynchObject* lock, ITextCodec* codec)
    : m_destinationState(kUnknown), m_maxOutstanding(32), m_options(kRecursive), m_comparing(false),
      m_lock(AddRefPointer(lock)), m_codec(AddRefPointer(codec)), m_cancelled(false), m_finished(false)
{
}

Scanner::~Scanner() {}

void Scanner::SetSource(IFileSystem* fs, const VString& folder)
{
    m_sourceFs = AddRefPointer(fs);
    m_sourceFolder = folder;
}

void Scanner::SetDestination(IFileSystem* fs, const VString& folder)
{
    m_destinationFs = AddRefPointer(fs);
    m_destinationFolder = folder;
}

// An empty part adds no separator, so the root's empty relative path maps to the folder itself.
// "docs" and "a" give "docs/a", while "/" and "a" give "/a" and not "//a".
VString Scanner::JoinPath(const VString& a, const VString& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    if (a.GetString()[a.GetLength() - 1] == '/')
        return a + b;
    return a + VString("/") + b;
}

bool Scanner::GetStatusMessage(IReportMessageParams** message)
{
    if (m_message.GetCode() == 0)
        return false;
    // Arguments go onto a copy because m_message is a template: adding them in place would pile
    // them up with each call.
    VReportMessageParams* copy = new VReportMessageParams(m_message);
    copy->AddArgument(m_sourceFolder.GetString());
    copy->AddArgument(m_destinationFolder.GetString());
    *message = copy;
    return true;
}

void Scanner::Start()
{
    m_current = VString();
    // The empty path stands for the root, and the unknown state makes Step() ask for it at the
    // destination first.
    m_pending.push_back({VString(), kUnknown});
    Step();
}

void Scanner::Step()
{
    // A cancelled scan starts nothing more: no folder is made, none listed.
    if (m_cancelled) {
        Finish(nullptr, true);
        return;
    }
    // The folder stays at the front during the query, because OnStat() and OnStatError() write
    // their answer into the front element and then come back here. Folders found below a missing
    // one arrive as kMissing and skip the query.
    if (!m_pending.empty() && m_pending.front().state == kUnknown) {
        // Holds a reference in case the answer arrives inside the call and ends the scan, which
        // gives up the queue's hold on this object.
        VUnknownPointer<Scanner> self = AddRefPointer(this);
        m_destinationFs->Stat(this, JoinPath(m_destinationFolder, m_pending.front().path).GetString(), 0, 0);
        return;
    }
    if (!m_pending.empty()) {
        // Copied, since pop_front() destroys the element.
        PendingFolder next = m_pending.front();
        m_pending.pop_front();
        m_current = next.path;
        m_destinationState = next.state;
        m_destinationEntries.clear();
        if ((m_options & kUpdateIfNewer) && m_destinationState == kExists) {
            m_comparing = true;
            List(true);
            return;
        }
        if (m_destinationState == kMissing) {
            // Queued before the source folder is listed, so it is added ahead of the transfers
            // that need the folder.
            VUnknownPointer<SimpleFileSystemOperation> make(new SimpleFileSystemOperation(
                SimpleFileSystemOperation::kMakeFolder, m_destinationFs, JoinPath(m_destinationFolder, m_current)));
            Queue(make);
        }
        List(false);
        return;
    }
    if (m_options & kMove) {
        // A parent is scanned before its children, so the reverse order empties the tree from the
        // bottom: "", "a", "a/b" are removed as "a/b", "a", "". These removals are added after the
        // transfers of the whole tree.
        for (auto it = m_scanned.rbegin(); it != m_scanned.rend(); ++it) {
            VUnknownPointer<SimpleFileSystemOperation> remove(new SimpleFileSystemOperation(
                SimpleFileSystemOperation::kRemoveFolder, m_sourceFs, JoinPath(m_sourceFolder, *it)));
            Queue(remove);
        }
    }
    Finish(nullptr, false);
}

void Scanner::Queue(ITransferOperation* operation)
{
    if (m_queue)
        m_queue->Add(operation);
}

void Scanner::List(bool destination)
{
    IFileSystem* fs = destination ? m_destinationFs.Get() : m_sourceFs.Get();
    VString folder = JoinPath(destination ? m_destinationFolder : m_sourceFolder, m_current);
    m_directory = fs->CreateDirectory();
    // Goes through OnOpen() so that a directory object that can't be created is handled like one
    // that fails to open.
    if (!m_directory) {
        VUnknownPointer<IReportMessageParams> error(new VReportMessageParams(kErrSourceNotOpened));
        OnOpen(nullptr, error);
        return;
    }
    // A local reference, because OnOpen() may clear m_directory while Open() is still running.
    VUnknownPointer<IDirectory> directory = m_directory;
    directory->SetSink(this);
    directory->Open(folder.GetString());
}

void Scanner::OnOpen(IDirectory* directory, IReportMessageParams* result)
{
    if (!IsFailure(result)) {
        VUnknownPointer<IDirectory> held = AddRefPointer(directory);
        held->ReadNext();
        return;
    }
    // Moved out before anything else, since List() below stores a new directory in the same
    // member.
    VUnknownPointer<IDirectory> dropped = std::move(m_directory);
    if (dropped)
        dropped->SetSink(nullptr);
    if (m_comparing) {
        // A destination that cannot be listed counts as missing.
        m_comparing = false;
        // m_destinationEntries is empty at this point, so each source file is transferred and each
        // subfolder is marked missing.
        m_destinationState = kMissing;
        List(false);
        return;
    }
    // A source folder that can't be opened ends the whole scan, even when it is a subfolder.
    Finish(result, false);
}

void Scanner::Warn(uint32_t code, const VString& relative)
{
    if (!m_sink)
        return;
    VUnknownPointer<IReportMessageParams> warning(new VReportMessageParams(code));
    warning->AddArgument(relative.GetString());
    m_sink->OnWarning(this, warning);
}

void Scanner::OnEntry(IDirectory*, const char* name, const SSH2::SftpAttributes* attributes, bool)
{
    // After a cancel the listing still runs to its end, but its entries are dropped; OnClose()
    // then finishes the scan.
    if (m_cancelled || !attributes)
        return;
    // Listings normally contain these two, so they are skipped without the warning given to other
    // bad names.
    if (!name || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        return;
    VString relative = JoinPath(m_current, VString(name));
    // A name that leaves its folder is the server's fault: never follow it.
    if (!IsPlainEntryName(name)) {
        Warn(kWarnBadEntryName, relative);
        return;
    }
    if (m_comparing) {
        m_destinationEntries[name] = *attributes;
        return;
    }
    // Nothing can exist below a missing folder, so its subfolders need no query of their own.
    uint32_t state = m_destinationState == kMissing ? kMissing : kUnknown;
    if (m_options & kUpdateIfNewer) {
        auto found = m_destinationEntries.find(name);
        if (found == m_destinationEntries.end()) {
            state = kMissing;
        } else {
            const SSH2::SftpAttributes& existing = found->second;
            // True when the destination copy is at least as new: with the destination at 1000, a
            // source time of 1000 is skipped and 1001 is transferred. If either time is absent the
            // file is transferred, and a directory is not skipped, as its contents may differ.
            bool newer = attributes->type != SSH2::kSftpTypeDirectory && attributes->HasModifyTime() &&
                         existing.HasModifyTime() &&
                         existing.times[SSH2::kSftpModifyTime].seconds >= attributes->times[SSH2::kSftpModifyTime].seconds;
            // Must follow the comparison, because existing refers into the erased element.
            m_destinationEntries.erase(found);
            if (newer)
                return;
            state = kExists;
        }
    }
    switch (attributes->type) {
    case SSH2::kSftpTypeRegular:
        QueueFile(relative, *attributes);
        break;
    case SSH2::kSftpTypeDirectory:
        if (m_options & kRecursive)
            m_pending.push_back({relative, state});
        else
            Warn(kWarnSkippingDirectory, relative);
        break;
    default:
        Warn(kWarnSkippingSpecial, relative);
        break;
    }
}

void Scanner::QueueFile(const VString& relative, const SSH2::SftpAttributes& attributes)
{
    // Receipt level: 0 for none, 1 for plain, 2 for signed. kSignedReceipts by itself asks for
    // nothing; it raises the level of a receipt that is already selected.
    auto level = [&](uint32_t bit) -> uint32_t {
        if (!(m_options & bit))
            return 0;
        return (m_options & kSignedReceipts) ? 2 : 1;
    };
    VUnknownPointer<FileTransferOperation> transfer(new FileTransferOperation(m_lock, m_codec));
    transfer->SetPaths(m_sourceFolder, m_destinationFolder, relative);
    transfer->SetSourceFileSystem(m_sourceFs);
    transfer->SetDestinationFileSystem(m_destinationFs);
    transfer->SetAttributes(attributes);
    transfer->SetPreserveTimestamps((m_options & kPreserveTimestamps) != 0);
    transfer->SetPreservePermissions((m_options & kPreservePermissions) != 0);
    // Update-if-newer implies overwriting, since an outdated file is still present at the
    // destination.
    transfer->SetOverwrite((m_options & (kUpdateIfNewer | kOverwrite)) != 0);
    transfer->SetSourceReceipt(level(kSourceReceipt));
    transfer->SetDestinationReceipt(level(kDestinationReceipt));
    transfer->SetTextMode((m_options & kTextMode) != 0);
    transfer->SetMove((m_options & kMove) != 0);
    transfer->SetMaxOutstandingRequests(m_maxOutstanding);
    transfer->SetMessage(m_fileMessage);
    Queue(transfer);
}

void Scanner::OnReadEnd(IDirectory* directory, IReportMessageParams* result)
{
    // Both codes mark the normal end of a listing. Any other failure is kept, and OnClose() acts
    // on it once the directory has been closed.
    if (IsFailure(result) && result->GetCode() != kFsErrEndOfFile && result->GetCode() != 1)
        Record(result);
    VUnknownPointer<IDirectory> held = AddRefPointer(directory);
    held->Close();
}

void Scanner::OnClose(IDirectory* directory, IReportMessageParams* result)
{
    Record(result);
    if (directory == m_directory.Get()) {
        VUnknownPointer<IDirectory> dropped = std::move(m_directory);
        dropped->SetSink(nullptr);
    }
    // An error is looked at before a cancel, and both before the next listing. A read error in the
    // destination listing therefore ends the scan, unlike a failure to open it.
    if (m_firstError) {
        VUnknownPointer<IReportMessageParams> error = m_firstError;
        Finish(error, false);
    } else if (m_cancelled) {
        Finish(nullptr, true);
    } else if (m_comparing) {
        m_comparing = false;
        List(false);
    } else {
        // Reached after a clean source listing; a move later removes the folders collected here.
        m_scanned.push_back(m_current);
        Step();
    }
}

// Any error counts as a missing folder, whatever its code, so a make-folder gets queued for it.
void Scanner::OnStatError(IFileSystem*, IReportMessageParams*, uint32_t)
{
    if (!m_pending.empty())
        m_pending.front().state = kMissing;
    Step();
}

void Scanner::OnStat(IFileSystem*, const SSH2::SftpAttributes*, uint32_t)
{
    if (!m_pending.empty())
        m_pending.front().state = kExists;
    Step();
}

void Scanner::Finish(IReportMessageParams* error, bool cancelled)
{
    if (m_finished)
        return;
    // Set before reporting, so a call that comes back in from the sink or the queue returns at
    // once.
    m_finished = true;
    VUnknownPointer<Scanner> self = AddRefPointer(this);
    // Both are moved out, so a late Warn() or Queue() finds null and does nothing.
    VUnknownPointer<ITransferOperationSink> sink = std::move(m_sink);
    VUnknownPointer<ITransferQueue> queue = std::move(m_queue);
    ReportOutcome(this, sink, queue, cancelled || m_cancelled, error);
}
