// The model behind the local window: the local disk listed through LocalOS,
// the folder the window shows, a watch on that folder that re-lists it at
// most every 5 seconds after a change, and the file commands. Paths are
// resolved with realpath, stat and access, never by changing the process's
// working folder, which every thread shares.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/os/local_os.h"
#include "portage/documents/explorer_document.h"
#include "portage/documents/file_system_document.h"

// Watches one folder at a time; `changed` runs on the main thread.
class QMimeData;
class QPoint;
struct ParsedDropData;

class LocalFolderWatcher {
public:
    virtual ~LocalFolderWatcher() = default;
    virtual bool Watch(const char* path, std::function<void()> changed) = 0;
    virtual void Unwatch() = 0;
};

class LocalDocument : public FileSystemDocument, public ExplorerDocument {
    Q_OBJECT

public:
    // Seconds between a listing and the next re-listing a change may cause.
    static const int64_t kWatchQuietMs = 5000;

    LocalDocument(QObject* parent, DocumentTemplate* owner);
    ~LocalDocument() override;

    // The template's side.
    bool OnNewDocument() override { return Initialize(); }
    bool CanCloseFrame() override;
    void OnCloseDocument() override;
    VProfileListViewState* GetListViewState() override;

    // The title "Local (<node name>)", the root and the first folder.
    void Start(TemplateFrame* frame);
    const VString& GetTitle() const { return m_title; }

    // Resolves a folder: 0 with its canonical path, else the error number.
    static int ResolveFolder(const char* path, VString& canonical);

    // Browsing.
    bool BrowseToPath(TemplateFrame* frame, const char* path) override;
    // Mode bit 0: the views drop what they show first.
    bool BrowseFolder(TemplateFrame* frame, FileAttributes* folder, FileAttributes* selectItem, int mode);
    bool ListFolder(TemplateFrame* frame, FileAttributes* folder, FileAttributes* selectItem, int options);
    void RefreshFrame(TemplateFrame* frame) override;
    // A typed or chosen path, relative to the current folder.
    bool NavigateToPath(TemplateFrame* frame, const char* path) override;
    VString GetHomePath(bool* isPath) const override;
    FileAttributes* GetRootItem() const { return m_rootItem.Get(); }
    // A new reference, null before the first folder.
    FileAttributes* GetCurrentFolderItem() const;
    VString GetCurrentFolderPath() const override;
    bool GetShowHiddenFiles() const override { return m_showHidden; }
    void SetShowHiddenFiles(bool on) override;
    bool IsItemVisible(const FileAttributes* item) const override;
    // Applies the toolbar's pattern; re-lists only when it changed.
    void SetFilter(TemplateFrame* frame, const char* pattern) override;
    bool AreNamesCaseSensitive() const override { return true; }

    // Commands; 0 or the error number unless said otherwise.
    uint32_t MakeDirectory(TemplateFrame* frame, FileAttributes* parent) override;
    uint32_t ChangeDirectory(TemplateFrame* frame, FileAttributes* folder, const char* path) override;
    // "Portage Bookmarks": local folders, saved with the global options.
    VStringArray GetBookmarkMenuItems() const override;
    void AddBookmark(TemplateFrame* frame, FileAttributes* item) override;
    bool CanAddBookmark(const FileAttributes* item) const override;
    bool CanAddCurrentBookmark() const override;
    void AddCurrentBookmark(TemplateFrame* frame) override;
    bool CanManageBookmarks() const override;
    void ManageBookmarks(TemplateFrame* frame) override;
    // Mode 0 open, 1 edit.
    void OpenItemsAs(TemplateFrame* frame, int mode, const ItemList& items);

    // A transfer that touched the local disk ended: the folder is listed again.
    void OnTransferFinished(const FileObjectList& sourceItems, const TransferCompletion& completion,
                            TemplateFrame* frame, uint32_t status, bool refresh) override;
    void RefreshAfterTransfer(const FileObjectList& sourceItems, const TransferCompletion& completion,
                              TemplateFrame* frame, uint32_t status, bool refresh) override;
    void RemoveMovedItems(const FileObjectList& items, bool refresh) override;

    // Drags from and drops onto the local window: files as file URLs in,
    // a session's entries downloaded, local files copied or moved here.
    // Effects as the session window's (1 copy, 2 move; codes 0 and 1).
    bool FillDragData(const ItemList& items, QMimeData* data) override;
    int GetDropAction(const QMimeData* data, Qt::KeyboardModifiers keys, FileAttributes* target,
                      bool& highlight) override;
    bool Drop(TemplateFrame* frame, const QMimeData* data, FileAttributes* target, int effect) override;
    // 0 unreadable data, 1 cancelled, else the drop's answer plus 2.
    int DropWithMenu(TemplateFrame* frame, const QMimeData* data, FileAttributes* target,
                     const QPoint& point) override;
    bool PerformDrop(TemplateFrame* frame, const ParsedDropData& data, FileAttributes* target, int effect,
                     int32_t transferMode);
    bool CopyToClipboard(const ItemList& items, bool cut) override;
    bool Paste(TemplateFrame* frame, FileAttributes* target) override;
    bool CanPaste() const override;
    bool DropItems(TemplateFrame* frame, const QMimeData* data) override { return Drop(frame, data, nullptr, 0); }

    // A change in the watched folder, stamped with the clock.
    void OnFolderChanged(int64_t timeMs);
    bool IsWatching() const { return m_watching; }
    int64_t GetLastListingTime() const { return m_lastListingTime; }

