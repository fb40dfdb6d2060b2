/*
 * Keeps key-to-action entries in a map and moves them to and from the line format of key-map
 * files. GetFunction and the argument getters take the own entry, then go on to the fallback. Load
 * passes the lines of a file to ParseLine, which stores entries and collects error texts, and ends
 * by installing the default map as fallback; Save walks a sorted KeymapEnumerator snapshot and
 * writes what FormatLine returns. FormatLine and ParseLine must stay in step, since the one reads
 * back what the other wrote.
 */
#include "config/keys/keymap.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "config/keys/accelerator_keys.h"
#include "config/keys/builtin_keymaps.h"
#include "foundation/base/platform_utils.h"
#include "foundation/files/text_file.h"

namespace {

const unsigned kEntryBuckets = 4096;
// A load tolerates this many errors; the third makes it fail. Errors are counted, not lines, so
// one line with three unknown modifier letters is enough.
const int kMaxLineErrors = 2;
const char kBlanks[] = " \t";
const char kOpener[] = "(\"";
const char kCloser[] = "\")";
const int kKeyNameWidth = 20;

void AddLineError(VString& errorText, int& errorCount, uint32_t code, const char* word, int lineNumber)
{
    VReportMessageParams message(code);
    if (word)
        message.AddArgument(word);
    message.AddFormattedArgument("%1!d!", uint32_t(lineNumber));
    if (!errorText.IsEmpty())
        errorText += "\n";
    errorText += message.GetTextNoNewline();
    ++errorCount;
}

bool SameText(const VString& a, const VString& b)
{
    return a.GetLength() == b.GetLength() && memcmp(a.GetString(), b.GetString(), a.GetLength()) == 0;
}

// Changes a to z only, whatever the locale. A hexadecimal code survives it, since 0X70 is as valid
// in C notation as 0x70.
std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

enum QuotedResult { kQuotedFound, kQuotedAbsent, kQuotedBroken };

// One ("...") argument at or after `position`; on success `position` is the
// start of its closer. The closer is looked for after the opener, so that a
// stray closer before it cannot give a negative length.
QuotedResult ParseQuotedArgument(const std::string& action, size_t& position, bool optional, std::string& argument)
{
    argument.clear();
    size_t opener = action.find(kOpener, position);
    size_t closer = action.find(kCloser, opener == std::string::npos ? position : opener + 2);
    if (opener == std::string::npos && closer == std::string::npos && optional)
        return kQuotedAbsent;
    if (opener == std::string::npos || closer == std::string::npos)
        return kQuotedBroken;
    argument = action.substr(opener + 2, closer - opener - 2);
    position = closer;
    return kQuotedFound;
}

}  // namespace

Keymap::Keymap() : m_entries(kEntryBuckets), m_hasComments(false) {}

Keymap::Keymap(const Keymap& other) : IKeymap(), m_entries(kEntryBuckets), m_hasComments(false)
{
    m_entries = other.m_entries;
}

Keymap& Keymap::operator=(const Keymap& other)
{
    // Without this check a self-assignment would drop the map's own fallback.
    if (this == &other)
        return *this;
    m_entries = other.m_entries;
    m_fallback.reset();
    m_hasComments = false;
    return *this;
}

Keymap::~Keymap() = default;

const Keymap::KeyMapEntry* Keymap::FindEntry(uint32_t key) const
{
    const auto* entry = m_entries.Find(key);
    return entry ? &entry->value : nullptr;
}

int32_t Keymap::GetFunction(uint32_t key)
{
    if (const KeyMapEntry* entry = FindEntry(key))
        return entry->function;
    return m_fallback ? m_fallback->GetFunction(key) : kKeyFunctionNone;
}

VString Keymap::GetArgument(uint32_t key)
{
    // An own entry ends the search even when its argument is empty, so the text comes from the
    // same map as the function that GetFunction returns.
    if (const KeyMapEntry* entry = FindEntry(key))
        return entry->argument;
    return m_fallback ? m_fallback->GetArgument(key) : VString();
}

VString Keymap::GetArgument2(uint32_t key)
{
    if (const KeyMapEntry* entry = FindEntry(key))
        return entry->argument2;
    return m_fallback ? m_fallback->GetArgument2(key) : VString();
}

