#include "protocols/widgets/ftp_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/model/session_config.h"
#include "protocols/ftp/ftp_ssl_config.h"
#include "protocols/widgets/firewall_combo.h"
#include "protocols/widgets/ftp_editors.h"
#include "widgets/choosers/browse.h"
#include "widgets/dialogs/application_name.h"
#include "widgets/environment/desktop_launcher.h"
#include "widgets/helpers/combo_helpers.h"
#include "widgets/helpers/string_bridges.h"
#include "widgets/helpers/validators.h"
#include "widgets/property_tree/property_tree_dialog_interface.h"

namespace {

const int kListAllEntries = 1;
const int kListLongFormat = 512;
const int kListResolveLinks = 1024;

template <class T>
VUnknownPointer<T> HeldTransferConfig(SessionConfig* session, const IID& iid)
{
    return AddRefPointer(session ? QueryHeldInterface<T>(session->GetTransferConnectConfig(), iid) : nullptr);
}

QCheckBox* Box(QWidget* parent, const QString& text, const char* name)
{
    QCheckBox* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

}  // namespace

SessionFtpConnectPage::SessionFtpConnectPage(IPropertyTreeDialog*, int mode, SessionConfig* session)
    : m_session(AddRefPointer(session)), m_config(HeldTransferConfig<FTPConfig>(session, IID_FTPConfig)), m_mode(mode)
{
    setObjectName("SessionFtpConnectPage");
    setWindowTitle(tr("FTP:FTP Options"));
    QVBoxLayout* layout = new QVBoxLayout(this);
    QGroupBox* logon = new QGroupBox(tr("FTP logon"), this);
    logon->setObjectName("pgroupFtpLogon");
    QGridLayout* grid = new QGridLayout(logon);
    m_controls =
        BuildFtpLogonRows(logon, grid, 0, 0, {"peditHostAddress", "peditHostPort", "pchkAnonymousLogin"}, m_firewall);
    m_controls.port->setMaximumWidth(75);
    m_controls.port->setValidator(new QIntValidator(0, 65535, m_controls.port));
    layout->addWidget(logon);

    QGroupBox* data = new QGroupBox(tr("&Data connection options"), this);
    data->setObjectName("pgroupDataConnection");
    QVBoxLayout* dataLayout = new QVBoxLayout(data);
    m_pasv = Box(data, tr("Use outgoing data connections (&PASV)"), "pchkPasvDataConnection");
    m_pasv->setTristate(true);
    dataLayout->addWidget(m_pasv);
    layout->addWidget(data);

    QGroupBox* list = new QGroupBox(tr("LIS&T command flags"), this);
    list->setObjectName("pgroupListFlags");
    QVBoxLayout* listLayout = new QVBoxLayout(list);
    QLabel* note = new QLabel(tr("These options specify LIST command flags that may not be supported by the FTP server."),
                              list);
    note->setWordWrap(true);
    listLayout->addWidget(note);
    m_listLinks = Box(list, tr("&Resolve symbolic links"), "pchkListResolveLinks");
    m_listLong = Box(list, tr("&Long format"), "pchkListLongFormat");
    m_listAll = Box(list, tr("&All entries"), "pchkListAllEntries");
    for (QCheckBox* box : {m_listLinks, m_listLong, m_listAll})
        listLayout->addWidget(box);
    layout->addWidget(list);
    layout->addStretch();

    m_fields = new FtpLogonFields(m_controls, m_config, this);
    bool connectionLocked = IsConnectionInfoLockedMode(mode);
    m_fields->SetEnablingAllowed(!connectionLocked);
    m_fields->Load();
    m_firewalls = ReadFirewallList();
    m_firewallName = m_config ? m_config->GetFirewallName() : VString("None");
    RefreshFirewallCombo();
    if (m_config) {
        int options = m_config->GetListOptions();
        m_listAll->setChecked(options & kListAllEntries);
        m_listLong->setChecked(options & kListLongFormat);
        m_listLinks->setChecked(options & kListResolveLinks);
        int state = !m_config->UsesOwnDataConnectionType() ? 2 : m_config->GetDataConnectionType() == 2 ? 1 : 0;
        m_pasv->setCheckState(Qt::CheckState(TriStateToComboIndex(state)));
    }
    m_controls.host->setEnabled(!IsHostInfoLockedMode(mode));
    if (connectionLocked)
        for (QWidget* w : std::initializer_list<QWidget*>{m_controls.port, m_controls.anonymous, m_controls.user,
                                                          m_controls.password, m_controls.account, m_firewall})
            w->setEnabled(false);
    connect(m_controls.host, &QLineEdit::editingFinished, this, &SessionFtpConnectPage::OnKillFocusHostAddress);
    connect(m_firewall, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnSelchangeFirewall(m_firewall->itemText(index)); });
}

