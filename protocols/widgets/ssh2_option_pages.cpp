/*
 * Builds placeholder option pages that hold a title and one line of text, and picks between two of
 * them and factories set from outside. Each page constructor leaves its layout to Describe. The
 * factory table is one static object with null entries at first; setting it replaces the whole
 * table. The New functions read it on each call, so a change affects pages made later and leaves
 * existing ones as they are.
 */
#include "protocols/widgets/ssh2_option_pages.h"

#include <QLabel>
#include <QVBoxLayout>

#include "connection/config/ssh2_config_interfaces.h"

namespace {

void Describe(QWidget* page, const QString& title, const QString& text)
{
    page->setWindowTitle(title);
    // Layout and label are children of the page, so Qt deletes them with it.
    QVBoxLayout* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(text, page));
    layout->addStretch();
}

}  // namespace

SSH2ConnectStandInPage::SSH2ConnectStandInPage(ISSH2ConnectConfig* config)
{
    // A null config counts as SSH2, because the test stops early and ssh1 stays false.
    bool ssh1 = config && config->IsSsh1();
    Describe(this, ssh1 ? tr("SSH1:SSH1") : tr("SSH2:SSH2"), tr("SSH connection settings."));
}

SSH2AdvancedStandInPage::SSH2AdvancedStandInPage(ISSH2ConnectConfig* config)
{
    bool ssh1 = config && config->IsSsh1();
    Describe(this, ssh1 ? tr("Advanced:SSH1 Advanced Options") : tr("Advanced:SSH2 Advanced Options"),
             tr("Advanced SSH settings."));
}

PortForwardStandInPage::PortForwardStandInPage(bool remote)
{
    if (remote)
        Describe(this, tr("Remote/X11:Remote Port Forwarding / X11 Forwarding"), tr("Remote port forwards."));
    else
        Describe(this, tr("Port Forwarding:Local Port Forwarding"), tr("Local port forwards."));
}

GlobalPublicKeyPage::GlobalPublicKeyPage(IPropertyTreeDialog*)
{
    Describe(this, tr("SSH2"), tr("Global public key settings."));
}

HostKeysPage::HostKeysPage(IPropertyTreeDialog*) { Describe(this, tr("SSH Host Keys"), tr("Host key settings.")); }

namespace {
SSH2GlobalPageFactories g_globalPageFactories;
}

void SetSSH2GlobalPageFactories(const SSH2GlobalPageFactories& factories) { g_globalPageFactories = factories; }

const SSH2GlobalPageFactories& GetSSH2GlobalPageFactories() { return g_globalPageFactories; }

VPropertyTreePage* NewGlobalPublicKeyPage(IPropertyTreeDialog* dialog)
{
    // Each entry is tested by itself: a table with only hostKeys set still gives the placeholder
    // here.
    if (g_globalPageFactories.publicKey)
        return g_globalPageFactories.publicKey(dialog);
    return new GlobalPublicKeyPage(dialog);
}

VPropertyTreePage* NewHostKeysPage(IPropertyTreeDialog* dialog)
{
    if (g_globalPageFactories.hostKeys)
        return g_globalPageFactories.hostKeys(dialog);
    return new HostKeysPage(dialog);
}

namespace SSH2 {

AuthenticationStandInPanel::AuthenticationStandInPanel() { setObjectName("AuthenticationPlugin"); }

}  // namespace SSH2
