// The synchronize window: toolbar, path bar, the synchronize list over an
// optional log pane, and a status bar. It owns the comparison of one
// session and keeps the toolbar current through one deferred idle pass.
// The window is a plain widget; what a document-area child frame would
// give it comes from ISynchronizeWindowHost.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/synchronize/compare_operation.h"
#include "portage/frames/child_frame.h"
#include "portage/synchronize/synchronize_view.h"

class DebugView;
class FilterConfig;
class QAction;
class QLabel;
class QSplitter;
class QStatusBar;
class QTimer;
class QToolBar;
class QVBoxLayout;

// What the window needs of the application and its main window.
class ISynchronizeWindowHost {
public:
    virtual void AddBusyTransfer() = 0;
    virtual void ReleaseBusyTransfer() = 0;
    virtual void WriteOperationLog(uint32_t traceLevel, const LogTextItem* items, unsigned int count,
                                   uint32_t operationId) = 0;
    // Windows shown as tabs keep no placement.
    virtual bool IsTabbedView() = 0;
    // The main window whose document area takes the window; null: it is a
    // window of its own.
    virtual ChildFrameHost* GetDocumentArea() { return nullptr; }
    // A copy of the run ended; `last`: the run is over.
    virtual void OnSynchronizeItemDone(TransferRequest*, uint32_t, bool) {}

protected:
    ~ISynchronizeWindowHost() = default;
};

class SynchronizePathBar : public QWidget {
    Q_OBJECT
public:
    explicit SynchronizePathBar(QWidget* parent);
    void SetPath(int side, const VString& text);
    QLabel* Label(int side) const { return side == 0 ? m_source : m_target; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateLabel(int side);
    VString m_paths[2];
    int m_sides = 0;
    QLabel* m_source;
    QLabel* m_target;
};

// The synchronize window's place among the main window's session windows:
// a child frame holding it, closed with it.
class SynchronizeChildFrame : public ChildFrame {
    Q_OBJECT
public:
    SynchronizeChildFrame(ChildFrameHost* host, QWidget* window);
    ~SynchronizeChildFrame() override;
    bool IsLocalWindow() const override { return false; }
    void OnInitialUpdate() override {}

private:
    QPointer<QWidget> m_window;
};

// Stores a session after a run: the quick settings, or its key in the
// synchronize database; false when the store cannot be written.
bool StoreSynchronizeSession(SynchronizeConfig& session, bool quick);

class SynchronizeFrame : public QWidget, public ISynchronizeViewFrame {
    Q_OBJECT
public:
    SynchronizeFrame(ISynchronizeWindowHost* host, QWidget* parent);
    ~SynchronizeFrame() override;

    // True when the comparison was started. `quick`: the session is the
    // quick settings, not a key of the synchronize database.
    bool Initialize(SynchronizeConfig* session, const QString& title, bool quick);

    SynchronizeView* GetView() const { return m_view; }
    SynchronizePathBar* GetPathBar() const { return m_pathBar; }
    DebugView* GetLogPane() const { return m_log; }
    bool IsLogShown() const { return m_logShown; }
    // -1 without splitter or for an index out of range.
    int GetPaneSize(int index) const;
    QAction* Action(int index) const { return m_actions[index]; }
    uint32_t GetOperationId() const { return m_operationId; }
    FilterConfig* GetFilter() const { return m_filter.Get(); }
    int IdlePasses() const { return m_idlePasses; }

    // ISynchronizeViewFrame.
    void SetStatusText(const char* text) override;
    void WriteLog(uint32_t traceLevel, const LogTextItem* items, unsigned int count) override;
    void SetPath(int side, const char* text) override { m_pathBar->SetPath(side, text); }
    CompareOperation* GetCompareOperation() override { return m_compare.Get(); }
    FileOperationOverrides* GetOverrides() override { return m_overrides.Get(); }
    int GetClientWidth() override { return width(); }
    void Alert() override;
    void AddBusyTransfer() override { m_host->AddBusyTransfer(); }
    void ReleaseBusyTransfer() override { m_host->ReleaseBusyTransfer(); }
    FileOperationQueue* GetQueue() override;
    void SaveSession(SynchronizeConfig* session) override;
    void OnItemTransferred(TransferRequest* request, uint32_t status, bool last) override
    {
        m_host->OnSynchronizeItemDone(request, status, last);
    }

public slots:
    void OnViewLog();
    void OnSynchronizeAll() { m_view->SynchronizeAll(kSyncMaskAll); }
    void OnSynchronizeUpload() { m_view->UploadSelection(); }
    void OnSynchronizeDownload() { m_view->DownloadSelection(); }
    void OnSynchronizeRefresh() { m_view->Refresh(); }
    void OnSynchronizeStop() { m_view->Stop(); }
    void OnSynchronizeProperties() { m_view->ShowProperties(m_view->CurrentSelection()); }
    void OnFrameworkStateChanged() override;
    void OnIdleProcessing();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Names beside the toolbar's pictures while they fit the window's
    // width; pictures alone otherwise, so that no command hides behind the
    // toolbar's extension button.
    void FitToolBar();
    void ShowLogPane(int height);
    void HideLogPane();
    void RestoreLayout();
    void SaveLayout();
    void LogLine(const char* text);
    void SetPaneSizes(int first, int second);
    // While the list is busy the log pane takes its lines, and the status
    // bar paints, a few times a second: each would otherwise paint the
    // window for every line and text of the engine.
    bool DefersPaints() const;
    void FlushDeferred();

    struct PendingLine {
        uint32_t traceLevel;
        std::string text;
        uint32_t kind;
        uint32_t level;
    };
    std::vector<PendingLine> m_pendingLog;
    QTimer* m_flushTimer;

    ISynchronizeWindowHost* m_host;
    uint32_t m_operationId;
    VUnknownPointer<CompareOperation> m_compare;
    bool m_logShown = true;
    VUnknownPointer<FileOperationOverrides> m_overrides;
    VUnknownPointer<FilterConfig> m_filter;
    bool m_quick = false;

    QVBoxLayout* m_layout;
    QToolBar* m_toolbar;
    // The toolbar's width with the names shown, taken while they are.
    int m_namedToolBarWidth = 0;
    SynchronizePathBar* m_pathBar;
    QSplitter* m_splitter = nullptr;
    SynchronizeView* m_view;
    DebugView* m_log = nullptr;
    QStatusBar* m_status;
    bool m_idleScheduled = false;
    bool m_shownOnce = false;
    int m_idlePasses = 0;
    QAction* m_actions[6];
};
