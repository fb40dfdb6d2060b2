// Structural comparison of two configuration folders before a merge.
#pragma once

#include "foundation/text/vstring.h"

// True when both folders list the same sub-folders and ".ini" files, pair by
// pair in listing order ("__FolderData__.ini" and other files aside); extra
// entries at the end of either listing are not looked at.
bool CompareFolderTrees(const VString& a, const VString& b);
