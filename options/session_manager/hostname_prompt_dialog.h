// Asks for the host of a session that has none, before it connects or
// before a public key is uploaded.
#pragma once

#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class QDialogButtonBox;
class QLineEdit;

class HostnamePromptDialog : public VDialog {
    Q_OBJECT
public:
    HostnamePromptDialog(const char* sessionName, QWidget* parent);
    VString GetHostname() const;

private slots:
    void OnChangeHostname(const QString& text);

private:
    QLineEdit* m_host;
    QDialogButtonBox* m_buttons;
};

// 1 with the name typed in `host`, 2 when cancelled.
int RunHostnamePromptDialog(const char* sessionName, VString& host, QWidget* parent);
