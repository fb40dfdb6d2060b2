#include "protocols/widgets/ftp_logon_fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "config/model/anonymous_password.h"
#include "config/model/config_passphrase.h"
#include "foundation/addresses/address_factory.h"
#include "foundation/addresses/connection_url.h"
#include "protocols/ftp/ftp_config.h"
#include "widgets/dialogs/message_box.h"
#include "widgets/environment/ui_texts.h"
#include "widgets/helpers/string_bridges.h"

namespace {

const uint32_t kSessionUrlFlags = 0x38000000;

VString ToVString(const QString& text, int kind = kStringNormal)
{
    VString out;
    VStringFromQString(out, text, kind);
    return out;
}

void Enable(QLabel* label, QLineEdit* edit, bool enable)
{
    if (label)
        label->setEnabled(enable);
    edit->setEnabled(enable);
}

}  // namespace

FtpLogonControls BuildFtpLogonRows(QWidget* parent, QGridLayout* grid, int row, int column,
                                   const FtpLogonNames& names, QComboBox*& firewall)
{
    FtpLogonControls c;
    auto edit = [&](const QString& label, const char* name, QLabel** labelOut) {
        QLabel* text = new QLabel(label, parent);
        text->setObjectName(QString("plbl") + (name + 5));   // "pedit..." -> "plbl..."
        QLineEdit* field = new QLineEdit(parent);
        field->setObjectName(name);
        text->setBuddy(field);
        grid->addWidget(text, row, column);
        grid->addWidget(field, row++, column + 1);
        if (labelOut)
            *labelOut = text;
        return field;
    };
    c.host = edit(QObject::tr("&Hostname:"), names.host, nullptr);
    c.port = edit(QObject::tr("Por&t:"), names.port, nullptr);
    QLabel* firewallLabel = new QLabel(QObject::tr("&Firewall:"), parent);
    firewallLabel->setObjectName("plblFirewall");
    firewall = new QComboBox(parent);
    firewall->setObjectName("pcomboFirewall");
    firewallLabel->setBuddy(firewall);
    grid->addWidget(firewallLabel, row, column);
    grid->addWidget(firewall, row++, column + 1);
    c.anonymous = new QCheckBox(QObject::tr("&Anonymous logon"), parent);
    c.anonymous->setObjectName(names.anonymous);
    grid->addWidget(c.anonymous, row++, column + 1);
    c.user = edit(QObject::tr("&Username:"), "peditUsername", &c.userLabel);
    c.password = edit(QObject::tr("&Password:"), "peditPassword", &c.passwordLabel);
    c.account = edit(QObject::tr("Acc&ount:"), "peditAccount", &c.accountLabel);
    c.password->setEchoMode(QLineEdit::Password);
    QWidget::setTabOrder(c.host, c.port);
    QWidget::setTabOrder(c.port, firewall);
    QWidget::setTabOrder(firewall, c.anonymous);
    QWidget::setTabOrder(c.anonymous, c.user);
    QWidget::setTabOrder(c.user, c.password);
    QWidget::setTabOrder(c.password, c.account);
    return c;
}

const char FtpLogonFields::kMask[] = "********";

FtpLogonFields::FtpLogonFields(const FtpLogonControls& controls, FTPConfig* config, QObject* parent)
    : QObject(parent), m_controls(controls), m_config(config)
{
    m_cachedPassword.MakeSecure();
    m_controls.account->setEchoMode(QLineEdit::Password);
    m_controls.password->installEventFilter(this);
    m_controls.account->installEventFilter(this);
    connect(m_controls.anonymous, &QCheckBox::clicked, this, &FtpLogonFields::OnAnonymousToggled);
    connect(m_controls.password, &QLineEdit::textEdited, this, &FtpLogonFields::OnPasswordEdited);
    connect(m_controls.account, &QLineEdit::textEdited, this, &FtpLogonFields::OnAccountEdited);
}

