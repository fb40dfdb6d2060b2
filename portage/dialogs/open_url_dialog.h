// File > Open URL: the address of a remote resource, refused until a session
// can be made of it by the command line's rules.
#pragma once

#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class QLineEdit;
class VReportMessageParams;

class OpenUrlDialog : public VDialog {
    Q_OBJECT
public:
    // The target takes the text at every OK, refused or not.
    explicit OpenUrlDialog(VString* url, QWidget* parent = nullptr);
    // The field may hold a password: it is emptied on the way out.
    ~OpenUrlDialog() override;

    void OnOK() override;

private:
    VString* m_url;
    QLineEdit* m_edit = nullptr;
};

// Whether a session can be made of the text; the reason when not.
bool ValidateOpenUrl(const char* text, VReportMessageParams& message);
