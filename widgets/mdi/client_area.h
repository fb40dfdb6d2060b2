// The central document area: session windows floating in one area, or as
// tabs of several groups in a splitter, with one active group and deferred
// activation notices for the main window.
#pragma once

#include <QAbstractScrollArea>
#include <QBrush>
#include <QList>
#include <QMdiSubWindow>
#include <QPointer>

#include <memory>

#include "foundation/containers/varray.h"

class QAction;
class QMenu;
class QSplitter;
class VMdiArea;
class VWindowMenuList;

struct TabOptions {
    bool expanding = false;
    bool usesScrollButtons = true;
    bool tabsClosable = true;
    int tabPosition = 0;   // 0 north, 1 south, 2 west, 3 east
    int tabShape = 0;      // 0 rounded, 1 triangular
};

// The property that keeps a window's tab group across view switches.
extern const char kTabbedGroupIndexProperty[];

class VMdiClientArea : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit VMdiClientArea(QWidget* parent = nullptr);
    ~VMdiClientArea() override;

    QMdiSubWindow* AddSubWindow(QWidget* widget);
    void ActivateSubWindow(QMdiSubWindow* window);
    QMdiSubWindow* GetActiveSubWindow() const;
    void SetTabbedMode(bool tabbed, const TabOptions& options);
    bool IsTabbedMode(bool* flag = nullptr) const;
    const VArray<VMdiArea*>& GetGroups() const { return m_groups; }
    int GetActiveGroupIndex() const { return m_activeGroup; }
    const TabOptions& GetTabOptions() const { return m_options; }
    QSplitter* Splitter() const { return m_splitter; }
    // Position: 1-based index of the next group, null (0) after the last.
    int GetFirstGroupPosition() const { return m_groups.IsEmpty() ? 0 : 1; }
    VMdiArea* GetNextGroup(int& position) const;
    void NewTabGroup(bool horizontal);
    void MoveActiveSubWindow(bool forward);
    void ActivateNextGroup(bool forward);
    void CascadeWindows();
    void TileWindows();
    void SetBackgroundColor(uint32_t colorRef);
    void RefreshActiveWindow();
    // Every window, group after group, each in creation order.
    QList<QMdiSubWindow*> AllSubWindows() const;

    void CreateWindowMenuList(QMenu* menu, QAction* placeholder);
    void UpdateWindowMenu();
    VWindowMenuList* WindowMenuList() const { return m_windowMenu.get(); }

    // For the groups.
    void OnGroupWindowActivated(QWidget* widget, bool always);
    void RemoveGroup(VMdiArea* group);
    bool IsActiveGroup(const VMdiArea* group) const;
    void QueueMDIActivate(bool activated, QMdiSubWindow* window);

signals:
    void MDIActivate(bool activated, QMdiSubWindow* window);

public slots:
    void OnDelayedMDIActivate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Pending {
        bool activated;
        QPointer<QMdiSubWindow> window;
    };

    int CreateGroup();
    int IndexOfGroup(const VMdiArea* group) const;
    void RemoveGroupAt(int index);
    int GetNextGroupIndex(bool forward, bool* wrapped) const;
    bool SelectGroupOf(QWidget* widget);
    void UpdateGroupTabColors();
    QMdiSubWindow* MoveSubWindow(QMdiSubWindow* window, int source, int target);
    void MoveSubWindowToGroup(QMdiSubWindow* window, int target);

    VArray<VMdiArea*> m_groups{3, 2, 0};
    QSplitter* m_splitter;
    bool m_tabbed = false;
    int m_activeGroup = 0;
    std::unique_ptr<VWindowMenuList> m_windowMenu;
    QList<Pending> m_pending;
    TabOptions m_options;
    bool m_customBackground = false;
    QBrush m_background{Qt::SolidPattern};
};

// Rectangles as left, top, right, bottom, right and bottom inclusive.
void GetGlobalRect(QWidget* widget, QRect& out);
void GlobalToLocalRect(QWidget* widget, QRect& rect);
void SetGeometryFromRect(QWidget* widget, const QRect& rect);