void Keymap::SetFunction(uint32_t key, int32_t function)
{
    if (function == kKeyFunctionNone) {
        m_entries.Remove(key);
        return;
    }
    // An entry that exists keeps its arguments. A new one starts with empty ones, and it has to
    // exist before SetArgument or SetArgument2 can fill them in.
    m_entries.FindOrAdd(key)->value.function = function;
}

void Keymap::SetArgument(uint32_t key, const char* text)
{
    if (auto* entry = m_entries.Find(key))
        entry->value.argument = text;
}

void Keymap::SetArgument2(uint32_t key, const char* text)
{
    if (auto* entry = m_entries.Find(key))
        entry->value.argument2 = text;
}

void Keymap::SetEntry(uint32_t key, int32_t function, const char* argument, const char* argument2)
{
    KeyMapEntry& entry = m_entries.FindOrAdd(key)->value;
    entry.function = function;
    entry.argument = argument;
    entry.argument2 = argument2;
}

void Keymap::RemoveAll() { m_entries.RemoveAll(); }

void Keymap::SetFallback(std::unique_ptr<Keymap> fallback) { m_fallback = std::move(fallback); }

bool Keymap::IsEqual(const Keymap* other) const
{
    if (!other || other->GetEntryCount() != GetEntryCount())
        return false;
    // Keys are unique and the counts match, so finding each own key in the other map proves that
    // it has no further ones.
    for (const auto& entry : m_entries) {
        const KeyMapEntry* theirs = other->FindEntry(entry.key);
        if (!theirs || theirs->function != entry.value.function || !SameText(theirs->argument, entry.value.argument) ||
            !SameText(theirs->argument2, entry.value.argument2))
            return false;
    }
    if (!m_fallback || !other->m_fallback)
        return !m_fallback && !other->m_fallback;
    return m_fallback->IsEqual(other->m_fallback.get());
}

std::unique_ptr<KeymapEnumerator> Keymap::CreateEnumerator() const
{
    return std::make_unique<KeymapEnumerator>(m_entries);
}

void Keymap::AddMenuAccelerators(const char* menuCommand)
{
    std::vector<uint32_t> keys;
    int32_t function = MenuCommandFromName(menuCommand);
    if (!GetDefaultMenuAccelerators(menuCommand, keys))
        return;
    for (uint32_t key : keys)
        SetEntry(key, function, "");
}

// Builds modifier letters, tab, key name padded to 20 columns, tab, action. Alt plus Ctrl plus
// 0x70 gives the letters AC; no letter gives N, because ParseLine needs a first field.
VString Keymap::FormatLine(uint32_t key, int32_t function, const VString& argument, const VString& argument2)
{
    VString line;
    if (function == kKeyFunctionNone)
        return line;
    static const KeyNameRow kLetters[] = {
        {"A", kKeyAlt}, {"C", kKeyCtrl}, {"S", kKeyShift}, {"E", kKeyExtended},
    };
    for (const KeyNameRow& letter : kLetters)
        if (key & letter.code)
            line += letter.name;
    if (line.IsEmpty())
        line = "N";
    line += '\t';
    // Meta has no letter in the file, so its bit is left in the code and is written as part of the
    // key field.
    uint32_t code = key & ~kKeyFileModifierMask;
    VString name = KeyNameFromCode(code);
    // A name with a blank would not read back as one field.
    if (name.Find(' ') >= 0)
        name.FormatMessage("0x%1!X!", code);
    line += name;
    for (int pad = name.GetLength(); pad < kKeyNameWidth; ++pad)
        line += ' ';
    line += '\t';
    switch (function) {
    case kKeyFunctionSend:
        // Quotes inside the text are written as they are; ParseLine takes the last quote of the
        // line as the closing one.
        line += "\"";
        line += argument;
        line += "\"";
        break;
    case kKeyFunctionRun:
        line += "RUN";
        line += kOpener;
        line += argument;
        line += kCloser;
        line += kOpener;
        line += argument2;
        line += kCloser;
        break;
    case kKeyFunctionLaunch:
        line += "LAUNCH";
        line += kOpener;
        line += argument;
        line += kCloser;
        break;
    default:
        line += KeymapFunctionName(function);
        break;
    }
    return line;
}

