// The dialogs that ask for a session's lock password (twice) and its unlock
// password, each with the choice of every session. They never touch a
// session; the password leaves them as a secure wide string and the edits
// are scrubbed when the dialog goes.
#pragma once

#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"
#include "widgets/dialogs/vdialog.h"

class QCheckBox;
class QLineEdit;

namespace Halyard {

class SessionLockBase {
public:
    // "Lock Session For <name>" (or "Unlock ..."); `plain` for no name.
    static QString Title(bool unlock, const VString& name, const char* plain);
    // The edit's text as a secure wide string; no copy of it is left behind.
    static VUnicodeString SecureText(const QLineEdit* edit);
};

class LockSessionDialog : public VDialog {
    Q_OBJECT
public:
    LockSessionDialog(bool lockAll, QWidget* parent, const VString& sessionName);
    ~LockSessionDialog() override;

    VUnicodeString GetPassword() const;
    bool IsLockAllSessions() const;

public slots:
    // Ends with 1 only when both entries are the same.
    void OnOK() override;

private:
    QLineEdit* m_password;
    QLineEdit* m_confirm;
    QCheckBox* m_all;
};

class UnlockSessionDialog : public VDialog {
    Q_OBJECT
public:
    UnlockSessionDialog(bool unlockAll, QWidget* parent, const VString& sessionName);
    ~UnlockSessionDialog() override;

    VUnicodeString GetPassword() const;
    bool IsUnlockAllSessions() const;

private:
    QLineEdit* m_password;
    QCheckBox* m_all;
};

}  // namespace Halyard
