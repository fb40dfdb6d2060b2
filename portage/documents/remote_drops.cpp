// Drags from a session window and drops onto it: entries of this or another
// session window, or local files from the local window or the desktop. The
// drag's source never deletes anything: a move is carried out by the
// transfer this side starts.
#include <QMimeData>
#include <QPoint>

#include "engine/os/local_os.h"
#include "portage/documents/remote_document.h"
#include "portage/dragdrop/drop_data.h"
#include "widgets/dialogs/result_codes.h"

namespace {

const unsigned kWarning = kBoxOk | kBoxIconWarning;

// A link to a directory and an entry with any root bit count as folders here, so both can be
// highlighted and take a drop directly.
bool IsFolderLike(const FileAttributes* item)
{
    return item->IsDirectory() || item->IsLinkToDirectory() || (item->GetAttributeBits() & FileAttributes::kRootBits);
}

}  // namespace

// Returns false and leaves the data untouched when there is nothing to drag. Otherwise the
// document id goes in with the entries, and GetDropAction and DropWithMenu later compare it with
// their own to tell a drag inside one window from a drag between two.
bool RemoteDocument::FillDragData(const ItemList& items, QMimeData* data)
{
    if (items.empty() || data == nullptr)
        return false;
    FillRemoteDragData(GetDocumentId(), items, data);
    return true;
}

// Finds the folder a drop on `target` lands in. Null means the empty part of the window and gives
// the shown folder; a folder gives itself; a plain file gives its parent when the session has a
// folder tree, otherwise the shown folder. Shared pointers get an AddRef first, because callers
// put the result in a VUnknownPointer that releases it. Null is possible when no folder is shown.
FileAttributes* RemoteDocument::DropFolder(FileAttributes* target)
{
    if (target == nullptr) {
        FileAttributes* shown = m_shownFolder.Get();
        if (shown)
            shown->AddRef();
        return shown;
    }
    if (IsFolderLike(target)) {
        target->AddRef();
        return target;
    }
    if (SupportsFolderTree())
        return GetParentFolder(target);
    FileAttributes* shown = m_shownFolder.Get();
    if (shown)
        shown->AddRef();
    return shown;
}

// Answers a drag that is hovering: 0 refuses it, another value is the effect to offer. `highlight`
// is set before the checks, so it can be true even when the result is 0.
int RemoteDocument::GetDropAction(const QMimeData* data, Qt::KeyboardModifiers keys, FileAttributes* target,
                                  bool& highlight)
{
    highlight = target && IsFolderLike(target);
    VUnknownPointer<FileAttributes> folder(DropFolder(target));
    ParsedDropData parsed;
    if (!folder || !ParseDropData(data, parsed))
        return 0;
    int effect = DropEffectForKeys(keys);
    if (parsed.kind == ParsedDropData::kLocalPaths)
        return effect;
    // Remote entries dragged from another process are refused, while local paths have already been
    // accepted above.
    if (!parsed.IsFromThisProcess())
        return 0;
    if (parsed.header.documentId != GetDocumentId())
        return effect;
    DragItemList items;
    if (!parsed.ReadItems(items) || items.empty())
        return 0;
    // Within one window the keys alone don't decide: the dragged paths, which of them are folders,
    // the first entry's parent and the destination path all go to SameWindowDropEffect. `paths`
    // and `folders` must stay in step, index by index.
    std::vector<std::string> paths;
    std::vector<bool> folders;
    for (const VUnknownPointer<FileAttributes>& item : items) {
        paths.push_back(FullPath(item.Get()).GetString());
        folders.push_back(IsFolderLike(item.Get()));
    }
    std::string firstFolder = items.front()->GetParentPath();
    return SameWindowDropEffect(paths, folders, firstFolder, FullPath(folder.Get()).GetString(), effect);
}

