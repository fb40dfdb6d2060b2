/*
 * Keeps the list of file types with their extensions, file names, icon, open command and transfer
 * type, and finds the type for a given file. The manager owns the definitions, while two maps from
 * folded extensions and file names point into them; adding and removing must change the maps and a
 * definition's own lists together. Loading parses each stored value and passes it through the same
 * adding path as a new type, so the merge and duplicate rules hold there too. Saving writes the
 * values that differ and then deletes those that no definition owns.
 */
#include "config/model/file_types.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <new>

#include "config/profile_key.h"
#include "config/profile_key_iterator.h"

namespace {

const char kFileTypesKey[] = "FileTypes";
const char kListSeparator = '|';

// The form of the map keys: lower case, character by character, with null taken as empty. Each
// lookup and each registration must fold alike or entries are not found.
std::wstring Fold(const wchar_t* text)
{
    std::wstring folded(text ? text : L"");
    for (wchar_t& c : folded)
        c = wchar_t(towlower(wint_t(c)));
    return folded;
}

// Bytes that are no UTF-8 keep a key of their own (each byte in the
// surrogate range), instead of folding to the empty extension.
std::wstring Fold(const char* text)
{
    text = text ? text : "";
    VUnicodeString wide(text);
    if (!wide.IsEmpty() || !*text)
        return Fold(wide.GetString());
    std::wstring raw;
    // The unsigned cast puts byte 0xE9 at 0xDCE9; as a signed char it would come out as 0xDBE9,
    // outside the range.
    for (const char* p = text; *p; p++)
        raw += wchar_t(0xDC00 + (unsigned char)*p);
    return raw;
}

// A whole decimal number within 32 bits; false leaves the value.
bool ParseNumber(const VString& text, int32_t& value)
{
    const char* start = text.GetString();
    // Without this test an empty text would pass as 0, since `strtol` then stops at the
    // terminator.
    if (!*start)
        return false;
    char* end = nullptr;
    errno = 0;
    long parsed = strtol(start, &end, 10);
    // `*end` refuses trailing text such as "12x". The explicit bounds matter where long has 64
    // bits and ERANGE comes too late.
    if (*end || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = int32_t(parsed);
    return true;
}

VString Join(const VArray<VString>& items)
{
    VString joined;
    for (unsigned i = 0; i < items.GetCount(); i++) {
        if (i)
            joined += kListSeparator;
        joined += items[i];
    }
    return joined;
}

VString Join(const VArray<VUnicodeString>& items)
{
    VString joined;
    for (unsigned i = 0; i < items.GetCount(); i++) {
        if (i)
            joined += kListSeparator;
        joined += VString(items[i]);
    }
    return joined;
}

// Empty pieces are left out: an empty list joins to an empty text.
VStringArray Split(const VString& text)
{
    VStringArray pieces;
    const char* p = text.GetString();
    while (*p) {
        const char* end = p;
        while (*end && *end != kListSeparator)
            end++;
        if (end > p)
            pieces.Add(VString(p, int(end - p), kStringNormal));
        // Steps over a separator but not over the terminator, which would read past the end of the
        // text.
        p = *end ? end + 1 : end;
    }
    return pieces;
}

VString DecimalText(int32_t value) { return VString(std::to_string(value).c_str()); }

VString TrimmedName(const VString& name)
{
    VString trimmed = name;
    trimmed.TrimLeft();
    trimmed.TrimRight();
    return trimmed;
}

// Removes the first element equal to the key without regard to case.
template <class S>
void RemoveFolded(VArray<S>& items, const std::wstring& key)
{
    // Comparing folded forms finds "TXT" under the key "txt", so the list keeps the spelling it
    // was given.
    for (unsigned i = 0; i < items.GetCount(); i++)
        if (Fold(items[i].GetString()) == key) {
            items.RemoveAt(i);
            return;
        }
}

}  // namespace

VFileTypeDefinition::VFileTypeDefinition()
    : m_loadedIconIndex(-1),
      m_iconNumber(0),
      m_transferType(kFileTypeUseGlobalTransfer),
      m_openAction(kFileTypePromptAction),
      m_stored(false)
{
}

// A copy starts with `m_stored` false from the default constructor, and the assignment does not
// change that.
VFileTypeDefinition::VFileTypeDefinition(const VFileTypeDefinition& other) : VFileTypeDefinition()
{
    *this = other;
}

// `m_stored` is left out on purpose of the copied fields: it tells whether this object is written
// by SaveToKey, which assigning other contents must not alter.
VFileTypeDefinition& VFileTypeDefinition::operator=(const VFileTypeDefinition& other)
{
    if (this == &other)
        return *this;
    m_name = other.m_name;
    m_iconFile = other.m_iconFile;
    m_iconNumber = other.m_iconNumber;
    m_openCommand = other.m_openCommand;
    m_extensions = other.m_extensions;
    m_fileNames = other.m_fileNames;
    m_transferType = other.m_transferType;
    m_openAction = other.m_openAction;
    m_loadedIconIndex = other.m_loadedIconIndex;
    return *this;
}

int LoadDefaults(const char*, VFileTypeDefinition& definition)
{
    bool stored = definition.m_stored;
    definition = VFileTypeDefinition();
    definition.m_extensions.RemoveAll();
    definition.m_fileNames.RemoveAll();
    definition.m_stored = stored;
    return 0;
}

// The result is false for every extension; the definition is left blank with the default actions.
bool GetDefaultFileTypeDefinition(const char* extension, VFileTypeDefinition& definition)
{
    definition = VFileTypeDefinition();
    LoadDefaults(extension, definition);
    return false;
}

// The position of each string is the stored format, and ParseFileTypeValue reads by the same
// positions. Changing the order would misread the values already stored.
VStringArray FormatFileTypeValue(const VFileTypeDefinition& definition)
{
    VStringArray strings;
    strings.Add(definition.m_openCommand);
    strings.Add(DecimalText(definition.m_iconNumber));
    strings.Add(definition.m_iconFile);
    strings.Add(Join(definition.m_extensions));
    strings.Add(DecimalText(definition.m_openAction));
    strings.Add(DecimalText(definition.m_transferType));
    // Read back as `namesFollow`: a number other than 0 here makes the parser take the next string
    // as file names.
    strings.Add("1");
    strings.Add(Join(definition.m_fileNames));
    return strings;
}

// Accepts shorter values: under six strings only the name is set, and with six or seven the file
// names stay empty. A number that does not parse leaves the default, so "x" as the transfer type
// means the global one.
void ParseFileTypeValue(const char* name, const VStringArray& strings, VFileTypeDefinition& definition)
{
    definition = VFileTypeDefinition();
    definition.SetName(name);
    if (strings.GetCount() < 6)
        return;
    definition.m_openCommand = strings[0];
    ParseNumber(strings[1], definition.m_iconNumber);
    definition.m_iconFile = strings[2];
    VStringArray extensions = Split(strings[3]);
    for (const VString& extension : extensions)
        definition.m_extensions.Add(extension);
    ParseNumber(strings[4], definition.m_openAction);
    ParseNumber(strings[5], definition.m_transferType);
    int32_t namesFollow = 0;
    if (strings.GetCount() >= 8 && ParseNumber(strings[6], namesFollow) && namesFollow != 0) {
        // A name that is no UTF-8 cannot be a name of a listed file.
        VStringArray names = Split(strings[7]);
        for (const VString& fileName : names) {
            VUnicodeString wide(fileName);
            if (!wide.IsEmpty())
                definition.m_fileNames.Add(wide);
        }
    }
}

VFileTypeManager::VFileTypeManager() : m_designated(-1) {}

void VFileTypeManager::Load(VProfileKey& root)
{
    if (root.SubKeyExists(kFileTypesKey)) {
        VProfileKey key(root, kFileTypesKey, 0);
        LoadFromKey(key);
        return;
    }
    // With no key yet the list starts empty and is written at once; a failure of that write is not
    // reported to the caller.
    Reset();
    Save(root);
}

void VFileTypeManager::LoadFromKey(VProfileKey& key)
{
    Reset();
    // The names are gathered first, so that the iterator is closed before the values are queried.
    VStringArray names;
    {
        VProfileKeyIterator it(key, true);
        VString name;
        while (it.NextName(name))
            names.Add(name);
    }
    for (const VString& name : names) {
        VStringArray strings;
        if (!key.QueryMultiString(name.GetString(), strings))
            continue;
        VFileTypeDefinition definition;
        ParseFileTypeValue(name.GetString(), strings, definition);
        // The report is dropped: a value whose name does not pass Validate is skipped and loading
        // goes on. Names that differ only in case are merged by Add into one definition.
        VReportMessageParams report;
        Add(definition, report);
    }
}

bool VFileTypeManager::Save(VProfileKey& root)
{
    VProfileKey key(root, kFileTypesKey, kProfileKeyCreate);
    if (!key.IsWritable())
        return false;
    return SaveToKey(key);
}

bool VFileTypeManager::SaveToKey(VProfileKey& key)
{
    bool ok = true;
    for (const auto& definition : m_definitions) {
        if (!definition->m_stored)
            continue;
        const char* name = definition->m_name.GetString();
        VStringArray wanted = FormatFileTypeValue(*definition);
        VStringArray stored;
        // An unchanged value is not written again. The call stands before `&& ok` so that one
        // failure does not keep the remaining values from being written.
        if (!key.QueryMultiString(name, stored) || stored != wanted)
            ok = key.SetMultiString(name, wanted) && ok;
    }
    // Values without a definition are removed, among them the old name of a renamed type, which
    // SetName leaves in the key. They are collected first and deleted after the iteration, so the
    // key does not change under the iterator.
    VStringArray stale;
    {
        VProfileKeyIterator it(key, true);
        VString name;
        while (it.NextName(name)) {
            bool owned = false;
            for (const auto& definition : m_definitions)
                if (definition->m_stored && definition->m_name == name)
                    owned = true;
            if (!owned)
                stale.Add(name);
        }
    }
    for (const VString& name : stale)
        ok = key.DeleteValue(name.GetString()) && ok;
    return ok;
}

// The pointer belongs to the manager. It survives additions, as the list holds pointers to the
// definitions, but not the removal of that definition or a Reset.
VFileTypeDefinition* VFileTypeManager::GetDefinition(int index)
{
    return InRange(index) ? m_definitions[size_t(index)].get() : nullptr;
}

const VFileTypeDefinition* VFileTypeManager::GetDefinition(int index) const
{
    return InRange(index) ? m_definitions[size_t(index)].get() : nullptr;
}

// Expects both arguments folded. A whole file name wins over an extension.
const VFileTypeDefinition* VFileTypeManager::Find(const std::wstring& name, const std::wstring& extension) const
{
    auto found = m_byFileName.find(name);
    // One trailing dot is ignored, so "makefile." finds "makefile"; the size test keeps "." itself
    // from becoming an empty name.
    if (found == m_byFileName.end() && name.size() > 1 && name.back() == L'.')
        found = m_byFileName.find(name.substr(0, name.size() - 1));
    if (found != m_byFileName.end())
        return found->second;
    auto byExtension = m_byExtension.find(extension);
    return byExtension != m_byExtension.end() ? byExtension->second : nullptr;
}

const VFileTypeDefinition* VFileTypeManager::FindForFileName(const wchar_t* fileName) const
{
    std::wstring name = Fold(fileName);
    size_t dot = name.rfind(L'.');
    // The last dot counts: "a.tar.gz" looks up "gz". A name without a dot looks up the empty
    // extension, which a type may hold like any other.
    return Find(name, dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1));
}

