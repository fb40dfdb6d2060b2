#include "config/model/config_library_setup.h"

#include <QCoreApplication>

#include <cstdio>

#include "config/model/config_passphrase.h"
#include "config/model/global_config.h"
#include "config/model/product_identity.h"
#include "config/model/sibling_programs.h"
#include "config/model/terminal_option_tables.h"
#include "foundation/runtime/scoped_lock.h"

namespace {

const char kPassphraseSegment[] = "{AF360D91-B4EB-00F7-CDB0-25F7CB66A7BF}";
const char kBuiltInFont[] = "DejaVu Sans Mono";
const int kBuiltInFontSize = 16;

unsigned g_mode = 0;
ConfigLibraryProviders g_providers;
SessionChooser g_chooser = nullptr;

uint32_t FolderHash(const VString& folder)
{
    uint32_t hash = 2166136261u;
    for (int i = 0; i < folder.GetLength(); ++i)
        hash = (hash ^ uint8_t(folder[i])) * 16777619u;
    return hash;
}

}  // namespace

bool InitConfigLibrary(unsigned sharePassphrase, const ConfigLibraryProviders& providers)
{
    g_providers = providers;
    SetSystemTextColorsCallback(providers.colours);
    g_mode = sharePassphrase;
    LoadTerminalOptionTables();
    // The holder's segment name depends on what this finds.
    QByteArray name = QCoreApplication::applicationName().toUtf8();
    DetectSiblingPrograms(name.constData());
    return true;
}

DefaultTerminalFontProvider GetDefaultTerminalFontProvider() { return g_providers.font; }

SamplePainter GetSamplePainter() { return g_providers.painter; }

void GetDefaultTerminalFontOrBuiltIn(IString& family, int& size)
{
    if (g_providers.font) {
        g_providers.font(family, size);
        return;
    }
    family.AssignNarrow(kBuiltInFont, 0);
    size = kBuiltInFontSize;
}

VString PassphraseSegmentName(const VString& configurationFolder)
{
    VString name = kPassphraseSegment;
    char part[32];
    if (!AreBothClientsInstalled()) {
        int product = GetStoredProductId() >= 0 ? GetStoredProductId() : GetProductId();
        snprintf(part, sizeof part, "{%d}", product);
        name += part;
    }
    snprintf(part, sizeof part, "{%08x}", FolderHash(configurationFolder));
    name += part;
    return name;
}

void AttachPassphraseHolder(const VString& configurationFolder)
{
    if ((g_mode & 1) == 0)
        return;
    ConfigPassphraseHolder::Instance().Init(g_mode & 1, PassphraseSegmentName(configurationFolder).GetString());
}

void ShutdownConfigUiLibrary()
{
    ConfigPassphraseHolder::Instance().Release();
    SetSystemTextColorsCallback(nullptr);
    g_providers = ConfigLibraryProviders();
    g_chooser = nullptr;
    g_mode = 0;
}

void SetConfigUiCallbacks(SessionChooser chooser, int /*reserved*/)
{
    g_chooser = chooser;
    GetGlobalConfig();
    // The product is settled by now.
    LoadTerminalOptionTables();
}

SessionChooser GetSessionChooser() { return g_chooser; }

void ReleaseGlobalConfig(GlobalConfig*& config)
{
    ReleaseGlobalConfig();
    config = nullptr;
}

void ReloadGlobalConfigFromKey(VProfileKey* root)
{
    ScopedLock guard(GetGlobalConfigLock());
    GlobalConfig* config = GetGlobalConfig();
    VString check = config->GetText("Config Passphrase");
    bool change = config->GetFlag("Change Config Passphrase");
    config->Reload(root);
    config->SetText("Config Passphrase", check.GetString());
    config->SetFlag("Change Config Passphrase", change);
}
