// How a document tells its views what changed: a numbered hint and a small
// payload built on the sender's stack. A view copies what it needs and never
// keeps the pointer.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/log_text.h"
#include "engine/records/file_attributes.h"
#include "foundation/text/vstring.h"

class TemplateFrame;

enum ViewHint : int {
    kHintRootItemAdded = 1,
    kHintBusyChanged = 2,
    kHintFolderSelected = 3,
    kHintFolderRefreshed = 4,
    kHintItemRemoved = 5,
    kHintItemsChanged = 6,
    kHintRedrawAll = 7,
    kHintStatusText = 8,
    kHintListingStep = 9,
    kHintLogLines = 10,
    kHintLogBufferSize = 11,
};

// The action of a listing-step hint.
enum ListingStep : int {
    kListingBegin = 0,        // the views drop what they show for the folder
    kListingBeginKnown = 1,   // the same, for contents already known
    kListingUpdatesOff = 2,
    kListingAddItems = 3,
    kListingUpdatesOn = 4,
    kListingEnd = 5,
    kListingChangeFailed = 6,   // only as a finish kind: shown again, then 5
};

struct ViewUpdateData {
    virtual ~ViewUpdateData() = default;

    int32_t action = -1;
    TemplateFrame* view = nullptr;             // views ignore 3, 4, 5, 6 and 9 of another frame
    FileAttributes* item = nullptr;            // not owned
    FileAttributes* selectItem = nullptr;      // not owned
    std::vector<FileAttributes*> items;        // the items are not owned
    VString text;
    int32_t logCount = 0;
    const LogTextItem* logData = nullptr;
    int32_t logKind = 1;
};