const VFileTypeDefinition* VFileTypeManager::FindForFileName(const char* fileName) const
{
    fileName = fileName ? fileName : "";
    // The dot is sought in the bytes, before folding. Folding a name that is no UTF-8 moves its
    // dot out of reach too, and "\xE9.txt" would no longer find "txt".
    const char* dot = strrchr(fileName, '.');
    return Find(Fold(fileName), dot ? Fold(dot + 1) : std::wstring());
}

int VFileTypeManager::IndexOf(const VFileTypeDefinition* definition) const
{
    // Goes by name, not by address, so a copy of a definition finds the entry it was taken from.
    return definition ? IndexOf(definition->m_name.GetString()) : -1;
}

int VFileTypeManager::IndexOf(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < m_definitions.size(); i++)
        if (m_definitions[i]->m_name.CompareNoCase(name) == 0)
            return int(i);
    return -1;
}

bool VFileTypeManager::Validate(const VFileTypeDefinition& definition, VReportMessageParams& report)
{
    // Works on a copy, so blanks alone count as empty while the definition keeps its text. The
    // unsigned cast in the character test keeps UTF-8 bytes, negative in a signed char, from
    // counting as control characters.
    VString name = definition.m_name;
    name.TrimLeft();
    if (name.IsEmpty()) {
        report.Reset(kErrorFileTypeNameEmpty);
        return false;
    }
    // The name is the stored value's name, which holds neither.
    for (const char* p = name.GetString(); *p; ++p)
        if (*p == '"' || static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f) {
            report.Reset(kErrorFileTypeNameUnstorable);
            return false;
        }
    return true;
}

