// The window that shows the terminal sessions, one tab each, until the
// full main window exists.
#pragma once

#include <QMainWindow>

#include <memory>

#include "halyard/view/main_frame.h"

class QTabWidget;
class SessionConfig;

namespace Halyard {

class SessionWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit SessionWindow(int maxColumns, QWidget* parent = nullptr);
    ~SessionWindow() override;

    // A tab for the session, then its connection; false with the reason in
    // `report` when the connection could not start (the tab stays).
    bool OpenSession(SessionConfig* config, VReportMessageParams& report);
    int GetSessionCount() const;
    QTabWidget* Tabs() const { return m_tabs; }

private:
    MainFrame m_frame;
    QTabWidget* m_tabs;
};

}  // namespace Halyard
