/*
 * Runs one transfer in a window of its own. StartTransfer creates the operation with the view as
 * its sink, initializes it and raises the host's busy count. The end comes back through
 * OnTransferComplete, which clears the running flag and queues the close; a close asked for
 * earlier only cancels, and the window stays until that call arrives. The busy count is lowered on
 * completion or else in the destructor, which m_busy tells whether it is still due.
 */
#include "portage/transfers/transfer_frame.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "widgets/mdi/client_area.h"

#include "config/model/global_config.h"
#include "config/profile_values.h"
#include "engine/base/app_services.h"
#include "engine/queue/transfer_request.h"
#include "engine/session/session.h"
#include "engine/session/session_cache.h"
#include "portage/transfers/transfer_progress.h"

namespace {

const char kPlacementOption[] = "Transfer Window Placement";

GlobalConfig* Global()
{
    IApp* app = GetApp();
    return app ? app->GetGlobalConfig() : nullptr;
}

VString SessionNameOf(uint32_t id)
{
    // Id 0 is not looked up. It gives an empty name, as do a session that is not found and one
    // without a configuration.
    SessionCache* cache = GetSessionCache();
    VUnknownPointer<Session> session(cache && id ? cache->Find(id) : nullptr);
    return session && session->GetConfig() ? session->GetConfig()->GetSessionName() : VString();
}

}  // namespace

TransferFrame::TransferFrame(ITransferFrameSink* sink, int32_t documentId, ITransferWindowHost* host,
                             ChildFrameHost* frameHost)
    : ChildFrame(frameHost), m_sink(sink), m_documentId(documentId), m_host(host)
{
    setObjectName("TransferFrame");
    setAttribute(Qt::WA_DeleteOnClose);
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new TransferView(this, content);
    layout->addWidget(m_view);
    setWidget(content);
    adjustSize();
}

TransferFrame::~TransferFrame()
{
    // A window that goes before its transfer ended keeps no one from quitting.
    if (m_busy && m_host)
        m_host->ReleaseBusyTransfer();
    // The operation reports to the view, a child widget that is destroyed only after this body, so
    // it is detached first in case something else still holds the operation.
    if (m_operation)
        m_operation->DetachSink();
    // The progress reader keeps a plain pointer to the operation and therefore goes before the
    // reference is dropped.
    m_progress.reset();
    m_operation.Reset();
    m_overrides.Reset();
}

bool TransferFrame::ShowChild()
{
    VMdiClientArea* documents = GetHost() ? GetHost()->GetClientArea() : nullptr;
    if (documents)
        ChildFrame::ShowChild();
    else
        show();
    if (m_host && m_host->IsTabbedView())
        return true;
    // Inside the document area positions are relative to it, so its rectangle starts at (0, 0);
    // the other two cases use the frame of the parent or the primary screen.
    QRect area = documents ? QRect(QPoint(0, 0), documents->size())
                 : parentWidget() ? parentWidget()->frameGeometry()
                                : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                                    : QRect());
    QPoint corner(0, 0);
    GlobalConfig* config = Global();
    VWindowPlacement p;
    if (config && config->GetPlacement(kPlacementOption, p)) {
        bool empty = p.right <= p.left || p.bottom <= p.top;
        // Left and top inclusive, right and bottom exclusive.
        bool inside = p.left >= area.left() && p.left < area.left() + area.width() && p.top >= area.top() &&
                      p.top < area.top() + area.height();
        // In an area 800 wide starting at 0, a saved left of 799 is taken, while 800 leaves the
        // corner at (0, 0). Only the position is restored, not the saved size.
        if (!empty && inside)
            corner = QPoint(p.left, p.top);
    }
    move(corner);
    return true;
}

void TransferFrame::Activate()
{
    if (GetHost() && GetHost()->GetClientArea()) {
        ChildFrame::Activate();
        return;
    }
    raise();
    activateWindow();
}

bool TransferFrame::StartTransfer(const TransferRequest& request)
{
    if (!m_view)
        return false;
    VUnknownPointer<TransferOperation> operation(CreateTransferOperation(request, m_view));
    if (!operation)
        return false;
    // GetProgress, GetOverrides and CancelOperation answer from these members, so they are filled
    // before Initialize puts the operation to work. The elapsed time also starts counting here.
    m_operation = operation;
    m_progress.reset(new OperationProgress(m_operation.Get()));
    m_overrides = VUnknownPointer<FileOperationOverrides>(new FileOperationOverrides);
    m_running = true;
    if (!m_operation->Initialize(request))
        return false;
    VString title;
    // The source names the window when both sides are sessions; with source 0 and destination 7,
    // session 7 does.
    uint32_t named = request.sourceSessionId ? request.sourceSessionId : request.destinationSessionId;
    title.FormatMessage("%1 - Transferring Files...", SessionNameOf(named).GetString());
    // A title shows "&" as itself.
    setWindowTitle(QString::fromUtf8(title.GetString()));
    if (m_host) {
        m_host->AddBusyTransfer();
        m_busy = true;
    }
    return true;
}

bool TransferFrame::CanClose()
{
    // m_running is true from construction, so a window whose transfer could not start refuses to
    // close as well and has to be deleted directly.
    if (!m_running)
        return true;
    m_view->OnCancelTransfer();
    return false;
}

ITransferProgress* TransferFrame::GetProgress()
{
    return m_progressOverride ? m_progressOverride : m_progress.get();
}

void TransferFrame::OnLogLine(uint32_t traceLevel, const LogTextItem* items, unsigned int count, uint32_t sessionId)
{
    if (m_host)
        m_host->OnOperationLogLine(traceLevel, items, count, m_documentId, sessionId);
}

void TransferFrame::OnTransferComplete(TransferRequest* request, uint32_t result)
{
    if (m_sink)
        m_sink->OnTransferComplete(request, result);
    if (m_host) {
        m_host->ReleaseBusyTransfer();
        m_busy = false;
        m_host->ActivateDocumentWindow(request ? request->destinationSessionId : 0);
    }
    m_running = false;
    // The close waits for the event loop so that the window is not torn down inside the call that
    // reports completion. m_running must be false by then, or closeEvent would refuse.
    QTimer::singleShot(0, this, &QWidget::close);
}

void TransferFrame::CancelOperation()
{
    if (m_operation)
        m_operation->Cancel();
}

void TransferFrame::closeEvent(QCloseEvent* event)
{
    if (!CanClose()) {
        event->ignore();
        return;
    }
    SaveWindowPlacement();
    event->accept();
}

void TransferFrame::SaveWindowPlacement()
{
    GlobalConfig* config = Global();
    VWindowPlacement p;
    // The stored record is read first so that fields not set below keep their values; when none
    // can be read, nothing is written.
    if (!config || !config->GetPlacement(kPlacementOption, p))
        return;
    QRect frame = frameGeometry();
    p.length = sizeof p;
    p.showCommand = isMaximized() ? 3 : isMinimized() ? 6 : 1;
    p.left = frame.left();
    p.top = frame.top();
    // Right and bottom are exclusive, unlike QRect::right(): left 10 and width 300 store 310, not
    // 309.
    p.right = frame.left() + frame.width();
    p.bottom = frame.top() + frame.height();
    config->SetPlacement(kPlacementOption, p);
}
