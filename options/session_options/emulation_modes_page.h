// The Modes page: the modes a session starts in, the modes a running
// session is in, and which modes the host may switch.
#pragma once

#include "foundation/base/unknown.h"
#include "widgets/property_tree/property_tree_page.h"

class QCheckBox;
class QRadioButton;
class SessionConfig;

class SessionEmulationModesPage : public VPropertyTreePage {
    Q_OBJECT
public:
    // `currentModesChangeable`: the dialog edits a running terminal session.
    SessionEmulationModesPage(SessionConfig* session, bool currentModesChangeable);
    ~SessionEmulationModesPage() override;

    // A TN3270 session has none of these modes: everything greyed.
    bool OnSetActive() override;
    bool UpdateData() override;

private:
    void EnableControls(bool initial, bool current);

    VUnknownPointer<SessionConfig> session_;
    bool currentModesChangeable_;
    QCheckBox* initialCursorKeys_;
    QCheckBox* initialLineWrap_;
    QCheckBox* initialNewLine_;
    QRadioButton* initialNumeric_;
    QRadioButton* initialApplication_;
    QCheckBox* currentCursorKeys_;
    QCheckBox* currentLineWrap_;
    QCheckBox* currentNewLine_;
    QRadioButton* currentNumeric_;
    QRadioButton* currentApplication_;
    QCheckBox* columnSwitching_;
    QCheckBox* cursorKeySwitching_;
    QCheckBox* keypadSwitching_;
    QCheckBox* lineWrapSwitching_;
    QCheckBox* alternateScreenSwitching_;
};
