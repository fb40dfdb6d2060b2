// The transfer queue's dock window at the bottom of the main window: it
// holds the queue list, hides the queue or the toolbar from its menu,
// refuses to close while transfers run and keeps its height for the next
// start.
#pragma once

#include <QDockWidget>

#include "portage/transfers/transfer_queue_frame_base.h"

class GuiAppBase;
class QMainWindow;
class TransferQueueView;

class TransferQueueFrame : public QDockWidget, public TransferQueueFrameBase {
    Q_OBJECT
public:
    TransferQueueFrame(QMainWindow* mainWindow, GuiAppBase* app);

    TransferQueueView* GetView() const { return m_view; }
    int GetHeight() override;
    // Once the main window is built, before it docks this window.
    void Initialize();
    // When the main window closes.
    void SaveState();
    // Shows or hides the window as the main window's View command does,
    // recording "Show Transfer Queue Window"; hiding needs CanHide.
    bool SetQueueShown(bool shown);
    bool CanHide() const;

public slots:
    void OnToggleToolbar();
    void OnToggleTransferQueue();

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QMainWindow* m_mainWindow;
    TransferQueueView* m_view;
};