// Returns the index of the new definition, or of the existing one with the same name without
// regard to case, or -1 with the report set. An existing type keeps its icon, command and action,
// and takes over extensions and the transfer type.
int VFileTypeManager::Add(const VFileTypeDefinition& definition, VReportMessageParams& report)
{
    if (!Validate(definition, report))
        return -1;
    VString name = TrimmedName(definition.m_name);
    int existing = IndexOf(name.GetString());
    if (existing >= 0) {
        for (const VString& extension : definition.m_extensions)
            AddExtension(existing, extension.GetString());
        VFileTypeDefinition& target = *m_definitions[size_t(existing)];
        // Binary outranks ASCII: ASCII added to a binary type leaves it binary, while binary added
        // to an ASCII type changes it. Another transfer type changes nothing.
        if (definition.m_transferType == kFileTypeAscii && target.m_transferType != kFileTypeBinary)
            target.m_transferType = kFileTypeAscii;
        else if (definition.m_transferType == kFileTypeBinary)
            target.m_transferType = kFileTypeBinary;
        return existing;
    }
    std::unique_ptr<VFileTypeDefinition> added(new (std::nothrow) VFileTypeDefinition);
    if (!added) {
        report.Reset(kErrorFileTypeAllocation);
        return -1;
    }
    // The extension and file name lists are not copied here; they are filled below through the
    // methods that also enter them in the maps.
    added->m_name = name;
    added->m_iconFile = definition.m_iconFile;
    added->m_iconNumber = definition.m_iconNumber;
    added->m_openCommand = definition.m_openCommand;
    added->m_transferType = definition.m_transferType;
    added->m_openAction = definition.m_openAction;
    added->m_loadedIconIndex = definition.m_loadedIconIndex;
    added->m_stored = true;
    // The definition must be in the list before its extensions are added, since AddExtension and
    // AddFileName refuse an index out of range.
    m_definitions.push_back(std::move(added));
    int index = GetCount() - 1;
    // An extension that another type already holds stays there; the refusal is not reported and
    // the new type is still added.
    for (const VString& extension : definition.m_extensions)
        AddExtension(index, extension.GetString());
    for (const VUnicodeString& fileName : definition.m_fileNames)
        AddFileName(index, fileName.GetString());
    return index;
}

