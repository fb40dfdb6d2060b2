// The runners through which the programs open the configuration dialogs:
// each builds its dialog on the stack and runs it modally.
#pragma once

#include <QString>

#include "config/profile_values.h"

class QWidget;

// 1 when the first button ended it, 2 for the second button or a cancel.
int RunOptionalMessageBox(QWidget* parent, const QString& message, const QString& checkBoxText,
                          VProfile<bool>* setting, const QString& firstButtonCaption, bool showSecondButton,
                          int iconKind, int defaultButton);
