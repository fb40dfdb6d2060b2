// The toolkit-independent half of the graphical file client's application
// object: where the documents and the transfer windows find each other.
// A transfer goes to the transfer queue or to a window of its own, and its
// end comes back here to be passed to the document that must refresh.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/queue/transfer_request.h"
#include "portage/core/base_app.h"
#include "portage/core/document_template.h"

class QMimeData;

// How a transfer is to run, as the dragging or menu code asks for it.
struct TransferOptions {
    int32_t moveFlag = 0;
    int32_t transferType = TransferRequest::kUnset;
    int32_t existingFileAction = TransferRequest::kUnset;
    int32_t kind = TransferRequest::kJobOrdinary;
    VString program;
    uint8_t useTypeProgram = 0;
};

// What a document is told when a transfer that touched it has ended.
struct TransferCompletion {
    FileObjectList targetItems;
    TransferOptions options;
};

// A local pane or a session window as the transfers see it. A local
// document has session id 0.
class FileSystemDocumentBase : public TemplateDocument {
public:
    using TemplateDocument::TemplateDocument;

    // The document's serial, never 0.
    virtual uint32_t GetDocumentId() const = 0;
    virtual uint32_t GetSessionId() const { return 0; }
    // The folder the pane shows, empty when none.
    virtual VString GetCurrentFolderPath() const { return VString(); }
    FileSystemDocumentBase* AsFileSystemDocument() override { return this; }
    // Whether the transfer queue may make one row per item of this side.
    virtual bool CanQueueItemsSeparately() const { return true; }
    // Dropped data (a drag's or the clipboard's) onto the current folder,
    // as a copy; false when nothing was taken.
    virtual bool DropItems(TemplateFrame*, const QMimeData*) { return false; }
    // A session window's items into its download folder, as its Download
    // command does; false when nothing went.
    virtual bool DownloadItems(TemplateFrame*, const FileObjectList&) { return false; }
    // Local items into a session window's shown folder, as the local pane's
    // Upload sends them, and whether the window can take them now.
    virtual bool UploadLocalItems(const FileObjectList&) { return false; }
    virtual bool CanUploadLocalItems() const { return false; }
    // A session window's session and server, for a choice among windows.
    virtual VString GetSessionName() const { return VString(); }
    virtual VString GetHostName() const { return VString(); }
    // The saved session's path; empty for the local side and unsaved sessions.
    virtual VString GetSessionPath() const { return VString(); }

    // A transfer from or to this document ended.
    virtual void OnTransferFinished(const FileObjectList& sourceItems, const TransferCompletion& completion,
                                    TemplateFrame* frame, uint32_t status, bool refresh) = 0;
    // A transfer between two sessions ended with this one as its target.
    virtual void RefreshAfterTransfer(const FileObjectList& sourceItems, const TransferCompletion& completion,
                                      TemplateFrame* frame, uint32_t status, bool refresh) = 0;
    // The items a successful move took away from here.
    virtual void RemoveMovedItems(const FileObjectList& items, bool refresh) = 0;
    // Lines of a transfer of this document's session, for its log; the
    // level is the trace level they came with.
    virtual void ShowTransferLogLines(uint32_t, const LogTextItem*, unsigned int) {}
};

// Told when a foreground transfer ends.
class ITransferFrameSink {
public:
    virtual void OnTransferComplete(TransferRequest* request, uint32_t result) = 0;

protected:
    ~ITransferFrameSink() = default;
};

// A foreground transfer's window, as the application drives it.
class TransferWindow {
public:
    virtual ~TransferWindow() = default;
    virtual bool ShowChild() = 0;
    virtual void Activate() = 0;
    // The window keeps its own copy of the request.
    virtual bool StartTransfer(const TransferRequest& request, void* notifyObject) = 0;
};

// Where queued transfers go while the transfer queue window is shown.
class ITransferQueueView {
public:
    virtual ~ITransferQueueView() = default;
    virtual void QueueTransfer(FileSystemDocumentBase* source, const FileObjectList& sourceItems,
                               FileSystemDocumentBase* target, const FileObjectList& targetItems,
                               const TransferOptions& options, uint32_t windowId) = 0;
    // Queued or running items that use the session, as source or target.
    virtual int32_t CountItemsUsingSession(uint32_t sessionId) const = 0;
};

class RemoteEditing;
class SynchronizePrePopulateInfo;

class GuiAppBase : public BaseApp, public ITransferFrameSink {
public:
    GuiAppBase();
    ~GuiAppBase() override;

