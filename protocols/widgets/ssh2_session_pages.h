// The SSH2 module's pages for one terminal session: the page set under the
// session options' connection page (SSH2 or SSH1 with their advanced
// pages, the SFTP tab's folders, local, remote and X11 forwarding), and
// the remote-command panel of the logon-scripts page.
#pragma once

#include <QPointer>

#include "foundation/base/unknown.h"
#include "protocols/modules/protocol_pages.h"
#include "protocols/ssh2/ssh2_config.h"
#include "protocols/widgets/ssh2_option_pages.h"
#include "widgets/property_tree/property_tree_page.h"

class QCheckBox;
class QLineEdit;
class SessionConfig;


// The SSH2Config of a session's terminal configuration, or null; no
// reference added.
SSH2Config* TerminalSshConfigOf(SessionConfig* session);

class SessionSFTPTabPage : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit SessionSFTPTabPage(SSH2Config* config);
    bool UpdateData() override;

private slots:
    void OnSftpLocalBrowse();

private:
    VUnknownPointer<SSH2Config> m_config;
    QLineEdit* m_local;
    QLineEdit* m_remote;
};

class SessionPortForwardX11Page : public VPropertyTreePage {
    Q_OBJECT
public:
    explicit SessionPortForwardX11Page(SSH2Config* config);
    bool UpdateData() override;

private:
    SSH2Config* m_config;   // no reference
    QCheckBox* m_forward;
};

class SSHProtocolPages : public VUnknown<IProtocolPages> {
public:
    SSHProtocolPages(IPropertyTreeDialog* dialog, int mode, SessionConfig* session, VPropertyTreePage* parentPage);
    ~SSHProtocolPages() override;
    SSHProtocolPages(const SSHProtocolPages&) = delete;
    SSHProtocolPages& operator=(const SSHProtocolPages&) = delete;

    // Shows the pages of the session's protocol, SSH1 or SSH2.
    void InsertPages(IPropertyTreeDialog* dialog, SessionConfig* session) override;
    void RemovePages(IPropertyTreeDialog* dialog) override;
    void ReleasePages(IPropertyTreeDialog* dialog) override;

    // Null where the set has none.
    VPropertyTreePage* ConnectPage() const { return m_ssh2 ? m_ssh2 : m_ssh1; }
    VPropertyTreePage* AdvancedPage() const { return m_ssh2Advanced ? m_ssh2Advanced : m_ssh1Advanced; }
    SessionSFTPTabPage* SftpPage() const { return m_sftp; }
    VPropertyTreePage* PortForwardPage() const { return m_forwards; }
    VPropertyTreePage* RemotePage() const { return m_remote; }
    SessionPortForwardX11Page* X11Page() const { return m_x11; }

private:
    // The dialog's page stack owns them once added; whatever is left is
    // deleted with the set.
    QPointer<VPropertyTreePage> m_ssh2;
    QPointer<VPropertyTreePage> m_ssh2Advanced;
    QPointer<VPropertyTreePage> m_forwards;
    QPointer<VPropertyTreePage> m_remote;
    QPointer<SessionPortForwardX11Page> m_x11;
    QPointer<VPropertyTreePage> m_ssh1Advanced;
    QPointer<VPropertyTreePage> m_ssh1;
    QPointer<SessionSFTPTabPage> m_sftp;
};

class SSHShellCommandPlugin : public VPluginDialog {
    Q_OBJECT
public:
    SSHShellCommandPlugin(QWidget* parent, SessionConfig* session);
    bool UpdateData() override;

private slots:
    void OnUseShellCommand();

private:
    SSH2Config* m_config;   // no reference
    QCheckBox* m_use;
    QLineEdit* m_command;
    QCheckBox* m_promptsInWindow;
};

IProtocolPages* CreateSshProtocolPages(IPropertyTreeDialog* dialog, int mode, SessionConfig* session,
                                       VPropertyTreePage* parentPage);
VPluginDialog* CreateSshShellCommandPlugin(QWidget* parent, SessionConfig* session);
