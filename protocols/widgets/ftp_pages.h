// The FTP page of the session options dialog ("FTP:FTP Options"), the TLS
// options page FTP over TLS sessions add below it, and the page sets that
// place them.
#pragma once

#include <QPointer>

#include "foundation/base/unknown.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"
#include "protocols/modules/protocol_pages.h"
#include "protocols/widgets/ftp_logon_fields.h"
#include "widgets/property_tree/property_tree_page.h"

class FTPConfig;
class FtpSslConfig;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class SessionFtpConnectPage : public VPropertyTreePage {
    Q_OBJECT
public:
    SessionFtpConnectPage(IPropertyTreeDialog* dialog, int mode, SessionConfig* session);
    ~SessionFtpConnectPage() override;

    bool OnSetActive() override;
    // Port, then host; false keeps the dialog on the page.
    bool UpdateData() override;

    const FtpLogonControls& Controls() const { return m_controls; }
    QComboBox* FirewallCombo() const { return m_firewall; }
    QCheckBox* PasvBox() const { return m_pasv; }
    QCheckBox* AllEntriesBox() const { return m_listAll; }
    QCheckBox* LongFormatBox() const { return m_listLong; }
    QCheckBox* ResolveLinksBox() const { return m_listLinks; }

private slots:
    void OnKillFocusHostAddress();
    void OnSelchangeFirewall(const QString& text);

private:
    void RefreshFirewallCombo();

    VUnknownPointer<SessionConfig> m_session;
    VUnknownPointer<FTPConfig> m_config;   // null for another protocol
    int m_mode;
    VStringArray m_firewalls;
    VString m_firewallName;
    int m_sessionFirewallIndex = -1;
    bool m_inFirewallHandler = false;
    FtpLogonControls m_controls;
    QComboBox* m_firewall = nullptr;
    QCheckBox* m_pasv;
    QCheckBox* m_listLinks;
    QCheckBox* m_listLong;
    QCheckBox* m_listAll;
    FtpLogonFields* m_fields;
};

class SessionSslPage : public VPropertyTreePage {
    Q_OBJECT
public:
    SessionSslPage(IPropertyTreeDialog* dialog, SessionConfig* session);
    ~SessionSslPage() override;

    // With a session certificate the path must name a PKCS#12 file that
    // opens with an empty password; else the page stays.
    bool UpdateData() override;

    QCheckBox* UseGlobalBox() const { return m_useGlobal; }
    QLineEdit* PathEdit() const { return m_path; }
    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* CreateButton() const { return m_create; }
    QCheckBox* DisableValidationBox() const { return m_disableValidation; }
    QCheckBox* CccBox() const { return m_ccc; }
    QCheckBox* UnencryptedDataBox() const { return m_unencrypted; }

private slots:
    void OnUseGlobalCertificate();
    void OnBrowse();
    void OnCreateCertificate() {}

private:
    void EnableCertificateControls(bool enable);

    VUnknownPointer<SessionConfig> m_session;
    VUnknownPointer<FtpSslConfig> m_config;   // null unless the session is FTP over TLS
    QCheckBox* m_useGlobal;
    QLabel* m_pathLabel;
    QLineEdit* m_path;
    QPushButton* m_browse;
    QPushButton* m_create;
    QCheckBox* m_disableValidation;
    QCheckBox* m_ccc;
    QCheckBox* m_unencrypted;
};

// The FTP page under the parent page; for FTP over TLS the TLS page below it.
class FtpProtocolPages : public VUnknown<IProtocolPages> {
public:
    FtpProtocolPages(IPropertyTreeDialog* dialog, int mode, SessionConfig* session, VPropertyTreePage* parentPage,
                     bool tls);
    ~FtpProtocolPages() override;
    FtpProtocolPages(const FtpProtocolPages&) = delete;
    FtpProtocolPages& operator=(const FtpProtocolPages&) = delete;

    void InsertPages(IPropertyTreeDialog* dialog, SessionConfig* session) override;
    void RemovePages(IPropertyTreeDialog* dialog) override;
    void ReleasePages(IPropertyTreeDialog* dialog) override;

    SessionFtpConnectPage* ConnectPage() const { return m_connect; }
    SessionSslPage* SslPage() const { return m_ssl; }

private:
    QPointer<SessionFtpConnectPage> m_connect;
    QPointer<SessionSslPage> m_ssl;
};