FtpLogonFields::~FtpLogonFields()
{
    ClearSensitiveLineEdit(m_controls.password);
    ClearSensitiveLineEdit(m_controls.account);
}

bool FtpLogonFields::CanEditSecrets() const { return !IsConfigPassphraseUnavailable(); }

void FtpLogonFields::Load()
{
    m_passwordMasked = m_accountMasked = m_passwordFromUrl = false;
    m_controls.password->clear();
    m_controls.account->clear();
    if (!m_config) {
        m_controls.port->setText("21");
        UpdateLoginControls();
        return;
    }
    Reload();
    VString password = m_config->GetPassword();
    if (!password.IsEmpty()) {
        m_passwordMasked = !m_anonymous;
        m_controls.password->setText(m_anonymous ? ToQString(password) : QString(kMask));
    }
    if (!m_config->GetAccount().IsEmpty()) {
        m_accountMasked = true;
        m_controls.account->setText(kMask);
    }
    if (m_anonymous) {
        m_cachedUser = "";
        m_cachedPassword = "";
    } else {
        m_cachedUser = "anonymous";
        m_cachedPassword = GetAnonymousPassword();
    }
    UpdateLoginControls();
}

void FtpLogonFields::Reload()
{
    if (!m_config)
        return;
    m_controls.host->setText(ToQString(m_config->GetHostName()));
    m_controls.user->setText(ToQString(m_config->GetUserName()));
    m_anonymous = m_config->IsAnonymousLogin();
    m_controls.anonymous->setChecked(m_anonymous);
    if (m_config->GetPort() == 0)
        m_config->ResetPortToDefault();
    m_controls.port->setText(QString::number(m_config->GetPort()));
}

void FtpLogonFields::UpdateLoginControls()
{
    m_controls.password->setEchoMode(m_anonymous ? QLineEdit::Normal : QLineEdit::Password);
    if (!m_enablingAllowed)
        return;
    bool secrets = CanEditSecrets();
    Enable(m_controls.userLabel, m_controls.user, true);
    Enable(m_controls.passwordLabel, m_controls.password, secrets);
    Enable(m_controls.accountLabel, m_controls.account, secrets);
    if (m_anonymous) {
        Enable(m_controls.userLabel, m_controls.user, false);
        Enable(m_controls.accountLabel, m_controls.account, false);
        return;
    }
    if (!m_config || !m_config->CanSavePassword()) {
        m_controls.password->clear();
        m_controls.account->clear();
        Enable(m_controls.passwordLabel, m_controls.password, false);
        Enable(m_controls.accountLabel, m_controls.account, false);
    }
    if (!m_config || !m_config->CanSaveUserName()) {
        m_controls.user->clear();
        Enable(m_controls.userLabel, m_controls.user, false);
    }
}

void FtpLogonFields::OnAnonymousToggled()
{
    bool anonymous = m_controls.anonymous->isChecked();
    if (anonymous == m_anonymous)
        return;
    if (m_passwordMasked && anonymous)
        m_controls.password->clear();
    QString user = m_controls.user->text();
    VString password = ToVString(m_controls.password->text(), kStringSecure);
    if (m_config)
        m_config->SetAnonymousLogin(anonymous);
    m_anonymous = anonymous;
    m_controls.user->setText(ToQString(m_cachedUser));
    m_cachedUser = ToVString(user);
    m_controls.password->setText(m_passwordMasked && !anonymous ? QString(kMask) : ToQString(m_cachedPassword));
    m_cachedPassword = password;
    UpdateLoginControls();
}

void FtpLogonFields::OnPasswordEdited()
{
    m_passwordFromUrl = false;
    if (!m_anonymous)
        m_passwordMasked = false;
}

void FtpLogonFields::OnAccountEdited() { m_accountMasked = false; }