int VFileTypeManager::AddForFileName(const wchar_t* fileName, bool byExtension, const int* transferType,
                                     const char* program, VReportMessageParams& message)
{
    VUnicodeString whole(fileName ? fileName : L"");
    VFileTypeDefinition definition;
    VString covered;
    if (byExtension) {
        std::wstring text(whole.GetString());
        size_t dot = text.rfind(L'.');
        covered = VString(dot == std::wstring::npos ? L"" : text.c_str() + dot + 1);
        // Taken from its present owner first, as Add would otherwise leave the extension with that
        // type. The file name branch does the same.
        RemoveExtension(covered.GetString());
        definition.m_extensions.Add(covered);
    } else {
        covered = VString(whole);
        RemoveFileName(whole.GetString());
        definition.m_fileNames.Add(whole);
    }
    VString name = covered + " File";
    // A free name is needed because Add would merge into a type of the same name. For "notes.txt"
    // by extension this tries "txt File", then "txt File (2)".
    for (int n = 2; IndexOf(name.GetString()) >= 0; n++)
        name = covered + " File (" + VString(std::to_string(n).c_str()) + ")";
    definition.SetName(name.GetString());
    definition.m_openCommand = program ? program : "";
    definition.m_transferType = transferType ? *transferType : kFileTypeUseGlobalTransfer;
    definition.m_openAction = kFileTypePromptAction;
    return Add(definition, message);
}

bool VFileTypeManager::AddExtension(int index, const char* extension)
{
    std::wstring key = Fold(extension);
    // The first owner keeps an extension: a second registration is refused, even for the same
    // definition, so no list gets duplicates this way.
    if (!InRange(index) || m_byExtension.count(key))
        return false;
    VFileTypeDefinition* definition = m_definitions[size_t(index)].get();
    definition->m_extensions.Add(VString(extension ? extension : ""));
    // The map holds a plain pointer without ownership, valid while the definition stays in the
    // list.
    m_byExtension[key] = definition;
    return true;
}

