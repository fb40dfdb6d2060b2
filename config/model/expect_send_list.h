// The logon list of a session: pairs of an expect text and a send text,
// each with a hide flag, kept as one encrypted string under the
// configuration passphrase. The plain text holds three pieces a pair (flag
// "1" or "0", expect, send), each followed by code point 31.
#pragma once

#include <vector>

#include "config/profile_secrets.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"

struct ExpectSendPair {
    bool hide = false;
    VString expect;   // secure
    VString send;     // secure

    bool operator==(const ExpectSendPair& other) const
    {
        return hide == other.hide && expect == other.expect && send == other.send;
    }
    bool operator!=(const ExpectSendPair& other) const { return !(*this == other); }
};

using ExpectSendPairs = std::vector<ExpectSendPair>;

// The text split at every code point 31, the pieces taken three at a time;
// pieces left over at the end are dropped. A flag
// piece hides unless it begins with "0".
ExpectSendPairs ParseExpectSendText(const VString& text);
VString FormatExpectSendText(const ExpectSendPairs& pairs);   // secure

// One text a line (LF, CRLF or CR), secure: the form of the monitor
// password list. Empty lines are no texts; a text holding a line break
// cannot be joined (false).
VStringArray SplitSecretLines(const VString& text);
bool JoinSecretLines(const VStringArray& items, VString& text);

class ProfileExpectSendList : public VProfileEncryptedString {
public:
    // Empty when the passphrase is unavailable or the text does not open.
    ExpectSendPairs GetList() const;
    ExpectSendPairs GetSavedList() const;
    // False, and the value unchanged, when the passphrase is unavailable.
    bool SetList(const ExpectSendPairs& pairs);

    // The edit rule of copying into other sessions: when the source changed
    // exactly one send text of a list of the same length, every pair of
    // this list sending the old text sends the new one (hide flags stay);
    // otherwise the whole value is taken.
    void ApplyChangeFrom(const ProfileExpectSendList& source);

    // Moves "Login Script V2" (encrypted) or the older "Login Script"
    // (legacy form) into this member's key and clears the old values; needs
    // the passphrase. True when something was moved.
    bool MigrateOlderForms(VProfileKey* key);
};
