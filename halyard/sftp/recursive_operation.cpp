/*
 * Walks a folder tree one listing at a time and lets a visitor queue work for its entries;
 * DeleteOperator is such a visitor. ListNext opens a folder, OnEntry offers entries to the visitor
 * and notes subfolders, OnReadEnd closes the listing, and OnClose calls Walk, which lists the next
 * subfolder or returns to the parent and visits the finished folder again. m_current is the folder
 * being listed and m_stack holds its ancestors. The outcome is reported once, after the walk and
 * the queued work end or after a cancel.
 */
#include "halyard/sftp/recursive_operation.h"

#include <cstring>
#include <memory>

#include "filesystems/sftp_file_system.h"
#include "foundation/runtime/scoped_lock.h"
#include "halyard/sftp/scanner.h"
#include "halyard/sftp/simple_file_system_operation.h"

// Empty parts add no slash, so the root, visited with an empty node path and name, stays itself:
// "/t", "", "" gives "/t", and "/t", "d", "x" gives "/t/d/x".
VString JoinPathParts(const VString& a, const VString& b, const VString& c)
{
    VString out;
    for (const VString* part : {&a, &b, &c}) {
        if (part->IsEmpty())
            continue;
        if (!out.IsEmpty())
            out += VString("/");
        out += *part;
    }
    return out;
}

RecursiveOperation::RecursiveOperation(IRecursiveOperator* visitor)
    : m_lock(new VCriticalSection), m_innerQueue(new TransferQueue), m_operator(AddRefPointer(visitor)),
      m_walkOver(false), m_closing(false), m_reportChildren(true), m_cancelled(false), m_finished(false)
{
    m_innerQueue->SetSink(this);
    // The root stands as the one subfolder of an empty node, so it is
    // listed and visited after its contents like any other folder.
    m_current.subfolders.push_back(VString());
}

RecursiveOperation::~RecursiveOperation()
{
    // Finish may already have moved the queue out. One that is still here is detached so that it
    // cannot call an operation that is gone.
    if (m_innerQueue)
        m_innerQueue->SetSink(nullptr);
}

void RecursiveOperation::SetRoot(IFileSystem* fs, const VString& root)
{
    // Set without the lock, so this has to happen before Start.
    m_fs = AddRefPointer(fs);
    m_root = root;
}

void RecursiveOperation::SetSink(ITransferOperationSink* sink)
{
    ScopedLock guard(m_lock);
    m_sink = AddRefPointer(sink);
}

void RecursiveOperation::SetQueue(ITransferQueue* queue)
{
    ScopedLock guard(m_lock);
    m_queue = AddRefPointer(queue);
}

VString RecursiveOperation::Join(const VString& parent, const VString& name)
{
    if (parent.IsEmpty())
        return name;
    if (name.IsEmpty())
        return parent;
    return parent + VString("/") + name;
}

void RecursiveOperation::Start()
{
    ScopedLock guard(m_lock);
    m_walkOver = false;
    ListNext();
}

// Needs m_lock held and at least one subfolder in m_current. The parent is pushed with its front
// entry still in place, from which Walk later reads the child that was finished.
void RecursiveOperation::ListNext()
{
    IRecursiveOperator::DirectoryNode node;
    node.path = Join(m_current.path, m_current.subfolders.front());
    m_stack.push_back(std::move(m_current));
    m_current = std::move(node);
    VUnknownPointer<IFileSystem> fs = m_fs;
    VString folder = Join(m_root, m_current.path);
    VUnknownPointer<IDirectory> directory(fs ? fs->CreateDirectory() : nullptr);
    m_directory = directory;
    m_closing = false;
    // The caller's guard owns the lock, so it is released here and retaken at the end for that
    // guard to release. Open may answer at once through callbacks that take the lock, so the walk
    // may have moved on when this returns.
    m_lock->Unlock();
    if (directory) {
        directory->SetSink(this);
        directory->Open(folder.GetString());
    } else {
        VUnknownPointer<IReportMessageParams> error(new VReportMessageParams(kFsErrCannotRead));
        OnOpen(nullptr, error);
    }
    m_lock->Lock();
}

void RecursiveOperation::OnOpen(IDirectory* directory, IReportMessageParams* result)
{
    if (!IsFailure(result)) {
        VUnknownPointer<IDirectory> held = AddRefPointer(directory);
        held->ReadNext();
        return;
    }
    // A folder that cannot be listed is visited as an empty one; its
    // removal then fails when it is not.
    Record(result);
    {
        ScopedLock guard(m_lock);
        VUnknownPointer<IDirectory> dropped = std::move(m_directory);
        if (dropped)
            dropped->SetSink(nullptr);
    }
    // The null directory tells OnClose that there is no listing left to drop; the walk then
    // carries on.
    OnClose(nullptr, nullptr);
}

