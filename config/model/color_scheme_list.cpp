/*
 * Keeps the named colour schemes in a vector, in stored order, and moves them between the profile
 * store and memory. Load replaces the whole list and makes sure a usable one results: the defaults
 * when nothing is stored, otherwise at least the monochrome scheme that Find falls back on.
 * Schemes added this way are marked modified so that a later Save writes them. Save also deletes
 * stored schemes the list no longer holds, so it must run on a fully loaded list. Names are
 * matched without regard to case, and At and Find return copies, so edits take effect only through
 * Replace or Append.
 */
#include "config/model/color_scheme_list.h"

#include <memory>
#include <stdexcept>

#include "config/profile_key.h"
#include "config/profile_key_iterator.h"
#include "config/profile_store.h"

const char kColorSchemesKey[] = "Color Schemes";
const char kMonochromeScheme[] = "Monochrome";
const char kSystemScheme[] = "System";

namespace {

// Shared by every list in the process and not locked; while null, the system scheme is black on
// white.
SystemTextColorsCallback g_systemColors = nullptr;

const uint32_t kBlack = 0x000000;
const uint32_t kWhite = 0xFFFFFF;

ProfileColorScheme Named(const char* name, const ColorScheme& scheme)
{
    ProfileColorScheme value(scheme);
    value.SetName(name);
    return value;
}

ColorScheme SystemColorScheme()
{
    uint32_t text, base;
    GetSystemTextColors(text, base);
    return SolidColorScheme(text, base);
}

// Called before the vector is touched, so a bad index throws and leaves the list unchanged.
void CheckIndex(int index, int count)
{
    if (index < 0 || index >= count)
        throw std::out_of_range("colour scheme index out of range");
}

}  // namespace

ColorScheme NewColorScheme() { return SolidColorScheme(kBlack, kWhite); }

// Gives all eight slots the same pair of colours, so a scheme with highlights starts from this and
// overwrites single slots.
ColorScheme SolidColorScheme(uint32_t foreground, uint32_t background)
{
    ColorScheme scheme;
    scheme.advanced = 0;
    scheme.overstrikeBold = scheme.showUnderline = scheme.blink = 1;
    for (int i = 0; i < 8; i++) {
        scheme.foreground[i] = foreground;
        scheme.background[i] = background;
    }
    return scheme;
}

void SetSystemTextColorsCallback(SystemTextColorsCallback callback) { g_systemColors = callback; }

void GetSystemTextColors(uint32_t& text, uint32_t& base)
{
    // A callback that returns false has both colours replaced, even if it had set one of them.
    if (!g_systemColors || !g_systemColors(text, base)) {
        text = kBlack;
        base = kWhite;
    }
}

// The first match wins if the list holds duplicates, and a null name is looked up as the empty
// one.
int ProfileColorSchemeList::IndexOf(const char* name) const
{
    for (size_t i = 0; i < m_schemes.size(); i++)
        if (m_schemes[i].GetName().CompareNoCase(name ? name : "") == 0)
            return int(i);
    return -1;
}

ProfileColorScheme ProfileColorSchemeList::At(int index) const
{
    CheckIndex(index, Count());
    return m_schemes[size_t(index)];
}

// Always yields a scheme: the one named, else the list's monochrome one, else a newly built black
// on white. Callers that must tell a missing name apart ask Contains first.
ProfileColorScheme ProfileColorSchemeList::Find(const char* name) const
{
    int found = IndexOf(name);
    if (found < 0)
        found = IndexOf(kMonochromeScheme);
    return found >= 0 ? m_schemes[size_t(found)] : Named(kMonochromeScheme, NewColorScheme());
}

bool ProfileColorSchemeList::Contains(const char* name) const { return IndexOf(name) >= 0; }

void ProfileColorSchemeList::Assign(const ProfileColorSchemeList& other)
{
    if (&other != this)
        m_schemes = other.m_schemes;
}

void ProfileColorSchemeList::RemoveAt(int index)
{
    CheckIndex(index, Count());
    m_schemes.erase(m_schemes.begin() + index);
}

void ProfileColorSchemeList::Replace(int index, const ProfileColorScheme& value)
{
    CheckIndex(index, Count());
    m_schemes[size_t(index)] = value;
}

