// The find-session dialog: what to look for and where; and the settings
// it edits, shared by every session tree of the process.
#pragma once

#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;

struct FindSettings {
    VString text;
    bool matchCase = false;
    bool sessionName = true;
    bool hostName = true;
    bool description = true;
    bool folderName = true;
};
FindSettings& GetFindSettings();

// The find text occurs in `text`: byte for byte with match case, else
// after both are put in upper case.
bool ContainsText(const char* text, const char* find, bool matchCase);
// A find text and at least one place to look.
bool CanStartFindSession(const char* text, bool sessionName, bool folderName, bool hostName, bool description);

class FindSessionDialog : public VDialog {
    Q_OBJECT
public:
    FindSessionDialog(QWidget* parent, const FindSettings& settings);
    FindSettings GetSettings() const;

private slots:
    void OnTextChanged();
    void OnCheckBoxChanged();

private:
    void UpdateOkButton();

    QLineEdit* m_find;
    QCheckBox* m_sessionName;
    QCheckBox* m_hostName;
    QCheckBox* m_description;
    QCheckBox* m_folderName;
    QCheckBox* m_matchCase;
    QDialogButtonBox* m_buttons;
};