void RecursiveOperation::OnEntry(IDirectory* directory, const char* name, const SSH2::SftpAttributes* attributes,
                                 bool caseSensitive)
{
    if (!attributes || !IsPlainEntryName(name))
        return;
    ScopedLock guard(m_lock);
    if (!m_fs) {
        // A missing file system here means that Cancel has run. m_closing lets only the first
        // entry after that ask for the close, as more entries may still be delivered.
        if (!m_closing) {
            m_closing = true;
            VUnknownPointer<IDirectory> held = AddRefPointer(directory);
            guard.Unlock();
            held->Close();
        }
        return;
    }
    VUnknownPointer<IRecursiveOperator> visitor = m_operator;
    VUnknownPointer<IFileSystem> fs = m_fs;
    // Copies are taken so that the visitor runs unlocked: it adds work to the inner queue, and
    // reports from that work take the lock.
    IRecursiveOperator::DirectoryNode node = m_current;
    VString entry(name);
    guard.Unlock();
    bool descend = visitor->Visit(m_innerQueue, this, fs, m_root, node, entry, *attributes, caseSensitive, false);
    // The listed type decides as well as the visitor, so an entry listed as a link is not walked
    // into.
    if (descend && attributes->type == SSH2::kSftpTypeDirectory) {
        guard.Lock();
        m_current.subfolders.push_back(entry);
    }
}

void RecursiveOperation::OnReadEnd(IDirectory* directory, IReportMessageParams* result)
{
    // These two codes count as the ordinary end of a listing and are not recorded.
    if (IsFailure(result) && result->GetCode() != kFsErrEndOfFile && result->GetCode() != 1)
        Record(result);
    ScopedLock guard(m_lock);
    if (m_closing)
        return;
    m_closing = true;
    VUnknownPointer<IDirectory> held = AddRefPointer(directory);
    guard.Unlock();
    held->Close();
}

void RecursiveOperation::OnClose(IDirectory* directory, IReportMessageParams* result)
{
    Record(result);
    // Reporting the outcome may drop the last outside reference, so one is held until this method
    // ends.
    VUnknownPointer<RecursiveOperation> self = AddRefPointer(this);
    ScopedLock guard(m_lock);
    if (directory && directory == m_directory.Get()) {
        VUnknownPointer<IDirectory> dropped = std::move(m_directory);
        dropped->SetSink(nullptr);
    }
    if (m_cancelled) {
        guard.Unlock();
        ReportCancelled();
        return;
    }
    Walk();
    bool finish = m_walkOver;
    guard.Unlock();
    // Finish takes the lock itself, so it is called after the unlock. If a nested callback has
    // already finished the operation, m_finished turns this call into a no-op.
    if (finish && m_innerQueue && m_innerQueue->IsIdle())
        Finish();
}

// Needs the lock held. For a root with folders a and b the order is: list root, list a, visit a,
// list b, visit b, visit root. After ListNext it returns, because the OnClose of that listing
// calls Walk again.
void RecursiveOperation::Walk()
{
    for (;;) {
        if (!m_current.subfolders.empty()) {
            ListNext();
            return;
        }
        if (m_stack.empty()) {
            m_walkOver = true;
            return;
        }
        m_current = std::move(m_stack.back());
        m_stack.pop_back();
        // The stack's bottom is the stand-in node of the root.
        VString done = m_current.subfolders.front();
        m_current.subfolders.pop_front();
        // Only the names of subfolders are kept, so the visit after the contents gets attributes
        // with just the type filled in.
        SSH2::SftpAttributes folder(6);
        folder.type = SSH2::kSftpTypeDirectory;
        VUnknownPointer<IRecursiveOperator> visitor = m_operator;
        if (m_fs)
            visitor->Visit(m_innerQueue, this, m_fs, m_root, m_current, done, folder, true, true);
    }
}

void RecursiveOperation::Cancel()
{
    VUnknownPointer<TransferQueue> inner;
    {
        ScopedLock guard(m_lock);
        // A listing under way still ends in OnClose, which sees m_cancelled and reports. If the
        // walk is already over, Finish passes the flag on instead.
        m_current.subfolders.clear();
        m_stack.clear();
        m_fs.Reset();
        m_cancelled = true;
        inner = m_innerQueue;
    }
    // Called without the lock, because cancelled operations may report back through ChildSink,
    // which takes it.
    if (inner)
        inner->CancelAll(false);
}

