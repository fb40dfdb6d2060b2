// Path operations on narrow paths in the platform's encoding (and their wide
// twins where callers need them), joined with "/".
#pragma once

#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

class VFilePermissions;
class VReportMessageParams;

// "a/" + "/b", "a" + "b" and "a/" + "b" all give "a/b"; an empty folder
// gives "/" + name.
VString CombinePath(const VString& folder, const VString& name);
VUnicodeString CombinePath(const VUnicodeString& folder, const VUnicodeString& name);

// "/a/b//" gives parent "/a" and last component "b"; "/a" gives "/";
// "a" and "/" give an empty parent.
VString SplitParentFolder(const VString& path, VString& last);
VUnicodeString SplitParentFolder(const VUnicodeString& path, VUnicodeString& last);
VString GetParentFolder(const VString& path);
VUnicodeString GetParentFolder(const VUnicodeString& path);

// dirname/basename, except that "/" and paths ending in "/" have an empty name.
void SplitPathToFolderAndName(const VString& path, VString& folder, VString& name);

// Creates the folder and every missing parent; true when it exists as a
// folder afterwards (errno EEXIST when it was there already).
bool CreateDirectoryTree(const VUnicodeString& path, const VFilePermissions* permissions = nullptr);
bool CreateDirectoryTree(const VString& path, const VFilePermissions* permissions = nullptr);

// The canonical absolute path; on failure out is empty, errno kept and
// errors holds the errno as a report message.
bool GetFullPath(const VString& path, VString& out, VReportMessageParams& errors);

// `path` taken from `base` when it is relative, with empty, "." and ".."
// components folded as a shell's "cd" folds them; a path that ended in "/"
// (or in "." or "..") still ends in "/", since it names a folder.
VString MakeAbsolutePath(const VString& path, const VString& base);
// True for a path that means the same folder from any current folder: an
// absolute one, or one led by a macro or variable ("%...", "$...", "~").
bool IsAnchoredPath(const VString& path);

// rename, no retries.
bool RenameFile(const char* from, const char* to);

// The path itself when it exists, else its nearest existing ancestor; empty
// when there is none.
VString GetExistingFolder(const VString& path);
