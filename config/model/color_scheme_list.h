// The colour schemes of the terminal: one named 68-byte record each, kept
// as the binary values of the key "Color Schemes" directly below the
// store's root (beside "Global", not inside it).
//
//   ProfileColorSchemeList schemes;
//   schemes.Load(root);                       // nine defaults when empty
//   ColorScheme scheme = schemes.Find("traditional").GetValue();
//   schemes.Save(root, false);                // writes what changed
#pragma once

#include <cstdint>
#include <vector>

#include "config/color_scheme.h"
#include "config/profile_values.h"

class VProfileKey;

typedef VProfile2<ColorScheme, VProfileBinary> ProfileColorScheme;

extern const char kColorSchemesKey[];
extern const char kMonochromeScheme[];
extern const char kSystemScheme[];

// Black on white, flags 0, 1, 1, 1: a new scheme, and one whose stored
// value cannot be read.
ColorScheme NewColorScheme();
// Every attribute in the one pair of colours.
ColorScheme SolidColorScheme(uint32_t foreground, uint32_t background);

// The desktop's text and base colours, as the windowing side reports them.
typedef bool (*SystemTextColorsCallback)(uint32_t& text, uint32_t& base);
// Null removes it.
void SetSystemTextColorsCallback(SystemTextColorsCallback callback);
// Black on white without a callback, or when it has no answer.
void GetSystemTextColors(uint32_t& text, uint32_t& base);

class ProfileColorSchemeList {
public:
    int Count() const { return int(m_schemes.size()); }
    // A copy; std::out_of_range past the end.
    ProfileColorScheme At(int index) const;
    // A copy of the scheme of the name in any letter case, else of
    // "Monochrome" (a new record of that name when even that is gone).
    ProfileColorScheme Find(const char* name) const;
    bool Contains(const char* name) const;
    void Assign(const ProfileColorSchemeList& other);
    void RemoveAt(int index);
    void Replace(int index, const ProfileColorScheme& value);
    void Append(const ProfileColorScheme& value);

    // Reads "Color Schemes" under the root (null: the defaults).
    void Load(VProfileKey* root);
    // Into "Color Schemes" under the root (null: the default store's):
    // values no scheme names go, then every changed scheme (all when
    // forced) is written. False when the key cannot be written.
    bool Save(VProfileKey* root, bool force);

private:
    int IndexOf(const char* name) const;
    void AddDefaults();

    std::vector<ProfileColorScheme> m_schemes;
};
