// The checks of names the user gives sessions, session folders and named
// entries (firewalls, filters, keyword lists). Names become store paths
// and file names: besides the characters below, "." and ".." are refused.
// A failed check shows its message and answers false.
#pragma once

#include "foundation/text/vstring.h"

class QWidget;
class VProfileKey;

// The characters a name may not hold, in the order they are looked for.
extern const char kIllegalNameCharacters[];   // \ / : * ? " < > |

// The first character of that list (in list order) that occurs in the name.
bool FindIllegalNameCharacter(const char* name, char& found);

// A named entry; `kind` is the word of the messages ("firewall") and
// `exists` whether an entry is stored under exactly the new name. Renaming
// to the same name is always right; otherwise an existing entry of the new
// name is a duplicate, also when only the letter case changes, because
// the store tells those names apart. Boxes without a parent.
bool ValidateEntityName(const char* currentName, const char* newName, bool isNew, const char* kind, bool exists);

// A session or folder of the session tree. For a new item `path` is the
// folder that will hold it ("" at the top); for a rename the item's path.
// A new name taken by a session or folder of that folder is a duplicate;
// a rename that changes only the letter case is refused only when another
// entry is stored under exactly the new name.
bool ValidateSessionName(VProfileKey& root, const char* path, const char* currentName, const char* newName,
                         bool isNew, QWidget* parent);
