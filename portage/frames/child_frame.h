// The base of every window inside the file client's main window: the link
// to the main window, the first activation and its hand-over to the tab
// groups, the placement record the main window stores, the Edit state, the
// title and a close that waits for the caller's code to leave the stack.
#pragma once

#include <QList>
#include <QPointer>

#include <cstdint>

#include "widgets/mdi/child_window.h"

class ChildFrame;
class GuiAppBase;
class QAction;
class QMenu;
class TemplateFrame;
class QMdiSubWindow;
class VMdiClientArea;

// The main window as its child frames see it.
class ChildFrameHost {
public:
    // The window whose geometry sizes the frames, and their parent.
    virtual QWidget* GetHostWindow() = 0;
    virtual VMdiClientArea* GetClientArea() = 0;
    // Null: no frame is active. Connects the actions to the frame's document.
    virtual void OnActivateChildFrame(ChildFrame* frame) = 0;
    // The tab-group handling of a newly placed frame.
    virtual void OnChildFrameActivated(ChildFrame* frame) = 0;
    // A file view of a frame got the focus.
    virtual void OnFileViewFocused() {}
    // The application the frames tell which window is active; null where
    // there is none (a window tested on its own).
    virtual GuiAppBase* GetApplication() { return nullptr; }
    // A document window is about to close and store its layout: the tab
    // layout is recorded first.
    virtual void OnDocumentWindowClosing(ChildFrame*) {}
    // The main window's menus and actions by object name, which the views'
    // context menus show as they are; null where there is none.
    virtual QMenu* GetSharedMenu(const char*) { return nullptr; }
    virtual QAction* GetSharedAction(const char*) { return nullptr; }
    // The actions' states brought up to date at once, before a view shows them.
    virtual void RefreshCommandStates() {}

protected:
    ~ChildFrameHost() = default;
};

// The stored placement: show state 1 normal, 3 maximised, 6 minimised;
// right and bottom exclusive.
struct WindowPlacement {
    enum : int32_t { kNormal = 1, kMaximized = 3, kMinimized = 6 };
    int32_t showState = kNormal;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

struct EditState {
    bool canCut = false;
    bool canCopy = false;
    bool canPaste = false;
    bool canSelectAll = false;
    bool canInvertSelection = false;
    QObject* target = nullptr;
};

class ChildFrame : public VMdiChildWindow {
    Q_OBJECT
public:
    explicit ChildFrame(ChildFrameHost* host);
    ~ChildFrame() override;

    ChildFrameHost* GetHost() const { return m_host; }
    // The document window this frame is, if it is one.
    virtual TemplateFrame* AsTemplateFrame() { return nullptr; }
    virtual bool IsLocalWindow() const = 0;
    virtual EditState GetEditState() const { return EditState(); }
    // Around a switch between tabs and separate windows: the layout of the
    // view left is stored, that of the view entered applied.
    virtual void SaveFrameState() {}
    virtual void RestoreFrameState() {}
    virtual QWidget* GetContentWidget() const { return widget(); }
    // Left and top 0; of the tab group's active window when tabbed. The height.
    int GetClientSize(QRect& out) const;
    virtual bool GetWindowPlacement(WindowPlacement& out) const;
    virtual bool SetWindowPlacement(const WindowPlacement& placement);
    // Every "&" shows literally.
    void SetTitle(const char* text);

    QSize sizeHint() const override;
    bool ShowChild() override;

    void CloseLater();
    void Activate();
    bool IsTabbedView() const;
    void ShowContent();
    static bool AlertUser(QWidget* widget);

    // The normal rectangle, right and bottom inclusive.
    const QRect& NormalRect() const { return m_normalRect; }
    void SetNormalRect(const QRect& rect) { m_normalRect = rect; }
    bool IsPlaced() const { return m_placed; }
    bool WasActivated() const { return m_activated; }

public slots:
    void OnMDIActivate(bool activated, QMdiSubWindow* window);
    void OnDelayedClose();

protected:
    // Keep the normal rectangle while neither maximised nor minimised.
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* ActiveContentOfGroup() const;

    ChildFrameHost* m_host;
    QRect m_normalRect{0, 0, 0, 0};   // left 0, top 0, right -1, bottom -1
    bool m_placed = false;
    bool m_activated = false;
};

// Every child frame of the main window, in creation order, each once.
class ChildFrameIterator {
public:
    explicit ChildFrameIterator(QWidget* mainWindow);
    ChildFrame* Next();

private:
    QList<QPointer<ChildFrame>> m_frames;
    int m_next = 0;
};
