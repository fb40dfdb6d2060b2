// The button bars of the session database.
#include "config/keys/button_map.h"
#include "config/model/session_database.h"
#include "config/profile_key_iterator.h"

namespace {

const char kDefaultButtonBar[] = "Default";

}  // namespace

// The default bar is listed even when it was never stored. It then comes first; once stored, it
// keeps its place among the stored names and isn't added twice.
VStringArray SessionDatabase::ListButtonBars()
{
    VStringArray names;
    VStringArray stored;
    if (m_root.SubKeyExists(kButtonBarKey)) {
        VProfileKey bars(m_root, kButtonBarKey, 0);
        stored = ListKeyNames(bars, true);
    }
    if (stored.Find(kDefaultButtonBar) < 0)
        names.Add(kDefaultButtonBar);
    for (const VString& name : stored)
        names.Add(name);
    return names;
}

// Sets the pointer to a new object the caller must delete. Whatever it held before is overwritten,
// not freed.
void SessionDatabase::LoadButtonBar(const char* name, ProfileUserButtonMap*& bar)
{
    if (!m_root.SubKeyExists(kButtonBarKey)) {
        bar = new ProfileUserButtonMap(nullptr, name);
        return;
    }
    VProfileKey bars(m_root, kButtonBarKey, 0);
    bar = new ProfileUserButtonMap(&bars, name);
}

bool SessionDatabase::SaveButtonBar(ProfileUserButtonMap& bar)
{
    VProfileKey bars(m_root, kButtonBarKey, kProfileKeyCreate);
    // Forced, so the bar is written even when it counts as unmodified.
    bar.Save(&bars, true);
    return true;
}

bool SessionDatabase::DeleteButtonBar(const char* name)
{
    if (!m_root.SubKeyExists(kButtonBarKey))
        return false;
    VProfileKey bars(m_root, kButtonBarKey, 0);
    VStringArray lines;
    // The query guards the delete: a name that can't be read as a string list is left alone and
    // gives false.
    return bars.QueryMultiString(name, lines) && bars.DeleteValue(name);
}
