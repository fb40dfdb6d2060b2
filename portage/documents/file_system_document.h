// The toolkit half of a document: a QObject that carries the update-hint
// signal to its views, and the browsing state both documents share. Rows are
// never read through the model; it exists for signals and slots.
#pragma once

#include <QAbstractItemModel>

#include <cstdint>
#include <deque>
#include <memory>

#include "portage/core/gui_app_base.h"
#include "portage/documents/list_column_layout.h"
#include "portage/documents/view_update.h"
#include "foundation/text/vstring.h"
#include "foundation/time/time_functions.h"

class FileSystemDocumentHelper;
class GlobalConfig;
class VProfileListViewState;

class QPoint;

class FileSystemDocument : public QAbstractItemModel, public FileSystemDocumentBase {
    Q_OBJECT

public:
    FileSystemDocument(QObject* parent, DocumentTemplate* owner);
    ~FileSystemDocument() override;

    // An empty model.
    QModelIndex index(int, int, const QModelIndex& = QModelIndex()) const override { return QModelIndex(); }
    QModelIndex parent(const QModelIndex&) const override { return QModelIndex(); }
    int rowCount(const QModelIndex& = QModelIndex()) const override { return 0; }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return 0; }
    QVariant data(const QModelIndex&, int = Qt::DisplayRole) const override { return QVariant(); }

    uint32_t GetDocumentId() const override { return m_serial; }

    // The helper and the column layout; a document's OnNewDocument calls
    // this first and goes on only when it succeeded.
    bool Initialize();
    // Marks the document closing and keeps its column layout.
    void OnCloseDocument() override;
    // The stored columns of this kind of pane; a process-wide empty one here.
    virtual VProfileListViewState* GetListViewState();
    ListColumnLayout* GetColumns() const { return m_columns.get(); }
    FileSystemDocumentHelper* GetNotifier() const { return m_notifier.get(); }
    // The global options changed (since they were loaded or last saved).
    virtual void OnGlobalConfigChanged(GlobalConfig& config);
    // A change notice the helper delivers on the main thread.
    virtual void OnWatchNotification(IUnknown* object, const VTimeValue& time);
    // The helper asks for a new-file row with this name in the list view.
    virtual void OnNewFileRequested(const char* name);

    // Emits the hint to every view; every view has handled it on return.
    void UpdateAllViews(int hint, ViewUpdateData* data);
    void SetBusy(bool busy);
    void SetStatusText(const char* text);
    // "N entries", "1 entry", with the hidden ones after ("plus 1 hidden
    // entry"); while reading, " retrieved" and a trailing " ...".
    void SetEntryCountText(uint32_t shown, uint32_t hidden, bool reading);
    int32_t GetOperation() const { return m_operation; }
    bool IsBusy() const { return m_operation != 0; }

    // The name filter of the toolbar; true when the item passes it.
    virtual bool IsItemVisible(const FileAttributes* item) const;
    void SetFilterText(const char* pattern) { m_filter = pattern ? pattern : ""; }
    bool IsCaseSensitive() const { return m_caseSensitive; }

    // Navigation history: the head is the most recent folder.
    void AddToHistory(const char* path);
    VString GetCurrentHistoryPath() const { return m_backHistory.empty() ? VString() : m_backHistory.front(); }
    // Back and Forward: the folder to go to, with the history moved so that
    // showing it records nothing twice; false when there is none. A step
    // whose folder could not be entered is taken back.
    bool CanGoBack() const { return m_backHistory.size() > 1; }
    bool CanGoForward() const { return !m_forwardHistory.empty(); }
    bool StepBack(VString& path);
    bool StepForward(VString& path);
    void CancelHistoryStep(const VString& path);
    // The folder Go to Root opens; empty when none is known.
    const VString& GetRootPath() const { return m_rootPath; }

signals:
    void UpdateView(int hint, ViewUpdateData* data);
    // The window's address history gains or loses a folder.
    void AddressAdded(TemplateFrame* frame, const QString& path);
    void AddressRemoved(TemplateFrame* frame, const QString& path);
    // The folders turned out not to form a tree: the windows drop theirs.
    void FolderTreeLost();
    // The session's connection was made (encrypted or not) or lost
    // (false): the windows show or hide their lock.
    void EncryptionKnown(bool encrypted);
    // The list view starts a new-file row with this name again.
    void NewFileRequested(const QString& name);

protected:
    // The copy commands' text to the clipboard; tests keep it themselves.
    virtual void PutOnClipboard(const VString& text);
    // The drop menu of the kind at the point; false when cancelled. Tests
    // answer it themselves.
    virtual bool ChooseDropMenu(int kind, const QPoint& point, int& effect, int32_t& transferMode);
    uint32_t m_serial;
    int32_t m_operation = 0;
    TemplateFrame* m_operationFrame = nullptr;
    VString m_rootPath;
    VString m_filter;
    bool m_refreshPending = false;
    bool m_caseSensitive = true;
    bool m_closing = false;
    bool m_navigatingBack = false;
    bool m_navigatingForward = false;
    std::deque<VString> m_backHistory;
    std::deque<VString> m_forwardHistory;

private:
    std::unique_ptr<ListColumnLayout> m_columns;
    std::unique_ptr<FileSystemDocumentHelper> m_notifier;
};
