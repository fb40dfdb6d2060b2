/*
 * Turns the difference between the two sides of a compared item into an action, and into the words
 * shown for it. GetCompareFlags reduces the sides to flags; GetSynchronizeAction masks them, lets
 * a forced direction win or asks one of two choosers, and then withdraws the enabled mark if
 * HasEndpoints finds a side missing. For a compared item the state text runs that decision anew,
 * while the queued and done copy states need only the state and which side has a session. Nothing
 * is stored between calls, and the public functions that take an item accept null.
 */
#include "engine/synchronize/synchronize_decisions.h"

#include <strings.h>

#include <vector>

#include "engine/synchronize/comparison_cache.h"

namespace {

// A chooser's answer. The action is filled in even when enabled is false, so a caller can still
// tell what would be done; overwrite becomes the caller's overwriteKind.
struct Choice {
    uint32_t action;
    bool enabled;
    int overwrite;
};

// The table of actions for types 0 to 2; type 3 looks at the snapshot.
Choice ChooseOneOrUnion(uint32_t flags, uint32_t type, bool mo)
{
    // The cases match whole values, so size bits must be masked off first: 0x50 (source newer and
    // smaller) would fall to the default and be invalid. Type 0 makes the target follow the
    // source, type 1 the reverse, and type 2 copies whichever way is needed and deletes nothing.
    // Steps that delete, or put an older file over a newer one, are enabled only by mo.
    switch (flags) {
    case kCompareEqual:
        return {kActionEqual, false, 0};
    case kCompareSourceOnly:
        return type == 1 ? Choice{kActionDeleteSource, mo, 0} : Choice{kActionCopyToTarget, true, 0};
    case kCompareTargetOnly:
        return type == 0 ? Choice{kActionDeleteTarget, mo, 0} : Choice{kActionCopyToSource, true, 0};
    case kCompareSourceNewer:
        return type == 1 ? Choice{kActionCopyToSource, mo, 2} : Choice{kActionCopyToTarget, true, 1};
    case kCompareTargetNewer:
        return type == 0 ? Choice{kActionCopyToTarget, mo, 2} : Choice{kActionCopyToSource, true, 1};
    case kCompareNeither:
        return {kActionNeither, false, 0};
    default:
        return {kActionInvalid, false, 0};
    }
}

Choice ChooseAgainstSnapshot(const ComparisonItem* item, uint32_t flags)
{
    bool snapshot = item->GetSnapshotAttributes() != nullptr;
    switch (flags) {
    case kCompareEqual: {
        // Sides that agree still conflict when a file differs from its snapshot; the source is
        // asked for both, as they compare equal. Folders, and items whose kind IsFolder can't
        // tell, stay equal.
        bool folder = false;
        bool isFile = item->IsFolder(folder) && !folder;
        if (isFile && snapshot && item->HasChangedSinceSnapshot(kSideSource))
            return {kActionConflict, false, 0};
        return {kActionEqual, false, 0};
    }
    case kCompareSourceOnly:
        // An entry on one side only is ambiguous without the snapshot. Not recorded, it is new
        // here and is copied; recorded and unchanged, it was removed on the other side, so it is
        // deleted here too; recorded but changed since, a delete would lose the change, so it is a
        // conflict.
        if (!snapshot)
            return {kActionCopyToTarget, true, 0};
        if (item->HasChangedSinceSnapshot(kSideSource))
            return {kActionConflict, false, 0};
        return {kActionDeleteSource, true, 0};
    case kCompareTargetOnly:
        if (!snapshot)
            return {kActionCopyToSource, true, 0};
        if (item->HasChangedSinceSnapshot(kSideTarget))
            return {kActionConflict, false, 0};
        return {kActionDeleteTarget, true, 0};
    case kCompareSourceNewer:
        // The side about to be overwritten is the one checked: the newer source may replace the
        // target only if the target is still as recorded. With no snapshot that can't be shown, so
        // it is a conflict.
        if (!snapshot || item->HasChangedSinceSnapshot(kSideTarget))
            return {kActionConflict, false, 0};
        return {kActionCopyToTarget, true, 1};
    case kCompareTargetNewer:
        if (!snapshot || item->HasChangedSinceSnapshot(kSideSource))
            return {kActionConflict, false, 0};
        return {kActionCopyToSource, true, 1};
    case kCompareNeither:
        return {kActionNeither, false, 0};
    default:
        return {kActionInvalid, false, 0};
    }
}

// Both endpoints of an action exist: the item's own side and its folder's
// other side.
bool HasEndpoints(const ComparisonItem* item, uint32_t action)
{
    if (!item->GetComparison())
        return false;
    bool folder = false;
    // A root folder is never acted on itself, only the items below it.
    if (item->IsRoot() && item->IsFolder(folder) && folder)
        return false;
    // A delete needs the folder on the other side as much as a copy does. With type 0, a
    // target-only file inside a folder the source lacks gets kActionDeleteTarget, but its parent
    // has no source attributes, so it is not enabled. A root file has no parent to ask and must
    // exist on both sides itself.
    const ComparisonItem* reference = item->IsRoot() ? item : item->GetParent();
    if (action == kActionCopyToTarget || action == kActionDeleteSource)
        return item->GetSourceAttributes() && reference->GetTargetAttributes();
    // Reached for kActionCopyToSource and kActionDeleteTarget only, because the caller asks just
    // for enabled choices.
    return item->GetTargetAttributes() && reference->GetSourceAttributes();
}

const char* SenseText(int32_t sense, const char* upload, const char* download, const char* transfer)
{
    // Both 2 and -1 fall through to the neutral transfer wording.
    return sense == 0 ? upload : (sense == 1 ? download : transfer);
}

std::vector<const ComparisonItem*> Chain(const ComparisonItem* item)
{
    std::vector<const ComparisonItem*> chain;
    // The root is left out and the result runs from the top folder down to the item, so a root or
    // a null item gives an empty chain.
    for (; item && !item->IsRoot(); item = item->GetParent())
        chain.insert(chain.begin(), item);
    return chain;
}

}  // namespace

