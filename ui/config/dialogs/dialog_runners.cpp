#include "ui/config/dialogs/dialog_runners.h"

#include "ui/config/dialogs/optional_message_box.h"

int RunOptionalMessageBox(QWidget* parent, const QString& message, const QString& checkBoxText,
                          VProfile<bool>* setting, const QString& firstButtonCaption, bool showSecondButton,
                          int iconKind, int defaultButton)
{
    OptionalMessageBox box(parent, message, checkBoxText, setting, firstButtonCaption, showSecondButton, iconKind,
                           defaultButton);
    return box.DoModal();
}
