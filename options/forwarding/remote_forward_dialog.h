// The remote port-forward properties window.
#pragma once

#include "widgets/dialogs/vdialog.h"
#include "options/forwarding/port_forward_edit_base.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

class PortForwardEditRemoteDialog : public VDialog, public PortForwardEditDialogBase {
    Q_OBJECT
public:
    // Parented to the page's window; writes only into `entry`, on OK. The
    // entry's application and arguments are left as they are.
    PortForwardEditRemoteDialog(SSH2::PortForwardItem* entry, SessionPortForwardPageBase* page);

    QWidget* GetWindow() override { return this; }

public slots:
    void OnToggleBindAddress(bool on);
    void OnToggleDestHost(bool on);
    void OnRemotePortChanged(const QString& text);
    void OnLocalPortChanged(const QString& text);
    void OnOK() override;

private:
    bool m_mirrorPort = false;
    QLineEdit* m_name;
    QCheckBox* m_useBind;
    QLabel* m_bindLabel;
    QLineEdit* m_bind;
    QLineEdit* m_remotePort;
    QCheckBox* m_useHost;
    QLabel* m_hostLabel;
    QLineEdit* m_hostname;
    QLineEdit* m_localPort;
    QDialogButtonBox* m_buttons;
};
