#include "options/firewall/firewall_runners.h"

#include <QApplication>
#include <QThread>

#include <functional>

#include "config/model/config_passphrase.h"
#include "config/model/entry_rename.h"
#include "config/model/firewall_config.h"
#include "config/profile_store.h"
#include "foundation/base/parentable.h"
#include "foundation/text/istring.h"
#include "protocols/modules/ssh_library_setup.h"
#include "protocols/widgets/firewall_combo.h"
#include "widgets/dialogs/result_codes.h"
#include "options/firewall/firewall_prompts.h"
#include "options/firewall/firewall_properties_dialog.h"

namespace {

// Connections may ask from a worker; the window is made on the toolkit's
// thread while the worker waits.
bool OnToolkitThread(const std::function<bool()>& call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return call();
    bool result = false;
    QMetaObject::invokeMethod(app, [&] { result = call(); }, Qt::BlockingQueuedConnection);
    return result;
}

QWidget* ParentOf(IParentable* parentable) { return parentable ? parentable->GetParent() : nullptr; }

bool AskUserName(IParentable* parent, FirewallConfig&, VString& answer, bool& save)
{
    VStringI text("", 0, kStringSecure);
    if (!RunFirewallUsernamePrompt(&text, save, parent))
        return false;
    answer = text;
    return true;
}

bool AskPassword(IParentable* parent, FirewallConfig&, VString& answer, bool& save, bool)
{
    VStringI text("", 0, kStringSecure);
    if (!RunFirewallPasswordPrompt(&text, save, parent))
        return false;
    answer = text;
    return true;
}

bool NewFirewallFromCombo(QWidget*, VString& name) { return RunNewFirewallDialog(name); }

}  // namespace

bool RunFirewallUsernamePrompt(IString* userName, bool& save, IParentable* parentable)
{
    return OnToolkitThread([&] {
        FirewallUsernameDialog dialog(userName, save, ParentOf(parentable));
        if (dialog.DoModal() != kResultOk)
            return false;
        VStringI answer(dialog.GetUsername());
        answer.CopyTo(userName);
        save = dialog.IsSaveUsernameChecked();
        return true;
    });
}

bool RunFirewallPasswordPrompt(IString* password, bool& save, IParentable* parentable)
{
    return OnToolkitThread([&] {
        FirewallPasswordDialog dialog(!IsConfigPassphraseUnavailable(), save, ParentOf(parentable));
        if (dialog.DoModal() != kResultOk)
            return false;
        VStringI answer(dialog.GetPassword());
        answer.CopyTo(password);
        save = dialog.IsSavePasswordChecked();
        return true;
    });
}

VProfileKey& FirewallStoreRoot(VProfileStore& store)
{
    VProfileKey* root = GetApplicationHookTable().configRoot;
    return root ? *root : *store.GetRootKey();
}

bool RunNewFirewallDialog(VString& name)
{
    VProfileStore store(nullptr);
    VProfileKey& root = FirewallStoreRoot(store);
    VUnknownPointer<FirewallConfig> firewall(new FirewallConfig("New"));
    FirewallPropertiesDialog dialog(firewall.Get(), true, root, nullptr);
    if (dialog.DoModal() != kResultOk)
        return false;
    SaveFirewall(root, *firewall, false);
    name = firewall->GetName();
    return true;
}

bool RunFirewallPropertiesDialog(FirewallConfig* firewall, bool isNew, VProfileKey& root, QWidget* parent)
{
    const VString oldName = firewall->GetName();
    FirewallPropertiesDialog dialog(firewall, isNew, root, parent);
    if (dialog.DoModal() != kResultOk)
        return false;
    SaveRenamedEntry(oldName, firewall->GetName(), isNew,
                     [&](bool force) { return SaveFirewall(root, *firewall, force); },
                     [&](const char* name) { DeleteFirewall(root, name); });
    return true;
}

void InstallFirewallDialogs()
{
    FirewallPrompts prompts;
    prompts.askUserName = AskUserName;
    prompts.askPassword = AskPassword;
    SetFirewallPrompts(prompts);
    SetFirewallPropertiesHook(NewFirewallFromCombo);
}
