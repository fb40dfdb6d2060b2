// Folder trees, a path split into its folder and file name, and small text
// helpers of the configuration library.
#pragma once

#include <cstdint>

#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

class VReportMessageParams;

// Copies files and sub-folders; with includeDotEntries false, names that
// begin with "." are skipped at the top level only. Existing target files
// are not overwritten (the copy fails there).
bool CopyDirectoryTree(const VUnicodeString& source, const VUnicodeString& target, bool includeDotEntries);
bool CopyDirectoryTree(const VString& source, const VString& target, bool includeDotEntries);
// A missing folder answers false.
bool RemoveDirectoryTree(const VUnicodeString& folder);
bool RemoveDirectoryTree(const VString& folder);
// True when the path is a folder, or names a file (existing or not) in an
// existing folder.
bool ResolvePathToFolderAndFile(const VUnicodeString& path, VUnicodeString& folder, VUnicodeString& file);
bool ResolvePathToFolderAndFile(const VString& path, VString& folder, VString& file);

const uint32_t kErrorInvalidOctalDigit = 0xE104006Cu;
const uint32_t kErrorInvalidOctalValue = 0xE104006Du;
const uint32_t kErrorOctalOutOfRange = 0xE104006Eu;

bool ContainsWildcard(const VUnicodeString& text);
bool ContainsWildcard(const VString& text);
// An empty text is 0.
bool ParseOctalNumber(const VString& text, uint32_t maximum, uint32_t& value, VReportMessageParams& errors);
VUnicodeString ReplaceCharsWithUnderscore(const VUnicodeString& text, const VUnicodeString& set);