SessionFtpConnectPage::~SessionFtpConnectPage()
{
    delete m_fields;
}

void SessionFtpConnectPage::RefreshFirewallCombo()
{
    m_inFirewallHandler = true;
    FillPageFirewallCombo(m_firewall, m_firewalls, m_firewallName, m_sessionFirewallIndex);
    m_inFirewallHandler = false;
}

bool SessionFtpConnectPage::OnSetActive()
{
    if (m_config) {
        // Another page may have changed them.
        m_fields->Reload();
        m_fields->UpdateLoginControls();
        m_firewallName = m_config->GetFirewallName();
        RefreshFirewallCombo();
    }
    return true;
}

void SessionFtpConnectPage::OnKillFocusHostAddress() { m_fields->ApplyUrl(m_controls.host->text(), true); }

void SessionFtpConnectPage::OnSelchangeFirewall(const QString& text)
{
    if (m_inFirewallHandler)
        return;
    m_inFirewallHandler = true;
    VString host = m_config ? m_config->GetHostName() : VString();
    HandleFirewallComboSelection(m_firewallName, text, this, m_firewall, m_firewalls, m_sessionFirewallIndex,
                                 host.GetString(), m_config ? m_config->GetPort() : 21);
    m_inFirewallHandler = false;
}

bool SessionFtpConnectPage::UpdateData()
{
    uint16_t port = 0;
    if (!ValidatePortEdit(m_controls.port, port) || !m_fields->ValidateHost(false))
        return false;
    if (!m_config)
        return true;
    m_fields->Store(port);
    int options = (m_listAll->isChecked() ? kListAllEntries : 0) | (m_listLong->isChecked() ? kListLongFormat : 0) |
                  (m_listLinks->isChecked() ? kListResolveLinks : 0);
    m_config->SetListOptions(options);
    int state = ComboIndexToTriState(int(m_pasv->checkState()));
    if (state == 2) {
        m_config->SetUseDataConnectionType(false);
    } else {
        m_config->SetUseDataConnectionType(true);
        m_config->SetDataConnectionType(state == 1 ? 2 : 1);
    }
    m_config->SetFirewallName(m_firewallName.GetString());
    return true;
}

SessionSslPage::SessionSslPage(IPropertyTreeDialog*, SessionConfig* session)
    : m_session(AddRefPointer(session)), m_config(HeldTransferConfig<FtpSslConfig>(session, IID_FtpSslConfig))
{
    setObjectName("SessionSslPage");
    setWindowTitle(tr("TLS Options:TLS Options"));
    QVBoxLayout* layout = new QVBoxLayout(this);
    QGroupBox* certificate = new QGroupBox(tr("Certi&ficate"), this);
    certificate->setObjectName("pgroupCertificate");
    QGridLayout* grid = new QGridLayout(certificate);
    m_useGlobal = Box(certificate, tr("Use &global certificate"), "pchkUseGlobalCert");
    grid->addWidget(m_useGlobal, 0, 0, 1, 3);
    m_pathLabel = new QLabel(tr("&Path:"), certificate);
    m_pathLabel->setObjectName("plblPath");
    m_path = new QLineEdit(certificate);
    m_path->setObjectName("peditPath");
    m_pathLabel->setBuddy(m_path);
    m_browse = new QPushButton(tr("..."), certificate);
    m_browse->setObjectName("pbtnBrowse");
    grid->addWidget(m_pathLabel, 1, 0);
    grid->addWidget(m_path, 1, 1);
    grid->addWidget(m_browse, 1, 2);
    m_create = new QPushButton(tr("Crea&te..."), certificate);
    m_create->setObjectName("pbtnCreateCertificate");
    grid->addWidget(m_create, 2, 2);
    layout->addWidget(certificate);

    QGroupBox* advanced = new QGroupBox(tr("Ad&vanced"), this);
    advanced->setObjectName("pgroupAdvanced");
    QVBoxLayout* advancedLayout = new QVBoxLayout(advanced);
    m_disableValidation = Box(advanced, tr("&Disable certificate validation"), "pchkSslCerificateValidate");
    m_ccc = Box(advanced, tr("Use CCC (Clear Command Channel) after &authentication"), "pchkSslUseCcc");
    m_unencrypted = Box(advanced, tr("&Use unencrypted data channel"), "pchkSslUseUnencryptedDataChannel");
    for (QCheckBox* box : {m_disableValidation, m_ccc, m_unencrypted})
        advancedLayout->addWidget(box);
    layout->addWidget(advanced);
    layout->addStretch();

    bool useGlobal = true;
    if (m_config) {
        useGlobal = m_config->UsesGlobalCertificate();
        m_disableValidation->setChecked(m_config->IsCertificateVerificationDisabled());
        m_ccc->setChecked(m_config->UsesCccAfterAuthentication());
        m_unencrypted->setChecked(m_config->UsesUnencryptedDataChannel());
        m_path->setText(ToQString(m_config->GetCertificatePathText()));
    }
    m_useGlobal->setChecked(useGlobal);
    EnableCertificateControls(!useGlobal);
    m_create->setEnabled(false);
    connect(m_useGlobal, &QCheckBox::clicked, this, &SessionSslPage::OnUseGlobalCertificate);
    connect(m_browse, &QPushButton::clicked, this, &SessionSslPage::OnBrowse);
    connect(m_create, &QPushButton::clicked, this, &SessionSslPage::OnCreateCertificate);
}

