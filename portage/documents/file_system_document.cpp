#include "portage/documents/file_system_document.h"

#include "engine/base/app_services.h"
#include "foundation/text/wildcard.h"

FileSystemDocument::FileSystemDocument(QObject* parent, DocumentTemplate* owner)
    : QAbstractItemModel(parent), FileSystemDocumentBase(owner), m_serial(GetApp() ? GetApp()->GetNextOperationId() : 1)
{
    if (m_serial == 0)
        m_serial = 1;
}

FileSystemDocument::~FileSystemDocument() = default;

void FileSystemDocument::UpdateAllViews(int hint, ViewUpdateData* data)
{
    emit UpdateView(hint, data);
}

void FileSystemDocument::SetBusy(bool busy)
{
    ViewUpdateData data;
    data.action = busy ? 1 : 0;
    UpdateAllViews(kHintBusyChanged, &data);
}

void FileSystemDocument::SetStatusText(const char* text)
{
    ViewUpdateData data;
    data.text = text ? text : "";
    UpdateAllViews(kHintStatusText, &data);
}

bool FileSystemDocument::IsItemVisible(const FileAttributes* item) const
{
    if (m_filter.IsEmpty() || item == nullptr)
        return true;
    return MatchFileNameWildcard(m_filter.GetString(), item->GetName(), m_caseSensitive);
}

void FileSystemDocument::AddToHistory(const char* path)
{
    if (!m_navigatingBack) {
        if (m_backHistory.empty() || m_backHistory.front() != path)
            m_backHistory.push_front(VString(path));
        if (!m_navigatingForward)
            m_forwardHistory.clear();
    }
    m_navigatingBack = m_navigatingForward = false;
}
