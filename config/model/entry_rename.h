// Storing a named entry of the configuration folder (a file filter, a
// firewall) after an edit that may have renamed it.
#pragma once

#include <functional>

#include "foundation/text/vstring.h"

// `save(force)` writes the entry under its present name, `newName`; after a
// rename every value is written (force), not only the changed ones. An entry
// that was stored under `oldName` before (not `isNew`) then loses that key
// through `remove`, but only once the save succeeded: a failed save leaves
// the old key, so nothing is lost. False when the save failed.
bool SaveRenamedEntry(const VString& oldName, const VString& newName, bool isNew,
                      const std::function<bool(bool force)>& save,
                      const std::function<void(const char* name)>& remove);
