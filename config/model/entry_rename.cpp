/*
 * Orders a rename as save, then remove; a new entry whose name differs from `oldName` is saved
 * with force too, but removes nothing.
 */
#include "config/model/entry_rename.h"

bool SaveRenamedEntry(const VString& oldName, const VString& newName, bool isNew,
                      const std::function<bool(bool force)>& save,
                      const std::function<void(const char* name)>& remove)
{
    const bool renamed = newName != oldName;
    if (!save(renamed))
        return false;
    if (!isNew && renamed)
        remove(oldName.GetString());
    return true;
}