bool Keymap::ParseLine(const VString& text, int& errorCount, int& lineNumber, VString& errorText)
{
    // The limit is checked before the line is read, so the line with the third error still returns
    // true and the next call returns false.
    if (errorCount > kMaxLineErrors)
        return false;
    ++lineNumber;
    const std::string line(text.GetString(), size_t(text.GetLength()));
    if (line.empty())
        return true;
    // A comment needs its semicolon in the first column. The flag lets a caller learn that the
    // file had comments, which Save does not write.
    if (line[0] == ';') {
        m_hasComments = true;
        return true;
    }
    const size_t npos = std::string::npos;
    // Finds the modifier and key fields, each step passing on npos once a field is missing. In N
    // VK_F2 MENU_COPY with single blanks, start1 is 0, end1 1, start2 2 and end2 7.
    size_t start1 = line.find_first_not_of(kBlanks);
    size_t end1 = start1 == npos ? npos : line.find_first_of(kBlanks, start1);
    size_t start2 = end1 == npos ? npos : line.find_first_not_of(kBlanks, end1);
    size_t end2 = start2 == npos ? npos : line.find_first_of(kBlanks, start2);
    if (end2 == npos || end2 + 1 >= line.size()) {
        AddLineError(errorText, errorCount, kErrorKeymapSyntax, nullptr, lineNumber);
        return true;
    }
    const std::string keyName = Upper(line.substr(start2, end2 - start2));
    int32_t code = KeyCodeFromName(keyName.c_str());
    // Character keys have bit 31 set and are negative here, so only -1 itself means an unknown
    // name.
    if (code == -1) {
        AddLineError(errorText, errorCount, kErrorKeymapUnknownKey, keyName.c_str(), lineNumber);
        return true;
    }
    std::string modifiers = Upper(line.substr(start1, end1 - start1));
    static const KeyNameRow kLetters[] = {
        {"N", 0}, {"E", kKeyExtended}, {"C", kKeyCtrl}, {"S", kKeyShift}, {"A", kKeyAlt},
    };
    uint32_t key = uint32_t(code);
    // Each letter found is blanked out, so the letters may come in any order and what is left over
    // is unknown. AAC leaves the second A, which is reported.
    for (const KeyNameRow& letter : kLetters) {
        size_t at = modifiers.find(letter.name[0]);
        if (at != npos) {
            modifiers[at] = ' ';
            key |= letter.code;
        }
    }
    for (char c : modifiers)
        if (c != ' ') {
            const char word[2] = {c, 0};
            AddLineError(errorText, errorCount, kErrorKeymapUnknownModifier, word, lineNumber);
        }

    const std::string action = line.substr(end2 + 1);
    size_t at = action.find_first_not_of(kBlanks);
    if (at == npos)
        at = action.size();
    if (at < action.size() && action[at] == '"') {
        // The search runs from the end, so the text may hold quotes of its own, and anything after
        // the last quote is ignored. If it finds the opening quote again, the closing one is
        // missing.
        size_t last = action.rfind('"');
        std::string sent;
        if (last == at)
            AddLineError(errorText, errorCount, kErrorKeymapClosingQuote, nullptr, lineNumber);
        else
            sent = action.substr(at + 1, last - at - 1);
        SetEntry(key, kKeyFunctionSend, sent.c_str());
        return true;
    }
    bool run = action.compare(at, 3, "RUN") == 0;
    if (run || action.compare(at, 6, "LAUNCH") == 0) {
        size_t position = at + (run ? 3 : 6);
        std::string program, arguments;
        if (ParseQuotedArgument(action, position, false, program) != kQuotedFound) {
            AddLineError(errorText, errorCount, kErrorKeymapSyntax, nullptr, lineNumber);
            return true;
        }
        if (run) {
            // Steps past the quote of the first closer, which would otherwise be found again and
            // make a missing second argument look broken. In RUN("a") the closer is at 6; the
            // search goes on from 7 and finds nothing, so the arguments stay empty.
            position += 1;
            if (ParseQuotedArgument(action, position, true, arguments) == kQuotedBroken) {
                AddLineError(errorText, errorCount, kErrorKeymapSyntax, nullptr, lineNumber);
                return true;
            }
        }
        SetEntry(key, run ? kKeyFunctionRun : kKeyFunctionLaunch, program.c_str(), arguments.c_str());
        return true;
    }
    size_t end = action.find_first_of(kBlanks, at);
    const std::string word = action.substr(at, end == npos ? npos : end - at);
    int function = MenuCommandFromName(word.c_str());
    // Rejects -1 for an unknown name, 0 for an empty word, and 1, because a text to send has to be
    // given in quotes.
    if (function < kKeyFunctionRun) {
        AddLineError(errorText, errorCount, kErrorKeymapUnknownFunction, word.c_str(), lineNumber);
        return true;
    }
    SetEntry(key, function, "");
    return true;
}

