/*
 * Carries files between panes in four stages: the Fill functions write a drag or clipboard object,
 * ParseDropData sorts incoming data into a record list or local paths, the effect functions may
 * veto the target folder, and RunDropMenu lets the user choose. A record list is checked at parse
 * time, but its entries are built later by ReadItems from the bytes kept in ParsedDropData.
 * FindDropSource needs that parsed header to reach the source window. Two effect numberings meet
 * here: the veto functions return 0 for no drop, while paste and the menus use 0 for copy and 1
 * for move.
 */
#include "portage/dragdrop/drop_data.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QUrl>

#include "foundation/reports/report_message.h"
#include "portage/core/app_utilities.h"
#include "portage/core/gui_app_base.h"

namespace {

const uint32_t kMsgSourceGone = 0xA1050068;     // "Invalid data: source session no longer exists.\n"
const uint32_t kMsgOtherProcess = 0xA1050069;   // "Transferring files between processes is not supported ..."

// Expects no trailing slash: "/a/b" gives "/a", but "/a/b/" would give "/a/b". "/a" gives "/", and
// a path without a slash gives an empty string.
std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string WithoutTrailingSlash(std::string path)
{
    // Stops at one character, so the root stays "/" while "/a//" becomes "/a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Neither argument may end in a slash, except the root. "/a/b" is inside "/a", but "/ab" is not,
// because the character after the prefix must be a slash. A path is not inside itself.
bool IsInside(const std::string& path, const std::string& folder)
{
    // The root already ends in its slash, so the test for a slash after the prefix would fail for
    // "/a".
    if (folder == "/")
        return path.size() > 1 && path[0] == '/';
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

}  // namespace

void FillLocalDragData(const std::vector<std::string>& paths, QMimeData* data)
{
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
    data->setUrls(urls);
}

void FillRemoteDragData(uint32_t documentId, const DragItemList& items, QMimeData* data)
{
    std::string bytes = EncodeFilePropertyList(OwnFilePropertyListHeader(documentId), items);
    // The size is passed explicitly because the records contain NUL bytes, at which a terminated
    // string would end.
    data->setData(kFilePropertyListFormat, QByteArray(bytes.data(), int(bytes.size())));
}

// Looks at the format names and not the content, so data accepted here can still fail in
// ParseDropData, for example a web URL.
bool HasDropFormat(const QMimeData* data)
{
    return data && (data->hasFormat(kFilePropertyListFormat) || data->hasUrls());
}

// Decodes the kept bytes a second time, now building the entries. `again` merely receives the
// header, which is already known. `out` is replaced on success and otherwise left as it was.
bool ParsedDropData::ReadItems(DragItemList& out) const
{
    FilePropertyListHeader again;
    return kind == kRemoteEntries && DecodeFilePropertyList(bytes.constData(), size_t(bytes.size()), again, &out);
}

bool ParseDropData(const QMimeData* data, ParsedDropData& out)
{
    // Resets everything first and sets `kind` last, so after a failure `kind` is still kNone even
    // if the header or some paths were filled in.
    out = ParsedDropData();
    if (data == nullptr)
        return false;
    // The record list takes precedence when the data also holds URLs; if it does not decode, the
    // URLs are not tried instead.
    if (data->hasFormat(kFilePropertyListFormat)) {
        out.bytes = data->data(kFilePropertyListFormat);
        // With null for the items the decoder still walks and checks each record, but builds no
        // objects.
        if (!DecodeFilePropertyList(out.bytes.constData(), size_t(out.bytes.size()), out.header, nullptr))
            return false;
        out.kind = ParsedDropData::kRemoteEntries;
        return true;
    }
    if (!data->hasUrls())
        return false;
    // One unsuitable URL refuses the whole drop, so a mixed selection is not half accepted.
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return false;
        std::string path = url.toLocalFile().toStdString();
        if (path.empty() || path[0] != '/')
            return false;
        // A folder URL may end in a slash. Without this step FolderOf would take the folder itself
        // for its parent.
        out.paths.push_back(WithoutTrailingSlash(path));
    }
    if (out.paths.empty())
        return false;
    out.kind = ParsedDropData::kLocalPaths;
    return true;
}

void PutFilesOnClipboard(std::unique_ptr<DragDataSource> data)
{
    // The clipboard takes ownership, hence release(); keeping the unique_ptr would delete the
    // object twice.
    QGuiApplication::clipboard()->setMimeData(data.release());
}

bool CanPasteClipboardFiles()
{
    return HasDropFormat(QGuiApplication::clipboard()->mimeData());
}

bool PasteClipboardFiles(const std::function<bool(const QMimeData* data, int effect)>& drop)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard->mimeData();
    if (!HasDropFormat(data))
        return false;
    // The cut mark lives in the object and not in its formats. Data that is not a DragDataSource
    // casts to null and is pasted as a copy.
    const DragDataSource* own = qobject_cast<const DragDataSource*>(data);
    bool cut = own && own->IsCut();
    if (!drop(data, cut ? 1 : 0))
        return false;
    // Clearing waits for a successful drop, so a failed move can be pasted again, and a finished
    // one cannot run twice on entries that have gone.
    if (cut)
        clipboard->clear();
    return true;
}