bool VFileTypeManager::AddFileName(int index, const wchar_t* fileName)
{
    std::wstring key = Fold(fileName);
    if (!InRange(index) || m_byFileName.count(key))
        return false;
    VFileTypeDefinition* definition = m_definitions[size_t(index)].get();
    definition->m_fileNames.Add(VUnicodeString(fileName ? fileName : L""));
    m_byFileName[key] = definition;
    return true;
}

bool VFileTypeManager::RemoveExtension(const char* extension)
{
    auto found = m_byExtension.find(Fold(extension));
    if (found == m_byExtension.end())
        return false;
    // Must come before the erase: the key passed by reference lives in the map entry.
    RemoveFolded(found->second->m_extensions, found->first);
    m_byExtension.erase(found);
    return true;
}

bool VFileTypeManager::RemoveFileName(const wchar_t* fileName)
{
    auto found = m_byFileName.find(Fold(fileName));
    if (found == m_byFileName.end())
        return false;
    // As with extensions, the owner's list is changed while the map entry still holds the key.
    RemoveFolded(found->second->m_fileNames, found->first);
    m_byFileName.erase(found);
    return true;
}

void VFileTypeManager::Unregister(VFileTypeDefinition& definition)
{
    for (const VString& extension : definition.m_extensions)
        m_byExtension.erase(Fold(extension.GetString()));
    for (const VUnicodeString& fileName : definition.m_fileNames)
        m_byFileName.erase(Fold(fileName.GetString()));
}

bool VFileTypeManager::Remove(int index)
{
    if (!InRange(index))
        return false;
    // Unregistering comes before the erase, which destroys the definition; map entries left behind
    // would point to freed memory.
    Unregister(*m_definitions[size_t(index)]);
    // Later definitions move down by one, so indexes kept by callers shift: with `m_designated` at
    // 3, removing index 1 makes it 2.
    m_definitions.erase(m_definitions.begin() + index);
    // The executable type stays the same definition.
    if (m_designated == index)
        m_designated = -1;
    else if (m_designated > index)
        m_designated--;
    return true;
}

void VFileTypeManager::Reset()
{
    // The maps are emptied along with the list, as their pointers lead into it.
    m_byExtension.clear();
    m_byFileName.clear();
    m_definitions.clear();
    m_designated = -1;
}

bool VFileTypeManager::SetIcon(int index, const char* iconFile, int iconNumber)
{
    return Change(index, [&](VFileTypeDefinition& definition) {
        // A null file name clears the icon file.
        definition.m_iconFile = iconFile ? iconFile : "";
        definition.m_iconNumber = iconNumber;
    });
}

bool VFileTypeManager::SetIconIndex(int index, int loadedIconIndex)
{
    // This index is not among the strings of FormatFileTypeValue, so it is not saved and is -1
    // again after loading.
    return Change(index, [&](VFileTypeDefinition& definition) { definition.m_loadedIconIndex = loadedIconIndex; });
}

bool VFileTypeManager::SetTransferType(int index, int transferType)
{
    return Change(index, [&](VFileTypeDefinition& definition) { definition.m_transferType = transferType; });
}

bool VFileTypeManager::SetOpenCommand(int index, const char* command)
{
    return Change(index, [&](VFileTypeDefinition& definition) { definition.m_openCommand = command ? command : ""; });
}

bool VFileTypeManager::SetRemoteOpenAction(int index, int action)
{
    return Change(index, [&](VFileTypeDefinition& definition) { definition.m_openAction = action; });
}

bool VFileTypeManager::SetName(int index, const char* name)
{
    if (!InRange(index))
        return false;
    VFileTypeDefinition& definition = *m_definitions[size_t(index)];
    if (definition.m_name == (name ? name : ""))
        return true;
    // A name held by another type is refused, since names identify types and stored values.
    // Finding the type itself is allowed, which lets a change of case only, "txt file" to "TXT
    // File", go through.
    int other = IndexOf(name ? name : "");
    if (other >= 0 && other != index)
        return false;
    // The maps need no update, as they are keyed by extension and file name and point to the
    // definition.
    definition.SetName(name);
    return true;
}
