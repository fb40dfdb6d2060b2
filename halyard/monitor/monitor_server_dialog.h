// The Monitor Server Properties dialog: the account, the listen address and
// remote input a watcher gets, with the host key's fingerprints to give
// the watchers.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/text/vstring.h"
#include "widgets/dialogs/vdialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace Halyard {

class MonitorServerDialogBase {
public:
    enum class Check { Ok, PortEmpty, PortRange, UserName };

    // `listenAddress` is "ip:port"; its IP picks the list entry.
    MonitorServerDialogBase(const VString& listenAddress, const VString& userName, const VString& password,
                            bool allowRemoteInput, const VString& hostKeyPath);
    virtual ~MonitorServerDialogBase() = default;

    // What the fields start with.
    const VString& InitialUserName() const { return m_userName; }
    // "********" while it stands for the existing password.
    VString InitialPasswordText() const;
    VString InitialPortText() const;
    // "0.0.0.0" first, then the local IPv4 addresses.
    const std::vector<VString>& ListenAddresses() const { return m_addresses; }
    int InitialAddressIndex() const { return m_addressIndex; }
    bool InitialAllowRemoteInput() const { return m_allowRemoteInput; }
    const VString& Md5Fingerprint() const { return m_md5; }
    const VString& Sha1Fingerprint() const { return m_sha1; }

    // The password field's placeholder: cleared on focus, put back when left
    // untouched; any edit makes the field's text the password.
    // Each returns the text the field should show, or false to leave it.
    bool OnPasswordFocusIn(VString* text);
    bool OnPasswordFocusOut(const VString& current, VString* text);
    void OnPasswordEdited() { m_passwordChanged = true; }

    // Start: takes the fields; anything but Ok leaves the results as they were.
    Check TakeFields(const VString& userName, const VString& password, const VString& listenIp,
                     const VString& port, bool allowRemoteInput);
    // The text shown for a failed check.
    static VString CheckText(Check check);

    const VString& UserName() const { return m_userName; }
    const VString& Password() const { return m_password; }
    const VString& ListenIp() const { return m_listenIp; }
    uint16_t Port() const { return m_port; }
    bool AllowRemoteInput() const { return m_allowRemoteInput; }
    // "ip:port" of the results.
    VString ListenAddress() const;

private:
    VString m_userName;
    VString m_password;
    bool m_passwordChanged;
    bool m_placeholderShown;
    VString m_listenIp;
    uint16_t m_port;
    bool m_allowRemoteInput;
    std::vector<VString> m_addresses;
    int m_addressIndex;
    VString m_md5;
    VString m_sha1;
};

class MonitorServerDialog : public VDialog {
    Q_OBJECT
public:
    MonitorServerDialog(MonitorServerDialogBase& base, QWidget* parent);

    void OnOK() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MonitorServerDialogBase& m_base;
    QLineEdit* m_userName;
    QLineEdit* m_password;
    QLineEdit* m_port;
    QComboBox* m_listenIp;
    QCheckBox* m_allowInput;
};

// Runs the dialog; false when it was cancelled. The values are in and out.
bool AskMonitorServerProperties(QWidget* parent, const VString& hostKeyPath, VString& listenAddress,
                                VString& userName, VString& password, bool& allowRemoteInput);

}  // namespace Halyard
