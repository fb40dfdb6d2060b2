// One named button bar of the terminal client as a configuration value: a
// string list under "ButtonBarV4", one comma-separated record per button,
// each line paired with the parsed record at the same index.
#pragma once

#include <cstdint>

#include "config/profile_values.h"
#include "foundation/base/unknown.h"
#include "foundation/containers/varray.h"
#include "foundation/text/vstring.h"

const char kButtonBarKey[] = "ButtonBarV4";
const int kButtonColourCount = 11;

class ProfileUserButtonMap : public VUnknown<IUnknown>, public VProfile2<VStringArray, VProfileMultiSz> {
public:
    struct Item {
        int32_t colour = 1;           // 0 to 10
        int32_t function = 0;         // a key-map function code
        VString text0;                // text 1 without its CR LF pairs
        VString text1;                // what is sent, the script or the program
        VString text2;                // the label
        VString text3;                // kept as read
        VString text4;                // a script's arguments
        int32_t tooltipDisabled = 0;
    };

    // Loads the bar at once (an empty one when it is not stored).
    ProfileUserButtonMap(VProfileKey* key, const char* name);

    // Lines that give no function ("NONE", too few fields) are dropped.
    bool Load(VProfileKey* key, const char* name);
    // The file client never stores button bars.
    void Save(VProfileKey* key, bool force) override;
    bool IsModified() override { return IsChanged(); }

    int GetButtonCount() const { return int(m_buttons.GetCount()); }
    // Raises VArray<Item>::OutOfRange for an index not below the count.
    const Item& GetButton(int index) const { return m_buttons.GetAt(unsigned(index)); }
    // An index at or past the count appends.
    bool SetButton(int index, const Item& record);
    // Nothing for an index past the end.
    void RemoveButton(int index);

private:
    VArray<Item> m_buttons;
};

// Seven fields, each escaped and followed by ",".
VString FormatButtonLine(const ProfileUserButtonMap::Item& record);
// False, the record untouched, for fewer than four fields.
bool ParseButtonLine(const VString& line, ProfileUserButtonMap::Item& record);
