// The Terminal page: bells, scrolling, disconnect and reconnect, the mouse,
// the anti-idle sends and the word delimiters of one session.
#pragma once

#include "foundation/base/unknown.h"
#include "widgets/property_tree/property_tree_page.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class SessionConfig;

class SessionTerminalPage : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit SessionTerminalPage(SessionConfig* session);
    ~SessionTerminalPage() override;

    // The NO-OP row follows a protocol changed since the page was built.
    bool OnSetActive() override;
    bool UpdateData() override;

private slots:
    void OnJumpScroll(bool checked);
    void OnIdleCheck(bool checked);
    void OnIdleNoopCheck(bool checked);
    void OnUseWordDelimiterChars(bool checked);
    void OnPositionCursor(bool checked);

private:
    void BuildForm();
    bool SupportsProtocolNoop();

    VUnknownPointer<SessionConfig> session_;
    QCheckBox* audioBell_;
    QCheckBox* visualBell_;
    QCheckBox* closeOnDisconnect_;
    QCheckBox* clearOnDisconnect_;
    QCheckBox* autoReconnect_;
    QCheckBox* jumpScroll_;
    QCheckBox* minimizeDrawing_;
    QCheckBox* scrollToClear_;
    QCheckBox* scrollOnOutput_;
    QCheckBox* scrollOnKeypress_;
    QCheckBox* shiftForcesLocal_;
    QCheckBox* wheelToRemote_;
    QCheckBox* positionCursor_;
    QComboBox* cursorPosition_;
    QCheckBox* idleCheck_;
    QLineEdit* idleString_;
    QLabel* idleEvery_;
    QLineEdit* idleTimeout_;
    QLabel* idleSeconds_;
    QCheckBox* noopCheck_;
    QLabel* noopEvery_;
    QLineEdit* noopTimeout_;
    QLabel* noopSeconds_;
    QCheckBox* useDelimiters_;
    QLineEdit* delimiters_;
};
