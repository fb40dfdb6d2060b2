/*
 * Translates a key press from the toolkit-side modifier mask into the key-map bits by a small
 * table. A mask of 3, for example, adds kKeyCtrl and kKeyShift; mask bits without a table row are
 * dropped.
 */
#include "options/keymaps/key_press.h"

#include "config/keys/key_names.h"
#include "widgets/keys/key_info.h"

namespace {

// IKeyInfo's modifier mask bits.
const uint32_t kInfoCtrl = 1, kInfoShift = 2, kInfoAlt = 4, kInfoMeta = 16;

}  // namespace

uint32_t KeymapKeyFromKeyInfo(const IKeyInfo& key)
{
    static const uint32_t kBits[][2] = {
        {kInfoCtrl, kKeyCtrl}, {kInfoShift, kKeyShift}, {kInfoAlt, kKeyAlt}, {kInfoMeta, kKeyMeta},
    };
    uint32_t code = key.GetVirtualKey();
    const uint32_t mask = key.GetModifierMask();
    for (const auto& bit : kBits)
        if (mask & bit[0])
            code |= bit[1];
    if (key.IsExtendedKey())
        code |= kKeyExtended;
    return code;
}