void RecursiveOperation::ReportCancelled()
{
    VUnknownPointer<ITransferOperationSink> sink;
    VUnknownPointer<ITransferQueue> queue;
    VUnknownPointer<IRecursiveOperator> visitor;
    {
        ScopedLock guard(m_lock);
        if (m_finished)
            return;
        m_finished = true;
        // Moved into locals that outlive the guard, so the references are dropped after the
        // unlock.
        sink = std::move(m_sink);
        queue = std::move(m_queue);
        visitor = std::move(m_operator);
    }
    ReportOutcome(this, sink, queue, true, nullptr);
}

void RecursiveOperation::Finish()
{
    VUnknownPointer<RecursiveOperation> self = AddRefPointer(this);
    VUnknownPointer<ITransferOperationSink> sink;
    VUnknownPointer<ITransferQueue> queue;
    VUnknownPointer<IReportMessageParams> error;
    VUnknownPointer<IRecursiveOperator> visitor;
    VUnknownPointer<TransferQueue> inner;
    bool cancelled;
    {
        ScopedLock guard(m_lock);
        // Refuses a call made while folders are still to be listed, and a second one after the
        // outcome was reported.
        if (!m_walkOver || m_finished)
            return;
        m_finished = true;
        sink = std::move(m_sink);
        queue = std::move(m_queue);
        error = std::move(m_firstError);
        m_fs.Reset();
        inner = std::move(m_innerQueue);
        visitor = std::move(m_operator);
        cancelled = m_cancelled;
    }
    if (inner)
        inner->SetSink(nullptr);
    ReportOutcome(this, sink, queue, cancelled, error);
}

void RecursiveOperation::Record(IReportMessageParams* error)
{
    ScopedLock guard(m_lock);
    KeepFirstError(m_firstError, error);
}

VUnknownPointer<ITransferOperationSink> RecursiveOperation::ChildSink()
{
    ScopedLock guard(m_lock);
    // The caller gets a counted reference, so it can call the sink after the lock is released.
    return m_reportChildren ? m_sink : VUnknownPointer<ITransferOperationSink>();
}

void RecursiveOperation::OnComplete(ITransferOperation* operation)
{
    if (VUnknownPointer<ITransferOperationSink> sink = ChildSink())
        sink->OnComplete(operation);
}

void RecursiveOperation::OnProgress(ITransferOperation* operation, uint64_t done, uint64_t total)
{
    if (VUnknownPointer<ITransferOperationSink> sink = ChildSink())
        sink->OnProgress(operation, done, total);
}

void RecursiveOperation::OnWarning(ITransferOperation* operation, IReportMessageParams* message)
{
    if (VUnknownPointer<ITransferOperationSink> sink = ChildSink())
        sink->OnWarning(operation, message);
}

void RecursiveOperation::OnFailed(ITransferOperation* operation, IReportMessageParams* error)
{
    // Recorded even when child reports are switched off, so the failure can still reach the final
    // outcome.
    Record(error);
    if (VUnknownPointer<ITransferOperationSink> sink = ChildSink())
        sink->OnFailed(operation, error);
}

void RecursiveOperation::OnCancelled(ITransferOperation* operation)
{
    if (VUnknownPointer<ITransferOperationSink> sink = ChildSink())
        sink->OnCancelled(operation);
}

// ---- DeleteOperator ----

bool DeleteOperator::Visit(ITransferQueue* queue, ITransferOperationSink* sink, IFileSystem* fs,
                           const VString& root, const DirectoryNode& node, const VString& name,
                           const SSH2::SftpAttributes& attributes, bool, bool afterContents)
{
    VString path = JoinPathParts(root, node.path, name);
    // The sink is set before Add, since the queue may start the operation at once.
    auto add = [&](SimpleFileSystemOperation* operation) {
        VUnknownPointer<SimpleFileSystemOperation> held(operation);
        held->SetSink(sink);
        queue->Add(held);
    };
    // For "/t" holding file x and folder d with file y, removals are queued as /t/x, /t/d/y, /t/d,
    // /t: a folder follows its contents, because only an empty one can be removed.
    if (afterContents) {
        add(new SimpleFileSystemOperation(SimpleFileSystemOperation::kRemoveFolder, fs, path));
        return true;
    }
    if (m_force) {
        std::unique_ptr<SSH2::SftpAttributes> writable(MakeWritableAttributes(attributes));
        // Queued ahead of the entry's own removal and, for a folder, before its contents are
        // listed. Null or empty flags mean there is nothing to change.
        if (writable && writable->flags != 0)
            add(new SimpleFileSystemOperation(SimpleFileSystemOperation::kSetAttributes, fs, path, *writable));
    }
    // True makes the walk descend; the folder's removal is queued by the later visit with
    // afterContents set.
    if (attributes.type == SSH2::kSftpTypeDirectory)
        return true;
    add(new SimpleFileSystemOperation(SimpleFileSystemOperation::kRemoveFile, fs, path));
    return true;
}
