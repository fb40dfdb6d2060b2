#include "protocols/widgets/ssh2_option_pages.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

void Describe(QWidget* page, const QString& title, const QString& text)
{
    page->setWindowTitle(title);
    QVBoxLayout* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(text, page));
    layout->addStretch();
}

}  // namespace

SessionSSH2ConnectPage::SessionSSH2ConnectPage(IPropertyTreeDialog*, int mode, ISSH2ConnectConfig* config)
    : m_mode(mode), m_config(config)
{
    Describe(this, tr("SSH2"), tr("SSH2 connection settings."));
}

SSH2AdvancedOptionsPage::SSH2AdvancedOptionsPage(IPropertyTreeDialog*, bool connectionLocked, ISSH2ConnectConfig*)
    : m_locked(connectionLocked)
{
    Describe(this, tr("Advanced"), tr("Advanced SSH2 settings."));
}

GlobalPublicKeyPage::GlobalPublicKeyPage(IPropertyTreeDialog*)
{
    Describe(this, tr("SSH2"), tr("Global public key settings."));
}

HostKeysPage::HostKeysPage(IPropertyTreeDialog*) { Describe(this, tr("SSH Host Keys"), tr("Host key settings.")); }

namespace SSH2 {

AuthenticationPlugin::AuthenticationPlugin(ISSH2ConnectConfig*, QWidget* parent) : VPluginDialog(parent)
{
    setObjectName("AuthenticationPlugin");
}

}  // namespace SSH2
