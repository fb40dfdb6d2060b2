// What a drag or the file clipboard carries between the panes: the data
// object and its two formats, the drop data read back from any QMimeData,
// the effect the keys choose, and the right-button drop menus.
#pragma once

#include <QByteArray>
#include <QMimeData>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/records/file_attributes.h"
#include "portage/dragdrop/file_property_list.h"

class FileSystemDocumentBase;
class GuiAppBase;
class QWidget;

typedef std::vector<VUnknownPointer<FileAttributes>> DragItemList;

// The data object of a drag or of Cut and Copy. The document fills it.
class DragDataSource : public QMimeData {
    Q_OBJECT
public:
    enum Kind { kClipboard, kDrag };
    explicit DragDataSource(Kind kind) : m_kind(kind) {}
    Kind GetKind() const { return m_kind; }
    // A Cut marks the data: its Paste moves and then clears the clipboard.
    void SetCut(bool cut) { m_cut = cut; }
    bool IsCut() const { return m_cut; }

private:
    Kind m_kind;
    bool m_cut = false;
};

// Local files as file URLs; no other format.
void FillLocalDragData(const std::vector<std::string>& paths, QMimeData* data);
// Session entries under "FilePropertyList2" alone, so that no other
// program takes them for files.
void FillRemoteDragData(uint32_t documentId, const DragItemList& items, QMimeData* data);
// Whether the data holds one of the two formats.
bool HasDropFormat(const QMimeData* data);

struct ParsedDropData {
    enum Kind { kNone = -1, kRemoteEntries = 0, kLocalPaths = 3 };
    FilePropertyListHeader header;
    int kind = kNone;
    QByteArray bytes;
    std::vector<std::string> paths;

    bool IsFromThisProcess() const { return kind == kRemoteEntries && IsOwnFilePropertyList(header); }
    // The entries of a record list; false when the records do not read.
    bool ReadItems(DragItemList& out) const;
};

// False when the data holds neither format, a URL that is not a local
// file, or a record list whose header does not read.
bool ParseDropData(const QMimeData* data, ParsedDropData& out);

// Cut and Copy: the filled data goes on the clipboard, which owns it.
void PutFilesOnClipboard(std::unique_ptr<DragDataSource> data);
// Paste: `drop` gets the clipboard's data and the effect code (1 move
// after a Cut of this program, else 0 copy). A move that succeeded clears
// the clipboard; a copy stays for the next Paste. False when the clipboard
// holds no files or the drop failed.
bool PasteClipboardFiles(const std::function<bool(const QMimeData* data, int effect)>& drop);
// Whether the clipboard holds files to paste.
bool CanPasteClipboardFiles();

// The session window a record list came from, found by its id among the
// windows open now (never through anything else the data says). Null for
// local files; null with the message to show when the data is another
// program's or its window has closed.
FileSystemDocumentBase* FindDropSource(GuiAppBase* app, const ParsedDropData& data, std::string& failure);

// The effect the keys choose (Qt's modifiers): 1 copy, 2 move, 0 none.
int DropEffectForKeys(Qt::KeyboardModifiers keys);

// The effect of dropping entries of one session window onto a folder of the
// same window: none onto the folder that holds the first entry, onto a
// dragged folder itself or into one of its sub-folders; else `effect`.
int SameWindowDropEffect(const std::vector<std::string>& draggedPaths, const std::vector<bool>& draggedFolders,
                         const std::string& firstEntryFolder, const std::string& targetFolder, int effect);
// Local files onto a local folder: none when the first one already lives there.
int LocalPathsDropEffect(const std::vector<std::string>& paths, const std::string& targetFolder, int effect);

// The right-button menus.
enum DropMenuKind {
    kDropMenuDownload,        // session entries onto the local pane
    kDropMenuLocalCopy,       // local files onto the local pane
    kDropMenuSameSession,     // entries onto their own session window
    kDropMenuOtherSession,    // entries onto another session window
    kDropMenuUpload,          // local files onto a session window
};
struct DropMenuEntry {
    const char* text;
    int effect;          // 0 copy, 1 move; -1 for Cancel
    int transferMode;    // -1 the session's default, 1 ASCII, 2 binary
};
// The entries in order, the first the default, then Cancel (a separator
// goes before it).
std::vector<DropMenuEntry> DropMenuEntries(DropMenuKind kind);
// Shows the menu ("dropMenu") at the global point; false for Cancel or a
// closed menu.
bool RunDropMenu(DropMenuKind kind, const QPoint& point, QWidget* parent, int& effect, int& transferMode);
