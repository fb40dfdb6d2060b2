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
    }
}

void SimpleFileSystemOperation::Cancel()
{
    m_cancelled = true;
    if (!m_started)
        OnComplete(m_fs, nullptr, 0);
}

bool SimpleFileSystemOperation::GetStatusMessage(IReportMessageParams** message)
{
    if (m_message.GetCode() == 0)
        return false;
    VReportMessageParams* copy = new VReportMessageParams(m_message);
    copy->AddArgument(m_path.GetString());
    *message = copy;
    return true;
}

void SimpleFileSystemOperation::OnComplete(IFileSystem*, IReportMessageParams* result, uint32_t)
{
    if (m_finished)
        return;
    m_finished = true;
    VUnknownPointer<SimpleFileSystemOperation> self = AddRefPointer(this);
    VUnknownPointer<ITransferOperationSink> sink = std::move(m_sink);
    VUnknownPointer<ITransferQueue> queue = std::move(m_queue);
    ReportOutcome(this, sink, queue, m_cancelled, result);
}
