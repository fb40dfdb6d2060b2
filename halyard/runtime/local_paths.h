// Joining and relativising local paths, and the folder that relative script
// paths on the command line are taken from.
#pragma once

#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

namespace Halyard {

// The second alone when the first is empty or the second is absolute.
VUnicodeString JoinPath(const VUnicodeString& first, const VUnicodeString& second);

// Recorded once by the terminal application at start-up.
void SetScriptBaseFolder(const VUnicodeString& folder);
// Resolves one leading ".", "./", ".." or "../" (or the same with '\')
// against the base folder; any other path comes back unchanged.
VUnicodeString ResolveScriptPath(const VUnicodeString& path);

// The part of `path` below `base`, components joined by '/'; false when
// `path` does not lie under `base` (or is empty).
bool GetRelativePath(VString& result, const VString& base, const VString& path, bool caseSensitive);
bool GetRelativePath(VUnicodeString& result, const VUnicodeString& base, const VUnicodeString& path,
                     bool caseSensitive);

}  // namespace Halyard
