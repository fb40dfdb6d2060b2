/*
 * Turns key codes into display text by cutting the three-character prefix off the table name.
 */
#include "options/helpers/key_display_name.h"

#include <cstring>

#include "config/keys/key_names.h"

VString GetKeyDisplayName(uint32_t key)
{
    VString name = KeyNameFromCode(key);
    const char* text = name.GetString();
    // Names this short have no prefix to cut.
    if (strncmp(text, "0x", 2) == 0 || strlen(text) < 3)
        return name;
    return VString(text + 3);
}

VString GetKeyCombinationText(uint32_t key)
{
    return GetKeyModifierText(key) + GetKeyDisplayName(StripKeyModifiers(key));
}
