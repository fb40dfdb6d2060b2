// The notice that a server's folder hierarchy was not detected, with the
// offer to stop detecting it for the session.
#pragma once

#include "widgets/dialogs/vdialog.h"

class QCheckBox;

class HierarchyDetectionFailedDialog : public VDialog {
    Q_OBJECT
public:
    HierarchyDetectionFailedDialog(const char* sessionName, bool showChoice, QWidget* parent = nullptr);

    // True only after OK with the box ticked.
    bool GetDisableDetection() const { return m_disableDetection; }

    void OnOK() override;

private:
    bool m_disableDetection = false;
    QCheckBox* m_choice = nullptr;
};
