// The Advanced emulation page: answerback, terminal type, tab display, the
// data-path options and the send delays. It fills itself each time it is
// shown, from the emulation the Emulation page stored.
#pragma once

#include "foundation/base/unknown.h"
#include "widgets/property_tree/property_tree_page.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;
class SessionConfig;

class SessionEmulationAdvancedPage : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit SessionEmulationAdvancedPage(SessionConfig* session);
    ~SessionEmulationAdvancedPage() override;

    bool OnSetActive() override;
    bool UpdateData() override;

private slots:
    void OnUseAnswerback(bool checked);
    void OnUseTerminalType(bool checked);
    void OnDisplayTab(bool checked);
    void OnUsePromptDelay(bool checked);

private:
    void BuildForm();

    VUnknownPointer<SessionConfig> session_;
    bool filled_ = false;
    QCheckBox* useAnswerback_;
    QLineEdit* answerback_;
    QCheckBox* useTerminalType_;
    QLineEdit* terminalType_;
    QCheckBox* displayTab_;
    QLineEdit* displayTabString_;
    QCheckBox* localEcho_;
    QCheckBox* strip8Bit_;
    QCheckBox* ignoreTitle_;
    QCheckBox* copyRtf_;
    QCheckBox* crToCrlf_;
    QSpinBox* lineDelay_;
    QSpinBox* charDelay_;
    QCheckBox* usePrompt_;
    QLineEdit* prompt_;
    QSpinBox* promptWait_;
};
