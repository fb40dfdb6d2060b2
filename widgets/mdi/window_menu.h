// The Window menu's list of session windows: nine numbered entries and
// "More Windows..." for the rest.
#pragma once

#include <QList>
#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>

#include "foundation/containers/varray.h"
#include "widgets/dialogs/vdialog.h"

class QAction;
class QMenu;
class QSignalMapper;
class QTreeWidget;
class VMdiClientArea;

class VWindowMenuList : public QObject {
    Q_OBJECT
public:
    static constexpr int kNumbered = 9;

    VWindowMenuList(VMdiClientArea* area, QMenu* menu, QAction* placeholder);
    ~VWindowMenuList() override;

    void Update(const QList<QMdiSubWindow*>& windows);
    QAction* WindowAction(int index) { return m_windowActions[static_cast<unsigned>(index)]; }
    QAction* MoreWindowsAction() const { return m_more; }
    QAction* Separator() const { return m_separator; }

public slots:
    void OnWindowMenuList(QObject* action);
    void OnMoreWindows();

private:
    VMdiClientArea* m_area;
    QAction* m_separator;
    VArray<QAction*> m_windowActions{3, 2, 0};
    QAction* m_more;
    QList<QPointer<QMdiSubWindow>> m_windows;
    QSignalMapper* m_mapper;
};

class VMoreWindowsDialog : public VDialog {
    Q_OBJECT
public:
    // The `current` window starts as the current row; the last one without it.
    VMoreWindowsDialog(const QList<QMdiSubWindow*>& windows, QMdiSubWindow* current, QWidget* parent = nullptr);

    QMdiSubWindow* GetSelectedWindow() const { return m_selected; }
    void OnOK() override;

private:
    QTreeWidget* m_list;
    QPointer<QMdiSubWindow> m_selected;
};
