/*
 * Starts transfers, either through the queue view or in a window of their own, and hands each
 * result to the document windows it concerns. Session ids carry the routing: NewTransferRequest
 * writes 0 for a side without a document, and ProcessTransferCompletion reads both ids back to
 * choose the window to tell. When the caller gives no sink, a WindowTransfer in m_windowTransfers
 * remembers the requested items until FinishWindowTransfer works out which of them were done.
 * Documents are looked up in the two templates at completion, so a window closed meanwhile is not
 * found and its update is skipped.
 */
#include "portage/core/gui_app_base.h"

#include <algorithm>
#include <cstring>

#include "config/model/global_config.h"
#include "config/model/synchronize_profile.h"
#include "foundation/reports/report_router.h"
#include "portage/core/event_sounds.h"
#include "config/config_save_lock.h"

namespace {

// The three codes tell how far CreateTransferFrame got: no window object, a window that could not
// be shown, a transfer that did not start.
const uint32_t kTransferNotAllocated = 0xE105003E;
const uint32_t kTransferWindowNotCreated = 0xE105003F;
const uint32_t kTransferWindowNotStarted = 0xE1050040;

void ReportFailure(uint32_t code)
{
    VReportMessageParams failure(code);
    RouteReportMessage(kTopicCritical, &failure);
}

// Looks at the head of the list only; null when the list is empty or its first document is of
// another kind.
FileSystemDocumentBase* FirstDocument(DocumentTemplate* documents)
{
    if (documents == nullptr)
        return nullptr;
    DocumentTemplate::Position position = documents->GetFirstDocPosition();
    TemplateDocument* document = position ? documents->GetNextDoc(position) : nullptr;
    return document ? document->AsFileSystemDocument() : nullptr;
}

// One item and its copy in a job's summary: the same folder and name. The
// job may have learnt the item's type meanwhile, so the rest may differ.
bool SamePlace(const FileSystemObject* a, const FileSystemObject* b)
{
    // strcmp is exact, so names differing in case are different items; a null on either side
    // matches nothing.
    return a && b && strcmp(a->GetName(), b->GetName()) == 0 && strcmp(a->GetParentPath(), b->GetParentPath()) == 0;
}

// The requested items that the summary of a finished job does not list as
// left undone.
FileObjectList ItemsDone(const FileObjectList& requested, const FileObjectList& undone)
{
    FileObjectList done;
    // Requested a, b and c with b left undone gives a and c, in the requested order. An empty
    // undone list gives every non-null item.
    for (const auto& item : requested) {
        bool left = std::any_of(undone.begin(), undone.end(), [&](const VUnknownPointer<FileSystemObject>& other) {
            return SamePlace(other.Get(), item.Get());
        });
        if (item && !left)
            done.push_back(item);
    }
    return done;
}

}  // namespace

// Stands between one of the application's own transfer windows and the
// application: the window reports only what is left undone, the documents
// need what was moved.
class GuiAppBase::WindowTransfer final : public ITransferFrameSink {
public:
    // Keeps its own list, since the transfer can outlast the caller's.
    WindowTransfer(GuiAppBase* app, const FileObjectList& requested) : m_app(app), m_requested(requested) {}
    void OnTransferComplete(TransferRequest* summary, uint32_t status) override
    {
        // FinishWindowTransfer destroys this object before it returns, so nothing that touches a
        // member may follow this call.
        m_app->FinishWindowTransfer(this, summary, status);
    }
    const FileObjectList& Requested() const { return m_requested; }

private:
    GuiAppBase* m_app;
    FileObjectList m_requested;
};

GuiAppBase::GuiAppBase() : BaseApp(false) {}

GuiAppBase::~GuiAppBase()
{
    // Queued items lose their sink before the documents go.
    m_ownedQueueView.reset();
    m_queueView = nullptr;
}

void GuiAppBase::SetDocumentTemplates(std::unique_ptr<DocumentTemplate> local, std::unique_ptr<DocumentTemplate> remote)
{
    m_localTemplate = std::move(local);
    m_remoteTemplate = std::move(remote);
}

FileSystemDocumentBase* GuiAppBase::GetLocalDocument() const
{
    return FirstDocument(m_localTemplate.get());
}

// The result is never null; a side without an open document keeps the fields as
// SynchronizePrePopulateInfo constructs them.
VUnknownPointer<SynchronizePrePopulateInfo> GuiAppBase::GetSynchronizePrePopulateInfo() const
{
    VUnknownPointer<SynchronizePrePopulateInfo> paths(new SynchronizePrePopulateInfo);
    if (FileSystemDocumentBase* local = GetLocalDocument())
        paths->localPath = local->GetCurrentFolderPath();
    if (FileSystemDocumentBase* remote = GetCurrentRemoteDocument()) {
        paths->sessionPath = remote->GetSessionPath();
        paths->remotePath = remote->GetCurrentFolderPath();
    }
    return paths;
}

