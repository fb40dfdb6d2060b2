// The Window page: the command window, scroll bars, button bar and resizing
// of the session's window (each on, off or as the global option), staying
// on top, a fixed title and the initial position.
#pragma once

#include "foundation/base/unknown.h"
#include "widgets/property_tree/property_tree_page.h"

class GlobalConfig;
class QCheckBox;
class QComboBox;
class QLineEdit;
class SessionConfig;

class SessionWindowPage : public VPropertyTreePage {
    Q_OBJECT
public:
    // `global` gives the initial position shown while the session has none.
    SessionWindowPage(SessionConfig* session, GlobalConfig* global);
    ~SessionWindowPage() override;

    bool UpdateData() override;

private slots:
    void OnUsePosition(bool checked);
    void OnUseTitleBar(bool checked);

private:
    void BuildForm();
    void FillButtonBars();
    bool ParsePosition(QLineEdit* edit, int& offset, bool& fromLeftOrTop);

    VUnknownPointer<SessionConfig> session_;
    QCheckBox* showCommandWindow_;
    QCheckBox* horizontalScrollbar_;
    QCheckBox* verticalScrollbar_;
    QCheckBox* showButtonBar_;
    QComboBox* buttonBarName_;
    QCheckBox* disableResize_;
    QCheckBox* alwaysOnTop_;
    QCheckBox* useTitleBar_;
    QLineEdit* titleBar_;
    QCheckBox* usePosition_;
    QLineEdit* positionX_;
    QLineEdit* positionY_;
};