uint32_t GetCompareFlags(const ComparisonItem* item)
{
    if (!item || !item->GetComparison())
        return kCompareInvalid;
    bool source = item->GetSourceAttributes() != nullptr;
    bool target = item->GetTargetAttributes() != nullptr;
    // Presence is settled first, so CompareSides runs only when both sides have attributes.
    if (!source && !target)
        return kCompareNeither;
    if (!target)
        return kCompareSourceOnly;
    if (!source)
        return kCompareTargetOnly;
    return item->CompareSides(kSideSource, kSideTarget);
}

void GetCompareFlagsText(uint32_t flags, VString& text)
{
    text.Empty();
    if (flags == kCompareNeither || flags == kCompareEqual)
        return;
    if (flags == kCompareInvalid) {
        text = "Invalid";
        return;
    }
    if (flags == kCompareTargetOnly) {
        text = "Target only";
        return;
    }
    if (flags == kCompareSourceOnly) {
        text = "Source only";
        return;
    }
    // Time and size are told apart here, so unlike the choosers this needs the size bits unmasked:
    // 0x90 gives "Source is more recent, Target is smaller".
    text = (flags & kCompareSourceNewer)   ? "Source is more recent"
           : (flags & kCompareTargetNewer) ? "Target is more recent"
                                           : "Identical times";
    text += VString(", ");
    text += VString((flags & kCompareSourceSmaller)   ? "Source is smaller"
                    : (flags & kCompareTargetSmaller) ? "Target is smaller"
                                                      : "Identical sizes");
}

