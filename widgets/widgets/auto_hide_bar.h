// A toolbar holding one tab that stands for a dock pane set to hide
// automatically: resting on or clicking the tab slides the pane out in a
// frameless popup beside the bar, resizable by its splitter handle.
#pragma once

#include <QPointer>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>

// Toolbar areas as the toolkit numbers them.
const int kAreaLeft = 1;
const int kAreaRight = 2;
const int kAreaTop = 4;
const int kAreaBottom = 8;

class VAutoHideBar;

class AutoHideTabBar : public QTabBar {
    Q_OBJECT
public:
    static const int kHoverMs = 500;
    explicit AutoHideTabBar(VAutoHideBar* bar);
    QTimer& HoverTimer() { return hover_; }

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private slots:
    void OnHoverTab();

private:
    VAutoHideBar* bar_;
    QTimer hover_;
};

class AutoHideSplitterHandle : public QSplitterHandle {
    Q_OBJECT
public:
    AutoHideSplitterHandle(QSplitter* splitter, int area);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int Along(const QPointF& position) const;

    int area_;
    int pressed_ = 0;
};

class AutoHideSplitter : public QSplitter {
    Q_OBJECT
public:
    AutoHideSplitter(QWidget* parent, int area);

protected:
    QSplitterHandle* createHandle() override;

private:
    int area_;
};

class VAutoHideBar : public QToolBar {
    Q_OBJECT
public:
    VAutoHideBar(QWidget* parent, int area);
    ~VAutoHideBar() override;

    void SetArea(int area);
    int GetArea() const;
    void MoveToArea(int area);
    void AttachPane(QWidget* pane, int area);
    void DetachPane(QWidget* widget);
    void ShowPane(QWidget* widget);
    void HidePane(QWidget* widget);
    void TogglePane();

    QWidget* GetPane() const { return pane_; }
    QWidget* GetPopup() const { return container_; }
    AutoHideTabBar* GetTabBar() const { return tabs_; }
    AutoHideSplitter* GetSplitter() const { return splitter_; }

private:
    void ComputeAvailableArea(int& height, int& width, QPoint& origin);
    // The pane's width (height for a top or bottom bar) as last seen out.
    int PaneExtent();

    AutoHideTabBar* tabs_;
    QWidget* pane_ = nullptr;
    QPointer<QWidget> container_;
    AutoHideSplitter* splitter_ = nullptr;
    int area_ = kAreaLeft;
    int extent_ = 0;
};
