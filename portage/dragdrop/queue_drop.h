// Files dropped on the transfer queue: files of other programs go up to a
// session window's current folder (the user picks the window when there is
// more than one), the program's own items go down to the local window, or
// without one to the download folder of the window they came from.
// Each ends as a drop onto that window's current folder.
#pragma once

#include <QMimeData>

#include <cstdint>
#include <vector>

#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class FileSystemDocumentBase;
class GuiAppBase;
class QDialogButtonBox;
class QTreeWidget;

struct QueueDestination {
    uint32_t windowId;
    VString session;
    VString host;
    VString folder;
};

// "Select Destination": one row per session window with a current folder.
class TransferQueueTargetDialog : public VDialog {
    Q_OBJECT
public:
    TransferQueueTargetDialog(const std::vector<QueueDestination>& rows, uint32_t* chosen, QWidget* parent = nullptr);

    void OnOK() override;

public slots:
    void OnItemSelectionChanged();

private:
    const std::vector<QueueDestination>& m_rows;
    uint32_t* m_chosen;
    QTreeWidget* m_list = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};

class QueueDropHandler {
public:
    explicit QueueDropHandler(GuiAppBase* app) : m_app(app) {}
    virtual ~QueueDropHandler() = default;

    // The answers are toolkit drop actions: 1 copy, 0 refused.
    int DragEnter(const QMimeData* data);
    int DragMove();
    void DragLeave() { m_accepted = false; }
    // True when a window took the drop.
    bool Drop(const QMimeData* data);

protected:
    // The dialog; false on Cancel.
    virtual bool ChooseDestination(const std::vector<QueueDestination>& rows, uint32_t& windowId);
    // 0xA1050028, when no session window has a current folder.
    virtual void ShowNoConnections();
    // A drag whose source window is gone, or another program's.
    virtual void ShowFailure(const char* text);

private:
    std::vector<FileSystemDocumentBase*> SessionWindows() const;
    bool Upload(const QMimeData* data);
    bool Download(const QMimeData* data);

    GuiAppBase* m_app;
    bool m_accepted = false;
    size_t m_windowCount = 0;
};