    // The two templates; lookups walk them in list order.
    void SetDocumentTemplates(std::unique_ptr<DocumentTemplate> local, std::unique_ptr<DocumentTemplate> remote);
    DocumentTemplate* GetLocalTemplate() const { return m_localTemplate.get(); }
    DocumentTemplate* GetRemoteTemplate() const { return m_remoteTemplate.get(); }
    FileSystemDocumentBase* GetLocalDocument() const;
    // Null for 0 or when no session window has that session.
    FileSystemDocumentBase* FindRemoteDocument(uint32_t sessionId) const;
    // A transfer's log lines go to the log of the session window of their
    // session, else to the program's output as an operation's do.
    void ShowTransferLogLines(uint32_t sessionId, uint32_t traceLevel, const LogTextItem* items, unsigned int count,
                              uint32_t operationId);
    // The session window shown in the frame; null when none is.
    FileSystemDocumentBase* FindRemoteDocumentOfFrame(const TemplateFrame* frame) const;

    // The explorer window focused last: a session window's session id, and
    // whether the local window is the active one.
    void SetActiveSessionId(uint32_t sessionId) { m_activeSessionId = sessionId; }
    uint32_t GetActiveSessionId() const { return m_activeSessionId; }
    void SetLocalWindowActive(bool active) { m_localWindowActive = active; }
    bool IsLocalWindowActive() const { return m_localWindowActive; }
    FileSystemDocumentBase* GetActiveRemoteDocument() const { return FindRemoteDocument(m_activeSessionId); }
    // The document of the first child window, in the order they were made,
    // that is not the local window; null when there is none or it shows no
    // document. Without a main window, none.
    virtual FileSystemDocumentBase* GetCurrentRemoteDocument() const { return nullptr; }
    // What the synchronize session dialog offers: the local window's folder,
    // the current session window's session and folder.
    VUnknownPointer<SynchronizePrePopulateInfo> GetSynchronizePrePopulateInfo() const;

    void SetTransferQueueView(std::unique_ptr<ITransferQueueView> view)
    {
        m_ownedQueueView = std::move(view);
        m_queueView = m_ownedQueueView.get();
    }
    // A view the main window owns (the queue's dock); null detaches it.
    void AttachTransferQueueView(ITransferQueueView* view)
    {
        m_ownedQueueView.reset();
        m_queueView = view;
    }
    ITransferQueueView* GetTransferQueueView() const { return m_queueView; }
    bool IsTransferQueueShown() const;

    void BeginBusy() { ++m_busyCount; }
    void EndBusy()
    {
        if (m_busyCount > 0)
            --m_busyCount;
    }
    bool IsBusy() const { return m_busyCount > 0; }
    int GetBusyCount() const { return m_busyCount; }

    // A null document is the local file system. To the queue unless its
    // window is hidden or foregroundOnly is set, else in a window of its
    // own that tells `sink` (this application when null) at its end. False,
    // with the failure reported, when no window could be made and started.
    bool CreateTransferFrame(FileSystemDocumentBase* sourceDocument, const FileObjectList& sourceItems,
                             FileSystemDocumentBase* targetDocument, const FileObjectList& targetItems,
                             void* notifyObject, const TransferOptions& options, ITransferFrameSink* sink,
                             bool foregroundOnly);
    static std::unique_ptr<TransferRequest> NewTransferRequest(FileSystemDocumentBase* sourceDocument,
                                                               const FileObjectList& sourceItems,
                                                               FileSystemDocumentBase* targetDocument,
                                                               const FileObjectList& targetItems,
                                                               const TransferOptions& options);

    // The end of a window's transfer: the documents, then the sound.
    void OnTransferComplete(TransferRequest* request, uint32_t status) override;
    // Hands the result to the one document that finishes or refreshes; a
    // document that is gone is skipped. `moved` is what a successful move
    // took off its source; the request's sources when null.
    void ProcessTransferCompletion(TransferRequest* request, uint32_t status, bool refresh,
                                   const FileObjectList* moved = nullptr);
    void PlayTransferResultSound(uint32_t status);
    // Kinds of EventSound; nothing here, the graphical client plays them.
    virtual void PlayEventSound(int kind);
    // The remote-edit cache and the watched editors; none in the console client.
    virtual RemoteEditing* GetRemoteEditing() { return nullptr; }
    // The session window the user is in; null when another window (or none) is.
    virtual FileSystemDocumentBase* GetActiveSessionWindow() const { return nullptr; }
    // Saves the changed global options; the graphical client then tells its
    // other running copies that they changed.
    virtual void SaveAndAnnounceGlobalOptions();

protected:
    // A new transfer window for the owner id; null when none can be made.
    virtual TransferWindow* NewTransferWindow(ITransferFrameSink* sink, uint32_t ownerId);

private:
    class WindowTransfer;
    void FinishWindowTransfer(WindowTransfer* transfer, TransferRequest* summary, uint32_t status);

    std::unique_ptr<DocumentTemplate> m_localTemplate;
    std::unique_ptr<DocumentTemplate> m_remoteTemplate;
    std::unique_ptr<ITransferQueueView> m_ownedQueueView;
    ITransferQueueView* m_queueView = nullptr;
    // The application's own windows still running, each with what it was asked to move.
    std::vector<std::unique_ptr<WindowTransfer>> m_windowTransfers;
    int m_busyCount = 0;
    uint32_t m_activeSessionId = 0;
    bool m_localWindowActive = false;
};
