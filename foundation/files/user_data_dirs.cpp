#include "foundation/files/user_data_dirs.h"

#include "foundation/files/paths.h"
#include "foundation/base/platform_utils.h"

void InitUserDataDirectories(const VString& applicationName)
{
    VString home;
    if (!GetHomeFolder(home))
        return;
    VString userFolder = CombinePath(home, VString(".tarnwick"));
    SetMessagesFolder(CombinePath(userFolder, VString("Messages")));
    SetApplicationDataFolder(CombinePath(userFolder, applicationName));
}
