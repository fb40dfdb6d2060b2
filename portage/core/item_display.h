// The texts and the icon number of one entry of a remote file list, as the
// remote document's rows and the remote file dialog show them.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"

class FileAttributes;
class IIconNumbers;
class Session;

struct ItemDisplay {
    static const uint32_t kTexts = 1;
    static const uint32_t kIcon = 2;

    uint32_t flags = 0;   // what is wanted; what is not is left as it was
    // A number of the icon manager's list (the views fetch the icon when
    // they paint); -1 when there is none.
    int32_t icon = -1;
    VString name;
    VString size;
    VString type;
    VString modified;
    VString attributes;
};

// Volumes by their kind, the placeholder, links, folders and files; file
// types and number styles from the application's options. The session
// gives names, times and attribute texts as its remote system writes them.
void FillItemDisplay(Session* session, const FileAttributes* entry, IIconNumbers* icons, ItemDisplay& display);
