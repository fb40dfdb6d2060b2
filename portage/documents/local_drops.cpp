// Drags from the local window and drops onto it: a session window's
// entries become one download into the folder, local files are copied or
// moved here at once, asking before a name is replaced.
#include <QMimeData>
#include <QPoint>

#include "portage/documents/local_document.h"
#include "portage/dragdrop/drop_data.h"
#include "portage/dragdrop/local_drop.h"
#include "widgets/dialogs/result_codes.h"

namespace {

const unsigned kWarning = kBoxOk | kBoxIconWarning;
// 0x613D00B7
const char kUnresolvedLink[] = "Cannot transfer an unresolved link.\n\nUnresolved links will be skipped.\n";

// A link the session has not yet told to be a folder or a file.
bool IsUnresolvedLink(const FileAttributes* item)
{
    // Either type bit set means the link has been resolved, so both must be clear. An item that is
    // not a link never counts, whatever its bits.
    return item->IsLink() && (item->GetAttributeBits() & (FileAttributes::kFolder | FileAttributes::kRegularFile)) == 0;
}

}  // namespace

// Finds the folder that receives a drop. No target means the current folder, or the root item
// while there is no current one. A folder or root stands for itself, and a file or link for the
// folder that holds it. Any other item gives an empty string, which the callers take as a refusal.
VString LocalDocument::DropFolderPath(const FileAttributes* target) const
{
    if (target == nullptr)
        return PathOf(m_currentFolder ? m_currentFolder.Get() : m_rootItem.Get());
    if (target->IsDirectory() || target->IsRoot())
        return PathOf(target);
    if (target->IsFile() || target->IsLink())
        return ItemFolderPath(target);
    return VString();
}

// Serves both drags and CopyToClipboard. False means there was nothing to carry, and data has then
// not been touched.
bool LocalDocument::FillDragData(const ItemList& items, QMimeData* data)
{
    if (items.empty() || data == nullptr)
        return false;
    std::vector<std::string> paths;
    for (const VUnknownPointer<FileAttributes>& item : items)
        paths.push_back(PathOf(item.Get()).GetString());
    FillLocalDragData(paths, data);
    return true;
}

int LocalDocument::GetDropAction(const QMimeData* data, Qt::KeyboardModifiers keys, FileAttributes* target,
                                 bool& highlight)
{
    // Set before any refusal, so the caller gets a defined value even with a result of 0. A file
    // is not highlighted, although a drop on it goes to its folder.
    highlight = target && target->IsDirectory();
    VString folder = DropFolderPath(target);
    ParsedDropData parsed;
    if (folder.IsEmpty() || !ParseDropData(data, parsed))
        return 0;
    int effect = DropEffectForKeys(keys);
    // Entries dragged from a session window are accepted only within this process.
    if (parsed.kind == ParsedDropData::kRemoteEntries)
        return parsed.IsFromThisProcess() ? effect : 0;
    return LocalPathsDropEffect(parsed.paths, folder.GetString(), effect);
}

bool LocalDocument::Drop(TemplateFrame* frame, const QMimeData* data, FileAttributes* target, int effect)
{
    ParsedDropData parsed;
    // The -1 is the mode DropWithMenu also starts from, before its menu sets another.
    return ParseDropData(data, parsed) && PerformDrop(frame, parsed, target, effect, -1);
}

// Results: 0 when the data cannot be parsed, 1 when the menu is closed without a choice, 2 when
// the drop was tried but did not go through, and 3 when it did.
int LocalDocument::DropWithMenu(TemplateFrame* frame, const QMimeData* data, FileAttributes* target,
                                const QPoint& point)
{
    ParsedDropData parsed;
    if (!ParseDropData(data, parsed))
        return 0;
    int kind = parsed.kind == ParsedDropData::kRemoteEntries ? kDropMenuDownload : kDropMenuLocalCopy;
    int effect = 0;
    int32_t mode = -1;
    if (!ChooseDropMenu(kind, point, effect, mode))
        return 1;
    return PerformDrop(frame, parsed, target, effect, mode) ? 3 : 2;
}

bool LocalDocument::PerformDrop(TemplateFrame* frame, const ParsedDropData& data, FileAttributes* target,
                                int effect, int32_t transferMode)
{
    std::string failure;
    FileSystemDocumentBase* source = FindDropSource(m_app, data, failure);
    // The text decides whether the drop stops, not the returned source. This holds for local paths
    // too.
    if (!failure.empty()) {
        ShowMessage(failure.c_str(), kWarning);
        return false;
    }
    VString folder = DropFolderPath(target);
    if (folder.IsEmpty())
        return false;

    if (data.kind == ParsedDropData::kRemoteEntries) {
        DragItemList read;
        if (!data.ReadItems(read) || m_app == nullptr)
            return false;
        FileObjectList items;
        bool warned = false;
        // The question comes at most once per drop. Of five entries with two unresolved links, OK
        // skips both and carries on with three; any other answer ends the drop before a transfer
        // is created.
        for (VUnknownPointer<FileAttributes>& item : read) {
            if (IsUnresolvedLink(item.Get())) {
                if (!warned && ShowMessage(kUnresolvedLink, kBoxOkCancel | kBoxIconWarning) != kResultOk)
                    return false;
                warned = true;
                continue;
            }
            // Detach hands the reference over to items, so read no longer owns the entries that
            // are used.
            items.emplace_back(item.Detach());
        }
        if (items.empty())
            return false;
        FileObjectList destination;
        if (FileAttributes* entry = m_os->CreateEntryForPath(folder.GetString()))
            destination.emplace_back(entry);
        if (destination.empty())
            return false;
        TransferOptions options;
        // Effect 1 is a move and any other value a copy, here as in the local branch below.
        options.moveFlag = effect == 1 ? 1 : 0;
        options.transferType = transferMode;
        return m_app->CreateTransferFrame(source, items, nullptr, destination, frame, options, nullptr, false);
    }

    // CanPaste refuses while this is set, so no paste starts while a question about a name is
    // open. It is cleared before the failure message, which therefore does not hold the window
    // busy.
    SetBusy(true);
    std::string error;
    bool done = DropLocalPaths(data.paths, folder.GetString(), effect == 1,
                               [this](bool, const std::string& question) {
                                   return ShowMessage(question.c_str(), kBoxYesNo | kBoxIconWarning) == kResultYes;
                               },
                               error);
    SetBusy(false);
    if (!done) {
        ShowMessage(LocalDropFailureText(error).c_str(), kWarning);
        return false;
    }
    RefreshFrame(frame);
    return true;
}

bool LocalDocument::CopyToClipboard(const ItemList& items, bool cut)
{
    auto data = std::make_unique<DragDataSource>(DragDataSource::kClipboard);
    if (!FillDragData(items, data.get()))
        return false;
    // The cut mark has to be set before the move below, which gives the data away.
    data->SetCut(cut);
    PutFilesOnClipboard(std::move(data));
    return true;
}

bool LocalDocument::Paste(TemplateFrame* frame, FileAttributes* target)
{
    // Pasting goes through Drop, so target folder, questions and failure messages are the same as
    // for a drag.
    return PasteClipboardFiles([&](const QMimeData* data, int effect) { return Drop(frame, data, target, effect); });
}

bool LocalDocument::CanPaste() const
{
    return !IsBusy() && CanPasteClipboardFiles();
}