namespace {

// Gives the first match in the order the windows were added. The position has moved on before
// wanted runs, and a null template or no match gives null.
template <class Wanted>
FileSystemDocumentBase* FindSessionWindow(DocumentTemplate* sessions, Wanted wanted)
{
    DocumentTemplate::Position position = sessions ? sessions->GetFirstDocPosition() : nullptr;
    while (position) {
        TemplateDocument* listed = sessions->GetNextDoc(position);
        FileSystemDocumentBase* document = listed ? listed->AsFileSystemDocument() : nullptr;
        if (document && wanted(document))
            return document;
    }
    return nullptr;
}

}  // namespace

FileSystemDocumentBase* GuiAppBase::FindRemoteDocument(uint32_t sessionId) const
{
    // 0 stands for a side without a session in a request, so it must not match a window.
    if (sessionId == 0)
        return nullptr;
    return FindSessionWindow(m_remoteTemplate.get(),
                             [sessionId](FileSystemDocumentBase* d) { return d->GetSessionId() == sessionId; });
}

void GuiAppBase::ShowTransferLogLines(uint32_t sessionId, uint32_t traceLevel, const LogTextItem* items,
                                      unsigned int count, uint32_t operationId)
{
    if (FileSystemDocumentBase* window = FindRemoteDocument(sessionId))
        window->ShowTransferLogLines(traceLevel, items, count);
    else
        OnOperationOutput(traceLevel, items, count, operationId);
}

FileSystemDocumentBase* GuiAppBase::FindRemoteDocumentOfFrame(const TemplateFrame* frame) const
{
    // Without this, null would match a document that has no frame.
    if (frame == nullptr)
        return nullptr;
    return FindSessionWindow(m_remoteTemplate.get(),
                             [frame](FileSystemDocumentBase* d) { return d->GetFrame() == frame; });
}

bool GuiAppBase::IsTransferQueueShown() const
{
    return ::GetGlobalConfig()->GetFlag("Show Transfer Queue Window");
}

void GuiAppBase::PlayEventSound(int) {}

void GuiAppBase::SaveAndAnnounceGlobalOptions() { SaveGlobalConfigUnderLock(); }

// With this body a transfer that does not go to the queue ends in CreateTransferFrame with
// kTransferNotAllocated.
TransferWindow* GuiAppBase::NewTransferWindow(ITransferFrameSink*, uint32_t)
{
    return nullptr;
}

// True means queued or started, with the outcome still to come or, for a job that ends at once,
// already reported.
bool GuiAppBase::CreateTransferFrame(FileSystemDocumentBase* sourceDocument, const FileObjectList& sourceItems,
                                     FileSystemDocumentBase* targetDocument, const FileObjectList& targetItems,
                                     void* notifyObject, const TransferOptions& options, ITransferFrameSink* sink,
                                     bool foregroundOnly)
{
    // The source's document id wins over the target's; 0 when neither side has a document.
    uint32_t ownerId = sourceDocument ? sourceDocument->GetDocumentId()
                                      : targetDocument ? targetDocument->GetDocumentId() : 0;
    // The queue is given neither sink nor notifyObject; a caller that depends on either has to ask
    // for foregroundOnly.
    if (!foregroundOnly && m_queueView && IsTransferQueueShown()) {
        m_queueView->QueueTransfer(sourceDocument, sourceItems, targetDocument, targetItems, options, ownerId);
        return true;
    }
    // Declared before window, so a return before the start destroys the window first and its sink
    // after it.
    std::unique_ptr<WindowTransfer> own;
    if (sink == nullptr) {
        own.reset(new WindowTransfer(this, sourceItems));
        sink = own.get();
    }
    std::unique_ptr<TransferWindow> window(NewTransferWindow(sink, ownerId));
    if (window == nullptr) {
        ReportFailure(kTransferNotAllocated);
        return false;
    }
    if (!window->ShowChild()) {
        ReportFailure(kTransferWindowNotCreated);
        return false;
    }
    window->Activate();
    std::unique_ptr<TransferRequest> request =
        NewTransferRequest(sourceDocument, sourceItems, targetDocument, targetItems, options);
    // Held before the start: a job that ends at once reports from within it.
    if (own)
        m_windowTransfers.push_back(std::move(own));
    // request is destroyed when this function returns, so the window must take what it needs from
    // it within this call.
    if (!window->StartTransfer(*request, notifyObject)) {
        ReportFailure(kTransferWindowNotStarted);
        // Only the entry pushed above may go: with a caller's sink, or after FinishWindowTransfer
        // has erased the entry, the back belongs to another transfer.
        if (sink != nullptr && !m_windowTransfers.empty() && m_windowTransfers.back().get() == sink)
            m_windowTransfers.pop_back();
        return false;
    }
    // The window lives on by itself until its transfer ends.
    window.release();
    return true;
}