bool FtpLogonFields::eventFilter(QObject* watched, QEvent* event)
{
    bool in = event->type() == QEvent::FocusIn;
    bool out = event->type() == QEvent::FocusOut;
    if (in || out) {
        QLineEdit* edit = nullptr;
        if (watched == m_controls.password && m_passwordMasked && !m_anonymous)
            edit = m_controls.password;
        else if (watched == m_controls.account && m_accountMasked)
            edit = m_controls.account;
        if (edit) {
            if (in)
                edit->clear();
            else
                edit->setText(kMask);
        }
    }
    return QObject::eventFilter(watched, event);
}

bool FtpLogonFields::ApplyUrl(const QString& text, bool keepPort)
{
    VString anonymousPassword = GetAnonymousPassword();
    ConnectionUrl url(anonymousPassword.GetString());
    VReportMessageParams error;
    if (!url.ParseSessionUrl(ToVString(text).GetString(), error, kSessionUrlFlags))
        return false;
    m_controls.host->setText(ToQString(url.GetHost()));
    m_controls.user->setText(ToQString(url.GetUser()));
    m_controls.password->setText(ToQString(url.GetPassword()));
    m_controls.account->clear();
    bool defaultPort = true;
    uint16_t port = url.GetPort(&defaultPort);
    if (!defaultPort)
        m_controls.port->setText(QString::number(port));
    else if (!keepPort && m_controls.port->text().isEmpty())
        m_controls.port->setText("21");
    m_anonymous = IsAnonymousUserName(url.GetUser().GetString()) && url.GetPassword() == anonymousPassword;
    m_controls.anonymous->setChecked(m_anonymous);
    if (m_anonymous) {
        m_cachedUser = "";
        m_cachedPassword = "";
    } else {
        m_cachedUser = "anonymous";
        m_cachedPassword = anonymousPassword;
    }
    if (m_config) {
        m_config->SetInitialDirectory(url.GetPath().GetString());
        // For the next connection only; never stored in the session.
        m_config->SetTransientPassword(url.GetPassword().GetString());
    }
    m_passwordFromUrl = !url.GetPassword().IsEmpty();
    UpdateLoginControls();
    emit UrlApplied();
    return true;
}

bool FtpLogonFields::ValidateHost(bool selectOffending)
{
    QString text = m_controls.host->text().trimmed();
    if (IsNumericAddress(ToVString(text).GetString()))
        return true;
    if (ApplyUrl(text, selectOffending ? false : true))
        text = m_controls.host->text().trimmed();
    int bad = -1;
    for (int i = 0; i < text.size() && bad < 0; i++)
        if (text[i] == '/' || text[i] == ';' || text[i] == ' ')
            bad = i;
    if (bad < 0)
        return true;
    VMessageBoxNoParent("Host address contains an illegal character.", 0x30, nullptr);
    m_controls.host->setFocus();
    if (selectOffending) {
        int offset = m_controls.host->text().indexOf(text);
        m_controls.host->setSelection((offset < 0 ? 0 : offset) + bad, 1);
    } else {
        m_controls.host->selectAll();
    }
    return false;
}

void FtpLogonFields::Store(uint16_t port)
{
    if (!m_config)
        return;
    m_config->SetHostName(ToVString(m_controls.host->text().trimmed()).GetString());
    m_config->SetPort(port);
    m_config->SetUserName(ToVString(m_controls.user->text()).GetString());
    // Without the passphrase the stored secrets are neither shown nor replaced.
    if (CanEditSecrets()) {
        if (!m_passwordMasked && !m_passwordFromUrl)
            m_config->SetPassword(ToVString(m_controls.password->text(), kStringSecure).GetString());
        m_config->SetSavePassword(!m_config->GetStoredPassword().IsEmpty());
        if (!m_accountMasked)
            m_config->SetAccount(ToVString(m_controls.account->text(), kStringSecure).GetString());
    }
    m_config->SetAnonymousLogin(m_controls.anonymous->isChecked());
}