bool Keymap::Load(const char* path, VReportMessageParams& out)
{
    out.Reset(0);
    VTextFile file;
    file.SetShareMode(kShareRead);
    file.SetEncoding(kTextEncodingLocale);
    if (!file.Open(path, kAccessRead, kOpenExisting)) {
        VString folder;
        GetUserConfigFolder(folder);
        folder += "/keymaps/";
        folder += path;
        if (!file.Open(folder.GetString(), kAccessRead, kOpenExisting)) {
            int error = int(GetErrno());
            out.Reset(kErrorKeymapLoad);
            out.AddArgument(path);
            out.AddArgument(GetSystemErrorText(error).GetString());
            return false;
        }
    }
    m_hasComments = false;
    int errorCount = 0, lineNumber = 0;
    VString errorText, line;
    while (file.ReadLine(line))
        if (!ParseLine(line, errorCount, lineNumber, errorText))
            break;
    // Tested again here because the third error may be on the last line, where the loop ends
    // without ParseLine returning false. The fallback is then left as it was.
    if (errorCount > kMaxLineErrors) {
        out.Reset(kErrorKeymapLoad);
        out.AddArgument(path);
        out.AddTextArgument(errorText.GetString());
        return false;
    }
    if (errorCount > 0) {
        out.Reset(kWarningKeymapLineErrors);
        out.AddArgument(path);
        // Lines of records formatted already, their inserts escaped.
        out.AddTextArgument(errorText.GetString());
    }
    auto fallback = std::make_unique<Keymap>();
    BuildDefaultKeymap(*fallback);
    SetFallback(std::move(fallback));
    return true;
}

bool Keymap::Save(const char* path)
{
    VTextFile file;
    file.SetEncoding(kTextEncodingLocale);
    file.SetLineEnding(kLineEndingLF);
    if (!file.Open(path, kAccessWrite, kCreateAlways))
        return false;
    std::unique_ptr<KeymapEnumerator> entries = CreateEnumerator();
    uint32_t key;
    int32_t function;
    VString argument, argument2;
    bool written = true;
    // Each line is written before its result is combined with the earlier ones, so one failure
    // does not keep later lines from being tried.
    while (entries->Next(key, function, argument, argument2))
        written = file.WriteLine(FormatLine(key, function, argument, argument2)) && written;
    file.Close();
    return written;
}

// Copies the entries, so the map may change or go away while they are walked.
KeymapEnumerator::KeymapEnumerator(const VMap<unsigned int, Keymap::KeyMapEntry>& entries) : m_cursor(0)
{
    for (const auto& entry : entries)
        m_items.Add(Item{entry.key, entry.value.function, entry.value.argument, entry.value.argument2});
    // Sorting makes the order independent of the map's own. Modifiers are compared first, so plain
    // 0x71 comes before Ctrl plus 0x70, which is 0x04000070.
    std::sort(m_items.begin(), m_items.end(),
              [](const Item& a, const Item& b) { return CompareKeyCodes(a.key, b.key) < 0; });
}

bool KeymapEnumerator::Next(uint32_t& key, int32_t& function, VString& argument, VString& argument2)
{
    if (m_cursor >= m_items.GetCount())
        return false;
    const Item& item = m_items[m_cursor++];
    key = item.key;
    function = item.function;
    argument = item.argument;
    argument2 = item.argument2;
    return true;
}
