#include "foundation/files/user_data_dirs.h"

#include "foundation/files/paths.h"
#include "foundation/base/platform_utils.h"

namespace {

VString& MessagesOverride()
{
    static VString folder;
    return folder;
}

VString& ApplicationDataOverride()
{
    static VString folder;
    return folder;
}

VString Replace(VString& slot, const VString& folder)
{
    VString before = slot;
    slot = folder;
    return before;
}

}  // namespace

void InitUserDataDirectories(const VString& applicationName)
{
    VString home;
    if (!GetHomeFolder(home))
        return;
    VString userFolder = CombinePath(home, VString(".tarnwick"));
    SetMessagesFolder(MessagesOverride().IsEmpty() ? CombinePath(userFolder, VString("Messages"))
                                                   : MessagesOverride());
    SetApplicationDataFolder(CombinePath(ApplicationDataOverride().IsEmpty() ? userFolder : ApplicationDataOverride(),
                                         applicationName));
}

VString SetMessagesFolderOverride(const VString& folder)
{
    return Replace(MessagesOverride(), folder);
}

VString SetApplicationDataFolderOverride(const VString& folder)
{
    return Replace(ApplicationDataOverride(), folder);
}
