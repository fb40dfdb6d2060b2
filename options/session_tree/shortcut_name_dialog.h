// The dialog that asks for the name of a desktop shortcut to the selected
// sessions or folders.
#pragma once

#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;

// The description, the shown path and the proposed name for one path
// (empty: the root) or for several items.
void GetShortcutTexts(const char* path, bool several, VString& description, VString& shownPath, VString& name);
// An empty or blank name shows why over the parent and answers false.
bool ValidateShortcutName(const VString& name, QWidget* parent);

class ShortcutNameDialog : public VDialog {
    Q_OBJECT
public:
    ShortcutNameDialog(const char* path, bool several, QWidget* parent);
    VString GetShortcutName() const { return m_name; }
    void OnOK() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowPath();

    QLabel* m_text;
    QLabel* m_path;
    QLineEdit* m_edit;
    QDialogButtonBox* m_buttons;
    VString m_fullPath;
    VString m_name;
};
