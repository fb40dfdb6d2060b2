// The frame of one session window: remembers which of its views had the
// focus last and gives it back.
#pragma once

#include <QMdiSubWindow>
#include <QPointer>

class VMdiChildWindow : public QMdiSubWindow {
    Q_OBJECT
public:
    using QMdiSubWindow::QMdiSubWindow;

    void SetActiveView(QWidget* view) { m_activeView = view; }
    QWidget* GetActiveView() const { return m_activeView.data(); }

    virtual bool ShowChild();
    virtual bool OnChildShown(int, int) { return true; }
    // -1 leaves a visible, not minimised frame alone.
    virtual void ActivateChild(int showCommand);
    virtual void OnInitialUpdate() = 0;

    // Without a remembered view the first scroll area inside becomes it.
    void InitialUpdateFrame(void* document, bool show);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    QPointer<QWidget> m_activeView;
};
