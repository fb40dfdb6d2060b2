// The local window: the window toolbar, the file list and a status bar in
// a child frame. It routes the frame commands to the document and the list,
// remembers its layout in "Local ExplorerFrame State" and opens at a
// cascading default place. The folder tree and the session window's log
// pane come with their own views.
#pragma once

#include <QPointer>

#include "portage/core/document_template.h"
#include "portage/documents/explorer_document.h"
#include "portage/explorer/status_line.h"
#include "portage/frames/child_frame.h"

class ExplorerDocument;
class ExplorerListView;
class ExplorerTreeView;
class QSplitter;
class FileSystemDocument;
class QLabel;
class QMenu;
class QVBoxLayout;
class WindowToolBar;
struct ViewUpdateData;

// The three stored integers: status bar shown, log position, tree width.
struct ExplorerFrameLayout {
    int32_t statusBar = 1;
    int32_t logPosition = -1;
    int32_t treeWidth = 200;
    static ExplorerFrameLayout Parse(const char* text, const ExplorerFrameLayout& fallback);
    QString Text() const;
};

class ExplorerFrame : public ChildFrame, public TemplateFrame {
    Q_OBJECT
public:
    ExplorerFrame(FileSystemDocument* notifier, ExplorerDocument* document, ChildFrameHost* host, bool isLocal);
    ~ExplorerFrame() override;

    // ChildFrame.
    bool IsLocalWindow() const override { return m_isLocal; }
    TemplateFrame* AsTemplateFrame() override { return this; }
    EditState GetEditState() const override;
    QWidget* GetContentWidget() const override;
    void OnInitialUpdate() override {}

    // TemplateFrame.
    bool CreateFrameWindow() override { return true; }
    void AdoptDocument(TemplateDocument*) override {}
    void InitialUpdate(bool activate) override;

    ExplorerListView* GetListView() const { return m_list; }
    ExplorerDocument* GetExplorerDocument() const { return m_document; }
    ExplorerTreeView* GetTreeView() const { return m_tree; }
    QSplitter* GetTreeSplitter() const { return m_treeSplitter; }
    bool HasTreeView() const { return m_tree != nullptr; }
    // On: a tree built along the shown folder; off: the tree is deleted.
    void ShowTree(bool show);
    WindowToolBar* GetToolBar() const { return m_toolbar; }
    StatusLine* GetStatusBar() const { return m_statusBar; }
    void ShowLockLabel(bool show);
    // What Delete acts on: the list's selected entries while the list is
    // the active view, the tree's selected folder while the tree is.
    void GetActiveViewSelection(ItemList& items, bool& parentEntry) const;
    ItemList ActiveSelection(bool& parentEntry) const;
    // The folder the window shows; null before the first.
    FileAttributes* GetShownFolder() const;
    // Whether the window may browse or make items now: its list is not
    // busy and the document can browse.
    bool IsIdle() const;
    // The layout option of this kind of window.
    const char* StateOption() const { return m_isLocal ? "Local ExplorerFrame State" : "Remote ExplorerFrame State"; }
    // The layout record of the display mode the main window shows: the
    // windowed one with the window's placement, or the tabbed one.
    const char* TabStateOption() const { return m_isLocal ? "Portage Local Tab State" : "Portage Remote Tab State"; }
    ExplorerFrameLayout ReadLayout() const;
    void WriteLayout(const ExplorerFrameLayout& layout);
    void SaveLayout();
    virtual void ApplyLayout();
    // Around a switch between tabs and separate windows: the record of the
    // mode left is written, that of the mode entered applied.
    void SaveFrameState() override;
    void RestoreFrameState() override;
    void SetDefaultGeometry();
    // The stored window placement of this kind of window, or the cascading
    // default without one; in the tabbed view the tab gives the size.
    const char* PlacementOption() const { return m_isLocal ? "LocalFrame Window Size" : "RemoteFrame Window Size"; }
    void RestorePlacement();
    void SavePlacement();
    static void ResetCascade() { s_cascade = 0; }

public slots:
    void OnFileDelete();
    void OnFileCDUp();
    // The main window's document commands on this window's folder and
    // selection (explorer_commands.cpp).
    void OnFileMakeDirectory();
    void OnFileCreateFile();
    void OnFileOpen();
    void OnFileOpenWith();
    void OnFileRename();
    void OnFileProperties();
    void OnFileChangeDirectory();
    void OnFileAddBookmark();
    void OnFileManageBookmarks();
    void OnFileDownload();
    void OnFileUpload();
    void OnFileGotoBack();
    void OnFileGotoForward();
    void OnFileGotoHome();
    void OnFileGotoRoot();
    void OnEditCopyURL();
    void OnEditCopyPath();
    void OnEditSetInitialPath();
    void OnEditSelectAll();
    void OnEditInvertSelection();
    void OnViewRefresh();
    void OnGotoFilterEdit();
    void OnViewHierarchy();
    void OnViewAllFiles();
    // Fills the main window's "Open &Bookmark" submenu from the document.
    void OnUpdateFileOpenBookmarkMenu(QMenu* menu);
    // The document's bookmark of that index, from the shown folder.
    void OpenBookmark(int index);
    void OnVerticalSplitterMoved(int position, int index);
    void OnUpdateView(int hint, ViewUpdateData* data);
    void OnAddressAdded(TemplateFrame* frame, const QString& path);
    void OnAddressRemoved(TemplateFrame* frame, const QString& path);
    // One of the views got the focus: the main window and the application
    // hear which window is active.
    void OnViewFocused();

protected:
    void closeEvent(QCloseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    // The layout's middle: the tree splitter, else the list.
    QWidget* CurrentContent() const;
    // Toolbar, the middle and the status bar into the box layout.
    virtual void PlaceContent(QWidget* content);
    // This window's parts of the stored layout.
    virtual void FillLayout(ExplorerFrameLayout& layout) const;
    void LayoutWithTree();
    void LayoutWithoutTree();
    void TakeWidgetsOut();
    FileSystemDocument* GetNotifier() const { return m_notifier; }
    QWidget* GetContent() const { return m_content; }
    QVBoxLayout* GetBoxLayout() const { return m_layout; }

private:

    FileSystemDocument* m_notifier;
    ExplorerDocument* m_document;
    bool m_isLocal;
    QWidget* m_content;
    QVBoxLayout* m_layout;
    WindowToolBar* m_toolbar;
    ExplorerListView* m_list;
    ExplorerTreeView* m_tree = nullptr;
    QSplitter* m_treeSplitter = nullptr;
    int m_treeWidth = -1;
    StatusLine* m_statusBar;
    QLabel* m_lockLabel;
    static int s_cascade;
};

class LocalDocument;
// The local template's frame factory: the window for the document, shown,
// titled "Local (<node name>)" and at its first folder.
ExplorerFrame* NewExplorerFrame(LocalDocument* document, ChildFrameHost* host);
