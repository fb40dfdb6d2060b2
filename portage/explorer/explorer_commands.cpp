// The main window's document commands as an explorer window carries them
// out: each takes the window's shown folder or the selection of its active
// view and hands it, with the window, to the document.
#include <QString>

#include "portage/documents/file_system_document.h"
#include "portage/explorer/explorer_frame.h"
#include "portage/views/explorer_list_view.h"
#include "portage/views/explorer_tree_view.h"
#include "widgets/dialogs/message_box.h"

namespace {

const char kNothingToOpen[] = "Nothing selected to open.";

}  // namespace

// Comes from the list even while the tree is the active view, so making or changing a directory
// works on the folder listed, not on the one selected in the tree.
FileAttributes* ExplorerFrame::GetShownFolder() const
{
    return m_list->GetShownFolder();
}

// Empty when neither the list nor the tree is the active view. `parentEntry` is written on every
// call, so callers need not rely on its earlier value.
ItemList ExplorerFrame::ActiveSelection(bool& parentEntry) const
{
    ItemList items;
    GetActiveViewSelection(items, parentEntry);
    return items;
}

bool ExplorerFrame::IsIdle() const
{
    return !m_list->IsBusy() && !m_notifier->IsBusy() && m_document->IsBrowsable();
}

void ExplorerFrame::OnFileMakeDirectory()
{
    if (FileAttributes* folder = GetShownFolder())
        m_document->MakeDirectory(this, folder);
}

void ExplorerFrame::OnFileCreateFile()
{
    // The list names the new row; its end creates the file.
    m_list->setFocus();
    m_list->StartNewFile(nullptr);
}

// Unlike the other selection commands, which do nothing on an empty selection, this one tells the
// user.
void ExplorerFrame::OnFileOpen()
{
    bool parent = false;
    ItemList items = ActiveSelection(parent);
    if (items.empty()) {
        VMessageBoxQt(nullptr, QString::fromLatin1(kNothingToOpen), kBoxOk | kBoxIconWarning, QString());
        return;
    }
    m_document->EditItems(this, items);
}

void ExplorerFrame::OnFileOpenWith()
{
    bool parent = false;
    ItemList items = ActiveSelection(parent);
    if (!items.empty())
        m_document->OpenWith(this, items);
}

void ExplorerFrame::OnFileRename()
{
    // The test of m_tree comes first: without a tree, a null active view would equal the null
    // m_tree and the call would go through a null pointer.
    if (m_tree && GetActiveView() == m_tree)
        m_tree->RenameSelected();
    else
        m_list->RenameCurrent();
}

void ExplorerFrame::OnFileProperties()
{
    bool parent = false;
    ItemList items = ActiveSelection(parent);
    if (!items.empty())
        m_document->ShowProperties(this, items);
}

void ExplorerFrame::OnFileChangeDirectory()
{
    // No path: the document asks for one.
    m_document->ChangeDirectory(this, GetShownFolder(), nullptr);
}

void ExplorerFrame::OnFileAddBookmark()
{
    m_document->AddCurrentBookmark(this);
}

void ExplorerFrame::OnFileManageBookmarks()
{
    m_document->ManageBookmarks(this);
}

// Download and upload also refuse a selection that reports the parent entry, whereas open and
// properties pass it on to the document.
void ExplorerFrame::OnFileDownload()
{
    bool parent = false;
    ItemList items = ActiveSelection(parent);
    if (!items.empty() && !parent)
        m_document->Download(this, items);
}

void ExplorerFrame::OnFileUpload()
{
    bool parent = false;
    ItemList items = ActiveSelection(parent);
    if (!items.empty() && !parent)
        m_document->Upload(this, items);
}

void ExplorerFrame::OnFileGotoBack()
{
    VString path;
    // StepBack comes first because it supplies the path, and false from it ends the command. If
    // the document then refuses to navigate, the step is cancelled with that same path, so that
    // the history does not move without the window.
    if (m_notifier->StepBack(path) && !m_document->NavigateToPath(this, path.GetString()))
        m_notifier->CancelHistoryStep(path);
}

void ExplorerFrame::OnFileGotoForward()
{
    VString path;
    if (m_notifier->StepForward(path) && !m_document->NavigateToPath(this, path.GetString()))
        m_notifier->CancelHistoryStep(path);
}

void ExplorerFrame::OnFileGotoHome()
{
    bool isPath = false;
    // GetHomePath also reports through `isPath` which of the two calls below should get the text.
    // An empty home leaves the window where it is.
    VString home = m_document->GetHomePath(&isPath);
    if (home.IsEmpty())
        return;
    if (isPath)
        m_document->BrowseToPath(this, home.GetString());
    else
        m_document->NavigateToPath(this, home.GetString());
}

void ExplorerFrame::OnFileGotoRoot()
{
    const VString& root = m_notifier->GetRootPath();
    if (!root.IsEmpty())
        m_document->NavigateToPath(this, root.GetString());
}

void ExplorerFrame::OnEditCopyURL()
{
    bool parent = false;
    ItemList items = ActiveSelection(parent);
    // A URL is copied only for exactly one item. OnEditCopyPath and OnEditSetInitialPath accept
    // several and use the first.
    if (items.size() == 1)
        m_document->CopyUrl(this, items[0].Get());
}

void ExplorerFrame::OnEditCopyPath()
{
    bool parent = false;
    ItemList items = ActiveSelection(parent);
    if (!items.empty())
        m_document->CopyPath(this, items[0].Get());
}

void ExplorerFrame::OnEditSetInitialPath()
{
    bool parent = false;
    ItemList items = ActiveSelection(parent);
    if (!items.empty())
        m_document->SetInitialPath(this, items[0].Get());
}