uint32_t GetSynchronizeAction(const ComparisonItem* item, uint32_t mask, int32_t forcedAction, bool& enabled,
                              int& overwriteKind)
{
    // Both outputs are set before the first return, so they are defined for an invalid item too.
    enabled = false;
    overwriteKind = 0;
    if (!item || !item->GetComparison())
        return kActionInvalid;
    uint32_t flags = GetCompareFlags(item) & mask;
    Choice choice;
    if (forcedAction == int32_t(kActionCopyToTarget)) {
        // A forced copy skips type and snapshot and is refused only if the side to copy from is
        // missing. overwriteKind stays 0 here, even if a newer file would be replaced.
        choice = {kActionCopyToTarget, flags != kCompareTargetOnly, 0};
    } else if (forcedAction == int32_t(kActionCopyToSource)) {
        choice = {kActionCopyToSource, flags != kCompareSourceOnly, 0};
    } else {
        const Comparison* comparison = item->GetComparison();
        uint32_t type = comparison->GetType();
        choice = type == 3 ? ChooseAgainstSnapshot(item, flags)
                           : ChooseOneOrUnion(flags, type, comparison->GetMasterOverwrites());
        // Kept even when the choice is disabled: type 0 with a newer target and master overwrites
        // off returns kActionCopyToTarget, enabled false, kind 2.
        overwriteKind = choice.overwrite;
    }
    enabled = choice.enabled && HasEndpoints(item, choice.action);
    return choice.action;
}

bool CanSynchronizeItem(const ComparisonItem* item, uint32_t flags)
{
    if (!item || !item->GetComparison())
        return true;
    const Comparison* comparison = item->GetComparison();
    // Drops the size bits, so 0xA0 is treated as 0x20, target newer. The two tests below must stay
    // in step with the mo cases of ChooseOneOrUnion; types 2 and 3 always pass.
    uint32_t low = flags & 0x3F;
    if (comparison->GetType() == 0 && (low == kCompareTargetOnly || low == kCompareTargetNewer))
        return comparison->GetMasterOverwrites();
    if (comparison->GetType() == 1 && (low == kCompareSourceOnly || low == kCompareSourceNewer))
        return comparison->GetMasterOverwrites();
    return true;
}

int GetItemKind(const ComparisonItem* item)
{
    bool folder = false;
    if (!item || !item->GetComparison() || !item->IsFolder(folder))
        return 0;
    if (folder)
        return 1;
    return item->IsRoot() ? 3 : 2;
}

int32_t GetUploadAction(const ComparisonItem* item)
{
    if (!item || !item->GetComparison())
        return -1;
    bool source = item->GetComparison()->GetSourceSessionId() != 0;
    bool target = item->GetComparison()->GetTargetSessionId() != 0;
    // Exactly one side may have a session for upload to mean anything. Copying towards that side
    // is the upload: a remote source gives 4, a remote target 3.
    if (source == target)
        return -1;
    return source ? 4 : 3;
}

int32_t GetTransferSense(const ComparisonItem* item, int32_t state, int32_t action)
{
    // With no action given, the direction comes from a queued or done copy state; other states
    // have none. For a remote target the upload action is 3, so kStateDoneToSource becomes action
    // 4 and returns 1, a download.
    if (action == -1) {
        if (state == kStateQueuedToTarget || state == kStateDoneToTarget)
            action = 3;
        else if (state == kStateQueuedToSource || state == kStateDoneToSource)
            action = 4;
        else
            return -1;
    }
    int32_t upload = GetUploadAction(item);
    if (upload == -1)
        return 2;
    return action == upload ? 0 : 1;
}

void GetStateText(const ComparisonItem* item, int32_t state, VString& status, VString* detail)
{
    status.Empty();
    switch (state) {
    case kStateCompared: {
        bool enabled = false;
        int overwrite = 0;
        // Mask 63 is required, since the choosers match exact flag values. The status does not
        // depend on enabled, which shows only in detail; equal and neither leave the status empty.
        uint32_t action = GetSynchronizeAction(item, 63, -1, enabled, overwrite);
        if (detail)
            *detail = enabled ? "Synchronize=yes" : "Synchronize=no";
        if (action == kActionInvalid)
            status = "Invalid";
        else if (action == kActionConflict)
            status = "Conflicted";
        else if (action == kActionCopyToTarget || action == kActionCopyToSource)
            status = overwrite == 2 ? "Ready for overwrite"
                                    : SenseText(GetTransferSense(item, 0, int32_t(action)), "Ready for upload",
                                                "Ready for download", "Ready for transfer");
        else if (action == kActionDeleteSource || action == kActionDeleteTarget)
            status = "Ready for delete";
        return;
    }
    // From here on detail is left untouched, so it keeps whatever the caller had in it.
    case kStateCancelled:
        status = "Transfer canceled";
        return;
    case kStateTransferFailed:
        status = "Transfer failed";
        return;
    case kStateDeleteFailed:
        status = "Delete failed";
        return;
    case kStateQueuedToTarget:
    case kStateQueuedToSource:
        status = SenseText(GetTransferSense(item, state, -1), "Queued for upload", "Queued for download",
                           "Queued for transfer");
        return;
    case kStateQueuedDelete:
        status = "Queued for delete";
        return;
    case kStateDoneToTarget:
    case kStateDoneToSource:
        status = SenseText(GetTransferSense(item, state, -1), "Uploaded", "Downloaded", "Transferred");
        return;
    case kStateDeleted:
        status = "Deleted";
        return;
    default:
        return;
    }
}

