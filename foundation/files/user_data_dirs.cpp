#include "foundation/files/user_data_dirs.h"

#include "foundation/files/paths.h"
#include "foundation/base/platform_utils.h"

namespace {

VString& MessagesOverride()
{
    static VString folder;
    return folder;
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
    SetApplicationDataFolder(CombinePath(userFolder, applicationName));
}

VString SetMessagesFolderOverride(const VString& folder)
{
    VString before = MessagesOverride();
    MessagesOverride() = folder;
    return before;
}
