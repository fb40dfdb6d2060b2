// The local (and dynamic SOCKS) port-forward properties window.
#pragma once

#include "widgets/dialogs/vdialog.h"
#include "options/forwarding/port_forward_edit_base.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

class PortForwardEditLocalDialog : public VDialog, public PortForwardEditDialogBase {
    Q_OBJECT
public:
    // Parented to the page's window; writes only into `entry`, on OK.
    PortForwardEditLocalDialog(SSH2::PortForwardItem* entry, SessionPortForwardPageBase* page);

    QWidget* GetWindow() override { return this; }

public slots:
    void OnToggleBindAddress(bool on);
    void OnToggleDestHost(bool on);
    void OnToggleDynamic(bool on);
    void OnLocalPortChanged(const QString& text);
    void OnRemotePortChanged(const QString& text);
    void OnChangeApplication(const QString& text);
    void OnBrowse();
    void OnOK() override;

private:
    bool m_mirrorPort = false;
    QLineEdit* m_name;
    QCheckBox* m_useBind;
    QLabel* m_bindLabel;
    QLineEdit* m_bind;
    QLineEdit* m_localPort;
    QCheckBox* m_host;
    QLabel* m_hostLabel;
    QLineEdit* m_hostname;
    QLabel* m_remotePortLabel;
    QLineEdit* m_remotePort;
    QCheckBox* m_dynamic;
    QLabel* m_applicationLabel;
    QLineEdit* m_application;
    QPushButton* m_browse;
    QLabel* m_argumentsLabel;
    QLineEdit* m_arguments;
    QDialogButtonBox* m_buttons;
};
