/*
 * Applies two text rules to paths without asking a disk or a parser: when two count as equal or
 * one begins the other, and when a split has achieved something.
 */
#include "engine/os/operating_system.h"

#include <strings.h>

#include <cstring>

bool OperatingSystemBase::CompareTexts(const char* a, const char* b, bool caseSensitive, bool* isPrefix)
{
    if (isPrefix)
        *isPrefix = false;
    a = a ? a : "";
    b = b ? b : "";
    size_t la = strlen(a), lb = strlen(b);
    auto compare = [caseSensitive](const char* x, const char* y, size_t n) {
        return caseSensitive ? strncmp(x, y, n) : strncasecmp(x, y, n);
    };
    if (la == lb)
        return compare(a, b, la) == 0;
    if (la < lb && isPrefix)
        *isPrefix = compare(a, b, la) == 0;
    return false;
}

bool OperatingSystemBase::SplitResult(const VString& path, const VString& folder, const VString& name)
{
    if (folder == path && name.IsEmpty())
        return false;
    // "abc" split into an empty folder and "abc" has separated nothing, so it fails.
    if (folder.IsEmpty())
        return name != path;
    return true;
}
