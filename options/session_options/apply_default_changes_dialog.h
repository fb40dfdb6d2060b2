// The question after the Default session was changed: keep the changes in
// the Default session alone, or carry them into every saved session too.
// Each button acts as it goes down; Enter, Escape and the close button
// keep the changes in the Default session only.
#pragma once

#include "widgets/dialogs/vdialog.h"

class QPushButton;

class ApplyDefaultSessionChangesDialog : public VDialog {
    Q_OBJECT
public:
    explicit ApplyDefaultSessionChangesDialog(QWidget* parent = nullptr);

private:
    QPushButton* defaultOnly_;
    QPushButton* changeAll_;
};

// True only when "Change ALL sessions" was pressed.
bool RunApplyDefaultSessionChangesDialog(QWidget* parent);
