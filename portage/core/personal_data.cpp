/*
 * Looks up the path under the running program's own name, once that program's switch proves to be
 * set.
 */
#include "portage/core/personal_data.h"

#include "config/model/config_folders.h"
#include "config/model/product_identity.h"

VString ResolvePersonalDataFolder()
{
    const char* application = GetApplicationName();
    if (!ReadStorePersonalDataSeparately(application))
        return VString();
    return ReadPersonalDataPathValue(application);
}
