// The walk a change of the configuration passphrase makes: every saved
// session's and every firewall's secrets move from the old passphrase to
// the new one, each entry written once.
#pragma once

#include "foundation/text/string_array.h"

class VProfileKey;

// What the walk did not move: the session paths ("Sessions/<path>") and
// firewall keys ("Firewalls/<name>") left under the old passphrase, as they
// were. Read-only sessions are among them.
struct ReencryptReport {
    int sessions = 0;    // sessions re-encrypted and written
    int firewalls = 0;   // firewalls re-encrypted and written
    VStringArray notReencrypted;
};

// Null old passphrase: secrets are stored empty under the new one. With the
// passphrase unavailable nothing is read or written and the answer is false.
// A failed entry does not stop the walk; true when none failed.
bool ReencryptAllSecrets(VProfileKey& root, const wchar_t* oldPassphrase, const wchar_t* newPassphrase,
                         ReencryptReport* report = nullptr);

// Loads and releases every saved session (folders included) and every
// firewall once; loading moves a secret still kept in an older form into
// its encrypted form under the passphrase now held.
void EncryptAllSecrets(VProfileKey& root);
