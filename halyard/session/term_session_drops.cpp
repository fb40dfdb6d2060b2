// Files dropped on the view of a remote session.
#include "halyard/session/term_session.h"

#include <QString>

#include "halyard/view/upload_list_text.h"

namespace Halyard {

namespace {

void ToList(const std::deque<std::string>& files, VList<VString>* list)
{
    for (const std::string& file : files)
        list->AddTail(VString(file.c_str()));
}

std::u32string Wide(const VString& text) { return QString::fromUtf8(text.GetString()).toStdU32String(); }

}  // namespace

bool TermSession::PrepareUpload(const std::deque<std::string>& files)
{
    m_dropInProgress = true;
    if (!IsConnected() || files.empty())
        return false;
    if (IsSftpTab()) {
        VList<VString> list;
        ToList(files, &list);
        Paste(Wide(SftpPutCommandText(list)));
        return false;
    }
    m_droppedFiles = files;
    VList<VString> list;
    ToList(files, &list);
    m_droppedFolder = ListHasDirectory(list);
    return true;
}

std::deque<std::string> TermSession::TakeDroppedFiles()
{
    std::deque<std::string> files;
    files.swap(m_droppedFiles);
    m_droppedFolder = false;
    return files;
}

bool TermSession::PasteDroppedFiles()
{
    if (m_droppedFiles.empty())
        return false;
    VList<VString> list;
    ToList(TakeDroppedFiles(), &list);
    Paste(Wide(FileNameListText(list)));
    return true;
}

}  // namespace Halyard