SessionSslPage::~SessionSslPage()
{
}

void SessionSslPage::EnableCertificateControls(bool enable)
{
    m_pathLabel->setEnabled(enable);
    m_path->setEnabled(enable);
    m_browse->setEnabled(enable);
}

void SessionSslPage::OnUseGlobalCertificate() { EnableCertificateControls(!m_useGlobal->isChecked()); }

void SessionSslPage::OnBrowse()
{
    VString start, chosen;
    VStringFromQString(start, m_path->text());
    if (BrowseForCertificateFile(start.GetString(), this, chosen) == 1)
        m_path->setText(ToQString(chosen));
}

bool SessionSslPage::UpdateData()
{
    bool useGlobal = m_useGlobal->isChecked();
    VString path;
    VStringFromQString(path, m_path->text());
    if (!useGlobal && !CheckCertificateFileEdit(m_path, path.GetString()))
        return false;
    if (m_config) {
        m_config->SetUseGlobalCertificate(useGlobal);
        m_config->SetCertificatePath(path.GetString());
        m_config->SetDisableCertificateVerification(m_disableValidation->isChecked());
        m_config->SetUseCccAfterAuthentication(m_ccc->isChecked());
        m_config->SetUseUnencryptedDataChannel(m_unencrypted->isChecked());
    }
    return true;
}

FtpProtocolPages::FtpProtocolPages(IPropertyTreeDialog* dialog, int mode, SessionConfig* session,
                                   VPropertyTreePage* parentPage, bool tls)
{
    m_connect = new SessionFtpConnectPage(dialog, mode, session);
    if (parentPage)
        parentPage->AddSubPage(m_connect);
    if (tls) {
        m_ssl = new SessionSslPage(dialog, session);
        m_connect->AddSubPage(m_ssl);
    }
}

FtpProtocolPages::~FtpProtocolPages()
{
    delete m_ssl;
    delete m_connect;
}

void FtpProtocolPages::InsertPages(IPropertyTreeDialog* dialog, SessionConfig*)
{
    m_connect->OnSetActive();
    dialog->UnhidePage(m_connect);
}

void FtpProtocolPages::RemovePages(IPropertyTreeDialog* dialog) { dialog->HidePage(m_connect); }

void FtpProtocolPages::ReleasePages(IPropertyTreeDialog* dialog)
{
    if (m_ssl) {
        dialog->ReservedPageOperation(m_ssl);
        m_ssl->DestroyNativeWindow();
    }
    dialog->ReservedPageOperation(m_connect);
}

IProtocolPages* CreateFtpProtocolPages(IPropertyTreeDialog* dialog, int mode, SessionConfig* session,
                                       VPropertyTreePage* parentPage)
{
    return new FtpProtocolPages(dialog, mode, session, parentPage, false);
}

IProtocolPages* CreateFtpSslProtocolPages(IPropertyTreeDialog* dialog, int mode, SessionConfig* session,
                                          VPropertyTreePage* parentPage)
{
    return new FtpProtocolPages(dialog, mode, session, parentPage, true);
}
