// A message with a "do not show again" box bound to a boolean setting: the
// setting follows the box at once, whichever button then ends the dialog.
#pragma once

#include <QString>

#include "config/profile_values.h"
#include "widgets/dialogs/vdialog.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;

// Icon kinds and default buttons of the constructor.
const int kOptionalIconWarning = 0;
const int kOptionalIconInformation = 1;
const int kOptionalIconQuestion = 2;
const int kOptionalDefaultFirst = 0;
const int kOptionalDefaultSecond = 256;

// What the box shows and the setting behind it; no toolkit here.
class OptionalMessageBoxBase {
public:
    // The setting is the caller's and must outlive the box.
    OptionalMessageBoxBase(const QString& checkBoxText, VProfile<bool>* setting, int iconKind, int defaultButton);
    virtual ~OptionalMessageBoxBase() = default;

    // The given text, or the standard one when it is empty.
    QString GetCheckBoxText() const { return m_checkBoxText; }
    bool IsInitiallyChecked() const { return m_setting != nullptr && m_setting->GetValue(); }
    int GetIconKind() const { return m_iconKind; }
    // 0 the first button, 1 the second, -1 the button box's own choice.
    int GetDefaultButtonIndex() const;
    // The box's toggled(bool).
    void OnShowDialog(bool checked);

private:
    QString m_checkBoxText;
    VProfile<bool>* m_setting;
    int m_iconKind;
    int m_defaultButton;
};

class OptionalMessageBox : public VDialog, public OptionalMessageBoxBase {
    Q_OBJECT
public:
    OptionalMessageBox(QWidget* parent, const QString& message, const QString& checkBoxText,
                       VProfile<bool>* setting, const QString& firstButtonCaption, bool showSecondButton,
                       int iconKind, int defaultButton);

public slots:
    void OnShowDialog(bool checked) { OptionalMessageBoxBase::OnShowDialog(checked); }

private:
    QLabel* m_icon;
    QLabel* m_message;
    QCheckBox* m_check;
    QDialogButtonBox* m_buttons;
    QPushButton* m_first;
    QPushButton* m_second;
};
