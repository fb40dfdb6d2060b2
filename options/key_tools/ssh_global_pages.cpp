/*
 * Two small adapters bind the process-wide SSH2 settings to the page creators, giving them the
 * one-argument form the page table takes. The settings are looked up inside the adapters, when a
 * page is requested, not at installation.
 */
#include "options/key_tools/ssh_global_pages.h"

#include "protocols/widgets/ssh2_option_pages.h"
#include "ssh/settings/ssh2_global_config.h"
#include "options/key_tools/global_public_key_page.h"
#include "options/key_tools/host_keys_page.h"

namespace SSH2 {

namespace {

VPropertyTreePage* MakePublicKeyPage(IPropertyTreeDialog* dialog)
{
    return CreateGlobalPublicKeyPage(dialog, GetSSH2GlobalConfig(), 0);
}

VPropertyTreePage* MakeHostKeysPage(IPropertyTreeDialog* dialog)
{
    return CreateHostKeysPage(dialog, GetGlobalHostKeyConfig());
}

}  // namespace

void InstallSshGlobalPageFactories()
{
    SSH2GlobalPageFactories factories;
    factories.publicKey = &MakePublicKeyPage;
    factories.hostKeys = &MakeHostKeysPage;
    SetSSH2GlobalPageFactories(factories);
}

}  // namespace SSH2
