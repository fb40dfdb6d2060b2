// What synchronizing does with one compared item: how its sides differ
// (compare flags), the action its synchronize type chooses, and the texts
// of its states while the action is queued, runs and ends.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"

class ComparisonItem;

// Compare flags.
const uint32_t kCompareInvalid = 0;
const uint32_t kCompareNeither = 1;
const uint32_t kCompareEqual = 2;
const uint32_t kCompareSourceOnly = 4;
const uint32_t kCompareTargetOnly = 8;
const uint32_t kCompareSourceNewer = 0x10;
const uint32_t kCompareTargetNewer = 0x20;
const uint32_t kCompareSourceSmaller = 0x40;
const uint32_t kCompareTargetSmaller = 0x80;

// Actions.
const uint32_t kActionInvalid = 0;
const uint32_t kActionConflict = 1;
const uint32_t kActionEqual = 2;
const uint32_t kActionCopyToTarget = 3;
const uint32_t kActionCopyToSource = 4;
const uint32_t kActionDeleteSource = 5;
const uint32_t kActionDeleteTarget = 6;
const uint32_t kActionNeither = 13;

// Item states.
enum ItemState : int32_t {
    kStateCompared = 0,
    kStateCancelled = 1,
    kStateTransferFailed = 2,
    kStateDeleteFailed = 3,
    kStateQueuedToTarget = 4,
    kStateQueuedToSource = 5,
    kStateQueuedDelete = 6,
    kStateDoneToTarget = 7,
    kStateDoneToSource = 8,
    kStateDeleted = 9,
};

uint32_t GetCompareFlags(const ComparisonItem* item);
void GetCompareFlagsText(uint32_t flags, VString& text);

// mask 63 drops the size bits; forcedAction 3 or 4, or -1. overwriteKind:
// 1 overwrites a file, 2 overwrites a newer one.
uint32_t GetSynchronizeAction(const ComparisonItem* item, uint32_t mask, int32_t forcedAction, bool& enabled,
                              int& overwriteKind);
bool CanSynchronizeItem(const ComparisonItem* item, uint32_t flags);

// 0 unknown, 1 folder, 2 file, 3 a root that is a file.
int GetItemKind(const ComparisonItem* item);
// 3 or 4 by which side is remote; -1 for none or both.
int32_t GetUploadAction(const ComparisonItem* item);
// 0 upload, 1 download, 2 neither side local or both; -1 without a sense.
int32_t GetTransferSense(const ComparisonItem* item, int32_t state, int32_t action);

void GetStateText(const ComparisonItem* item, int32_t state, VString& status, VString* detail);
bool GetItemStateText(const ComparisonItem* item, VString& status, VString* detail);
bool GetLastActionText(const ComparisonItem* item, VString& text);

bool GetItemName(const ComparisonItem* item, VString& text);
int CompareItemNames(const ComparisonItem* a, const ComparisonItem* b);
bool GetItemPath(const ComparisonItem* item, VString& text);
bool GetItemFullPaths(const ComparisonItem* item, VString& sourcePath, VString& targetPath);
int CompareItemPaths(const ComparisonItem* a, const ComparisonItem* b);
