#include "protocols/modules/config_members.h"

#include "config/model/connect_config.h"
#include "ssh/settings/ssh2_common_session_config.h"

ISSH2CommonSessionConfig* SSH2CommonPartOf(ConnectConfigOwner* owner, VProfileKey* key, bool ssh1)
{
    if (!owner)
        return nullptr;
    VUnknownPointer<ISharedSessionPart> part(
        owner->GetSharedPart(ssh1 ? kSharedPartSSH1 : kSharedPartSSH2, key, CreateSSH2CommonSessionConfig));
    // The part's own reference goes to the caller; the answer's is given back.
    ISSH2CommonSessionConfig* common = QueryHeldInterface<ISSH2CommonSessionConfig>(part, IID_ISSH2CommonSessionConfig);
    if (common)
        part.Detach();
    return common;
}

void CopyModifiedMembers(VProfileData& mine, VProfileData& theirs, int count)
{
    for (int i = 0; i < count; i++) {
        VProfileData* own = mine.GetMember(i);
        VProfileData* other = theirs.GetMember(i);
        if (own && other && own != other && (other->IsModified() || other->IsChanged()))
            own->CopyFrom(*other);
    }
}
