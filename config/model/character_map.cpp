/*
 * Turns a character map file into a table indexed by character. ReadCharacterMapFile reads the
 * file whole, with a size limit, and passes the text to ParseCharacterMap, which starts from the
 * identity mapping and lets ParseLine overwrite one element per entry. The first bad line rejects
 * the whole file, and the table is then emptied, so callers never see a half-applied map.
 */
#include "config/model/character_map.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const uint32_t kMaxCodePoint = 0x10FFFF;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A decimal or "0x" hexadecimal number at p, which moves past it.
bool ReadNumber(const char*& p, const char* end, uint32_t& value)
{
    int base = 10;
    // More than two characters must remain, so a bare "0x" at the end is read as the number 0 with
    // an "x" left over, which the caller rejects.
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    uint64_t number = 0;
    const char* start = p;
    for (; p < end; p++) {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            digit = *p - 'a' + 10;
        else if (base == 16 && *p >= 'A' && *p <= 'F')
            digit = *p - 'A' + 10;
        else
            break;
        number = number * unsigned(base) + unsigned(digit);
        // Checked after every digit, so the 64-bit number is at most 0xFFFFFFFF before the next
        // multiplication and can't overflow.
        if (number > 0xFFFFFFFFu)
            return false;
    }
    value = uint32_t(number);
    return p > start;
}

void SkipBlanks(const char*& p, const char* end)
{
    while (p < end && IsBlank(*p))
        p++;
}

// One line without its end: true when it is blank, a comment or a good
// entry (applied to the table).
bool ParseLine(const char* p, const char* end, CharacterMap& table)
{
    // The comment is cut off before anything is parsed, so it may follow an entry on the same
    // line, and a line with only a comment becomes blank.
    const char* hash = static_cast<const char*>(memchr(p, '#', size_t(end - p)));
    if (hash)
        end = hash;
    SkipBlanks(p, end);
    if (p == end)
        return true;
    uint32_t from = 0, to = 0;
    if (!ReadNumber(p, end, from))
        return false;
    SkipBlanks(p, end);
    if (p == end || *p++ != '=')
        return false;
    SkipBlanks(p, end);
    if (!ReadNumber(p, end, to))
        return false;
    SkipBlanks(p, end);
    // Text left after the target makes the line bad. The source check also protects the index
    // below: with 128 entries, 127 is the last one accepted.
    if (p != end || from >= table.size() || to > kMaxCodePoint || (to >= 0xD800 && to <= 0xDFFF))
        return false;
    // When two lines name the same character, the later one wins.
    table[from] = to;
    return true;
}

}  // namespace

bool ParseCharacterMap(const std::string& text, size_t size, CharacterMap& table, int& badLine)
{
    table.resize(size);
    for (size_t i = 0; i < size; i++)
        table[i] = uint32_t(i);
    const char* p = text.data();
    const char* end = p + text.size();
    // With p equal to end there is still one empty line to parse, as after a final newline or for
    // an empty text; it counts as blank. The step past lineEnd then ends the loop.
    for (int line = 1; p <= end; line++) {
        const char* lineEnd = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
        if (!lineEnd)
            lineEnd = end;
        if (!ParseLine(p, lineEnd, table)) {
            table.clear();
            badLine = line;
            return false;
        }
        p = lineEnd + 1;
    }
    return true;
}

bool ReadCharacterMapFile(const char* path, size_t size, CharacterMap& table, VString& error)
{
    table.clear();
    FILE* file = path && *path ? fopen(path, "rb") : nullptr;
    if (!file) {
        // A null or empty path never reaches fopen, so errno would be stale; ENOENT stands in for
        // it.
        error.FormatMessage("%1: %2", path ? path : "", strerror(path && *path ? errno : ENOENT));
        return false;
    }
    // One byte more than the limit is asked for, so a full read reveals a file that is too large:
    // 65536 bytes pass, a 65537th does not.
    std::string text(kMaxCharacterMapFile + 1, '\0');
    size_t got = fread(&text[0], 1, text.size(), file);
    bool failed = ferror(file) != 0;
    fclose(file);
    if (failed || got > kMaxCharacterMapFile) {
        error.FormatMessage(failed ? "%1: cannot be read" : "%1: larger than a character map can be", path);
        return false;
    }
    text.resize(got);
    int badLine = 0;
    if (!ParseCharacterMap(text, size, table, badLine)) {
        error.FormatMessage("%1: line %2!d! is no character mapping", path, badLine);
        return false;
    }
    return true;
}
