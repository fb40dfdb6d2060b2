// The map-button dialog: what one button of a bar does, its caption, its
// colour and whether its tooltip is suppressed. OK stores the button at its
// index (appending a new one) and saves the bar at once; Cancel changes
// nothing.
//
//   ButtonBarDialog dialog(bar, bar->GetButtonCount(), parent);
//   if (dialog.DoModal() == 1) ...
#pragma once

#include <QTextEdit>

#include "foundation/base/unknown.h"
#include "halyard/mainframe/button_commands.h"
#include "widgets/dialogs/vdialog.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace Halyard {

// What the dialog edits: each kind keeps its own values, so switching kinds
// and back shows them again; the label, colour and tooltip flag are shared.
class ButtonMapEditBase {
public:
    // The button at `index`, or a new one (Send String, green) past the end.
    ButtonMapEditBase(ProfileUserButtonMap* bar, int index);
    virtual ~ButtonMapEditBase();

    int GetKind() const { return m_kind; }
    void SetKind(int kind);
    // The values of a kind (the shared fields are those of the current one).
    ButtonEdit& KindValues(int kind) { return m_values[kind]; }
    ButtonEdit Current() const;
    bool CanAccept() const { return ButtonBarDialogBase::CanAccept(Current()); }
    // Stores the current values at the index and saves the bar.
    bool StoreButton();

    QString label;
    int colour = 1;
    bool tooltipDisabled = false;

protected:
    VUnknownPointer<ProfileUserButtonMap> m_bar;
    int m_index;
    int m_kind = ButtonEdit::kSendString;
    ButtonEdit m_values[ButtonEdit::kKindCount];
};

// Writes the bar to the configuration now, under the save lock.
bool SaveButtonBarNow(ProfileUserButtonMap& bar);
bool DeleteButtonBarNow(const char* name);

class ButtonBarDialog;

// The send-string editor: Return stores the button, Ctrl+Return adds a line
// feed, Alt+Return the editor's own line break; Tab moves the focus.
class ButtonBarTextEdit : public QTextEdit {
    Q_OBJECT
public:
    ButtonBarTextEdit(ButtonBarDialog* dialog, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ButtonBarDialog* m_dialog;
};

class ButtonBarDialog : public VDialog, public ButtonMapEditBase {
    Q_OBJECT
public:
    ButtonBarDialog(ProfileUserButtonMap* bar, int index, QWidget* parent = nullptr);

    // The Return key of the send-string editor by modifier mask; true when
    // the key was consumed.
    bool OnReturnKey(uint32_t modifiers);

public slots:
    void OnFunctionSelChange(int index);
    void OnEnableOK();
    void OnBrowse();
    void OnReset();
    void OnOK() override;

private:
    void BuildForm();
    void ShowActionControls();
    void SaveActionControls();

    QComboBox* m_function;
    QLabel* m_parameterHeader;
    QStackedWidget* m_argumentStack;
    QStackedWidget* m_parameterStack;
    QCheckBox* m_disableTooltip;
    QLabel* m_argumentsLabel;
    ButtonBarTextEdit* m_sendString;
    QComboBox* m_functionCombo;
    QLineEdit* m_fileName;
    QLineEdit* m_arguments;
    QLineEdit* m_label;
    QComboBox* m_colour;
    QGroupBox* m_sendStringCommands;
    QDialogButtonBox* m_buttons;
};

}  // namespace Halyard
