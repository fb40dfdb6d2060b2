/*
 * Docks the queue list below the main window and keeps the visibility of queue and toolbar in the
 * global options as well as on screen. SetQueueShown and closeEvent both ask the view, through
 * CanHide, before the queue may disappear. The view exists from construction on, but its own setup
 * waits for Initialize.
 */
#include "portage/transfers/transfer_queue_frame.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>

#include "config/model/global_config.h"
#include "portage/transfers/transfer_progress.h"
#include "engine/base/app_services.h"
#include "portage/transfers/transfer_queue_view.h"

namespace {

const char kShowQueue[] = "Show Transfer Queue Window";
const char kShowToolbar[] = "Show Toolbar";

}  // namespace

TransferQueueFrame::TransferQueueFrame(QMainWindow* mainWindow, GuiAppBase* app)
    : QDockWidget(mainWindow), m_mainWindow(mainWindow), m_view(nullptr)
{
    setObjectName("TransferQueueFrame");
    setAllowedAreas(Qt::BottomDockWidgetArea);
    // Closable is the only feature set, so the user can neither move nor float the window.
    setFeatures(QDockWidget::DockWidgetClosable);
    setWindowTitle("Transfer Queue");
    m_view = new TransferQueueView(this, app);
    setWidget(m_view);
}

int TransferQueueFrame::GetHeight()
{
    return m_view->frameGeometry().height();
}

void TransferQueueFrame::Initialize()
{
    m_view->Initialize(this);
}

void TransferQueueFrame::SaveState()
{
    GlobalConfig* global = AppGlobalConfig();
    // The height is stored only while the queue is set to be shown; otherwise the earlier stored
    // value stays.
    if (global && global->GetFlag(kShowQueue))
        global->SetNumber("Transfer Queue Height", GetHeight());
    m_view->SaveState();
}

bool TransferQueueFrame::CanHide() const
{
    return m_view->CanHide();
}

bool TransferQueueFrame::SetQueueShown(bool shown)
{
    if (!shown && !CanHide())
        return false;
    if (GlobalConfig* global = AppGlobalConfig())
        global->SetFlag(kShowQueue, shown);
    setVisible(shown);
    return true;
}

void TransferQueueFrame::OnToggleToolbar()
{
    GlobalConfig* global = AppGlobalConfig();
    // The stored option decides, not what is on screen. Without a global configuration the result
    // is true on each call, so the toolbars are shown.
    bool shown = !(global && global->GetFlag(kShowToolbar));
    if (global)
        global->SetFlag(kShowToolbar, shown);
    // Only toolbars directly under the main window are switched; those nested in other widgets
    // keep their state.
    if (m_mainWindow)
        for (QToolBar* bar : m_mainWindow->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
            bar->setVisible(shown);
}

void TransferQueueFrame::OnToggleTransferQueue()
{
    SetQueueShown(!isVisible());
}

void TransferQueueFrame::closeEvent(QCloseEvent* event)
{
    if (!CanHide()) {
        event->ignore();
        return;
    }
    // Closing the dock does not pass through SetQueueShown, so the option is cleared here too.
    if (GlobalConfig* global = AppGlobalConfig())
        global->SetFlag(kShowQueue, false);
    QDockWidget::closeEvent(event);
}

void TransferQueueFrame::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    menu->setObjectName("FrameMenu");
    // popup returns at once, so the menu lives on the heap and deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    GlobalConfig* global = AppGlobalConfig();
    QAction* toolbar = menu->addAction("Toolbar", this, &TransferQueueFrame::OnToggleToolbar);
    toolbar->setCheckable(true);
    toolbar->setChecked(global && global->GetFlag(kShowToolbar));
    QAction* queue = menu->addAction("Transfer Queue", this, &TransferQueueFrame::OnToggleTransferQueue);
    queue->setCheckable(true);
    queue->setChecked(true);
    queue->setEnabled(CanHide());
    menu->popup(event->globalPos());
}
