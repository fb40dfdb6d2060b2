// A session's own key map as a configuration value: stored as key-map file
// lines (a string list, "Keymap v3"); the binary forms of older versions
// ("Keymap v2", "Keymap") are read, never written.
#pragma once

#include <cstdint>
#include <memory>

#include "config/keys/keymap.h"
#include "config/profile_values.h"

const uint32_t kLegacyKeymapBufferSize = 32000;
const char kSessionKeymapValue[] = "Keymap v3";

class ProfileKeymap : public VProfile2<VStringArray, VProfileMultiSz>, public Keymap {
public:
    ProfileKeymap();
    // The value part, the entries and a deep copy of the saved copy.
    ProfileKeymap(const ProfileKeymap& other);
    ProfileKeymap& operator=(const ProfileKeymap&) = delete;
    ~ProfileKeymap() override;

    // Writes the lines of the map when forced or changed since the saved
    // copy; then the saved copy follows.
    void Save(VProfileKey* key, bool force) override;
    // True without a saved copy or when the map differs from it.
    bool IsModified() override;
    // The lines, or the map since the saved copy: edits reach the map only.
    bool IsChanged() override;
    void Commit() override;
    void Revert() override;
    void CopyFrom(const VProfileData& other) override;
    bool LoadFromText(const VString& text, IProfileTextParser* parser, VReportMessageParams& errors) override;
    bool ToVariant(IProfileVariant* variant, VReportMessageParams& errors) override;
    bool FromVariant(IProfileVariant* variant, VReportMessageParams& errors) override;

    // A name holding " v3" reads lines; any other the binary value of that
    // name, then of the name cut before " v2".
    bool LoadByName(VProfileKey* key, const char* name);
    bool LoadLines(VProfileKey* key, const char* name);
    // Bounds-checked: a value that ends early keeps the entries read and
    // counts as modified; under 4 bytes is refused.
    bool LoadLegacyBinary(VProfileKey* key, const char* name, const unsigned char* data, uint32_t size);
    // "Keymap v3", else the older binary values, kept under the v3 name.
    void LoadSessionValue(VProfileKey* key);

    // This value never reads or writes a key-map file.
    bool Load(const char*, VReportMessageParams&) override { return true; }
    bool Save(const char*) override { return true; }
    using VProfile2<VStringArray, VProfileMultiSz>::Load;

private:
    // The lines of every entry but "NONE", in file order.
    void RebuildLines(VStringArray& target) const;
    void RebuildKeymap();
    void TakeSavedCopy();

    std::unique_ptr<ProfileKeymap> m_savedCopy;
};
