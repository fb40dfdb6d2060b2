/*
 * Keeps the start-up mode in one file-wide variable and builds the name under which the passphrase
 * state is shared. InitConfigurationLibrary must run before AttachPassphraseHolder, which reads
 * the mode bit it stored. ReleaseConfigurationLibrary resets the mode, so a later attach does
 * nothing.
 */
#include "portage/core/config_library.h"

#include <QCoreApplication>

#include <cstdio>

#include "config/model/config_passphrase.h"
#include "config/model/product_identity.h"
#include "config/model/sibling_programs.h"

namespace {

const char kPassphraseSegment[] = "{AF360D91-B4EB-00F7-CDB0-25F7CB66A7BF}";
int g_mode = 0;

// 32-bit FNV-1a, wrapping on overflow; an empty folder gives 811c9dc5. Bytes count as given, so
// programs that share must spell the folder alike.
uint32_t FolderHash(const VString& folder)
{
    uint32_t hash = 2166136261u;
    for (int i = 0; i < folder.GetLength(); ++i)
        hash = (hash ^ uint8_t(folder[i])) * 16777619u;
    return hash;
}

}  // namespace

bool InitConfigurationLibrary(int mode, SystemTextColorsCallback systemColors)
{
    g_mode = mode;
    SetSystemTextColorsCallback(systemColors);
    QByteArray name = QCoreApplication::applicationName().toUtf8();
    DetectSiblingPrograms(name.constData());
    return true;
}

VString PassphraseSegmentName(const VString& configurationFolder)
{
    VString name = kPassphraseSegment;
    char part[32];
    if (!AreBothClientsInstalled()) {
        // A negative stored id counts as none, and GetProductId decides.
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
    ConfigPassphraseHolder::Instance().Init(unsigned(g_mode & 1),
                                            PassphraseSegmentName(configurationFolder).GetString());
}

void ReleaseConfigurationLibrary()
{
    ConfigPassphraseHolder::Instance().Release();
    SetSystemTextColorsCallback(nullptr);
    g_mode = 0;
}