// Does not look for an existing scheme of the same name; a duplicate would be hidden from Find by
// the earlier one.
void ProfileColorSchemeList::Append(const ProfileColorScheme& value) { m_schemes.push_back(value); }

void ProfileColorSchemeList::AddDefaults()
{
    // Colours are 0x00BBGGRR, so 0xFFFF00 is cyan and the 0xFF0000 put into the odd foreground
    // slots is blue.
    ColorScheme blackCyan = SolidColorScheme(kBlack, 0xFFFF00);
    for (int bold : {1, 3, 5, 7})
        blackCyan.foreground[bold] = 0xFF0000;
    const struct {
        const char* name;
        ColorScheme scheme;
    } defaults[] = {
        {kMonochromeScheme, NewColorScheme()},
        {"Black / Floral White", SolidColorScheme(kBlack, 0xF0FBFF)},
        {"Yellow / Black", SolidColorScheme(0x00FFFF, kBlack)},
        {"Traditional", SolidColorScheme(0x00FF00, kBlack)},
        {kSystemScheme, SystemColorScheme()},
        {"Black / Cyan", blackCyan},
        {"Floral White / Dark Cyan", SolidColorScheme(0xF0FBFF, 0x808000)},
        {"White / Black", SolidColorScheme(kWhite, kBlack)},
        {"White / Blue", SolidColorScheme(kWhite, 0xFF0000)},
    };
    for (const auto& d : defaults) {
        // Appends without clearing or checking for duplicates, so it is meant for an empty list,
        // as in Load.
        m_schemes.push_back(Named(d.name, d.scheme));
        // Not yet stored: the next save writes them.
        m_schemes.back().SetModified(true);
    }
}

void ProfileColorSchemeList::Load(VProfileKey* root)
{
    // Cleared first, so a null root or a missing key ends in the defaults, not in the previous
    // list.
    m_schemes.clear();
    if (root && root->SubKeyExists(kColorSchemesKey)) {
        VProfileKey key(*root, kColorSchemesKey, 0);
        for (const VString& name : ListKeyNames(key, true)) {
            ProfileColorScheme value;
            value.SetName(name.GetString());
            LoadExactRecord(value, &key, NewColorScheme());
            if (name == kSystemScheme) {
                // The desktop's colours at every load; the stored ones are
                // never shown, and taking them is no change.
                bool modified = value.IsModified();
                // The flag is taken before the colours are replaced and put back after the commit,
                // so a record that already needed saving still does, while new desktop colours
                // alone cause no write.
                value.SetValue(SystemColorScheme());
                value.Commit();
                value.SetModified(modified);
            }
            m_schemes.push_back(value);
        }
    }
    // An empty result covers both a missing key and a key without values.
    if (m_schemes.empty()) {
        AddDefaults();
    } else if (!Contains(kMonochromeScheme)) {
        m_schemes.push_back(Named(kMonochromeScheme, NewColorScheme()));
        m_schemes.back().SetModified(true);
    }
}

bool ProfileColorSchemeList::Save(VProfileKey* root, bool force)
{
    // Declared outside the block so that a store opened here lives until the function returns;
    // root and key depend on it.
    std::unique_ptr<VProfileStore> store;
    if (!root) {
        store.reset(new VProfileStore(nullptr));
        root = store->GetRootKey();
        if (!root)
            return false;
    }
    VProfileKey key(*root, kColorSchemesKey, kProfileKeyCreate);
    if (!key.IsWritable())
        return false;
    // The names are collected before the loop starts, so deleting values doesn't disturb the walk.
    // This is what removes schemes dropped by RemoveAt or renamed through Replace. As Contains
    // ignores case, a stored name that differs from a listed one only in case is kept.
    for (const VString& name : ListKeyNames(key, true))
        if (!Contains(name.GetString()))
            key.DeleteValue(name.GetString());
    // Each scheme gets the force flag and decides for itself what to write; true is returned once
    // the key was writable, whatever the single saves did.
    for (ProfileColorScheme& scheme : m_schemes)
        scheme.Save(&key, force);
    return true;
}
