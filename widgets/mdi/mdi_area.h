// One tab group of the document area, and the close button of a tab bar
// whose tabs have none.
#pragma once

#include <QAbstractButton>
#include <QMdiArea>
#include <QPointer>

#include <memory>

class QTabBar;
class VMdiClientArea;
class VMdiAreaTabBarCloseButton;

class VMdiArea : public QMdiArea {
    Q_OBJECT
public:
    VMdiArea(VMdiClientArea* owner, bool tabbed);
    ~VMdiArea() override;

    bool AutoDelete = true;

    void SetTabbedMode(bool tabbed);
    // addSubWindow, with the tab showing the title as written.
    QMdiSubWindow* Add(QWidget* widget);
    QMdiSubWindow* GetCurrentSubWindow() const;
    void SetActiveAndFocus(QMdiSubWindow* window);
    void NotifyActivated(QMdiSubWindow* window);
    void FocusCurrentSubWindow();
    bool ActivateNextSubWindow(bool forward, bool toEnd);
    // Takes the window out; true when the group is empty afterwards.
    bool DetachSubWindow(QMdiSubWindow* window);
    void SetTabBarActive(bool active);
    int GetCrossOrientation() const;
    bool IsResizing() const { return m_resizing; }
    QTabBar* TabBar() const { return m_tabBar; }
    VMdiAreaTabBarCloseButton* CloseButton() const { return m_closeButton.get(); }

public slots:
    void OnSubWindowActivated(QMdiSubWindow* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool FilterKey(QObject* watched, QKeyEvent* event);
    bool FilterMousePress(QObject* watched, QMouseEvent* event);
    void ShowTabTextsAsWritten();

    VMdiClientArea* m_owner;
    std::unique_ptr<VMdiAreaTabBarCloseButton> m_closeButton;
    QTabBar* m_tabBar = nullptr;
    bool m_resizing = false;
};

int GetSubWindowCount(const QMdiArea* group);
// Creation order; null outside the list.
QMdiSubWindow* GetSubWindowAt(const QMdiArea* group, int index);

class VMdiAreaTabBarCloseButton : public QWidget {
    Q_OBJECT
public:
    class Private : public QAbstractButton {
    public:
        explicit Private(QWidget* parent);
        QSize sizeHint() const override;
        QSize minimumSizeHint() const override { return sizeHint(); }

    protected:
        void paintEvent(QPaintEvent* event) override;
        void enterEvent(QEvent* event) override;
        void leaveEvent(QEvent* event) override;
    };

    VMdiAreaTabBarCloseButton(VMdiArea* group, QTabBar* tabBar);
    void PlaceBesideTabBar(int width, int height);

public slots:
    void OnClick(bool);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    VMdiArea* m_group;
    QTabBar* m_tabBar;
    Private* m_button;
};
