// A warning the user may ask never to see again: OK goes on (1), Cancel
// does not (2); the caller keeps the check box in its own setting.
#pragma once

#include <QString>

#include "widgets/dialogs/vdialog.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class VReportMessageParams;

class WarningDialog : public VDialog {
    Q_OBJECT
public:
    WarningDialog(VReportMessageParams& message, const QString& title, QWidget* parent);

    bool IsSuppressChecked() const;

    QLabel* message;
    QCheckBox* suppressBox;
    QDialogButtonBox* buttons;
};