    // ExplorerDocument.
    void GetItemDisplayData(const FileAttributes* item, ItemDisplay& out) override;
    ListColumnLayout& GetColumnTable() override { return *GetColumns(); }
    bool IsSameItem(const FileAttributes* a, const FileAttributes* b) const override;
    FileAttributes* GetParentFolder(const FileAttributes* folder) override;
    bool GetAncestors(const FileAttributes* folder, ItemList& out) override;
    bool GetChildFolders(const FileAttributes* folder, ItemList& out) override;
    bool HasChildren(const FileAttributes* folder) override;
    bool IsTreeItem(const FileAttributes* item) const override;
    bool IsBrowsable() const override { return !m_closing; }
    bool IsDocumentBusy() const override { return IsBusy(); }
    bool ShowFolder(TemplateFrame* frame, FileAttributes* folder) override;
    bool RefreshFolder(TemplateFrame* frame, FileAttributes* folder) override;
    bool GoUp(TemplateFrame* frame, FileAttributes* folder) override;
    void OpenItems(TemplateFrame* frame, const ItemList& items) override { OpenItemsAs(frame, 0, items); }
    void EditItems(TemplateFrame* frame, const ItemList& items) override { OpenItemsAs(frame, 1, items); }
    uint32_t Rename(TemplateFrame* frame, FileAttributes* item, const char* newName) override;
    uint32_t CreateFile(TemplateFrame* frame, const char* name) override;
    uint32_t Delete(TemplateFrame* frame, const ItemList& items) override;
    void OpenWith(TemplateFrame* frame, const ItemList& items) override;
    void Execute(TemplateFrame* frame, const ItemList& items) override;
    void Upload(TemplateFrame* frame, const ItemList& items) override;
    // The item's full path, or its name, to the clipboard.
    void CopyPath(TemplateFrame* frame, FileAttributes* item) override;
    void CopyName(TemplateFrame* frame, FileAttributes* item) override;
    bool CanCopyPath(const FileAttributes* item) const override;
    bool CanCopyName(const FileAttributes* item) const override { return CanCopyPath(item); }
    // A folder's path becomes "Initial Local Folder", where the pane starts
    // and Home goes.
    void SetInitialPath(TemplateFrame* frame, FileAttributes* item) override;
    bool CanSetInitialPath(const FileAttributes* item) const override;
    bool CanOpen(const ItemList& items, bool parentEntry) const override;
    bool CanOpenWith(const ItemList& items, bool parentEntry) const override;
    bool CanUpload(const ItemList& items, bool parentEntry) const override;
    bool CanDelete(const ItemList& items, bool parentEntry) const override;
    bool CanRename(const ItemList& items, bool parentEntry) const override;
    bool CanExecute(const ItemList& items) const override;

    // Milliseconds since some epoch; the test's clock in place of the system's.
    using Clock = std::function<int64_t()>;
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    // Runs `step` after `ms` on the main thread; a test's in place of a timer.
    using Scheduler = std::function<void(int ms, std::function<void()> step)>;
    void SetScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }
    void SetWatcher(std::unique_ptr<LocalFolderWatcher> watcher);
    // The desktop's opener: the path as one argument, the folder to run in;
    // false with the reason when it cannot start.
    using Opener = std::function<bool(const std::vector<VString>& argv, const char* folder, VString& error)>;
    void SetOpener(Opener opener) { m_opener = std::move(opener); }
    void SetApp(GuiAppBase* app) { m_app = app; }

public slots:
    void OnFileAddBookmark() { AddCurrentBookmark(GetFrame()); }
    void OnFileManageBookmarks() { ManageBookmarks(GetFrame()); }

protected:
    // Message boxes (the codes of widgets/dialogs/result_codes.h), shown
    // as plain text; the answer is a result code.
    virtual int ShowMessage(const char* text, unsigned type);
    // The folder-name dialogs; false when cancelled.
    virtual bool AskNewFolderName(const char* parentPath, VString& name);
    virtual bool AskChangeDirectory(const char* currentPath, VString& path);
    // The Open With dialog: the program for the name; false when cancelled.
    virtual bool AskOpenWith(const char* name, VString& program);
    // Manage Bookmarks; false when it ended without a change.
    virtual bool AskBookmarks(VStringArray& bookmarks, VString& chosen);
    // Saves the global options after a change of the bookmarks.
    virtual void SaveOptions();

private:
    int64_t Now() const;
    void EndListing(TemplateFrame* frame);
    void OnFolderShown(TemplateFrame* frame, FileAttributes* folder, bool current);
    void Unwatch();
    VString PathOf(const FileAttributes* item) const;
    bool HoldsRoot(const ItemList& items) const;
    VString ItemFolderPath(const FileAttributes* item) const;
    bool RunOpener(const VString& path, const char* folder, VString& error);
    // The local folder a drop onto `target` (null: the shown one) goes into.
    VString DropFolderPath(const FileAttributes* target) const;

    std::unique_ptr<LocalOS> m_os;
    VUnknownPointer<FileAttributes> m_rootItem;
    VUnknownPointer<FileAttributes> m_currentFolder;
    VString m_title;
    VString m_initialPath;
    bool m_showHidden = true;
    bool m_watching = false;
    int64_t m_lastListingTime = 0;
    std::unique_ptr<LocalFolderWatcher> m_watcher;
    Clock m_clock;
    Scheduler m_scheduler;
    Opener m_opener;
    GuiAppBase* m_app = nullptr;
};