void GuiAppBase::FinishWindowTransfer(WindowTransfer* transfer, TransferRequest* summary, uint32_t status)
{
    auto held = std::find_if(m_windowTransfers.begin(), m_windowTransfers.end(),
                             [transfer](const std::unique_ptr<WindowTransfer>& t) { return t.get() == transfer; });
    // Already finished or never held here: nothing is processed and no sound plays.
    if (held == m_windowTransfers.end())
        return;
    // Let go of it first; the documents may start another transfer.
    std::unique_ptr<WindowTransfer> finished = std::move(*held);
    m_windowTransfers.erase(held);
    // Without a summary this stays empty, ProcessTransferCompletion does nothing, and the sound
    // still plays.
    FileObjectList moved;
    if (summary)
        moved = ItemsDone(finished->Requested(), summary->sourceItems);
    ProcessTransferCompletion(summary, status, true, &moved);
    PlayTransferResultSound(status);
}

std::unique_ptr<TransferRequest> GuiAppBase::NewTransferRequest(FileSystemDocumentBase* sourceDocument,
                                                                const FileObjectList& sourceItems,
                                                                FileSystemDocumentBase* targetDocument,
                                                                const FileObjectList& targetItems,
                                                                const TransferOptions& options)
{
    auto request = std::make_unique<TransferRequest>(sourceDocument ? sourceDocument->GetSessionId() : 0,
                                                     sourceItems, targetDocument ? targetDocument->GetSessionId() : 0,
                                                     targetItems, options.moveFlag);
    // ProcessTransferCompletion copies the option fields back into the completion's options, so an
    // option added here needs its counterpart there.
    request->transferMode = options.transferType;
    request->typeForAllFiles = TransferRequest::kUnset;
    request->automaticDefault = TransferRequest::kUnset;
    request->existingFileAction = options.existingFileAction;
    request->jobKind = options.kind;
    request->optionString = options.program;
    request->optionFlag = options.useTypeProgram;
    return request;
}

void GuiAppBase::OnTransferComplete(TransferRequest* request, uint32_t status)
{
    ProcessTransferCompletion(request, status, true);
    PlayTransferResultSound(status);
}

// For an ordinary job, source id 7 with target id 0 is a download: the local document is told, and
// a successful move also takes the items off session 7's window. Ids 0 and 7 tell only session 7;
// ids 7 and 9 refresh only session 9.
void GuiAppBase::ProcessTransferCompletion(TransferRequest* request, uint32_t status, bool refresh,
                                           const FileObjectList* moved)
{
    if (request == nullptr)
        return;
    TransferCompletion completion;
    completion.targetItems = request->destinationItems;
    completion.options.moveFlag = request->moveFlag;
    completion.options.transferType = request->transferMode;
    completion.options.existingFileAction = request->existingFileAction;
    completion.options.kind = request->jobKind;
    completion.options.program = request->optionString;
    completion.options.useTypeProgram = request->optionFlag;
    const FileObjectList& items = request->sourceItems;
    FileSystemDocumentBase* target = FindRemoteDocument(request->destinationSessionId);

    // An open, open-with, save-as, restart or download: the session it
    // came from finishes the action.
    if (request->jobKind != TransferRequest::kJobOrdinary && request->jobKind != TransferRequest::kJobCommandLineUpload) {
        // An open needs the file that came down; a window's summary lists
        // only what was left undone.
        if (FileSystemDocumentBase* source = FindRemoteDocument(request->sourceSessionId))
            source->OnTransferFinished(moved ? *moved : items, completion, source->GetFrame(), status, refresh);
        return;
    }
    if (request->sourceSessionId && request->destinationSessionId) {
        if (target)
            target->RefreshAfterTransfer(items, completion, target->GetFrame(), status, refresh);
        return;
    }
    if (request->destinationSessionId) {
        if (target)
            target->OnTransferFinished(items, completion, target->GetFrame(), status, refresh);
        return;
    }
    if (FileSystemDocumentBase* local = GetLocalDocument())
        local->OnTransferFinished(items, completion, local->GetFrame(), status, refresh);
    // Only a move that succeeded takes the items off the session's view.
    FileSystemDocumentBase* source = FindRemoteDocument(request->sourceSessionId);
    // An item left undone stays in the view when a moved list is given; without one the request's
    // whole source list is removed.
    if (source && request->moveFlag == 1 && status == 0)
        source->RemoveMovedItems(moved ? *moved : items, refresh);
}

void GuiAppBase::PlayTransferResultSound(uint32_t status)
{
    // A cancelled transfer gives kSoundNone, which is no playable kind and must not reach
    // PlayEventSound.
    int kind = TransferResultSound(status);
    if (kind != kSoundNone)
        PlayEventSound(kind);
}