bool RemoteDocument::Drop(TemplateFrame* frame, const QMimeData* data, FileAttributes* target, int effect)
{
    ParsedDropData parsed;
    if (!ParseDropData(data, parsed))
        return false;
    // -1 stands for no transfer mode picked, the same value DropWithMenu starts from before its
    // menu is shown.
    return PerformDrop(frame, parsed, target, effect, -1);
}

// Returns 0 when the data can't be parsed, 1 when the menu is dismissed, 2 when the chosen drop
// was not carried out and 3 when it was.
int RemoteDocument::DropWithMenu(TemplateFrame* frame, const QMimeData* data, FileAttributes* target,
                                 const QPoint& point)
{
    ParsedDropData parsed;
    if (!ParseDropData(data, parsed))
        return 0;
    int kind = kDropMenuUpload;
    if (parsed.kind == ParsedDropData::kRemoteEntries)
        kind = parsed.header.documentId == GetDocumentId() ? kDropMenuSameSession : kDropMenuOtherSession;
    int effect = 0;
    int32_t mode = -1;
    if (!ChooseDropMenu(kind, point, effect, mode))
        return 1;
    return PerformDrop(frame, parsed, target, effect, mode) ? 3 : 2;
}

bool RemoteDocument::PerformDrop(TemplateFrame* frame, const ParsedDropData& data, FileAttributes* target,
                                 int effect, int32_t transferMode)
{
    std::string failure;
    // Failure is reported through the text, not through a null source, so the text is what gets
    // tested.
    FileSystemDocumentBase* source = FindDropSource(m_app, data, failure);
    if (!failure.empty()) {
        ShowMessage(failure.c_str(), kWarning, 0);
        return false;
    }
    FileObjectList items;
    if (data.kind == ParsedDropData::kRemoteEntries) {
        DragItemList read;
        if (!data.ReadItems(read))
            return false;
        // Detach moves the reference from one list to the other, so no AddRef is needed and `read`
        // is left with nothing to release.
        for (VUnknownPointer<FileAttributes>& item : read)
            items.emplace_back(item.Detach());
    } else {
        LocalOS local;
        // A path for which no entry can be made is skipped without a message. The drop is given up
        // only when no entry remains.
        for (const std::string& path : data.paths)
            if (FileAttributes* entry = local.CreateEntryForPath(path.c_str()))
                items.emplace_back(entry);
    }
    if (items.empty())
        return false;
    if (target == nullptr)
        target = m_shownFolder.Get();
    if (target == nullptr) {
        ShowMessage("Invalid target item.", kWarning, 0);
        return false;
    }
    if (!IsFolderLike(target) && !target->IsFile() && !target->IsLink()) {
        ShowMessage("Invalid target item: unknown file object.", kWarning, 0);
        return false;
    }
    // The target may be a file or link at this point; DropFolder turns it into the folder that
    // receives the items.
    VUnknownPointer<FileAttributes> folder(DropFolder(target));
    if (!folder)
        return false;
    return TransferDroppedItems(frame, source, items, folder.Get(), effect == 1, transferMode);
}

// The clipboard carries the same data as a drag, plus the cut mark, which must be set before
// ownership passes to PutFilesOnClipboard.
bool RemoteDocument::CopyToClipboard(const ItemList& items, bool cut)
{
    auto data = std::make_unique<DragDataSource>(DragDataSource::kClipboard);
    if (!FillDragData(items, data.get()))
        return false;
    data->SetCut(cut);
    PutFilesOnClipboard(std::move(data));
    return true;
}

bool RemoteDocument::Paste(TemplateFrame* frame, FileAttributes* target)
{
    // A paste is a drop whose effect comes from the clipboard instead of the keys. A null target
    // therefore pastes into the shown folder.
    return PasteClipboardFiles([&](const QMimeData* data, int effect) { return Drop(frame, data, target, effect); });
}

VString RemoteDocument::GetHostName() const
{
    return m_session ? m_session->GetHostName() : VString();
}

bool RemoteDocument::CanPaste() const
{
    return !IsBusy() && CanPasteClipboardFiles();
}
