// What the protocol configurations share in walking their members and in
// taking the session's SSH2 common part from their owner.
#pragma once

class ConnectConfigOwner;
class ISSH2CommonSessionConfig;
class VProfileData;
class VProfileKey;

// The owner's SSH2 common part (one reference for the caller; the SSH1
// flavour when `ssh1`), made and read from `key` on the first request;
// null without owner.
ISSH2CommonSessionConfig* SSH2CommonPartOf(ConnectConfigOwner* owner, VProfileKey* key, bool ssh1 = false);

// For each of the first `count` members: takes the other's value where
// the other has modified or changed it; members shared by both are left.
void CopyModifiedMembers(VProfileData& mine, VProfileData& theirs, int count);