// A null result with an empty `failure` means the data is no record list, and the caller has
// nothing to report.
FileSystemDocumentBase* FindDropSource(GuiAppBase* app, const ParsedDropData& data, std::string& failure)
{
    failure.clear();
    if (data.kind != ParsedDropData::kRemoteEntries)
        return nullptr;
    // Must come before the search: a document id from another process could equal the id of an
    // unrelated window here.
    if (!data.IsFromThisProcess()) {
        failure = VReportMessageParams(kMsgOtherProcess).GetTextNoNewline();
        return nullptr;
    }
    DocumentTemplate* sessions = app ? app->GetRemoteTemplate() : nullptr;
    DocumentTemplate::Position position = sessions ? sessions->GetFirstDocPosition() : nullptr;
    while (position) {
        TemplateDocument* listed = sessions->GetNextDoc(position);
        FileSystemDocumentBase* document = listed ? listed->AsFileSystemDocument() : nullptr;
        if (document && document->GetDocumentId() == data.header.documentId)
            return document;
    }
    failure = VReportMessageParams(kMsgSourceGone).GetTextNoNewline();
    return nullptr;
}

// Collects the three keys as independent bits, so combinations reach DropActionForModifiers
// intact. Other modifiers are ignored.
int DropEffectForKeys(Qt::KeyboardModifiers keys)
{
    unsigned bits = 0;
    if (keys & Qt::ShiftModifier)
        bits |= kDropShift;
    if (keys & Qt::ControlModifier)
        bits |= kDropControl;
    if (keys & Qt::AltModifier)
        bits |= kDropAlt;
    return DropActionForModifiers(bits);
}

// With folder "/s/a" dragged from "/s", the targets "/s", "/s/a" and "/s/a/b" give 0, while
// "/s/ab" gives `effect`.
int SameWindowDropEffect(const std::vector<std::string>& draggedPaths, const std::vector<bool>& draggedFolders,
                         const std::string& firstEntryFolder, const std::string& targetFolder, int effect)
{
    std::string target = WithoutTrailingSlash(targetFolder);
    if (WithoutTrailingSlash(firstEntryFolder) == target)
        return 0;
    for (size_t i = 0; i < draggedPaths.size(); i++) {
        // The two vectors run in parallel. An entry without a flag counts as a file, which cannot
        // contain the target.
        if (i >= draggedFolders.size() || !draggedFolders[i])
            continue;
        std::string folder = WithoutTrailingSlash(draggedPaths[i]);
        // A folder cannot go into itself or below itself.
        if (folder == target || IsInside(target, folder))
            return 0;
    }
    return effect;
}

// The first path decides for all: "/a/x" and "/b/y" dropped on "/a/" give 0. An empty list also
// gives 0.
int LocalPathsDropEffect(const std::vector<std::string>& paths, const std::string& targetFolder, int effect)
{
    if (paths.empty() || FolderOf(paths.front()) == WithoutTrailingSlash(targetFolder))
        return 0;
    return effect;
}

// RunDropMenu relies on this order: the first entry becomes the default and the last one gets the
// separator. A negative effect marks Cancel.
std::vector<DropMenuEntry> DropMenuEntries(DropMenuKind kind)
{
    std::vector<DropMenuEntry> entries;
    switch (kind) {
    case kDropMenuDownload:
        entries = {{"&Download Here", 0, -1}, {"Download Here as &ASCII", 0, 1}, {"Download Here as &Binary", 0, 2}};
        break;
    case kDropMenuLocalCopy:
    case kDropMenuSameSession:
        entries = {{"&Copy Here", 0, -1}, {"&Move Here", 1, -1}};
        break;
    case kDropMenuOtherSession:
        entries = {{"&Transfer Here", 0, -1}, {"Transfer Here as &ASCII", 0, 1}, {"Transfer Here as &Binary", 0, 2}};
        break;
    case kDropMenuUpload:
        entries = {{"&Copy Here", 0, -1}, {"Copy Here as &ASCII", 0, 1}, {"Copy Here as &Binary", 0, 2}};
        break;
    }
    entries.push_back({"Cancel", -1, -1});
    return entries;
}

bool RunDropMenu(DropMenuKind kind, const QPoint& point, QWidget* parent, int& effect, int& transferMode)
{
    QMenu menu(parent);
    menu.setObjectName("dropMenu");
    std::vector<DropMenuEntry> entries = DropMenuEntries(kind);
    std::vector<QAction*> actions;
    for (size_t i = 0; i < entries.size(); i++) {
        if (i + 1 == entries.size())
            menu.addSeparator();
        QAction* action = menu.addAction(QString::fromUtf8(entries[i].text));
        // The index ties the chosen action back to its entry, whatever the text says.
        action->setData(int(i));
        actions.push_back(action);
    }
    menu.setDefaultAction(actions.front());
    QAction* chosen = menu.exec(point);
    if (chosen == nullptr)
        return false;
    const DropMenuEntry& entry = entries[size_t(chosen->data().toInt())];
    if (entry.effect < 0)
        return false;
    // Both outputs are written after a real choice only; a cancelled menu leaves the caller's
    // values alone.
    effect = entry.effect;
    transferMode = entry.transferMode;
    return true;
}
