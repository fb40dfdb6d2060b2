/*
 * Runs a single file system call as a queue operation and passes its result on as the operation's
 * outcome. The queue calls Start, which issues the call with this object as sink; the file system
 * answers through OnComplete, which tells the operation's sink and then the queue. Cancel before
 * Start goes to OnComplete directly, and m_finished lets just the first report through.
 */
#include "halyard/sftp/simple_file_system_operation.h"

SimpleFileSystemOperation::SimpleFileSystemOperation(Kind kind, IFileSystem* fs, const VString& path,
                                                     const SSH2::SftpAttributes& attributes)
    : m_kind(kind), m_fs(AddRefPointer(fs)), m_path(path), m_attributes(attributes), m_started(false),
      m_cancelled(false), m_finished(false)
{
}

SimpleFileSystemOperation::~SimpleFileSystemOperation() {}

void SimpleFileSystemOperation::Start()
{
    m_started = true;
    switch (m_kind) {
    case kRemoveFile:
        m_fs->Remove(this, m_path.GetString(), 0);
        break;
    case kRemoveFolder:
        m_fs->RmDir(this, m_path.GetString(), 0);
        break;
    case kMakeFolder:
        m_fs->MkDir(this, m_path.GetString(), m_attributes, 0);
        break;
    case kSetAttributes:
        m_fs->SetStat(this, m_path.GetString(), m_attributes, 0);
        break;
    case kHardLink:
    case kSymbolicLink:
        // The new link comes first and what it points to second: path "a" with second path "b"
        // makes b a link to a.
        m_fs->Link(this, m_secondPath.GetString(), m_path.GetString(), m_kind == kSymbolicLink, 0);
        break;
    case kRename:
        // 4: the server's own rename.
        m_fs->Rename(this, m_path.GetString(), m_secondPath.GetString(), 4, 0);
        break;
    case kCopy:
        m_fs->CopyFile(this, m_path.GetString(), m_secondPath.GetString(), true, m_attributes, 0);
        break;
    }
}

VString SimpleFileSystemOperation::GetName()
{
    return m_kind == kHardLink || m_kind == kSymbolicLink ? m_secondPath : m_path;
}

void SimpleFileSystemOperation::Cancel()
{
    m_cancelled = true;
    // Without a call in flight no answer would come, so the outcome is reported here. After Start
    // the flag alone is set, and OnComplete then reports even a successful result as cancelled.
    if (!m_started)
        OnComplete(m_fs, nullptr, 0);
}

bool SimpleFileSystemOperation::GetStatusMessage(IReportMessageParams** message)
{
    if (m_message.GetCode() == 0)
        return false;
    // Arguments go on a copy, so the template can be filled again on the next call. They fill its
    // inserts by position: path, second path, owner or else group, permissions.
    VReportMessageParams* copy = new VReportMessageParams(m_message);
    copy->AddArgument(m_path.GetString());
    copy->AddArgument(m_secondPath.GetString());
    copy->AddArgumentWide(m_attributes.owner.IsEmpty() ? m_attributes.group.GetString() : m_attributes.owner.GetString());
    copy->AddFormattedArgument("%1!d!", m_attributes.permissions);
    *message = copy;
    return true;
}

void SimpleFileSystemOperation::OnComplete(IFileSystem*, IReportMessageParams* result, uint32_t)
{
    if (m_finished)
        return;
    m_finished = true;
    // Moving sink and queue out drops references that could form a circle with this operation, and
    // self keeps it alive while Remove lets the queue's reference go.
    VUnknownPointer<SimpleFileSystemOperation> self = AddRefPointer(this);
    VUnknownPointer<ITransferOperationSink> sink = std::move(m_sink);
    VUnknownPointer<ITransferQueue> queue = std::move(m_queue);
    ReportOutcome(this, sink, queue, m_cancelled, result);
}
