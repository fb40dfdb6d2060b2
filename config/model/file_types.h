// File types of the file-transfer client: one definition per type (its
// extensions and whole file names, icon, transfer type and open command),
// and the application's set of them kept under "FileTypes".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/containers/varray.h"
#include "foundation/reports/report_message.h"
#include "foundation/text/string_array.h"
#include "foundation/text/vstring.h"
#include "foundation/text/vunicode_string.h"

class VProfileKey;

const uint32_t kErrorFileTypeAllocation = 0xE104006Fu;
const uint32_t kErrorFileTypeNameEmpty = 0xE104008Cu;
const uint32_t kErrorFileTypeNameUnstorable = 0xE10400C0u;

// Transfer types of a definition.
const int kFileTypeUseGlobalTransfer = 0;
const int kFileTypeAscii = 1;
const int kFileTypeBinary = 2;
const int kFileTypeAskTransfer = 3;

// Remote open actions of a definition.
const int kFileTypePromptAction = 1;
const int kFileTypeOpen = 2;
const int kFileTypeOpenWith = 3;
const int kFileTypeSaveToDisk = 4;

// A plain record; a new one is blank.
class VFileTypeDefinition {
public:
    VFileTypeDefinition();
    // Copies every field but the stored flag.
    VFileTypeDefinition(const VFileTypeDefinition& other);
    VFileTypeDefinition& operator=(const VFileTypeDefinition& other);

    // Unchanged text; null gives empty.
    void SetName(const char* name) { m_name = name ? name : ""; }
    const VString& GetName() const { return m_name; }

    VArray<VString> m_extensions;        // without the dot
    VArray<VUnicodeString> m_fileNames;  // whole names
    int32_t m_loadedIconIndex;           // in the icon list, -1 while none; never stored
    VString m_iconFile;
    int32_t m_iconNumber;
    int32_t m_transferType;
    VString m_openCommand;
    int32_t m_openAction;
    bool m_stored;   // only stored definitions are written
    VString m_name;
};

// The values of a new definition (the stored flag kept); the extension
// plays no part. Always 0.
int LoadDefaults(const char* extension, VFileTypeDefinition& definition);
// No built-in definitions exist: a blank definition and false.
bool GetDefaultFileTypeDefinition(const char* extension, VFileTypeDefinition& definition);

// The stored strings of a definition: open command, icon number, icon
// file, extensions joined by "|", open action, transfer type, "1", file
// names joined by "|".
VStringArray FormatFileTypeValue(const VFileTypeDefinition& definition);
// The definition named `name` from its stored strings; fewer than six give
// the name alone, a number that does not parse keeps the default.
void ParseFileTypeValue(const char* name, const VStringArray& strings, VFileTypeDefinition& definition);

class VFileTypeManager {
public:
    VFileTypeManager();
    VFileTypeManager(const VFileTypeManager&) = delete;
    VFileTypeManager& operator=(const VFileTypeManager&) = delete;

    // The set under "FileTypes" of the root when it exists; otherwise the
    // built-in set, which is then written.
    void Load(VProfileKey& root);
    // Replaces the set by the values of the key.
    void LoadFromKey(VProfileKey& key);
    // Writes the set under "FileTypes" of the root; false when it cannot.
    bool Save(VProfileKey& root);
    // Writes what differs from the key's values and deletes stale ones.
    bool SaveToKey(VProfileKey& key);

    int GetCount() const { return int(m_definitions.size()); }
    // Null outside the range.
    VFileTypeDefinition* GetDefinition(int index);
    const VFileTypeDefinition* GetDefinition(int index) const;
    // Whole name first (a name ending in "." retried without it), then the
    // text after the last "."; null when neither is registered.
    const VFileTypeDefinition* FindForFileName(const wchar_t* fileName) const;
    const VFileTypeDefinition* FindForFileName(const char* fileName) const;
    // By name, case ignored; -1 for null or a name not in the set.
    int IndexOf(const VFileTypeDefinition* definition) const;
    int IndexOf(const char* name) const;

    // -1 with the report filled when the definition does not validate. A
    // name already in the set takes the new extensions into that
    // definition; otherwise a new one is appended. The index either way.
    int Add(const VFileTypeDefinition& definition, VReportMessageParams& report);
    // A definition for one file: by its extension or by its exact name,
    // taken from every other definition first, named "<x> File" or
    // "<x> File (n)" with the first free n from 2. The index, or negative.
    int AddForFileName(const wchar_t* fileName, bool byExtension, const int* transferType,
                       const char* program, VReportMessageParams& message);
    // A name that is empty or that the store cannot hold is refused.
    static bool Validate(const VFileTypeDefinition& definition, VReportMessageParams& report);

    // False outside the range or when any definition has it already.
    bool AddExtension(int index, const char* extension);
    bool AddFileName(int index, const wchar_t* fileName);
    // False when nothing had it.
    bool RemoveExtension(const char* extension);
    bool RemoveFileName(const wchar_t* fileName);
    // Later definitions move down; false outside the range.
    bool Remove(int index);
    // Empty, then the built-in definitions (none).
    void Reset();

    // False only outside the range.
    bool SetIcon(int index, const char* iconFile, int iconNumber);
    bool SetIconIndex(int index, int loadedIconIndex);
    bool SetTransferType(int index, int transferType);
    bool SetOpenCommand(int index, const char* command);
    bool SetRemoteOpenAction(int index, int action);
    bool SetOpenAction(int index, int action) { return SetRemoteOpenAction(index, action); }
    // Not trimmed; false when another definition has the name (case
    // ignored) or outside the range.
    bool SetName(int index, const char* name);

    // The executable type, which Reset forgets; -1 for none.
    void SetDesignated(int index) { m_designated = index; }
    bool IsDesignated(int index) const { return index >= 0 && index == m_designated; }

private:
    bool InRange(int index) const { return index >= 0 && index < GetCount(); }
    // By the folded whole name, then the folded extension.
    const VFileTypeDefinition* Find(const std::wstring& name, const std::wstring& extension) const;
    void Unregister(VFileTypeDefinition& definition);
    // Applies the change to the definition at the index; false outside the range.
    template <class F>
    bool Change(int index, F change)
    {
        if (!InRange(index))
            return false;
        change(*m_definitions[size_t(index)]);
        return true;
    }

    std::vector<std::unique_ptr<VFileTypeDefinition>> m_definitions;
    // Keys folded to lower case.
    std::map<std::wstring, VFileTypeDefinition*> m_byExtension;
    std::map<std::wstring, VFileTypeDefinition*> m_byFileName;
    int m_designated;
};
