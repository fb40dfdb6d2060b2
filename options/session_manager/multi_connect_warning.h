// The question asked before many sessions are opened at once.
#pragma once

#include "widgets/dialogs/vdialog.h"

template <class T>
class VProfile;

class MultiConnectWarningDialog : public VDialog {
    Q_OBJECT
public:
    // `suppress` is the boolean option the check box writes; `count` the
    // number the text names.
    MultiConnectWarningDialog(VProfile<bool>* suppress, int count, QWidget* parent);

private slots:
    // At once, so that a cancelled run still remembers it.
    void OnSuppressWarning(bool checked);

private:
    VProfile<bool>* m_suppress;
};

// True to go on. Asks nothing while "Suppress Multiple Sessions Warning"
// is set.
bool RunMultiConnectWarning(int count, int limit, QWidget* parent);
