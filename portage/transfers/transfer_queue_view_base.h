// The logic of the transfer queue list: one row per queued item, eleven
// columns of which all but the file name may be hidden, the queue commands,
// and the column layout kept in "Transfer Queue State". The list itself is
// reached only through the pure virtual operations, which the toolkit view
// implements.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/queue/queue_item.h"
#include "portage/core/gui_app_base.h"
#include "portage/transfers/transfer_queue_item.h"

class TransferQueueFrameBase;
class VProfileListViewState;
class VTreeViewItem;

class TransferQueueViewBase : public ITransferQueueView, public IQueueItemSink {
public:
    static const int kColumnCount = 11;
    static const int kDefaultHeight = 150;
    enum ColumnId {
        kFilename, kDestination, kSize, kBytes, kProgress, kElapsed, kTimeLeft, kSpeed, kStatus, kStartTime,
        kFinishTime
    };
    struct Column {
        const char* title;
        int alignment;   // 0 left, 1 right
        int width;       // the default, later the width kept while hidden
        const char* menuText;   // null: cannot be hidden
        int viewColumn = -1;
        bool shown = false;
    };
    typedef VTreeViewItem* Row;

    explicit TransferQueueViewBase(GuiAppBase* app);
    ~TransferQueueViewBase() override;

    // The layout from "Transfer Queue State" (the default one when that
    // does not hold a valid layout), then the list's own set-up.
    void Initialize(TransferQueueFrameBase* frame);
    // The layout into "Transfer Queue State"; every row goes.
    void SaveState();
    // A stored layout is used only when it names each column at most once
    // and only known ones (a leading pair of file-name columns is an old,
    // broken layout).
    static bool IsUsableLayout(const VProfileListViewState& state);

    // ITransferQueueView.
    void QueueTransfer(FileSystemDocumentBase* source, const FileObjectList& sourceItems,
                       FileSystemDocumentBase* target, const FileObjectList& targetItems,
                       const TransferOptions& options, uint32_t windowId) override;
    int32_t CountItemsUsingSession(uint32_t sessionId) const override;

    // One row for the request; false (with a message, no row) when it names
    // no source or no destination item.
    bool AddRequest(const TransferRequest& request, FileOperationOverrides* overrides, uint32_t windowId);
    bool IsBusy() const { return m_outstanding != 0; }
    // The busy-transfer count is 0 and the list is not busy.
    bool CanHide() const;
    int GetPreferredHeight() const { return m_preferredHeight; }
    const Column& GetColumn(int id) const { return m_columns[id]; }
    TransferQueueFrameBase* GetFrame() const { return m_frame; }

    // IQueueItemSink.
    void OnItemText(FileOperationQueueItem* item, const char* text) override;
    void OnItemStatus(FileOperationQueueItem* item, VReportMessageParams* status) override;
    // Into the log of the session window of the line's session.
    void OnItemLogText(uint32_t traceLevel, const LogTextItem* items, unsigned int count, uint32_t sessionId) override;
    void OnItemProgress(FileOperationQueueItem* item, bool, bool) override;
    uintptr_t QueryItem(bool) override { return 0; }
    void OnTransferBegin() override;
    void OnTransferEnd() override;
    void OnItemFinished(FileOperationQueueItem* item, uint32_t status) override;

    // The commands; the enabled states follow the menu's rules.
    void SelectAll();
    void TransferAll();
    void TransferSelected();
    void RemoveAll();
    void RemoveSelected();
    void RemoveFinished();
    void CancelSelected();
    void CancelAll();
    void ToggleColumn(int id);
    struct CommandStates {
        bool selectAll, transferAll, transferSelected, removeAll, removeSelected, removeFinished, cancelSelected,
            cancelAll;
    };
    CommandStates GetCommandStates();

    std::vector<TransferQueueItem*> GetItems(bool selectedOnly);

protected:
    virtual void InitView() = 0;
    virtual int GetClientWidth() = 0;
    virtual void SetFocus() = 0;
    virtual void EnsureVisible(Row row) = 0;
    virtual int InsertColumn(int position, int alignment, int width, const char* title) = 0;
    virtual void SetItemText(Row row, int viewColumn, const char* text) = 0;
    virtual int GetItemCount() = 0;
    virtual int GetSelectedCount() = 0;
    virtual TransferQueueItem* GetItemData(Row row) = 0;
    virtual Row GetRowAt(int index) = 0;
    virtual Row FindItem(TransferQueueItem* item) = 0;
    virtual void DeleteItem(Row row) = 0;
    // Appends a row per item, in order; the rows, in the same order.
    virtual std::vector<Row> InsertItems(const std::vector<TransferQueueItem*>& items) = 0;
    virtual bool IsSelected(Row row) = 0;
    virtual void SelectRow(Row row, bool selected) = 0;
    virtual int GetColumnWidth(int viewColumn) = 0;
    virtual void DeleteColumn(int viewColumn) = 0;
    // The view columns from left to right as the user arranged them.
    virtual std::vector<int> GetColumnLayout() = 0;
    // The questions of the remove commands: true to go on.
    virtual bool ConfirmRemoveAll() = 0;
    virtual bool ConfirmRemoveItems(const std::vector<TransferQueueItem*>& items) = 0;
    virtual void ShowRefusedRequest() = 0;
    // The width that shows the column's title and its widest usual text
    // whole in the list's font; 0 leaves the default.
    virtual int GetFittingWidth(int) { return 0; }
    // A column was hidden or shown: the menu follows.
    virtual void OnColumnsChanged() {}

    void RemoveItems(const std::vector<TransferQueueItem*>& items);
    void RefreshRow(TransferQueueItem* item, Row row);

private:
    // Null, with the refusal shown, for a request without a source or a
    // destination item.
    VUnknownPointer<TransferQueueItem> MakeItem(const TransferRequest& request, FileOperationOverrides* overrides,
                                                uint32_t windowId);
    // The new row's first texts; submitted unless queued transfers wait.
    void ShowNewRow(TransferQueueItem* item, Row row);
    void SubmitItem(TransferQueueItem* item);
    void StartQueue();
    void InsertDefaultLayout();
    void SetColumnText(Row row, int id, const VString& text);
    // A job's window refresh waits while other transfers run; once the
    // queue is idle, every window written into meanwhile is refreshed,
    // each once, not only the last job's.
    void HoldBackRefresh(const TransferRequest* request);
    void RefreshHeldBack(const TransferRequest* refreshed);

    GuiAppBase* m_app;
    TransferQueueFrameBase* m_frame = nullptr;
    Column m_columns[kColumnCount];
    uint32_t m_lastFailure = 0;
    int32_t m_outstanding = 0;
    // The sides of the jobs whose refresh waits, one per target window.
    std::vector<std::unique_ptr<TransferRequest>> m_heldBack;
    int m_preferredHeight = 150;
};