bool GetItemStateText(const ComparisonItem* item, VString& status, VString* detail)
{
    if (!item)
        return false;
    GetStateText(item, item->state, status, detail);
    return true;
}

bool GetLastActionText(const ComparisonItem* item, VString& text)
{
    text.Empty();
    if (!item)
        return false;
    int32_t last = item->lastAction;
    // lastAction holds an ItemState, not an action. Queued states have not ended yet and give an
    // empty text with success; the range test relies on the three queued values staying adjacent,
    // 4 to 6.
    if (last == -1 || (last >= kStateQueuedToTarget && last <= kStateQueuedDelete))
        return true;
    GetStateText(item, last, text, nullptr);
    return true;
}

bool GetItemName(const ComparisonItem* item, VString& text)
{
    if (item && item->GetName(text))
        return true;
    text = "<unknown>";
    return false;
}

int CompareItemNames(const ComparisonItem* a, const ComparisonItem* b)
{
    // A null or unnamed item compares as an empty name and sorts first. Names that differ only in
    // case return 0, so 0 does not mean identical.
    VString x, y;
    if (a)
        a->GetName(x);
    if (b)
        b->GetName(y);
    return strcasecmp(x.GetString(), y.GetString());
}

bool GetItemPath(const ComparisonItem* item, VString& text)
{
    VString root, path;
    if (!item || !item->GetPath(root, path)) {
        text = "<unknown>";
        return false;
    }
    // Paths under the root are shown relative to it: root "/a/b" and path "/a/b/c" give "./c", and
    // the root itself gives ".". A path shorter than the root also becomes "." when the root
    // begins with it, as "/a/b" does for "/a/b/".
    bool begins = path.GetLength() >= root.GetLength() && path.Left(int(root.GetLength())) == root;
    if (path.GetLength() < root.GetLength())
        text = root.Left(int(path.GetLength())) == path ? VString(".") : path;
    else if (begins)
        text = VString(".") + path.Mid(int(root.GetLength()));
    else
        text = path;
    return true;
}

bool GetItemFullPaths(const ComparisonItem* item, VString& sourcePath, VString& targetPath)
{
    if (!item || !item->GetComparison()) {
        sourcePath = targetPath = "<unknown>";
        return false;
    }
    bool source = item->GetSourcePath(sourcePath);
    // A side without a path is emptied, and one side is enough for success; only an invalid item
    // gives "<unknown>" for both.
    if (!source)
        sourcePath.Empty();
    bool target = item->GetTargetPath(targetPath);
    if (!target)
        targetPath.Empty();
    return source || target;
}

int CompareItemPaths(const ComparisonItem* a, const ComparisonItem* b)
{
    // Null sorts before any item, and two nulls are equal.
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    // Comparing name by name keeps a folder's contents right behind it. As whole strings "a-b"
    // would come between "a" and "a/b", because '-' sorts before '/'; here "a/b" stays ahead of
    // "a-b".
    std::vector<const ComparisonItem*> x = Chain(a), y = Chain(b);
    for (size_t i = 0; i < x.size() && i < y.size(); ++i)
        if (int c = CompareItemNames(x[i], y[i]))
            return c;
    // All shared levels match, so the shorter chain, the enclosing folder, comes first.
    return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}
